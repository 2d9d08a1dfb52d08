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
// Pooled form: an instruction operand may be a literal instead of a pool index; it reuses an
// equal entry or adds one after the table's own entries (once, in order of first use):
//   push.str "text"   push.int +5 / -5   push.uint +5   push.double 1.5 / -2 / NaN
//   push.ns KIND:"URI"   prop.get KIND:"URI"::name / ::name (the public namespace)
// The name fields of records take the same name literals: name=, base= and ifaces= of
// instances, ret= and params= of methods, name= and type= of traits, type= and var= of
// handlers. A plain number stays an index. "label: method ..." and "label: instance/class ..." name a
// method or class for operands and for the method=, init= and class= fields.
// VmDumper prints the index form; assembling a dump gives the same bytes.
class VmAssembler {
public:
    // False with a message naming the line when the text is not understood.
    static bool Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error);
    // For tests: aborts the test binary with the message when the text is wrong.
    static std::vector<uint8_t> AssembleOrDie(const std::string& text);
};

}  // namespace qvx
