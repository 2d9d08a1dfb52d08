/*
 * Turns the bytes of a bytecode file into a ScriptPool in a single forward pass. Parse checks the
 * version, copies the bytes and then runs the section readers in file order over one shared
 * PoolReader, so each reader must consume exactly its own section for the next to start in the
 * right place. Later sections refer by index to tables filled by earlier ones, and bulky entries
 * such as names, signatures and code are kept as positions in the copy. ReadTraits is shared by
 * instances, classes, scripts and activations. Types are defined in a separate domain layer, and
 * an error in any section unwinds to the frame in Parse.
 */
#include "vm/PoolParser.h"

#include <cstring>

#include "vm/PoolReader.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

constexpr uint32_t kVersionWord = 0x002E0010;  // minor 16, major 46
// Used by ReadClasses when no native record gives a size for the class object.
constexpr uint32_t kPlainClassObjectSize = sizeof(VmObject) + 16;

// Parse builds this as an aggregate, so the order of the fields must match its initializer list.
// It owns nothing: each pointer is borrowed for the length of one parse.
struct Parser {
    VmRuntime* rt;
    VmHeap* heap;
    ScriptPool* pool;
    PoolReader* in;
    // The three tables may be null and each ends at a negative index. Without this one a method
    // flagged native is an error, while the other two are simply skipped.
    const NativeMethodRecord* nativeMethods;
    const NativeClassRecord* nativeClasses;
    const NativeScriptRecord* nativeScripts;

    [[noreturn]] void Fail() { in->Fail(); }
    [[noreturn]] void Error(int number) { rt->ThrowError(ErrorClass::Verification, number); }
    [[noreturn]] void Error(int number, uint32_t a) { rt->ThrowErrorInts(ErrorClass::Verification, number, a); }
    [[noreturn]] void Error(int number, uint32_t a, uint32_t b) {
        rt->ThrowErrorInts(ErrorClass::Verification, number, a, b);
    }

    // A count of 0 still allocates one element, so a null result means that the allocation failed
    // and empty tables need no special case.
    template <typename T>
    T* Array(uint32_t count) {
        auto* p = static_cast<T*>(heap->AllocArray(count ? count : 1, sizeof(T), kVmBlockScanned));
        if (!p) Fail();
        return p;
    }

    // Index 0 passes here, because several fields use it for "none"; CheckRequired is for the
    // places where an entry must be named.
    void CheckIndex(uint32_t index, uint32_t count) {
        if (index >= count) Error(kErrPoolIndex, index, count);
    }
    void CheckRequired(uint32_t index, uint32_t count) {
        if (index == 0 || index >= count) Error(kErrPoolIndex, index, count);
    }

    // Table counts: entries 1 to n-1 follow; 0 and 1 are both empty.
    uint32_t TableCount() {
        // Keeping entry 0 in an empty table matters to CheckIndex: with a count of 0 even the
        // index 0 would be rejected. A stored count of 3 gives entries 1 and 2.
        uint32_t n = in->Count();
        return n ? n : 1;
    }

    void ReadConstants();
    void ReadMethods();
    void ReadMetadata();
    void ReadInstances();
    void ReadClasses();
    void ReadScripts();
    void ReadBodies();

    MethodDescriptor* TakeInitializer(uint32_t methodIndex, TypeLayout* owner);
    TypeLayout* ResolveBase(uint32_t nameIndex);
    void ReadTraits(TypeLayout* type, uint32_t count, bool foreignSlots);
    void BindMethodTrait(TypeLayout* type, VmString* name, VmNamespace* ns, uint8_t kind, uint8_t attrs,
                         MethodDescriptor* method, uint32_t* pendingCount, uint32_t* pendingDispatch,
                         MethodDescriptor** pendingMethods);
    VmString* DollarName(VmString* name);
};

