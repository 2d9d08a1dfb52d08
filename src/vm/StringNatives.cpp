/*
 * Implements the script string methods over UTF-16 units and supplies the member table and class
 * object that expose them. A script call enters at a Native function, which converts the receiver
 * and arguments, then passes to a StringNatives method and, for positions, to a shared helper
 * working in 64 bits. Substrings end in Piece, which reuses an existing string where it can, and
 * regular expression patterns go to RegExpNatives. UnitsOf and Checked turn a null result into an
 * out-of-memory error.
 */
#include "vm/StringNatives.h"

#include "BuiltinMethodIndex.h"

#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "foundation/UnitCase.h"
#include "vm/NumberFormat.h"
#include "vm/RegExpNatives.h"
#include "vm/RegExpObject.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// Positions far beyond any string's length behave alike; clamping number positions here
// lets one 64-bit path serve both forms without overflow.
constexpr int64_t kPositionClamp = int64_t(1) << 40;

// Turns a script number into a whole position. The bounds are tested on the double because casting
// one outside the int64_t range is undefined. Infinity, the default end of substring and slice,
// becomes 2^40 and is later clamped to the length.
int64_t NumberPosition(double d) {
    double i = NumberToInteger(d);
    if (i > double(kPositionClamp)) return kPositionClamp;
    if (i < -double(kPositionClamp)) return -kPositionClamp;
    return static_cast<int64_t>(i);
}

int64_t Clamp(int64_t p, int64_t low, int64_t high) { return p < low ? low : p > high ? high : p; }

// A relative position of slice and substr: negative counts from the end.
int64_t Relative(int64_t p, int64_t length) { return p < 0 ? (length + p < 0 ? 0 : length + p) : Clamp(p, 0, length); }

const char16_t* UnitsOf(VmRuntime* rt, VmString* s) {
    const char16_t* units = s->Chars();
    if (!units) rt->ThrowOutOfMemory();
    return units;
}

VmString* Checked(VmRuntime* rt, VmString* s) {
    if (!s) rt->ThrowOutOfMemory();
    return s;
}

// The range test runs on the 64-bit index, so narrowing it afterwards loses nothing. Outside the
// string the answer is the empty string: for "abc", 2 gives "c", while 3 and -1 give "".
VmString* CharAtPosition(VmRuntime* rt, VmString* s, int64_t index) {
    if (index < 0 || index >= s->Length()) return rt->Fixed(VmRuntime::kStrEmpty);
    return StringNatives::Piece(rt, s, static_cast<uint32_t>(index), static_cast<uint32_t>(index) + 1);
}

VmValue CharCodeAtPosition(VmRuntime* rt, VmString* s, int64_t index) {
    if (index < 0 || index >= s->Length()) return rt->NaNValue();
    return MakeIntegerWord(s->CharAt(static_cast<uint32_t>(index)));
}

// The caller must ensure that at + count stays within units. A count of 0 matches at any position.
bool SameAt(const char16_t* units, uint32_t at, const char16_t* needle, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k)
        if (units[at + k] != needle[k]) return false;
    return true;
}

// Returns the first match at or after start, or -1. Start is clamped before the empty needle is
// answered, so searching "abc" for "" from 10 gives 3. A null needle matches nothing.
int32_t IndexFrom(VmString* s, VmString* needle, int64_t start) {
    if (!needle) return -1;
    uint32_t length = s->Length(), count = needle->Length();
    uint32_t from = static_cast<uint32_t>(Clamp(start, 0, length));
    if (count == 0) return static_cast<int32_t>(from);
    if (count > length) return -1;
    const char16_t* units = s->Chars();
    const char16_t* wanted = needle->Chars();
    if (!units || !wanted) return -1;
    char16_t first = wanted[0];
    for (uint32_t i = from; i + count <= length; ++i)
        if (units[i] == first && SameAt(units, i, wanted, count)) return static_cast<int32_t>(i);
    return -1;
}

// Returns the last match beginning at or before start, or -1. Start is lowered to the last place
// the needle fits: "ana" in "banana" from 6 is tried at 3 and matches, while from 2 it fails at 2
// and matches at 1. A negative start finds nothing, not even an empty needle.
int32_t LastIndexFrom(VmString* s, VmString* needle, int64_t start) {
    if (!needle) return -1;
    int64_t length = s->Length(), count = needle->Length();
    if (start > length) start = length;
    if (start > length - count) start = length - count;
    if (start < 0) return -1;
    const char16_t* units = s->Chars();
    const char16_t* wanted = needle->Chars();
    if (!units || !wanted) return -1;
    for (int64_t i = start; i >= 0; --i)
        if (SameAt(units, static_cast<uint32_t>(i), wanted, static_cast<uint32_t>(count)))
            return static_cast<int32_t>(i);
    return -1;
}

