#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvx {

// Prints a bytecode file in the text form VmAssembler reads. What cannot be shown as
// structure (a malformed or truncated section, and everything after it) is printed as raw
// bytes, so that assembling the dump always gives the same bytes back.
class VmDumper {
public:
    static std::string Dump(const uint8_t* bytes, size_t size);
};

}  // namespace qvx