// The tables are read in dependency order: namespaces refer to strings, namespace sets to
// namespaces, and names to all three. Each index can therefore be checked against a table that is
// already complete.
void Parser::ReadConstants() {
    pool->intCount = TableCount();
    VmHeap::Store(pool->ints, Array<int32_t>(pool->intCount));
    for (uint32_t i = 1; i < pool->intCount; ++i) pool->ints[i] = static_cast<int32_t>(in->U32());

    pool->uintCount = TableCount();
    VmHeap::Store(pool->uints, Array<uint32_t>(pool->uintCount));
    for (uint32_t i = 1; i < pool->uintCount; ++i) pool->uints[i] = in->U32();

    pool->doubleCount = TableCount();
    VmHeap::Store(pool->doubles, Array<VmValue>(pool->doubleCount));
    for (uint32_t i = 1; i < pool->doubleCount; ++i) {
        VmHeap::Store(pool->doubles[i], rt->NewDouble(in->D64()));
        if (!pool->doubles[i]) Fail();
    }

    pool->stringCount = TableCount();
    VmHeap::Store(pool->strings, Array<VmString*>(pool->stringCount));
    for (uint32_t i = 1; i < pool->stringCount; ++i) {
        uint32_t size = in->U30();
        const uint8_t* text = in->Bytes(size);
        VmString* s = rt->InternUtf8(text, size);
        if (!s) Fail();
        s->MakePermanent();
        VmHeap::Store(pool->strings[i], s);
    }

    pool->nsCount = TableCount();
    VmHeap::Store(pool->namespaces, Array<VmNamespace*>(pool->nsCount));
    for (uint32_t i = 1; i < pool->nsCount; ++i) {
        uint8_t kind = in->U8();
        uint32_t stringIndex = in->U30();
        // String index 0 is legal for a namespace: the branches below turn it into an empty string
        // for a private one and into an undefined URI for the other kinds.
        CheckIndex(stringIndex, pool->stringCount);
        NamespaceKind nsKind;
        switch (kind) {
            case 0x08: case 0x16: nsKind = kNsPublic; break;
            case 0x17: nsKind = kNsPackageInternal; break;
            case 0x18: nsKind = kNsProtected; break;
            case 0x19: nsKind = kNsExplicit; break;
            case 0x1A: nsKind = kNsStaticProtected; break;
            case 0x05: nsKind = kNsPrivate; break;
            default: Error(kErrBadKind, i);
        }
        VmNamespace* ns;
        // Private namespaces are created afresh for each entry instead of being interned, so two
        // entries with the same text are not looked up as one.
        if (nsKind == kNsPrivate) {
            ns = rt->NewPrivateNamespace(stringIndex ? pool->strings[stringIndex] : rt->Fixed(VmRuntime::kStrEmpty));
        } else if (stringIndex == 0) {
            ns = rt->InternNamespace(nsKind, rt->Fixed(VmRuntime::kStrUndefined), kVmUndefined);
        } else {
            VmString* uri = pool->strings[stringIndex];
            // An empty URI gets the empty string as its prefix; for any other URI the prefix stays
            // undefined.
            VmValue prefix = uri->Length() == 0 ? rt->StringValue(rt->Fixed(VmRuntime::kStrEmpty)) : kVmUndefined;
            ns = rt->InternNamespace(nsKind, uri, prefix);
        }
        if (!ns) Fail();
        VmHeap::Store(pool->namespaces[i], ns);
    }

    pool->nssetCount = TableCount();
    VmHeap::Store(pool->nssets, Array<NamespaceSet*>(pool->nssetCount));
    for (uint32_t i = 1; i < pool->nssetCount; ++i) {
        uint32_t m = in->Count();
        // The members follow the set in the same block. Count has limited m to the bytes that
        // remain, which also bounds the size of this allocation.
        auto* set = static_cast<NamespaceSet*>(
            heap->AllocWithExtra(sizeof(NamespaceSet), size_t(m) * sizeof(VmNamespace*), kVmBlockScanned));
        if (!set) Fail();
        set->count = m;
        for (uint32_t k = 0; k < m; ++k) {
            uint32_t nsIndex = in->U30();
            // Tested before the range check so that index 0, which CheckIndex would let through,
            // gets its own error.
            if (nsIndex == 0) Error(kErrNotANamespace);
            CheckIndex(nsIndex, pool->nsCount);
            VmHeap::Store(set->items[k], pool->namespaces[nsIndex]);
        }
        VmHeap::Store(pool->nssets[i], set);
    }

    pool->nameCount = TableCount();
    VmHeap::Store(pool->namePositions, Array<uint32_t>(pool->nameCount));
    for (uint32_t i = 1; i < pool->nameCount; ++i) {
        // Only the position of the kind byte is kept, and DecodeName works from the index later.
        // The operands are still read here, both to check their indices and to move the reader to
        // the next name.
        pool->namePositions[i] = in->Position();
        uint8_t kind = in->U8();
        switch (kind) {
            case kNameKindQName:
            case kNameKindQNameA:
                // The reads happen in file order, namespace before string. Zero is accepted for
                // both at this point; code that needs a complete name, such as ReadTraits, tests
                // for that itself.
                CheckIndex(in->U30(), pool->nsCount);
                CheckIndex(in->U30(), pool->stringCount);
                break;
            case kNameKindRtqName:
            case kNameKindRtqNameA:
                CheckIndex(in->U30(), pool->stringCount);
                break;
            case kNameKindRtqNameL:
            // These kinds have no operands, so nothing is consumed after the kind byte.
            case kNameKindRtqNameLA:
                break;
            case kNameKindMultiname:
            case kNameKindMultinameA:
                CheckIndex(in->U30(), pool->stringCount);
                CheckRequired(in->U30(), pool->nssetCount);
                break;
            case kNameKindMultinameL:
            case kNameKindMultinameLA:
                CheckRequired(in->U30(), pool->nssetCount);
                break;
            default:
                Error(kErrBadKind, i);
        }
    }
}

