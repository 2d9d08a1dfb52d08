#pragma once
// A counted handle lets holders point at an object that may go away first: the object
// clears the handle's pointer when it ends, and the last count frees the handle.

#include <cstdint>

struct CountedHandle {
    void* object;
    int32_t count;
};

// Base of objects that holders can name; the handle is made on first use.
class HandleTarget {
public:
    HandleTarget() = default;
    HandleTarget(const HandleTarget&) = delete;
    HandleTarget& operator=(const HandleTarget&) = delete;
    virtual ~HandleTarget();

    // The object's own handle {this, 1}, made when first asked; null when out of memory.
    CountedHandle* OwnHandle();

private:
    CountedHandle* ownHandle = nullptr;
};

void ReleaseHandle(CountedHandle* handle);

class HandleHolder {
public:
    HandleHolder() = default;
    ~HandleHolder() { SetTarget(nullptr); }
    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;

    void SetTarget(HandleTarget* object);
    // The object, or null once it has ended.
    HandleTarget* Target() const { return handle ? static_cast<HandleTarget*>(handle->object) : nullptr; }
    const CountedHandle* Handle() const { return handle; }

private:
    CountedHandle* handle = nullptr;
};
