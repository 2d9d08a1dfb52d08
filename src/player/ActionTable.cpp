// The action table: what each action code does to the stack, the target and the frame.

#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "movie/MovieSoundHooks.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFunction.h"
#include "player/ValueConversion.h"

// Carries out single actions against the player's value stack: Execute picks a case by code, pops
// operands with the last pushed first, converts them through ActionRunner's helpers and pushes a
// result where there is one. Flow changes go through the shared ActionRun, whose next pointer
// already stands past the current action. Comparisons end in FinishComparison, which looks ahead
// from there and absorbs following logical nots and a conditional branch, so their boolean need
// not reach the stack. Text work splits on the frame's script version, into UTF-16 units or bytes.
void ActionRunner::FinishComparison(MoviePlayer& player, ActionRun& run, int result) {
    if (result < 0) {
        // A negative result means the comparison has no answer, so undefined goes on the stack.
        // Nothing is absorbed in this case: a following not or branch runs as its own action and
        // converts the undefined itself.
        player.PushValue(ScriptValue());
        return;
    }
    // One not flips the result, while two in a row cancel out and leave it as it was. A third is
    // not absorbed; it runs as an ordinary action on the boolean pushed below.
    if (PeekCode(run, run.next) == kActionLogicalNot) {
        run.next = After(run, run.next);
        if (PeekCode(run, run.next) == kActionLogicalNot)
            run.next = After(run, run.next);
        else
            result = !result;
    }
    if (PeekCode(run, run.next) == kActionIfTrue) {
        const uint8_t* branch = run.next;
        // Execution moves past the branch before the test, so a result of 0 simply continues
        // behind it and the branch is not run a second time. The new position also bounds the
        // operand read that follows.
        run.next = After(run, branch);
        // The branch's operand starts three bytes after its code byte, and its first two bytes are
        // the signed jump offset.
        OperandReader in(branch + 3, run.next);
        int16_t offset = in.S16();
        if (result == 1 && !in.HasError()) Jump(run, offset);
        return;
    }
    PushBoolean(player, result == 1);
}

namespace {

using R = ActionRunner;

int Version(const ActionRun& run) { return run.frame->scriptVersion; }

// Gives a value's text as an owned copy in UTF-16 units. Strings, and values whose primitive is a
// string, are copied by length, so a zero unit inside them survives. Other values go through
// TextOf and a C string, which ends at the first zero.
std::u16string UnitsOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v) {
    ScriptValue p = R::PrimitiveOf(player, v, 2);
    if (p.IsString() && p.GetString()) {
        const char16_t* u = ScriptStringRef(p.GetString()).Units(player.strings);
        return std::u16string(u, p.GetString()->Length());
    }
    ScriptStringRef s = ScriptStringRef::FromText(player.strings, R::TextOf(player, run, v).c_str(), Version(run));
    return std::u16string(s.Units(player.strings), s.Length());
}

// Makes a string of the running version's kind and pushes it. The length is passed explicitly, so
// zero units do not cut the text short.
void PushUnits(MoviePlayer& player, const ActionRun& run, const std::u16string& units) {
    ScriptValue v;
    v.SetStringObject(ScriptStringRef::FromUtf16N(player.strings, units.data(), uint32_t(units.size()), Version(run)).Get());
    player.PushValue(v);
}

// One operand's text for a concatenation. Strings give their own units and numbers
// their digits, with no string made between; other values convert through UnitsOf.
struct TextPart {
    ScriptString* string = nullptr;  // the operand itself, when it is a string
    // Points into string's units, into digits or into converted. A filled part must therefore stay
    // where it is: copying it would leave the copy pointing at the first one's buffers.
    const char16_t* units = nullptr;
    uint32_t length = 0;
    char16_t digits[kNumberTextUnits + 12];
    std::u16string converted;
};

// Fills part from v, choosing the cheapest source for its type. The string member is set only when
// a whole ScriptString stands behind the units, because PushJoined takes it as permission to link
// to or return that string.
void PartOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v, TextPart* part) {
    switch (v.GetType()) {
    case ScriptValue::kTypeString:
    case ScriptValue::kTypeInterned:
        if (ScriptString* s = v.GetString()) {
            part->units = s->GetUnits();
            // A string that cannot supply its units is reported as out of memory and counts as
            // empty text. Its string member stays null, so the join does not link to it.
            if (!part->units) {
                player.strings.ReportOutOfMemory();
                part->units = u"";
                return;
            }
            part->string = s;
            part->length = s->Length();
            return;
        }
        break;
    case ScriptValue::kTypeInteger:
        // Likely element indexes join by their cached names, which their stores use next.
        if (v.GetInteger() >= 0 && v.GetInteger() <= IntegerNameCache::kLargestCached) {
            ScriptString* name = player.script.InternInteger(v.GetInteger());
            // An empty name means there is no usable cached string, and the digits are then
            // written into the part's own buffer instead.
            if (!name->IsEmpty()) {
                part->string = name;
                part->units = name->OwnUnits();
                part->length = name->Length();
                return;
            }
        }
        // Decimal text, so -5 gives the two units "-5". The length is measured afterwards from the
        // terminating zero.
        IntToWideText(v.GetInteger(), part->digits, 10);
        part->units = part->digits;
        part->length = uint32_t(WideStrLen(part->digits));
        return;
    case ScriptValue::kTypeDouble:
        part->length = uint32_t(NumberToTextWide(v.GetNumber(), part->digits, 0, 15));
        part->units = part->digits;
        return;
    default:
        break;
    }
    // The converted text is stored in the part itself, which keeps the units pointer valid for as
    // long as the part lives.
    part->converted = UnitsOf(player, run, v);
    part->units = part->converted.data();
    part->length = uint32_t(part->converted.size());
}

