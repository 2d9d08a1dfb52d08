/*
 * Carries out the string class's methods for scripts. StringDispatcher works in two stages: the
 * first settles the calls that need no text from `this` or must end without a result, then `this`
 * is converted once and the second passes that text to the chosen helper. Helpers read arguments
 * through ArgInt32 and ArgString and mostly answer through SetResultString. A helper that returns
 * early leaves the call's result as it was.
 */
#include "builtins1/StringNatives.h"

#include <cstring>

#include "builtins1/StringSearch.h"
#include "builtins1/StringSplit.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/PropertyEntry.h"

// An argument passed as undefined counts as left out, so slice(2, undefined) runs to the end of
// the text.
bool ArgGiven(const NativeCall& call, int32_t i) { return call.HasArg(i) && !call.argv[i].IsUndefined(); }

int32_t ArgInt32(const NativeCall& call, int32_t i) { return call.player->script.ToInt32(call.argv[i]); }

ScriptStringRef ArgString(const NativeCall& call, int32_t i) {
    ScriptStringRef string;
    call.player->script.ValueToScriptString(&string, call.argv[i]);
    return string;
}

void SetResultString(NativeCall& call, ScriptStringRef string) {
    // A reference that holds no string answers as the empty string. Interned strings go through
    // their own setter, so the choice has to be made here for every result.
    ScriptString* s = string.Get() ? string.Get() : call.player->strings.EmptyString();
    if (s->IsInterned())
        call.result.SetInternedStringObject(s);
    else
        call.result.SetStringObject(s);
}

// With length 5, -2 becomes 3, -9 becomes 0 and 8 becomes 5. The index is 64 bits wide so that
// Substr can pass a sum of two 32-bit numbers without overflow.
int32_t SliceIndex(int64_t index, int32_t length) {
    if (index < 0) {
        index += length;
        if (index < 0) index = 0;
    }
    return index > length ? length : int32_t(index);
}

namespace {

constexpr uint32_t kStringLengthAttributes = kAttrDontEnum | kAttrDontDelete;
constexpr uint32_t kUnitMask = 0xFFFF;
constexpr uint32_t kByteMask = 0xFF;

void Construct(NativeCall& call) {
    ScriptStringRef value = call.HasArg(0) ? ArgString(call, 0) : ScriptStringRef(call.player->strings.EmptyString());
    // Called as a plain function it only converts its argument; called as a constructor it turns
    // `this` into a string object.
    if (!call.constructorFlag) {
        SetResultString(call, value);
        return;
    }
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self) return;
    ScriptValue primitive;
    primitive.SetStringObject(value.Get());
    // The primitive value goes in first: if that fails, the object gets neither the string kind
    // nor a length.
    if (!self->SetPrimitiveValue(primitive)) return;
    self->SetKind(ActionObject::kKindString);
    self->SetNumberProperty("length", value.Length(), kStringLengthAttributes);
}

// The unit string at p, or the empty string outside the text.
void CharAt(NativeCall& call, ScriptStringRef s) {
    int32_t p = call.HasArg(0) ? ArgInt32(call, 0) : 0;
    MoviePlayer* player = call.player;
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (p < 0 || uint32_t(p) >= s.Length())
        SetResultString(call, ScriptStringRef(player->strings.EmptyString()));
    else
        SetResultString(call, s.Substring(player->strings, p, p + 1));
}

void CharCodeAt(NativeCall& call, ScriptStringRef s) {
    int32_t p = call.HasArg(0) ? ArgInt32(call, 0) : 0;
    // The empty text is answered here because the result depends on the version: NaN where text is
    // Unicode, 0 before that.
    if (s.IsEmpty() && p >= 0) {
        call.SetResultNumber(HasUnicodeText(call.RunningVersion()) ? MakeNaN() : 0);
        return;
    }
    call.SetResultNumber(s.CharCodeAt(call.player->strings, p));
}

void Concat(NativeCall& call, ScriptStringRef s) {
    for (int32_t i = 0; i < call.argc; ++i) {
        s = s.Append(call.player->strings, ArgString(call, i));
        // Past the length cap the script stops: no further argument is joined.
        if (call.player->outOfMemory.IsRaised()) return;
    }
    SetResultString(call, s);
}

// Both texts' units compare as they stand when both are legacy or neither is.
bool SameKind(ScriptStringRef a, ScriptStringRef b) {
    return a.IsEmpty() || b.IsEmpty() || a.Get()->IsLegacy() == b.Get()->IsLegacy();
}

void IndexOf(NativeCall& call, ScriptStringRef s, bool last) {
    if (!call.HasArg(0)) return;
    ScriptStringHost& strings = call.player->strings;
    ScriptStringRef t = ArgString(call, 0);
    int32_t m = int32_t(t.Length());
    // The last place where the pattern still fits. It is negative when the pattern is longer than
    // the text: 1 - 2 = -1 for "ab" in "a", and then neither loop below runs.
    int32_t lastStart = int32_t(s.Length()) - m;
    int32_t start = ArgGiven(call, 1) ? ArgInt32(call, 1) : last ? lastStart : 0;
    if (!last && start < 0) start = 0;
    if (last && start > lastStart) start = lastStart;
    int32_t found = -1;
    if (SameKind(s, t)) {
        const char16_t* units = s.Units(strings);
        const char16_t* pattern = t.Units(strings);
        found = last ? FindLastUnits(units, start, pattern, m) : FindUnits(units, start, lastStart, pattern, m);
    } else if (!last) {
        // One text is legacy and the other is not, so their units cannot be compared directly and
        // RegionEquals tests each position in turn.
        for (int32_t p = start; p <= lastStart && found < 0; ++p)
            if (s.RegionEquals(strings, p, p + m, t)) found = p;
    } else {
        for (int32_t p = start; p >= 0 && found < 0; --p)
            if (s.RegionEquals(strings, p, p + m, t)) found = p;
    }
    call.SetResultNumber(found);
}

