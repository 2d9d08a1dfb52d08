#pragma once
#include <cstdint>

#include "../../tools/asm-lib/VmOpcodes.h"

namespace qvx {

// What the verifier needs of an instruction, read from the assembler's table until the
// machine has a table of its own.
struct VerifierOpcode {
    char shape;     // the assembler's operand shape
    bool endsFlow;  // no fall-through to the next instruction
    bool mayThrow;  // calls, allocates, converts or touches properties
};

inline bool LookupVerifierOpcode(uint8_t code, VerifierOpcode* out) {
    const vmtext::OpcodeInfo* info = vmtext::FindOpcode(code);
    if (!info) return false;
    out->shape = info->shape;
    out->endsFlow = code == 0x03 || code == 0x10 || code == 0x1B || code == 0x47 || code == 0x48;
    // Only moves between the stack, locals and scopes, constants, branches on proved
    // values and debug records cannot throw.
    static const uint8_t kSafe[] = {0x01, 0x02, 0x08, 0x09, 0x10, 0x1D, 0x20, 0x21, 0x24, 0x25, 0x26, 0x27,
                                    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x31, 0x47, 0x62, 0x63,
                                    0x65, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xEF, 0xF0, 0xF1,
                                    0xF2, 0xF3};
    out->mayThrow = true;
    for (uint8_t safe : kSafe)
        if (safe == code) out->mayThrow = false;
    return true;
}

}  // namespace qvx
