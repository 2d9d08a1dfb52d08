/*
 * Pairs the byte codes of a bytecode file with the words its text form uses, in constant tables
 * that can be read in either direction. Opcodes have two lookups over one table, so a code turned
 * into a name and looked up again gives the same row, and the row's shape letter tells how to read
 * or write the operands that follow. The namespace, name and trait tables have no lookup here: the
 * first two carry their kind byte in each row, while the trait table is keyed by position alone.
 */
#pragma once
#include <cstdint>
#include <cstring>

namespace qvx::vmtext {

// Operand shapes: '-' none, 'u' U30, 'b' signed byte, 'B' unsigned byte, 's' 24-bit branch
// (from the end of the instruction), 'S' table switch (from the start), 'U' two U30,
// 'D' debug record (U8, U30, U8, U30).
struct OpcodeInfo {
    // The first byte of the instruction; the operands described by shape follow it.
    uint8_t code;
    const char* name;
    // The letter also fixes the base of a jump. A 's' branch takes 4 bytes, the opcode and a
    // 24-bit offset, so one at byte 10 with offset 6 lands on 20, and offset 0 simply falls
    // through. A 'S' offset of 6 from the same place lands on 16.
    char shape;
};

// Codes and names must both stay unique, since a lookup stops at its first match and a second row
// would never be found. The codes have gaps, such as 0x22 and 0x4B, so a row's position is not its
// code. The two byte shapes differ in sign: 0xFF is -1 for push.i8 but 255 for scope.get.
inline const OpcodeInfo kOpcodes[] = {
    {0x01, "brk", '-'}, {0x02, "nop", '-'}, {0x03, "throw", '-'}, {0x04, "super.get", 'u'},
    {0x05, "super.set", 'u'}, {0x06, "xmlns.set", 'u'}, {0x07, "xmlns.late", '-'}, {0x08, "local.clear", 'u'},
    {0x09, "mark", '-'}, {0x0C, "br.nlt", 's'}, {0x0D, "br.nle", 's'}, {0x0E, "br.ngt", 's'},
    {0x0F, "br.nge", 's'}, {0x10, "br", 's'}, {0x11, "br.true", 's'}, {0x12, "br.false", 's'},
    {0x13, "br.eq", 's'}, {0x14, "br.ne", 's'}, {0x15, "br.lt", 's'}, {0x16, "br.le", 's'},
    {0x17, "br.gt", 's'}, {0x18, "br.ge", 's'}, {0x19, "br.same", 's'}, {0x1A, "br.notsame", 's'},
    {0x1B, "br.table", 'S'}, {0x1C, "scope.with", '-'}, {0x1D, "scope.pop", '-'}, {0x1E, "enum.name", '-'},
    {0x1F, "enum.next", '-'}, {0x20, "push.null", '-'}, {0x21, "push.undef", '-'}, {0x23, "enum.value", '-'},
    {0x24, "push.i8", 'b'}, {0x25, "push.i16", 'u'}, {0x26, "push.true", '-'}, {0x27, "push.false", '-'},
    {0x28, "push.nan", '-'}, {0x29, "drop", '-'}, {0x2A, "dup", '-'}, {0x2B, "swap", '-'},
    {0x2C, "push.str", 'u'}, {0x2D, "push.int", 'u'}, {0x2E, "push.uint", 'u'}, {0x2F, "push.double", 'u'},
    {0x30, "scope.push", '-'}, {0x31, "push.ns", 'u'}, {0x32, "enum.step", 'U'}, {0x40, "func.new", 'u'},
    {0x41, "call", 'u'}, {0x42, "new", 'u'}, {0x43, "call.dispatch", 'U'}, {0x44, "call.direct", 'U'},
    {0x45, "super.call", 'U'}, {0x46, "prop.call", 'U'}, {0x47, "ret.void", '-'}, {0x48, "ret", '-'},
    {0x49, "super.init", 'u'}, {0x4A, "prop.new", 'U'}, {0x4C, "prop.calllex", 'U'}, {0x4E, "super.callvoid", 'U'},
    {0x4F, "prop.callvoid", 'U'}, {0x55, "object.new", 'u'}, {0x56, "array.new", 'u'}, {0x57, "activation.new", '-'},
    {0x58, "class.new", 'u'}, {0x59, "xml.descendants", 'u'}, {0x5A, "catch.new", 'u'}, {0x5D, "find.strict", 'u'},
    {0x5E, "find", 'u'}, {0x5F, "find.def", 'u'}, {0x60, "find.value", 'u'}, {0x61, "prop.set", 'u'},
    {0x62, "local.get", 'u'}, {0x63, "local.set", 'u'}, {0x64, "scope.global", '-'}, {0x65, "scope.get", 'B'},
    {0x66, "prop.get", 'u'}, {0x68, "prop.init", 'u'}, {0x6A, "prop.delete", 'u'}, {0x6C, "slot.get", 'u'},
    {0x6D, "slot.set", 'u'}, {0x6E, "gslot.get", 'u'}, {0x6F, "gslot.set", 'u'}, {0x70, "to.str", '-'},
    {0x71, "esc.elem", '-'}, {0x72, "esc.attr", '-'}, {0x73, "to.int", '-'}, {0x74, "to.uint", '-'},
    {0x75, "to.num", '-'}, {0x76, "to.bool", '-'}, {0x77, "to.obj", '-'}, {0x78, "xml.filter", '-'},
    {0x80, "as.type", 'u'}, {0x81, "as.bool", '-'}, {0x82, "as.any", '-'}, {0x83, "as.int", '-'},
    {0x84, "as.num", '-'}, {0x85, "as.str", '-'}, {0x86, "as.named", 'u'}, {0x87, "as.late", '-'},
    {0x88, "as.uint", '-'}, {0x89, "as.obj", '-'}, {0x90, "neg", '-'}, {0x91, "inc", '-'},
    {0x92, "local.inc", 'u'}, {0x93, "dec", '-'}, {0x94, "local.dec", 'u'}, {0x95, "typeof", '-'},
    {0x96, "not", '-'}, {0x97, "bnot", '-'}, {0xA0, "add", '-'}, {0xA1, "sub", '-'},
    {0xA2, "mul", '-'}, {0xA3, "div", '-'}, {0xA4, "mod", '-'}, {0xA5, "shl", '-'},
    {0xA6, "sar", '-'}, {0xA7, "shr", '-'}, {0xA8, "band", '-'}, {0xA9, "bor", '-'},
    {0xAA, "bxor", '-'}, {0xAB, "eq", '-'}, {0xAC, "same", '-'}, {0xAD, "lt", '-'},
    {0xAE, "le", '-'}, {0xAF, "gt", '-'}, {0xB0, "ge", '-'}, {0xB1, "instof", '-'},
    {0xB2, "is.named", 'u'}, {0xB3, "is.late", '-'}, {0xB4, "has", '-'}, {0xC0, "inc.i", '-'},
    {0xC1, "dec.i", '-'}, {0xC2, "local.inc.i", 'u'}, {0xC3, "local.dec.i", 'u'}, {0xC4, "neg.i", '-'},
    {0xC5, "add.i", '-'}, {0xC6, "sub.i", '-'}, {0xC7, "mul.i", '-'}, {0xD0, "get0", '-'},
    {0xD1, "get1", '-'}, {0xD2, "get2", '-'}, {0xD3, "get3", '-'}, {0xD4, "put0", '-'},
    {0xD5, "put1", '-'}, {0xD6, "put2", '-'}, {0xD7, "put3", '-'}, {0xEE, "jump.far", 'U'},
    {0xEF, "debug", 'D'}, {0xF0, "debug.line", 'u'}, {0xF1, "debug.file", 'u'}, {0xF2, "debug.brk", 'u'},
    {0xF3, "stamp", '-'},
};

// Scans from the top; the result points into the table itself, so it stays valid and is not to be
// freed.
inline const OpcodeInfo* FindOpcode(uint8_t code) {
    for (const OpcodeInfo& op : kOpcodes)
        if (op.code == code) return &op;
    // A byte in one of the gaps, such as 0x22, ends here, so callers must test the result before
    // using it.
    return nullptr;
}

// Needs a non-null, terminated string. The whole name must match, case included: "br" finds 0x10
// and not "br.true", and "BR" finds nothing.
inline const OpcodeInfo* FindOpcode(const char* name) {
    for (const OpcodeInfo& op : kOpcodes)
        if (std::strcmp(op.name, name) == 0) return &op;
    return nullptr;
}

// Namespace kinds by name.
struct NamespaceKindName {
    uint8_t kind;
    const char* name;
};
// The rows are not sorted by kind, with 0x05 standing last, so a search has to scan them.
inline const NamespaceKindName kNamespaceKinds[] = {
    {0x08, "ns"}, {0x16, "package"}, {0x17, "internal"}, {0x18, "protected"},
    {0x19, "explicit"}, {0x1A, "staticprotected"}, {0x05, "private"},
};

struct NameKindName {
    uint8_t kind;
    const char* name;
    // Equals the number of letters in order, and the two must change together: 2 for "ns", 1 for
    // "s".
    int fields;  // 'n' namespace, 's' string, 'S' set, in file order
    // The order differs between kinds: qname has its namespace before its string, multiname its
    // string before its set. Swapping letters would make each index refer to the wrong pool.
    const char* order;
};
inline const NameKindName kNameKinds[] = {
    {0x07, "qname", 2, "ns"}, {0x0D, "qname.attr", 2, "ns"}, {0x0F, "rtqname", 1, "s"},
    {0x10, "rtqname.attr", 1, "s"}, {0x11, "rtqname.late", 0, ""}, {0x12, "rtqname.late.attr", 0, ""},
    {0x09, "multiname", 2, "sS"}, {0x0E, "multiname.attr", 2, "sS"}, {0x1B, "multiname.late", 1, "S"},
    {0x1C, "multiname.late.attr", 1, "S"},
};

// The position is the kind number, from 0 for slot to 6 for const, so inserting or reordering
// names renumbers the kinds. A value of 7 or more must be rejected before indexing.
inline const char* const kTraitKindNames[] = {"slot", "method", "getter", "setter", "class", "function", "const"};

}  // namespace qvx::vmtext
