// Objects: fixed slots in their declared representation, dynamic properties, and the
// generic property operations.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/Assert.h"
#include "vm/DispatchTable.h"
#include "vm/MethodDescriptor.h"
#include "vm/OverrideCheck.h"
#include "vm/ScriptPool.h"
#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// A number slot holds a raw 8-byte double, any other slot one 4-byte word. The null test matters
// while the Number type is not set up yet: an untyped slot would otherwise match a null core type.
uint32_t SlotSize(const TypeLayout* slotType, const VmRuntime* rt) {
    return slotType && slotType == rt->Core(kCoreNumber) ? 8 : 4;
}

// Takes the furthest end over all slots, since offsets need not rise with the slot index. A double
// at 8 and a word at 16 end at 20, which is rounded up to 24 so that what follows the slots stays
// 8-byte aligned.
uint32_t SlotAreaSize(const TypeLayout* type, const VmRuntime* rt) {
    uint32_t end = 0;
    for (uint32_t i = 0; type->slotOffsets && i < type->slotCount; ++i) {
        uint32_t e = type->slotOffsets[i] + SlotSize(type->slotTypes[i], rt);
        if (e > end) end = e;
    }
    return (end + 7) & ~7u;
}

}  // namespace

static_assert(sizeof(VmObject) <= VmObject::kSlotBase, "slots start after the object header");

ValueHashTable* VmObject::DynamicProperties() {
    // The offset stays 0 until AllocateInstance has run for this type, so an object must get its
    // memory there before its table can be found.
    if (!type || !(type->flags & kTypeDynamic) || !type->dynamicTableOffset) return nullptr;
    return reinterpret_cast<ValueHashTable*>(reinterpret_cast<uint8_t*>(this) + type->dynamicTableOffset);
}

uint8_t* VmObject::NativeState() const {
    // AllocateInstance sets this offset on the type, and it is at least kSlotBase; zero means that
    // no object of this type was allocated that way.
    QVX_ASSERT(type->nativeStateOffset != 0);
    return reinterpret_cast<uint8_t*>(const_cast<VmObject*>(this)) + type->nativeStateOffset;
}

bool VmObject::GetOwnProperty(VmRuntime*, VmValue key, VmValue* value) {
    ValueHashTable* table = DynamicProperties();
    return table && table->Get(key, value);
}

bool VmObject::HasOwnProperty(VmRuntime* runtime, VmValue key) {
    VmValue value;
    // This asks the base lookup, not an override, so a class that keeps its properties elsewhere
    // must override this method along with GetOwnProperty.
    return VmObject::GetOwnProperty(runtime, key, &value);
}

void VmObject::SetOwnProperty(VmRuntime* runtime, VmValue key, VmValue value) {
    ValueHashTable* table = DynamicProperties();
    // ThrowError does not return, so the table is known to exist below.
    if (!table) runtime->ThrowError(ErrorClass::Reference, kErrNotDynamic);
    if (!table->Set(runtime->Heap(), key, value)) runtime->ThrowOutOfMemory();
}

void VmObject::DeleteOwnProperty(VmRuntime*, VmValue key) {
    // Deleting from a sealed object or a missing key does nothing.
    if (ValueHashTable* table = DynamicProperties()) table->Remove(key);
}

bool VmObject::GetOwnIndex(uint32_t, VmValue*) { return false; }

bool VmObject::SetOwnIndex(VmRuntime*, uint32_t, VmValue) { return false; }

uint32_t VmObject::NextEnumerationIndex(uint32_t index) {
    ValueHashTable* table = DynamicProperties();
    return table ? table->NextIndex(index) : 0;
}

VmValue VmObject::EnumerationNameAt(VmRuntime*, uint32_t index) {
    ValueHashTable* table = DynamicProperties();
    return table && index ? table->KeyAt(index) : kVmUndefined;
}

VmValue VmObject::EnumerationValueAt(uint32_t index) {
    ValueHashTable* table = DynamicProperties();
    return table && index ? table->ValueAt(index) : kVmUndefined;
}

// Fixes where the parts of an object lie: header, slots, property table for a dynamic type, native
// state. With 12 bytes of slots the area is rounded to 16, so the table starts at 24 + 16 = 40.
// The offsets are written to the type on each call and shared by all its objects. The memory
// returned still needs a constructor and InitInstance.
void* VmRuntime::AllocateInstance(TypeLayout* type, size_t extra) {
    // Slots must be laid out before they are measured, since SlotAreaSize reads the offsets this
    // step assigns.
    if (type->pool) type->pool->LayOutSlots(type);
    uint32_t slots = SlotAreaSize(type, this);
    bool dynamic = (type->flags & kTypeDynamic) != 0;
    if (dynamic) type->dynamicTableOffset = VmObject::kSlotBase + slots;
    size_t size = VmObject::kSlotBase + slots + (dynamic ? sizeof(ValueHashTable) : 0);
    // Only the offset is rounded up, not the size. A caller with native state must therefore add
    // kNativeStateAlign to its extra bytes, or the end of the state could pass the end of the
    // block.
    type->nativeStateOffset =
        static_cast<uint32_t>((size + VmObject::kNativeStateAlign - 1) & ~(VmObject::kNativeStateAlign - 1));
    void* memory = heap.AllocWithExtra(size, extra, kVmBlockScanned | kVmBlockCounted);
    if (!memory) ThrowOutOfMemory();
    return memory;
}

