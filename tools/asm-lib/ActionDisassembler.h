#pragma once
// Action bytes back to the text form of ActionAssembler, one action a line, with labels
// (L1, L2, ... in address order) at jump targets that start an action, and blocks for
// functions, try and with blocks whose lengths fit. What cannot be shown in that form
// (an operand that does not read back to the same bytes, a block past its end) is
// printed as "Action 0xNN bytes..." or, for a length past the end, "raw"; so assembling
// the text always gives the same bytes. Reads never leave the given bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ActionDisassembler {
public:
    static std::string Disassemble(const uint8_t* data, size_t size);
    static std::string Disassemble(const std::vector<uint8_t>& bytes) { return Disassemble(bytes.data(), bytes.size()); }
};