// Both ends are clamped into the string and then put in order, so a negative position means 0 and
// reversed arguments work: on "hello", 4 and 1 give "ell".
VmString* SubstringBetween(VmRuntime* rt, VmString* s, int64_t start, int64_t end) {
    int64_t length = s->Length();
    start = Clamp(start, 0, length);
    end = Clamp(end, 0, length);
    if (start > end) std::swap(start, end);
    return StringNatives::Piece(rt, s, static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

// Negative ends count back from the length, and reversed ends give the empty string where
// SubstringBetween would swap them. On "hello", -3 and -1 become 2 and 4, giving "ll".
VmString* SliceBetween(VmRuntime* rt, VmString* s, int64_t start, int64_t end) {
    int64_t length = s->Length();
    start = Relative(start, length);
    end = Relative(end, length);
    if (end <= start) return rt->Fixed(VmRuntime::kStrEmpty);
    return StringNatives::Piece(rt, s, static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

// The end is count added to the start once that is absolute: on "hello", start -3 becomes 2 and
// count 2 gives end 4, so "ll". A sum below 0 goes through Relative and is itself counted from the
// end.
VmString* SubstrCount(VmRuntime* rt, VmString* s, int64_t start, int64_t count) {
    int64_t length = s->Length();
    start = Relative(start, length);
    int64_t end = count == StringNatives::kToTheEnd ? length : Relative(start + count, length);
    if (end <= start) return rt->Fixed(VmRuntime::kStrEmpty);
    return StringNatives::Piece(rt, s, static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

// Units below 255 map through a byte: the mapped unit is the unit XOR the entry. A mapping
// that leaves the byte range (micro sign, y with diaeresis) is not in it.
struct ByteCaseTable {
    uint8_t entry[255];
    explicit ByteCaseTable(char16_t (*map)(char16_t)) {
        for (uint32_t u = 0; u < 255; ++u) {
            // For 'a' mapped to 'A' this is 0x61 ^ 0x41 = 0x20, and XOR of the unit with the entry
            // gives 0x41 back. An entry of 0 leaves a unit unchanged, which serves both units
            // without a mapping and differences too large for a byte.
            uint32_t x = uint32_t(map(static_cast<char16_t>(u))) ^ u;
            entry[u] = x <= 0xFF ? static_cast<uint8_t>(x) : 0;
        }
    }
};

const ByteCaseTable& UpperBytes() {
    static const ByteCaseTable table(UnitToUpper);
    return table;
}
const ByteCaseTable& LowerBytes() {
    static const ByteCaseTable table(UnitToLower);
    return table;
}

// Maps one unit to one unit, so the length stays the same. If no unit changes, s itself is
// returned and no new string is made. bytes must have been built from the same map, since the loop
// can switch from one to the other partway.
VmString* ConvertCase(VmRuntime* rt, VmString* s, const ByteCaseTable& bytes, char16_t (*map)(char16_t)) {
    const char16_t* units = UnitsOf(rt, s);
    uint32_t length = s->Length();
    VmString* result = nullptr;
    {
        // The block ends the buffer's life before Checked can throw, following the rule stated in
        // FromCharCode.
        std::u16string out(units, length);
        bool changed = false, wide = false;
        for (uint32_t i = 0; i < length; ++i) {
            char16_t u = units[i];
            // From the first unit of 255 or more on, every unit goes through the pair table.
            wide = wide || u >= 255;
            char16_t m = wide ? map(u) : static_cast<char16_t>(u ^ bytes.entry[u]);
            out[i] = m;
            changed = changed || m != u;
        }
        if (!changed) return s;
        result = rt->NewStringUtf16(out.data(), out.size());
    }
    return Checked(rt, result);
}

// ---- The library's natives: argv[0] the receiver, argc counting it ---------------------

VmValue Arg(int argc, VmValue* argv, int i) { return i < argc ? argv[i] : kVmUndefined; }

VmString* This(VmRuntime* rt, int argc, VmValue* argv) {
    VmValue receiver = Arg(argc, argv, 0);
    if (IsStringValue(receiver) && !IsNullValue(receiver)) return PointerOf<VmString>(receiver);
    return Checked(rt, rt->ToString(receiver));
}

// A missing or undefined position takes the method's default.
double Position(VmRuntime* rt, int argc, VmValue* argv, int i, double missing) {
    VmValue v = Arg(argc, argv, i);
    return v == kVmUndefined ? missing : rt->ToNumber(v);
}

// A null argument comes back as a null pointer, which the index searches answer with -1 instead of
// looking for its text.
VmString* Needle(VmRuntime* rt, int argc, VmValue* argv, int i) {
    VmValue v = Arg(argc, argv, i);
    if (IsNullValue(v)) return nullptr;
    return Checked(rt, rt->ToString(v));
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

VmValue Text(VmRuntime* rt, VmString* s) { return rt->StringValue(s); }

VmValue NativeCharAt(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Text(rt, StringNatives::CharAt(rt, This(rt, argc, argv), Position(rt, argc, argv, 1, 0)));
}
VmValue NativeCharCodeAt(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return StringNatives::CharCodeAt(rt, This(rt, argc, argv), Position(rt, argc, argv, 1, 0));
}
VmValue NativeIndexOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    // Receiver, needle and start are converted in separate statements, because a conversion can
    // run script code and the script can observe the order.
    VmString* s = This(rt, argc, argv);
    VmString* needle = Needle(rt, argc, argv, 1);
    return rt->IntToValue(StringNatives::IndexOf(s, needle, Position(rt, argc, argv, 2, 0)));
}
VmValue NativeLastIndexOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    VmString* needle = Needle(rt, argc, argv, 1);
    // The NaN default makes LastIndexOf start at the end; the 0 that indexOf uses would test only
    // the first position.
    return rt->IntToValue(StringNatives::LastIndexOf(s, needle, Position(rt, argc, argv, 2, kNaN)));
}
VmValue NativeLocaleCompare(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    return rt->IntToValue(StringNatives::LocaleCompare(s, Checked(rt, rt->ToString(Arg(argc, argv, 1)))));
}
VmValue NativeSubstring(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    return Text(rt, StringNatives::Substring(rt, s, Position(rt, argc, argv, 1, 0),
                                             Position(rt, argc, argv, 2, kInfinity)));
}
VmValue NativeSlice(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    return Text(rt, StringNatives::Slice(rt, s, Position(rt, argc, argv, 1, 0), Position(rt, argc, argv, 2, kInfinity)));
}
VmValue NativeSubstr(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    return Text(rt, StringNatives::Substr(rt, s, Position(rt, argc, argv, 1, 0),
                                          Position(rt, argc, argv, 2, StringNatives::kToTheEnd)));
}
VmValue NativeToUpperCase(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Text(rt, StringNatives::ToUpperCase(rt, This(rt, argc, argv)));
}
VmValue NativeToLowerCase(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Text(rt, StringNatives::ToLowerCase(rt, This(rt, argc, argv)));
}
VmValue NativeReplace(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    return Text(rt, StringNatives::Replace(rt, s, Arg(argc, argv, 1), Arg(argc, argv, 2)));
}
VmValue NativeSplit(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    VmValue limit = Arg(argc, argv, 2);
    return StringNatives::Split(rt, s, Arg(argc, argv, 1), limit == kVmUndefined ? 0xFFFFFFFFu : rt->ToUint32(limit));
}
VmValue NativeMatch(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    return StringNatives::Match(rt, s, Arg(argc, argv, 1));
}
VmValue NativeSearch(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    return rt->IntToValue(StringNatives::Search(rt, s, Arg(argc, argv, 1)));
}
VmValue NativeConcat(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmString* s = This(rt, argc, argv);
    for (int i = 1; i < argc; ++i) s = Checked(rt, rt->Concat(s, Checked(rt, rt->ToString(argv[i]))));
    return Text(rt, s);
}
// toString and valueOf belong to strings only.
VmValue NativeValueOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmValue receiver = Arg(argc, argv, 0);
    if (!IsStringValue(receiver) || IsNullValue(receiver)) rt->ThrowError(ErrorClass::Type, kErrCoerce);
    return receiver;
}
VmValue NativeLength(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return rt->IntToValue(static_cast<int32_t>(This(rt, argc, argv)->Length()));
}
// String.fromCharCode(...codes): the class is the receiver.
VmValue NativeFromCharCode(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Text(rt, StringNatives::FromCharCode(rt, argc - 1, argv + 1));
}

// Ties script names to method indexes and natives. The locale forms share the plain natives, so
// they give the same results. A name alone is not a key, as toString and valueOf each appear
// twice.
const LibraryMember kMembers[] = {
    {"charAt", kMethod_stringCharAt, NativeCharAt, 0, true},
    {"charCodeAt", kMethod_stringCharCodeAt, NativeCharCodeAt, 0, true},
    {"indexOf", kMethod_stringIndexOf, NativeIndexOf, 0, true},
    {"lastIndexOf", kMethod_stringLastIndexOf, NativeLastIndexOf, 0, true},
    {"localeCompare", kMethod_stringLocaleCompare, NativeLocaleCompare, 0, true},
    {"substring", kMethod_stringSubstring, NativeSubstring, 0, true},
    {"slice", kMethod_stringSlice, NativeSlice, 0, true},
    {"substr", kMethod_stringSubstr, NativeSubstr, 0, true},
    {"toUpperCase", kMethod_stringToUpperCase, NativeToUpperCase, 0, true},
    {"toLowerCase", kMethod_stringToLowerCase, NativeToLowerCase, 0, true},
    {"toLocaleUpperCase", kMethod_stringToLocaleUpperCase, NativeToUpperCase, 0, true},
    {"toLocaleLowerCase", kMethod_stringToLocaleLowerCase, NativeToLowerCase, 0, true},
    {"replace", kMethod_stringReplace, NativeReplace, 0, true},
    {"split", kMethod_stringSplit, NativeSplit, 0, true},
    {"match", kMethod_stringMatch, NativeMatch, 0, true},
    {"search", kMethod_stringSearch, NativeSearch, 0, true},
    {"concat", kMethod_stringConcat, NativeConcat, 0, true},
    {"toString", kMethod_stringToString, NativeValueOf, 0, true},
    {"valueOf", kMethod_stringValueOf, NativeValueOf, 0, true},
    {"length", kMethod_stringLength, NativeLength, 0, false},
    {"fromCharCode", kMethod_stringFromCharCode, NativeFromCharCode, 0, false},
    // toString and valueOf in the built-in namespace.
    {"toString", kMethod_stringBuiltinToString, NativeValueOf, 0, false},
    {"valueOf", kMethod_stringBuiltinValueOf, NativeValueOf, 0, false},
};

static_assert(std::size(kMembers) == StringNatives::kMemberCount);

class StringClass : public VmClass {
public:
    // argv[0] the receiver, argc not counting it.
    VmValue Call(VmRuntime* rt, int argc, VmValue* argv) override {
        if (argc == 0) return rt->StringValue(rt->Fixed(VmRuntime::kStrEmpty));
        return rt->StringValue(Checked(rt, rt->ToString(argv[1])));
    }
    // Constructing does the same as calling, so it yields a plain string value and no wrapper
    // object.
    VmValue Construct(VmRuntime* rt, int argc, VmValue* argv) override { return Call(rt, argc, argv); }
};

}  // namespace

// Cuts the units from start up to but not including end. Callers must pass start <= end <= length,
// since the difference is unsigned and nothing is clamped here. OneChar may return null for a
// unit, in which case the cut falls through to Substring.
VmString* StringNatives::Piece(VmRuntime* rt, VmString* s, uint32_t start, uint32_t end) {
    if (start == 0 && end == s->Length()) return s;
    if (end == start) return rt->Fixed(VmRuntime::kStrEmpty);
    if (end == start + 1) {
        char16_t unit = s->CharAt(start);
        if (VmString* fixed = rt->OneChar(unit)) return fixed;
    }
    return Checked(rt, rt->Substring(s, static_cast<int32_t>(start), static_cast<int32_t>(end - start)));
}

// The position methods come in pairs: int32_t positions widen directly, doubles go through
// NumberPosition, and both meet in one helper. A range rule therefore belongs in the helper, or
// the two forms would differ.
VmString* StringNatives::CharAt(VmRuntime* rt, VmString* s, int32_t index) { return CharAtPosition(rt, s, index); }
VmString* StringNatives::CharAt(VmRuntime* rt, VmString* s, double index) {
    return CharAtPosition(rt, s, NumberPosition(index));
}
VmValue StringNatives::CharCodeAt(VmRuntime* rt, VmString* s, int32_t index) {
    return CharCodeAtPosition(rt, s, index);
}
VmValue StringNatives::CharCodeAt(VmRuntime* rt, VmString* s, double index) {
    return CharCodeAtPosition(rt, s, NumberPosition(index));
}
int32_t StringNatives::IndexOf(VmString* s, VmString* needle, int32_t start) { return IndexFrom(s, needle, start); }
int32_t StringNatives::IndexOf(VmString* s, VmString* needle, double start) {
    return IndexFrom(s, needle, NumberPosition(start));
}
int32_t StringNatives::LastIndexOf(VmString* s, VmString* needle, int32_t start) {
    return LastIndexFrom(s, needle, start);
}
int32_t StringNatives::LastIndexOf(VmString* s, VmString* needle, double start) {
    // NaN stands for no start given and means the end of the string. It is caught here because
    // NumberPosition returns an integer, which cannot carry NaN.
    return LastIndexFrom(s, needle, std::isnan(start) ? int64_t(s->Length()) : NumberPosition(start));
}
int32_t StringNatives::LocaleCompare(VmString* s, VmString* other) { return VmString::Compare(s, other); }
VmString* StringNatives::Substring(VmRuntime* rt, VmString* s, int32_t start, int32_t end) {
    return SubstringBetween(rt, s, start, end);
}
VmString* StringNatives::Substring(VmRuntime* rt, VmString* s, double start, double end) {
    return SubstringBetween(rt, s, NumberPosition(start), NumberPosition(end));
}
VmString* StringNatives::Slice(VmRuntime* rt, VmString* s, int32_t start, int32_t end) {
    return SliceBetween(rt, s, start, end);
}
VmString* StringNatives::Slice(VmRuntime* rt, VmString* s, double start, double end) {
    return SliceBetween(rt, s, NumberPosition(start), NumberPosition(end));
}
VmString* StringNatives::Substr(VmRuntime* rt, VmString* s, int32_t start, int32_t count) {
    return SubstrCount(rt, s, start, count);
}
VmString* StringNatives::Substr(VmRuntime* rt, VmString* s, double start, double count) {
    return SubstrCount(rt, s, NumberPosition(start), NumberPosition(count));
}
VmString* StringNatives::ToUpperCase(VmRuntime* rt, VmString* s) { return ConvertCase(rt, s, UpperBytes(), UnitToUpper); }
VmString* StringNatives::ToLowerCase(VmRuntime* rt, VmString* s) { return ConvertCase(rt, s, LowerBytes(), UnitToLower); }

// Each code is cut to 16 bits and written back into codes, so the caller's words change: 65601 is
// 0x10041 and becomes 0x41, "A". The later passes then read plain integers and run no script code.
VmString* StringNatives::FromCharCode(VmRuntime* rt, int count, VmValue* codes) {
    // Every conversion first: a valueOf that throws must not leave a buffer behind.
    for (int i = 0; i < count; ++i) codes[i] = MakeIntegerWord(rt->ToInt32(codes[i]) & 0xFFFF);
    if (count == 1 && IntegerPayload(codes[0]) < 128) return rt->OneChar(static_cast<char16_t>(IntegerPayload(codes[0])));
    VmString* result = nullptr;
    {
        std::u16string units(static_cast<size_t>(count), u'\0');
        for (int i = 0; i < count; ++i) units[i] = static_cast<char16_t>(IntegerPayload(codes[i]));
        result = rt->NewStringUtf16(units.data(), units.size());
    }
    return Checked(rt, result);
}

// A text pattern replaces only its first match, and the replacement goes in as it stands. On
// "banana", "an" with "X" gives at 1 and end 3, so "b", "X" and "ana" are joined. Without a match,
// s itself is returned.
VmString* StringNatives::Replace(VmRuntime* rt, VmString* s, VmValue pattern, VmValue replacement) {
    bool function = IsObjectValue(replacement) && rt->IsOfType(replacement, rt->Core(kCoreFunction));
    // From here on replacement is either a function or a string, which the pointer cast below
    // relies on. The conversion happens even if nothing matches later.
    if (!function) replacement = rt->StringValue(Checked(rt, rt->ToString(replacement)));
    if (RegExpObject* re = RegExpObject::Of(pattern)) return RegExpNatives::Replace(rt, re, s, replacement);
    VmString* text = Checked(rt, rt->ToString(pattern));
    int32_t at = IndexFrom(s, text, 0);
    if (at < 0) return s;
    VmString* inserted;
    if (function) {
        // An undefined receiver, the matched text, its position and the whole string. Call is
        // passed 3 because its count leaves out the receiver.
        VmValue words[4] = {kVmUndefined, rt->StringValue(text), rt->UintToValue(static_cast<uint32_t>(at)),
                            rt->StringValue(s)};
        inserted = Checked(rt, rt->ToString(PointerOf<VmObject>(replacement)->Call(rt, 3, words)));
    } else {
        inserted = PointerOf<VmString>(replacement);
    }
    uint32_t end = static_cast<uint32_t>(at) + text->Length();
    VmString* before = Piece(rt, s, 0, static_cast<uint32_t>(at));
    VmString* after = Piece(rt, s, end, s->Length());
    return Checked(rt, rt->Concat(Checked(rt, rt->Concat(before, inserted)), after));
}

// The order of the early exits decides the edge cases: a limit of 0 gives an empty array for any
// string, and an empty string gives an array holding just itself, before the separator is examined
// or converted.
VmValue StringNatives::Split(VmRuntime* rt, VmString* s, VmValue separator, uint32_t limit) {
    if (limit == 0) return TagPointer(VmArray::New(rt, 0), kTagObject);
    if (s->Length() == 0) {
        VmValue only = rt->StringValue(s);
        return TagPointer(VmArray::NewFrom(rt, &only, 1), kTagObject);
    }
    if (RegExpObject* re = RegExpObject::Of(separator)) return RegExpNatives::Split(rt, re, s, limit);
    VmString* text = Checked(rt, rt->ToString(separator));
    const char16_t* units = UnitsOf(rt, s);
    const char16_t* wanted = UnitsOf(rt, text);
    uint32_t length = s->Length(), count = text->Length();
    VmArray* array = VmArray::New(rt, 0);
    uint32_t elements = 0;
    // An empty separator would match without moving i forward, so it is handled apart: "abc" with
    // limit 2 gives "a" and "b".
    if (count == 0) {
        for (uint32_t i = 0; i < length && elements < limit; ++i) {
            array->SetIndex(rt, elements++, rt->StringValue(Piece(rt, s, i, i + 1)));
            if (elements % RegExpNatives::kPollInterval == 0) rt->PollInterrupt();
        }
        return TagPointer(array, kTagObject);
    }
    uint32_t from = 0, found = 0;
    char16_t first = wanted[0];
    for (uint32_t i = 0; i + count <= length;) {
        if (units[i] != first || !SameAt(units, i, wanted, count)) {
            ++i;
            continue;
        }
        // found counts separators, and one more than limit means the array is full. For "a,b,c"
        // with limit 2, both commas store a piece and the tail is dropped; with limit 3, found
        // ends at 2 and the tail "c" is added.
        if (++found > limit) break;
        array->SetIndex(rt, elements++, rt->StringValue(Piece(rt, s, from, i)));
        if (elements % RegExpNatives::kPollInterval == 0) rt->PollInterrupt();
        i += count;
        from = i;
    }
    // The tail takes one element, so it needs room under the limit. After a closing separator it
    // is empty: "a," gives "a" and "".
    if (found < limit) array->SetIndex(rt, elements, rt->StringValue(Piece(rt, s, from, length)));
    // The loop reads the separator only through the bare pointer wanted while it allocates
    // elements, so this use keeps text from being collected before the search ends.
    VmHeap::KeepAlive(text);
    return TagPointer(array, kTagObject);
}

// Text is turned into a new regular expression on each call, so its characters act as a pattern,
// whereas Replace and Split look for text literally.
VmValue StringNatives::Match(VmRuntime* rt, VmString* s, VmValue pattern) {
    RegExpObject* re = RegExpObject::Of(pattern);
    if (!re) re = RegExpNatives::NewFromText(rt, Checked(rt, rt->ToString(pattern)));
    return RegExpNatives::Match(rt, re, s);
}

int32_t StringNatives::Search(VmRuntime* rt, VmString* s, VmValue pattern) {
    RegExpObject* re = RegExpObject::Of(pattern);
    if (!re) re = RegExpNatives::NewFromText(rt, Checked(rt, rt->ToString(pattern)));
    return RegExpNatives::Search(rt, re, s);
}

// The object is constructed in place in storage from VmClass::Allocate, so ordinary delete must
// not be used on it. InitInstance comes last because it works on the constructed object.
VmClass* StringNatives::NewStringClass(VmRuntime* rt, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(rt, staticLayout, 0)) StringClass();
    rt->InitInstance(cls, staticLayout, nullptr);
    return cls;
}

const LibraryMember* StringNatives::Members(int* count) {
    *count = static_cast<int>(std::size(kMembers));
    return kMembers;
}


}  // namespace qvx