void VmRuntime::InitInstance(VmObject* object, TypeLayout* type, VmObject* prototype) {
    // The type comes first because DynamicProperties below reads it. Both fields may be stored
    // plainly only while nothing has been allocated since the object itself, so they must stay
    // ahead of the table's Init.
    object->type = type;
    object->prototype = prototype;
    if (type->flags & kTypeDynamic) {
        auto* table = new (object->DynamicProperties()) ValueHashTable();
        if (!table->Init(heap, 4, true)) ThrowOutOfMemory();
    }
    // Slots start in their zero state; each type of the chain sets its own others (no slot
    // belongs to two types, so the order does not matter).
    for (TypeLayout* t = type; t; t = t->base)
        if (t->pool && t->slotInitLength && (t->flags2 & kTypeSlotsLaidOut)) t->pool->InitializeSlots(t, object);
}

VmObject* VmRuntime::NewObject(TypeLayout* type, VmObject* prototype) {
    // The dispatch table stays null here; DispatchTableOf makes one on demand and ContextOf can do
    // without it.
    auto* object = new (AllocateInstance(type, 0)) VmObject();
    InitInstance(object, type, prototype);
    return object;
}

VmObject* VmRuntime::NewLiteralObject(const VmValue* pairs, uint32_t count) {
    VmObject* object = NewObject(coreTypes[kCoreObject], nullptr);
    ValueHashTable* table = object->DynamicProperties();
    // Replaces the small table InitInstance set up with one sized for the number of pairs.
    if (!table->Init(heap, 2 * count + 1, true)) ThrowOutOfMemory();
    // From the last pair to the first, so that the first value given for a name wins.
    for (uint32_t i = count; i-- > 0;) {
        // Names sit at even positions and values at odd ones. For two pairs a:1 and a:2, i = 1
        // stores 2 first and i = 0 then overwrites it with 1.
        VmValue key = PropertyKey(ToInternedString(pairs[2 * i]));
        if (!table->Set(heap, key, pairs[2 * i + 1])) ThrowOutOfMemory();
    }
    return object;
}

// Gives a name the one form in which it is used as a key. The string "12" becomes the integer word
// 12, so that access by name and by index meet at the same entry. Other names are keyed by
// pointer, so the caller must pass an interned string.
VmValue VmRuntime::PropertyKey(VmString* name) {
    uint32_t index;
    if (name->ArrayIndex(&index)) return MakeIntegerWord(static_cast<int32_t>(index));
    return TagPointer(name, kTagString);
}

// Decides whether a name may reach dynamic properties, which exist only under public names. A null
// namespace means any and so counts as public; a set counts if one of its members is the public
// namespace, and a null or empty set does not.
bool VmRuntime::IsPublicName(const NameRef& name) const {
    if (name.flags & kNameAttribute) return false;
    if (!(name.flags & kNameNamespaceSet)) return !name.ns || name.ns == publicNamespace;
    for (uint32_t i = 0; name.set && i < name.set->count; ++i)
        if (name.set->items[i] == publicNamespace) return true;
    return false;
}

uint32_t VmRuntime::LookupBinding(VmObject* object, const NameRef& name) {
    // A null name means any name and cannot select one binding. Callers test the result for truth,
    // so kBindNone has to stay zero.
    return object->type && name.name ? FindBinding(object->type, name) : kBindNone;
}

// Turns a slot's raw form back into a tagged value. Typed pointers are stored without their tag,
// integers at their full 32 bits and numbers as doubles, so reading a number or a large integer
// can allocate a cell. WriteSlot is the inverse, and the two must agree on each type.
VmValue VmRuntime::ReadSlot(VmObject* object, uint32_t slot) {
    TypeLayout* type = object->type;
    uint8_t* at = object->Slots() + type->slotOffsets[slot];
    TypeLayout* slotType = type->slotTypes[slot];
    uint32_t word;
    if (slotType == coreTypes[kCoreNumber] && slotType) {
        double d;
        std::memcpy(&d, at, 8);
        return DoubleToValue(d);
    }
    std::memcpy(&word, at, 4);
    // Untyped and Object slots keep the whole tagged word, so nothing has to be rebuilt.
    if (!slotType || slotType == coreTypes[kCoreObject]) return word;
    if (slotType == coreTypes[kCoreInt]) return IntToValue(static_cast<int32_t>(word));
    if (slotType == coreTypes[kCoreUint]) return UintToValue(word);
    if (slotType == coreTypes[kCoreBoolean]) return MakeBooleanWord(word != 0);
    // Zero stands for null in pointer slots. Each type gets the null word of its own kind, which
    // keeps the tag right for code that switches on it.
    if (slotType == coreTypes[kCoreString]) return word ? word | kTagString : kVmNullString;
    if (slotType == coreTypes[kCoreNamespace]) return word ? word | kTagNamespace : kVmNullNamespace;
    return word ? word | kTagObject : kVmNullObject;
}

