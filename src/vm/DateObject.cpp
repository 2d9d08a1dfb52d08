#include "vm/DateObject.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vm/DateNatives.h"
#include "vm/DateTime.h"
#include "vm/TypeLayout.h"
#include "vm/ValueHashTable.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

size_t ValueOffset(const TypeLayout* type) {
    size_t end = type->dynamicTableOffset + sizeof(ValueHashTable);
    return (end + alignof(double) - 1) & ~(alignof(double) - 1);
}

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

bool DateObject::HasStorage() const { return type && (type->flags & kTypeDynamic) && type->dynamicTableOffset; }

double DateObject::TimeValue() const {
    if (!HasStorage()) return NAN;
    double t;
    std::memcpy(&t, reinterpret_cast<const uint8_t*>(this) + ValueOffset(type), sizeof t);
    return t;
}

void DateObject::SetTimeValue(double t) {
    if (HasStorage()) std::memcpy(reinterpret_cast<uint8_t*>(this) + ValueOffset(type), &t, sizeof t);
}

VmValue DateObject::NumberPrimitive(VmRuntime* runtime) { return runtime->DoubleToValue(TimeValue()); }

VmValue DateObject::StringPrimitive(VmRuntime* runtime) { return TextValue(runtime, TimeValue(), kDateTextFull); }

DateObject* DateObject::Of(VmRuntime* runtime, VmValue value) {
    auto* date = IsObjectValue(value) ? dynamic_cast<DateObject*>(PointerOf<VmObject>(value)) : nullptr;
    if (!date || !date->HasStorage()) runtime->ThrowError(ErrorClass::Type, kErrCoerce, "value", "Date");
    return date;
}

VmClass* DateClass::New(VmRuntime* runtime, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(runtime, staticLayout, 0)) DateClass();
    runtime->InitInstance(cls, staticLayout, nullptr);
    return cls;
}

VmObject* DateClass::NewInstance(VmRuntime* runtime, TypeLayout* instanceType, VmObject* prototype) {
    void* memory = runtime->AllocateInstance(instanceType, sizeof(double) + alignof(double));
    auto* date = new (memory) DateObject();
    runtime->InitInstance(date, instanceType, prototype);
    date->SetTimeValue(NAN);
    return date;
}

VmValue DateClass::Construct(VmRuntime* runtime, int argc, VmValue* argv) {
    // The value first: its conversions may run script code, before any object exists.
    double t = ConstructedValue(runtime, argc, argv + 1);
    VmValue self = VmClass::Construct(runtime, argc, argv);
    if (auto* date = dynamic_cast<DateObject*>(PointerOf<VmObject>(self))) date->SetTimeValue(t);
    return self;
}

VmValue DateClass::Call(VmRuntime* runtime, int, VmValue*) {
    return TextValue(runtime, DateTime::CurrentTimeValue(), kDateTextFull);
}

}  // namespace qvx
