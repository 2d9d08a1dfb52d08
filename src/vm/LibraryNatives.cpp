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
#include "vm/MathNatives.h"
#include "vm/NumberNatives.h"
#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

constexpr uint32_t kNativeFunction = 1;
constexpr uint32_t kNativeWithCookie = 2;

VmValue Arg(int argc, VmValue* argv, int i) { return i < argc ? argv[i] : kVmUndefined; }
double NumberArg(VmRuntime* rt, int argc, VmValue* argv, int i) { return rt->ToNumber(Arg(argc, argv, i)); }
VmValue Number(VmRuntime* rt, double d) { return rt->DoubleToValue(d); }

VmValue Text(VmRuntime* rt, const std::u16string& text) {
    VmString* s = rt->NewStringUtf16(text.data(), text.size());
    if (!s) rt->ThrowOutOfMemory();
    return rt->StringValue(s);
}

// The units of an argument as text (a missing one is "undefined").
const char16_t* Units(VmRuntime* rt, VmValue value, uint32_t* length) {
    VmString* s = rt->ToString(value);
    if (!s) rt->ThrowOutOfMemory();
    const char16_t* units = s->Chars();
    if (!units) rt->ThrowOutOfMemory();
    *length = s->Length();
    return units;
}

// ---- Array ----
VmValue Push(VmRuntime* rt, uint32_t, int argc, VmValue* argv) { return ArrayNatives::Push(rt, argv[0], argc - 1, argv + 1); }
VmValue Pop(VmRuntime* rt, uint32_t, int, VmValue* argv) { return ArrayNatives::Pop(rt, argv[0]); }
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
VmValue LastIndexOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ArrayNatives::LastIndexOf(rt, argv[0], Arg(argc, argv, 1), Arg(argc, argv, 2));
}
VmValue Iterate(VmRuntime* rt, uint32_t kind, int argc, VmValue* argv) {
    return ArrayNatives::Iterate(rt, static_cast<ArrayNatives::Iteration>(kind), argv[0], Arg(argc, argv, 1),
                                 Arg(argc, argv, 2));
}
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
VmValue NumberText(VmRuntime* rt, uint32_t form, int argc, VmValue* argv) {
    double value = rt->ToNumber(argv[0]);
    VmValue argument = Arg(argc, argv, 1);
    VmString* text = nullptr;
    switch (form) {
        case kFixed: text = NumberNatives::ToFixed(rt, value, argument); break;
        case kExponential: text = NumberNatives::ToExponential(rt, value, argument); break;
        case kPrecision: text = NumberNatives::ToPrecision(rt, value, argument); break;
        default: text = NumberNatives::ToStringRadix(rt, value, argument); break;
    }
    if (!text) rt->ThrowOutOfMemory();
    return rt->StringValue(text);
}

// ---- Math ----
enum MathFunction : uint32_t {
    kAbs, kAcos, kAsin, kAtan, kCeil, kCos, kExp, kFloor, kLog, kRound, kSin, kSqrt, kTan
};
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
        case kRound: return Number(rt, MathNatives::Round(x));
        case kSin: return Number(rt, std::sin(x));
        case kSqrt: return Number(rt, std::sqrt(x));
        default: return Number(rt, std::tan(x));
    }
}
VmValue MathAtan2(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Number(rt, std::atan2(NumberArg(rt, argc, argv, 1), NumberArg(rt, argc, argv, 2)));
}
VmValue MathPow(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return Number(rt, MathNatives::Pow(NumberArg(rt, argc, argv, 1), NumberArg(rt, argc, argv, 2)));
}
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
VmValue DateUtc(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    double parts[DateNatives::kComponentCount];
    int count = argc - 1 < DateNatives::kComponentCount ? argc - 1 : DateNatives::kComponentCount;
    for (int i = 0; i < count; ++i) parts[i] = rt->ToNumber(argv[1 + i]);
    return Number(rt, count < 1 ? NAN : DateNatives::FromComponents(parts, count, true));
}

