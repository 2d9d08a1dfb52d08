// qvx-vmdump FILE: prints a second-engine bytecode file in the text form qvx-vmasm reads.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "asm-lib/VmDumper.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvx-vmdump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qvx-vmdump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text = qvx::VmDumper::Dump(bytes.data(), bytes.size());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
