/*
 * Cuts one text into pieces and gathers them in a new script array, which becomes the call's
 * result before any piece is cut. The separator and the running version choose between a search
 * for whole separators, a walk position by position, and a few cases that end early. The pieces go
 * through one helper that holds the array, the text and the number of pieces so far, and the limit
 * is checked against that number.
 */
#include "builtins1/StringSplit.h"

#include "builtins1/ArrayNatives.h"
#include "builtins1/StringNatives.h"
#include "builtins1/StringSearch.h"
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
        // A null piece is stored as the empty string, so the element still gets a string value.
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

// Whether the separator's units stand at position i of the text (texts of different
// kinds, which compare by their texts).
bool MatchesAt(ScriptStringHost& strings, ScriptStringRef s, int32_t length, int32_t i, ScriptStringRef d, int32_t m) {
    // The length test comes first, so the compared region never reaches past the end of the text.
    return i + m <= length && s.RegionEquals(strings, i, i + m, d);
}

}  // namespace

void SplitString(NativeCall& call, ScriptStringRef s) {
    MoviePlayer* player = call.player;
    ScriptStringHost& strings = player->strings;
    ActionObject* array = NewHiddenLengthArray(player);
    if (!array) return;
    call.result.SetObject(array);
    Pieces pieces(call, array, s);

    // Code that runs without a calling clip gets the new rules whatever its version.
    bool oldRules = call.callingClip && !HasUnicodeText(player->CurrentScriptRules().RunningVersion());
    bool separatorGiven = ArgGiven(call, 0);
    ScriptStringRef d = separatorGiven ? ArgString(call, 0) : ScriptStringRef(strings.EmptyString());
    // An empty text gives an empty array for an empty separator, and otherwise an array of one
    // empty string.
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
    if (!separatorGiven) d = ScriptStringRef::FromText(strings, ",", player->CurrentScriptRules().RunningVersion());

    bool limited = ArgGiven(call, 1);
    int32_t limit = limited ? ArgInt32(call, 1) : 0;
    int32_t length = int32_t(s.Length());
    int32_t m = int32_t(d.Length());
    const char16_t* units = s.Units(strings);
    const char16_t* dUnits = d.Units(strings);
    bool sameKind = s.Get()->IsLegacy() == d.Get()->IsLegacy();
    // The search compares raw units, so it serves only texts of the same kind. For "a,b" and ","
    // it finds 1 and appends (0, 1), then finds nothing from 2, takes 3 as the end and appends (2,
    // 3).
    if (!oldRules && m > 0 && sameKind) {
        // Each match found by one search: the pieces are those of the scan by position.
        for (int32_t i = 0;;) {
            int32_t found = FindUnits(units, i, length - m, dUnits, m);
            if (found < 0) found = length;
            // Tested before each append, so a limit of 0 or less leaves the array empty.
            if ((limited && pieces.Count() >= limit) || player->outOfMemory.IsRaised()) return;
            pieces.AppendRange(i, found);
            if (found == length) return;
            i = found + m;
        }
    }
    int32_t pieceStart = 0;
    for (int32_t i = 0; i <= length;) {
        if (limited && pieces.Count() >= limit) return;
        if (player->outOfMemory.IsRaised()) return;
        if (m == 0) {
            if (i < length) pieces.AppendRange(i, i + 1);
            ++i;
        } else if (!oldRules) {
            // The end of the text closes the last piece as a separator would; adding m then ends
            // the loop.
            if (i == length || MatchesAt(strings, s, length, i, d, m)) {
                pieces.AppendRange(pieceStart, i);
                pieceStart = i + m;
                i += m;
            } else {
                ++i;
            }
        } else {
            // A separator of several units matches nowhere here, so the whole text becomes one
            // piece. The end test must come before units[i] is read.
            if (i == length || (m == 1 && units[i] == dUnits[0])) {
                pieces.AppendRange(pieceStart, i);
                pieceStart = i + 1;
            }
            ++i;
        }
    }
}