// Creates one descriptor per method and steps over its signature without resolving it, since the
// classes that the types may name are read later. Owner, dispatch number and code are filled in by
// TakeInitializer, BindMethodTrait and ReadBodies.
void Parser::ReadMethods() {
    pool->methodCount = in->Count();
    VmHeap::Store(pool->methods, Array<MethodDescriptor*>(pool->methodCount));
    for (uint32_t i = 0; i < pool->methodCount; ++i) {
        uint32_t paramCount = in->Count();
        // Points at the return type, with the parameter types directly after it.
        uint32_t signaturePosition = in->Position();
        in->U30();  // return type
        for (uint32_t k = 0; k < paramCount; ++k) in->U30();
        in->U30();  // name, unused by the runtime
        uint8_t flags = in->U8();
        uint32_t optionalCount = 0, optionalPosition = 0;
        if (flags & kMethodHasOptional) {
            optionalCount = in->U30();
            // More defaults than parameters could not be matched to anything, so the file is
            // refused before the list is read.
            if (optionalCount > paramCount) Fail();
            optionalPosition = in->Position();
            for (uint32_t k = 0; k < optionalCount; ++k) {
                // Each default is a value index followed by a kind byte. Neither is checked here;
                // optionalPosition lets them be read again.
                in->U30();
                in->U8();
            }
        }
        if (flags & kMethodHasParamNames)
            for (uint32_t k = 0; k < paramCount; ++k) in->U30();
        const NativeMethodRecord* native = nullptr;
        if (flags & kMethodNative) {
            if (!nativeMethods) Error(kErrNativeWithoutTables);
            // The search runs to the end of the table without stopping at a match, so if two
            // records carry the same method index the later one is used.
            for (const NativeMethodRecord* r = nativeMethods; r->methodIndex >= 0; ++r)
                if (static_cast<uint32_t>(r->methodIndex) == i) native = r;
            if (!native) Error(kErrNoSuchMethod, i);
        }
        auto* method = static_cast<MethodDescriptor*>(heap->Allocate(sizeof(MethodDescriptor), kVmBlockScanned));
        if (!method) Fail();
        VmHeap::Store(method->pool, pool);
        method->index = i;
        // kMethodIsNative is added when a record was found, and ReadBodies relies on it to refuse
        // bytecode for such a method.
        method->flags = flags | (native ? kMethodIsNative : 0);
        method->paramCount = paramCount;
        method->optionalCount = optionalCount;
        method->signaturePosition = signaturePosition;
        method->optionalPosition = optionalPosition;
        method->native = native;
        method->receiverType = nullptr;
        VmHeap::Store(pool->methods[i], method);
    }
}

// Records where each metadata entry starts and skips its items, two numbers apiece. The name index
// is checked now because ReadTraits later uses it to index the string table without another check.
void Parser::ReadMetadata() {
    pool->metadataCount = in->Count();
    VmHeap::Store(pool->metadataPositions, Array<uint32_t>(pool->metadataCount));
    for (uint32_t i = 0; i < pool->metadataCount; ++i) {
        pool->metadataPositions[i] = in->Position();
        CheckRequired(in->U30(), pool->stringCount);
        uint32_t items = in->Count();
        for (uint32_t k = 0; k < items; ++k) {
            in->U30();
            in->U30();
        }
    }
}

// Claims a method as the initializer of a layout. Setting the owner makes a second claim fail, and
// BindMethodTrait refuses an owned method too, so callers do this before ReadTraits to keep an
// initializer from also being bound as a trait.
MethodDescriptor* Parser::TakeInitializer(uint32_t methodIndex, TypeLayout* owner) {
    MethodDescriptor* method = pool->Method(methodIndex);
    if (method->owner) Error(kErrInitializerOwned, methodIndex, 0);
    VmHeap::Store(method->owner, owner);
    method->flags |= kMethodInitializer;
    return method;
}

// Name index 0 stands for a type without a base and gives null.
TypeLayout* Parser::ResolveBase(uint32_t nameIndex) {
    return nameIndex ? pool->ResolveType(nameIndex, false) : nullptr;
}

// Builds the name of a class object's layout from that of its instances: "Point" becomes "Point$".
// A failure to join or to intern ends in the same error.
VmString* Parser::DollarName(VmString* name) {
    VmString* dollar = rt->Concat(name, rt->OneChar('$'));
    VmString* interned = dollar ? rt->Intern(dollar) : nullptr;
    if (!interned) Fail();
    return interned;
}

