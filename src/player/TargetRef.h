#pragma once
// Weak handles of script objects. A WeakRef holds the collector's weak cell of an
// object and, for a clip's object, the clip's dotted target path as it was when the
// handle was made; a TargetRef adds the object pointer. Clip-reference values point at
// target references: once the clip's object has died they find the clip again by path,
// so a clip placed again under the same name answers old references.
//
// Both are plain collected records (no destructor: the path is collected too), so an
// object dying in the same collection as its handle may still write to it.

#include <cstdint>

#include "foundation/GarbageCollector.h"

class ActionObject;

template <class T>
T* NewWeakHandle(ActionObject* object);

class WeakRef {
public:
    static constexpr uint32_t kClassWeak = 1;
    static constexpr uint32_t kClassTarget = 2;

    // The object's handle (its weak cell and path); null when memory runs out.
    static WeakRef* New(ActionObject* object);

    WeakCell* Cell() const { return cell; }
    // Null for objects that are not clips' objects, or without a player.
    const char* Path() const { return path; }
    // The object's death: the cell no longer names it.
    void ClearCell();

protected:
    template <class T>
    friend T* NewWeakHandle(ActionObject* object);
    bool Init(ActionObject* object);

    uint32_t classWord = kClassWeak;
    WeakCell* cell = nullptr;
    char* path = nullptr;  // collected
};

class TargetRef : public WeakRef {
public:
    static TargetRef* New(ActionObject* object);

    ActionObject* Object() const { return reinterpret_cast<ActionObject*>(hiddenObject ? ~hiddenObject : 0); }
    // The object's destruction clears the cell and the pointer.
    void ObjectDestroyed();
    // The live object (subject to the running context's access unless skipped), or,
    // once it died, the object now at the recorded path; null when there is none.
    ActionObject* Resolve(bool skipAccessCheck);

private:
    // Kept complemented: the handle must not keep its object alive for the collector.
    uintptr_t hiddenObject = 0;
};