VmValue DateGet(VmRuntime* rt, uint32_t index, int, VmValue* argv) {
    return Number(rt, DateNatives::GetComponent(DateObject::Of(rt, argv[0])->TimeValue(), static_cast<int>(index)));
}
VmValue DateSet(VmRuntime* rt, uint32_t index, int argc, VmValue* argv) {
    DateObject* date = DateObject::Of(rt, argv[0]);
    double values[DateNatives::kComponentCount];
    int count = argc - 1 < DateNatives::kComponentCount ? argc - 1 : DateNatives::kComponentCount;
    for (int i = 0; i < count; ++i) values[i] = rt->ToNumber(argv[1 + i]);
    double t = DateNatives::SetComponents(date->TimeValue(), static_cast<int32_t>(index), values, count);
    date->SetTimeValue(t);
    return Number(rt, t);
}
VmValue DateSetTime(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    DateObject* date = DateObject::Of(rt, argv[0]);
    double t = DateTime::TimeClip(NumberArg(rt, argc, argv, 1));
    date->SetTimeValue(t);
    return Number(rt, t);
}
VmValue DateText(VmRuntime* rt, uint32_t form, int, VmValue* argv) {
    char16_t text[kDateTextMax];
    size_t n = DateNatives::ToText(DateObject::Of(rt, argv[0])->TimeValue(), static_cast<int>(form), text);
    VmString* s = rt->NewStringUtf16(text, n);
    if (!s) rt->ThrowOutOfMemory();
    return rt->StringValue(s);
}