// Claims the method for this type, chooses its dispatch number and records its binding. The method
// is only queued here, because the size of the type's method table is not known until ReadTraits
// has seen every trait. The type's base, flags and protected namespace must already be set.
void Parser::BindMethodTrait(TypeLayout* type, VmString* name, VmNamespace* ns, uint8_t kind, uint8_t attrs,
                             MethodDescriptor* method, uint32_t* pendingCount, uint32_t* pendingDispatch,
                             MethodDescriptor** pendingMethods) {
    // A method can be bound once only. The owner test also catches one that TakeInitializer has
    // already claimed.
    if (method->flags & kMethodBound || method->owner) Fail();
    method->flags |= kMethodBound;
    VmHeap::Store(method->owner, type);
    // Attribute 0x10 marks the trait final and 0x20 marks it as an override. In a final type each
    // method becomes final whatever its attributes say.
    if ((attrs & 0x10) || (type->flags & kTypeFinal)) method->flags |= kMethodFinal;
    if (attrs & 0x20) method->flags |= kMethodOverride;

    // Look the name up in the base, a protected name under the base's protected namespace.
    uint32_t inherited = kBindNone;
    if (type->base) {
        VmNamespace* baseNs = ns;
        if (type->protectedNamespace && ns == type->protectedNamespace && type->base->protectedNamespace)
            baseNs = type->base->protectedNamespace;
        inherited = rt->FindBindingIn(type->base, name, baseNs);
    }
    bool isOverride = (attrs & 0x20) != 0;
    uint32_t dispatch;
    // The override attribute has to agree with what the base holds: hiding an inherited name
    // without it is an error, and so is setting it when there is nothing to override. An override
    // takes over the inherited dispatch number, so calls made through the base reach the new
    // method; a new method takes the next free number.
    if (inherited) {
        bool sameKind = false;
        uint32_t overridden = 0;
        if (kind == kTraitMethod && BindingTagOf(inherited) == kBindMethod) {
            sameKind = true;
            overridden = inherited;
        } else if (kind != kTraitMethod && BindingTagOf(inherited) == kBindAccessor) {
            auto* pair = AccessorPairOf(inherited);
            overridden = kind == kTraitGetter ? pair->getter : pair->setter;
            sameKind = overridden != 0;
        }
        if (!sameKind || !isOverride) Error(kErrIllegalOverride);
        dispatch = BindingIndex(overridden);
    } else {
        if (isOverride) Error(kErrIllegalOverride);
        dispatch = type->methodCount++;
    }
    method->dispatchNumber = dispatch;
    // At most one entry is queued per trait, so arrays sized by the trait count cannot overflow.
    pendingDispatch[*pendingCount] = dispatch;
    VmHeap::Store(pendingMethods[*pendingCount], method);
    ++*pendingCount;

    uint32_t own = type->bindings.Find(name, ns);
    if (kind == kTraitMethod) {
        if (own) Fail();
        // The low three bits of a binding hold its tag and the rest the number: dispatch number 5
        // is stored as 40 combined with kBindMethod.
        if (!type->bindings.Set(*heap, name, ns, (dispatch << 3) | kBindMethod)) Fail();
        return;
    }
    AccessorPair* pair;
    if (own) {
        // The other half of an accessor declared in this layout.
        if (BindingTagOf(own) != kBindAccessor) Fail();
        pair = AccessorPairOf(own);
        uint32_t half = kind == kTraitGetter ? pair->getter : pair->setter;
        // A half copied from the base may be overridden; one declared here twice may not.
        if (half && !inherited) Fail();
    } else {
        pair = static_cast<AccessorPair*>(heap->Allocate(sizeof(AccessorPair), 0));
        if (!pair) Fail();
        // Starting from a copy of the inherited pair keeps the other half usable. When only the
        // getter is overridden, the setter still leads to the base's dispatch number.
        if (inherited && BindingTagOf(inherited) == kBindAccessor)
            *pair = *AccessorPairOf(inherited);
        if (!type->bindings.Set(*heap, name, ns, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pair)) | kBindAccessor))
            Fail();
    }
    (kind == kTraitGetter ? pair->getter : pair->setter) = (dispatch << 3) | kBindMethod;
}

