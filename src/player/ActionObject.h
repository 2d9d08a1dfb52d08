#pragma once
// Script objects of the first engine: counted, collected objects whose properties live
// inline in an array of entries in insertion order (with a hash index once there are
// more than seven), a cached prototype link, a mask of the event handlers they hold,
// and an extras record for rarely used data that all objects share until one writes.

#include <cstdint>

#include "foundation/CountedObject.h"
#include "player/NameTable.h"
#include "player/PropertyEntry.h"
#include "player/ScriptValue.h"

class ActionObject;
class MoviePlayer;
class ScriptObjectHost;
class ScriptString;
class SecurityContext;
class TargetRef;
class Timeline;
class ValueStack;
class WeakRef;
struct NativeCall;

using NativeDispatcher = void (*)(NativeCall& call);
using NativeFinalizer = void (*)(ActionObject* object, uint32_t nativeData);

// Accessor and watch record, kept in the object's accessor table by property name.
struct AccessorRecord {
    static constexpr uint8_t kMaxDepth = 65;
    ScriptValue watchCallback;
    ScriptValue watchUserData;
    ScriptValue getter;
    ScriptValue setter;
    uint8_t depth;
    uint8_t busy;
};

struct ObjectExtras {
    int32_t serialIndex;  // -1: none
    uint32_t soundLink;
    PropertyTable* accessorTable;
    ScriptValue primitiveValue;
    TargetRef* targetRef;
    WeakRef* weakRef;
    char* className;  // general heap
    NativeDispatcher nativeDispatcher;
    NativeFinalizer nativeFinalizer;
    uint32_t nativeData;
    ActionObject* remoteOwner;  // counted
    ActionObject** interfaces;  // collected array
    uint32_t interfaceCount;
};

class ActionObject : public CountedObject {
public:
    static constexpr uint32_t kMinCapacity = 4;
    static constexpr uint32_t kIndexedCapacity = 8;
    static constexpr uint32_t kIndexAfter = 7;
    static constexpr uint32_t kMaxChain = 256;
    static constexpr uint32_t kSeenTableSize = 16;

    // The kind byte: the member natives of a class check it on `this` before they act.
    enum Kind : uint8_t {
        kKindPlain = 0,
        kKindTextField = 2,
        kKindButton = 3,
        kKindNumber = 4,
        kKindBoolean = 5,
        kKindString = 6,
        kKindArray = 7,
        kKindDate = 8,
        kKindSound = 9,
        kKindVideo = 0x11,
        kKindTextFormat = 0x12,
        kKindSharedData = 20,
        kKindClipLoader = 0x16,
        kKindStyleSheet = 0x17,
        kKindStyleStorage = 0x18,  // a style sheet's rules, by selector
        kKindTextSnapshot = 0x1a,
        kKindBitmapData = 0x1b,
        kKindFirstFilter = 0x1c,
        kKindLastFilter = 0x24,
        kKindColorTransform = 0x25,
        kKindTransform = 0x26,
    };
    enum Flag : uint8_t {
        kFlagAccessors = 0x01,
        kFlagProtoNamed = 0x02,  // an entry was named "__proto__" in some letter case
        kFlagResolve = 0x04,
        kFlagClipObject = 0x08,  // the player's object of a clip
        kFlagNativeAccessorsDone = 0x10,  // a prototype DefineNativeAccessor has filled
    };

    // A plain object with room for capacity entries; null when memory runs out.
    static ActionObject* New(GarbageCollector* collector, uint32_t capacity);
    // ScriptGlobals::NewScriptObject: stamped with the host's running contexts.
    static ActionObject* NewScriptObject(ScriptObjectHost& host, uint32_t capacity);
    ~ActionObject() override;

    // Virtual queries: function objects, and the timeline of a clip's object.
    virtual bool IsFunction() const { return Extras()->nativeDispatcher != nullptr; }
    virtual Timeline* GetTimeline() const { return nullptr; }

    // ---- extras ----
    const ObjectExtras* Extras() const { return extras; }
    bool HasOwnExtras() const;
    // The object's own record (made on first need), or null when memory runs out.
    ObjectExtras* EnsureOwnExtras();
    bool SetSerialIndex(int32_t index);
    bool SetSoundLink(uint32_t link);  // Sound objects only
    bool SetPrimitiveValue(const ScriptValue& value);
    bool SetClassName(const char* name);
    bool SetNativeHandler(NativeDispatcher dispatcher);
    bool SetNativeFinalizer(NativeFinalizer finalizer);
    bool SetNativeData(uint32_t data);
    bool SetRemoteOwner(ActionObject* owner);
    bool SetInterfaces(ActionObject* const* list, uint32_t count);
    int32_t GetSerialIndex() const { return extras->serialIndex; }
    uint32_t GetNativeData() const { return extras->nativeData; }
    NativeDispatcher GetNativeHandler() const { return extras->nativeDispatcher; }
    uint32_t GetInterfaceCount() const { return extras->interfaces ? extras->interfaceCount : 0; }
    ActionObject* GetInterface(uint32_t i) const { return i < GetInterfaceCount() ? extras->interfaces[i] : nullptr; }
    const ScriptValue& GetPrimitiveValue() const { return extras->primitiveValue; }
    // The object's weak handles, made on first request; null when memory runs out.
    TargetRef* GetTargetRef();
    WeakRef* GetWeakRef();

