/*
 * Keeps a script object's properties as an ordered array of entries on the collector's heap, found
 * by scanning until the object grows enough to get an index. SetProperty is the main store: it
 * settles array length, looks for an inherited setter, runs callbacks through RunCallbacks, writes
 * the value, and lets AfterStore refresh what is derived from special names (protoCache,
 * handlerMask, the resolve flag). Deleting leaves a hole, so positions hold until MakeRoom
 * compacts or grows the array; an entry pointer must not be kept across an append or a script
 * callback. Rarely used data sits in an extras record that is shared and read-only until
 * EnsureOwnExtras gives the object its own. The host supplies the case rule, script version and
 * access checks.
 */
#include "player/ActionObject.h"

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/Assert.h"
#include "foundation/NumberText.h"
#include "player/ScriptObjectHost.h"
#include "player/ScriptString.h"
#include "player/TargetRef.h"
#include "player/ValueStack.h"

namespace {

// Read by every object without extras of its own; never written.
ObjectExtras sharedEmptyExtras = {-1, 0, nullptr, ScriptValue{}, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, 0, nullptr, nullptr, 0};

// The two store bits are requests to SetProperty and must not end up in an entry's attribute word,
// so they are masked out before attributes are combined.
constexpr uint32_t kAttributeMask = 0xFFFFu & ~(kStoreForce | kStoreNoInheritedSetter);

// A slot inside a collected block has to be written through the collector's barrier; a slot that
// belongs to no collector takes a plain write.
void StorePointer(void* slot, const void* value) {
    if (GarbageCollector* gc = GarbageCollector::FromAddress(slot)) gc->StoreWithBarrier(slot, value);
    else *static_cast<const void**>(slot) = value;
}

// Does nothing for a null block or when freeing is not allowed, so destructor paths can call it
// without testing whether a collection is running.
void FreeNow(void* block, bool allowed) {
    if (block && allowed) GarbageCollector::FreeCollected(block);
}

// Name words, box names and accessor table values are 32 bits wide, so the address must fit in 32
// bits to survive the trip back through uintptr_t.
uint32_t WordOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

ScriptValue InternedValue(ScriptString* name) {
    ScriptValue v;
    v.SetInternedStringObject(name);
    return v;
}

bool IsFunctionValue(const ScriptValue& v) { return v.IsObject() && v.GetObject() && v.GetObject()->IsFunction(); }

// Compares exact lowercase units whatever the case rule is: "onLoad" passes, "OnLoad" and a
// one-unit name do not.
bool StartsWithOn(ScriptString* name) {
    if (name->Length() < 2) return false;
    const char16_t* units = name->IsFlat() ? name->OwnUnits() : name->GetUnits();
    return units && units[0] == u'o' && units[1] == u'n';
}

// Numbers and booleans convert; anything else gives 0. A length of true therefore counts as 1, and
// a length held as the string "5" counts as 0.
int32_t NumberToInt32(const ScriptValue& v) {
    if (v.IsNumber()) return v.GetType() == ScriptValue::kTypeInteger ? v.GetInteger() : DoubleToInt32(v.GetNumber());
    if (v.IsBoolean()) return v.GetBoolean() ? 1 : 0;
    return 0;
}

// A value held with a reference for the length of a store, whose callbacks may drop
// every other holder.
struct HeldValue {
    ScriptValue v;
    // Integers and specials hold nothing.
    explicit HeldValue(const ScriptValue& from) {
        // Pointer values take a reference through Assign, which the destructor's Release gives
        // back; other values are copied as a bare word.
        if (from.IsPointer()) v.Assign(from);
        else v.word = from.word;
    }
    ~HeldValue() { v.Release(); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
};

// Keeps an object alive across script callbacks that may drop the last outside reference to it.
// Both the store target and the prototype whose setter runs are held this way.
struct HeldObject {
    ActionObject* object;
    explicit HeldObject(ActionObject* o) : object(o) { CountedObject::AddReference(o); }
    ~HeldObject() { CountedObject::DropReference(object); }
    HeldObject(const HeldObject&) = delete;
    HeldObject& operator=(const HeldObject&) = delete;
};

// The four values are set to undefined explicitly, because later code tests them with IsUndefined
// to tell a watch from a getter. Returns null when memory runs out, without reporting it;
// EnsureAccessorRecord does the reporting.
AccessorRecord* NewAccessorRecord(GarbageCollector* gc) {
    auto* record = static_cast<AccessorRecord*>(gc->Allocate(sizeof(AccessorRecord), kGcPointers));
    if (!record) return nullptr;
    record->watchCallback.SetUndefined();
    record->watchUserData.SetUndefined();
    record->getter.SetUndefined();
    record->setter.SetUndefined();
    return record;
}

// Records are left to the collector once out of the table: a callback may still be
// running on one.
void ReleaseAccessorRecord(AccessorRecord* record) {
    ScriptValueSlot::Assign(&record->watchCallback, ScriptValue{});
    ScriptValueSlot::Assign(&record->watchUserData, ScriptValue{});
    ScriptValueSlot::Assign(&record->getter, ScriptValue{});
    ScriptValueSlot::Assign(&record->setter, ScriptValue{});
}

// Shared by every player in the process, so that no two objects ever hold one number.
std::atomic<uint64_t> lastLayoutId{0};

}  // namespace

// Relaxed ordering is enough because the number only has to be unique; it orders no other memory.
// The first id handed out is 1.
uint64_t ActionObject::NewLayoutId() { return lastLayoutId.fetch_add(1, std::memory_order_relaxed) + 1; }

// ---- construction and destruction ----

ActionObject* ActionObject::New(GarbageCollector* collector, uint32_t capacity) {
    // Without a collector there is no host to report to either, so this failure is silent, unlike
    // the ones below.
    if (!collector) return nullptr;
    ActionObject* object = new (collector) ActionObject;
    if (object && !object->Init(capacity)) {
        // The destructor runs on a half-built object here. That works because Init sets extras
        // first and entryCount is still 0, so there are no entries to release.
        delete object;
        object = nullptr;
    }
    if (!object)
        if (ScriptObjectHost* host = ScriptObjectHost::OfCollector(collector)) host->ReportOutOfMemory();
    return object;
}

// Differs from New in stamping the object with the host's running and secondary contexts, which
// the access checks later compare. Returns null when memory runs out; New has reported it by then.
ActionObject* ActionObject::NewScriptObject(ScriptObjectHost& host, uint32_t capacity) {
    ActionObject* object = New(host.Collector(), capacity);
    if (object) {
        object->SetSecurityContext(host.RunningContext());
        object->SetSecondaryContext(host.SecondaryContext());
    }
    return object;
}

bool ActionObject::Init(uint32_t capacity) {
    // Set before anything can fail, since the destructor and lookups read through extras.
    extras = &sharedEmptyExtras;
    value.SetUndefined();
    // Small requests, including 0, are raised to the minimum. Capacity is thus not zero, which
    // MakeRoom needs because it grows by doubling.
    if (capacity < kMinCapacity + 1) capacity = kMinCapacity;
    GarbageCollector* gc = GarbageCollector::FromAddress(this);
    if (!gc) return false;
    auto* array = static_cast<PropertyEntry*>(gc->AllocArray(capacity, sizeof(PropertyEntry), kGcPointers));
    if (!array) return false;
    gc->StoreWithBarrier(&entries, array);
    entryCapacity = capacity;
    // An object asked to be large gets its index at once; smaller ones get one in AppendEntry when
    // they pass kIndexAfter entries.
    if (capacity >= kIndexedCapacity) {
        PropertyIndex* made = PropertyIndex::New(gc, capacity);
        if (!made) return false;
        StorePointer(&index, made);
    }
    return true;
}

ActionObject::~ActionObject() {
    GarbageCollector* gc = GarbageCollector::FromAddress(this);
    // Inside a collection the sweep takes the parts; elsewhere they go at once.
    bool freeNow = gc && !gc->IsCollecting();
    // The finalizer below therefore runs with the cached prototype already gone, but with entries,
    // native data and extras still in place.
    CountedSlot::Release(&protoCache);
    if (!extras) extras = &sharedEmptyExtras;
    bool own = HasOwnExtras();
    if (own && extras->nativeFinalizer) {
        NativeFinalizer finalizer = extras->nativeFinalizer;
        // Cleared before the call so that the finalizer cannot be entered a second time for this
        // object.
        extras->nativeFinalizer = nullptr;
        ScriptObjectHost* host = ScriptObjectHost::OfCollector(gc);
        // The finalizer runs in the object's own security context rather than in whichever one
        // happens to be running; LeaveContext must match each EnterContext.
        if (host) host->EnterContext(securityContext);
        finalizer(this, extras->nativeData);
        if (host) host->LeaveContext();
    }
    // Has to come before the parts are released, so that holders of a weak handle stop reaching
    // the object while it is taken down.
    ClearWeakHandles();
    if (own) {
        // The class name is on the general heap, so it is deleted here even during a collection;
        // the sweep would not take it.
        delete[] extras->className;
        extras->className = nullptr;
        CountedSlot::Release(&extras->remoteOwner);
        ScriptValueSlot::Assign(&extras->primitiveValue, ScriptValue{});
        // Inside a collection the table may already be finalised; its records die with it.
        DropAccessorTable(freeNow);
        FreeNow(extras->interfaces, freeNow);
        extras->interfaces = nullptr;
    }
    ReleaseEntries();
    FreeNow(entries, freeNow);
    entries = nullptr;
    // During a collection the index is just let go, because the sweep may already have handled it.
    if (index && freeNow) delete index;
    index = nullptr;
    entryCount = entryCapacity = 0;
    flags = kind = 0;
    handlerMask = 0;
    if (own) FreeNow(extras, freeNow);
    // Leaves extras pointing at a readable record, so that a late HasOwnExtras answers false and
    // does not follow a freed block.
    extras = &sharedEmptyExtras;
    value.Release();
}

// Drops each value's reference and frees the attribute boxes, turning every entry into a hole. It
// leaves entryCount and the index alone: the caller must reset the count and empty or discard the
// index.
void ActionObject::ReleaseEntries() {
    GarbageCollector* gc = GarbageCollector::FromAddress(this);
    bool freeNow = gc && !gc->IsCollecting();
    for (uint32_t i = 0; i < entryCount; ++i) {
        PropertyEntry& e = entries[i];
        if (e.IsHole()) continue;
        // Undefined needs no barrier: dropping the old value's reference is the store.
        e.value.Release();
        FreeNow(e.Box(), freeNow);
        e.nameWord = 0;
    }
    lastHit = nullptr;
    ChangeLayout();
}

// The handles are separate collected blocks that may outlive the object, so each is told that its
// object is gone before the slots are cleared.
void ActionObject::ClearWeakHandles() {
    if (!HasOwnExtras()) return;
    if (TargetRef* ref = extras->targetRef) ref->ObjectDestroyed();
    if (WeakRef* ref = extras->weakRef) ref->ClearCell();
    extras->targetRef = nullptr;
    extras->weakRef = nullptr;
}

// Empties a living object for reuse. The entry array, index block and own extras record stay
// allocated, as do the native handler, class name and weak handles.
void ActionObject::ClearProperties() {
    // Emptied first, because it holds positions whose names are about to be wiped.
    if (index) index->Empty();
    ReleaseEntries();
    entryCount = 0;
    ScriptValueSlot::Assign(&value, ScriptValue{});
    CountedSlot::Release(&protoCache);
    if (HasOwnExtras()) {
        FreeNow(extras->interfaces, true);
        extras->interfaces = nullptr;
        extras->interfaceCount = 0;
        CountedSlot::Release(&extras->remoteOwner);
        DropAccessorTable(true);
    }
    flags &= ~(kFlagAccessors | kFlagProtoNamed);
    handlerMask = 0;
    ChangeLayout();
}

// The caller must have checked HasOwnExtras, since this writes to extras and the shared record
// must stay untouched. With releaseRecords false the table is only detached and the collector
// takes the rest.
void ActionObject::DropAccessorTable(bool releaseRecords) {
    ChangeLayout();
    PropertyTable* table = extras->accessorTable;
    // Detached before the records are released, so that nothing reached through a dropped value
    // can find a half-emptied table.
    extras->accessorTable = nullptr;
    if (!table || !releaseRecords) return;
    // The table's values are record addresses, so a zero from Next can serve as the end mark.
    OpenHashTableIterator it(table);
    while (uint32_t record = it.Next()) ReleaseAccessorRecord(reinterpret_cast<AccessorRecord*>(uintptr_t(record)));
    delete table;
}

// ---- extras ----

bool ActionObject::HasOwnExtras() const { return extras && extras != &sharedEmptyExtras; }

// Each setter of extras data goes through here and must write to the returned record, not to an
// extras pointer read earlier. Null means memory ran out; the shared record then stays in place.
ObjectExtras* ActionObject::EnsureOwnExtras() {
    if (HasOwnExtras()) return extras;
    GarbageCollector* gc = GarbageCollector::FromAddress(this);
    auto* record = gc ? static_cast<ObjectExtras*>(gc->Allocate(sizeof(ObjectExtras), kGcPointers)) : nullptr;
    if (!record) {
        if (ScriptObjectHost* host = Host()) host->ReportOutOfMemory();
        return nullptr;
    }
    // Only the fields whose empty state is set explicitly appear here; the others, such as
    // className, rely on the allocation coming back zeroed.
    record->serialIndex = -1;
    record->primitiveValue.SetUndefined();
    StorePointer(&extras, record);
    ChangeLayout();
    return record;
}

bool ActionObject::SetSerialIndex(int32_t serial) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (ex) ex->serialIndex = serial;
    return ex != nullptr;
}