// Appending links to the first string instead of copying it once it is this long.
constexpr uint32_t kShortestLinkedPrefix = 32;

// Pushes a's text followed by b's: a string of the running version's kind. A string
// operand of that kind is linked to or returned rather than copied. With checkSoon, a
// very long result brings the time-limit check forward to this action.
void PushJoined(MoviePlayer& player, const ActionRun& run, const TextPart& a, const TextPart& b, bool checkSoon) {
    ScriptStringHost& host = player.strings;
    bool legacy = !HasUnicodeText(Version(run));
    // This 32-bit sum can wrap, so the test below repeats the addition in 64 bits, and the
    // branches that build a string are reached only when the true length is within the limit.
    uint32_t length = a.length + b.length;
    ScriptString* joined;
    if (uint64_t{a.length} + b.length > ScriptString::kMaxLength) {
        joined = nullptr;
    } else if (!length) {
        joined = host.EmptyString();
    } else if (!a.length && b.string && b.string->IsLegacy() == legacy) {
        // With one side empty, the other side's string is the result, with no allocation. This
        // holds only if it is already of the kind the running version needs; otherwise the text is
        // rebuilt further down.
        joined = b.string;
    } else if (!b.length && a.string && a.string->IsLegacy() == legacy) {
        joined = a.string;
    } else if (a.string && a.string->IsLegacy() == legacy && (b.string || a.length >= kShortestLinkedPrefix)) {
        // Linking needs either a ready suffix string or a prefix long enough to repay making one.
        // A 32-unit string followed by the digits of 0.5 gets a new suffix string and a link; with
        // a 31-unit prefix both texts are copied.
        ScriptString* suffix = b.string ? b.string : ScriptString::New(host.Collector(), b.units, b.length, legacy);
        joined = suffix ? ScriptString::NewAppended(host.Collector(), a.string, suffix) : nullptr;
    } else {
        joined = ScriptString::NewJoined(host.Collector(), a.units, a.length, b.units, b.length, legacy);
    }
    // Null stands for a result over the length limit as well as a failed allocation. Both are
    // reported and push the empty string, so the action still leaves one value on the stack.
    if (!joined) {
        host.ReportOutOfMemory();
        joined = host.EmptyString();
    }
    if (checkSoon && length > ScriptEngineState::kLongStringUnits) player.engine.CheckTimeSoon();
    ScriptValue v;
    v.SetStringObject(joined);
    player.PushValue(v);
}

// Sums, differences and products of two inline integers, computed as integers: the
// same number the double arithmetic gives, since both are exact there. A zero product
// may be negative zero, which only the double path gives. False when the fast path
// does not apply.
bool IntegerArithmetic(MoviePlayer& player, uint8_t code, const ScriptValue& a, const ScriptValue& b) {
    if (!player.actionCaches.enabled || a.GetType() != ScriptValue::kTypeInteger ||
        b.GetType() != ScriptValue::kTypeInteger)
        return false;
    // Widened to 64 bits so that neither the sum nor the product of two 32-bit integers can
    // overflow before it is examined.
    int64_t x = a.GetInteger(), y = b.GetInteger();
    int64_t r;
    switch (code) {
    case kActionNumericAdd:
    case kActionAdd: r = x + y; break;
    case kActionSubtract: r = x - y; break;
    case kActionMultiply:
        r = x * y;
        // Sends a product back to the double path when it is zero or does not fit 32 bits. For -3
        // * 0 the double path gives negative zero, and 65536 * 65536 is 4294967296, which an int32
        // cannot hold.
        if (r == 0 || r < INT32_MIN || r > INT32_MAX) return false;
        break;
    default: return false;
    }
    ScriptValue v;
    v.SetInt32(int32_t(r), R::Heap(player));
    player.PushValue(v);
    return true;
}

// Handles the operators that work on numbers only. The right operand is on top of the stack, so it
// is popped first, and it is also converted first. Division and modulo are never taken by the
// integer path and are computed as doubles.
void Arithmetic(MoviePlayer& player, ActionRun& run, uint8_t code) {
    ScriptValue b = R::Pop(player), a = R::Pop(player);
    if (IntegerArithmetic(player, code, a, b)) return;
    double y = R::NumberOf(player, b), x = R::NumberOf(player, a);
    double r = 0;
    switch (code) {
    case kActionNumericAdd: r = x + y; break;
    case kActionSubtract: r = x - y; break;
    case kActionMultiply: r = x * y; break;
    case kActionDivide:
        // Under the old rules a division by zero pushes a text instead of a number. Otherwise the
        // double division decides: 1 / 0 gives infinity and 0 / 0 gives NaN.
        if (y == 0 && run.frame->oldRules) {
            R::PushText(player, run, "#ERROR#");
            return;
        }
        r = x / y;
        break;
    // The result takes the sign of the left operand, so -7 modulo 3 is -1. A zero divisor gives
    // NaN.
    case kActionModulo: r = std::fmod(x, y); break;
    }
    R::PushNumber(player, r);
}

