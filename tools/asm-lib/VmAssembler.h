#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

// Text form of a bytecode file, written in file order (one construct a line, blocks end
// with "end"):
//   version MINOR MAJOR
//   ints / uints / doubles / strings / namespaces / nssets / names   (constant pool tables)
//   methods / metadata / instances / classes / scripts / bodies
//   raw HEX...       bytes as they stand, at that position (top level or inside a block)
//   truncate N       the file ends after N bytes
// Every variable-length number may carry a width, "127/5", to write it in that many bytes;
// counts are computed unless "count=N" (or traits=, exceptions=, codelength=) says otherwise.
// VmDumper prints files in the same form; assembling a dump gives the same bytes.
class VmAssembler {
public:
    // False with a message naming the line when the text is not understood.
    static bool Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error);
    // For tests: aborts the test binary with the message when the text is wrong.
    static std::vector<uint8_t> AssembleOrDie(const std::string& text);
};

}  // namespace qvx