// slice, substring and substr: a call without arguments answers undefined.
void Slice(NativeCall& call, ScriptStringRef s) {
    int32_t length = int32_t(s.Length());
    int32_t start = SliceIndex(ArgInt32(call, 0), length);
    int32_t end = ArgGiven(call, 1) ? SliceIndex(ArgInt32(call, 1), length) : length;
    // Crossed bounds give the empty string here, where Substring swaps them. "hello" with -3 and
    // -1 gives 2 and 4, so "ll".
    if (end < start) end = start;
    SetResultString(call, s.Substring(call.player->strings, start, end));
}

void Substring(NativeCall& call, ScriptStringRef s) {
    int32_t length = int32_t(s.Length());
    int32_t start = ArgInt32(call, 0);
    int32_t end = ArgGiven(call, 1) ? ArgInt32(call, 1) : length;
    if (end < 0) end = 0;
    if (end > length) end = length;
    if (start < 0) start = 0;
    if (start > length) start = length;
    // A start at or past the end gives the empty string. This must come before the swap: for
    // "hello" with 9 and 1, the clamped 5 and 1 would otherwise be swapped and give "ello".
    if (start >= length) start = end = 0;
    // Bounds in the wrong order are exchanged: "hello" with 4 and 1 reads from 1 to 4, "ell".
    if (start > end) {
        int32_t swapped = start;
        start = end;
        end = swapped;
    }
    SetResultString(call, s.Substring(call.player->strings, start, end));
}

void Substr(NativeCall& call, ScriptStringRef s) {
    int32_t length = int32_t(s.Length());
    int64_t start = ArgInt32(call, 0);
    int64_t count = ArgGiven(call, 1) ? ArgInt32(call, 1) : length;
    if (start < 0) {
        start += length;
        if (start < 0) start = 0;
    }
    int32_t from = SliceIndex(start, length);
    // The sum is taken in 64 bits, so a start of 2 with a count of 2147483647 is cut to the length
    // instead of wrapping round.
    int32_t to = SliceIndex(start + count, length);
    if (to < from) to = from;
    SetResultString(call, s.Substring(call.player->strings, from, to));
}

// The codes' low 16 bits, up to the first 0: UTF-16 units from version 6, code-page bytes
// (a code above 0xFF as two, high byte first) below it.
void FromCharCode(NativeCall& call) {
    int32_t version = call.RunningVersion();
    bool unicode = HasUnicodeText(version);
    // Two bytes a code at most, and the terminator.
    char16_t* buffer = AllocUnits(size_t(call.argc) * 2 + 1);
    if (!buffer) {
        call.player->outOfMemory.Raise();
        return;
    }
    // The one buffer serves both forms, as units or as bytes, and only one of them is written in a
    // call.
    char* bytes = reinterpret_cast<char*>(buffer);
    uint32_t count = 0;
    for (int32_t i = 0; i < call.argc; ++i) {
        // The mask comes before the test for 0: 65601 becomes 65, "A", while 65536 becomes 0 and
        // ends the text.
        uint32_t code = uint32_t(ArgInt32(call, i)) & kUnitMask;
        if (code == 0) break;
        if (unicode) {
            buffer[count++] = char16_t(code);
        } else {
            // 0x8341 is written as 0x83 and then 0x41; a code up to 0xFF takes one byte.
            if (code > kByteMask) bytes[count++] = char(code >> 8);
            bytes[count++] = char(code & kByteMask);
        }
    }
    if (unicode) {
        SetResultString(call, ScriptStringRef::FromUtf16N(call.player->strings, buffer, count, version));
    } else {
        // FromText is given no count, so the bytes need a terminator; the UTF-16 branch passes its
        // count instead.
        bytes[count] = 0;
        SetResultString(call, ScriptStringRef::FromText(call.player->strings, bytes, version));
    }
    FreeText(buffer);
}

}  // namespace

void StringDispatcher(NativeCall& call) {
    switch (call.methodIndex) {
        case kStringConstructor: Construct(call); return;
        case kStringFromCharCode: FromCharCode(call); return;
        case kStringValueOf:
            // valueOf on an object of another kind gives no result, while a primitive `this` goes
            // on and is converted.
            if (call.thisValue.IsObject() && call.thisValue.GetObject()->GetKind() != ActionObject::kKindString)
                return;
            break;
        case kStringSlice:
        case kStringSubstring:
        case kStringSubstr:
            // Slice, Substring and Substr read argument 0 without testing for it, so they rely on
            // this return.
            if (call.argc == 0) return;
            break;
        default:
            break;
    }
    ScriptStringRef s;
    call.player->script.ValueToScriptString(&s, call.thisValue);
    ScriptStringHost& strings = call.player->strings;
    switch (call.methodIndex) {
        case kStringToString:
        case kStringValueOf: SetResultString(call, s); return;
        case kStringToUpperCase: SetResultString(call, s.ToUpperCase(strings)); return;
        case kStringToLowerCase: SetResultString(call, s.ToLowerCase(strings)); return;
        case kStringCharAt: CharAt(call, s); return;
        case kStringCharCodeAt: CharCodeAt(call, s); return;
        case kStringConcat: Concat(call, s); return;
        case kStringIndexOf: IndexOf(call, s, false); return;
        case kStringLastIndexOf: IndexOf(call, s, true); return;
        case kStringSlice: Slice(call, s); return;
        case kStringSubstring: Substring(call, s); return;
        case kStringSplit: SplitString(call, s); return;
        case kStringSubstr: Substr(call, s); return;
        default: return;
    }
}