bool ActionObject::SetSoundLink(uint32_t link) {
    // Refused before any extras are made, so asking on another kind of object costs no memory.
    if (kind != kKindSound) return false;
    ObjectExtras* ex = EnsureOwnExtras();
    if (ex) ex->soundLink = link;
    return ex != nullptr;
}

bool ActionObject::SetPrimitiveValue(const ScriptValue& primitive) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (ex) ScriptValueSlot::Assign(&ex->primitiveValue, primitive);
    return ex != nullptr;
}

bool ActionObject::SetClassName(const char* name) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (!ex) return false;
    // The copy is made before the old name goes: a failure keeps the old name, and name may point
    // into the current one. A null name clears it.
    char* copy = nullptr;
    if (name) {
        size_t n = std::strlen(name) + 1;
        copy = new (std::nothrow) char[n];
        if (!copy) {
            if (ScriptObjectHost* host = Host()) host->ReportOutOfMemory();
            return false;
        }
        std::memcpy(copy, name, n);
    }
    delete[] ex->className;
    ex->className = copy;
    return true;
}

bool ActionObject::SetNativeHandler(NativeDispatcher dispatcher) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (ex) ex->nativeDispatcher = dispatcher;
    return ex != nullptr;
}

bool ActionObject::SetNativeFinalizer(NativeFinalizer finalizer) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (ex) ex->nativeFinalizer = finalizer;
    return ex != nullptr;
}