// Reads count traits into the type's bindings, slot declarations and method table. Methods and
// accessors go through BindMethodTrait; everything else takes a slot numbered after those of the
// base. With foreignSlots set, the slot numbers in the file are ignored. Callers must have set the
// type's pool, flags, protected namespace and initializer first.
void Parser::ReadTraits(TypeLayout* type, uint32_t count, bool foreignSlots) {
    auto* pendingDispatch = Array<uint32_t>(count);
    auto* pendingMethods = Array<MethodDescriptor*>(count);
    uint32_t pendingCount = 0;
    VmHeap::Store(type->slotDeclarations, Array<SlotDeclaration>(count));
    type->slotDeclarationCount = 0;
    uint32_t baseSlots = type->base ? type->base->slotCount : 0;
    uint32_t nextSlot = baseSlots;
    VmString* marker = rt->Fixed(VmRuntime::kStrMarker);

    for (uint32_t t = 0; t < count; ++t) {
        uint32_t nameIndex = in->U30();
        CheckRequired(nameIndex, pool->nameCount);
        NameRef name;
        pool->DecodeName(nameIndex, &name);
        // A trait declares exactly one name, so a name whose namespace or text is missing or left
        // open until run time is rejected.
        if (!name.IsQualified() || !name.name || !name.ns) Error(kErrBadKind, nameIndex);
        uint8_t kindByte = in->U8();
        // The low four bits are the kind and the high four the attributes. A byte of 0x61 gives
        // kind 1 with attributes 0x60, an override that is followed by metadata.
        uint8_t kind = kindByte & 0x0F;
        uint8_t attrs = kindByte & 0xF0;
        if (kind > kTraitConst) Error(kErrBadTraitKind, kind);

        bool isMarked = false;
        // Has to be called after the trait's own operands, because the metadata list comes after
        // them. Without attribute 0x40 there is no list and nothing is consumed.
        auto readMetadata = [&]() {
            if (!(attrs & 0x40)) return;
            uint32_t n = in->Count();
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t meta = in->U30();
                CheckIndex(meta, pool->metadataCount);
                // A second reader visits the metadata entry so that the main one keeps its place
                // in the trait.
                PoolReader at(rt, pool->bytes, pool->length, pool->metadataPositions[meta]);
                // Compares pointers rather than text, which relies on both strings being interned.
                if (pool->strings[at.U30()] == marker) isMarked = true;
            }
        };

        if (kind == kTraitMethod || kind == kTraitGetter || kind == kTraitSetter) {
            in->U30();  // dispatch id: always taken as 0
            MethodDescriptor* method = pool->Method(in->U30());
            readMetadata();
            BindMethodTrait(type, name.name, name.ns, kind, attrs, method, &pendingCount, pendingDispatch,
                            pendingMethods);
            if (isMarked) method->flags |= kMethodMarked;
            continue;
        }

        uint32_t slotId = in->U30();
        SlotDeclaration decl = {};
        // Class traits count as constants as well, so both kinds get a kBindConstant binding
        // below.
        decl.constant = kind == kTraitConst || kind == kTraitClass;
        if (kind == kTraitSlot || kind == kTraitConst) {
            decl.typeName = in->U30();
            CheckIndex(decl.typeName, pool->nameCount);
            decl.valueIndex = in->U30();
            // The kind byte is present only when the value index is not 0; reading it regardless
            // would shift everything that follows.
            if (decl.valueIndex) decl.valueKind = in->U8();
        } else if (kind == kTraitClass) {
            decl.classIndex = in->U30();
            pool->Class(decl.classIndex);
            decl.isClass = true;
        } else {
            // A function trait leaves the declaration without a type or value and becomes a
            // variable slot below.
            pool->Method(in->U30());  // function
        }
        readMetadata();
        // The file's numbers cannot account for slots declared by a base from another file, so
        // each trait simply takes the next number after the base.
        if (foreignSlots) slotId = 0;
        uint32_t slot;
        // Slot ids in the file start at 1 and 0 asks for the next free slot. With two base slots,
        // id 0 takes slot 2, id 6 then takes slot 5 and moves nextSlot to 6, and another id 0
        // takes slot 6.
        if (slotId == 0) {
            slot = nextSlot++;
        } else {
            slot = slotId - 1;
            if (slotId > nextSlot) nextSlot = slotId;
        }
        // An explicit id may not reach into the slots of the base: with two base slots, id 2 means
        // slot 1 and is refused.
        if (slot < baseSlots) Error(kErrIllegalOverride);
        if (type->bindings.Find(name.name, name.ns)) Fail();
        uint32_t binding = (slot << 3) | (decl.constant ? kBindConstant : kBindVariable);
        if (!type->bindings.Set(*heap, name.name, name.ns, binding)) Fail();
        decl.slot = slot;
        type->slotDeclarations[type->slotDeclarationCount++] = decl;
    }
    if (nextSlot > type->slotCount) type->slotCount = nextSlot;

    // Methods by dispatch number: the base's, then this layout's own.
    VmHeap::Store(type->methods, Array<MethodDescriptor*>(type->methodCount));
    if (type->base && type->base->methods)
        std::memcpy(type->methods, type->base->methods, type->base->methodCount * sizeof(MethodDescriptor*));
    // Runs after the copy so that overrides replace the inherited entries. With five base methods,
    // an override of number 2 lands on entry 2 and the first new method on entry 5.
    for (uint32_t i = 0; i < pendingCount; ++i) type->methods[pendingDispatch[i]] = pendingMethods[i];
    heap->FreeObject(pendingDispatch);
    heap->FreeObject(pendingMethods);
}

// Whether some base that declares slots comes from another file.
bool ForeignSlots(const TypeLayout* base, const ScriptPool* pool) {
    // The whole chain is walked, because a foreign base can sit behind one from this file. Foreign
    // bases that declare no slots are passed over, and a null base gives false.
    for (const TypeLayout* t = base; t; t = t->base)
        if (t->pool != pool && t->slotDeclarationCount > 0) return true;
    return false;
}