// Converts a value to the slot's declared type and stores the raw form that ReadSlot expects. The
// type is chosen by comparing with the core types; any other type needs a null or an object that
// IsOfType accepts, and the rest throw a coercion error.
void VmRuntime::WriteSlot(VmObject* object, uint32_t slot, VmValue value) {
    TypeLayout* type = object->type;
    uint8_t* at = object->Slots() + type->slotOffsets[slot];
    TypeLayout* slotType = type->slotTypes[slot];
    uint32_t word;
    if (slotType && slotType == coreTypes[kCoreNumber]) {
        double d = ToNumber(value);
        // A double holds no pointer, so it can bypass the write barrier.
        std::memcpy(at, &d, 8);
        return;
    }
    if (!slotType) {
        word = value;
    } else if (slotType == coreTypes[kCoreObject]) {
        // An Object slot cannot hold undefined, which is what sets it apart from an untyped slot.
        word = value == kVmUndefined ? kVmNullObject : value;
    } else if (slotType == coreTypes[kCoreInt] || slotType == coreTypes[kCoreUint]) {
        // Signed and unsigned slots share the conversion since the bits are the same: -1 is stored
        // as 0xFFFFFFFF, which an unsigned slot reads back as 4294967295.
        word = static_cast<uint32_t>(ToInt32(value));
    } else if (slotType == coreTypes[kCoreBoolean]) {
        word = ToBoolean(value) ? 1 : 0;
    } else if (slotType == coreTypes[kCoreString]) {
        // Undefined becomes a null string here, not the text "undefined".
        VmString* s = ToStringOrNull(value);
        word = s ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s)) : 0;
    } else if (IsNullValue(value) || value == kVmUndefined) {
        word = 0;
    } else if ((slotType == coreTypes[kCoreNamespace] && IsNamespaceValue(value)) ||
               (IsObjectValue(value) && IsOfType(value, slotType))) {
        // The tag is dropped here and put back by ReadSlot.
        word = value & ~kVmTagMask;
    } else {
        ThrowError(ErrorClass::Type, kErrCoerce);
    }
    // The word may be a pointer, so it goes through the barrier; a plain copy could hide the
    // target from a collector that has already scanned this object.
    VmHeap::StoreWord(at, word);
}

// The nearest object on the prototype chain that has the key wins. The found flag tells a property
// that holds undefined from one that does not exist.
VmValue VmRuntime::ReadDynamic(VmObject* object, VmValue key, bool* found) {
    for (VmObject* o = object; o; o = o->prototype) {
        VmValue value;
        if (o->GetOwnProperty(this, key, &value)) {
            *found = true;
            return value;
        }
    }
    *found = false;
    return kVmUndefined;
}

namespace {

// The environment an object's dispatch number calls: its table's, or for an object made
// without one, the method's own.
MethodContext* ContextOf(VmRuntime* rt, VmObject* object, uint32_t binding) {
    uint32_t dispatch = BindingIndex(binding);
    if (object->dispatch) {
        MethodContext* context = object->dispatch->Entry(rt, dispatch);
        if (context) return context;
    }
    // Also reached when the table has no entry for this number. The layout's method list uses the
    // same numbering as the table.
    return rt->ContextFor(object->type->methods[dispatch]);
}

// Runs the operation on the receiver and the arguments copied into one block on the stack.
template <class Operation>
VmValue WithReceiver(VmRuntime* rt, VmValue receiver, int argc, const VmValue* argv, Operation operation) {
    // Computed in 64 bits so that a large argc cannot wrap the size before the stack check sees
    // it.
    uint64_t bytes = (uint64_t(argc) + 1) * sizeof(VmValue);
    // Must come before alloca, which has no way to report that the stack is exhausted.
    rt->CheckStackRoom(bytes);
    auto* words = static_cast<VmValue*>(__builtin_alloca(static_cast<size_t>(bytes)));
    words[0] = receiver;
    // Getter calls pass a null argv with argc 0, so the copy is skipped for them.
    if (argc) std::memcpy(words + 1, argv, size_t(argc) * sizeof(VmValue));
    // The block lives only as long as this frame, which is why the work is passed in as a function
    // and the words are not returned.
    return operation(words);
}

VmValue CallWithReceiver(VmRuntime* rt, MethodContext* context, VmValue receiver, int argc, const VmValue* argv) {
    return WithReceiver(rt, receiver, argc, argv, [&](VmValue* words) { return context->Call(rt, argc, words); });
}

}  // namespace