    // MoviePlayer::CanAccessObject: whether the running context may reach the object
    // (kind 1 for property lookups, 0 for references). Always true without a host.
    static bool CanAccess(ScriptObjectHost* host, ActionObject* object, int kind);

    void SetSecurityContext(SecurityContext* context);
    void SetSecondaryContext(SecurityContext* context);
    SecurityContext* GetSecurityContext() const { return securityContext; }
    SecurityContext* GetSecondaryContext() const { return secondaryContext; }

    // Empties the object without destroying it.
    void ClearProperties();

    // ---- properties ----
    // Null when the running context may not access the object, or no such property.
    PropertyEntry* FindSlot(ScriptString* name, bool caseSensitive);
    PropertyEntry* FindSlotCurrentCase(ScriptString* name);
    PropertyEntry* FindSlotByText(const char* name);
    // FindSlot without the access question, for a caller that has asked it already.
    PropertyEntry* FindOwn(ScriptString* name, bool caseSensitive) {
        if (name && lastHit && !lastHit->IsHole() && name_table::NamesMatch(lastHit->Name(), name, caseSensitive))
            return lastHit;
        return FindOwnPast(name, caseSensitive);
    }
    // Null when refused (access, read-only) or when memory ran out.
    PropertyEntry* SetProperty(ScriptString* name, const ScriptValue& value, uint32_t flags);
    // A property a new plain object cannot have yet, under a name no store treats
    // specially: appended without the searches of a store. Null when memory runs out.
    PropertyEntry* AddNewProperty(ScriptString* name, const ScriptValue& value, uint32_t attributes);
    PropertyEntry* SetPropertyByText(const char* name, const ScriptValue& value, uint32_t flags);
    PropertyEntry* SetStringProperty(ScriptString* name, const char* text, uint32_t flags);
    PropertyEntry* SetStringPropertyByText(const char* name, const char* text, uint32_t flags);
    PropertyEntry* SetNumberProperty(const char* name, double number, uint32_t flags);
    PropertyEntry* SetBooleanProperty(const char* name, bool flag, uint32_t flags);
    PropertyEntry* SetProto(const ScriptValue& value, uint32_t flags);
    ActionObject* GetPrototype();
    ActionObject* PrototypeCache() const { return protoCache; }
    bool DeleteProperty(ScriptString* name);
    bool AddAccessor(ScriptString* name, const ScriptValue& getter, const ScriptValue& setter, uint32_t flags);
    bool Watch(ScriptString* name, const ScriptValue& callback, const ScriptValue& userData);
    bool Unwatch(ScriptString* name);
    // A native function object under the name; null when memory runs out.
    PropertyEntry* AddNativeMethod(ScriptString* name, NativeDispatcher dispatcher, uint32_t methodIndex,
                                   uint32_t flags);
    PropertyEntry* AddNativeMethodByText(const char* name, NativeDispatcher dispatcher, uint32_t methodIndex,
                                         uint32_t flags);
    // Native properties for the instances of a class, made once per prototype: each name
    // of the list (zero-separated, ended by an empty name) becomes an accessor of the
    // object's __proto__ whose getter is (dispatcher, i) and setter (dispatcher, i + 1),
    // i counting up from firstIndex by 2. The functions belong to the prototype's
    // security context. True when the accessors were made now; false without a
    // prototype, when it has them already, or when memory ran out.
    static bool DefineNativeAccessor(MoviePlayer& player, ActionObject* object, const char* names,
                                     NativeDispatcher dispatcher, int32_t firstIndex);
    // The record of a property's accessor or watch, or null.
    AccessorRecord* FindAccessor(ScriptString* name, bool caseSensitive) const;
    // The own property's attributes (0 when absent). Boxes are made as needed; false when
    // one could not be.
    bool SetAttributes(PropertyEntry* entry, uint32_t attributes);
    uint8_t GetExtraFlags(const PropertyEntry* entry) const;
    bool SetExtraFlags(PropertyEntry* entry, uint8_t flags);

    // The event-handler mask a clip's object gives clip-event and mouse dispatch: its
    // own mask, from movie version 6 with those of its prototype chain when any object
    // holds handlers, limited by the clip's character type.
    uint32_t EffectiveHandlerMask(int clipVersion, int characterType);

    // A placed clip's init object: its enumerable entries, in order, become clip
    // properties or plain properties of this object.
    void CopyInitObject(ActionObject* init);

    // Pushes the enumerable names of the object and its prototype chain on the stack.
    void Enumerate(ValueStack& stack);

    // ---- arrays ----
    int32_t GetLength();
    bool GetElement(int32_t index, ScriptValue* out);
    PropertyEntry* SetElement(int32_t index, const ScriptValue& value);
    void SetLength(int32_t length);
    void PushElement(const ScriptValue& value);
    // Removes the last element; an array's length drops by one, another object's stays.
    void PopElement();
    void CopyElement(int32_t toIndex, int32_t fromIndex);

