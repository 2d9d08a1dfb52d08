#pragma once
// The largest single block the process allocates while a watch lasts, every library's
// included, seen through the sanitizer's allocation hooks. Builds without the sanitizer
// cannot watch (Available() is false). One watch at a time.

#include <cstddef>

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool Available();
    size_t Largest() const;
};
