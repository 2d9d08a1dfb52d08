#pragma once
// Virtual memory in whole pages: reserve address space, commit and decommit parts of
// it, release it. Thin wrappers over mmap, mprotect and madvise; every address is a
// multiple of the page size.

#include <cstddef>
#include <cstdint>

namespace PageMemory {

constexpr size_t kPageSize = 4096;

// Reserves size bytes of address space with no access; null when refused. With a hint
// the range must start exactly there (null otherwise: nothing else is mapped over).
void* Reserve(size_t size, void* exactAddress = nullptr);

// Makes a reserved range readable and writable. Fresh pages read as zeros.
bool Commit(void* address, size_t size);

// Returns the memory of a committed range to the system and makes it inaccessible;
// the range stays reserved and a later commit sees zeros again.
bool Decommit(void* address, size_t size);

// Gives a whole reservation back.
void Release(void* address, size_t size);

// Read-write, execute-read and execute-read-write protection for code buffers.
enum class Protection { ReadWrite, ExecuteRead, ExecuteReadWrite };
bool Protect(void* address, size_t size, Protection protection);

}  // namespace PageMemory