VmValue VmRuntime::InvokeMethod(MethodDescriptor* method, VmValue receiver, int argc, VmValue* argv) {
    return CallWithReceiver(this, ContextFor(method), receiver, argc, argv);
}

VmValue VmRuntime::CallValue(VmValue function, int argc, VmValue* argv) {
    // IsObjectValue is the only test made here; an object that is no function is left to its own
    // Call.
    if (!IsObjectValue(function)) ThrowError(ErrorClass::Type, kErrNotAFunction, "value");
    VmObject* object = PointerOf<VmObject>(function);
    return WithReceiver(this, kVmNull, argc, argv, [&](VmValue* words) { return object->Call(this, argc, words); });
}

VmValue VmRuntime::ConstructValue(VmValue constructor, int argc, VmValue* argv) {
    if (!IsObjectValue(constructor)) ThrowError(ErrorClass::Type, kErrNotAConstructor, "value");
    VmObject* object = PointerOf<VmObject>(constructor);
    // Slot 0 starts as null and is a placeholder: the Construct of a class or function writes the
    // new object into it. The private copy also keeps that write out of the caller's argv.
    return WithReceiver(this, kVmNull, argc, argv, [&](VmValue* words) { return object->Construct(this, argc, words); });
}

// Looks in a fixed order: declared bindings of the type, then dynamic properties along the
// prototype chain. A declared member therefore cannot be hidden by a dynamic property of the same
// name. If neither has the name, a dynamic object yields undefined and a sealed one throws.
VmValue VmRuntime::GetPropertyOf(VmValue receiver, const NameRef& name) {
    if (IsNullValue(receiver)) ThrowError(ErrorClass::Type, kErrNullAccess);
    if (receiver == kVmUndefined) ThrowError(ErrorClass::Type, kErrUndefinedAccess);
    if (!IsObjectValue(receiver)) return GetPropertyOfPrimitive(receiver, name);
    VmObject* object = PointerOf<VmObject>(receiver);
    uint32_t binding = LookupBinding(object, name);
    switch (BindingTagOf(binding)) {
        case kBindMethod:
            // Reading a method without calling it gives a function tied to this receiver, so that
            // it still has the right receiver when called later.
            return TagPointer(ContextOf(this, object, binding)->BindTo(this, receiver), kTagObject);
        case kBindVariable:
        case kBindConstant:
            return ReadSlot(object, BindingIndex(binding));
        case kBindAccessor: {
            auto* pair = AccessorPairOf(binding);
            // The pair has a setter only, so there is nothing to read.
            if (!pair->getter) ThrowError(ErrorClass::Reference, kErrWriteOnly);
            return CallWithReceiver(this, ContextOf(this, object, pair->getter), receiver, 0, nullptr);
        }
        default:
            break;
    }
    // Names in other namespaces can only be declared bindings, so they skip the dynamic search.
    if (name.name && IsPublicName(name)) {
        bool found;
        VmValue value = ReadDynamic(object, PropertyKey(name.name), &found);
        if (found) return value;
    }
    if (object->DynamicProperties()) return kVmUndefined;
    ThrowError(ErrorClass::Reference, kErrPropertyNotFound);
}

VmValue VmRuntime::GetPropertyOfPrimitive(VmValue receiver, const NameRef& name) {
    // Primitives answer through their core class: its instances' bindings, then its prototype.
    VmClass* cls = PrimitiveClass(receiver);
    // Without a class for this kind of primitive there are no members to search.
    if (!cls) return kVmUndefined;
    uint32_t binding = name.name ? FindBinding(cls->InstanceType(), name) : kBindNone;
    switch (BindingTagOf(binding)) {
        case kBindMethod:
            // The class's instance table supplies the method, since a primitive has no dispatch
            // field; the primitive itself becomes the receiver.
            return TagPointer(cls->InstanceTable()->Entry(this, BindingIndex(binding))->BindTo(this, receiver), kTagObject);
        case kBindAccessor: {
            auto* pair = AccessorPairOf(binding);
            if (!pair->getter) ThrowError(ErrorClass::Reference, kErrWriteOnly);
            MethodContext* getter = cls->InstanceTable()->Entry(this, BindingIndex(pair->getter));
            return CallWithReceiver(this, getter, receiver, 0, nullptr);
        }
        default:
            break;
    }
    if (!name.name || !IsPublicName(name)) return kVmUndefined;
    bool found;
    // The flag can be ignored, because ReadDynamic already returns undefined for a missing name.
    return ReadDynamic(cls->InstancePrototype(), PropertyKey(name.name), &found);
}