// Converts both operands to 32-bit integers, the right one first, and pushes the result as a
// number. Shift counts use only their low five bits, so a shift by 33 moves by 1.
void Bitwise(MoviePlayer& player, uint8_t code) {
    ScriptValue b = R::Pop(player), a = R::Pop(player);
    int32_t y = R::Int32Of(player, b), x = R::Int32Of(player, a);
    int32_t r = 0;
    switch (code) {
    case kActionBitAnd: r = x & y; break;
    case kActionBitOr: r = x | y; break;
    case kActionBitXor: r = x ^ y; break;
    // Shifted as unsigned, because pushing bits into or past the sign bit is not well defined for
    // a signed integer in older C++ standards.
    case kActionShiftLeft: r = int32_t(uint32_t(x) << (y & 31)); break;
    case kActionShiftRight: r = x >> (y & 31); break;
    // The unsigned cast brings zeros in from the left where the plain right shift copies the sign:
    // -8 shifted by 1 gives 2147483644 here and -4 there.
    case kActionShiftRightUnsigned: r = int32_t(uint32_t(x) >> (y & 31)); break;
    }
    R::PushNumber(player, r);
}

// Addition that may turn into joining text. Two numbers are summed directly; anything else is
// first reduced to primitives, and if either primitive is a string the texts are joined, so "1" +
// 2 gives "12". Otherwise both are converted to numbers and summed.
void Add(MoviePlayer& player, ActionRun& run) {
    ScriptValue b = R::Pop(player), a = R::Pop(player);
    if (IntegerArithmetic(player, kActionAdd, a, b)) return;
    if (a.IsNumber() && b.IsNumber()) {
        R::PushNumber(player, a.GetNumber() + b.GetNumber());
        return;
    }
    int hint = Version(run) < 6 ? 1 : 0;
    // The right operand is reduced before the left, and the same order is kept for the text parts
    // below. Conversions can have effects of their own, so the order matters.
    ScriptValue pb = R::PrimitiveOf(player, b, hint), pa = R::PrimitiveOf(player, a, hint);
    if (pa.IsString() || pb.IsString()) {
        TextPart sa, sb;
        PartOf(player, run, pb, &sb);
        PartOf(player, run, pa, &sa);
        PushJoined(player, run, sa, sb, true);
        return;
    }
    R::PushNumber(player, R::NumberOf(player, pa) + R::NumberOf(player, pb));
}

// Adds delta, which Execute gives as 1 or -1, to the top value. Integers and doubles are used as
// they are; only other types go through NumberOf.
void Step(MoviePlayer& player, int delta) {
    ScriptValue a = R::Pop(player);
    if (a.GetType() == ScriptValue::kTypeInteger) {
        if (player.actionCaches.enabled) {
            ScriptValue v;
            v.SetInt32(a.GetInteger() + delta, R::Heap(player));
            player.PushValue(v);
        } else {
            R::PushNumber(player, double(a.GetInteger()) + delta);
        }
        return;
    }
    R::PushNumber(player, (a.GetType() == ScriptValue::kTypeDouble ? a.GetNumber() : R::NumberOf(player, a)) + delta);
}

// Treats the integer and double forms of a number as one type, and likewise plain and interned
// strings. Without this, strict equality would call 1 held as an integer different from 1 held as
// a double.
bool SameType(const ScriptValue& a, const ScriptValue& b) {
    if (a.IsNumber() && b.IsNumber()) return true;
    if (a.IsString() && b.IsString()) return true;
    return a.GetType() == b.GetType();
}

// Returns a value whose sign gives the order of a against b, with zero for equal texts. The
// running version is passed on to the comparison.
int CompareTexts(MoviePlayer& player, const ActionRun& run, const ScriptValue& a, const ScriptValue& b) {
    std::string ta = R::TextOf(player, run, a), tb = R::TextOf(player, run, b);
    return CompareScriptText(ta.c_str(), tb.c_str(), Version(run));
}

// Text actions below version 6 work on bytes; from 6 on UTF-16 units (for strings) or
// UTF-8 characters of the text.
void StringLength(MoviePlayer& player, ActionRun& run, bool multibyte) {
    ScriptValue s = R::Pop(player);
    if (HasUnicodeText(Version(run))) {
        // Counts UTF-16 units, so a character stored as a surrogate pair adds 2 to the length.
        R::PushNumber(player, double(UnitsOf(player, run, s).size()));
        return;
    }
    std::string text = R::TextOf(player, run, s);
    // Characters of two bytes count as one only when the multibyte form of the action runs on a
    // system with a multibyte code page.
    bool doubleByte = multibyte && SystemCodePageIsMultiByte();
    R::PushNumber(player, TextLengthInChars(text.c_str(), Version(run), doubleByte));
}

// The stack holds the count on top, then the start position, then the text. Scripts count
// positions from 1, so one is taken off to get an offset.
void StringExtract(MoviePlayer& player, ActionRun& run, bool multibyte) {
    ScriptValue n = R::Pop(player), i = R::Pop(player), s = R::Pop(player);
    int32_t count = R::Int32Of(player, n);
    int32_t start = R::Int32Of(player, i) - 1;
    // Forces start and count into the text, changing the captured variables. Start must be settled
    // first because the limit on count depends on it. For "player" with position 3 and count 10,
    // start is 2 and count becomes 4, giving "ayer". A negative count means everything up to the
    // end.
    auto clamp = [&](int32_t length) {
        if (start < 0) start = 0;
        if (start > length) start = length;
        if (count < 0 || count > length - start) count = length - start;
    };
    if (HasUnicodeText(Version(run))) {
        std::u16string units = UnitsOf(player, run, s);
        // Has to come before substr, which throws when the start lies beyond the end of the text.
        clamp(int32_t(units.size()));
        PushUnits(player, run, units.substr(size_t(start), size_t(count)));
        return;
    }
    std::string text = R::TextOf(player, run, s);
    bool doubleByte = multibyte && SystemCodePageIsMultiByte();
    clamp(TextLengthInChars(text.c_str(), Version(run), doubleByte));
    // The returned buffer belongs to this function and is released with FreeText once PushText is
    // done with it. A null result pushes empty text.
    char* part = SubstringByChars(text.c_str(), start, count, Version(run), doubleByte);
    R::PushText(player, run, part ? part : "");
    FreeText(part);
}

