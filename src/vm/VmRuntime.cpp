/*
 * Core services of a script machine: start-up, throwing, strings, the intern tables, type layouts
 * and binding lookup. Text goes from the string makers through Intern, which settles on one
 * VmString per content, so a URI's address can serve as part of a namespace's key. The constructor
 * works in dependency order: tables, fixed strings, the public namespace, then the null and void
 * types. String, namespace and layout makers report failed allocation as null, while the throwing
 * functions turn it into an out-of-memory exception. Throws go to innermostFrame, so a try frame
 * must be open. After marking, the collector's hook calls SweepInternTables to drop dead entries.
 */
#include "vm/VmRuntime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/BuiltinLibrary.h"

namespace qvx {

namespace {

// Both capacities must be powers of two, because the slot functions use capacity - 1 as a bit
// mask. Growth doubles them, which keeps this true.
constexpr uint32_t kInitialInternCapacity = 1024;
constexpr uint32_t kInitialNamespaceCapacity = 1024;

// The order must match the FixedString enum, since the constructor pairs text i with enum value i;
// kStrStar, for example, is 16 and finds "*". Adding an enum value without a text leaves a null
// pointer here, and InternUtf8 would pass it to strlen.
const char* const kFixedTexts[VmRuntime::kFixedStringCount] = {
    "", "constructor", "undefined", "null", "true", "false", "toString", "valueOf", "length",
    "object", "boolean", "number", "string", "function", "callee", "uri", "*", "xml",
    "script$", "Inline", "prefix", "NaN", "Infinity", "-Infinity", "void",
};

}  // namespace

VmValue VmObject::Call(VmRuntime* runtime, int, VmValue*) {
    runtime->ThrowError(ErrorClass::Type, kErrNotAFunction, "value");
}

VmValue VmObject::Construct(VmRuntime* runtime, int, VmValue*) {
    runtime->ThrowError(ErrorClass::Type, kErrNotAConstructor, "value");
}

VmValue VmErrorObject::StringPrimitive(VmRuntime* runtime) {
    return runtime->StringValue(message);
}

// The nearest domain wins: a type defined in a child hides one of the same name and namespace in
// its parent. Null means that no domain in the chain has it.
TypeLayout* VmDomain::FindType(const VmString* name, const VmNamespace* ns) const {
    for (const VmDomain* d = this; d; d = d->parent) {
        uint32_t found = d->types.Find(name, ns);
        if (found) return reinterpret_cast<TypeLayout*>(static_cast<uintptr_t>(found));
    }
    return nullptr;
}

// The layout's address is stored as a 32-bit binding word and FindType casts it back, so layouts
// must lie at addresses that fit in 32 bits. Zero is left to mean not found.
bool VmDomain::Define(VmHeap& heap, TypeLayout* type) {
    return types.Set(heap, type->name, type->ns,
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(type)));
}