VmValue VmRuntime::CallPropertyOf(VmValue receiver, const NameRef& name, int argc, VmValue* argv) {
    if (IsObjectValue(receiver)) {
        VmObject* object = PointerOf<VmObject>(receiver);
        uint32_t binding = LookupBinding(object, name);
        // A declared method is called directly. Going through GetPropertyOf would work too but
        // would first make a bound function for it.
        if (BindingTagOf(binding) == kBindMethod)
            return CallWithReceiver(this, ContextOf(this, object, binding), receiver, argc, argv);
    }
    VmValue function = GetPropertyOf(receiver, name);
    if (!IsObjectValue(function)) {
        char* text = name.name ? name.name->ToUtf8() : nullptr;
        // The text is copied to the stack so that the heap copy can be freed before ThrowError,
        // which does not return. The array starts zeroed and at most 127 bytes are copied, so a
        // long name is cut but stays terminated.
        char copy[128] = "value";
        if (text) {
            std::strncpy(copy, text, sizeof copy - 1);
            std::free(text);
        }
        ThrowError(ErrorClass::Type, kErrNotAFunction, copy);
    }
    // The value is called on the object it was read from, as a method would be.
    VmObject* callee = PointerOf<VmObject>(function);
    return WithReceiver(this, receiver, argc, argv, [&](VmValue* words) { return callee->Call(this, argc, words); });
}

VmValue VmRuntime::ConstructPropertyOf(VmValue receiver, const NameRef& name, int argc, VmValue* argv) {
    // Checked before the property is read, since GetPropertyOf would turn the method into a bound
    // object and the difference would be lost.
    if (IsObjectValue(receiver) && BindingTagOf(LookupBinding(PointerOf<VmObject>(receiver), name)) == kBindMethod)
        ThrowError(ErrorClass::Type, kErrConstructMethod);
    VmValue constructor = GetPropertyOf(receiver, name);
    TypeLayout* classType = coreTypes[kCoreClass];
    TypeLayout* functionType = coreTypes[kCoreFunction];
    VmObject* object = IsObjectValue(constructor) ? PointerOf<VmObject>(constructor) : nullptr;
    // Only objects of a class or function type may construct. A core type that is not set up yet
    // is skipped, so it admits nothing.
    bool constructible = object && object->type &&
                         ((classType && object->type->IsSubtypeOf(classType)) ||
                          (functionType && object->type->IsSubtypeOf(functionType)));
    if (!constructible) ThrowError(ErrorClass::Type, kErrNotConstructible);
    return ConstructValue(constructor, argc, argv);
}

// Searches the object and its prototypes, but returns the scope object itself even when a
// prototype holds the name, so that later access starts from the scope. A null object means that
// the caller should try the next scope.
VmValue VmRuntime::FindScopeObject(VmValue scopeObject, const NameRef& name) {
    if (!IsObjectValue(scopeObject)) return kVmNullObject;
    bool dynamicName = name.name && IsPublicName(name);
    // The key is the same for the whole chain, so it is made once before the loop.
    VmValue key = dynamicName ? PropertyKey(name.name) : kVmUndefined;
    for (VmObject* o = PointerOf<VmObject>(scopeObject); o; o = o->prototype) {
        if (LookupBinding(o, name)) return scopeObject;
        if (dynamicName && o->HasOwnProperty(this, key)) return scopeObject;
    }
    return kVmNullObject;
}

DispatchTable* VmRuntime::DispatchTableOf(VmValue value) {
    if (IsNullValue(value)) ThrowError(ErrorClass::Type, kErrNullAccess);
    if (value == kVmUndefined) ThrowError(ErrorClass::Type, kErrUndefinedAccess);
    if (IsObjectValue(value)) {
        VmObject* object = PointerOf<VmObject>(value);
        // The table is made on first use and kept on the object, so later calls find the same one.
        if (!object->dispatch) VmHeap::Store(object->dispatch, TypeTable(object->type));
        return object->dispatch;
    }
    // Both forms of a number, word and cell, use the Number class.
    CoreType core = IsStringValue(value)      ? kCoreString
                    : IsNamespaceValue(value) ? kCoreNamespace
                    : IsBooleanValue(value)   ? kCoreBoolean
                                              : kCoreNumber;
    return TypeTable(coreTypes[core]);
}

DispatchTable* VmRuntime::TypeTable(TypeLayout* type) {
    if (!type) ThrowError(ErrorClass::Verification, kErrUnknownType);
    // A core type whose class object does not exist yet does not end the search; it falls through
    // to the table made below.
    for (int t = 0; t < kCoreTypeCount; ++t)
        if (coreTypes[t] == type)
            if (VmClass* cls = CoreClassObject(static_cast<CoreType>(t))) return cls->InstanceTable();
    // An object made outside its class (or a core type before the library made its
    // class): a table of the type alone, closing over no scope.
    ResolveLayout(type);
    // Each call that gets this far makes a new table. DispatchTableOf stores it for an object,
    // while other callers get a fresh one each time.
    DispatchTable* table = DispatchTable::New(this, type, nullptr, nullptr, type->pool ? type->pool->domain : nullptr);
    if (!table) ThrowOutOfMemory();
    return table;
}

