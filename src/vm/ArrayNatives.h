#pragma once
// The array class's natives. All are generic: they work on any object through its length
// property (ToInt32 taken unsigned) and its get, set and delete by index, with fast paths
// for an array's dense part. Natives that loop over a length the script gave poll the
// interrupt flag every kPollInterval steps, so that the script time limit stops them.

#include <cstdint>

#include "vm/VmNamespace.h"
#include "vm/VmValue.h"

namespace qvx {

class VmArray;
class VmRuntime;
class VmString;

class ArrayNatives {
public:
    static constexpr uint32_t kPollInterval = 4096;

    static VmValue Push(VmRuntime* rt, VmValue receiver, int count, const VmValue* values);
    static VmValue Pop(VmRuntime* rt, VmValue receiver);
    // Indices that pass 2^32 - 2 are stored under their decimal names.
    static VmValue Unshift(VmRuntime* rt, VmValue receiver, int count, const VmValue* values);
    static VmValue Shift(VmRuntime* rt, VmValue receiver);
    // args: start, delete count, the values to insert. Null without arguments.
    static VmValue Splice(VmRuntime* rt, VmValue receiver, int count, const VmValue* args);
    static VmValue IndexOf(VmRuntime* rt, VmValue receiver, VmValue value, VmValue start);
    static VmValue LastIndexOf(VmRuntime* rt, VmValue receiver, VmValue value, VmValue start);

    enum Iteration : int { kEvery, kSome, kForEach, kFilter, kMap };
    // A bound method with a this object is 1510, except for map.
    static VmValue Iterate(VmRuntime* rt, Iteration kind, VmValue receiver, VmValue callback, VmValue thisObject);

    // The element texts between separators ("," when undefined); undefined and null
    // elements are empty.
    static VmValue Join(VmRuntime* rt, VmValue receiver, VmValue separator);
    static VmValue ToString(VmRuntime* rt, VmValue receiver);
    static VmValue Reverse(VmRuntime* rt, VmValue receiver);
    // The receiver's elements, then each value; arrays among the values give their elements.
    static VmValue Concat(VmRuntime* rt, VmValue receiver, int count, const VmValue* values);
    static VmValue Slice(VmRuntime* rt, VmValue receiver, VmValue start, VmValue end);
    static VmValue NewFrom(VmRuntime* rt, int count, const VmValue* values);

    // The shared pieces of the generic natives.
    static uint32_t LengthOf(VmRuntime* rt, VmValue receiver);
    static void SetLength(VmRuntime* rt, VmValue receiver, double length);
    // Indices up to 2^53; from 2^32 - 1 on they are names.
    static VmValue Get(VmRuntime* rt, VmValue receiver, double index);
    static void Set(VmRuntime* rt, VmValue receiver, double index, VmValue value);
    static bool Has(VmRuntime* rt, VmValue receiver, double index);
    static void Delete(VmRuntime* rt, VmValue receiver, double index);
    // A relative position: negative counts from the length, clamped to 0 and the length,
    // NaN is 0.
    static double RelativePosition(VmRuntime* rt, VmValue position, double length);
    // The name in the public namespace (out of memory for a null name).
    static NameRef PublicName(VmRuntime* rt, VmString* name);
    // The array with storage behind a value, or null.
    static VmArray* AsArray(VmRuntime* rt, VmValue value);
    // Every kPollInterval steps.
    static void Poll(VmRuntime* rt, uint32_t step) {
        if (step % kPollInterval == 0) PollNow(rt);
    }

private:
    static void PollNow(VmRuntime* rt);
};

}  // namespace qvx
