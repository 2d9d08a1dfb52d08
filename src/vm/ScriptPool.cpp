/*
 * Turns the pool's raw bytes into names, types, default values, method signatures and slot layouts
 * on request. Names are decoded and then looked up in the domain; signatures and layouts build on
 * that lookup and on one decoder for constants, which also checks a constant against its declared
 * type. A flag on the method or type records that its signature or layout is done. The layout step
 * also writes a short byte code for slots that do not start as zero, and InitializeSlots replays
 * it on an object, so the two must agree on its form.
 */
#include "vm/ScriptPool.h"

#include <cmath>
#include <cstring>

#include "vm/PoolReader.h"
#include "vm/VmRuntime.h"

namespace qvx {

// Index 0 throws here, so a caller that gives 0 a meaning, as ResolveType does, must test for it
// first.
void ScriptPool::DecodeName(uint32_t index, NameRef* out) {
    if (index == 0 || index >= nameCount) runtime->ThrowErrorInts(ErrorClass::Verification, kErrPoolIndex, index, nameCount);
    PoolReader in(runtime, bytes, length, namePositions[index]);
    *out = NameRef();
    uint8_t kind = in.U8();
    auto str = [&]() -> VmString* {
        uint32_t i = in.U30();
        // Index 0 and an index past the table both give null rather than an error, here and in the
        // two readers below.
        return i && i < stringCount ? strings[i] : nullptr;
    };
    auto ns = [&]() -> VmNamespace* {
        uint32_t i = in.U30();
        return i && i < nsCount ? namespaces[i] : nullptr;
    };
    auto set = [&]() -> NamespaceSet* {
        uint32_t i = in.U30();
        return i && i < nssetCount ? nssets[i] : nullptr;
    };
    switch (kind) {
        case kNameKindQName:
        case kNameKindQNameA:
            out->flags = kNameQualified | (kind == kNameKindQNameA ? kNameAttribute : 0);
            // These reads advance one shared reader, so their order is part of the format: here
            // the namespace precedes the name, while kNameKindMultiname has the name before the
            // set.
            out->ns = ns();
            out->name = str();
            break;
        case kNameKindRtqName:
        case kNameKindRtqNameA:
            out->flags = kNameQualified | kNameRuntimeNamespace | (kind == kNameKindRtqNameA ? kNameAttribute : 0);
            out->name = str();
            break;
        case kNameKindRtqNameL:
        case kNameKindRtqNameLA:
            out->flags = kNameQualified | kNameRuntimeNamespace | kNameRuntimeName |
                         (kind == kNameKindRtqNameLA ? kNameAttribute : 0);
            break;
        case kNameKindMultiname:
        case kNameKindMultinameA:
            out->flags = kNameNamespaceSet | (kind == kNameKindMultinameA ? kNameAttribute : 0);
            out->name = str();
            out->set = set();
            break;
        case kNameKindMultinameL:
        case kNameKindMultinameLA:
            out->flags = kNameNamespaceSet | kNameRuntimeName | (kind == kNameKindMultinameLA ? kNameAttribute : 0);
            out->set = set();
            break;
        default:
            runtime->ThrowErrorInts(ErrorClass::Verification, kErrBadKind, index);
    }
}

// Index 0 gives null, which stands for any type; any other index gives a type or throws. Among the
// callers here, only the return type in ResolveSignature allows void.
TypeLayout* ScriptPool::ResolveType(uint32_t nameIndex, bool voidAllowed) {
    if (nameIndex == 0) return nullptr;
    NameRef name;
    DecodeName(nameIndex, &name);
    TypeLayout* found = nullptr;
    TypeLayout* voidType = runtime->Core(kCoreVoid);
    auto lookup = [&](VmNamespace* ns) -> TypeLayout* {
        if (!name.name || !ns) return nullptr;
        // The void type is matched here before the domain is asked. Names and namespaces are
        // compared by pointer, so this relies on equal ones being the same object.
        if (voidType && name.name == voidType->name && ns == runtime->PublicNamespace()) return voidType;
        return domain->FindType(name.name, ns);
    };
    // A name with a part supplied at run time cannot be looked up from the pool alone, so it ends
    // in the unknown-type error below.
    if (name.flags & (kNameRuntimeName | kNameRuntimeNamespace)) {
        found = nullptr;
    } else if (name.flags & kNameNamespaceSet) {
        // The first namespace in the set that has the type wins; a null or empty set finds
        // nothing.
        for (uint32_t i = 0; !found && name.set && i < name.set->count; ++i) found = lookup(name.set->items[i]);
    } else {
        found = lookup(name.ns);
    }
    if (!found) {
        char* text = name.name ? name.name->ToUtf8() : nullptr;
        // The buffer starts zeroed and strncpy writes at most 127 bytes, so a longer name is cut
        // but stays terminated. The copy lets text be freed before the throw, which does not come
        // back here.
        char copy[128] = "";
        if (text) {
            std::strncpy(copy, text, sizeof copy - 1);
            std::free(text);
        }
        runtime->ThrowError(ErrorClass::Verification, kErrUnknownType, copy);
    }
    if (found == voidType && !voidAllowed) runtime->ThrowError(ErrorClass::Verification, kErrVoidNotAllowed);
    return found;
}

MethodDescriptor* ScriptPool::Method(uint32_t index) {
    if (index >= methodCount) runtime->ThrowErrorInts(ErrorClass::Verification, kErrMethodIndexRange, index, methodCount);
    if (!methods[index]) runtime->ThrowErrorInts(ErrorClass::Verification, kErrNoSuchMethod, index);
    return methods[index];
}

TypeLayout* ScriptPool::Class(uint32_t index) {
    if (index >= classCount) runtime->ThrowErrorInts(ErrorClass::Verification, kErrClassIndexRange, index, classCount);
    // An index inside the table can still name a class that has not been read yet, which gets an
    // error of its own.
    if (index >= classesRead || !classes[index])
        runtime->ThrowErrorInts(ErrorClass::Verification, kErrClassNotRead, index);
    return classes[index];
}

// Gives a constant as a value that fits the declared type, or throws. With no declared type the
// constant is returned unchecked, and index 0 then means undefined.
VmValue ScriptPool::DecodeValue(uint32_t valueIndex, uint8_t valueKind, TypeLayout* declared) {
    VmRuntime* rt = runtime;
    auto mismatch = [&]() { rt->ThrowError(ErrorClass::Verification, kErrValueTypeMismatch); };
    VmValue value;
    if (valueIndex == 0) {
        // The type's default, whatever the kind byte says.
        if (!declared) return kVmUndefined;
        if (declared == rt->Core(kCoreNumber)) return rt->NaNValue();
        if (declared == rt->Core(kCoreBoolean)) return kVmFalse;
        if (declared == rt->Core(kCoreInt) || declared == rt->Core(kCoreUint)) return MakeIntegerWord(0);
        if (declared == rt->Core(kCoreString)) return kVmNullString;
        if (declared == rt->Core(kCoreNamespace)) return kVmNullNamespace;
        return kVmNullObject;
    }
    auto check = [&](uint32_t count) {
        if (valueIndex >= count) rt->ThrowErrorInts(ErrorClass::Verification, kErrPoolIndex, valueIndex, count);
    };
    switch (valueKind) {
        case kValueString: check(stringCount); value = rt->StringValue(strings[valueIndex]); break;
        case kValueInt: check(intCount); value = rt->IntToValue(ints[valueIndex]); break;
        case kValueUint: check(uintCount); value = rt->UintToValue(uints[valueIndex]); break;
        case kValueDouble: check(doubleCount); value = doubles[valueIndex]; break;
        case kValuePrivateNs: case kValueNamespace: case kValuePackageNs: case kValueInternalNs:
        case kValueProtectedNs: case kValueExplicitNs: case kValueStaticProtectedNs:
            check(nsCount);
            value = TagPointer(namespaces[valueIndex], kTagNamespace);
            break;
        // These three kinds have no table: their index matters only in not being 0, which would
        // have chosen the type's default above.
        case kValueFalse: value = kVmFalse; break;
        case kValueTrue: value = kVmTrue; break;
        case kValueNull: value = kVmNullObject; break;
        default:
            // A kind outside the list counts as a mismatch when a type is declared and as
            // malformed data when none is.
            if (declared) mismatch();
            rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    }
    if (!declared) return value;
    bool isNumber = IsNumberValue(value);
    double number = isNumber ? rt->ToNumber(value) : 0;
    if (declared == rt->Core(kCoreNumber)) {
        if (!isNumber) mismatch();
    } else if (declared == rt->Core(kCoreBoolean)) {
        if (!IsBooleanValue(value)) mismatch();
    } else if (declared == rt->Core(kCoreInt)) {
        // The number is tested, not the kind it was stored as: a double constant 3.0 passes for an
        // int, 2.5 fails the trunc test, NaN fails because it differs from itself, and 2147483648
        // is out of range.
        if (!isNumber || number != std::trunc(number) || number < -2147483648.0 || number > 2147483647.0) mismatch();
    } else if (declared == rt->Core(kCoreUint)) {
        if (!isNumber || number != std::trunc(number) || number < 0 || number > 4294967295.0) mismatch();
    } else if (declared == rt->Core(kCoreString)) {
        // Strings and namespaces have null words of their own, so the plain null constant is
        // converted before the tag test would refuse it.
        if (value == kVmNullObject) return kVmNullString;
        if (!IsStringValue(value)) mismatch();
    } else if (declared == rt->Core(kCoreNamespace)) {
        if (value == kVmNullObject) return kVmNullNamespace;
        if (!IsNamespaceValue(value)) mismatch();
    } else if (declared == rt->Core(kCoreObject)) {
        // The root type takes every value but undefined.
        if (value == kVmUndefined) mismatch();
    } else if (value != kVmNullObject) {
        // A slot or parameter of any remaining type can have no constant but null.
        mismatch();
    }
    return value;
}

void ScriptPool::ResolveSignature(MethodDescriptor* method) {
    if (method->flags & kMethodSignatureResolved) return;
    VmHeap& heap = runtime->Heap();
    PoolReader in(runtime, bytes, length, method->signaturePosition);
    // The reader goes on from the return type to the parameter types. ResolveType uses a reader of
    // its own, so this position is not disturbed.
    VmHeap::Store(method->returnType, ResolveType(in.U30(), true));
    // At least one element is requested, so a method without parameters still gets an array and
    // the null test below can mean out of memory.
    VmHeap::Store(method->paramTypes, static_cast<TypeLayout**>(heap.AllocArray(
                                          method->paramCount ? method->paramCount : 1, sizeof(TypeLayout*), kVmBlockScanned)));
    VmHeap::Store(method->optionalValues, static_cast<VmValue*>(heap.AllocArray(
                                              method->optionalCount ? method->optionalCount : 1, sizeof(VmValue), kVmBlockScanned)));
    if (!method->paramTypes || !method->optionalValues) runtime->ThrowOutOfMemory();
    uint32_t block = 4;  // the receiver
    for (uint32_t i = 0; i < method->paramCount; ++i) {
        VmHeap::Store(method->paramTypes[i], ResolveType(in.U30(), false));
        // A Number takes 8 bytes and any other parameter 4, with no padding: for (int, Number) the
        // block is 4 + 4 + 8 = 16 bytes.
        block += method->paramTypes[i] && method->paramTypes[i] == runtime->Core(kCoreNumber) ? 8 : 4;
    }
    method->argumentBlockSize = block;
    if (!method->receiverType) VmHeap::Store(method->receiverType, runtime->Core(kCoreObject));
    PoolReader optional(runtime, bytes, length, method->optionalPosition);
    // Optional values belong to the last parameters: with 5 parameters and 2 optional values, the
    // values are checked against parameters 3 and 4.
    uint32_t firstOptional = method->paramCount - method->optionalCount;
    for (uint32_t i = 0; i < method->optionalCount; ++i) {
        uint32_t valueIndex = optional.U30();
        uint8_t kind = optional.U8();
        VmHeap::Store(method->optionalValues[i], DecodeValue(valueIndex, kind, method->paramTypes[firstOptional + i]));
    }
    // Set last, so that a throw on the way leaves the signature unresolved and the next call does
    // the work again.
    method->flags |= kMethodSignatureResolved;
}

void ScriptPool::LayOutSlots(TypeLayout* type) {
    if (type->flags2 & kTypeSlotsLaidOut) return;
    // Bases first, from the root down, without recursion: a file may chain many classes.
    uint32_t depth = 0;
    // Counts the run of bases still waiting for a layout, ending at the first that has one or that
    // belongs to no pool.
    for (TypeLayout* t = type->base; t && t->pool && !(t->flags2 & kTypeSlotsLaidOut); t = t->base) ++depth;
    if (depth) {
        auto** chain = static_cast<TypeLayout**>(runtime->Heap().AllocArray(depth, sizeof(TypeLayout*), 0));
        if (!chain) runtime->ThrowOutOfMemory();
        uint32_t n = 0;
        for (TypeLayout* t = type->base; n < depth; t = t->base) chain[n++] = t;
        // The array runs from the nearest base to the farthest, so it is walked backwards. Each
        // base is laid out by its own pool, because its declarations hold indexes into that pool.
        for (uint32_t i = depth; i-- > 0;) chain[i]->pool->LayOutOwnSlots(chain[i]);
        runtime->Heap().FreeObject(chain);
    }
    LayOutOwnSlots(type);
}

// The base must be laid out first, since its slot types and offsets are copied from it;
// LayOutSlots sees to that order.
void ScriptPool::LayOutOwnSlots(TypeLayout* type) {
    if (type->flags2 & kTypeSlotsLaidOut) return;
    VmHeap& heap = runtime->Heap();
    uint32_t count = type->slotCount;
    VmHeap::Store(type->slotTypes,
                  static_cast<TypeLayout**>(heap.AllocArray(count ? count : 1, sizeof(TypeLayout*), kVmBlockScanned)));
    VmHeap::Store(type->slotOffsets, static_cast<uint32_t*>(heap.AllocArray(count ? count : 1, sizeof(uint32_t), 0)));
    if (!type->slotTypes || !type->slotOffsets) runtime->ThrowOutOfMemory();
    uint32_t baseCount = 0, end = 0;
    // Inherited slots keep the base's offsets, so code that reads a slot through the base type
    // finds it at the same place in a derived object. end becomes the first byte past them.
    if (type->base && type->base->slotOffsets) {
        baseCount = type->base->slotCount;
        VmHeap::StoreRange(type->slotTypes, type->base->slotTypes, baseCount * sizeof(TypeLayout*));
        std::memcpy(type->slotOffsets, type->base->slotOffsets, baseCount * sizeof(uint32_t));
        for (uint32_t i = 0; i < baseCount; ++i) {
            uint32_t size = type->slotTypes[i] == runtime->Core(kCoreNumber) ? 8 : 4;
            if (type->slotOffsets[i] + size > end) end = type->slotOffsets[i] + size;
        }
    }
    // The search starts with no hole, so a gap among the base's slots is not reused.
    uint32_t hole = UINT32_MAX;  // a 4-byte gap left by aligning a number slot
    TypeLayout* numberType = runtime->Core(kCoreNumber);
    for (uint32_t d = 0; d < type->slotDeclarationCount; ++d) {
        SlotDeclaration& decl = type->slotDeclarations[d];
        // A class slot holds that one class, so reads of it are proved to give that class.
        TypeLayout* slotType = !decl.isClass                 ? ResolveType(decl.typeName, false)
                               : decl.classIndex < classesRead ? classes[decl.classIndex]
                                                               : runtime->Core(kCoreClass);
        VmHeap::Store(type->slotTypes[decl.slot], slotType);
        if (slotType && slotType == numberType) {
            // Slots declared int, Number, int get offsets 0, 8 and 4. One hole is enough to
            // remember: the next 4-byte slot fills it before end can leave an 8-byte boundary
            // again.
            if (end & 7) {
                hole = end;
                end += 4;
            }
            type->slotOffsets[decl.slot] = end;
            end += 8;
        } else if (hole != UINT32_MAX) {
            type->slotOffsets[decl.slot] = hole;
            hole = UINT32_MAX;
        } else {
            type->slotOffsets[decl.slot] = end;
            end += 4;
        }
        // A class slot has no constant to decode, so it gets no initial code.
        if (decl.isClass) continue;
        // The decoding also checks the constant against the slot's type, so a bad one throws even
        // where no code would be needed.
        VmValue value = DecodeValue(decl.valueIndex, decl.valueKind, slotType);
        if (slotType == runtime->Core(kCoreObject) && value == kVmUndefined)
            runtime->ThrowError(ErrorClass::Verification, kErrValueTypeMismatch);
        // Values equal to the slot's all-zero state need no code.
        bool zero;
        if (!slotType) {
            // An untyped slot's default is undefined, which is not the zero state, so it does get
            // code.
            zero = IsNullValue(value);
        } else if (slotType == numberType) {
            double n = runtime->ToNumber(value);
            // Negative zero equals 0 but has its sign bit set, so all-zero memory would lose the
            // sign; it needs code.
            zero = n == 0 && !std::signbit(n);
        } else if (slotType->flags & kTypeNumeric) {
            zero = runtime->ToNumber(value) == 0;
        } else if (slotType == runtime->Core(kCoreBoolean)) {
            zero = value == kVmFalse;
        } else {
            zero = IsNullValue(value);
        }
        if (zero) continue;
        // The longest entry takes 13 bytes: three single bytes and two numbers of up to 5 bytes
        // each.
        uint8_t code[16];
        uint32_t n = 0;
        code[n++] = 0xD0;  // load local 0
        // Writes seven bits at a time, lowest first, with the high bit set on all bytes but the
        // last: 300 becomes 0xAC 0x02.
        auto u30 = [&](uint32_t v) {
            do {
                uint8_t b = v & 0x7F;
                v >>= 7;
                code[n++] = v ? (b | 0x80) : b;
            } while (v);
        };
        if (decl.valueIndex == 0) {
            // Writes the type's default. The last arm means NaN, so this relies on the zero test
            // above having skipped an integer default of 0.
            code[n++] = value == kVmUndefined ? 0x21 : IsNullValue(value) ? 0x20 : value == kVmFalse ? 0x27 : 0x28;
        } else {
            switch (decl.valueKind) {
                case kValueString: code[n++] = 0x2C; u30(decl.valueIndex); break;
                case kValueInt: code[n++] = 0x2D; u30(decl.valueIndex); break;
                case kValueUint: code[n++] = 0x2E; u30(decl.valueIndex); break;
                case kValueDouble: code[n++] = 0x2F; u30(decl.valueIndex); break;
                case kValueTrue: code[n++] = 0x26; break;
                case kValueFalse: code[n++] = 0x27; break;
                case kValueNull: code[n++] = 0x20; break;
                // DecodeValue has already thrown on unknown kinds, so only the namespace kinds get
                // here.
                default: code[n++] = 0x31; u30(decl.valueIndex); break;
            }
        }
        code[n++] = 0x6D;  // store into slot (number + 1)
        u30(decl.slot + 1);
        if (type->slotInitLength + n > type->slotInitCapacity) {
            // Capacity starts at 128 and grows by half, to 192 and then 288, until the entry fits.
            // Small sizes double instead, because half of 1 is 0 and the loop would not end.
            uint32_t capacity = type->slotInitCapacity ? type->slotInitCapacity : 128;
            while (capacity < type->slotInitLength + n) capacity += capacity < 16 ? capacity : capacity / 2;
            auto* grown = static_cast<uint8_t*>(heap.Allocate(capacity, 0));
            if (!grown) runtime->ThrowOutOfMemory();
            if (type->slotInitCode) {
                std::memcpy(grown, type->slotInitCode, type->slotInitLength);
                heap.FreeObject(type->slotInitCode);
            }
            VmHeap::Store(type->slotInitCode, grown);
            type->slotInitCapacity = capacity;
        }
        std::memcpy(type->slotInitCode + type->slotInitLength, code, n);
        type->slotInitLength += n;
    }
    type->flags2 |= kTypeSlotsLaidOut;
}

namespace {

// Reads back what the u30 writer in LayOutOwnSlots produced and leaves the position after its last
// byte. It stops after five bytes but knows no buffer length, so the code must hold a complete
// number.
uint32_t ReadCodeU30(const uint8_t* code, uint32_t* at) {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t byte = code[(*at)++];
        value |= uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
    }
    return value;
}

}  // namespace