// The heap is declared before selfRoot and sweepHook in the class, so its collector exists when
// they register. The root range covers sizeof(VmRuntime) bytes only; fields that a derived host
// class adds lie outside it and need a root of their own.
VmRuntime::VmRuntime() : selfRoot(&heap.Collector(), this, sizeof(VmRuntime)), sweepHook(&heap.Collector(), this) {
    // Both intern tables are weak: they are not scanned, and the sweep drops what died.
    internTable = static_cast<VmString**>(heap.AllocArray(kInitialInternCapacity, sizeof(VmString*), 0));
    internCapacity = internTable ? kInitialInternCapacity : 0;
    nsTable = static_cast<VmNamespace**>(heap.AllocArray(kInitialNamespaceCapacity, sizeof(VmNamespace*), 0));
    nsCapacity = nsTable ? kInitialNamespaceCapacity : 0;
    // No try frame can be open for a runtime still being built, so this failure ends the process
    // instead of throwing.
    if (!internTable || !nsTable) {
        std::fprintf(stderr, "qvx: out of memory while starting the script machine\n");
        std::abort();
    }
    for (int i = 0; i < kFixedStringCount; ++i) {
        fixedStrings[i] = InternUtf8(kFixedTexts[i]);
        if (fixedStrings[i]) fixedStrings[i]->MakePermanent();
    }
    // Interning makes these share with the fixed strings: "*" is already in the table, so
    // oneCharStrings[42] is the same object as fixedStrings[kStrStar].
    for (char16_t c = 0; c < 128; ++c) {
        oneCharStrings[c] = InternUtf16(&c, 1);
        if (oneCharStrings[c]) oneCharStrings[c]->MakePermanent();
    }
    nanValue = NewDouble(std::nan(""));
    // This needs the empty string from the loop above, and the two layouts below need this
    // namespace, so the steps cannot change places.
    publicNamespace = InternNamespace(kNsPublic, fixedStrings[kStrEmpty],
                                      TagPointer(fixedStrings[kStrEmpty], kTagString));
    // The null and void types are the runtime's own.
    coreTypes[kCoreNull] = NewTypeLayout(nullptr, publicNamespace, fixedStrings[kStrNull], 0, 0);
    coreTypes[kCoreVoid] = NewTypeLayout(nullptr, publicNamespace, fixedStrings[kStrVoid], 0, 0);
    for (CoreType t : {kCoreNull, kCoreVoid}) {
        if (!coreTypes[t]) continue;
        coreTypes[t]->flags |= kTypeFinal | kTypeNoTraits;
        coreTypes[t]->flags2 |= kTypeCore;
    }
    if (coreTypes[kCoreVoid]) coreTypes[kCoreVoid]->flags |= kTypeMachine;
}

VmRuntime::~VmRuntime() = default;

// Without a host override there is no text, and NewError puts the empty string in its place.
VmString* VmRuntime::ErrorText(int, const char* const*) { return nullptr; }
void VmRuntime::OnFirstEntry(TryFrame*) {}
// Clearing the flag lets the script go on. An override that leaves it set is called again at the
// next PollInterrupt.
void VmRuntime::OnInterrupt() { interruptFlag.store(0, std::memory_order_relaxed); }

void VmRuntime::OnStackOverflow() { ThrowError(ErrorClass::System, kErrStackOverflow); }

// The object gets no prototype. Failure throws here, so the caller never receives null.
VmObject* VmRuntime::NewGlobalObject(TypeLayout* scriptType) {
    VmObject* global = NewObject(scriptType, nullptr);
    if (!global) ThrowOutOfMemory();
    return global;
}

// ---- Throwing ------------------------------------------------------------------------

void VmRuntime::ThrowRecord(ExceptionRecord* record) {
    if (!innermostFrame) {
        // Every entry into the machine opens a frame first; a throw without one is a fault.
        std::fprintf(stderr, "qvx: script exception thrown outside any try frame\n");
        std::abort();
    }
    innermostFrame->Resume(record);
}

// The record is a scanned block, so the collector can see the thrown value through it while the
// exception is under way. If the record cannot be allocated, the out-of-memory exception replaces
// the value.
void VmRuntime::Throw(VmValue value) {
    auto* record = static_cast<ExceptionRecord*>(heap.Allocate(sizeof(ExceptionRecord), kVmBlockScanned));
    if (!record) ThrowOutOfMemory();
    record->value = value;
    record->flags = 0;
    ThrowRecord(record);
}

void VmRuntime::ThrowUncatchable(VmValue value) {
    auto* record = static_cast<ExceptionRecord*>(heap.Allocate(sizeof(ExceptionRecord), kVmBlockScanned));
    if (!record) ThrowOutOfMemory();
    record->value = value;
    record->flags = ExceptionRecord::kUncatchable;
    ThrowRecord(record);
}

// Passing on the same record keeps its flags, so an uncatchable exception stays uncatchable, and
// no memory is needed.
void VmRuntime::Rethrow(ExceptionRecord* record) { ThrowRecord(record); }

