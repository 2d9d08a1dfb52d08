/*
 * Implements the natives of Array, Number, Math, Date and the global functions as thin adapters
 * between the VM's calling form and typed helpers. An adapter finds its receiver in argv[0] and
 * the script's arguments from argv[1] on, converts what its helper needs and wraps the result as a
 * VmValue. Several script functions can share one adapter, and the cookie in their table row then
 * picks the variant. The member tables tie script name, method, adapter and cookie together, and
 * LibraryNatives hands them out. DateStatic and MathStatic are the initializers for the two
 * classes that need more than functions from a table.
 */
#include "vm/LibraryNatives.h"

#include <cmath>
#include <string>

#include "BuiltinMethodIndex.h"
#include "vm/ArrayNatives.h"
#include "vm/ArraySort.h"
#include "vm/DateNatives.h"
#include "vm/DateObject.h"
#include "vm/DateTime.h"
#include "vm/GlobalFunctions.h"
#include "vm/LibraryInitializers.h"
#include "vm/LibraryMembers.h"
#include "vm/MathNatives.h"
#include "vm/NumberNatives.h"
#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

// The index counts the receiver, so the script's first argument is 1. A missing argument and an
// explicit undefined look the same to the caller.
VmValue Arg(int argc, VmValue* argv, int i) { return i < argc ? argv[i] : kVmUndefined; }
// A missing argument is converted from undefined and so becomes NaN, which is how Math.abs() comes
// to return NaN.
double NumberArg(VmRuntime* rt, int argc, VmValue* argv, int i) { return rt->ToNumber(Arg(argc, argv, i)); }
VmValue Number(VmRuntime* rt, double d) { return rt->DoubleToValue(d); }

// The length travels with the data, so zero units inside the text do not cut it short.
VmValue Text(VmRuntime* rt, const std::u16string& text) {
    VmString* s = rt->NewStringUtf16(text.data(), text.size());
    if (!s) rt->ThrowOutOfMemory();
    return rt->StringValue(s);
}

// The units of an argument as text (a missing one is "undefined").
const char16_t* Units(VmRuntime* rt, VmValue value, uint32_t* length) {
    // The returned units belong to the string, so callers read them and do not free them. The
    // length is written only once both steps have succeeded.
    VmString* s = rt->ToString(value);
    if (!s) rt->ThrowOutOfMemory();
    const char16_t* units = s->Chars();
    // Getting at the units can fail even when the conversion to a string worked, hence the second
    // check.
    if (!units) rt->ThrowOutOfMemory();
    *length = s->Length();
    return units;
}

