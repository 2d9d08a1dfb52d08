/*
 * Keeps weak references by count: a target owns one count of its handle and each holder one more,
 * so the handle outlives whichever ends first.
 */
#include "foundation/HandleHolder.h"

#include <new>

void ReleaseHandle(CountedHandle* handle) {
    if (handle && --handle->count < 1) delete handle;
}

HandleTarget::~HandleTarget() {
    if (ownHandle) {
        ownHandle->object = nullptr;
        ReleaseHandle(ownHandle);
    }
}

CountedHandle* HandleTarget::OwnHandle() {
    if (!ownHandle) ownHandle = new (std::nothrow) CountedHandle{this, 1};
    return ownHandle;
}

void HandleHolder::SetTarget(HandleTarget* object) {
    // For the same target again, the target's own count keeps the handle alive here.
    ReleaseHandle(handle);
    handle = nullptr;
    if (!object) return;
    handle = object->OwnHandle();
    if (handle) ++handle->count;
}