// The value is a plain integer word instead of an error object, as building an object could fail
// again. ErrorNumberOf recognises this word.
void VmRuntime::ThrowOutOfMemory() {
    // A preallocated-free path: the value alone is enough for the catching frame.
    static ExceptionRecord outOfMemory = {MakeIntegerWord(kErrOutOfMemory), 0};
    ThrowRecord(&outOfMemory);
}

// Tries the library's error class first and falls back to a VmErrorObject when there is no library
// or it answers null. A null result means memory ran out, which ThrowError checks before throwing.
VmValue VmRuntime::NewError(ErrorClass errorClass, int number, const char* const args[6]) {
    const char* none[6] = {};
    VmString* message = ErrorText(number, args ? args : none);
    if (!message) message = fixedStrings[kStrEmpty];
    if (builtins) {
        VmValue error = builtins->NewError(this, static_cast<int>(errorClass), message, number);
        if (!IsNullValue(error)) return error;
    }
    // No library, or its class is not made yet: an error object of the machine's own.
    void* memory = heap.Allocate(sizeof(VmErrorObject), kVmBlockScanned | kVmBlockCounted);
    if (!memory) return kVmNullObject;
    // Construction in place is needed because AsError later tells this class apart with
    // dynamic_cast, which relies on the object's virtual table.
    auto* error = new (memory) VmErrorObject();
    error->errorClass = static_cast<int>(errorClass);
    error->errorNumber = number;
    error->message = message;
    return TagPointer(error, kTagObject);
}

void VmRuntime::ThrowError(ErrorClass errorClass, int number, const char* a1, const char* a2,
                           const char* a3) {
    const char* args[6] = {a1, a2, a3, nullptr, nullptr, nullptr};
    VmValue error = NewError(errorClass, number, args);
    if (IsNullValue(error)) ThrowOutOfMemory();
    Throw(error);
}

void VmRuntime::ThrowErrorInts(ErrorClass errorClass, int number, uint32_t a1) {
    // Sixteen bytes are enough: the largest value, 4294967295, takes ten digits and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u", a1);
    ThrowError(errorClass, number, text);
}

void VmRuntime::ThrowErrorInts(ErrorClass errorClass, int number, uint32_t a1, uint32_t a2) {
    char t1[16], t2[16];
    std::snprintf(t1, sizeof t1, "%u", a1);
    std::snprintf(t2, sizeof t2, "%u", a2);
    ThrowError(errorClass, number, t1, t2);
}

static VmErrorObject* AsError(VmValue value) {
    if (!IsObjectValue(value)) return nullptr;
    return dynamic_cast<VmErrorObject*>(PointerOf<VmObject>(value));
}

int VmRuntime::ErrorNumberOf(VmValue value) const {
    // This comes first because the out-of-memory value is an integer, for which AsError gives null
    // and the result would be 0.
    if (IsIntegerValue(value) && IntegerPayload(value) == kErrOutOfMemory) return kErrOutOfMemory;
    int number, classNumber;
    if (builtins && builtins->DescribeError(this, value, &number, &classNumber)) return number;
    VmErrorObject* error = AsError(value);
    return error ? error->errorNumber : 0;
}

int VmRuntime::ErrorClassOf(VmValue value) const {
    int number, classNumber;
    if (builtins && builtins->DescribeError(this, value, &number, &classNumber)) return classNumber;
    VmErrorObject* error = AsError(value);
    return error ? error->errorClass : 0;
}

// ---- Strings -------------------------------------------------------------------------

VmString* VmRuntime::NewStringBuffer(uint32_t length) {
    if (length > 0x3FFFFFFFu) return nullptr;
    auto* s = static_cast<VmString*>(heap.Allocate(sizeof(VmString), kVmBlockScanned | kVmBlockCounted));
    if (!s) return nullptr;
    auto* buffer = static_cast<VmStringBuffer*>(
        heap.AllocWithExtra(sizeof(VmStringBuffer), (size_t(length) + 1) * 2, 0));
    if (!buffer) {
        // Nothing else refers to the header yet, so it can be freed at once.
        heap.FreeObject(s);
        return nullptr;
    }
    buffer->capacity = length;
    s->heap = &heap;
    s->countWord = 1;
    s->lengthWord = length;
    s->buffer = buffer;
    s->link = 0;
    return s;
}

