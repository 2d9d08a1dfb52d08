#pragma once
// Sorting of arrays (and of any object by its length and indices): by a comparison
// function, by options, and by fields of the elements. The elements are read once into
// vectors of collected memory and written back once; a throw from a comparison function
// or a conversion frees the vectors before it passes on, leaving the receiver unchanged.

#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class VmRuntime;

enum SortOption : int32_t {
    kSortCaseInsensitive = 0x01,
    kSortDescending = 0x02,
    kSortUnique = 0x04,
    kSortReturnIndices = 0x08,
    kSortNumeric = 0x10,
};

class ArraySort {
public:
    // A receiver of 2^28 elements or more is left as it is.
    static constexpr uint32_t kMaxSortLength = 1u << 28;

    // args: an optional comparison function, then options (a number); 1034 for arguments
    // of other kinds and for an element a numeric sort cannot compare.
    static VmValue Sort(VmRuntime* rt, VmValue receiver, int count, const VmValue* args);
    // names: a string or an array of strings; options: a number or an array of numbers.
    static VmValue SortOn(VmRuntime* rt, VmValue receiver, VmValue names, VmValue options);
};

}  // namespace qvx