void CharCode(MoviePlayer& player, ActionRun& run, bool multibyte) {
    ScriptValue s = R::Pop(player);
    if (HasUnicodeText(Version(run))) {
        std::u16string units = UnitsOf(player, run, s);
        uint32_t code = units.empty() ? 0 : units[0];
        // A high surrogate followed by a low one is combined into a single code: the units D83D
        // and DE00 give 0x1F600, or 128512. An unpaired surrogate is returned as its own value,
        // and empty text gives 0.
        if (code >= 0xD800 && code < 0xDC00 && units.size() > 1 && units[1] >= 0xDC00 && units[1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[1] - 0xDC00);
        R::PushNumber(player, code);
        return;
    }
    std::string text = R::TextOf(player, run, s);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    // For empty text this reads the terminating zero, so the code is 0.
    double code = bytes[0];
    // A lead byte and the byte after it form one code with the lead byte high: 0x82 and 0xA0 give
    // 33440. A lead byte at the very end of the text counts alone.
    if (multibyte && bytes[0] && IsLeadByte(bytes[0]) && bytes[1]) code = bytes[0] * 256 + bytes[1];
    R::PushNumber(player, code);
}

// The reverse of CharCode. Code 0 gives empty text in both branches.
void CharFromCode(MoviePlayer& player, ActionRun& run, bool multibyte) {
    int32_t n = R::Int32Of(player, R::Pop(player));
    if (HasUnicodeText(Version(run))) {
        std::u16string units;
        uint32_t code = uint32_t(n);
        // Codes beyond 16 bits are split into a surrogate pair, so 0x1F600 becomes D83D and DE00.
        // Numbers outside the Unicode range, negative ones included, fall to the next branch and
        // keep their low 16 bits.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            units += char16_t(0xD800 + (code >> 10));
            units += char16_t(0xDC00 + (code & 0x3FF));
        } else if (code != 0) {
            units += char16_t(code & 0xFFFF);
        }
        PushUnits(player, run, units);
        return;
    }
    std::string text;
    // The high byte is written first, matching the order CharCode reads. The plain action drops
    // it, so 321 (0x141) gives just the byte 0x41, "A".
    if (multibyte && n > 255) text += char((n >> 8) & 0xFF);
    if (n & 0xFF) text += char(n & 0xFF);
    R::PushText(player, run, text);
}

}  // namespace