// Writes follow the same order as reads: declared bindings first, then dynamic properties. Unlike
// a read, the dynamic step ignores the prototype chain and stores on the receiver itself, so a
// prototype shared with other objects is not changed.
void VmRuntime::SetPropertyOf(VmValue receiver, const NameRef& name, VmValue value) {
    if (IsNullValue(receiver)) ThrowError(ErrorClass::Type, kErrNullAccess);
    if (receiver == kVmUndefined) ThrowError(ErrorClass::Type, kErrUndefinedAccess);
    if (!IsObjectValue(receiver)) ThrowError(ErrorClass::Reference, kErrNotDynamic);
    VmObject* object = PointerOf<VmObject>(receiver);
    uint32_t binding = LookupBinding(object, name);
    switch (BindingTagOf(binding)) {
        case kBindVariable:
            WriteSlot(object, BindingIndex(binding), value);
            return;
        case kBindConstant:
            // No break is needed, since ThrowError does not return.
            ThrowError(ErrorClass::Reference, kErrReadOnly);
        case kBindMethod:
            ThrowError(ErrorClass::Reference, kErrAssignToMethod);
        case kBindAccessor: {
            auto* pair = AccessorPairOf(binding);
            if (!pair->setter) ThrowError(ErrorClass::Reference, kErrReadOnly);
            // The setter gets the value as its single argument, and its result is dropped.
            CallWithReceiver(this, ContextOf(this, object, pair->setter), receiver, 1, &value);
            return;
        }
        default:
            break;
    }
    ValueHashTable* table = object->DynamicProperties();
    // A sealed object has no table, and a name that is not public cannot become a dynamic
    // property; both end in the same error.
    if (!table || !name.name || !IsPublicName(name)) ThrowError(ErrorClass::Reference, kErrNotDynamic);
    object->SetOwnProperty(this, PropertyKey(name.name), value);
}

VmValue VmRuntime::DeletePropertyOf(VmValue receiver, const NameRef& name) {
    if (!IsObjectValue(receiver)) ThrowError(ErrorClass::Reference, 1120);
    VmObject* object = PointerOf<VmObject>(receiver);
    ValueHashTable* table = object->DynamicProperties();
    // Declared members cannot be deleted, and a sealed object has nothing that could be.
    if (!table || LookupBinding(object, name)) return kVmFalse;
    if (name.name && IsPublicName(name)) object->DeleteOwnProperty(this, PropertyKey(name.name));
    // Also the answer when the property was not there, so true does not prove that something was
    // removed.
    return kVmTrue;
}

VmValue VmRuntime::HasPropertyIn(VmValue nameValue, VmValue objectValue) {
    if (!IsObjectValue(objectValue)) return kVmFalse;
    VmObject* object = PointerOf<VmObject>(objectValue);
    VmString* name = ToInternedString(nameValue);
    if (!name) ThrowOutOfMemory();
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = name;
    ref.ns = publicNamespace;
    // Declared members count as well as dynamic ones, and the search below also covers the
    // prototypes.
    if (LookupBinding(object, ref)) return kVmTrue;
    bool found;
    ReadDynamic(object, PropertyKey(name), &found);
    return MakeBooleanWord(found);
}

namespace {

bool IsLoose(const VmRuntime* rt, const TypeLayout* t) {
    // A null type means untyped, which is treated here like Object and void.
    return !t || t == rt->Core(kCoreObject) || t == rt->Core(kCoreVoid);
}

// Two types one slot may hold either of.
bool Compatible(const VmRuntime* rt, const TypeLayout* a, const TypeLayout* b) {
    if (a == b) return true;
    if (IsLoose(rt, a) && IsLoose(rt, b)) return true;
    // Two different types get along only if neither is a machine type, so an integer slot and a
    // string slot cannot be merged.
    return a && b && !(a->flags & kTypeMachine) && !(b->flags & kTypeMachine);
}

}  // namespace

// Finds the type of a value that may be either of two types. The bases of a are marked, then b's
// chain is walked up to the first marked type. If C and D both extend B, then C, B and B's bases
// are marked, D is not, and B is the result.
TypeLayout* VmRuntime::CommonBase(TypeLayout* a, TypeLayout* b) {
    // After the swap a is null only if both are, and the equality test then returns null, the
    // untyped case.
    if (!a) std::swap(a, b);
    auto refuse = [&]() { ThrowError(ErrorClass::Verification, kErrIncompatibleTypes); };
    if (!Compatible(this, a, b)) refuse();
    if (a == b) return a;
    TypeLayout* nullType = coreTypes[kCoreNull];
    // Null fits any type that is not a machine type, so the other type is kept as it is.
    if (a == nullType && b && !(b->flags & kTypeMachine)) return b;
    if (b == nullType && a && !(a->flags & kTypeMachine)) return a;
    for (TypeLayout* t = a; t; t = t->base) t->flags |= kTypeMark;
    TypeLayout* result = nullptr;
    for (TypeLayout* t = b; t && !result; t = t->base)
        if (t->flags & kTypeMark) result = t;
    // The marks live in shared layouts and must go before refuse can throw; a leftover mark would
    // give a later call the wrong base.
    for (TypeLayout* t = a; t; t = t->base) t->flags &= ~kTypeMark;
    // The shared base is tested again because the walk may have ended without one, or at a type
    // that cannot stand for both.
    if (!Compatible(this, a, result) || !Compatible(this, b, result)) refuse();
    return result;
}