// Builds the layout of each class's instances: the header is read and checked first, then the
// layout is created, then its traits are read into it. The class and static initializer tables are
// sized here too but are filled by ReadClasses.
void Parser::ReadInstances() {
    pool->classCount = in->Count();
    VmHeap::Store(pool->instances, Array<TypeLayout*>(pool->classCount));
    VmHeap::Store(pool->classes, Array<TypeLayout*>(pool->classCount));
    VmHeap::Store(pool->staticInitializers, Array<MethodDescriptor*>(pool->classCount));
    for (uint32_t c = 0; c < pool->classCount; ++c) {
        uint32_t nameIndex = in->U30();
        CheckRequired(nameIndex, pool->nameCount);
        NameRef name;
        pool->DecodeName(nameIndex, &name);
        if (!name.IsQualified() || !name.name || !name.ns) Error(kErrBadKind, nameIndex);
        TypeLayout* base = ResolveBase(in->U30());
        uint8_t flags = in->U8();
        bool isInterface = (flags & 0x04) != 0;
        if (base) {
            if ((base->flags & kTypeFinal) || base == rt->Core(kCoreClass) || base == rt->Core(kCoreFunction))
                Error(kErrBadBase);
            // An interface can neither be a base nor have one. It extends others through its
            // interface list, which is read below.
            if (base->IsInterface()) Error(kErrInterfaceBase);
            if (isInterface) Error(kErrInterfaceBase);
        }
        VmNamespace* protectedNs = nullptr;
        if (flags & 0x08) {
            uint32_t nsIndex = in->U30();
            CheckIndex(nsIndex, pool->nsCount);
            protectedNs = pool->namespaces[nsIndex];
        }
        uint32_t interfaceCount = in->Count();
        auto* interfaces = Array<TypeLayout*>(interfaceCount);
        for (uint32_t k = 0; k < interfaceCount; ++k) {
            uint32_t ifaceName = in->U30();
            CheckRequired(ifaceName, pool->nameCount);
            TypeLayout* iface = pool->ResolveType(ifaceName, false);
            if (!iface || !iface->IsInterface()) Error(kErrNotAnInterface);
            VmHeap::Store(interfaces[k], iface);
        }
        uint32_t initIndex = in->U30();
        uint32_t traitCount = in->Count();

        TypeLayout* type = rt->NewTypeLayout(base, name.ns, name.name, traitCount, interfaceCount);
        if (!type) Fail();
        VmHeap::Store(type->pool, pool);
        VmHeap::Store(type->protectedNamespace, protectedNs);
        VmHeap::Store(type->interfaces, interfaces);
        type->interfaceCount = interfaceCount;
        // This bit works in reverse: set, it means that instances are not dynamic. Flags of 0x09
        // describe a non-dynamic class with a protected namespace, and flags of 0 a dynamic one
        // without.
        if (!(flags & 0x01)) type->flags |= kTypeDynamic;
        if (flags & 0x02) type->flags |= kTypeFinal;
        if (isInterface) type->flags |= kTypeInterface;
        for (uint32_t k = 0; k < interfaceCount; ++k) {
            // Each interface with the interfaces it extends, once.
            const SupertypeSet& supers = interfaces[k]->supertypes;
            for (uint32_t e = 0; e < supers.Capacity(); ++e)
                if (supers.Entries()[e] && !type->supertypes.Add(*heap, supers.Entries()[e])) Fail();
        }
        VmHeap::Store(type->initializer, TakeInitializer(initIndex, type));
        type->traitsPosition = in->Position();
        ReadTraits(type, traitCount, ForeignSlots(base, pool));
        // Tested after the traits, when the number of declared slots is known. Methods and
        // accessors do not count towards it.
        if (isInterface && type->slotDeclarationCount > 0) Error(kErrInterfaceSlots);

        const NativeClassRecord* native = nullptr;
        for (const NativeClassRecord* r = nativeClasses; r && r->classIndex >= 0; ++r)
            if (static_cast<uint32_t>(r->classIndex) == c) native = r;
        // The size comes from the native record if there is one, else from a base larger than a
        // plain object, else from VmObject. A script class derived from a native class of 48 bytes
        // thus also gets 48, leaving room for the native fields.
        if (native) type->instanceSize = native->instanceSize;
        else if (base && base->instanceSize > sizeof(VmObject)) type->instanceSize = base->instanceSize;
        else type->instanceSize = sizeof(VmObject);

        // While there is no core object type, the first class without a base becomes the root;
        // interfaces are left out because they have no base either.
        if (!base && !isInterface && !rt->Core(kCoreObject)) rt->SetRootType(type);
        // Defining each type as soon as it is built lets later classes look it up. If the name is
        // already found, the earlier type keeps it and this one is reached through the pool's
        // table.
        if (!pool->domain->FindType(type->name, type->ns) && !pool->domain->Define(*heap, type)) Fail();
        VmHeap::Store(pool->instances[c], type);
    }
}

