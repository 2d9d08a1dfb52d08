// qvx-vmasm SOURCE OUTPUT: assembles the text form of a second-engine bytecode file.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "asm-lib/VmAssembler.h"

// Returns 2 for a wrong argument count and 1 when reading, assembling or writing fails.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvx-vmasm SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "qvx-vmasm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!qvx::VmAssembler::Assemble(text.str(), &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Opened only after assembly succeeds, so a source error leaves an existing output file
    // untouched.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write do nothing and leaves the stream failed, so one test covers
    // both.
    if (!out) {
        std::fprintf(stderr, "qvx-vmasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