void VmRuntime::ResolveLayout(TypeLayout* type) {
    if (type->flags2 & kTypeResolved) return;
    // Every base and interface is resolved on its own terms first; none needs another's
    // result beyond its slots, which LayOutSlots orders itself.
    const SupertypeSet& supers = type->supertypes;
    // Entries is a hash table with gaps, so the loop runs over its capacity and skips nulls.
    for (uint32_t i = 0; i < supers.Capacity(); ++i) {
        TypeLayout* super = const_cast<TypeLayout*>(supers.Entries()[i]);
        if (super && super != type) ResolveOwnLayout(super);
    }
    ResolveOwnLayout(type);
}

// Prepares one type for use: slots, signatures of its own methods, override checks and, for a
// class, the buckets that lead from interface methods to class methods. ResolveLayout runs it on
// the supertypes first.
void VmRuntime::ResolveOwnLayout(TypeLayout* type) {
    if (type->flags2 & kTypeResolved) return;
    if (type->pool) {
        type->pool->LayOutSlots(type);
        for (uint32_t d = 0; type->methods && d < type->methodCount; ++d) {
            MethodDescriptor* method = type->methods[d];
            // Inherited methods also stand in this list, but their signatures are resolved with
            // the type that owns them.
            if (method && method->owner == type) type->pool->ResolveSignature(method);
        }
        CheckOverrides(this, type);
    }
    if (!type->IsInterface()) {
        const SupertypeSet& supers = type->supertypes;
        // Collected here first and written to the type only once every interface has passed its
        // checks.
        InterfaceBucket* pending[kInterfaceBucketCount] = {};
        for (uint32_t i = 0; i < supers.Capacity(); ++i) {
            const TypeLayout* iface = supers.Entries()[i];
            if (!iface || !iface->IsInterface()) continue;
            const BindingEntry* entries = iface->bindings.Entries();
            for (uint32_t e = 0; e < iface->bindings.Capacity(); ++e) {
                const BindingEntry& want = entries[e];
                if (!want.name) continue;
                uint32_t tag = BindingTagOf(want.binding);
                // Only methods and accessors have to be implemented by the class.
                if (tag != kBindMethod && tag != kBindAccessor) continue;
                uint32_t found = FindBindingIn(type, want.name, want.ns);
                if (!found) {
                    found = FindBindingIn(type, want.name, publicNamespace);
                    // A public method serves the interface's name too.
                    if (found && !type->bindings.Set(heap, want.name, want.ns, found)) ThrowOutOfMemory();
                }
                // The kinds must match: an interface accessor is not met by a method of the same
                // name.
                bool fits = found && BindingTagOf(found) == tag;
                if (fits && tag == kBindAccessor) {
                    auto* need = AccessorPairOf(want.binding);
                    auto* have = AccessorPairOf(found);
                    // The class may offer more than the interface asks for. A getter-only demand
                    // is met by a getter and setter pair, but a demand for both is not met by a
                    // getter alone.
                    fits = (!need->getter || have->getter) && (!need->setter || have->setter);
                }
                if (!fits) ThrowError(ErrorClass::Verification, kErrIllegalOverride);
                // Accessors are checked but get no bucket entry; the buckets hold methods only.
                if (tag != kBindMethod) continue;
                uint32_t bucket = InterfaceBucketOf(want.name);
                pending[bucket] = AddToBucket(pending[bucket], iface->methods[BindingIndex(want.binding)],
                                              BindingIndex(found));
            }
        }
        SetInterfaceBuckets(type, pending);
    }
    // Set last, so that a type whose checks threw is not taken for a resolved one by the next
    // call.
    type->flags2 |= kTypeResolved;
}

// Appends one pair and returns the record, which may have moved; the caller must store the result
// because the old record is freed when it grows. Capacity starts at 2 and doubles.
InterfaceBucket* VmRuntime::AddToBucket(InterfaceBucket* record, const MethodDescriptor* method, uint32_t dispatch) {
    if (!record || record->count == record->capacity) {
        uint32_t capacity = record ? record->capacity * 2 : 2;
        // The struct already contains one entry, so capacity 4 adds room for three more.
        auto* grown = static_cast<InterfaceBucket*>(heap.AllocWithExtra(
            sizeof(InterfaceBucket), size_t(capacity - 1) * sizeof(InterfaceBucket::Entry), kVmBlockScanned));
        if (!grown) ThrowOutOfMemory();
        grown->capacity = capacity;
        if (record) {
            grown->count = record->count;
            // Copied through the barrier because the entries hold pointers to methods.
            VmHeap::StoreRange(grown->entries, record->entries, record->count * sizeof(InterfaceBucket::Entry));
            heap.FreeObject(record);
        }
        record = grown;
    }
    VmHeap::Store(record->entries[record->count].interfaceMethod, method);
    record->entries[record->count].dispatch = dispatch;
    ++record->count;
    return record;
}