bool ActionObject::SetNativeData(uint32_t data) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (ex) ex->nativeData = data;
    return ex != nullptr;
}

bool ActionObject::SetRemoteOwner(ActionObject* owner) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (ex) CountedSlot::Assign(&ex->remoteOwner, owner);
    return ex != nullptr;
}

// Replaces the whole list; a count of 0 leaves a null list. The new array is filled before the old
// one is freed, so a failed allocation keeps the old list and the caller may pass the object's
// current list.
bool ActionObject::SetInterfaces(ActionObject* const* list, uint32_t count) {
    ObjectExtras* ex = EnsureOwnExtras();
    if (!ex) return false;
    ActionObject** copy = nullptr;
    if (count) {
        GarbageCollector* gc = GarbageCollector::FromAddress(this);
        copy = static_cast<ActionObject**>(gc->AllocArray(count, sizeof(ActionObject*), kGcPointers));
        if (!copy) {
            if (ScriptObjectHost* host = Host()) host->ReportOutOfMemory();
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) copy[i] = list[i];
    }
    FreeNow(ex->interfaces, true);
    StorePointer(&ex->interfaces, copy);
    ex->interfaceCount = count;
    return true;
}

// The handle in its extras slot, made on first request.
template <class Handle>
Handle* ActionObject::EnsureHandle(Handle* ObjectExtras::*slot) {
    // Reading through the shared record is fine here because its handle slots are null; only the
    // write below needs an own record.
    if (Handle* existing = extras->*slot) return existing;
    ObjectExtras* ex = EnsureOwnExtras();
    Handle* made = ex ? Handle::New(this) : nullptr;
    if (!made) {
        if (ScriptObjectHost* host = Host()) host->ReportOutOfMemory();
        return nullptr;
    }
    StorePointer(&(ex->*slot), made);
    return made;
}

TargetRef* ActionObject::GetTargetRef() { return EnsureHandle(&ObjectExtras::targetRef); }
WeakRef* ActionObject::GetWeakRef() { return EnsureHandle(&ObjectExtras::weakRef); }

void ActionObject::SetSecurityContext(SecurityContext* context) {
    StorePointer(&securityContext, context);
    ChangeLayout();
}
void ActionObject::SetSecondaryContext(SecurityContext* context) {
    StorePointer(&secondaryContext, context);
    ChangeLayout();
}

// ---- access and lookup ----

// Every object lives on a collector's page, whose header names the collector.
ScriptObjectHost* ActionObject::Host() const {
    return ScriptObjectHost::OfCollector(GarbageCollector::OfCollected(this));
}

// Answers yes without asking the host when there is nothing to check, when the contexts are the
// same pointer, or when both have the same canonical context. With no running context the decision
// is left to the host.
bool ActionObject::CanAccess(ScriptObjectHost* host, ActionObject* object, int accessKind) {
    if (!host || !object) return true;
    SecurityContext* running = host->RunningContext();
    if (running && (object->securityContext == running ||
                    (object->securityContext && host->SameCanonicalContext(running, object->securityContext))))
        return true;
    return host->CheckObjectAccess(object, accessKind);
}

// Lookups and stores: the object's own context needs no question, even when none runs.
bool ActionObject::MayAccess(ScriptObjectHost* host) {
    // Pointer equality also holds when both contexts are null, so an object without a context is
    // open to code that runs without one.
    if (!host || securityContext == host->RunningContext()) return true;
    return CanAccess(host, this, 1);
}

// Without a host there is no movie to give a rule, so names are compared exactly.
bool ActionObject::CaseRule(ScriptObjectHost* host) const { return host ? host->CaseSensitive() : true; }

ScriptString* ActionObject::Intern(const char* text) {
    ScriptObjectHost* host = Host();
    // A null result may be passed straight on: FindOwnPast and SetProperty both treat a null name
    // as not found.
    if (!host || !text) return nullptr;
    return InternTable::StringOf(host->Interns().InternText(text, host->GetScriptVersion()));
}

// Searches by index if there is one, else by address for exact names, else by comparing texts. A
// hit is remembered in lastHit; a miss leaves the previous hit alone. Inherited properties and
// access rights are not looked at.
PropertyEntry* ActionObject::FindOwnPast(ScriptString* name, bool caseSensitive) {
    if (!name) return nullptr;
    PropertyEntry* found = nullptr;
    if (index) {
        int32_t n = -1;
        // The index stores positions, not pointers, and reads the names through the entries array
        // it is given.
        if (index->Find(entries, name, &n, caseSensitive)) found = &entries[n];
    } else if (caseSensitive) {
        // The very same string: an unboxed name word holds its address.
        uint32_t wanted = WordOf(name);
        for (uint32_t i = 0; i < entryCount; ++i) {
            PropertyEntry& e = entries[i];
            uint32_t word = e.nameWord;
            // The flag bits share the word with the name's address and are masked off before
            // comparing. A hole has the word 0, which cannot equal the address of a real name. A
            // boxed entry's word is the box's address, so its name has to be fetched.
            if ((word & PropertyEntry::kBoxedBit) ? e.Name() == name : (word & ~PropertyEntry::kNameFlagBits) == wanted) {
                found = &e;
                break;
            }
        }
    } else {
        for (uint32_t i = 0; i < entryCount; ++i) {
            PropertyEntry& e = entries[i];
            if (!e.IsHole() && name_table::NamesMatch(e.Name(), name, caseSensitive)) {
                found = &e;
                break;
            }
        }
    }
    if (found) lastHit = found;
    return found;
}

PropertyEntry* ActionObject::FindSlot(ScriptString* name, bool caseSensitive) {
    // A refused access looks to the caller exactly like a missing property.
    if (!MayAccess(Host())) return nullptr;
    return FindOwn(name, caseSensitive);
}

PropertyEntry* ActionObject::FindSlotCurrentCase(ScriptString* name) { return FindSlot(name, CaseRule(Host())); }

PropertyEntry* ActionObject::FindSlotByText(const char* name) { return FindSlotCurrentCase(Intern(name)); }

// Works on any object: the shared extras have no table, which gives null. A record may exist for a
// name that has no entry yet, because Watch allows that.
AccessorRecord* ActionObject::FindAccessor(ScriptString* name, bool caseSensitive) const {
    PropertyTable* table = extras->accessorTable;
    uint32_t record = 0;
    if (!table || !name || !table->Lookup(name, &record, caseSensitive)) return nullptr;
    return reinterpret_cast<AccessorRecord*>(uintptr_t(record));
}

void ActionObject::RemoveAccessorRecord(ScriptString* name, bool caseSensitive) {
    ChangeLayout();
    PropertyTable* table = extras->accessorTable;
    if (AccessorRecord* record = FindAccessor(name, caseSensitive)) {
        // The record's values are dropped while it can still be found; the table then forgets the
        // record, and its memory is left to the collector.
        ReleaseAccessorRecord(record);
        table->Remove(name, caseSensitive);
    }
}

// ---- attributes ----

