/*
 * Turns methods read as values into function objects that remember their receiver. BindTo first
 * searches the environment's weak table and only on a miss creates a closure and records it, so
 * repeated reads from one receiver normally give the same object while it lives. Calling the
 * closure puts the saved receiver into the argument vector and continues in MethodContext::Call.
 * The table uses open addressing with linear probing, and its entries can die between lookups.
 */
#include "vm/MethodClosure.h"

#include <new>

#include "foundation/Assert.h"
#include "vm/DispatchTable.h"
#include "vm/MethodDescriptor.h"
#include "vm/ValueHashTable.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// Capacities stay powers of two, since probing wraps with capacity - 1 as a mask.
constexpr uint32_t kInitialCapacity = 8;

// Bound methods delegate to the function class's prototype (call, apply), once it exists.
VmObject* FunctionPrototype(VmRuntime* rt) {
    // Until the function class exists, closures are made with a null prototype.
    VmClass* functionClass = rt->CoreClassObject(kCoreFunction);
    return functionClass ? functionClass->InstancePrototype() : nullptr;
}

MethodClosure* ClosureIn(const WeakCell* cell) {
    return cell ? static_cast<MethodClosure*>(cell->Get()) : nullptr;
}

}  // namespace

MethodClosure* MethodClosure::New(VmRuntime* rt, MethodContext* context, VmValue receiver) {
    // The fields live in the native state, which only a dynamic type has.
    TypeLayout* type = rt->Core(kCoreFunction);
    if (!type || !(type->flags & kTypeDynamic)) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    void* memory = rt->AllocateInstance(type, sizeof(Fields) + kNativeStateAlign);
    auto* closure = new (memory) MethodClosure();
    rt->InitInstance(closure, type, FunctionPrototype(rt));
    Fields* fields = closure->GetFields();
    // Stored through the heap's write barrier, because the collector must learn of references put
    // into an object.
    VmHeap::Store(fields->context, context);
    VmHeap::Store(fields->receiver, receiver);
    return closure;
}

MethodClosure::Fields* MethodClosure::GetFields() { return reinterpret_cast<Fields*>(NativeState()); }

VmValue MethodClosure::Call(VmRuntime* runtime, int argc, VmValue* argv) {
    Fields* fields = GetFields();
    // The caller's receiver is dropped, so calling the closure on another object cannot rebind it.
    // The arguments after it pass through untouched.
    argv[0] = fields->receiver;
    return fields->context->Call(runtime, argc, argv);
}

VmValue MethodClosure::Construct(VmRuntime* runtime, int, VmValue*) {
    runtime->ThrowError(ErrorClass::Type, kErrConstructMethod);
}

// ---- The weak table ------------------------------------------------------------------

MethodClosure* BoundMethodTable::Find(const BoundMethodTable* table, VmValue receiver) {
    if (!table) return nullptr;
    uint32_t mask = table->capacity - 1;
    for (uint32_t i = Home(receiver, table->capacity), probes = 0; probes < table->capacity; i = (i + 1) & mask, ++probes) {
        const WeakCell* cell = table->cells[i];
        // An empty slot ends the probe chain. A dead cell does not, since a live entry that
        // collided with it may lie further on.
        if (!cell) return nullptr;
        MethodClosure* closure = ClosureIn(cell);
        if (closure && closure->Receiver() == receiver) return closure;
    }
    return nullptr;
}

BoundMethodTable* BoundMethodTable::Rebuild(VmRuntime* rt, const BoundMethodTable* old, uint32_t extra) {
    uint32_t live = extra;
    for (uint32_t i = 0; old && i < old->capacity; ++i) live += ClosureIn(old->cells[i]) ? 1 : 0;
    // Doubling until at least twice the live count leaves the new table at most half full below
    // the size cap: 7 live entries need 14, so 16 slots.
    uint32_t capacity = kInitialCapacity;
    while (capacity < 2 * live && capacity < (1u << 28)) capacity *= 2;
    // One cell is already part of the struct, hence capacity - 1. Nothing below clears the cells
    // or the used count, so the block has to arrive zeroed.
    auto* table = static_cast<BoundMethodTable*>(rt->Heap().AllocWithExtra(
        sizeof(BoundMethodTable), size_t(capacity - 1) * sizeof(WeakCell*), kVmBlockScanned));
    if (!table) return nullptr;
    table->capacity = capacity;
    for (uint32_t i = 0; old && i < old->capacity; ++i) {
        WeakCell* cell = old->cells[i];
        MethodClosure* closure = ClosureIn(cell);
        if (!closure) continue;
        // A home slot depends on the capacity, so every surviving entry is placed anew.
        uint32_t at = Home(closure->Receiver(), capacity);
        while (table->cells[at]) at = (at + 1) & (capacity - 1);
        table->cells[at] = cell;  // fresh, so unmarked: no barrier
        ++table->used;
    }
    return table;
}

void BoundMethodTable::Add(VmRuntime* rt, BoundMethodTable** slot, MethodClosure* closure) {
    WeakCell* cell = rt->Heap().Collector().GetWeakCell(closure);
    if (!cell) return;
    BoundMethodTable* table = *slot;
    // Dead entries count as used until a rebuild drops them, so probes always meet a gap.
    if (!table || (table->used + 1) * 4 > table->capacity * 3) {
        // At capacity 8 the sixth entry still fits (6 * 4 = 24), and the seventh rebuilds (28 >
        // 24). When many entries are dead, the rebuild may keep the size or shrink it.
        table = Rebuild(rt, table, 1);
        if (!table) return;
        VmHeap::Store(*slot, table);
    }
    uint32_t mask = table->capacity - 1;
    uint32_t at = Home(closure->Receiver(), table->capacity);
    while (table->cells[at]) at = (at + 1) & mask;
    VmHeap::Store(table->cells[at], cell);
    ++table->used;
}

VmObject* MethodContext::Callee(VmRuntime* runtime, VmValue receiver) {
    // An unbound method with a function object of its own is its own callee; otherwise the callee
    // is the closure for this receiver.
    if (!(method->flags & kMethodBound) && function) return function;
    return BindTo(runtime, receiver);
}

VmArray* MethodContext::NewArguments(VmRuntime* runtime, int argc, const VmValue* argv) {
    // Here argc leaves out the receiver, so the elements start at argv[1].
    VmArray* arguments = VmArray::NewFrom(runtime, argv + 1, static_cast<uint32_t>(argc));
    VmValue key = TagPointer(runtime->Fixed(VmRuntime::kStrCallee), kTagString);
    arguments->SetOwnProperty(runtime, key, TagPointer(Callee(runtime, argv[0]), kTagObject));
    ValueHashTable* properties = arguments->DynamicProperties();
    QVX_ASSERT(properties);
    // Keeps callee out of property enumeration, which should show the arguments alone.
    if (properties) properties->SetEnumerable(key, false);
    return arguments;
}

VmObject* MethodContext::BindTo(VmRuntime* runtime, VmValue receiver) {
    if (MethodClosure* found = BoundMethodTable::Find(boundMethods, receiver)) return found;
    MethodClosure* closure = MethodClosure::New(runtime, this, receiver);
    BoundMethodTable::Add(runtime, &boundMethods, closure);
    return closure;
}

}  // namespace qvx