void VmRuntime::SetInterfaceBuckets(TypeLayout* type, InterfaceBucket* const pending[kInterfaceBucketCount]) {
    for (uint32_t b = 0; b < kInterfaceBucketCount; ++b) {
        InterfaceBucket* record = pending[b];
        if (!record) continue;
        type->flags |= kTypeHasInterfaceTable;
        bool one = true;
        // Compares each entry with the first. Dispatch numbers 5, 5, 5 need no search at call
        // time, while 5, 5, 8 keep the record.
        for (uint32_t i = 1; i < record->count; ++i) one = one && record->entries[i].dispatch == record->entries[0].dispatch;
        if (one) {
            // One class method serves every interface method of the bucket.
            type->interfaceBuckets[b] = (record->entries[0].dispatch << 3) | kBindMethod;
            // The type now holds the dispatch number itself, shifted above the three tag bits, so
            // nothing refers to the record any more.
            heap.FreeObject(record);
        } else {
            // Blocks are 8-byte aligned, so the low three bits of the address are free for the
            // tag. The barrier is needed because this word keeps the record alive.
            VmHeap::StoreWord(&type->interfaceBuckets[b],
                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)) | kBindInterface);
        }
    }
}

// Turns a value used as a property name into a public qualified name. A leading @ marks an
// attribute and is cut off: for "@id" the substring starts at 1 with length 2 and gives "id". The
// text * becomes a null name, which means any name, and "@*" means any attribute.
void VmRuntime::NameFromValue(VmValue value, NameRef* out) {
    *out = NameRef();
    out->flags = kNameQualified;
    out->ns = publicNamespace;
    VmString* name;
    if (IsStringValue(value) && PointerOf<VmString>(value)->CharAt(0) == u'@') {
        VmString* s = PointerOf<VmString>(value);
        out->flags |= kNameAttribute;
        name = Intern(Substring(s, 1, static_cast<int32_t>(s->Length()) - 1));
    } else {
        // Numbers come out as their decimal text, which caches an index.
        name = ToInternedString(value);
    }
    if (!name) ThrowOutOfMemory();
    out->name = name == fixedStrings[kStrStar] ? nullptr : name;
}

VmValue VmRuntime::GetIndex(VmValue receiver, uint32_t index) {
    VmValue own;
    if (IsObjectValue(receiver) && PointerOf<VmObject>(receiver)->GetOwnIndex(index, &own)) return own;
    // Digits come out last first, so 207 is written as 702 and then reversed. The largest index,
    // 4294967295, has ten digits and fits. The do loop still writes one digit for index 0.
    char16_t text[12];
    size_t n = 0;
    do text[n++] = static_cast<char16_t>('0' + index % 10); while (index /= 10);
    for (size_t i = 0; i < n / 2; ++i) std::swap(text[i], text[n - 1 - i]);
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = InternUtf16(text, n);
    ref.ns = publicNamespace;
    if (!ref.name) ThrowOutOfMemory();
    return GetPropertyOf(receiver, ref);
}

void VmRuntime::SetIndex(VmValue receiver, uint32_t index, VmValue value) {
    // False means that the object has no fast path for this index, and the write then takes the
    // same route as a named property.
    if (IsObjectValue(receiver) && PointerOf<VmObject>(receiver)->SetOwnIndex(this, index, value)) return;
    VmValue asValue = UintToValue(index);
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = ToInternedString(asValue);
    ref.ns = publicNamespace;
    if (!ref.name) ThrowOutOfMemory();
    SetPropertyOf(receiver, ref, value);
}

// Moves a cursor made of an object and an index, both updated in place. When an object has no more
// entries, the walk goes on with its prototype from index 0. At the end the object is null. Names
// are not compared between objects, so one held by both an object and its prototype can come up
// twice.
bool VmRuntime::NextEnumeration(VmObject** object, uint32_t* index) {
    while (*object) {
        uint32_t next = (*object)->NextEnumerationIndex(*index);
        if (next) {
            *index = next;
            return true;
        }
        *object = (*object)->prototype;
        *index = 0;
    }
    return false;
}

VmValue VmRuntime::EnumerationName(VmObject* object, uint32_t index) {
    // Index 0 means that no entry was reached, so the object is not asked and may even be null.
    return index ? object->EnumerationNameAt(this, index) : kVmUndefined;
}

VmValue VmRuntime::EnumerationValue(VmObject* object, uint32_t index) {
    return index ? object->EnumerationValueAt(index) : kVmUndefined;
}

}  // namespace qvx
