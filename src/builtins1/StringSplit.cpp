#include "builtins1/StringSplit.h"

#include <cstring>

#include "builtins1/ArrayNatives.h"
#include "builtins1/StringNatives.h"
#include "foundation/FileVersion.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

// Appends pieces of one text to the result array.
class Pieces {
public:
    Pieces(NativeCall& call, ActionObject* array, ScriptStringRef s) : call(call), array(array), s(s) {}

    void Append(ScriptStringRef piece) {
        ScriptValue v;
        ScriptString* string = piece.Get() ? piece.Get() : call.player->strings.EmptyString();
        if (string->IsInterned())
            v.SetInternedStringObject(string);
        else
            v.SetStringObject(string);
        StoreElement(call.player, array, count++, v);
    }
    void AppendRange(int32_t start, int32_t end) {
        Append(start == end ? ScriptStringRef(call.player->strings.EmptyString())
                            : s.Substring(call.player->strings, start, end));
    }
    int32_t Count() const { return count; }

private:
    NativeCall& call;
    ActionObject* array;
    ScriptStringRef s;
    int32_t count = 0;
};

// Whether the separator's units stand at position i of the text.
bool MatchesAt(ScriptStringHost& strings, ScriptStringRef s, const char16_t* units, int32_t length, int32_t i,
               ScriptStringRef d, const char16_t* dUnits, int32_t m, bool sameKind) {
    if (i + m > length) return false;
    if (!sameKind) return s.RegionEquals(strings, i, i + m, d);
    return units[i] == dUnits[0] && std::memcmp(units + i, dUnits, size_t(m) * sizeof(char16_t)) == 0;
}

}  // namespace

void SplitString(NativeCall& call, ScriptStringRef s) {
    MoviePlayer* player = call.player;
    ScriptStringHost& strings = player->strings;
    ActionObject* array = NewHiddenLengthArray(player);
    if (!array) return;
    call.result.SetObject(array);
    Pieces pieces(call, array, s);

    bool oldRules = call.callingClip && !HasUnicodeText(RunningTextVersion(player));
    bool separatorGiven = ArgGiven(call, 0);
    ScriptStringRef d = separatorGiven ? ArgString(call, 0) : ScriptStringRef(strings.EmptyString());
    if (s.IsEmpty()) {
        if (!(separatorGiven && d.IsEmpty())) pieces.Append(s);
        return;
    }
    if (!separatorGiven && !oldRules) {
        pieces.Append(s);
        return;
    }
    if (oldRules && separatorGiven && d.IsEmpty()) {
        pieces.Append(s);
        return;
    }
    if (!separatorGiven) d = ScriptStringRef::FromText(strings, ",", RunningTextVersion(player));

    bool limited = ArgGiven(call, 1);
    int32_t limit = limited ? ArgInt32(call, 1) : 0;
    int32_t length = int32_t(s.Length());
    int32_t m = int32_t(d.Length());
    const char16_t* units = s.Units(strings);
    const char16_t* dUnits = d.Units(strings);
    bool sameKind = s.Get()->IsLegacy() == d.Get()->IsLegacy();
    int32_t pieceStart = 0;
    for (int32_t i = 0; i <= length;) {
        if (limited && pieces.Count() >= limit) return;
        if (player->outOfMemory.IsRaised()) return;
        if (m == 0) {
            if (i < length) pieces.AppendRange(i, i + 1);
            ++i;
        } else if (!oldRules) {
            if (i == length || MatchesAt(strings, s, units, length, i, d, dUnits, m, sameKind)) {
                pieces.AppendRange(pieceStart, i);
                pieceStart = i + m;
                i += m;
            } else {
                ++i;
            }
        } else {
            if (i == length || (m == 1 && units[i] == dUnits[0])) {
                pieces.AppendRange(pieceStart, i);
                pieceStart = i + 1;
            }
            ++i;
        }
    }
}