// ---- Array ----
VmValue Push(VmRuntime* rt, uint32_t, int argc, VmValue* argv) { return ArrayNatives::Push(rt, argv[0], argc - 1, argv + 1); }
VmValue Pop(VmRuntime* rt, uint32_t, int, VmValue* argv) { return ArrayNatives::Pop(rt, argv[0]); }
// Natives with a variable argument list drop the receiver by passing argc - 1 and argv + 1:
// unshift(7, 8) arrives with argc 3 and hands on two values. This relies on argc being at least 1.
VmValue Unshift(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArrayNatives::Unshift(rt, argv[0], argc - 1, argv + 1);
}
VmValue Shift(VmRuntime* rt, uint32_t, int, VmValue* argv) { return ArrayNatives::Shift(rt, argv[0]); }
VmValue Splice(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArrayNatives::Splice(rt, argv[0], argc - 1, argv + 1);
}
VmValue IndexOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArrayNatives::IndexOf(rt, argv[0], Arg(argc, argv, 1), Arg(argc, argv, 2));
}
// A missing start index reaches the helper as undefined, so lastIndexOf(x) and lastIndexOf(x,
// undefined) are the same call and the helper has to choose the default.
VmValue LastIndexOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArrayNatives::LastIndexOf(rt, argv[0], Arg(argc, argv, 1), Arg(argc, argv, 2));
}
// Serves every, some, forEach, filter and map. The cookie is cast to Iteration without a range
// check, so a table row must carry one of that enum's values.
VmValue Iterate(VmRuntime* rt, uint32_t kind, int argc, VmValue* argv) {
    return ArrayNatives::Iterate(rt, static_cast<ArrayNatives::Iteration>(kind), argv[0], Arg(argc, argv, 1),
                                 Arg(argc, argv, 2));
}
// Sort gets the argument list with its count and can tell sort() from sort(undefined). SortOn
// below gets two fixed values, in which that difference is lost.
VmValue Sort(VmRuntime* rt, uint32_t, int argc, VmValue* argv) { return ArraySort::Sort(rt, argv[0], argc - 1, argv + 1); }
VmValue SortOn(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArraySort::SortOn(rt, argv[0], Arg(argc, argv, 1), Arg(argc, argv, 2));
}
VmValue Join(VmRuntime* rt, uint32_t, int argc, VmValue* argv) { return ArrayNatives::Join(rt, argv[0], Arg(argc, argv, 1)); }
VmValue Reverse(VmRuntime* rt, uint32_t, int, VmValue* argv) { return ArrayNatives::Reverse(rt, argv[0]); }
VmValue Concat(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArrayNatives::Concat(rt, argv[0], argc - 1, argv + 1);
}
VmValue Slice(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArrayNatives::Slice(rt, argv[0], Arg(argc, argv, 1), Arg(argc, argv, 2));
}
VmValue ArrayText(VmRuntime* rt, uint32_t, int, VmValue* argv) { return ArrayNatives::ToString(rt, argv[0]); }

// ---- Number ----
enum NumberForm : uint32_t { kFixed, kExponential, kPrecision, kRadix };
// Formats the receiver in the form given by the cookie. The argument is passed on unconverted, so
// each formatter deals with a missing one itself. For (255).toString(16) the form is kRadix, the
// value 255 and the argument 16, which gives "ff".
VmValue NumberText(VmRuntime* rt, uint32_t form, int argc, VmValue* argv) {
    double value = rt->ToNumber(argv[0]);
    VmValue argument = Arg(argc, argv, 1);
    VmString* text = nullptr;
    switch (form) {
        case kFixed: text = NumberNatives::ToFixed(rt, value, argument); break;
        case kExponential: text = NumberNatives::ToExponential(rt, value, argument); break;
        case kPrecision: text = NumberNatives::ToPrecision(rt, value, argument); break;
        // kRadix has no case of its own and is handled here.
        default: text = NumberNatives::ToStringRadix(rt, value, argument); break;
    }
    // A null from any of the four formatters is taken as lack of memory, so they cannot use null
    // to report a bad argument.
    if (!text) rt->ThrowOutOfMemory();
    return rt->StringValue(text);
}

