#pragma once
// The date class's objects and the class itself: a date object keeps one time value (ms
// since 1970 UTC, NaN for an invalid date) as its native state, in sealed subclasses too;
// the class makes them (its prototype is one, invalid), its initializer builds the value
// from the arguments, and called as a function it gives the current time as text.

#include <cstdint>

#include "vm/VmClass.h"
#include "vm/VmObject.h"
#include "vm/VmValue.h"

namespace qvx {

class DateObject : public VmObject {
public:
    double TimeValue() const;
    void SetTimeValue(double t);

    // Conversions: the number is the time value, the text form 0.
    VmValue NumberPrimitive(VmRuntime* runtime) override;
    VmValue StringPrimitive(VmRuntime* runtime) override;

    // The date object behind a value; 1034 for anything else.
    static DateObject* Of(VmRuntime* runtime, VmValue value);
};

class DateClass : public VmClass {
public:
    static VmClass* New(VmRuntime* runtime, TypeLayout* staticLayout);

    VmObject* NewInstance(VmRuntime* runtime, TypeLayout* instanceType, VmObject* prototype) override;
    // The instance initializer (the method labelled DateInit), which subclasses reach
    // through their super call. No argument: now; one: a text is parsed, anything else is
    // a number (TimeClip); more: the local components (not clipped).
    static VmValue Init(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // The current time as text of form 0, whatever the arguments.
    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv) override;
};

}  // namespace qvx
