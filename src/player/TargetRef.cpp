/*
 * Makes weak handles and turns them back into live objects. Both New functions go through
 * NewWeakHandle, which allocates the record in the object's own collector and has Init fill in the
 * weak cell and, for a clip, the path. Resolve reads the cell first and turns to the path only
 * once the cell is empty.
 */
#include "player/TargetRef.h"

#include <cstring>
#include <memory>
#include <new>

#include "player/ActionObject.h"
#include "player/ScriptObjectHost.h"

template <class T>
T* NewWeakHandle(ActionObject* object) {
    GarbageCollector* gc = object ? GarbageCollector::FromAddress(object) : nullptr;
    void* memory = gc ? gc->Allocate(sizeof(T), kGcPointers) : nullptr;
    if (!memory) return nullptr;
    T* ref = new (memory) T;
    if (!ref->Init(object)) {
        // No caller has seen the record yet, so it is given back at once instead of waiting for a
        // collection.
        GarbageCollector::FreeCollected(memory);
        return nullptr;
    }
    return ref;
}

WeakRef* WeakRef::New(ActionObject* object) { return NewWeakHandle<WeakRef>(object); }

bool WeakRef::Init(ActionObject* object) {
    GarbageCollector* gc = GarbageCollector::FromAddress(object);
    WeakCell* newCell = gc->GetWeakCell(object);
    if (!newCell) return false;
    cell = newCell;
    ScriptObjectHost* host = ScriptObjectHost::OfCollector(gc);
    if (host && object->GetTimeline()) {
        std::unique_ptr<char[]> made(host->NewTargetPath(object->GetTimeline()));
        size_t n = made ? std::strlen(made.get()) + 1 : 1;
        path = static_cast<char*>(gc->Allocate(n, 0));
        if (path && made) std::memcpy(path, made.get(), n);
        if (!path) return false;
    }
    return true;
}

void WeakRef::ClearCell() {
    if (cell) cell->object = nullptr;
}

TargetRef* TargetRef::New(ActionObject* object) {
    TargetRef* ref = NewWeakHandle<TargetRef>(object);
    if (ref) {
        ref->classWord = kClassTarget;
        // Zero is kept for "no object", which Object() tests before it inverts the bits.
        ref->hiddenObject = ~reinterpret_cast<uintptr_t>(object);
    }
    return ref;
}

void TargetRef::ObjectDestroyed() {
    ClearCell();
    hiddenObject = 0;
}

ActionObject* TargetRef::Resolve(bool skipAccessCheck) {
    ActionObject* live = Cell() ? static_cast<ActionObject*>(Cell()->Get()) : nullptr;
    // Found from the handle's own address, since the object may already be gone.
    ScriptObjectHost* host = ScriptObjectHost::OfObject(this);
    if (!live) {
        if (!Path() || !host) return nullptr;
        return host->ResolveTargetPath(Path());
    }
    if (!skipAccessCheck && !ActionObject::CanAccess(host, live, 0)) return nullptr;
    return live;
}