// ---- Math ----
enum MathFunction : uint32_t {
    // These values serve as cookies in kMathMembers and as cases in MathUnary. Both use the names,
    // so a new function needs a table row and a case; without the case it would be computed as a
    // tangent.
    kAbs, kAcos, kAsin, kAtan, kCeil, kCos, kExp, kFloor, kLog, kRound, kSin, kSqrt, kTan
};
// The argument is converted once, before the switch, so each branch works on a plain double and a
// missing argument enters as NaN.
VmValue MathUnary(VmRuntime* rt, uint32_t which, int argc, VmValue* argv) {
    double x = NumberArg(rt, argc, argv, 1);
    switch (which) {
        case kAbs: return Number(rt, std::fabs(x));
        case kAcos: return Number(rt, MathNatives::Acos(x));
        case kAsin: return Number(rt, MathNatives::Asin(x));
        case kAtan: return Number(rt, std::atan(x));
        case kCeil: return Number(rt, std::ceil(x));
        case kCos: return Number(rt, std::cos(x));
        case kExp: return Number(rt, MathNatives::Exp(x));
        case kFloor: return Number(rt, std::floor(x));
        case kLog: return Number(rt, std::log(x));
        // ECMAScript rounds halves upwards, so -2.5 becomes -2, while std::round would give -3.
        // The standard function is therefore no substitute here.
        case kRound: return Number(rt, MathNatives::Round(x));
        case kSin: return Number(rt, std::sin(x));
        case kSqrt: return Number(rt, std::sqrt(x));
        default: return Number(rt, std::tan(x));
    }
}
// The script passes y first and x second, the same order as std::atan2: atan2(1, 0) gives about
// 1.5708.
VmValue MathAtan2(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Number(rt, std::atan2(NumberArg(rt, argc, argv, 1), NumberArg(rt, argc, argv, 2)));
}
// std::pow is not interchangeable with the script's function: for a base of 1 and a NaN exponent
// C++ returns 1, where ECMAScript asks for NaN. A call such as pow(1) has exactly these operands.
VmValue MathPow(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Number(rt, MathNatives::Pow(NumberArg(rt, argc, argv, 1), NumberArg(rt, argc, argv, 2)));
}
// The arguments go on unconverted together with their count, so a call without arguments reaches
// the helper as a count of 0.
VmValue MathMax(VmRuntime* rt, uint32_t, int argc, VmValue* argv) { return Number(rt, MathNatives::Max(rt, argc - 1, argv + 1)); }
VmValue MathMin(VmRuntime* rt, uint32_t, int argc, VmValue* argv) { return Number(rt, MathNatives::Min(rt, argc - 1, argv + 1)); }

// The receiver of a static method is its class: each math class object draws from its own
// generator.
VmValue MathRandom(VmRuntime* rt, uint32_t, int, VmValue* argv) {
    return Number(rt, MathNatives::Random(MathNatives::GeneratorOf(rt, argv[0])));
}

// ---- Date ----
VmValue DateParse(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    return Number(rt, DateNatives::Parse(units, length));
}
// Arguments beyond kComponentCount are neither converted nor used. Only the first count entries of
// parts are filled, so the count has to accompany the array: UTC(2000, 0) has argc 3 and fills
// two.
VmValue DateUtc(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    double parts[DateNatives::kComponentCount];
    int count = argc - 1 < DateNatives::kComponentCount ? argc - 1 : DateNatives::kComponentCount;
    for (int i = 0; i < count; ++i) parts[i] = rt->ToNumber(argv[1 + i]);
    // Without arguments there is no component to build a date from, so the result is NaN and
    // FromComponents is not called.
    return Number(rt, count < 1 ? NAN : DateNatives::FromComponents(parts, count, true));
}

// The cookie is the component index from kDateMembers. Of resolves the receiver to its DateObject,
// and the date is only read, never changed.
VmValue DateGet(VmRuntime* rt, uint32_t index, int, VmValue* argv) {
    return Number(rt, DateNatives::GetComponent(DateObject::Of(rt, argv[0])->TimeValue(), static_cast<int>(index)));
}
// The cookie holds a signed number: its size names the first component to set, and its sign
// separates the UTC setters (negative) from the local ones. setUTCMonth stores -2 as 4294967294,
// and the cast to int32_t brings -2 back.
VmValue DateSet(VmRuntime* rt, uint32_t index, int argc, VmValue* argv) {
    DateObject* date = DateObject::Of(rt, argv[0]);
    double values[DateNatives::kComponentCount];
    int count = argc - 1 < DateNatives::kComponentCount ? argc - 1 : DateNatives::kComponentCount;
    for (int i = 0; i < count; ++i) values[i] = rt->ToNumber(argv[1 + i]);
    // The time value is read after the arguments are converted, so a change made to this date
    // during a conversion is not lost. setHours(10, 30) arrives as index 4 with a count of 2. A
    // call without arguments still gets here, with a count of 0.
    double t = DateNatives::SetComponents(date->TimeValue(), static_cast<int32_t>(index), values, count);
    date->SetTimeValue(t);
    return Number(rt, t);
}
// TimeClip is the ECMAScript step that drops fractions of a millisecond and turns times beyond
// 8.64e15 into NaN. The script gets back the clipped time that was stored, not the argument it
// passed: setTime(1.9) returns 1.
VmValue DateSetTime(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    DateObject* date = DateObject::Of(rt, argv[0]);
    double t = DateTime::TimeClip(NumberArg(rt, argc, argv, 1));
    date->SetTimeValue(t);
    return Number(rt, t);
}
// The cookie selects one of the text forms 0 to 6 in kDateMembers. ToText writes into the stack
// buffer and returns the number of units, which sets the length of the string, so no terminator is
// needed.
VmValue DateText(VmRuntime* rt, uint32_t form, int, VmValue* argv) {
    char16_t text[kDateTextMax];
    size_t n = DateNatives::ToText(DateObject::Of(rt, argv[0])->TimeValue(), static_cast<int>(form), text);
    VmString* s = rt->NewStringUtf16(text, n);
    if (!s) rt->ThrowOutOfMemory();
    return rt->StringValue(s);
}