// ---- Global functions ----
enum UriFunction : uint32_t { kDecode, kDecodeComponent, kEncode, kEncodeComponent };
const char* const kUriFunctionNames[] = {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"};
VmValue Uri(VmRuntime* rt, uint32_t which, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    std::u16string out;
    auto part = which == kDecodeComponent || which == kEncodeComponent ? GlobalNatives::kUriComponent
                                                                      : GlobalNatives::kWholeUri;
    bool ok = which <= kDecodeComponent ? GlobalNatives::DecodeUri(units, length, part, &out)
                                        : GlobalNatives::EncodeUri(units, length, part, &out);
    if (!ok) {
        out.clear();
        out.shrink_to_fit();  // nothing of the text stays behind the throw
        rt->ThrowError(ErrorClass::Uri, kErrUriMalformed, kUriFunctionNames[which]);
    }
    return Text(rt, out);
}
VmValue Escape(VmRuntime* rt, uint32_t unescape, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    std::u16string out;
    if (unescape) GlobalNatives::Unescape(units, length, &out);
    else GlobalNatives::Escape(units, length, &out);
    return Text(rt, out);
}
VmValue IsNaN(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return MakeBooleanWord(std::isnan(NumberArg(rt, argc, argv, 1)));
}
VmValue IsFinite(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return MakeBooleanWord(std::isfinite(NumberArg(rt, argc, argv, 1)));
}
VmValue ParseInt(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    int radix = rt->ToInt32(Arg(argc, argv, 2));
    return Number(rt, GlobalNatives::ParseInt(units, length, radix));
}
VmValue ParseFloat(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    uint32_t length = 0;
    const char16_t* units = Units(rt, Arg(argc, argv, 1), &length);
    return Number(rt, GlobalNatives::ParseFloat(units, length));
}

constexpr NativeMethodRecord kRecords[] = {
    {kMethod_arrayPush, kNativeFunction, Push, 0, 0},
    {kMethod_arrayPop, kNativeFunction, Pop, 0, 0},
    {kMethod_arrayUnshift, kNativeFunction, Unshift, 0, 0},
    {kMethod_arrayShift, kNativeFunction, Shift, 0, 0},
    {kMethod_arraySplice, kNativeFunction, Splice, 0, 0},
    {kMethod_arrayIndexOf, kNativeFunction, IndexOf, 0, 0},
    {kMethod_arrayLastIndexOf, kNativeFunction, LastIndexOf, 0, 0},
    {kMethod_arrayEvery, kNativeWithCookie, Iterate, ArrayNatives::kEvery, 0},
    {kMethod_arraySome, kNativeWithCookie, Iterate, ArrayNatives::kSome, 0},
    {kMethod_arrayForEach, kNativeWithCookie, Iterate, ArrayNatives::kForEach, 0},
    {kMethod_arrayFilter, kNativeWithCookie, Iterate, ArrayNatives::kFilter, 0},
    {kMethod_arrayMap, kNativeWithCookie, Iterate, ArrayNatives::kMap, 0},
    {kMethod_arraySort, kNativeFunction, Sort, 0, 0},
    {kMethod_arraySortOn, kNativeFunction, SortOn, 0, 0},
    {kMethod_arrayJoin, kNativeFunction, Join, 0, 0},
    {kMethod_arrayReverse, kNativeFunction, Reverse, 0, 0},
    {kMethod_arrayConcat, kNativeFunction, Concat, 0, 0},
    {kMethod_arraySlice, kNativeFunction, Slice, 0, 0},
    {kMethod_arrayToString, kNativeFunction, ArrayText, 0, 0},
    {kMethod_numberToFixed, kNativeWithCookie, NumberText, kFixed, 0},
    {kMethod_numberToExponential, kNativeWithCookie, NumberText, kExponential, 0},
    {kMethod_numberToPrecision, kNativeWithCookie, NumberText, kPrecision, 0},
    {kMethod_numberToString, kNativeWithCookie, NumberText, kRadix, 0},
    {kMethod_mathAbs, kNativeWithCookie, MathUnary, kAbs, 0},
    {kMethod_mathAcos, kNativeWithCookie, MathUnary, kAcos, 0},
    {kMethod_mathAsin, kNativeWithCookie, MathUnary, kAsin, 0},
    {kMethod_mathAtan, kNativeWithCookie, MathUnary, kAtan, 0},
    {kMethod_mathAtan2, kNativeFunction, MathAtan2, 0, 0},
    {kMethod_mathCeil, kNativeWithCookie, MathUnary, kCeil, 0},
    {kMethod_mathCos, kNativeWithCookie, MathUnary, kCos, 0},
    {kMethod_mathExp, kNativeWithCookie, MathUnary, kExp, 0},
    {kMethod_mathFloor, kNativeWithCookie, MathUnary, kFloor, 0},
    {kMethod_mathLog, kNativeWithCookie, MathUnary, kLog, 0},
    {kMethod_mathMax, kNativeFunction, MathMax, 0, 0},
    {kMethod_mathMin, kNativeFunction, MathMin, 0, 0},
    {kMethod_mathPow, kNativeFunction, MathPow, 0, 0},
    {kMethod_mathRandom, kNativeFunction, MathRandom, 0, 0},
    {kMethod_mathRound, kNativeWithCookie, MathUnary, kRound, 0},
    {kMethod_mathSin, kNativeWithCookie, MathUnary, kSin, 0},
    {kMethod_mathSqrt, kNativeWithCookie, MathUnary, kSqrt, 0},
    {kMethod_mathTan, kNativeWithCookie, MathUnary, kTan, 0},
    {kMethod_DateInit, kNativeFunction, DateClass::Init, 0, 0},
    {kMethod_dateParse, kNativeFunction, DateParse, 0, 0},
    {kMethod_dateUTC, kNativeFunction, DateUtc, 0, 0},
    {kMethod_dateGetUTCFullYear, kNativeWithCookie, DateGet, 0, 0},
    {kMethod_dateGetUTCMonth, kNativeWithCookie, DateGet, 1, 0},
    {kMethod_dateGetUTCDate, kNativeWithCookie, DateGet, 2, 0},
    {kMethod_dateGetUTCDay, kNativeWithCookie, DateGet, 3, 0},
    {kMethod_dateGetUTCHours, kNativeWithCookie, DateGet, 4, 0},
    {kMethod_dateGetUTCMinutes, kNativeWithCookie, DateGet, 5, 0},
    {kMethod_dateGetUTCSeconds, kNativeWithCookie, DateGet, 6, 0},
    {kMethod_dateGetUTCMilliseconds, kNativeWithCookie, DateGet, 7, 0},
    {kMethod_dateGetFullYear, kNativeWithCookie, DateGet, 8, 0},
    {kMethod_dateGetMonth, kNativeWithCookie, DateGet, 9, 0},
    {kMethod_dateGetDate, kNativeWithCookie, DateGet, 10, 0},
    {kMethod_dateGetDay, kNativeWithCookie, DateGet, 11, 0},
    {kMethod_dateGetHours, kNativeWithCookie, DateGet, 12, 0},
    {kMethod_dateGetMinutes, kNativeWithCookie, DateGet, 13, 0},
    {kMethod_dateGetSeconds, kNativeWithCookie, DateGet, 14, 0},
    {kMethod_dateGetMilliseconds, kNativeWithCookie, DateGet, 15, 0},
    {kMethod_dateGetTimezoneOffset, kNativeWithCookie, DateGet, 16, 0},
    {kMethod_dateGetTime, kNativeWithCookie, DateGet, 17, 0},
    {kMethod_dateValueOf, kNativeWithCookie, DateGet, 17, 0},
    {kMethod_dateSetFullYear, kNativeWithCookie, DateSet, static_cast<uint32_t>(1), 0},
    {kMethod_dateSetMonth, kNativeWithCookie, DateSet, static_cast<uint32_t>(2), 0},
    {kMethod_dateSetDate, kNativeWithCookie, DateSet, static_cast<uint32_t>(3), 0},
    {kMethod_dateSetHours, kNativeWithCookie, DateSet, static_cast<uint32_t>(4), 0},
    {kMethod_dateSetMinutes, kNativeWithCookie, DateSet, static_cast<uint32_t>(5), 0},
    {kMethod_dateSetSeconds, kNativeWithCookie, DateSet, static_cast<uint32_t>(6), 0},
    {kMethod_dateSetMilliseconds, kNativeWithCookie, DateSet, static_cast<uint32_t>(7), 0},
    {kMethod_dateSetUTCFullYear, kNativeWithCookie, DateSet, static_cast<uint32_t>(-1), 0},
    {kMethod_dateSetUTCMonth, kNativeWithCookie, DateSet, static_cast<uint32_t>(-2), 0},
    {kMethod_dateSetUTCDate, kNativeWithCookie, DateSet, static_cast<uint32_t>(-3), 0},
    {kMethod_dateSetUTCHours, kNativeWithCookie, DateSet, static_cast<uint32_t>(-4), 0},
    {kMethod_dateSetUTCMinutes, kNativeWithCookie, DateSet, static_cast<uint32_t>(-5), 0},
    {kMethod_dateSetUTCSeconds, kNativeWithCookie, DateSet, static_cast<uint32_t>(-6), 0},
    {kMethod_dateSetUTCMilliseconds, kNativeWithCookie, DateSet, static_cast<uint32_t>(-7), 0},
    {kMethod_dateSetTime, kNativeFunction, DateSetTime, 0, 0},
    {kMethod_dateToString, kNativeWithCookie, DateText, 0, 0},
    {kMethod_dateToDateString, kNativeWithCookie, DateText, 1, 0},
    {kMethod_dateToTimeString, kNativeWithCookie, DateText, 2, 0},
    {kMethod_dateToLocaleString, kNativeWithCookie, DateText, 3, 0},
    {kMethod_dateToLocaleDateString, kNativeWithCookie, DateText, 4, 0},
    {kMethod_dateToLocaleTimeString, kNativeWithCookie, DateText, 5, 0},
    {kMethod_dateToUTCString, kNativeWithCookie, DateText, 6, 0},
    {kMethod_globalDecodeURI, kNativeWithCookie, Uri, kDecode, 0},
    {kMethod_globalDecodeURIComponent, kNativeWithCookie, Uri, kDecodeComponent, 0},
    {kMethod_globalEncodeURI, kNativeWithCookie, Uri, kEncode, 0},
    {kMethod_globalEncodeURIComponent, kNativeWithCookie, Uri, kEncodeComponent, 0},
    {kMethod_globalEscape, kNativeWithCookie, Escape, 0, 0},
    {kMethod_globalUnescape, kNativeWithCookie, Escape, 1, 0},
    {kMethod_globalIsNaN, kNativeFunction, IsNaN, 0, 0},
    {kMethod_globalIsFinite, kNativeFunction, IsFinite, 0, 0},
    {kMethod_globalParseInt, kNativeFunction, ParseInt, 0, 0},
    {kMethod_globalParseFloat, kNativeFunction, ParseFloat, 0, 0},
    {-1, 0, nullptr, 0, 0},
};

// The prototype's functions of a class: a name and the method.
struct PrototypeFunction {
    const char* name;
    int32_t method;
};

constexpr PrototypeFunction kArrayFunctions[] = {
    {"push", kMethod_arrayPush},       {"pop", kMethod_arrayPop},
    {"unshift", kMethod_arrayUnshift}, {"shift", kMethod_arrayShift},
    {"splice", kMethod_arraySplice},   {"indexOf", kMethod_arrayIndexOf},
    {"lastIndexOf", kMethod_arrayLastIndexOf}, {"every", kMethod_arrayEvery},
    {"some", kMethod_arraySome},       {"forEach", kMethod_arrayForEach},
    {"filter", kMethod_arrayFilter},   {"map", kMethod_arrayMap},
    {"sort", kMethod_arraySort},       {"sortOn", kMethod_arraySortOn},
    {"join", kMethod_arrayJoin},       {"reverse", kMethod_arrayReverse},
    {"concat", kMethod_arrayConcat},   {"slice", kMethod_arraySlice},
    {"toString", kMethod_arrayToString},
};

constexpr PrototypeFunction kNumberFunctions[] = {
    {"toFixed", kMethod_numberToFixed},
    {"toExponential", kMethod_numberToExponential},
    {"toPrecision", kMethod_numberToPrecision},
    {"toString", kMethod_numberToString},
};

constexpr PrototypeFunction kDateFunctions[] = {
    {"getUTCFullYear", kMethod_dateGetUTCFullYear},
    {"getUTCMonth", kMethod_dateGetUTCMonth},
    {"getUTCDate", kMethod_dateGetUTCDate},
    {"getUTCDay", kMethod_dateGetUTCDay},
    {"getUTCHours", kMethod_dateGetUTCHours},
    {"getUTCMinutes", kMethod_dateGetUTCMinutes},
    {"getUTCSeconds", kMethod_dateGetUTCSeconds},
    {"getUTCMilliseconds", kMethod_dateGetUTCMilliseconds},
    {"getFullYear", kMethod_dateGetFullYear},
    {"getMonth", kMethod_dateGetMonth},
    {"getDate", kMethod_dateGetDate},
    {"getDay", kMethod_dateGetDay},
    {"getHours", kMethod_dateGetHours},
    {"getMinutes", kMethod_dateGetMinutes},
    {"getSeconds", kMethod_dateGetSeconds},
    {"getMilliseconds", kMethod_dateGetMilliseconds},
    {"getTimezoneOffset", kMethod_dateGetTimezoneOffset},
    {"getTime", kMethod_dateGetTime},
    {"valueOf", kMethod_dateValueOf},
    {"setFullYear", kMethod_dateSetFullYear},
    {"setMonth", kMethod_dateSetMonth},
    {"setDate", kMethod_dateSetDate},
    {"setHours", kMethod_dateSetHours},
    {"setMinutes", kMethod_dateSetMinutes},
    {"setSeconds", kMethod_dateSetSeconds},
    {"setMilliseconds", kMethod_dateSetMilliseconds},
    {"setUTCFullYear", kMethod_dateSetUTCFullYear},
    {"setUTCMonth", kMethod_dateSetUTCMonth},
    {"setUTCDate", kMethod_dateSetUTCDate},
    {"setUTCHours", kMethod_dateSetUTCHours},
    {"setUTCMinutes", kMethod_dateSetUTCMinutes},
    {"setUTCSeconds", kMethod_dateSetUTCSeconds},
    {"setUTCMilliseconds", kMethod_dateSetUTCMilliseconds},
    {"setTime", kMethod_dateSetTime},
    {"toString", kMethod_dateToString},
    {"toDateString", kMethod_dateToDateString},
    {"toTimeString", kMethod_dateToTimeString},
    {"toLocaleString", kMethod_dateToLocaleString},
    {"toLocaleDateString", kMethod_dateToLocaleDateString},
    {"toLocaleTimeString", kMethod_dateToLocaleTimeString},
    {"toUTCString", kMethod_dateToUTCString},
};

VmClass* ReceiverClass(VmRuntime* rt, int argc, VmValue* argv) {
    auto* cls = argc > 0 && IsObjectValue(argv[0]) ? dynamic_cast<VmClass*>(PointerOf<VmObject>(argv[0])) : nullptr;
    if (!cls) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    return cls;
}

template <size_t N>
VmValue AddFunctions(VmRuntime* rt, int argc, VmValue* argv, const PrototypeFunction (&functions)[N]) {
    VmClass* cls = ReceiverClass(rt, argc, argv);
    for (const PrototypeFunction& f : functions)
        LibraryInitializers::AddPrototypeFunction(rt, cls, f.name, static_cast<uint32_t>(f.method));
    return kVmUndefined;
}

}  // namespace

const NativeMethodRecord* LibraryNatives::Records() { return kRecords; }
int LibraryNatives::RecordCount() { return static_cast<int>(sizeof kRecords / sizeof *kRecords) - 1; }

VmValue LibraryNatives::ArrayStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return AddFunctions(rt, argc, argv, kArrayFunctions);
}

VmValue LibraryNatives::NumberStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return AddFunctions(rt, argc, argv, kNumberFunctions);
}

VmValue LibraryNatives::DateStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmClass* cls = ReceiverClass(rt, argc, argv);
    // The prototype is a date object: it dispatches like the instances.
    VmHeap::Store(cls->InstancePrototype()->dispatch, cls->InstanceTable());
    return AddFunctions(rt, argc, argv, kDateFunctions);
}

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
    for (const auto& c : constants) LibraryInitializers::SetHiddenProperty(rt, cls, c.name, rt->DoubleToValue(c.value));
    return kVmUndefined;
}

}  // namespace qvx
