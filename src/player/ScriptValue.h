#pragma once
// The first engine's value word: 32 bits with a 3-bit tag in the low bits.
//   0 integer (word >> 3, 29 bits)   1 boxed double   2 special (undefined, null, booleans)
//   3 clip reference (TargetRef)     4 string         5 interned string
//   6 object (counted)               7 value cell (counted; readers see its real value)
// Pointer payloads are collected objects; tags 6 and 7 point at CountedObjects.

#include <cstdint>

#include "foundation/Assert.h"

class GarbageCollector;
class OutOfMemoryFlag;
class ScriptString;
class ActionObject;
class TargetRef;
class ValueCell;
class CountedObject;
class ScriptObjectHost;
class ScriptStringHost;
class Timeline;

// What value operations need of the player: its collector, and the flag that takes
// the out-of-memory path when the collector has nothing left.
struct ScriptHeap {
    GarbageCollector* collector;
    OutOfMemoryFlag* outOfMemory;
};

struct ScriptValue {
    enum Tag : uint32_t {
        kTagInteger = 0,
        kTagDouble = 1,
        kTagSpecial = 2,
        kTagClip = 3,
        kTagString = 4,
        kTagInterned = 5,
        kTagObject = 6,
        kTagCell = 7,
    };
    enum TypeCode : uint32_t {
        kTypeInteger = 0,
        kTypeDouble = 1,
        kTypeUndefined = 2,
        kTypeClip = 3,
        kTypeString = 4,
        kTypeInterned = 5,
        kTypeObject = 6,
        kTypeNull = 10,
        kTypeBoolean = 18,
    };
    static constexpr uint32_t kTagMask = 7;
    static constexpr uint32_t kUndefinedWord = 2;
    static constexpr uint32_t kNullWord = 10;
    static constexpr uint32_t kFalseWord = 18;
    static constexpr uint32_t kTrueWord = 50;
    static constexpr int32_t kMinInline = -268435456;
    static constexpr int32_t kMaxInline = 268435455;

    uint32_t word = kUndefinedWord;

    static ScriptValue FromWord(uint32_t w) {
        ScriptValue v;
        v.word = w;
        return v;
    }

    // Readers: all but Tag and the raw pointer read through a cell.
    uint32_t Tag() const { return word & kTagMask; }
    bool IsPointer() const { return word > kTagMask && Tag() != kTagInteger && Tag() != kTagSpecial; }
    // Inline: every action reads types; only a cell takes the call.
    const ScriptValue& Effective() const { return Tag() == kTagCell && word > kTagMask ? CellValue() : *this; }
    uint32_t GetType() const {
        uint32_t w = Effective().word;
        uint32_t tag = w & kTagMask;
        return tag == kTagSpecial ? (w & 0x1F) : tag;
    }
    bool IsNumber() const { return GetType() <= kTypeDouble; }
    bool IsString() const { return GetType() == kTypeString || GetType() == kTypeInterned; }
    bool IsInternedString() const { return GetType() == kTypeInterned; }
    bool IsNull() const { return GetType() == kTypeNull; }
    bool IsUndefined() const { return GetType() == kTypeUndefined; }
    bool IsNullOrUndefined() const { return GetType() == kTypeNull || GetType() == kTypeUndefined; }
    bool IsBoolean() const { return GetType() == kTypeBoolean; }
    bool IsObject() const { return GetType() == kTypeObject; }
    bool IsClip() const { return GetType() == kTypeClip; }

    // The number of a number value, without conversion (0 for any other value).
    double GetNumber() const {
        uint32_t w = Effective().word;
        if ((w & kTagMask) == kTagInteger) return double(int32_t(w) >> 3);
        if ((w & kTagMask) == kTagDouble) return *reinterpret_cast<const double*>(uintptr_t(w & ~kTagMask));
        return 0;
    }
    int32_t GetInteger() const { return int32_t(Effective().word) >> 3; }
    bool GetBoolean() const { return (Effective().word & 0x20) != 0; }
    void* GetObjectPointer() const { return reinterpret_cast<void*>(uintptr_t(word & ~kTagMask)); }
    ScriptString* GetString() const { return reinterpret_cast<ScriptString*>(Effective().GetObjectPointer()); }
    ActionObject* GetObject() const { return reinterpret_cast<ActionObject*>(Effective().GetObjectPointer()); }
    TargetRef* GetClipRef() const { return reinterpret_cast<TargetRef*>(Effective().GetObjectPointer()); }
    ValueCell* GetCell() const { return Tag() == kTagCell ? reinterpret_cast<ValueCell*>(GetObjectPointer()) : nullptr; }
    // The real value of the cell this value holds.
    const ScriptValue& CellValue() const;
    // The counted object of tags 6 and 7, else null.
    CountedObject* GetCounted() const;
    // A cell's second value; undefined for every other value.
    ScriptValue GetPairSecondary() const;

