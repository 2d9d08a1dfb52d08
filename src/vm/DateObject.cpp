/*
 * The date class as script sees it: each instance keeps one double, its time value, in its native
 * state, and NaN there means an invalid date. Construction takes two steps, NewInstance making an
 * invalid date and Init then turning the arguments into a time value with the help of DateNatives.
 * Calling the class instead of constructing makes no date object and returns the current time as
 * text.
 */
#include "vm/DateObject.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vm/DateNatives.h"
#include "vm/DateTime.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

VmValue TextValue(VmRuntime* rt, double t, int form) {
    char16_t text[kDateTextMax];
    size_t n = DateNatives::ToText(t, form, text);
    VmString* s = rt->NewStringUtf16(text, n);
    if (!s) rt->ThrowOutOfMemory();
    return rt->StringValue(s);
}

// The time value the constructor's arguments give (args without the receiver).
double ConstructedValue(VmRuntime* rt, int argc, const VmValue* args) {
    if (argc == 0) return DateTime::CurrentTimeValue();
    if (argc == 1) {
        // Converting to a primitive first lets an object argument choose: if it yields a string
        // the text is parsed, anything else is taken as a number.
        VmValue v = rt->ToPrimitive(args[0]);
        if (IsStringValue(v)) {
            VmString* s = PointerOf<VmString>(v);
            const char16_t* units = s->Chars();
            if (!units) rt->ThrowOutOfMemory();
            return DateTime::TimeClip(DateNatives::Parse(units, s->Length()));
        }
        return DateTime::TimeClip(rt->ToNumber(v));
    }
    double parts[DateNatives::kComponentCount];
    int count = argc < DateNatives::kComponentCount ? argc : DateNatives::kComponentCount;
    for (int i = 0; i < count; ++i) parts[i] = rt->ToNumber(args[i]);
    return DateNatives::FromComponents(parts, count, false);
}

}  // namespace

double DateObject::TimeValue() const {
    double t;
    std::memcpy(&t, NativeState(), sizeof t);
    return t;
}

void DateObject::SetTimeValue(double t) { std::memcpy(NativeState(), &t, sizeof t); }

VmValue DateObject::NumberPrimitive(VmRuntime* runtime) { return runtime->DoubleToValue(TimeValue()); }

VmValue DateObject::StringPrimitive(VmRuntime* runtime) { return TextValue(runtime, TimeValue(), kDateTextFull); }

DateObject* DateObject::Of(VmRuntime* runtime, VmValue value) {
    auto* date = IsObjectValue(value) ? dynamic_cast<DateObject*>(PointerOf<VmObject>(value)) : nullptr;
    if (!date) runtime->ThrowError(ErrorClass::Type, kErrCoerce, "value", "Date");
    return date;
}

VmClass* DateClass::New(VmRuntime* runtime, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(runtime, staticLayout, 0)) DateClass();
    runtime->InitInstance(cls, staticLayout, nullptr);
    // The instances' prototype is an invalid date; the static initializer gives it its table.
    VmHeap::Store(cls->GetState()->prototype, cls->NewInstance(runtime, staticLayout->instanceLayout, nullptr));
    return cls;
}

VmObject* DateClass::NewInstance(VmRuntime* runtime, TypeLayout* instanceType, VmObject* prototype) {
    void* memory = runtime->AllocateInstance(instanceType, sizeof(double) + kNativeStateAlign);
    auto* date = new (memory) DateObject();
    runtime->InitInstance(date, instanceType, prototype);
    date->SetTimeValue(NAN);
    return date;
}

VmValue DateClass::Init(VmRuntime* runtime, uint32_t, int argc, VmValue* argv) {
    DateObject* date = DateObject::Of(runtime, argv[0]);
    // argv[0] is the receiver, hence the minus one and the shift. The arguments are converted
    // before the write, so a conversion that throws leaves the old time value.
    date->SetTimeValue(ConstructedValue(runtime, argc - 1, argv + 1));
    return kVmUndefined;
}

VmValue DateClass::Call(VmRuntime* runtime, int, VmValue*) {
    return TextValue(runtime, DateTime::CurrentTimeValue(), kDateTextFull);
}

}  // namespace qvx
