#include "vm/VmOpcodeTable.h"

namespace qvx {

// A linear search: only the assembler looks names up, once per instruction line.
const OpcodeInfo* FindOpcode(std::string_view name) {
    for (const OpcodeInfo& op : opcode_table::kOpcodes)
        if (name == op.name) return &op;
    return nullptr;
}

}  // namespace qvx