VmString* VmRuntime::NewStringUtf16(const char16_t* units, size_t count) {
    // The test runs on the full size_t, before the cast narrows it; a count of 2^32 + 1 would
    // otherwise be cut to 1.
    if (count > 0x3FFFFFFFu) return nullptr;
    VmString* s = NewStringBuffer(static_cast<uint32_t>(count));
    if (s && count) std::memcpy(s->buffer->Units(), units, count * 2);
    return s;
}

VmString* VmRuntime::NewStringUtf8(const uint8_t* bytes, size_t count) {
    // The first pass counts units to size the buffer and the second writes them, so both must
    // treat the bytes alike, malformed ones included.
    size_t units = Utf8ToUtf16Count(bytes, count);
    if (units > 0x3FFFFFFFu) return nullptr;
    VmString* s = NewStringBuffer(static_cast<uint32_t>(units));
    if (s) Utf8ToUtf16(bytes, count, s->buffer->Units());
    return s;
}

VmString* VmRuntime::NewStringUtf8(const char* text) {
    return NewStringUtf8(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// Joins without copying a: the result links to a as its prefix and borrows b's buffer for the
// rest. "ab" + "cd" has length 4, prefix "ab" and the buffer holding "cd". A null operand reads as
// the text "null", and an empty one makes the other operand itself the result, so the returned
// string is not always new.
VmString* VmRuntime::Concat(VmString* a, VmString* b) {
    if (!a) a = fixedStrings[kStrNull];
    if (!b) b = fixedStrings[kStrNull];
    if (b->Length() == 0) return a;
    if (a->Length() == 0) return b;
    uint64_t length = uint64_t(a->Length()) + b->Length();
    if (length > 0x3FFFFFFFu) return nullptr;
    // Only b's own buffer is shared, from its start.
    if (b->GetKind() == VmString::kConcat || b->GetKind() == VmString::kSlice) {
        // A slice may begin in the middle of its buffer, and the result has no field for that
        // offset, so its units are copied. A concatenation holds only its tail in its buffer and
        // must be flattened first.
        if (b->GetKind() == VmString::kSlice) {
            VmString* copy = NewStringUtf16(b->Chars(), b->Length());
            if (!copy) return nullptr;
            b = copy;
        } else if (!b->Flatten()) {
            return nullptr;
        }
    }
    auto* s = static_cast<VmString*>(heap.Allocate(sizeof(VmString), kVmBlockScanned | kVmBlockCounted));
    if (!s) return nullptr;
    s->heap = &heap;
    s->countWord = 1;
    s->lengthWord = static_cast<uint32_t>(length);
    s->buffer = b->buffer;
    // The prefix address and the kind share one 32-bit word, so strings must lie at addresses that
    // fit in 32 bits and have low bits free for the kind.
    s->link = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)) | VmString::kConcat;
    // The low byte is a count that sticks at 0xFF; one more step would carry into the bits above
    // it.
    a->countWord = (a->countWord & 0xFF) == 0xFF ? a->countWord : a->countWord + 1;
    return s;
}