bool ActionObject::SetAttributes(PropertyEntry* entry, uint32_t attributes) {
    if (!entry || entry->IsHole()) return false;
    ChangeLayout();
    uint32_t high = attributes & PropertyEntry::kBoxedAttrMask;
    PropertyBox* box = entry->Box();
    if (!box && high) {
        GarbageCollector* gc = GarbageCollector::FromAddress(this);
        box = gc ? static_cast<PropertyBox*>(gc->Allocate(sizeof(PropertyBox), kGcPointers)) : nullptr;
        if (!box) {
            if (ScriptObjectHost* host = Host()) host->ReportOutOfMemory();
            return false;
        }
        box->name = WordOf(entry->Name());
        // The word now holds the box's address and the boxed mark. The inline attributes it
        // carried are lost here and written again below, together with the new ones.
        StorePointer(&entry->nameWord, reinterpret_cast<void*>(uintptr_t(WordOf(box) | PropertyEntry::kBoxedBit)));
    }
    // A box is kept even when no high attribute remains, with its attributes set to 0;
    // SetExtraFlags depends on this.
    if (box) box->attributes = uint16_t(high);
    entry->nameWord = (entry->nameWord & ~PropertyEntry::kInlineAttrMask) | (attributes & PropertyEntry::kInlineAttrMask);
    return true;
}

uint8_t ActionObject::GetExtraFlags(const PropertyEntry* entry) const {
    PropertyBox* box = entry ? entry->Box() : nullptr;
    return box ? box->extraFlags : 0;
}

bool ActionObject::SetExtraFlags(PropertyEntry* entry, uint8_t extraFlags) {
    if (!entry || entry->IsHole()) return false;
    if (!entry->Box()) {
        // The flags live in the box, so one is made even without high attributes.
        uint32_t attrs = entry->Attributes();
        // Read-only is a high attribute, so adding it for a moment forces a box; the second call
        // restores the attributes and the box stays.
        if (!SetAttributes(entry, attrs | kAttrReadOnly)) return false;
        SetAttributes(entry, attrs);
    }
    // Two bits are kept: passing 7 stores 3.
    entry->Box()->extraFlags = extraFlags & 3;
    return true;
}

// ---- entries ----

void ActionObject::RebuildIndex() {
    lastHit = nullptr;
    ChangeLayout();
    if (!index) return;
    index->Empty();
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (entries[i].IsHole()) continue;
        if (!index->Insert(entries, int32_t(i), true)) {
            // Without room for the index the entries are scanned.
            delete index;
            index = nullptr;
            return;
        }
    }
}

// Makes at least one free slot at the end of a full array, keeping the order of entries. If three
// quarters or more are live it doubles, otherwise it squeezes out the holes. With capacity 8, 6
// live entries give 24 >= 24 and a new array of 16; 5 give 20 < 24 and leave 3 free slots. Every
// earlier entry pointer is stale afterwards.
bool ActionObject::MakeRoom() {
    uint32_t live = 0;
    for (uint32_t i = 0; i < entryCount; ++i) live += entries[i].IsHole() ? 0 : 1;
    GarbageCollector* gc = GarbageCollector::FromAddress(this);
    if (uint64_t(live) * 4 >= uint64_t(entryCapacity) * 3) {
        uint32_t grown = entryCapacity * 2;
        // If doubling overflows 32 bits, grown is no longer larger than the old capacity, and the
        // call fails like an allocation that ran out of memory.
        auto* array = (gc && grown > entryCapacity)
                          ? static_cast<PropertyEntry*>(gc->AllocArray(grown, sizeof(PropertyEntry), kGcPointers))
                          : nullptr;
        if (!array) return false;
        uint32_t n = 0;
        for (uint32_t i = 0; i < entryCount; ++i)
            if (!entries[i].IsHole()) array[n++] = entries[i];
        PropertyEntry* old = entries;
        StorePointer(&entries, array);
        entryCapacity = grown;
        entryCount = n;
        // Frees only the block. The values moved over with their references, so releasing them
        // here would drop each one twice.
        GarbageCollector::FreeCollected(old);
    } else {
        uint32_t n = 0;
        for (uint32_t i = 0; i < entryCount; ++i)
            if (!entries[i].IsHole()) entries[n++] = entries[i];
        // The moved entries' old places hold no value and no name.
        for (uint32_t i = n; i < entryCount; ++i) entries[i] = PropertyEntry{ScriptValue::FromWord(0), 0};
        entryCount = n;
    }
    RebuildIndex();
    return true;
}

// Does not look for an existing entry: the caller must know the name is absent, or the object
// would hold it twice. The accessor mark and the prototype flag are settled here, but AfterStore
// is left to the caller.
PropertyEntry* ActionObject::AppendEntry(ScriptString* name, const ScriptValue& initial, uint32_t attributes,
                                         bool caseSensitive) {
    ScriptObjectHost* host = Host();
    ChangeLayout();
    if (entryCount == entryCapacity && !MakeRoom()) {
        if (host) host->ReportOutOfMemory();
        return nullptr;
    }
    if (FindAccessor(name, caseSensitive)) {
        attributes |= kAttrHasAccessor;  // watched before it existed
        flags |= kFlagAccessors;
    }
    // Conservative: never cleared while the entry could still be there.
    auto lowerOf = [](ScriptString* s) { return s->LowercaseLink() ? s->LowercaseLink() : s; };
    // Compares lowercase forms, so a differently cased spelling sets the flag too, which matters
    // once a case-insensitive movie looks. GetPrototype skips its search while the flag is clear,
    // so a wrongly clear flag would hide a prototype.
    if (!host || lowerOf(host->Name(host->CommonNames().proto)) == lowerOf(name)) flags |= kFlagProtoNamed;
    uint32_t n = entryCount;
    PropertyEntry* e = &entries[n];
    GarbageCollector* gc = GarbageCollector::OfCollected(entries);
    // The slot may hold old bits, so the value is emptied before the store below treats it as an
    // old value to release.
    e->value.word = 0;
    gc->StoreWithBarrier(&e->nameWord, name);
    attributes &= kAttributeMask;
    if (attributes & ~PropertyEntry::kInlineAttrMask) {
        if (!SetAttributes(e, attributes)) {
            // entryCount has not been raised yet, so clearing the name is enough to give the slot
            // back.
            e->nameWord = 0;
            return nullptr;
        }
    } else {
        e->nameWord |= attributes;
    }
    if (initial.IsPointer()) ScriptValue::ReleaseInCollected(gc, entries, &e->value, initial);
    else e->value.word = initial.word;
    // Raised after name, attributes and value are complete, and before the index work, because
    // RebuildIndex walks up to entryCount.
    ++entryCount;
    if (index) {
        if (!index->Insert(entries, int32_t(n), true)) {
            // An index that lacks one entry would give wrong misses, so it is dropped altogether
            // and lookups go back to scanning.
            delete index;
            index = nullptr;
        }
    } else if (entryCount > kIndexAfter) {
        if (PropertyIndex* made = PropertyIndex::New(gc, entryCapacity)) {
            StorePointer(&index, made);
            RebuildIndex();
        }
    }
    lastHit = &entries[n];
    return &entries[n];
}

// The one place where SetProperty and StoreInPlace write a value into an entry. It runs no
// callback and changes neither attributes nor layout.
void ActionObject::StoreEntryValue(PropertyEntry* entry, const ScriptValue& newValue) {
    // Equal words are the same value, so reference counts need no change.
    if (entry->value.word == newValue.word) return;
    // Integers and specials need neither counts nor the barrier.
    if (!entry->value.IsPointer() && !newValue.IsPointer()) {
        entry->value.word = newValue.word;
        return;
    }
    // The entries are one collected block, the barrier's container; no search for it.
    ScriptValue::ReleaseInCollected(GarbageCollector::OfCollected(entries), entries, &entry->value, newValue);
}