// Replays the type's slot code on one object. The code covers only slots the type declares itself,
// so inherited values come from the bases' own code, and the type must have been laid out before.
// The bytes D0 26 6D 03, for example, write true into slot 2.
void ScriptPool::InitializeSlots(TypeLayout* type, VmObject* object) {
    const uint8_t* code = type->slotInitCode;
    uint32_t at = 0;
    // Each entry, as LayOutOwnSlots writes it: load the object, push a constant, store it
    // into slot number + 1.
    while (at < type->slotInitLength) {
        // The load byte is skipped: the object to write is the argument.
        ++at;
        uint8_t push = code[at++];
        VmValue value;
        switch (push) {
            case 0x20: value = kVmNull; break;
            case 0x21: value = kVmUndefined; break;
            case 0x26: value = kVmTrue; break;
            case 0x27: value = kVmFalse; break;
            case 0x28: value = runtime->NaNValue(); break;
            case 0x2C: value = runtime->StringValue(String(ReadCodeU30(code, &at))); break;
            case 0x2D: value = runtime->IntToValue(Integer(ReadCodeU30(code, &at))); break;
            case 0x2E: value = runtime->UintToValue(Unsigned(ReadCodeU30(code, &at))); break;
            case 0x2F: value = Double(ReadCodeU30(code, &at)); break;
            // LayOutOwnSlots writes 0x31 for namespaces, the one push code without a case above.
            default: {
                VmNamespace* ns = Namespace(ReadCodeU30(code, &at));
                value = ns ? TagPointer(ns, kTagNamespace) : kVmNullNamespace;
                break;
            }
        }
        // Skips the store byte; the number after it is one higher than the slot.
        ++at;
        runtime->WriteSlot(object, ReadCodeU30(code, &at) - 1, value);
    }
}