    // ---- layout ----
    // A number no other object and no earlier state of this one had: it changes with
    // every add, delete, move or attribute change of an entry, every accessor, watch,
    // prototype or "__resolve" change, and the kind. A cache that found a property here
    // may answer from the same entry while the number stays. Never 0; 64 bits, so that
    // the numbers never start over.
    uint64_t LayoutId() const { return layoutId; }
    void ChangeLayout() { layoutId = NewLayoutId(); }
    // The position of an own entry, for a cache to find it again by its layout.
    uint32_t SlotOf(const PropertyEntry* entry) const { return uint32_t(entry - entries); }
    // An own entry with neither an accessor nor boxed attributes takes a value the way a
    // plain store does: no script runs and no entry moves. The entry, for chaining.
    PropertyEntry* StoreInPlace(PropertyEntry* entry, ScriptString* name, const ScriptValue& newValue);

    // ---- raw state ----
    const ScriptValue& Value() const { return value; }
    // A super value's link: its value word refers to the object it stands for (counted).
    void SetSuperTarget(ActionObject* object) {
        ScriptValue v;
        v.SetObjectPointer(object);
        ScriptValueSlot::Assign(&value, v);
        ChangeLayout();
    }
    uint32_t EntryCount() const { return entryCount; }
    uint32_t EntryCapacity() const { return entryCapacity; }
    PropertyEntry* EntryAt(uint32_t i) const { return &entries[i]; }
    const PropertyIndex* Index() const { return index; }
    uint8_t Flags() const { return flags; }
    bool IsClipObject() const { return (flags & kFlagClipObject) != 0; }
    uint8_t GetKind() const { return kind; }
    void SetKind(uint8_t k) {
        kind = k;
        ChangeLayout();
    }
    uint32_t HandlerMask() const { return handlerMask; }

protected:
    ActionObject() = default;
    // The steps of construction after the object exists; false when memory runs out.
    bool Init(uint32_t capacity);
    void MarkClipObject() {
        flags |= kFlagClipObject;
        ChangeLayout();
    }

private:
    friend class PropertyIterator;
    ScriptObjectHost* Host() const;
    bool MayAccess(ScriptObjectHost* host);
    bool CaseRule(ScriptObjectHost* host) const;
    ScriptString* Intern(const char* text);
    // FindOwn past the last hit: the index or the entries.
    PropertyEntry* FindOwnPast(ScriptString* name, bool caseSensitive);
    PropertyEntry* AppendEntry(ScriptString* name, const ScriptValue& value, uint32_t attributes,
                               bool caseSensitive);
    bool MakeRoom();
    void RebuildIndex();
    bool RunCallbacks(ScriptObjectHost* host, ActionObject* holder, ScriptString* name, ScriptValue* newValue,
                      bool ownAccessor, bool caseSensitive);
    void AfterStore(ScriptObjectHost* host, ScriptString* name, const ScriptValue& stored, bool caseSensitive);
    // Whether an object of the prototype chain from proto holds event handlers.
    static bool ChainHasHandlers(const ActionObject* proto);
    void StoreEntryValue(PropertyEntry* entry, const ScriptValue& newValue);
    PropertyEntry* StoreInPlace(ScriptObjectHost* host, bool caseSensitive, PropertyEntry* entry, ScriptString* name,
                                const ScriptValue& newValue);
    void RemoveAccessorRecord(ScriptString* name, bool caseSensitive);
    AccessorRecord* EnsureAccessorRecord(ScriptString* name, bool caseSensitive);
    void DropAccessorTable(bool releaseRecords);
    template <class Handle>
    Handle* EnsureHandle(Handle* ObjectExtras::*slot);
    void ReleaseEntries();
    void ClearWeakHandles();
    static uint64_t NewLayoutId();

    ScriptValue value;
    ActionObject* protoCache = nullptr;  // counted
    PropertyEntry* lastHit = nullptr;
    PropertyIndex* index = nullptr;
    PropertyEntry* entries = nullptr;
    uint32_t entryCount = 0;
    uint32_t entryCapacity = 0;
    uint8_t flags = 0;
    uint8_t kind = 0;
    uint32_t handlerMask = 0;
    SecurityContext* securityContext = nullptr;
    SecurityContext* secondaryContext = nullptr;
    ObjectExtras* extras = nullptr;
    uint64_t layoutId = NewLayoutId();
};

// The script object of a movie clip: its display-object query answers the timeline.
class ClipObject : public ActionObject {
public:
    static ClipObject* New(GarbageCollector* collector, Timeline* timeline, uint32_t capacity);
    Timeline* GetTimeline() const override { return timeline; }

private:
    ClipObject() = default;
    Timeline* timeline = nullptr;
};

// Walks an object's entries forward from the first (or backward from the last),
// skipping holes.
class PropertyIterator {
public:
    PropertyIterator(const ActionObject* object, bool backward);
    // The next live entry, or null.
    PropertyEntry* NextEntry();

private:
    const ActionObject* object;
    bool backward;
    uint32_t position;
};