// ---- stores ----

bool ActionObject::RunCallbacks(ScriptObjectHost* host, ActionObject* holder, ScriptString* name,
                                ScriptValue* newValue, bool ownAccessor, bool caseSensitive) {
    (void)ownAccessor;
    // Runs the watch callback and then the setter for one store. Both get this object as "this",
    // even when the record belongs to a prototype. The watch callback's result replaces *newValue,
    // and the setter sees that result. Returns false when the entry is gone afterwards, which
    // makes SetProperty give up.
    AccessorRecord* record = holder->FindAccessor(name, caseSensitive);
    if (!record || !host) return true;
    // From version 7 on, callbacks may nest on one record up to kMaxDepth; before that a single
    // busy mark blocks any re-entry. A version 6 setter that assigns its own property thus writes
    // the entry directly instead of calling itself again.
    bool nested = host->GetScriptVersion() >= 7;
    auto enter = [&](AccessorRecord* r) {
        if (nested) ++r->depth;
        else r->busy = 1;
    };
    auto leave = [&](AccessorRecord* r) {
        if (nested) --r->depth;
        else r->busy = 0;
    };
    auto free = [&](AccessorRecord* r) { return !r->busy && r->depth < AccessorRecord::kMaxDepth; };

    if (record->watchCallback.IsObject() && free(record)) {
        PropertyEntry* entry = holder->FindOwn(name, caseSensitive);
        ScriptValue old;
        if (entry) old = entry->value;
        // The watch callback is told the value a reader would have seen: if the own one is
        // undefined, the first prototype that has the name supplies it.
        if (old.IsUndefined()) {
            ActionObject* proto = GetPrototype();
            for (uint32_t walked = 0; proto && walked < kMaxChain; ++walked, proto = proto->GetPrototype()) {
                if (PropertyEntry* inherited = proto->FindOwn(name, caseSensitive)) {
                    old = inherited->value;
                    break;
                }
            }
        }
        // The callback may unwatch or delete the property, dropping the record's references to the
        // function, the old value and the user data, so each is held through the call.
        HeldValue callback(record->watchCallback);
        HeldValue oldHeld(old);
        ScriptValue args[4];
        args[0] = InternedValue(name);
        args[1] = oldHeld.v;
        args[2] = *newValue;
        args[3] = record->watchUserData;
        HeldValue userData(args[3]);
        enter(record);
        ScriptValue result;
        bool ran = host->CallFunction(callback.v.GetObject(), this, args, 4, &result);
        leave(record);
        if (ran) {
            // If the call did not run, the value to store stays as it was. Assign takes its own
            // reference, so the one that came with the result is given back.
            newValue->Assign(result);
            result.Release();
        }
        // The callback may have removed the record, in which case there is no setter left to run
        // and only the entry's existence matters.
        record = holder->FindAccessor(name, caseSensitive);
        if (!record) return holder->FindOwn(name, caseSensitive) != nullptr;
    }
    if (record->setter.IsObject() && free(record)) {
        HeldValue setter(record->setter);
        ScriptValue arg = *newValue;
        enter(record);
        ScriptValue result;
        host->CallFunction(setter.v.GetObject(), this, &arg, 1, &result);
        if (AccessorRecord* again = holder->FindAccessor(name, caseSensitive)) leave(again);
        else leave(record);
        result.Release();
    }
    return holder->FindOwn(name, caseSensitive) != nullptr;
}

// Follows the cached links instead of looking up each prototype by name. The limit ends the walk
// on a circular chain.
bool ActionObject::ChainHasHandlers(const ActionObject* proto) {
    for (uint32_t walked = 0; proto && walked < kMaxChain; ++walked, proto = proto->protoCache)
        if (proto->handlerMask) return true;
    return false;
}

void ActionObject::AfterStore(ScriptObjectHost* host, ScriptString* name, const ScriptValue& stored,
                              bool caseSensitive) {
    // Only handler names ("on...") and the two names starting with "_" mean more.
    if (!host || name->Length() < 2) return;
    const char16_t* units = name->IsFlat() ? name->OwnUnits() : name->GetUnits();
    if (!units || (units[0] != u'o' && units[0] != u'_')) return;
    const ScriptObjectHost::Names& names = host->CommonNames();
    if (StartsWithOn(name)) {
        int event = host->EventIndexOf(name);
        if (event >= 0 && event < 32) {
            // One bit per event: index 5 sets 0x20. The range test above keeps the shift inside
            // the 32-bit mask.
            handlerMask |= 1u << event;
            host->NoteHandlersPresent();
        }
    } else if (name_table::NamesMatch(name, host->Name(names.proto), caseSensitive)) {
        ChangeLayout();
        ActionObject* proto = stored.IsObject() ? stored.GetObject() : nullptr;
        // A chain that loses its handlers changes what a clip handles as much as one
        // that gains them.
        if (ChainHasHandlers(protoCache)) host->NoteHandlerRemoved();
        CountedSlot::Assign(&protoCache, proto);
        if (ChainHasHandlers(proto)) host->NoteHandlersPresent();
    } else if (name_table::NamesMatch(name, host->Name(names.resolve), caseSensitive)) {
        ChangeLayout();
        if (stored.IsObject()) flags |= kFlagResolve;
        else flags &= ~kFlagResolve;
    }
}