namespace {

ScriptString* Interned(MoviePlayer& player, const ActionRun& run, const ScriptValue& v) {
    return R::InternedOf(player, run, v);
}

// Moves or holds the timeline that actions currently address, and does nothing if there is none.
// Operands are read only in the cases that have them.
void Timeline0(MoviePlayer& player, ActionRun& run, uint8_t code) {
    (void)player;
    Timeline* target = R::ActionTarget(run);
    if (!target) return;
    OperandReader in = run.Operand();
    switch (code) {
    case kActionNextFrame:
        target->GotoAndStop(target->GetCurrentFrame() + 1);
        break;
    case kActionPreviousFrame:
        // The first frame is 0, so stepping back from it is ignored instead of asking for frame
        // -1.
        if (target->GetCurrentFrame() > 0) target->GotoAndStop(target->GetCurrentFrame() - 1);
        break;
    case kActionPlay:
        target->Play(true);
        break;
    case kActionStop:
        target->Stop();
        break;
    case kActionGoToFrame: {
        uint16_t frame = in.U16();
        if (!in.HasError()) target->GotoAndStop(frame);
        break;
    }
    case kActionGoToLabel: {
        const char* label = in.Text();
        // A label that cannot be read ends the whole run, whereas an unreadable frame number above
        // only skips the jump.
        if (in.HasError()) {
            run.stop = true;
            break;
        }
        // A negative answer means no such label, and the clip then stays where it is. Whether case
        // matters depends on the script version.
        int32_t frame = target->FindFrameLabel(label, 0, HasCaseSensitiveNames(Version(run)));
        if (frame >= 0) target->GotoAndStop(frame);
        break;
    }
    case kActionWaitForFrame: {
        uint16_t frame = in.U16();
        uint8_t skip = in.U8();
        Movie* movie = target->GetMovie();
        // Skipping is requested only while fewer frames are loaded than asked for: with a wanted
        // frame of 10, 9 loaded frames set skipCount and 10 do not.
        if (!in.HasError() && movie && movie->GetFramesLoaded() < frame) run.skipCount = skip;
        break;
    }
    }
}

void MakeArray(MoviePlayer& player) {
    double n = TruncateToInteger(R::NumberOf(player, R::Pop(player)));
    // Written as a negation so that NaN is caught along with negative counts. Either one pushes
    // undefined and leaves the values below untouched.
    if (!(n >= 0)) {
        player.PushValue(ScriptValue());
        return;
    }
    // Element i is the (i+1)-th value popped; a count above the stack's values still
    // gives that length.
    int32_t length = n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
    // Taken after the length value has been popped, so it counts only what can really be an
    // element. With length 3 and two values left, elements 0 and 1 are set.
    int32_t count = length > int32_t(player.actionStack.Count()) ? int32_t(player.actionStack.Count()) : length;
    ActionObject* array = R::NewArrayOf(player, nullptr, 0, length);
    // An array of the Array class, as the player's own new arrays are.
    if (array) player.globals.AttachNamedClassByCString(array, "Array", false);
    for (int32_t i = 0; i < count; ++i) {
        // Popped even when the array could not be made, so that the stack ends at the same depth
        // either way.
        ScriptValue v = R::Pop(player);
        if (array) R::SetArrayElement(player, array, i, v);
    }
    ScriptValue result;
    result.SetObjectPointer(array);
    player.PushValue(result);
}

// Builds an object from a pair count on top of the stack and name and value pairs below it. NaN or
// a negative count pushes undefined and consumes no pairs.
void MakeObject(MoviePlayer& player, ActionRun& run) {
    double n = TruncateToInteger(R::NumberOf(player, R::Pop(player)));
    if (!(n >= 0)) {
        player.PushValue(ScriptValue());
        return;
    }
    // Limits the pairs to what the stack can supply, comparing as doubles so that a huge count is
    // never cast to an integer. With 7 values left and a count of 5, three pairs are taken and one
    // value remains.
    int32_t pairs = n > double(player.actionStack.Count() / 2) ? int32_t(player.actionStack.Count() / 2) : int32_t(n);
    ActionObject* object = R::NewPlainObject(player);
    if (object) {
        ActionObject* global = R::GlobalObject(player);
        ScriptValue objectClass = global ? R::GetMember(player, global, Interned(player, run, ScriptValue::FromWord(player.interns.InternText("Object", 6)))) : ScriptValue();
        // Links the new object to the global Object class by hand: its constructor property, then
        // its prototype. If a script has removed or replaced that class with a non-object, the
        // object is left without either link.
        if (ActionObject* cls = objectClass.ResolveObject()) {
            object->SetProperty(R::NameOf(player, "constructor"), objectClass, kAttrDontEnum | kAttrDontDelete);
            ScriptValue proto = R::GetMember(player, cls, InternTable::StringOf(player.interns.InternText("prototype", 6)));
            if (!proto.IsUndefined()) object->SetProto(proto, kAttrDontEnum | kAttrDontDelete);
        }
    }
    for (int32_t i = 0; i < pairs; ++i) {
        // Each pair was pushed name first, so its value comes off first. The pair pushed last is
        // the first to be stored.
        ScriptValue value = R::Pop(player);
        ScriptValue name = R::Pop(player);
        if (object) object->SetProperty(Interned(player, run, name), value, 0);
    }
    ScriptValue result;
    result.SetObjectPointer(object);
    player.PushValue(result);
}

// Pushes the end marker, then the names of a clip's named children (in child-list
// order) and the enumerable names of the value's object.
void Enumerate(MoviePlayer& player, const ActionRun& run, const ScriptValue& value) {
    // Pushed first so that it comes off last: a loop popping names knows it is finished when it
    // meets undefined. It is pushed even for a value with nothing to list, which gives a loop that
    // ends at once.
    player.PushValue(ScriptValue());
    if (Timeline* clip = player.ClipOfValue(value)) {
        PlacedObject* own = clip->GetOwnObject();
        for (PlacedObject* child = own ? own->firstChild : nullptr; child; child = child->nextSibling)
            if (!child->name.empty()) R::PushInterned(player, run, child->name.c_str());
    }
    if (ActionObject* object = value.ResolveObject()) object->Enumerate(player.actionStack);
}

// Pops the method name, the target and the argument count, and leaves the arguments on the stack
// for CallFunction, which receives only their number. With construct set, the same path serves
// creating an object.
void CallMethod(MoviePlayer& player, ActionRun& run, bool construct) {
    ScriptValue name = R::Pop(player);
    ScriptValue target = R::Pop(player);
    int32_t count = R::Int32Of(player, R::Pop(player));
    ActionObject* object = R::ObjectOf(player, target);
    if (!object) {
        // A target that is no object cannot be called. Its arguments are still removed and
        // undefined takes their place, so the code that follows finds one result as it would after
        // a call.
        R::DropArguments(player, count);
        player.PushValue(ScriptValue());
        return;
    }
    // From version 7 an undefined name calls the object itself (the empty name).
    ScriptValue method;
    Movie* rules = player.engine.rulesMovie;
    if (name.IsUndefined() && rules && rules->GetVersion() >= 7)
        method = ScriptValue::FromWord(player.interns.EmptyValue());
    else
        method.SetInternedStringObject(Interned(player, run, name));
    ScriptValue self;
    self.SetObject(object);
    // A method of a clip runs with that clip as its timeline; for other objects the current action
    // target is used.
    Timeline* calling = player.ClipOf(object);
    player.script.CallFunction(self, calling ? calling : R::ActionTarget(run), method, count, construct, nullptr,
                               nullptr, false, true);
}

// Records on a constructor's prototype the prototypes of the interfaces it implements. The stack
// holds the constructor on top, then the count, then the interfaces, and no result is pushed.
void ImplementsOp(MoviePlayer& player) {
    ActionObject* ctor = R::ObjectOf(player, R::Pop(player));
    double n = TruncateToInteger(R::NumberOf(player, R::Pop(player)));
    ActionObject* prototype = ctor ? R::GetMember(player, ctor, R::NameOf(player, "prototype")).ResolveObject() : nullptr;
    if (!ctor || !(n > 0) || !prototype) return;
    int32_t count = n > double(player.actionStack.Count()) ? int32_t(player.actionStack.Count()) : int32_t(n);
    // Collected in a rooted block: the interfaces' prototypes have no other holder here.
    std::vector<ActionObject*> list;
    // Room for the largest possible number of entries is reserved at the start, so the block does
    // not move while the root range points at it.
    list.reserve(size_t(count));
    RootRange listRoot(&player.collector, nullptr, 0);
    for (int32_t i = 0; i < count; ++i) {
        ActionObject* face = R::ObjectOf(player, R::Pop(player));
        ActionObject* faceProto = face ? R::GetMember(player, face, R::NameOf(player, "prototype")).ResolveObject() : nullptr;
        if (faceProto) list.push_back(faceProto);
        // The root is widened after each entry, because the next round's member lookup can
        // allocate and so may start a collection. Interfaces without an object prototype add
        // nothing.
        listRoot.Set(list.data(), list.size() * sizeof(ActionObject*));
    }
    prototype->SetInterfaces(list.data(), uint32_t(list.size()));
}

// Sets up inheritance without running the superclass constructor. A fresh object is placed between
// the two: its proto is the superclass prototype, and it becomes the subclass prototype, so
// methods later added to the subclass do not land on the superclass.
void ExtendsOp(MoviePlayer& player) {
    ActionObject* superclass = R::ObjectOf(player, R::Pop(player));
    ActionObject* subclass = R::ObjectOf(player, R::Pop(player));
    ActionObject* made = R::NewPlainObject(player);
    if (!made || !superclass || !subclass) return;
    ScriptValue superPrototype = R::GetMember(player, superclass, R::NameOf(player, "prototype"));
    if (!superPrototype.IsUndefined()) made->SetProto(superPrototype, kAttrDontEnum | kAttrDontDelete);
    R::StoreObject(player, made, "__constructor__", superclass, kAttrDontEnum | kAttrHiddenBelow6);
    R::StoreObject(player, subclass, "prototype", made, kAttrDontEnum | kAttrDontDelete);
}

}  // namespace

