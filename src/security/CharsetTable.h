#pragma once
// The character-set names that loaded text may name, with the code page each stands
// for. The core globals make the table on first request and free it at their last
// release.

#include <cstdint>

#include "foundation/HashTable.h"

class CharsetTable {
public:
    static constexpr uint32_t kBucketCount = 15;

    CharsetTable();
    CharsetTable(const CharsetTable&) = delete;
    CharsetTable& operator=(const CharsetTable&) = delete;

    // False when memory ran out while it was filled: it then knows no name.
    bool IsComplete() const { return complete; }
    // The code page of a name (compared without regard to case); 0 for an unknown name.
    uint16_t CodePageOf(const char* name) const;
    // The first name the built-in list gives a code page, or null.
    static const char* NameOf(uint16_t codePage);

private:
    StringKeyHashTable names{kBucketCount, 0};
    bool complete = true;
};