// Returns the entry that took the store, or null when access is refused, the entry is read-only,
// memory runs out or a callback removed it. For an inherited setter the result is the prototype's
// entry, not one of this object.
PropertyEntry* ActionObject::SetProperty(ScriptString* name, const ScriptValue& newValue, uint32_t storeFlags) {
    ScriptObjectHost* host = Host();
    if (!name || !MayAccess(host)) return nullptr;
    bool cs = CaseRule(host);

    // An own entry with neither accessor nor boxed attributes, whose attributes the store
    // leaves as they are, takes the value in place: no script runs and no entry moves, so
    // neither the value nor the object needs holding.
    PropertyEntry* entry = nullptr;
    if (kind != kKindArray) {
        entry = FindOwn(name, cs);
        // Hidden-from-6 is left out of the comparison because the full path below strips it from
        // an own entry anyway. A store that adds an attribute the entry lacks must take the full
        // path.
        uint32_t added = storeFlags & kAttributeMask & ~kAttrHiddenFrom6;
        if (entry && !entry->IsBoxed() && !(added & ~(entry->nameWord & PropertyEntry::kInlineAttrMask)))
            return StoreInPlace(host, cs, entry, name, newValue);
    }

    // Held from here on because setters and watch callbacks can drop every other reference to the
    // value or to this object.
    HeldValue toStore(newValue);
    HeldObject self(this);

    if (kind == kKindArray && host) {
        if (name_table::NamesMatch(name, host->Name(host->CommonNames().length), cs)) {
            // SetLength stores the property itself and removes elements past the new end, so
            // nothing is left to do but find the entry.
            SetLength(NumberToInt32(toStore.v));
            return FindOwn(name, cs);
        }
        const int32_t* element = name->CachedInteger();
        // With length 3, storing to element 5 sets the length to 6 first. Negative and non-numeric
        // names leave the length alone.
        if (element && *element >= 0 && *element >= GetLength()) SetLength(*element + 1);
    }

    // Only an array may have changed its entries since the look above.
    if (kind == kKindArray) entry = FindOwn(name, cs);
    ActionObject* holder = this;
    bool inherited = false;
    if (!entry) {
        // The walk looks for a getter/setter pair on the prototypes before creating an own
        // property that would shadow it.
        if (!(storeFlags & kStoreNoInheritedSetter)) {
            ActionObject* proto = GetPrototype();
            for (uint32_t walked = 1; proto; ++walked, proto = proto->GetPrototype()) {
                if (walked >= kMaxChain) {
                    // A chain this long is taken as circular: the script is told to abort, and the
                    // store goes on as an own property.
                    if (host) host->SetAbortFlag();
                    break;
                }
                if (!(proto->flags & kFlagAccessors)) continue;
                PropertyEntry* e = proto->FindOwn(name, cs);
                // The property must have the accessor mark and must not carry the hidden-below-8
                // bit; otherwise the search moves on up the chain.
                if (!e || (e->Attributes() & (kAttrHasAccessor | kAttrHiddenBelow8)) != kAttrHasAccessor) continue;
                AccessorRecord* record = proto->FindAccessor(name, cs);
                // An undefined getter means the record is a mere watch. A watch on a prototype
                // does not capture stores made to objects below it.
                if (record && !record->getter.IsUndefined()) {
                    holder = proto;
                    entry = e;
                    inherited = true;
                    break;
                }
            }
        }
        if (!inherited) {
            entry = AppendEntry(name, ScriptValue{}, storeFlags & kAttributeMask, cs);
            if (!entry) return nullptr;
        }
    } else if ((entry->Attributes() & kAttrReadOnly) && !(storeFlags & kStoreForce)) {
        return nullptr;
    }

    if (entry->Attributes() & kAttrHasAccessor) {
        // The setter may cut the link from this object to the prototype, and the prototype is used
        // again after the call.
        HeldObject heldHolder(holder);
        if (!RunCallbacks(host, holder, name, &toStore.v, !inherited, cs)) return nullptr;
        // Script has run and may have added or removed properties, so the earlier entry pointer
        // could refer to a moved slot.
        entry = holder->FindOwn(name, cs);
        if (!entry) return nullptr;
    }

    // Attributes: those of the store added, version bits it lacks cleared.
    uint32_t attrs = entry->Attributes() | (storeFlags & kAttributeMask);
    // A store without version bits makes a version-limited property visible again: flags of 0
    // clear all of them.
    attrs &= ~(kAttrVersionBits & ~storeFlags);
    if (!inherited) attrs &= ~kAttrHiddenFrom6;
    if (attrs != entry->Attributes() && !holder->SetAttributes(entry, attrs)) return nullptr;
    // The setter has received the value, so nothing is written to this object.
    if (inherited) return entry;

    // An own property with an accessor also keeps the stored value in its entry, after its setter
    // has run.
    StoreEntryValue(entry, toStore.v);
    if (host && GetTimeline()) host->ClipVariableChanged(this, name);
    AfterStore(host, name, entry->value, cs);
    return entry;
}

PropertyEntry* ActionObject::StoreInPlace(PropertyEntry* entry, ScriptString* name, const ScriptValue& newValue) {
    ScriptObjectHost* host = Host();
    return StoreInPlace(host, CaseRule(host), entry, name, newValue);
}

// The caller must already have settled access rights and attributes, since neither is checked
// here. The entry has to belong to this object and be unboxed, which rules out accessors and
// read-only.
PropertyEntry* ActionObject::StoreInPlace(ScriptObjectHost* host, bool caseSensitive, PropertyEntry* entry,
                                          ScriptString* name, const ScriptValue& newValue) {
    QVX_ASSERT(entry >= entries && entry < entries + entryCount && !entry->IsBoxed());
    StoreEntryValue(entry, newValue);
    if (host && GetTimeline()) host->ClipVariableChanged(this, name);
    // No special name is shorter than two units.
    if (name->Length() >= 2) AfterStore(host, name, entry->value, caseSensitive);
    return entry;
}

// Meant for names the caller knows are absent. It looks for no inherited setter and does not call
// AfterStore, so protoCache and handlerMask do not follow from what is added here.
PropertyEntry* ActionObject::AddNewProperty(ScriptString* name, const ScriptValue& value, uint32_t attributes) {
    ScriptObjectHost* host = Host();
    if (!name || !MayAccess(host)) return nullptr;
    return AppendEntry(name, value, attributes, CaseRule(host));
}

PropertyEntry* ActionObject::SetPropertyByText(const char* name, const ScriptValue& v, uint32_t storeFlags) {
    return SetProperty(Intern(name), v, storeFlags);
}

// A null text is stored as an empty string; a null name or a missing host gives null.
PropertyEntry* ActionObject::SetStringProperty(ScriptString* name, const char* text, uint32_t storeFlags) {
    ScriptObjectHost* host = Host();
    if (!host || !name) return nullptr;
    ScriptValue v;
    v.SetStringObject(ScriptStringRef::FromText(host->Strings(), text ? text : "", host->GetScriptVersion()).Get());
    return SetProperty(name, v, storeFlags);
}

PropertyEntry* ActionObject::SetStringPropertyByText(const char* name, const char* text, uint32_t storeFlags) {
    return SetStringProperty(Intern(name), text, storeFlags);
}

PropertyEntry* ActionObject::SetNumberProperty(const char* name, double number, uint32_t storeFlags) {
    ScriptObjectHost* host = Host();
    if (!host) return nullptr;
    ScriptValue v;
    // The heap is passed because a number that does not fit the value word needs storage of its
    // own.
    v.SetNumber(number, host->Heap());
    return SetProperty(Intern(name), v, storeFlags);
}

PropertyEntry* ActionObject::SetBooleanProperty(const char* name, bool flag, uint32_t storeFlags) {
    ScriptValue v;
    v.SetBoolean(flag);
    return SetProperty(Intern(name), v, storeFlags);
}

PropertyEntry* ActionObject::SetProto(const ScriptValue& proto, uint32_t storeFlags) {
    ScriptObjectHost* host = Host();
    if (!host) return nullptr;
    // Goes through the normal store so that AfterStore updates protoCache. Just the low eight bits
    // of storeFlags are passed on, with the link hidden from enumeration and guarded against
    // deletion.
    return SetProperty(host->Name(host->CommonNames().proto), proto,
                       (storeFlags & 0xFF) | kAttrDontEnum | kAttrDontDelete);
}

// Reads the property instead of the cache, because the link may be hidden from the running script
// version. The access check is skipped, as the entry is fetched with FindOwn.
ActionObject* ActionObject::GetPrototype() {
    ScriptObjectHost* host = Host();
    if (!host) return protoCache;
    if (!(flags & kFlagProtoNamed)) return nullptr;
    PropertyEntry* e = FindOwn(host->Name(host->CommonNames().proto), CaseRule(host));
    if (!e || !e->value.IsObject()) return nullptr;
    ActionObject* proto = e->value.GetObject();
    uint32_t attrs = e->Attributes();
    // The version rules: from 8 on the bits are ignored, 7 and 6 each test their own bit, and any
    // bit hides the link from older versions. A link hidden below 7 gives null in version 6 and
    // the prototype in version 7.
    if (!(attrs & kAttrVersionBits)) return proto;
    int version = host->GetScriptVersion();
    if (version >= 8) return proto;
    if (version == 7) return (attrs & kAttrHiddenBelow8) ? nullptr : proto;
    if (version == 6) return (attrs & kAttrHiddenBelow7) ? nullptr : proto;
    return nullptr;
}

