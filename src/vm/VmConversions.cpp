// Value words: boxing, conversions, equality, ordering and addition.
#include <cmath>
#include <cstring>

#include "vm/NumberFormat.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

bool IsSubtype(const TypeLayout* type, const TypeLayout* of) { return type && type->IsSubtypeOf(of); }

// The fast truncation of the compiled code: 0x80000000 signals overflow.
int32_t ExactToInt32(double d) {
    // NaN and the infinities must leave here, since casting them to an integer is undefined in
    // C++.
    if (std::isnan(d) || std::isinf(d)) return 0;
    if (d > -2147483648.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    // Reduces the magnitude modulo 2^32 and then puts the sign back. For -2147483649 m is
    // 2147483649, the negative branch makes it 4294967296 - 2147483649 = 2147483647, and that is
    // the result. 3000000000 keeps its bits and comes out as -1294967296.
    double m = std::fmod(std::floor(std::fabs(d)), 4294967296.0);
    if (d < 0) m = m == 0 ? 0 : 4294967296.0 - m;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

}  // namespace

VmValue VmRuntime::NewDouble(double d) {
    // No flags: the cell holds a bare double, so the collector has no pointers to look for in it.
    auto* cell = static_cast<double*>(heap.Allocate(sizeof(double), 0));
    if (!cell) ThrowOutOfMemory();
    *cell = d;
    return TagPointer(cell, kTagDouble);
}

VmValue VmRuntime::IntToValue(int32_t i) {
    return FitsIntegerWord(i) ? MakeIntegerWord(i) : NewDouble(i);
}

VmValue VmRuntime::UintToValue(uint32_t u) {
    // The largest unsigned value kept in a word is 268435455; from 268435456 on a heap cell is
    // made, so this call can allocate.
    return u < (1u << 28) ? MakeIntegerWord(static_cast<int32_t>(u)) : NewDouble(u);
}

VmValue VmRuntime::DoubleToValue(double d) {
    // Negative zero stays in a cell because an integer word has no sign for zero. NaN fails the
    // first comparison, and an infinity passes it but fails the range test.
    if (d == std::trunc(d) && d >= kVmIntegerMin && d <= kVmIntegerMax && !(d == 0 && std::signbit(d)))
        return MakeIntegerWord(static_cast<int32_t>(d));
    return NewDouble(d);
}

double VmRuntime::ToNumber(VmValue v) {
    switch (TagOf(v)) {
        case kTagInteger: return IntegerPayload(v);
        case kTagDouble: return DoublePayload(v);
        case kTagUndefined: return std::nan("");
        case kTagBoolean: return BooleanPayload(v) ? 1 : 0;
        default: break;
    }
    // Null strings, objects and namespaces carry the tags of their kinds, so this test must come
    // before the pointers below are followed.
    if (IsNullValue(v)) return 0;
    if (TagOf(v) == kTagString) {
        VmString* s = PointerOf<VmString>(v);
        const char16_t* units = s->Chars();
        if (!units) ThrowOutOfMemory();
        return StringToNumber(units, s->Length());
    }
    if (TagOf(v) == kTagNamespace) return ToNumber(StringValue(PointerOf<VmNamespace>(v)->Uri()));
    // The object first gives a primitive, which is then converted by the same rules; a primitive
    // string is parsed, for instance.
    return ToNumber(PointerOf<VmObject>(v)->NumberPrimitive(this));
}

VmValue VmRuntime::ToNumberValue(VmValue v) {
    if (IsNumberValue(v)) return v;
    if (IsBooleanValue(v)) return MakeIntegerWord(BooleanPayload(v) ? 1 : 0);
    if (IsNullValue(v)) return MakeIntegerWord(0);
    // Going through DoubleToValue turns a string that reads as 12 into an integer word, not a
    // cell.
    return DoubleToValue(ToNumber(v));
}

int32_t VmRuntime::ToInt32(VmValue v) {
    if (IsIntegerValue(v)) return IntegerPayload(v);
    if (IsBooleanValue(v)) return BooleanPayload(v) ? 1 : 0;
    // Undefined becomes NaN in ToNumber and so ends up as 0 here.
    return ExactToInt32(ToNumber(v));
}

bool VmRuntime::ToBoolean(VmValue v) {
    if (IsNullValue(v)) return false;
    switch (TagOf(v)) {
        case kTagObject:
        case kTagNamespace: return true;
        case kTagString: return PointerOf<VmString>(v)->Length() != 0;
        case kTagUndefined: return false;
        case kTagBoolean:
        // Both kinds keep their payload above the three tag bits, so only false and 0 leave
        // nothing after the shift.
        case kTagInteger: return (v >> 3) != 0;
        default: {
            double d = DoublePayload(v);
            // The comparison with 0 holds for negative zero too, so both zeros and NaN are false.
            return !(std::isnan(d) || d == 0);
        }
    }
}

VmString* VmRuntime::ToString(VmValue v) {
    if (IsNullValue(v)) return fixedStrings[kStrNull];
    char16_t text[kNumberTextMax];
    switch (TagOf(v)) {
        case kTagUndefined: return fixedStrings[kStrUndefined];
        case kTagBoolean: return fixedStrings[BooleanPayload(v) ? kStrTrue : kStrFalse];
        case kTagString: return PointerOf<VmString>(v);
        case kTagNamespace: return PointerOf<VmNamespace>(v)->Uri();
        case kTagInteger: {
            size_t n = IntToString(IntegerPayload(v), 10, text);
            // One-digit numbers share the ready-made strings and allocate nothing. 7 gives one
            // unit, while -7 gives two and needs a new string.
            if (n == 1 && text[0] < 128) return oneCharStrings[text[0]];
            return NewStringUtf16(text, n);
        }
        case kTagDouble: return NewStringUtf16(text, NumberToString(DoublePayload(v), kNumberShortest, 0, text));
        default: return ToString(PointerOf<VmObject>(v)->StringPrimitive(this));
    }
}

VmString* VmRuntime::ToStringOrNull(VmValue v) {
    // ToString would give text for these two values. Callers that store a string reference, such
    // as WriteSlot, need a null pointer instead.
    if (IsNullValue(v) || v == kVmUndefined) return nullptr;
    return ToString(v);
}

VmString* VmRuntime::ToInternedString(VmValue v) {
    if (IsNumberValue(v)) {
        // Numbers go straight into the table without a string of their own first.
        char16_t text[kNumberTextMax];
        size_t n = IsIntegerValue(v) ? IntToString(IntegerPayload(v), 10, text)
                                     : NumberToString(DoublePayload(v), kNumberShortest, 0, text);
        return InternUtf16(text, n);
    }
    return Intern(ToString(v));
}

VmString* VmRuntime::TypeOf(VmValue v) {
    switch (TagOf(v)) {
        // A null string leaves the switch and is reported like a null object, through the last
        // line.
        case kTagString: if (!IsNullValue(v)) return fixedStrings[kStrString]; break;
        case kTagUndefined: return fixedStrings[kStrUndefined];
        case kTagBoolean: return fixedStrings[kStrBoolean];
        case kTagInteger:
        case kTagDouble: return fixedStrings[kStrNumber];
        case kTagObject: {
            if (IsNullValue(v)) break;
            TypeLayout* type = PointerOf<VmObject>(v)->type;
            // XML types are matched exactly, while the function test below also accepts subtypes.
            if (type && (type == coreTypes[kCoreXml] || type == coreTypes[kCoreXmlList])) return fixedStrings[kStrXml];
            if (coreTypes[kCoreFunction] && IsSubtype(type, coreTypes[kCoreFunction])) return fixedStrings[kStrFunction];
            break;
        }
        default: break;
    }
    return fixedStrings[kStrObject];
}

VmValue VmRuntime::ToPrimitive(VmValue v) {
    if (IsObjectValue(v)) return PointerOf<VmObject>(v)->NumberPrimitive(this);
    return v;
}

static bool StringsEqual(VmString* a, VmString* b) {
    if (a == b) return true;
    // Comparing lengths first avoids asking for the characters of strings that cannot match.
    if (a->Length() != b->Length()) return false;
    const char16_t* units = b->Chars();
    return units && a->Equals(units, b->Length());
}

VmValue VmRuntime::StrictEquals(VmValue a, VmValue b) {
    bool na = IsNullValue(a), nb = IsNullValue(b);
    // Nulls are settled before the tags are compared, so a null string equals a null object
    // although their tags differ.
    if (na || nb) return MakeBooleanWord(na && nb);
    uint32_t ta = TagOf(a), tb = TagOf(b);
    if (ta != tb) {
        // One number can be a word and the other a cell. A cell holding 1.0 and the word 1 differ
        // in tag but must be equal.
        if (IsNumberValue(a) && IsNumberValue(b)) return MakeBooleanWord(ToNumber(a) == ToNumber(b));
        return kVmFalse;
    }
    switch (ta) {
        case kTagString: return MakeBooleanWord(StringsEqual(PointerOf<VmString>(a), PointerOf<VmString>(b)));
        // Cells are compared by content, since two cells can hold the same number; NaN is unequal
        // even to itself.
        case kTagDouble: return MakeBooleanWord(DoublePayload(a) == DoublePayload(b));
        case kTagNamespace:
            // URIs are interned, so comparing pointers compares their text. Prefix and kind play
            // no part.
            return MakeBooleanWord(PointerOf<VmNamespace>(a)->Uri() == PointerOf<VmNamespace>(b)->Uri() || a == b);
        default: return MakeBooleanWord(a == b);
    }
}

// Each rule that converts one side calls Equals again with the simpler value. For true and "1",
// the boolean becomes the integer 1, and the second round compares 1 with the number read from
// "1", giving true. Two objects share a tag and are equal only when they are the same object.
VmValue VmRuntime::Equals(VmValue a, VmValue b) {
    // Here undefined counts as null, unlike in StrictEquals.
    bool na = IsNullValue(a) || a == kVmUndefined;
    bool nb = IsNullValue(b) || b == kVmUndefined;
    if (na || nb) return MakeBooleanWord(na && nb);
    uint32_t ta = TagOf(a), tb = TagOf(b);
    if (ta == tb) {
        switch (ta) {
            case kTagString: return MakeBooleanWord(StringsEqual(PointerOf<VmString>(a), PointerOf<VmString>(b)));
            case kTagNamespace:
                return MakeBooleanWord(PointerOf<VmNamespace>(a)->Uri() == PointerOf<VmNamespace>(b)->Uri());
            case kTagDouble: return MakeBooleanWord(DoublePayload(a) == DoublePayload(b));
            default: return MakeBooleanWord(a == b);
        }
    }
    if (IsNumberValue(a) && IsNumberValue(b)) return MakeBooleanWord(ToNumber(a) == ToNumber(b));
    if (IsNumberValue(a) && tb == kTagString) return MakeBooleanWord(ToNumber(a) == ToNumber(b));
    if (ta == kTagString && IsNumberValue(b)) return MakeBooleanWord(ToNumber(a) == ToNumber(b));
    if (ta == kTagBoolean) return Equals(MakeIntegerWord(BooleanPayload(a) ? 1 : 0), b);
    if (tb == kTagBoolean) return Equals(a, MakeIntegerWord(BooleanPayload(b) ? 1 : 0));
    if (ta == kTagObject && tb != kTagObject) return Equals(PointerOf<VmObject>(a)->NumberPrimitive(this), b);
    if (tb == kTagObject && ta != kTagObject) return Equals(a, PointerOf<VmObject>(b)->NumberPrimitive(this));
    // Pairs without a conversion, such as a string and a namespace, are unequal.
    return kVmFalse;
}

VmValue VmRuntime::LessThan(VmValue a, VmValue b) {
    if (IsIntegerValue(a) && IsIntegerValue(b)) return MakeBooleanWord(IntegerPayload(a) < IntegerPayload(b));
    a = ToPrimitive(a);
    b = ToPrimitive(b);
    // Text order applies only when both sides are strings: "10" is less than "9", but the number
    // 10 is not less than "9".
    if (IsStringValue(a) && IsStringValue(b))
        return MakeBooleanWord(VmString::Compare(PointerOf<VmString>(a), PointerOf<VmString>(b)) < 0);
    double x = ToNumber(a), y = ToNumber(b);
    // Undefined, not false, marks a comparison with NaN, so that a caller who swaps or negates the
    // result can tell unordered from not less.
    if (std::isnan(x) || std::isnan(y)) return kVmUndefined;
    return MakeBooleanWord(x < y);
}

VmValue VmRuntime::Add(VmValue a, VmValue b) {
    // Payloads leave three bits of the word free, so this sum cannot overflow 32 bits. It can
    // outgrow an integer word, as 268435455 + 1 does, and IntToValue then makes a cell.
    if (IsIntegerValue(a) && IsIntegerValue(b)) return IntToValue(IntegerPayload(a) + IntegerPayload(b));
    if (IsNumberValue(a) && IsNumberValue(b)) return DoubleToValue(ToNumber(a) + ToNumber(b));
    auto isDate = [&](VmValue v) {
        return IsObjectValue(v) && coreTypes[kCoreDate] && IsSubtype(PointerOf<VmObject>(v)->type, coreTypes[kCoreDate]);
    };
    auto concat = [&](VmValue x, VmValue y) {
        VmString* s = Concat(ToString(x), ToString(y));
        if (!s) ThrowOutOfMemory();
        return StringValue(s);
    };
    // Dates must be caught before ToPrimitive, which asks for the number primitive and would add
    // them as numbers.
    if (IsStringValue(a) || IsStringValue(b) || isDate(a) || isDate(b)) return concat(a, b);
    a = ToPrimitive(a);
    b = ToPrimitive(b);
    // Tested again because an object may have turned into a string. With no string on either side
    // the sum is numeric, so true + 1 gives 2.
    if (IsStringValue(a) || IsStringValue(b)) return concat(a, b);
    return DoubleToValue(ToNumber(a) + ToNumber(b));
}

bool VmRuntime::IsOfType(VmValue v, const TypeLayout* type) {
    if (!type) return true;
    // Null belongs only to the null type here. Code that lets null into a typed place must test
    // for it first, as WriteSlot does.
    if (IsNullValue(v)) return type == coreTypes[kCoreNull];
    switch (TagOf(v)) {
        case kTagUndefined: return type == coreTypes[kCoreVoid];
        case kTagInteger: {
            if (type == coreTypes[kCoreNumber]) return true;
            // An integer word is judged by its value: 5 is an unsigned integer, -5 is not.
            if (type == coreTypes[kCoreUint]) return IntegerPayload(v) >= 0;
            return IsSubtype(coreTypes[kCoreInt], type);
        }
        case kTagDouble: {
            double d = DoublePayload(v);
            // A cell can hold a whole number too large for a word. 3000000000 fails here but
            // passes the unsigned test below, and 1.5 fails both.
            if (type == coreTypes[kCoreInt]) return d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0;
            if (type == coreTypes[kCoreUint]) return d == std::trunc(d) && d >= 0 && d <= 4294967295.0;
            return IsSubtype(coreTypes[kCoreNumber], type);
        }
        case kTagBoolean: return IsSubtype(coreTypes[kCoreBoolean], type);
        case kTagString: return IsSubtype(coreTypes[kCoreString], type);
        case kTagNamespace: return IsSubtype(coreTypes[kCoreNamespace], type);
        default: return IsSubtype(PointerOf<VmObject>(v)->type, type);
    }
}

}  // namespace qvx