// ---- Global functions ----
enum UriFunction : uint32_t { kDecode, kDecodeComponent, kEncode, kEncodeComponent };
// Indexed by UriFunction, so the names must keep the order of the enum. The two decoders must also
// stay in front, because Uri separates decoding from encoding by comparing with kDecodeComponent.
const char* const kUriFunctionNames[] = {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"};
VmValue Uri(VmRuntime* rt, uint32_t which, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    std::u16string out;
    auto part = which == kDecodeComponent || which == kEncodeComponent ? GlobalNatives::kUriComponent
                                                                      : GlobalNatives::kWholeUri;
    // The cookie is used twice: it chooses the part of a URI and the direction. encodeURI has the
    // value 2, so it takes kWholeUri and EncodeUri.
    bool ok = which <= kDecodeComponent ? GlobalNatives::DecodeUri(units, length, part, &out)
                                        : GlobalNatives::EncodeUri(units, length, part, &out);
    if (!ok) {
        // The swap gives the buffer to an empty temporary that frees it at the end of the
        // statement; clear() would normally keep the storage allocated.
        decltype(out)().swap(out);  // nothing of the text stays behind the throw
        rt->ThrowError(ErrorClass::Uri, kErrUriMalformed, kUriFunctionNames[which]);
    }
    return Text(rt, out);
}
// The cookie is a flag: 0 escapes and 1 unescapes. Unlike Uri, neither direction reports malformed
// text.
VmValue Escape(VmRuntime* rt, uint32_t unescape, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    std::u16string out;
    if (unescape) GlobalNatives::Unescape(units, length, &out);
    else GlobalNatives::Escape(units, length, &out);
    return Text(rt, out);
}
// The argument is converted before the test, so isNaN("abc") and isNaN() are both true. IsFinite
// converts in the same way, and isFinite() is false.
VmValue IsNaN(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return MakeBooleanWord(std::isnan(NumberArg(rt, argc, argv, 1)));
}
VmValue IsFinite(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return MakeBooleanWord(std::isfinite(NumberArg(rt, argc, argv, 1)));
}
VmValue ParseInt(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    // A missing radix is undefined, which converts to 0, so ParseInt sees 0 when the script gave
    // none. ECMAScript then lets the text decide: parseInt("0x1F") is 31. The text is converted
    // before the radix.
    int radix = rt->ToInt32(Arg(argc, argv, 2));
    return Number(rt, GlobalNatives::ParseInt(units, length, radix));
}
VmValue ParseFloat(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    return Number(rt, GlobalNatives::ParseFloat(units, length));
}

// Each class's natives by their labels; the prototype functions among them are also set
// on the class's prototype.
const LibraryMember kArrayMembers[] = {
    {"push", kMethod_arrayPush, Push, 0, true},
    {"pop", kMethod_arrayPop, Pop, 0, true},
    {"unshift", kMethod_arrayUnshift, Unshift, 0, true},
    {"shift", kMethod_arrayShift, Shift, 0, true},
    {"splice", kMethod_arraySplice, Splice, 0, true},
    {"indexOf", kMethod_arrayIndexOf, IndexOf, 0, true},
    {"lastIndexOf", kMethod_arrayLastIndexOf, LastIndexOf, 0, true},
    {"every", kMethod_arrayEvery, Iterate, ArrayNatives::kEvery, true},
    {"some", kMethod_arraySome, Iterate, ArrayNatives::kSome, true},
    {"forEach", kMethod_arrayForEach, Iterate, ArrayNatives::kForEach, true},
    {"filter", kMethod_arrayFilter, Iterate, ArrayNatives::kFilter, true},
    {"map", kMethod_arrayMap, Iterate, ArrayNatives::kMap, true},
    {"sort", kMethod_arraySort, Sort, 0, true},
    {"sortOn", kMethod_arraySortOn, SortOn, 0, true},
    {"join", kMethod_arrayJoin, Join, 0, true},
    {"reverse", kMethod_arrayReverse, Reverse, 0, true},
    {"concat", kMethod_arrayConcat, Concat, 0, true},
    {"slice", kMethod_arraySlice, Slice, 0, true},
    {"toString", kMethod_arrayToString, ArrayText, 0, true},
};

// All four rows share NumberText and differ in the cookie. A row with the wrong cookie would still
// work but produce another format.
const LibraryMember kNumberMembers[] = {
    {"toFixed", kMethod_numberToFixed, NumberText, kFixed, true},
    {"toExponential", kMethod_numberToExponential, NumberText, kExponential, true},
    {"toPrecision", kMethod_numberToPrecision, NumberText, kPrecision, true},
    {"toString", kMethod_numberToString, NumberText, kRadix, true},
};

// No row is flagged for the prototype: these are static methods, called on the class itself.
// MathStatic does not walk this table.
const LibraryMember kMathMembers[] = {
    {"abs", kMethod_mathAbs, MathUnary, kAbs, false},
    {"acos", kMethod_mathAcos, MathUnary, kAcos, false},
    {"asin", kMethod_mathAsin, MathUnary, kAsin, false},
    {"atan", kMethod_mathAtan, MathUnary, kAtan, false},
    {"atan2", kMethod_mathAtan2, MathAtan2, 0, false},
    {"ceil", kMethod_mathCeil, MathUnary, kCeil, false},
    {"cos", kMethod_mathCos, MathUnary, kCos, false},
    {"exp", kMethod_mathExp, MathUnary, kExp, false},
    {"floor", kMethod_mathFloor, MathUnary, kFloor, false},
    {"log", kMethod_mathLog, MathUnary, kLog, false},
    {"max", kMethod_mathMax, MathMax, 0, false},
    {"min", kMethod_mathMin, MathMin, 0, false},
    {"pow", kMethod_mathPow, MathPow, 0, false},
    {"random", kMethod_mathRandom, MathRandom, 0, false},
    {"round", kMethod_mathRound, MathUnary, kRound, false},
    {"sin", kMethod_mathSin, MathUnary, kSin, false},
    {"sqrt", kMethod_mathSqrt, MathUnary, kSqrt, false},
    {"tan", kMethod_mathTan, MathUnary, kTan, false},
};

// The constructor, parse and UTC stay off the prototype. Getter cookies 0 to 7 are the UTC
// components from year to milliseconds, 8 to 15 the same components in local time, 16 the timezone
// offset and 17 the time value, which getTime and valueOf share. Setter cookies run from 1 (year)
// to 7 (milliseconds) and have no entry for the weekday, so they do not line up with the getters:
// the month is 9 in getMonth but 2 in setMonth.
const LibraryMember kDateMembers[] = {
    {"Date", kMethod_DateInit, DateClass::Init, 0, false},
    {"parse", kMethod_dateParse, DateParse, 0, false},
    {"UTC", kMethod_dateUTC, DateUtc, 0, false},
    {"getUTCFullYear", kMethod_dateGetUTCFullYear, DateGet, 0, true},
    {"getUTCMonth", kMethod_dateGetUTCMonth, DateGet, 1, true},
    {"getUTCDate", kMethod_dateGetUTCDate, DateGet, 2, true},
    {"getUTCDay", kMethod_dateGetUTCDay, DateGet, 3, true},
    {"getUTCHours", kMethod_dateGetUTCHours, DateGet, 4, true},
    {"getUTCMinutes", kMethod_dateGetUTCMinutes, DateGet, 5, true},
    {"getUTCSeconds", kMethod_dateGetUTCSeconds, DateGet, 6, true},
    {"getUTCMilliseconds", kMethod_dateGetUTCMilliseconds, DateGet, 7, true},
    {"getFullYear", kMethod_dateGetFullYear, DateGet, 8, true},
    {"getMonth", kMethod_dateGetMonth, DateGet, 9, true},
    {"getDate", kMethod_dateGetDate, DateGet, 10, true},
    {"getDay", kMethod_dateGetDay, DateGet, 11, true},
    {"getHours", kMethod_dateGetHours, DateGet, 12, true},
    {"getMinutes", kMethod_dateGetMinutes, DateGet, 13, true},
    {"getSeconds", kMethod_dateGetSeconds, DateGet, 14, true},
    {"getMilliseconds", kMethod_dateGetMilliseconds, DateGet, 15, true},
    {"getTimezoneOffset", kMethod_dateGetTimezoneOffset, DateGet, 16, true},
    {"getTime", kMethod_dateGetTime, DateGet, 17, true},
    {"valueOf", kMethod_dateValueOf, DateGet, 17, true},
    {"setFullYear", kMethod_dateSetFullYear, DateSet, static_cast<uint32_t>(1), true},
    {"setMonth", kMethod_dateSetMonth, DateSet, static_cast<uint32_t>(2), true},
    {"setDate", kMethod_dateSetDate, DateSet, static_cast<uint32_t>(3), true},
    {"setHours", kMethod_dateSetHours, DateSet, static_cast<uint32_t>(4), true},
    {"setMinutes", kMethod_dateSetMinutes, DateSet, static_cast<uint32_t>(5), true},
    {"setSeconds", kMethod_dateSetSeconds, DateSet, static_cast<uint32_t>(6), true},
    {"setMilliseconds", kMethod_dateSetMilliseconds, DateSet, static_cast<uint32_t>(7), true},
    {"setUTCFullYear", kMethod_dateSetUTCFullYear, DateSet, static_cast<uint32_t>(-1), true},
    {"setUTCMonth", kMethod_dateSetUTCMonth, DateSet, static_cast<uint32_t>(-2), true},
    {"setUTCDate", kMethod_dateSetUTCDate, DateSet, static_cast<uint32_t>(-3), true},
    {"setUTCHours", kMethod_dateSetUTCHours, DateSet, static_cast<uint32_t>(-4), true},
    {"setUTCMinutes", kMethod_dateSetUTCMinutes, DateSet, static_cast<uint32_t>(-5), true},
    {"setUTCSeconds", kMethod_dateSetUTCSeconds, DateSet, static_cast<uint32_t>(-6), true},
    {"setUTCMilliseconds", kMethod_dateSetUTCMilliseconds, DateSet, static_cast<uint32_t>(-7), true},
    {"setTime", kMethod_dateSetTime, DateSetTime, 0, true},
    {"toString", kMethod_dateToString, DateText, 0, true},
    {"toDateString", kMethod_dateToDateString, DateText, 1, true},
    {"toTimeString", kMethod_dateToTimeString, DateText, 2, true},
    {"toLocaleString", kMethod_dateToLocaleString, DateText, 3, true},
    {"toLocaleDateString", kMethod_dateToLocaleDateString, DateText, 4, true},
    {"toLocaleTimeString", kMethod_dateToLocaleTimeString, DateText, 5, true},
    {"toUTCString", kMethod_dateToUTCString, DateText, 6, true},
};

// These functions do not use their receiver; their arguments still start at argv[1], as in the
// other natives.
const LibraryMember kGlobalMembers[] = {
    {"decodeURI", kMethod_globalDecodeURI, Uri, kDecode, false},
    {"decodeURIComponent", kMethod_globalDecodeURIComponent, Uri, kDecodeComponent, false},
    {"encodeURI", kMethod_globalEncodeURI, Uri, kEncode, false},
    {"encodeURIComponent", kMethod_globalEncodeURIComponent, Uri, kEncodeComponent, false},
    {"escape", kMethod_globalEscape, Escape, 0, false},
    {"unescape", kMethod_globalUnescape, Escape, 1, false},
    {"isNaN", kMethod_globalIsNaN, IsNaN, 0, false},
    {"isFinite", kMethod_globalIsFinite, IsFinite, 0, false},
    {"parseInt", kMethod_globalParseInt, ParseInt, 0, false},
    {"parseFloat", kMethod_globalParseFloat, ParseFloat, 0, false},
};

// No receiver, a value that is not an object and an object that is not a class all end in the same
// error. The order of the tests matters: argv[0] is read only if argc allows it, and it is taken
// as a pointer only if its tag says object.
VmClass* ReceiverClass(VmRuntime* rt, int argc, VmValue* argv) {
    auto* cls = argc > 0 && IsObjectValue(argv[0]) ? dynamic_cast<VmClass*>(PointerOf<VmObject>(argv[0])) : nullptr;
    if (!cls) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    return cls;
}

// N is deduced from the array, so the count follows the rows when a table grows; kNumberMembers
// gives 4. The tables have static storage, so the returned pointer stays valid.
template <size_t N>
const LibraryMember* Table(const LibraryMember (&members)[N], int* count) {
    *count = static_cast<int>(N);
    return members;
}

}  // namespace

