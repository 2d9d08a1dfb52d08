#include "system/PageMemory.h"

#include <sys/mman.h>

namespace PageMemory {

void* Reserve(size_t size, void* exactAddress) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (exactAddress) flags |= MAP_FIXED_NOREPLACE;
    void* p = mmap(exactAddress, size, PROT_NONE, flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (exactAddress && p != exactAddress) {
        // Older kernels treat the flag as a hint only.
        munmap(p, size);
        return nullptr;
    }
    return p;
}

bool Commit(void* address, size_t size) {
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool Decommit(void* address, size_t size) {
    // DONTNEED drops the pages at once (RSS falls) and zero-fills them on next touch.
    if (madvise(address, size, MADV_DONTNEED) != 0) return false;
    return mprotect(address, size, PROT_NONE) == 0;
}

void Release(void* address, size_t size) {
    if (address) munmap(address, size);
}

bool Protect(void* address, size_t size, Protection protection) {
    int prot = PROT_READ | PROT_WRITE;
    if (protection == Protection::ExecuteRead) prot = PROT_READ | PROT_EXEC;
    if (protection == Protection::ExecuteReadWrite) prot = PROT_READ | PROT_WRITE | PROT_EXEC;
    return mprotect(address, size, prot) == 0;
}

}  // namespace PageMemory
