// Arbitrary text through the action assembler: it never crashes, and bytes it accepts
// read back through the disassembler to themselves.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/ActionDisassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ActionAssembler::Assemble(std::string(reinterpret_cast<const char*>(data), size), &bytes, &error)) return 0;
    std::string text = ActionDisassembler::Disassemble(bytes);
    std::vector<uint8_t> again;
    if (!ActionAssembler::Assemble(text, &again, &error) || again != bytes) {
        std::fprintf(stderr, "assembled bytes do not read back: %s\n%s", error.c_str(), text.c_str());
        std::abort();
    }
    return 0;
}
