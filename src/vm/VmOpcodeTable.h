/*
 * Describes the bytecode instruction set as one compile-time table, so that code which reads,
 * writes or checks instructions can share the same facts. A row ties an opcode byte to its
 * assembler name, operand layout, operand meaning and control-flow flags. Lookup runs both ways:
 * from a byte through a 256-entry index built from the table by the compiler, and from a name by
 * scanning the rows. Both lookups return pointers into the same constant array, or null when there
 * is no match. Nothing here changes at run time, so no set-up call or locking is needed.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace qvx {

// How an instruction's operand bytes are laid out after its opcode byte.
enum class OperandShape : uint8_t {
    // The instruction is the opcode byte alone, so the next one starts one byte later.
    kNone,
    kU30,          // one U30
    kS8,           // one signed byte
    kU8,           // one unsigned byte
    // The displacement counts from after the three offset bytes. A branch at offset 10 occupies 10
    // to 13, so a displacement of 5 leads to 10 + 4 + 5 = 19.
    kBranch,       // S24, relative to the end of the instruction
    // Unlike kBranch, the base is the opcode byte itself: at offset 10, a displacement of 5 leads
    // to 15. A count of n = 2 is followed by three case offsets, which with the default makes four
    // possible targets. The length therefore depends on n and must be worked out from the
    // operands.
    kTableSwitch,  // S24 default, U30 case count n, n + 1 S24 cases, relative to the start
    // The operands come in the order of OpcodeInfo's first and second, so prop.call has its name
    // before its argument count.
    kU30Pair,      // two U30
    // Four operands, while a row has room for only two kinds. Code that steps over the instruction
    // must go by this shape, not by the number of kinds.
    kDebug,        // U8, U30, U8, U30
};

// What a U30 or byte operand refers to.
enum class OperandKind : uint8_t {
    // Also given for branches and br.table, whose offsets are described by the shape alone. It
    // therefore does not prove that an instruction has no operand bytes.
    kNone,
    // The debug instructions use this kind for their operands too, debug.file included, so those
    // numbers are not marked as references to strings.
    kImmediate,  // a number used as it is
    // enum.step has this kind in both positions, so a pass that gathers local indices must look at
    // second as well as first.
    kLocal,
    kCount,      // an argument or element count
    kName,
    kString,
    // With this kind, kUint and kDouble, the operand refers to the number instead of holding it,
    // in contrast to kImmediate.
    kInt,
    kUint,
    kDouble,
    kNamespace,
    kMethod,
    kClass,
    // Numbering starts at 1, so a zero-based array of slots needs the operand minus one.
    kSlot,       // slot number, 1-based
    kHandler,    // exception-table index
    kDispatch,   // dispatch number
    // Used by scope.get, whose operand is a single unsigned byte, so the index cannot exceed 255.
    kScope,      // local scope-stack index
    kAddress,    // code address and length of 0xEE
    kLength,
};

// One row of the table. Op fills it by position, so a change in the order of the fields must be
// matched there.
struct OpcodeInfo {
    uint8_t code;
    // Points to a string literal, so it stays valid for the whole run and nobody frees it.
    const char* name;
    OperandShape shape;
    // For a two-operand instruction this describes the operand encoded first; second stays kNone
    // when there is just one.
    OperandKind first;
    OperandKind second;
    // Control never falls through to the next instruction.
    bool endsFlow;
    // The instruction calls, allocates, converts, touches properties, polls the interrupt
    // flag or throws, so a protected range's handler must see the state before it.
    bool mayThrow;
};

namespace opcode_table {
using S = OperandShape;
using K = OperandKind;
// Has no bits set, so it cannot be tested with a mask. It stands for a row with neither property;
// a row with kThrows alone falls through as well.
inline constexpr uint8_t kFalls = 0;
// Conditional branches do not carry this bit, because control goes on to the next instruction when
// they are not taken.
inline constexpr uint8_t kEnds = 1;
// A separate bit from kEnds, so the two combine: ret passes 1 | 2 = 3 and gets both properties.
inline constexpr uint8_t kThrows = 2;
// Lets a row state its two booleans as one readable flags argument. Being constexpr, it allows the
// whole table to be a compile-time constant.
constexpr OpcodeInfo Op(uint8_t code, const char* name, S shape, K first, K second, uint8_t flags) {
    // The comparisons with zero turn the masked integers into bool, since brace initialisation
    // rejects a narrowing conversion from int. For flags of 2, endsFlow becomes false and mayThrow
    // true.
    return {code, name, shape, first, second, (flags & kEnds) != 0, (flags & kThrows) != 0};
}

// Every valid instruction, in code order; the assembler's instruction names.
inline constexpr OpcodeInfo kOpcodes[] = {
    Op(0x01, "brk", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x02, "nop", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x03, "throw", S::kNone, K::kNone, K::kNone, kEnds | kThrows),
    Op(0x04, "super.get", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x05, "super.set", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x06, "xmlns.set", S::kU30, K::kString, K::kNone, kThrows),
    Op(0x07, "xmlns.late", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x08, "local.clear", S::kU30, K::kLocal, K::kNone, kFalls),
    Op(0x09, "mark", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x0C, "br.nlt", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x0D, "br.nle", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x0E, "br.ngt", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x0F, "br.nge", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x10, "br", S::kBranch, K::kNone, K::kNone, kEnds | kThrows),
    Op(0x11, "br.true", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x12, "br.false", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x13, "br.eq", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x14, "br.ne", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x15, "br.lt", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x16, "br.le", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x17, "br.gt", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x18, "br.ge", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x19, "br.same", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x1A, "br.notsame", S::kBranch, K::kNone, K::kNone, kThrows),
    Op(0x1B, "br.table", S::kTableSwitch, K::kNone, K::kNone, kEnds),
    Op(0x1C, "scope.with", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x1D, "scope.pop", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x1E, "enum.name", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x1F, "enum.next", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x20, "push.null", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x21, "push.undef", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x23, "enum.value", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x24, "push.i8", S::kS8, K::kImmediate, K::kNone, kFalls),
    Op(0x25, "push.i16", S::kU30, K::kImmediate, K::kNone, kFalls),
    Op(0x26, "push.true", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x27, "push.false", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x28, "push.nan", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x29, "drop", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x2A, "dup", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x2B, "swap", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x2C, "push.str", S::kU30, K::kString, K::kNone, kThrows),
    Op(0x2D, "push.int", S::kU30, K::kInt, K::kNone, kThrows),
    Op(0x2E, "push.uint", S::kU30, K::kUint, K::kNone, kThrows),
    Op(0x2F, "push.double", S::kU30, K::kDouble, K::kNone, kThrows),
    Op(0x30, "scope.push", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x31, "push.ns", S::kU30, K::kNamespace, K::kNone, kThrows),
    Op(0x32, "enum.step", S::kU30Pair, K::kLocal, K::kLocal, kThrows),
    Op(0x40, "func.new", S::kU30, K::kMethod, K::kNone, kThrows),
    Op(0x41, "call", S::kU30, K::kCount, K::kNone, kThrows),
    Op(0x42, "new", S::kU30, K::kCount, K::kNone, kThrows),
    Op(0x43, "call.dispatch", S::kU30Pair, K::kDispatch, K::kCount, kThrows),
    Op(0x44, "call.direct", S::kU30Pair, K::kMethod, K::kCount, kThrows),
    Op(0x45, "super.call", S::kU30Pair, K::kName, K::kCount, kThrows),
    Op(0x46, "prop.call", S::kU30Pair, K::kName, K::kCount, kThrows),
    Op(0x47, "ret.void", S::kNone, K::kNone, K::kNone, kEnds),
    Op(0x48, "ret", S::kNone, K::kNone, K::kNone, kEnds | kThrows),
    Op(0x49, "super.init", S::kU30, K::kCount, K::kNone, kThrows),
    Op(0x4A, "prop.new", S::kU30Pair, K::kName, K::kCount, kThrows),
    Op(0x4C, "prop.calllex", S::kU30Pair, K::kName, K::kCount, kThrows),
    Op(0x4E, "super.callvoid", S::kU30Pair, K::kName, K::kCount, kThrows),
    Op(0x4F, "prop.callvoid", S::kU30Pair, K::kName, K::kCount, kThrows),
    Op(0x55, "object.new", S::kU30, K::kCount, K::kNone, kThrows),
    Op(0x56, "array.new", S::kU30, K::kCount, K::kNone, kThrows),
    Op(0x57, "activation.new", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x58, "class.new", S::kU30, K::kClass, K::kNone, kThrows),
    Op(0x59, "xml.descendants", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x5A, "catch.new", S::kU30, K::kHandler, K::kNone, kThrows),
    Op(0x5D, "find.strict", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x5E, "find", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x5F, "find.def", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x60, "find.value", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x61, "prop.set", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x62, "local.get", S::kU30, K::kLocal, K::kNone, kFalls),
    Op(0x63, "local.set", S::kU30, K::kLocal, K::kNone, kFalls),
    Op(0x64, "scope.global", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x65, "scope.get", S::kU8, K::kScope, K::kNone, kFalls),
    Op(0x66, "prop.get", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x68, "prop.init", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x6A, "prop.delete", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x6C, "slot.get", S::kU30, K::kSlot, K::kNone, kThrows),
    Op(0x6D, "slot.set", S::kU30, K::kSlot, K::kNone, kThrows),
    Op(0x6E, "gslot.get", S::kU30, K::kSlot, K::kNone, kThrows),
    Op(0x6F, "gslot.set", S::kU30, K::kSlot, K::kNone, kThrows),
    Op(0x70, "to.str", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x71, "esc.elem", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x72, "esc.attr", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x73, "to.int", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x74, "to.uint", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x75, "to.num", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x76, "to.bool", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x77, "to.obj", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x78, "xml.filter", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x80, "as.type", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x81, "as.bool", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x82, "as.any", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x83, "as.int", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x84, "as.num", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x85, "as.str", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x86, "as.named", S::kU30, K::kName, K::kNone, kThrows),
    Op(0x87, "as.late", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x88, "as.uint", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x89, "as.obj", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x90, "neg", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x91, "inc", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x92, "local.inc", S::kU30, K::kLocal, K::kNone, kThrows),
    Op(0x93, "dec", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x94, "local.dec", S::kU30, K::kLocal, K::kNone, kThrows),
    Op(0x95, "typeof", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0x96, "not", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0x97, "bnot", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA0, "add", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA1, "sub", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA2, "mul", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA3, "div", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA4, "mod", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA5, "shl", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA6, "sar", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA7, "shr", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA8, "band", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xA9, "bor", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xAA, "bxor", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xAB, "eq", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xAC, "same", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xAD, "lt", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xAE, "le", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xAF, "gt", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xB0, "ge", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xB1, "instof", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xB2, "is.named", S::kU30, K::kName, K::kNone, kThrows),
    Op(0xB3, "is.late", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xB4, "has", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xC0, "inc.i", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xC1, "dec.i", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xC2, "local.inc.i", S::kU30, K::kLocal, K::kNone, kThrows),
    Op(0xC3, "local.dec.i", S::kU30, K::kLocal, K::kNone, kThrows),
    Op(0xC4, "neg.i", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xC5, "add.i", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xC6, "sub.i", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xC7, "mul.i", S::kNone, K::kNone, K::kNone, kThrows),
    Op(0xD0, "get0", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xD1, "get1", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xD2, "get2", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xD3, "get3", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xD4, "put0", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xD5, "put1", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xD6, "put2", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xD7, "put3", S::kNone, K::kNone, K::kNone, kFalls),
    Op(0xEE, "jump.far", S::kU30Pair, K::kAddress, K::kLength, kEnds | kThrows),
    Op(0xEF, "debug", S::kDebug, K::kImmediate, K::kImmediate, kFalls),
    Op(0xF0, "debug.line", S::kU30, K::kImmediate, K::kNone, kFalls),
    Op(0xF1, "debug.file", S::kU30, K::kImmediate, K::kNone, kFalls),
    Op(0xF2, "debug.brk", S::kU30, K::kImmediate, K::kNone, kFalls),
    Op(0xF3, "stamp", S::kNone, K::kNone, K::kNone, kFalls),
};

// Negative because 0 is a real index, that of brk. Indices are 16 bits wide since the table has
// more than 128 rows, too many for a signed byte.
inline constexpr int16_t kNoOpcode = -1;
// The lambda is called on the spot by the compiler, so the index is derived from the table and a
// new row needs no second edit.
inline constexpr auto kIndexByCode = [] {
    // The struct wraps the array because a function cannot return a bare array by value.
    struct Index { int16_t entry[256]; } index{};
    // Must come before the rows are entered. The empty braces leave zeros, and without this pass
    // an unassigned code such as 0x0A would resolve to row 0, brk.
    for (int16_t& e : index.entry) e = kNoOpcode;
    // Codes have gaps, so position and code differ: 0x0A and 0x0B are unassigned, which puts
    // br.nlt, code 0x0C, at index 9. If two rows shared a code, the later one would win here.
    for (size_t i = 0; i < std::size(kOpcodes); ++i) index.entry[kOpcodes[i].code] = static_cast<int16_t>(i);
    return index;
}();
}  // namespace opcode_table

// A reference to the array, not a pointer, so its length is kept and std::size and range-based for
// work on it.
inline constexpr const auto& kOpcodeTable = opcode_table::kOpcodes;

// Takes constant time. A wider integer argument is cut to its low byte before the lookup, so 0x124
// would find push.i8 at 0x24; callers holding larger values must check the range first.
inline constexpr const OpcodeInfo* FindOpcode(uint8_t code) {
    // Needs no bounds check, as a uint8_t cannot go past the 256 entries.
    int16_t i = opcode_table::kIndexByCode.entry[code];
    // Null marks a byte that is not an instruction, such as 0x00 or 0x22, so callers must test the
    // result before using it. A non-null pointer can be kept, since the table lives as long as the
    // program.
    return i == opcode_table::kNoOpcode ? nullptr : &opcode_table::kOpcodes[i];
}

// Null for an unknown name. A linear search: only the assembler looks names up, once per
// instruction line. Inline, so that the assembler needs nothing of the machine but this
// header (the build runs it to make the machine's own library).
inline const OpcodeInfo* FindOpcode(std::string_view name) {
    // The comparison covers the full length and is case-sensitive, so "br" does not match
    // "br.true" and "BR" matches nothing. The view need not end in a null character.
    for (const OpcodeInfo& op : opcode_table::kOpcodes)
        if (name == op.name) return &op;
    // An empty name ends here too, since every row has a non-empty one.
    return nullptr;
}

}  // namespace qvx