// Clamps the range to the string, then makes a slice sharing an existing buffer where it can. For
// "hello", start 3 and count 10, the count becomes 2 and the slice has offset 3. An empty range
// gives the fixed empty string, and the full range gives s itself.
VmString* VmRuntime::Substring(VmString* s, int32_t start, int32_t count) {
    uint32_t length = s->Length();
    if (start < 0) start = 0;
    if (count < 0) count = 0;
    if (static_cast<uint32_t>(start) >= length) count = 0;
    else if (static_cast<uint32_t>(count) > length - start) count = static_cast<int32_t>(length - start);
    if (count == 0) return fixedStrings[kStrEmpty];
    if (start == 0 && static_cast<uint32_t>(count) == length) return s;
    VmStringBuffer* buffer = nullptr;
    uint32_t offset = 0;
    if (s->GetKind() != VmString::kConcat) {
        buffer = s->buffer;
        // Offsets are measured from the buffer's start, so a slice of a slice refers straight to
        // the buffer: offset 6 and start 2 give 8.
        offset = s->SliceOffset() + start;
    } else {
        // The chain element whose own part holds the whole range, if there is one.
        uint32_t from = start, to = start + count;
        VmString* element = s;
        // Walks from the tail towards the front. For ("ab" + "cd") + "ef" and the range 2 to 4,
        // the first prefix has length 4 and holds the range, so the walk descends; there the
        // prefix has length 2, and the range lies in the "cd" buffer at offset 0. The range 1 to 3
        // straddles that boundary, so the loop stops without a buffer and s is flattened. Prefixes
        // begin at unit 0, so from and to need no change on the way down.
        while (element->GetKind() == VmString::kConcat) {
            uint32_t own = element->Prefix()->Length();
            if (from >= own) {
                buffer = element->buffer;
                offset = from - own;
                break;
            }
            if (to > own) break;
            element = element->Prefix();
        }
        if (!buffer && element->GetKind() != VmString::kConcat) {
            buffer = element->buffer;
            offset = element->SliceOffset() + from;
        }
        if (!buffer) {
            if (!s->Flatten()) return nullptr;
            buffer = s->buffer;
            offset = start;
        }
    }
    auto* slice = static_cast<VmString*>(heap.Allocate(sizeof(VmString), kVmBlockScanned | kVmBlockCounted));
    if (!slice) return nullptr;
    slice->heap = &heap;
    slice->countWord = 1;
    slice->lengthWord = static_cast<uint32_t>(count);
    slice->buffer = buffer;
    // A range at the buffer's start becomes a plain string, so a plain string can be shorter than
    // its buffer's capacity; lengthWord is the length to trust.
    slice->link = offset == 0 ? VmString::kPlain : (offset << 2) | VmString::kSlice;
    if (offset > 0x3FFFFFFFu) return nullptr;
    return slice;
}

// ---- Intern table --------------------------------------------------------------------

void VmRuntime::InternRebuild(uint32_t capacity) {
    auto* fresh = static_cast<VmString**>(heap.AllocArray(capacity, sizeof(VmString*), 0));
    if (!fresh) return;  // keep the old table; the lookup still finds an empty or deleted slot
    VmString** old = internTable;
    uint32_t oldCapacity = internCapacity;
    internTable = fresh;
    internCapacity = capacity;
    internDeleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        VmString* s = old[i];
        if (reinterpret_cast<uintptr_t>(s) <= 1) continue;
        internTable[InternSlot(s->Chars(), s->Length(), HashUnits(s->Chars(), s->Length()))] = s;
    }
    heap.FreeObject(old);
}

// Deleted slots count as used because they lengthen searches just as live ones do. With 1024 slots
// the rebuild comes once live plus deleted reach 819, as 820 * 5 = 4100 exceeds 4096. The table
// doubles only if more than half is live; with 512 live or fewer, a rebuild at the same size
// clears the markers.
void VmRuntime::InternGrowCheck() {
    if (uint64_t(internCapacity) * 4 < (uint64_t(internDeleted) + 1 + internLive) * 5) {
        uint32_t capacity = internCapacity < 2 * internLive ? internCapacity * 2 : internCapacity;
        InternRebuild(capacity);
    }
}

// Returns the slot holding equal text, or the slot where it should go. The growing step gives 5,
// 12, 20, 29 and so on from slot 5, and in a power-of-two table such a sequence reaches every
// slot.
uint32_t VmRuntime::InternSlot(const char16_t* units, uint32_t length, uint32_t hash) {
    uint32_t mask = internCapacity - 1;
    uint32_t slot = hash & mask;
    uint32_t firstDeleted = UINT32_MAX;
    for (uint32_t step = 7;; ++step) {
        VmString* s = internTable[slot];
        uintptr_t word = reinterpret_cast<uintptr_t>(s);
        if (word == 0) return firstDeleted != UINT32_MAX ? firstDeleted : slot;
        if (word == 1) {
            // The first deleted slot is remembered for reuse, but the search goes on, since an
            // equal string may sit further along; stopping here could enter the same text twice.
            if (firstDeleted == UINT32_MAX) firstDeleted = slot;
        } else if (s->Equals(units, length)) {
            return slot;
        }
        slot = (slot + step) & mask;
    }
}