// Leaves a hole rather than closing the gap, so walks by position can delete as they go. Returns
// false for a missing, inaccessible or undeletable property.
bool ActionObject::DeleteProperty(ScriptString* name) {
    ScriptObjectHost* host = Host();
    bool cs = CaseRule(host);
    PropertyEntry* e = FindSlot(name, cs);
    if (!e || (e->Attributes() & kAttrDontDelete)) return false;
    ChangeLayout();
    // Name, attributes and value kind are read now because the steps below wipe them from the
    // entry, while the special-name handling still needs them.
    ScriptString* own = e->Name();
    uint32_t attrs = e->Attributes();
    bool objectValue = e->value.IsObject();
    // Must happen while the entry still has its name, since the index finds its key through the
    // entries.
    if (index) index->Remove(entries, own, true);
    ScriptValueSlot::Assign(&e->value, ScriptValue{});
    FreeNow(e->Box(), true);
    e->nameWord = 0;
    if (lastHit == e) lastHit = nullptr;
    if (host) {
        if (GetTimeline()) host->ClipVariableDeleted(this, own);
        if (StartsWithOn(own)) {
            int event = host->EventIndexOf(own);
            if (event >= 0 && event < 32) {
                handlerMask &= ~(1u << event);
                host->NoteHandlerRemoved();
            }
        } else if (objectValue && name_table::NamesMatch(own, host->Name(host->CommonNames().resolve), cs)) {
            flags &= ~kFlagResolve;
        } else if (name_table::NamesMatch(own, host->Name(host->CommonNames().proto), cs)) {
            // Checked before the release, which may destroy the old prototype and end the chain.
            if (ChainHasHandlers(protoCache)) host->NoteHandlerRemoved();
            CountedSlot::Release(&protoCache);
        }
    }
    if (attrs & kAttrHasAccessor) {
        if (AccessorRecord* record = FindAccessor(own, true)) {
            // Getter and setter go with the property, but a watch outlives it: the record stays,
            // and AppendEntry marks the entry again if the name comes back.
            ScriptValueSlot::Assign(&record->getter, ScriptValue{});
            ScriptValueSlot::Assign(&record->setter, ScriptValue{});
            if (record->watchCallback.IsUndefined()) RemoveAccessorRecord(own, true);
        }
    }
    return true;
}

// Returns the existing record if there is one, so a watch and a getter/setter pair on the same
// name share it. A new record has all its values undefined. Null means memory ran out.
AccessorRecord* ActionObject::EnsureAccessorRecord(ScriptString* name, bool caseSensitive) {
    ChangeLayout();
    if (AccessorRecord* record = FindAccessor(name, caseSensitive)) return record;
    ObjectExtras* ex = EnsureOwnExtras();
    if (!ex) return nullptr;
    GarbageCollector* gc = GarbageCollector::FromAddress(this);
    if (!ex->accessorTable) {
        PropertyTable* table = PropertyTable::New(gc, kSeenTableSize);
        if (table) StorePointer(&ex->accessorTable, table);
    }
    AccessorRecord* record = ex->accessorTable ? NewAccessorRecord(gc) : nullptr;
    if (!record || !ex->accessorTable->Insert(name, WordOf(record), caseSensitive)) {
        if (ScriptObjectHost* host = Host()) host->ReportOutOfMemory();
        return nullptr;
    }
    return record;
}

bool ActionObject::AddAccessor(ScriptString* name, const ScriptValue& getter, const ScriptValue& setter,
                               uint32_t storeFlags) {
    ScriptObjectHost* host = Host();
    // The getter must be a function; the setter may also be null for a property without one, but
    // undefined is refused.
    if (!name || !MayAccess(host) || !IsFunctionValue(getter)) return false;
    if (!setter.IsNull() && !IsFunctionValue(setter)) return false;
    bool cs = CaseRule(host);
    PropertyEntry* e = FindOwn(name, cs);
    if (!e) e = AppendEntry(name, ScriptValue{}, storeFlags & kAttributeMask, cs);
    if (!e) return false;
    // Keyed by the entry's own spelling rather than the caller's. DeleteProperty looks the record
    // up by exact case, so in a case-insensitive movie a differently spelled key would be missed.
    AccessorRecord* record = EnsureAccessorRecord(e->Name(), cs);
    if (!record) return false;
    ScriptValueSlot::Assign(&record->getter, getter);
    ScriptValueSlot::Assign(&record->setter, setter);
    if (!SetAttributes(e, e->Attributes() | kAttrHasAccessor)) return false;
    flags |= kFlagAccessors;
    ChangeLayout();
    return true;
}

bool ActionObject::Watch(ScriptString* name, const ScriptValue& callback, const ScriptValue& userData) {
    ScriptObjectHost* host = Host();
    if (!name || !MayAccess(host) || !IsFunctionValue(callback)) return false;
    bool cs = CaseRule(host);
    AccessorRecord* record = EnsureAccessorRecord(name, cs);
    if (!record) return false;
    ScriptValueSlot::Assign(&record->watchCallback, callback);
    ScriptValueSlot::Assign(&record->watchUserData, userData);
    // A name without an entry is fine: the record waits in the table, and AppendEntry sets the
    // accessor mark when the property is created.
    if (PropertyEntry* e = FindOwn(name, cs))
        if (!SetAttributes(e, e->Attributes() | kAttrHasAccessor)) return false;
    flags |= kFlagAccessors;
    ChangeLayout();
    return true;
}

bool ActionObject::Unwatch(ScriptString* name) {
    bool cs = CaseRule(Host());
    AccessorRecord* record = FindAccessor(name, cs);
    // A property with a getter is refused, because removing its record would remove the getter and
    // setter as well.
    if (!record || !record->getter.IsUndefined()) return false;
    if (PropertyEntry* e = FindOwn(name, cs)) SetAttributes(e, e->Attributes() & ~kAttrHasAccessor);
    RemoveAccessorRecord(name, cs);
    ChangeLayout();
    return true;
}

// The method is an ordinary object with a native dispatcher; methodIndex is kept as its native
// data, which lets one dispatcher serve several methods.
PropertyEntry* ActionObject::AddNativeMethod(ScriptString* name, NativeDispatcher dispatcher, uint32_t methodIndex,
                                             uint32_t storeFlags) {
    ScriptObjectHost* host = Host();
    ActionObject* function =
        host ? NewScriptObject(*host, 0) : New(GarbageCollector::FromAddress(this), 0);
    if (!function || !function->SetNativeHandler(dispatcher) || !function->SetNativeData(methodIndex)) return nullptr;
    ScriptValue v;
    v.SetObjectPointer(function);
    return SetProperty(name, v, storeFlags);
}

PropertyEntry* ActionObject::AddNativeMethodByText(const char* name, NativeDispatcher dispatcher,
                                                   uint32_t methodIndex, uint32_t storeFlags) {
    return AddNativeMethod(Intern(name), dispatcher, methodIndex, storeFlags);
}

// ---- enumeration ----

void ActionObject::Enumerate(ValueStack& stack) {
    ScriptObjectHost* host = Host();
    bool cs = CaseRule(host);
    PropertyTable* seen = PropertyTable::New(GarbageCollector::FromAddress(this), kSeenTableSize);
    if (!seen) {
        if (host) host->ReportOutOfMemory();
        return;
    }
    uint32_t walked = 0;
    for (ActionObject* object = this; object; object = object->GetPrototype()) {
        PropertyIterator it(object, false);
        while (PropertyEntry* e = it.NextEntry()) {
            // Skipped before the name is noted as seen, so an own property hidden from enumeration
            // does not suppress an enumerable one of the same name on a prototype.
            if (e->Attributes() & kAttrDontEnum) continue;
            ScriptString* name = e->Name();
            if (seen->Lookup(name, nullptr, cs)) continue;
            if (!seen->Insert(name, 1, cs)) {
                if (host) host->ReportOutOfMemory();
                delete seen;
                return;
            }
            stack.Push(InternedValue(name));
        }
        // Ends the walk on a circular chain and stops the script as well; the names found up to
        // then remain pushed.
        if (++walked > kMaxChain) {
            if (host) host->SetAbortFlag();
            break;
        }
    }
    delete seen;
}

