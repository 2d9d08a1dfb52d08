#include "player/TargetRef.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "player/ActionObject.h"
#include "player/ScriptObjectHost.h"

namespace {

char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

WeakRef* WeakRef::New(ActionObject* object) {
    GarbageCollector* gc = object ? GarbageCollector::FromAddress(object) : nullptr;
    if (!gc) return nullptr;
    WeakRef* ref = new (gc) WeakRef;
    if (ref && !ref->Init(object)) {
        delete ref;
        ref = nullptr;
    }
    return ref;
}

bool WeakRef::Init(ActionObject* object) {
    GarbageCollector* gc = GarbageCollector::FromAddress(object);
    WeakCell* newCell = gc->GetWeakCell(object);
    if (!newCell) return false;
    gc->StoreWithBarrier(&cell, newCell);
    ScriptObjectHost* host = ScriptObjectHost::OfCollector(gc);
    if (host && object->GetTimeline()) {
        char* made = host->NewTargetPath(object->GetTimeline());
        // An empty path is still a path; a path that could not be made is refused.
        path = made ? made : CopyText("");
        if (!path) return false;
    }
    return true;
}

WeakRef::~WeakRef() {
    // The path is ours; the cell is the collector's and may serve other handles.
    delete[] path;
    path = nullptr;
    cell = nullptr;
}

void WeakRef::ClearCell() {
    if (cell) cell->object = nullptr;
}

TargetRef* TargetRef::New(ActionObject* object) {
    GarbageCollector* gc = object ? GarbageCollector::FromAddress(object) : nullptr;
    if (!gc) return nullptr;
    TargetRef* ref = new (gc) TargetRef;
    if (!ref) return nullptr;
    if (!ref->Init(object)) {
        delete ref;
        return nullptr;
    }
    ref->hiddenObject = ~reinterpret_cast<uintptr_t>(object);
    return ref;
}

void TargetRef::ObjectDestroyed() {
    ClearCell();
    hiddenObject = 0;
}

ActionObject* TargetRef::Resolve(bool skipAccessCheck) {
    ActionObject* live = Cell() ? static_cast<ActionObject*>(Cell()->Get()) : nullptr;
    ScriptObjectHost* host = ScriptObjectHost::OfObject(this);
    if (!live) {
        if (!Path() || !host) return nullptr;
        return host->ResolveTargetPath(Path());
    }
    if (!skipAccessCheck && !ActionObject::CanAccess(host, live, 0)) return nullptr;
    return live;
}