// Returns the one string that stands for this content, which need not be s: it may be an older
// equal string or a copy made below. Callers must use the result and drop s. Null input or failed
// allocation gives null.
VmString* VmRuntime::Intern(VmString* s) {
    if (!s) return nullptr;
    if (s->IsInterned()) return s;
    const char16_t* units = s->Chars();
    if (!units) return nullptr;
    // This must precede the slot search, because a rebuild moves entries and would make a found
    // slot number stale.
    InternGrowCheck();
    uint32_t slot = InternSlot(units, s->Length(), HashUnits(units, s->Length()));
    uintptr_t word = reinterpret_cast<uintptr_t>(internTable[slot]);
    if (word > 1) return internTable[slot];
    uint32_t index;
    bool isIndex = IsArrayIndexText(units, s->Length(), &index) && index < (1u << 28);
    if (isIndex && s->GetKind() == VmString::kSlice) {
        // The cached index needs the link word; give the slice a buffer of its own.
        VmString* copy = NewStringUtf16(units, s->Length());
        if (!copy) return nullptr;
        s = copy;
    }
    if (word == 1) --internDeleted;
    internTable[slot] = s;
    ++internLive;
    if ((s->countWord & 0xFF) != 0xFF) ++s->countWord;
    s->lengthWord |= VmString::kInternedBit;
    // Text that is an array index caches its number in the link word: "12" stores 96 combined with
    // kIndexed.
    if (isIndex) s->link = (index << 3) | VmString::kIndexed;
    return s;
}

// Accepts only a string just made by a NewString function, whose buffer nobody else shares. If an
// equal string was already interned, or interning failed, both blocks are freed, so the caller
// must not touch fresh again.
VmString* VmRuntime::InternFresh(VmString* fresh) {
    if (!fresh) return nullptr;
    VmString* interned = Intern(fresh);
    if (interned != fresh) {
        heap.FreeObject(fresh->buffer);
        heap.FreeObject(fresh);
    }
    return interned;
}

VmString* VmRuntime::InternUtf8(const uint8_t* bytes, size_t count) {
    return InternFresh(NewStringUtf8(bytes, count));
}

VmString* VmRuntime::InternUtf8(const char* text) {
    return InternUtf8(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

VmString* VmRuntime::InternUtf16(const char16_t* units, size_t count) {
    return InternFresh(NewStringUtf16(units, count));
}

// Must run between marking and freeing: mark bits are final by then, and dead strings can still be
// read and written.
void VmRuntime::SweepInternTables() {
    for (uint32_t i = 0; i < internCapacity; ++i) {
        VmString* s = internTable[i];
        if (reinterpret_cast<uintptr_t>(s) <= 1) continue;
        if (s->IsPermanent() || heap.IsMarked(s)) continue;
        s->lengthWord &= ~VmString::kInternedBit;
        if (s->GetKind() == VmString::kIndexed) s->link = 0;
        // The marker 1, unlike null, keeps searches going past this slot to entries placed beyond
        // it.
        internTable[i] = reinterpret_cast<VmString*>(uintptr_t(1));
        ++internDeleted;
        --internLive;
    }
    bool removed = false;
    for (uint32_t i = 0; i < nsCapacity; ++i) {
        VmNamespace* ns = nsTable[i];
        if (!ns || ns == publicNamespace || heap.IsMarked(ns)) continue;
        nsTable[i] = nullptr;
        --nsCount;
        removed = true;
    }
    // Namespace slots have no deleted marker, so a slot set to null would end a search early.
    // Placing the survivors again at the same capacity closes such gaps.
    if (removed) NamespaceRehash(nsCapacity);
}

// ---- Namespaces ----------------------------------------------------------------------

uint32_t VmRuntime::NamespaceSlot(uint32_t uriWord) const {
    uint32_t mask = nsCapacity - 1;
    uint32_t slot = (uriWord >> 3) & mask;
    for (uint32_t step = 7;; ++step) {
        VmNamespace* ns = nsTable[slot];
        if (!ns || ns->uriWord == uriWord) return slot;
        slot = (slot + step) & mask;
    }
}

bool VmRuntime::NamespaceRehash(uint32_t capacity) {
    auto* fresh = static_cast<VmNamespace**>(heap.AllocArray(capacity, sizeof(void*), 0));
    if (!fresh) return false;
    VmNamespace** old = nsTable;
    uint32_t oldCapacity = nsCapacity;
    nsTable = fresh;
    nsCapacity = capacity;
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i]) nsTable[NamespaceSlot(old[i]->uriWord)] = old[i];
    heap.FreeObject(old);
    return true;
}