// Dispatches one action. An action's own bytes have been passed before this is called, so a case
// touches run.next only to jump or to absorb actions that follow. Most cases pop into named locals
// in separate declarators, which fixes the pop order; popping inside one call's argument list
// would leave it open.
void ActionRunner::Execute(MoviePlayer& player, ActionRun& run, uint8_t code) {
    switch (code) {
    case kActionNextFrame:
    case kActionPreviousFrame:
    case kActionPlay:
    case kActionStop:
    case kActionGoToFrame:
    case kActionGoToLabel:
    case kActionWaitForFrame:
        Timeline0(player, run, code);
        return;
    case kActionStopAllSounds:
        if (Movie* main = player.levels.MainMovie()) main->Sound().StopAllSounds();
        return;
    case kActionSetTarget:
    case kActionSetTargetByValue:
    case kActionGoToFrameByValue:
    case kActionWaitForFrameByValue:
    case kActionGetClipProperty:
    case kActionSetClipProperty:
    case kActionDuplicateClip:
    case kActionRemoveClip:
    case kActionToggleQuality:
    case kActionStartDrag:
    case kActionStopDrag:
    case kActionGetUrl: case kActionGetUrlByValue:
        ExecuteClipAction(player, run, code);
        return;
    case kActionPushValues:
        PushValues(player, run);
        return;
    case kActionPop:
        player.DropValue();
        return;
    case kActionDuplicate:
        player.PushValue(player.PeekValue());
        return;
    case kActionSwap: {
        ScriptValue b = Pop(player), a = Pop(player);
        player.PushValue(b);
        player.PushValue(a);
        return;
    }
    case kActionStoreRegister:
        StoreRegister(player, run);
        return;
    case kActionDefineConstants:
        DefineConstants(player, run);
        return;
    // These treat their operands as numbers whatever their type, unlike kActionAdd below, which
    // joins when a string is involved.
    case kActionNumericAdd:
    case kActionSubtract:
    case kActionMultiply:
    case kActionDivide:
    case kActionModulo:
        Arithmetic(player, run, code);
        return;
    case kActionAdd:
        Add(player, run);
        return;
    case kActionIncrement:
    case kActionDecrement:
        Step(player, code == kActionIncrement ? 1 : -1);
        return;
    case kActionToInteger:
        PushNumber(player, Int32Of(player, Pop(player)));
        return;
    case kActionToNumber:
        PushNumber(player, NumberOf(player, Pop(player)));
        return;
    case kActionBitAnd:
    case kActionBitOr:
    case kActionBitXor:
    case kActionShiftLeft:
    case kActionShiftRight:
    case kActionShiftRightUnsigned:
        Bitwise(player, code);
        return;
    case kActionRandom: {
        double n = NumberOf(player, Pop(player));
        // Capped before the cast, since a double above the int32 range cannot be converted:
        // 3000000000 becomes 2147483647. NaN passes this comparison unchanged and is turned into 0
        // on the next line.
        if (n > 2147483647.0) n = 2147483647.0;
        int32_t limit = std::isnan(n) ? 0 : int32_t(TruncateToInteger(n));
        PushNumber(player, RandomBelow(limit, MoviePlayer::RandomGenerator()));
        return;
    }
    case kActionGetTimer:
        // Time since the player started, cut to 32 unsigned bits before it becomes a double, so
        // the number pushed is not negative.
        PushNumber(player, double(uint32_t(Now(player) - player.startTime)));
        return;
    case kActionNumericEquals:
    case kActionNumericLess: {
        ScriptValue b = Pop(player), a = Pop(player);
        double y = NumberOf(player, b), x = NumberOf(player, a);
        // With NaN on either side the less-than test is plainly false, so a boolean is pushed and
        // not undefined.
        FinishComparison(player, run, code == kActionNumericEquals ? NumbersEqual(x, y) : (x < y));
        return;
    }
    case kActionLess:
    case kActionGreater: {
        ScriptValue b = Pop(player), a = Pop(player);
        // Greater is answered as less with the operands exchanged: 5 > 3 asks whether 3 is less
        // than 5. A negative answer from LessResult reaches the script as undefined.
        FinishComparison(player, run, code == kActionLess ? LessResult(player, a, b) : LessResult(player, b, a));
        return;
    }
    case kActionEquals: {
        ScriptValue b = Pop(player), a = Pop(player);
        // Older scripts compare primitives, so both sides are reduced first, the left one before
        // the right. From version 6 EqualsResult receives the values as they are.
        if (Version(run) < 6) {
            a = PrimitiveOf(player, a, 1);
            b = PrimitiveOf(player, b, 1);
        }
        FinishComparison(player, run, EqualsResult(player, a, b));
        return;
    }
    case kActionStrictEquals: {
        ScriptValue b = Pop(player), a = Pop(player);
        FinishComparison(player, run, SameType(a, b) && player.script.StrictEquals(a, b) ? 1 : 0);
        return;
    }
    case kActionLogicalAnd:
    case kActionLogicalOr: {
        ScriptValue b = Pop(player), a = Pop(player);
        // The right operand is tested first, and the left is converted only if it can still change
        // the answer. Both have been popped already, so the shortcut does not alter the stack
        // depth.
        bool rb = BooleanOf(player, b);
        int result = code == kActionLogicalAnd ? (rb && BooleanOf(player, a)) : (rb || BooleanOf(player, a));
        FinishComparison(player, run, result);
        return;
    }
    // Runs only for a not that no preceding comparison absorbed.
    case kActionLogicalNot:
        PushBoolean(player, !BooleanOf(player, Pop(player)));
        return;
    case kActionInstanceOf: {
        ScriptValue ctor = Pop(player), object = Pop(player);
        FinishComparison(player, run, player.script.IsInstanceOf(object, ctor) ? 1 : 0);
        return;
    }
    case kActionStringEquals: case kActionStringLess: case kActionStringGreater: {
        ScriptValue b = Pop(player), a = Pop(player);
        int c = CompareTexts(player, run, a, b);
        // Turns the sign of the comparison into 0 or 1, so these never push undefined.
        FinishComparison(player, run, code == kActionStringEquals ? c == 0 : code == kActionStringLess ? c < 0 : c > 0);
        return;
    }
    case kActionStringLength:
    case kActionMultibyteStringLength:
        StringLength(player, run, code == kActionMultibyteStringLength);
        return;
    case kActionStringExtract:
    case kActionMultibyteStringExtract:
        StringExtract(player, run, code == kActionMultibyteStringExtract);
        return;
    case kActionStringConcat: {
        ScriptValue b = Pop(player), a = Pop(player);
        TextPart sa, sb;
        // The left operand is converted first here, the opposite of Add, and values are not
        // reduced to primitives beforehand. The join also leaves the time-limit check at its usual
        // point.
        PartOf(player, run, a, &sa);
        PartOf(player, run, b, &sb);
        PushJoined(player, run, sa, sb, false);
        return;
    }
    case kActionCharCode:
    case kActionMultibyteCharCode:
        CharCode(player, run, code == kActionMultibyteCharCode);
        return;
    case kActionCharFromCode:
    case kActionMultibyteCharFromCode:
        CharFromCode(player, run, code == kActionMultibyteCharFromCode);
        return;
    case kActionToString:
        PushUnits(player, run, UnitsOf(player, run, Pop(player)));
        return;
    case kActionGetVariable: {
        ScriptValue name = Pop(player);
        player.PushValue(GetVariable(player, run, Interned(player, run, name)));
        return;
    }
    case kActionSetVariable:
    case kActionDefineLocalValue: {
        ScriptValue value = Pop(player), name = Pop(player);
        if (code == kActionSetVariable)
            SetVariable(player, run, Interned(player, run, name), value);
        else
            DefineLocal(player, run, Interned(player, run, name), value);
        return;
    }
    case kActionDeclareLocal: {
        ScriptString* name = Interned(player, run, Pop(player));
        ActionObject* local = run.frame->LocalObject();
        if (IsFunctionFrame(player, run.frame) && local) {
            // Declaring a name again keeps its value: the slot is created, holding undefined, only
            // if the local object has none of that name.
            if (!local->FindSlot(name, HasCaseSensitiveNames(Version(run))))
                local->SetProperty(name, ScriptValue(), kAttrDontDelete);
        } else if (GetVariable(player, run, name).IsUndefined()) {
            // Outside a function the variable is written only when it reads as undefined, so an
            // existing value is not lost.
            SetVariable(player, run, name, ScriptValue());
        }
        return;
    }
    case kActionGetMember: {
        ScriptValue name = Pop(player), object = Pop(player);
        ActionObject* o = ObjectOf(player, object);
        player.PushValue(o ? GetMemberAt(player, run, o, Interned(player, run, name)) : ScriptValue());
        return;
    }
    case kActionSetMember: {
        ScriptValue value = Pop(player), name = Pop(player), object = Pop(player);
        ActionObject* o = ObjectOf(player, object);
        ScriptString* n = Interned(player, run, name);
        // A store on something that is no object, or under an empty name, is dropped without a
        // result. All three operands are off the stack by then.
        if (!o || !n || n->IsEmpty()) return;
        if (StoreMemberCached(player, run, o, n, value)) return;
        // A clip's object takes clip property names as its clip properties.
        if (Timeline* clip = player.ClipOf(o)) {
            int32_t index = player.script.PropertyIndexOf(n);
            if (index >= 0) {
                player.script.SetClipProperty(clip, index, value);
                return;
            }
            // Done before the ordinary store below, and only for names that are not clip
            // properties, since those have already returned.
            player.script.AttachClipClass(o, clip);
        }
        o->SetProperty(n, value, 0);
        return;
    }
    case kActionDeleteMember: {
        ScriptValue name = Pop(player), object = Pop(player);
        ScriptString* n = Interned(player, run, name);
        ActionObject* o = ObjectOf(player, object);
        Movie* rules = player.engine.rulesMovie;
        // The movie that sets the rules decides the version when there is one; otherwise the
        // player's script version is used.
        bool below7 = (rules ? rules->GetVersion() : player.GetScriptVersion()) < 7;
        if (o)
            PushBoolean(player, o->DeleteProperty(n));
        else if (below7)
            PushBoolean(player, DeleteVariableNamed(player, run, n));
        else
            PushBoolean(player, false);
        return;
    }
    case kActionDeleteVariable:
        PushBoolean(player, DeleteVariableNamed(player, run, Interned(player, run, Pop(player))));
        return;
    case kActionEnumerateVariable: {
        ScriptString* name = Interned(player, run, Pop(player));
        Enumerate(player, run, GetVariable(player, run, name));
        return;
    }
    case kActionEnumerateValue:
        Enumerate(player, run, Pop(player));
        return;
    case kActionMakeArray:
        MakeArray(player);
        return;
    case kActionMakeObject:
        MakeObject(player, run);
        return;
    case kActionTypeOf:
    {
        ScriptValue name;
        name.SetInternedStringObject(player.script.TypeName(Pop(player)));
        player.PushValue(name);
    }
        return;
    case kActionTargetPathOf: {
        ScriptValue v = Pop(player);
        Timeline* clip = v.GetDisplayObject();
        std::string path = clip ? ClipPathOf(player, clip) : std::string();
        if (path.empty())
            player.PushValue(ScriptValue());
        else
            PushText(player, run, path);
        return;
    }
    case kActionCastOp: {
        // The object is on top and the class below it, the reverse of the order kActionInstanceOf
        // expects. A failed cast yields null and raises nothing.
        ScriptValue object = Pop(player), ctor = Pop(player);
        if (player.script.IsInstanceOf(object, ctor)) {
            player.PushValue(object);
        } else {
            ScriptValue null;
            null.SetNull();
            player.PushValue(null);
        }
        return;
    }
    case kActionImplementsOp:
        ImplementsOp(player);
        return;
    case kActionExtendsOp:
        ExtendsOp(player);
        return;
    case kActionTrace: {
        // Undefined is not converted; the trace hook sees its name.
        ScriptValue v = Pop(player);
        // The temporary string from TextOf lives until the end of this statement, so its
        // characters stay valid throughout the hook's call.
        player.TraceText(v.IsUndefined() ? "undefined" : TextOf(player, run, v).c_str());
        return;
    }
    case kActionCallFunction:
    case kActionNewObject: {
        ScriptValue name = Pop(player);
        int32_t count = Int32Of(player, Pop(player));
        ScriptValue nameValue;
        nameValue.SetInternedStringObject(Interned(player, run, name));
        // The arguments stay on the stack and only their number is passed. The first argument is
        // undefined because a call by name has no object in front of it.
        player.script.CallFunction(ScriptValue(), ActionTarget(run), nameValue, count, code == kActionNewObject, nullptr,
                                   nullptr, false, true);
        return;
    }
    case kActionCallMethod:
    case kActionNewMethod:
        CallMethod(player, run, code == kActionNewMethod);
        return;
    case kActionReturn:
        Return(player, run);
        return;
    case kActionDefineFunction:
    case kActionDefineFunctionWithRegisters:
        DefineFunction(player, run, code == kActionDefineFunctionWithRegisters);
        return;
    case kActionJump:
    case kActionIfTrue: {
        OperandReader in = run.Operand();
        int16_t offset = in.S16();
        // Checked before the condition is popped, so an unreadable offset ends the run with the
        // stack unchanged.
        if (in.HasError()) {
            run.stop = true;
            return;
        }
        // An unconditional jump pops nothing, because the first test already decides. A branch
        // that directly follows a comparison is normally absorbed by FinishComparison and does not
        // get here.
        if (code == kActionJump || BooleanOf(player, Pop(player))) Jump(run, offset);
        return;
    }
    case kActionCallFrame:
        CallFrame(player, run);
        return;
    case kActionTryBlock:
        TryBlock(player, run);
        return;
    case kActionThrow:
        Throw(player, run);
        return;
    case kActionWithBlock:
        WithBlock(player, run);
        return;
    default:
        // Codes without a meaning here do nothing; their length was skipped already.
        return;
    }
}