// Builds the layout of each class object, which holds the static members and derives from the core
// class type. It needs the instance layouts for their names, and on the first file it depends on
// BindCoreTypes having run after ReadInstances.
void Parser::ReadClasses() {
    for (uint32_t c = 0; c < pool->classCount; ++c) {
        TypeLayout* instance = pool->instances[c];
        uint32_t initIndex = in->U30();
        uint32_t traitCount = in->Count();
        TypeLayout* classOfClasses = rt->Core(kCoreClass);
        TypeLayout* type = rt->NewTypeLayout(classOfClasses, instance->ns, DollarName(instance->name), traitCount, 0);
        if (!type) Fail();
        VmHeap::Store(type->pool, pool);
        VmHeap::Store(type->instanceLayout, instance);
        type->flags |= kTypeDynamic | kTypeFinal;
        VmHeap::Store(type->initializer, TakeInitializer(initIndex, type));
        type->initializer->flags |= kMethodInterpretOnly;
        VmHeap::Store(pool->staticInitializers[c], type->initializer);
        type->traitsPosition = in->Position();
        ReadTraits(type, traitCount, ForeignSlots(classOfClasses, pool));
        const NativeClassRecord* native = nullptr;
        for (const NativeClassRecord* r = nativeClasses; r && r->classIndex >= 0; ++r)
            if (static_cast<uint32_t>(r->classIndex) == c) native = r;
        // A record whose classSize is 0 falls back to the plain size, just as a class without a
        // record does.
        type->instanceSize = native && native->classSize ? native->classSize : kPlainClassObjectSize;
        if (native) type->classFactory = native->factory;
        VmHeap::Store(pool->classes[c], type);
        // Raised after the entry is stored, so it counts the entries of the table that are
        // complete, even if a later class fails.
        pool->classesRead = c + 1;
    }
}

// Gives each script a layout derived from the core object type. They all share one fixed name and
// are not defined in the domain, so a script is found by its index.
void Parser::ReadScripts() {
    pool->scriptCount = in->Count();
    VmHeap::Store(pool->scripts, Array<TypeLayout*>(pool->scriptCount));
    VmHeap::Store(pool->scriptInitializers, Array<MethodDescriptor*>(pool->scriptCount));
    for (uint32_t s = 0; s < pool->scriptCount; ++s) {
        uint32_t initIndex = in->U30();
        uint32_t traitCount = in->Count();
        TypeLayout* root = rt->Core(kCoreObject);
        TypeLayout* type = rt->NewTypeLayout(root, rt->PublicNamespace(), rt->Fixed(VmRuntime::kStrScriptName),
                                             traitCount, 0);
        if (!type) Fail();
        VmHeap::Store(type->pool, pool);
        type->flags |= kTypeDynamic | kTypeFinal;
        VmHeap::Store(type->initializer, TakeInitializer(initIndex, type));
        type->initializer->flags |= kMethodInterpretOnly;
        VmHeap::Store(pool->scriptInitializers[s], type->initializer);
        type->traitsPosition = in->Position();
        ReadTraits(type, traitCount, ForeignSlots(root, pool));
        for (const NativeScriptRecord* r = nativeScripts; r && r->scriptIndex >= 0; ++r)
            if (static_cast<uint32_t>(r->scriptIndex) == s) type->instanceSize = r->size;
        VmHeap::Store(pool->scripts[s], type);
    }
}

// Attaches code to methods read earlier. Methods without a body are left as they were, without
// kMethodHasBody.
void Parser::ReadBodies() {
    pool->bodyCount = in->Count();
    for (uint32_t b = 0; b < pool->bodyCount; ++b) {
        uint32_t methodIndex = in->U30();
        MethodDescriptor* method = pool->Method(methodIndex);
        if (method->flags & kMethodIsNative) Error(kErrNativeBody);
        // Only the bound methods of an interface are barred from having code. Its initializer is
        // owned by the interface but not bound, so it may have a body.
        if (method->owner && method->owner->IsInterface() && (method->flags & kMethodBound)) Error(kErrInterfaceBody);
        if (method->flags & kMethodHasBody) Error(kErrSecondBody);
        method->flags |= kMethodHasBody;
        method->maxStack = in->U30();
        method->localCount = in->U30();
        // One local beyond the parameters is required, so a method with two parameters needs at
        // least three.
        if (method->localCount < method->paramCount + 1) Fail();
        method->initScopeDepth = in->U30();
        method->maxScopeDepth = in->U30();
        uint32_t codeLength = in->U30();
        if (codeLength == 0) Error(kErrZeroCodeLength, codeLength);
        method->codeLength = codeLength;
        method->codePosition = in->Position();
        // Called for its bounds check and to step over the code; the instructions themselves are
        // not examined here.
        in->Bytes(codeLength);
        method->exceptionCount = in->Count();
        method->exceptionPosition = in->Position();
        // Each handler is five numbers, skipped here and found again through exceptionPosition.
        for (uint32_t e = 0; e < method->exceptionCount; ++e)
            for (int k = 0; k < 5; ++k) in->U30();
        if (method->exceptionCount) method->flags |= kMethodHasHandlers;
        uint32_t traitCount = in->Count();
        // A method that asks for an activation gets a layout even with no traits. If it does not
        // ask and has none, there is nothing left to read in this body.
        if ((method->flags & kMethodNeedsActivation) || traitCount) {
            TypeLayout* type = rt->NewTypeLayout(nullptr, rt->PublicNamespace(), rt->Fixed(VmRuntime::kStrEmpty),
                                                 traitCount, 0);
            if (!type) Fail();
            VmHeap::Store(type->pool, pool);
            type->flags |= kTypeFinal;
            type->traitsPosition = in->Position();
            // An activation has no base, so the slot numbers in the file can be used as they are.
            ReadTraits(type, traitCount, false);
            VmHeap::Store(method->activation, type);
        }
    }
}

}  // namespace