// A namespace is identified by its kind and URI alone. If the pair exists, that namespace is
// returned with its first prefix, and the prefix given now is ignored.
VmNamespace* VmRuntime::InternNamespace(NamespaceKind kind, VmString* uri, VmValue prefix) {
    // Interning comes first because the key is built from the string's address; equal URIs at
    // different addresses would give different namespaces.
    uri = Intern(uri);
    if (!uri) return nullptr;
    uint32_t uriWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(uri)) | kind;
    uint32_t slot = NamespaceSlot(uriWord);
    if (nsTable[slot]) return nsTable[slot];
    // Room is made when the new entry would reach four fifths of the table: with 1024 slots, the
    // 820th entry doubles it. The slot is then searched again, since the mask has changed.
    if (nsCapacity * 4 <= (nsCount + 1) * 5) {
        if (!NamespaceRehash(nsCapacity * 2)) return nullptr;
        slot = NamespaceSlot(uriWord);
    }
    auto* ns = static_cast<VmNamespace*>(heap.Allocate(sizeof(VmNamespace), kVmBlockScanned | kVmBlockCounted));
    if (!ns) return nullptr;
    ns->heap = &heap;
    ns->countWord = 1;
    ns->prefix = prefix;
    ns->uriWord = uriWord;
    nsTable[slot] = ns;
    ++nsCount;
    return ns;
}

// The result is not entered in the table, so every successful call makes a distinct namespace,
// even for the same URI.
VmNamespace* VmRuntime::NewPrivateNamespace(VmString* uri) {
    uri = Intern(uri);
    if (!uri) return nullptr;
    auto* ns = static_cast<VmNamespace*>(heap.Allocate(sizeof(VmNamespace), kVmBlockScanned | kVmBlockCounted));
    if (!ns) return nullptr;
    ns->heap = &heap;
    ns->countWord = 1;
    ns->prefix = kVmNullString;
    ns->uriWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(uri)) | kNsPrivate;
    return ns;
}

// ---- Types ---------------------------------------------------------------------------

TypeLayout* VmRuntime::NewTypeLayout(TypeLayout* base, VmNamespace* ns, VmString* name,
                                     uint32_t declared, uint32_t interfaceCount) {
    auto* type = static_cast<TypeLayout*>(heap.Allocate(sizeof(TypeLayout), kVmBlockScanned));
    if (!type) return nullptr;
    type->runtime = this;
    type->base = base;
    type->ns = ns;
    type->name = name;
    type->instanceSize = sizeof(VmObject);
    uint32_t supers = (base ? base->supertypes.Count() : 0) + 1 + interfaceCount;
    if (!type->bindings.Init(heap, declared) || !type->supertypes.Init(heap, supers)) return nullptr;
    if (!type->supertypes.Add(heap, type)) return nullptr;
    if (base) {
        // The base's supertypes are copied now, so ones added to the base later do not reach this
        // type. A base should be complete before types are derived from it.
        for (uint32_t i = 0; i < base->supertypes.Capacity(); ++i)
            if (!type->supertypes.Add(heap, base->supertypes.Entries()[i])) return nullptr;
        type->slotCount = base->slotCount;
        type->methodCount = base->methodCount;
        type->instanceSize = base->instanceSize;
    }
    return type;
}

