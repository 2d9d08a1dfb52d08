// Arbitrary bytes through the action disassembler; its text must assemble back to the
// same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/ActionDisassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = ActionDisassembler::Disassemble(data, size);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ActionAssembler::Assemble(text, &bytes, &error)) {
        std::fprintf(stderr, "disassembly does not assemble: %s\n%s", error.c_str(), text.c_str());
        std::abort();
    }
    if (bytes != std::vector<uint8_t>(data, data + size)) {
        std::fprintf(stderr, "disassembly assembles to other bytes:\n%s", text.c_str());
        std::abort();
    }
    return 0;
}