// These accessors have the signature that LibraryInitializers::MembersStatic expects as its
// template argument, so a static initializer can be made from a table directly, as DateStatic does
// with DateMembers.
const LibraryMember* LibraryNatives::ArrayMembers(int* count) { return Table(kArrayMembers, count); }
const LibraryMember* LibraryNatives::NumberMembers(int* count) { return Table(kNumberMembers, count); }
const LibraryMember* LibraryNatives::MathMembers(int* count) { return Table(kMathMembers, count); }
const LibraryMember* LibraryNatives::DateMembers(int* count) { return Table(kDateMembers, count); }
const LibraryMember* LibraryNatives::GlobalMembers(int* count) { return Table(kGlobalMembers, count); }

VmValue LibraryNatives::DateStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv) {
    VmClass* cls = ReceiverClass(rt, argc, argv);
    // The prototype is a date object: it dispatches like the instances.
    VmHeap::Store(cls->InstancePrototype()->dispatch, cls->InstanceTable());
    // Adds the flagged rows of kDateMembers to the prototype as hidden functions. The receiver is
    // checked once more on that path.
    return LibraryInitializers::MembersStatic<DateMembers>(rt, cookie, argc, argv);
}

// Sets the constants on the class object itself rather than on its instance prototype, so a script
// reads them as Math.PI. The functions of kMathMembers are not set here.
VmValue LibraryNatives::MathStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmClass* cls = ReceiverClass(rt, argc, argv);
    const struct {
        const char* name;
        double value;
    } constants[] = {
        {"E", 2.718281828459045},     {"LN10", 2.302585092994046}, {"LN2", 0.6931471805599453},
        {"LOG10E", 0.4342944819032518}, {"LOG2E", 1.4426950408889634}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    // Going through SetHiddenProperty keeps the constants out of a for-in loop over the class.
    for (const auto& c : constants) LibraryInitializers::SetHiddenProperty(rt, cls, c.name, rt->DoubleToValue(c.value));
    return kVmUndefined;
}

}  // namespace qvx