VmDomain* VmRuntime::NewDomain(VmDomain* parent) {
    void* memory = heap.Allocate(sizeof(VmDomain), kVmBlockScanned);
    if (!memory) return nullptr;
    auto* domain = new (memory) VmDomain(parent);
    if (!domain->types.Init(heap, 8)) return nullptr;
    return domain;
}

// The root must not be null. BindCoreTypes has no entry for it, so this is where kCoreObject is
// set.
void VmRuntime::SetRootType(TypeLayout* root) {
    coreTypes[kCoreObject] = root;
    root->flags2 |= kTypeCore | kTypeRoot;
    root->flags |= kTypeMachine;
}

// Looks up each name in the public namespace of the domain and its parents. A name not found is
// skipped and its coreTypes entry keeps its earlier value, so a library lacking some types still
// binds the rest. Null and void are absent here because the constructor made them.
void VmRuntime::BindCoreTypes(VmDomain* domain) {
    static const struct {
        CoreType type;
        const char* name;
        uint32_t flags, flags2;
    } kNames[] = {
        {kCoreArray, "Array", 0, 0},
        {kCoreBoolean, "Boolean", kTypeMachine, kTypeCore},
        {kCoreClass, "Class", 0, kTypeCore},
        {kCoreDate, "Date", 0, 0},
        {kCoreError, "Error", 0, 0},
        {kCoreFunction, "Function", 0, kTypeCore},
        {kCoreNamespace, "Namespace", 0, kTypeCore},
        {kCoreNumber, "Number", kTypeMachine | kTypeNumeric, kTypeCore},
        {kCoreInt, "int", kTypeMachine | kTypeNumeric, kTypeCore},
        {kCoreUint, "uint", kTypeMachine | kTypeNumeric, kTypeCore},
        {kCoreRegExp, "RegExp", 0, 0},
        {kCoreString, "String", 0, kTypeCore},
        {kCoreVector, "Vector", 0, 0},
        {kCoreXml, "XML", 0, kTypeCore},
        {kCoreXmlList, "XMLList", 0, kTypeCore},
        {kCoreQName, "QName", 0, kTypeCore},
    };
    for (const auto& entry : kNames) {
        VmString* name = InternUtf8(entry.name);
        TypeLayout* type = name ? domain->FindType(name, publicNamespace) : nullptr;
        if (!type) continue;
        coreTypes[entry.type] = type;
        type->flags |= entry.flags;
        type->flags2 |= entry.flags2;
        if (entry.type == kCoreXml || entry.type == kCoreXmlList) type->flags &= ~kTypeDynamic;
    }
}

// Searches from the type towards its root, so a binding in a derived type hides the base's. The
// where output is written only on success.
uint32_t VmRuntime::FindBindingIn(const TypeLayout* type, const VmString* name, const VmNamespace* ns,
                                  const TypeLayout** where) {
    for (const TypeLayout* t = type; t; t = t->base) {
        uint32_t binding = t->bindings.Find(name, ns);
        if (binding) {
            if (where) *where = t;
            return binding;
        }
    }
    return kBindNone;
}

// A single-namespace name with no namespace is looked up as public. A set tries each of its
// namespaces: finding the same binding word twice is accepted, while two different words throw the
// ambiguity error. A null or empty set finds nothing.
uint32_t VmRuntime::FindBinding(const TypeLayout* type, const NameRef& name) {
    if (!(name.flags & kNameNamespaceSet))
        return FindBindingIn(type, name.name, name.ns ? name.ns : publicNamespace);
    uint32_t found = kBindNone;
    for (uint32_t i = 0; name.set && i < name.set->count; ++i) {
        uint32_t binding = FindBindingIn(type, name.name, name.set->items[i]);
        if (!binding) continue;
        if (found && found != binding) ThrowError(ErrorClass::Reference, kErrAmbiguousName);
        found = binding;
    }
    return found;
}

}  // namespace qvx