void ActionObject::CopyInitObject(ActionObject* init) {
    if (!init) return;
    ScriptObjectHost* host = Host();
    HeldObject held(init);
    // By position: a store may run a setter that changes the init object.
    for (uint32_t i = 0; i < init->entryCount; ++i) {
        // Fetched afresh on each round, because the previous store may have moved the init
        // object's entries.
        PropertyEntry* e = &init->entries[i];
        if (e->IsHole() || (e->Attributes() & kAttrDontEnum)) continue;
        ScriptString* name = e->Name();
        HeldValue v(e->value);
        // Names the host takes as built-in clip properties are written there and do not become
        // variables of this object.
        if (host && host->WriteClipProperty(this, name, v.v)) continue;
        SetProperty(name, v.v, 0);
    }
}

uint32_t ActionObject::EffectiveHandlerMask(int clipVersion, int characterType) {
    ScriptObjectHost* host = Host();
    uint32_t mask = handlerMask;
    // Prototypes count from clip version 6 on, and the walk is skipped while the host knows of no
    // handlers.
    if (host && host->HandlersPresent() && clipVersion >= 6) {
        uint32_t walked = 0;
        for (ActionObject* proto = GetPrototype(); proto; proto = proto->GetPrototype()) {
            if (++walked > kMaxChain) {
                host->SetAbortFlag();
                break;
            }
            mask |= proto->handlerMask;
        }
    }
    if (characterType != 6 && characterType != 0x61 && characterType != 0x62) {
        // Clears bits 0 to 5, 8, 9 and 18, and the next line clears bits 6 and 7 except for type
        // 2. A mask of 0x2C1 becomes 0xC0 for type 2 and 0 for the other types that get here.
        mask &= 0xFFFBFCC0u;
        if (characterType != 2) mask &= 0xFFFFFF3Fu;
    }
    return mask;
}

// ---- arrays ----

int32_t ActionObject::GetLength() {
    ScriptObjectHost* host = Host();
    if (!host) return 0;
    PropertyEntry* e = FindOwn(host->Name(host->CommonNames().length), CaseRule(host));
    return e ? NumberToInt32(e->value) : 0;
}

namespace {
// Elements are ordinary properties named by their decimal index, so element 12 is the property
// "12". Interning gives the same string each time, which the address comparison in FindOwnPast
// relies on.
ScriptString* ElementName(ScriptObjectHost* host, int32_t elementIndex) {
    // Digits are the same units under every version's text rule.
    char16_t digits[36];
    IntToWideText(elementIndex, digits, 10);
    return InternTable::StringOf(host->Interns().InternUnits(digits));
}
}  // namespace

bool ActionObject::GetElement(int32_t elementIndex, ScriptValue* out) {
    ScriptObjectHost* host = Host();
    // An index at or past the length fails even if a property of that name exists; *out is left
    // untouched on failure.
    if (!host || elementIndex < 0 || elementIndex >= GetLength()) return false;
    PropertyEntry* e = FindOwn(ElementName(host, elementIndex), CaseRule(host));
    if (!e) return false;
    *out = e->value;
    return true;
}

PropertyEntry* ActionObject::SetElement(int32_t elementIndex, const ScriptValue& v) {
    ScriptObjectHost* host = Host();
    if (!host) return nullptr;
    return SetProperty(ElementName(host, elementIndex), v, 0);
}

void ActionObject::SetLength(int32_t length) {
    ScriptObjectHost* host = Host();
    if (!host) return;
    int32_t old = GetLength();
    ScriptValue v;
    v.SetInt32(length, host->Heap());
    uint8_t savedKind = kind;
    // With the array kind still set, SetProperty would hand the length straight back to this
    // method without end.
    kind = kKindPlain;  // the length itself is stored plainly
    SetProperty(host->Name(host->CommonNames().length), v, 0);
    kind = savedKind;
    if (length >= old) return;
    // Walks the entries rather than the index range, which may be huge.
    int32_t low = length < 0 ? 0 : length;
    for (uint32_t i = 0; i < entryCount; ++i) {
        PropertyEntry& e = entries[i];
        if (e.IsHole()) continue;
        const int32_t* n = e.Name()->CachedInteger();
        if (n && *n >= low && *n < old) DeleteProperty(e.Name());
    }
}

void ActionObject::PushElement(const ScriptValue& v) {
    int32_t length = GetLength();
    SetElement(length, v);
    // On an array the element store has already raised the length; this second step serves plain
    // objects that are used like arrays.
    SetLength(length + 1);
}

void ActionObject::PopElement() {
    ScriptObjectHost* host = Host();
    const int32_t length = GetLength();
    if (!host || length <= 0) return;
    DeleteProperty(ElementName(host, length - 1));
    // Only an array gets shorter. A plain object loses the element but keeps its length, and an
    // empty one is left alone.
    if (kind == kKindArray) SetLength(length - 1);
}

// A missing source stores the default value rather than removing the target.
void ActionObject::CopyElement(int32_t toIndex, int32_t fromIndex) {
    ScriptObjectHost* host = Host();
    if (!host) return;
    bool cs = CaseRule(host);
    PropertyEntry* from = FindOwn(ElementName(host, fromIndex), cs);
    // Held before the target is deleted: when both indexes are the same, that deletion would drop
    // the entry's own reference to the value.
    HeldValue moved(from ? from->value : ScriptValue{});
    ScriptString* toName = ElementName(host, toIndex);
    PropertyEntry* to = FindOwn(toName, cs);
    // A deletable element moves to the end of the order; a fixed one keeps its place.
    if (to && !(to->Attributes() & kAttrDontDelete)) DeleteProperty(toName);
    SetProperty(toName, moved.v, 0);
}

// ---- clip objects and iteration ----

ClipObject* ClipObject::New(GarbageCollector* collector, Timeline* timeline, uint32_t capacity) {
    if (!collector) return nullptr;
    ClipObject* object = new (collector) ClipObject;
    if (object && !object->Init(capacity)) {
        delete object;
        object = nullptr;
    }
    if (!object) {
        if (ScriptObjectHost* host = ScriptObjectHost::OfCollector(collector)) host->ReportOutOfMemory();
        return nullptr;
    }
    object->timeline = timeline;
    return object;
}

PropertyIterator::PropertyIterator(const ActionObject* object, bool backward)
    : object(object), backward(backward), position(backward ? object->entryCount : 0) {}

// Skips holes, so deleting the current entry during a walk is allowed. Forward walks read
// entryCount each time and so reach entries added meanwhile; backward ones started from the old
// end and do not. An append that makes MakeRoom compact the array shifts positions under the
// iterator.
PropertyEntry* PropertyIterator::NextEntry() {
    if (backward) {
        while (position > 0) {
            PropertyEntry* e = &object->entries[--position];
            if (!e->IsHole()) return e;
        }
        return nullptr;
    }
    while (position < object->entryCount) {
        PropertyEntry* e = &object->entries[position++];
        if (!e->IsHole()) return e;
    }
    return nullptr;
}