    // Setters write a fresh slot and take no reference; assignments release first.
    void SetUndefined() { word = kUndefinedWord; }
    void SetNull() { word = kNullWord; }
    void SetBoolean(int flag) { word = flag ? kTrueWord : kFalseWord; }
    void AssignNull();
    void SetInt32(int32_t n, const ScriptHeap& heap);
    void SetNumber(double d, const ScriptHeap& heap);
    void SetStringObject(ScriptString* string) { SetPointer(string, kTagString); }
    void SetInternedStringObject(ScriptString* string) { SetPointer(string, kTagInterned); }
    void SetClipRef(TargetRef* ref) { SetPointer(ref, kTagClip); }
    // The object pointer tagged 6 (null gives undefined); takes no reference. The
    // player's SetObject adds its access check and the clip form on top of this.
    void SetObjectPointer(ActionObject* object) { SetPointer(object, kTagObject); }
    // Release, count a reference on the object, store it.
    void AssignObjectPointer(ActionObject* object);
    void CopyConstruct(const ScriptValue& other) { word = other.word; }
    void Assign(const ScriptValue& other);
    // Drops a reference of tags 6 and 7; the slot becomes undefined. Integers and specials
    // hold nothing: no call for them.
    void Release() {
        if (IsPointer())
            ReleasePointer();
        else
            word = kUndefinedWord;
    }
    void ReleasePointer();

    // With the object model. SetObject: null, or an object the running context may not
    // access, gives undefined; a clip's object gives its target reference tagged 3;
    // any other object is tagged 6 (no reference taken). AssignObject releases first
    // and counts a reference only when the value holds the object itself.
    void SetObject(ActionObject* object);
    void AssignObject(ActionObject* object);
    // The target reference of the clip's script object (undefined when it has none).
    void SetClip(ScriptObjectHost& host, Timeline* clip);
    // A string value from text; for file versions up to 5 a null text leaves the value.
    void SetString(ScriptStringHost& host, const char* text, int fileVersion);
    bool IsNonEmptyInternedString() const;
    // The script object a clip reference resolves to (with the access check) or the
    // object of an object value; null for anything else.
    ActionObject* ResolveObject() const;
    // The clip's timeline behind a clip reference or a clip's object, else null.
    Timeline* GetDisplayObject() const;

    // A slot in a collected object that holds a cell gets the cell's real value unless
    // value is an interned string; then the slot becomes a new cell pairing its real
    // value with value.
    void AttachCellInCollected(const ScriptValue& value, const ScriptHeap& heap);

    // Stores into a slot inside a collected container: counts and the marking barrier.
    // The container may be given by any address inside it.
    static void ReleaseInCollected(GarbageCollector* collector, void* container, ScriptValue* slot,
                                   const ScriptValue& value);
    // Undefined through ScriptValueSlot::Assign, then 0 (for destructors).
    static void ClearCollectedSlot(ScriptValue* slot);

private:
    void SetPointer(const void* p, uint32_t tag) {
        // Collected objects are 8-aligned: the tag bits of their addresses are free.
        QVX_ASSERT((reinterpret_cast<uintptr_t>(p) & kTagMask) == 0 && tag <= kTagMask);
        word = p ? uint32_t(reinterpret_cast<uintptr_t>(p)) | tag : kUndefinedWord;
    }
};
static_assert(sizeof(ScriptValue) == 4, "a value is one word");

// Assignment into a slot of a collected object (or any other slot, plainly).
struct ScriptValueSlot {
    static void Assign(ScriptValue* slot, const ScriptValue& value);
};

// d as an inline integer when it is one (so -0 becomes 0), else a boxed double from the
// heap's collector; when that fails the value is undefined and the flag is raised.
void NewNumberValue(ScriptValue* out, double d, const ScriptHeap& heap);
