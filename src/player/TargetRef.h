#pragma once
// Weak handles of script objects. A WeakRef holds the collector's weak cell of an
// object and, for a clip's object, the clip's dotted target path as it was when the
// handle was made; a TargetRef adds the object pointer. Clip-reference values point at
// target references: once the clip's object has died they find the clip again by path,
// so a clip placed again under the same name answers old references.

#include <cstdint>

#include "foundation/GarbageCollector.h"

class ActionObject;

class WeakRef : public CollectedObject {
public:
    // The object's handle (its weak cell and path); null when memory runs out.
    static WeakRef* New(ActionObject* object);
    ~WeakRef() override;

    WeakCell* Cell() const { return cell; }
    // Null for objects that are not clips' objects, or without a player.
    const char* Path() const { return path; }
    // The object's death: the cell no longer names it.
    void ClearCell();

protected:
    WeakRef() = default;
    bool Init(ActionObject* object);

private:
    WeakCell* cell = nullptr;
    char* path = nullptr;  // general heap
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
    TargetRef() = default;
    // Kept complemented: the handle must not keep its object alive for the collector.
    uintptr_t hiddenObject = 0;
};