// The fields have variable length, so an entry cannot be reached by its index: the loop reads all
// entries up to the wanted one, each overwriting the last in out. An index past the end returns
// false and leaves out untouched.
bool ScriptPool::ReadHandler(const MethodDescriptor* method, uint32_t which, ExceptionHandlerInfo* out) {
    if (which >= method->exceptionCount) return false;
    PoolReader in(runtime, bytes, length, method->exceptionPosition);
    for (uint32_t i = 0; i <= which; ++i) {
        out->start = in.U30();
        out->end = in.U30();
        out->target = in.U30();
        out->typeName = in.U30();
        out->variableName = in.U30();
    }
    return true;
}

// Gives the index of the first handler in table order that covers the offset and accepts the
// value, or -1. Where ranges nest, the table's order therefore decides which handler wins.
int ScriptPool::FindHandler(const MethodDescriptor* method, uint32_t offset, VmValue thrown, bool catchable) {
    if (!catchable) return -1;
    for (uint32_t i = 0; i < method->exceptionCount; ++i) {
        ExceptionHandlerInfo info;
        ReadHandler(method, i, &info);
        // The end is exclusive: a range of 10 to 20 covers offset 19 but not 20.
        if (offset < info.start || offset >= info.end) continue;
        // Type name 0 catches everything. It is tested first because ResolveType would give null
        // for it. The type is resolved only for a handler that covers the offset, and an unknown
        // name throws from here.
        if (info.typeName == 0 || runtime->IsOfType(thrown, ResolveType(info.typeName, false)))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace qvx