// Returns the finished pool or throws; the toplevel argument is ignored. When domain is null, the
// definitions stay in the pool's own layer.
ScriptPool* PoolParser::Parse(VmRuntime* runtime, const uint8_t* bytes, uint32_t length, void* /*toplevel*/,
                              VmDomain* domain, const NativeMethodRecord* nativeMethods,
                              const NativeClassRecord* nativeClasses, const NativeScriptRecord* nativeScripts) {
    // These first checks throw directly, as nothing has been changed yet that the catch branch
    // would have to undo.
    if (!bytes || length < 4) runtime->ThrowError(ErrorClass::Verification, kErrMalformed);
    // The version is little-endian: the bytes 10 00 2E 00 give 0x002E0010, the one value accepted.
    // The error reports the low half first, then the high half.
    uint32_t version = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
    if (version != kVersionWord)
        runtime->ThrowErrorInts(ErrorClass::Verification, kErrBadVersion, version & 0xFFFF, version >> 16);

    // Core types bound by a failed first file must not stay behind.
    TypeLayout* savedCore[kCoreTypeCount];
    for (int i = 0; i < kCoreTypeCount; ++i) savedCore[i] = runtime->Core(static_cast<CoreType>(i));

    VmHeap& heap = runtime->Heap();
    TryFrame frame;
    frame.Enter(runtime);
    // Reached again when a later step throws. The core types are put back and the frame is left
    // before the error is passed on, so that it goes to the caller's handler and not to this one.
    if (ExceptionRecord* caught = frame.SaveJumpContext()) {
        frame.RestoreForCatch();
        for (int i = 0; i < kCoreTypeCount; ++i) runtime->SetCore(static_cast<CoreType>(i), savedCore[i]);
        frame.Leave();
        runtime->Rethrow(caught);
    }

    auto* pool = static_cast<ScriptPool*>(heap.Allocate(sizeof(ScriptPool), kVmBlockScanned));
    // The pool keeps positions into these bytes after parsing, so it needs a copy that does not
    // depend on the caller's buffer.
    auto* copy = static_cast<uint8_t*>(heap.Allocate(length, 0));
    // The file's definitions go to a layer of their own, joined to the domain at the end.
    VmDomain* layer = runtime->NewDomain(domain);
    if (!pool || !copy || !layer) runtime->ThrowError(ErrorClass::Verification, kErrMalformed);
    std::memcpy(copy, bytes, length);
    VmHeap::Store(pool->runtime, runtime);
    VmHeap::Store(pool->domain, layer);
    VmHeap::Store(pool->bytes, copy);
    pool->length = length;
    pool->hasNativeTables = nativeMethods != nullptr;

    // Starts after the four version bytes but reads from the start of the file, so each recorded
    // position is an offset into the whole copy.
    PoolReader reader(runtime, copy, length, 4);
    Parser parser = {runtime, &heap, pool, &reader, nativeMethods, nativeClasses, nativeScripts};
    parser.ReadConstants();
    parser.ReadMethods();
    parser.ReadMetadata();
    parser.ReadInstances();
    bool first = runtime->poolsLoaded == 0;
    // The first file supplies the core types itself. They can be bound only once ReadInstances has
    // defined them, and must be bound before ReadClasses and ReadScripts use them as bases.
    if (first) runtime->BindCoreTypes(layer);
    parser.ReadClasses();
    parser.ReadScripts();
    parser.ReadBodies();

    if (domain) {
        const BindingEntry* entries = layer->types.Entries();
        for (uint32_t i = 0; i < layer->types.Capacity(); ++i) {
            // Unused table entries have no name. A name that the domain itself already defines
            // keeps its type, so loading a file does not replace earlier definitions.
            if (!entries[i].name || domain->DefinesHere(entries[i].name, entries[i].ns)) continue;
            if (!domain->types.Set(heap, entries[i].name, entries[i].ns, entries[i].binding))
                runtime->ThrowError(ErrorClass::Verification, kErrMalformed);
        }
    }
    // Counted last, so that after a failed first file the next one is still treated as the first.
    ++runtime->poolsLoaded;
    frame.Leave();
    return pool;
}

}  // namespace qvx
