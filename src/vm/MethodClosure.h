#pragma once
#include <cstdint>

#include "vm/VmObject.h"
#include "vm/VmValue.h"

struct WeakCell;

namespace qvx {

struct MethodContext;
class VmRuntime;

// A method read off a receiver as a value: a function object that calls the method's
// environment with the saved receiver.
class MethodClosure : public VmObject {
public:
    // An instance of the function type holding the two.
    static MethodClosure* New(VmRuntime* runtime, MethodContext* context, VmValue receiver);

    // Overwrites argv[0] with the saved receiver.
    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv) override;
    // A bound method is no constructor (1064).
    VmValue Construct(VmRuntime* runtime, int argc, VmValue* argv) override;

    MethodContext* Context() { return GetFields()->context; }
    VmValue Receiver() { return GetFields()->receiver; }

    // Kept in the native state, after the instance's property table.
    struct Fields {
        MethodContext* context;
        VmValue receiver;
    };

private:
    Fields* GetFields();
};

// The bound methods of one environment, keyed by receiver and held weakly: an entry goes
// with its closure, and the closure is what keeps the receiver.
class BoundMethodTable {
public:
    // The live closure for the receiver, or null.
    static MethodClosure* Find(const BoundMethodTable* table, VmValue receiver);
    // Records the closure (nothing happens when memory runs out: the next read makes another).
    static void Add(VmRuntime* runtime, BoundMethodTable** table, MethodClosure* closure);

    uint32_t capacity;  // a power of two
    uint32_t used;      // entries, dead ones included
    WeakCell* cells[1];  // capacity entries follow

private:
    static uint32_t Home(VmValue receiver, uint32_t capacity) { return (receiver >> 3) & (capacity - 1); }
    static BoundMethodTable* Rebuild(VmRuntime* runtime, const BoundMethodTable* old, uint32_t extra);
};

}  // namespace qvx
