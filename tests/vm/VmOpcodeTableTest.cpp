/*
 * Checks the opcode table and its two FindOpcode lookups, by byte and by name, against
 * expectations typed in by hand, so that a slip in the table cannot hide in a list derived from
 * it. One pair of range lists splits the 256 byte values into valid codes with their operand shape
 * and invalid ones. The later tests walk kOpcodeTable itself and compare operand kinds, flow ends
 * and the may-throw flag with short lists of codes. The tests only read constants, so their order
 * does not matter, but a new opcode has to be entered in the lists here too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vm/VmOpcodeTable.h"

namespace qvx {
namespace {

// Both ends are inclusive, so a single code is written with first equal to last, as in {0x22,
// 0x22}.
struct CodeRange {
    int first, last;
};

// One shape holds for the whole range, so neighbouring codes are split where it changes: 0x07
// stands apart from 0x04 to 0x06.
struct ShapedRange {
    int first, last;
    OperandShape shape;
};

using S = OperandShape;

// The instruction set as listed by the format, written out independently of the table.
const ShapedRange kValid[] = {
    {0x01, 0x03, S::kNone},      {0x04, 0x06, S::kU30},        {0x07, 0x07, S::kNone},
    {0x08, 0x08, S::kU30},       {0x09, 0x09, S::kNone},       {0x0C, 0x1A, S::kBranch},
    {0x1B, 0x1B, S::kTableSwitch}, {0x1C, 0x21, S::kNone},     {0x23, 0x23, S::kNone},
    {0x24, 0x24, S::kS8},        {0x25, 0x25, S::kU30},        {0x26, 0x2B, S::kNone},
    {0x2C, 0x2F, S::kU30},       {0x30, 0x30, S::kNone},       {0x31, 0x31, S::kU30},
    {0x32, 0x32, S::kU30Pair},   {0x40, 0x42, S::kU30},        {0x43, 0x46, S::kU30Pair},
    {0x47, 0x48, S::kNone},      {0x49, 0x49, S::kU30},        {0x4A, 0x4A, S::kU30Pair},
    {0x4C, 0x4C, S::kU30Pair},   {0x4E, 0x4F, S::kU30Pair},    {0x55, 0x56, S::kU30},
    {0x57, 0x57, S::kNone},      {0x58, 0x5A, S::kU30},        {0x5D, 0x63, S::kU30},
    {0x64, 0x64, S::kNone},      {0x65, 0x65, S::kU8},         {0x66, 0x66, S::kU30},
    {0x68, 0x68, S::kU30},       {0x6A, 0x6A, S::kU30},        {0x6C, 0x6F, S::kU30},
    {0x70, 0x78, S::kNone},      {0x80, 0x80, S::kU30},        {0x81, 0x85, S::kNone},
    {0x86, 0x86, S::kU30},       {0x87, 0x89, S::kNone},       {0x90, 0x91, S::kNone},
    {0x92, 0x92, S::kU30},       {0x93, 0x93, S::kNone},       {0x94, 0x94, S::kU30},
    {0x95, 0x97, S::kNone},      {0xA0, 0xB1, S::kNone},       {0xB2, 0xB2, S::kU30},
    {0xB3, 0xB4, S::kNone},      {0xC0, 0xC1, S::kNone},       {0xC2, 0xC3, S::kU30},
    {0xC4, 0xC7, S::kNone},      {0xD0, 0xD7, S::kNone},       {0xEE, 0xEE, S::kU30Pair},
    {0xEF, 0xEF, S::kDebug},     {0xF0, 0xF2, S::kU30},        {0xF3, 0xF3, S::kNone},
};

// The values the format calls invalid.
const CodeRange kInvalid[] = {
    {0x00, 0x00}, {0x0A, 0x0B}, {0x22, 0x22}, {0x33, 0x3F}, {0x4B, 0x4B}, {0x4D, 0x4D},
    {0x50, 0x54}, {0x5B, 0x5C}, {0x67, 0x67}, {0x69, 0x69}, {0x6B, 0x6B}, {0x79, 0x7F},
    {0x8A, 0x8F}, {0x98, 0x9F}, {0xB5, 0xBF}, {0xC8, 0xCF}, {0xD8, 0xED}, {0xF4, 0xFF},
};

// Range needs just the members first and last. An empty list matches nothing.
template <typename Range>
bool InRanges(const Range* ranges, size_t n, int code) {
    for (size_t i = 0; i < n; ++i)
        if (code >= ranges[i].first && code <= ranges[i].last) return true;
    return false;
}

TEST(VmOpcodeTable, EveryValidCodeHasItsShapeAndEveryInvalidOneIsAbsent) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const ShapedRange* valid = nullptr;
        for (const ShapedRange& r : kValid)
            if (code >= r.first && code <= r.last) valid = &r;
        bool invalid = InRanges(kInvalid, std::size(kInvalid), code);
        // Exactly one of the two must be true. A code in both lists gives true and true, one in
        // neither gives false and false, and either stops the test. Past this line a code that is
        // not invalid has a non-null valid, which the shape check below dereferences.
        ASSERT_NE(valid != nullptr, invalid) << "the two lists must split the byte values";
        const OpcodeInfo* op = FindOpcode(static_cast<uint8_t>(code));
        if (invalid) {
            EXPECT_EQ(op, nullptr);
            continue;
        }
        // An ASSERT, since the next two lines read through the pointer.
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->code, code);
        EXPECT_EQ(op->shape, valid->shape);
    }
}

TEST(VmOpcodeTable, CodesAscendAndNamesAreUniqueAndFoundBothWays) {
    std::set<std::string> names;
    // Starting below zero lets a first code of 0 pass. The strict comparison also rules out two
    // entries with the same code.
    int previous = -1;
    for (const OpcodeInfo& op : kOpcodeTable) {
        SCOPED_TRACE(op.name);
        EXPECT_GT(op.code, previous);
        previous = op.code;
        EXPECT_TRUE(names.insert(op.name).second) << "duplicate name";
        // Addresses are compared, so both lookups must return the table's own entry and not an
        // equal copy.
        EXPECT_EQ(FindOpcode(op.name), &op);
        EXPECT_EQ(FindOpcode(op.code), &op);
    }
    EXPECT_EQ(FindOpcode("no.such.op"), nullptr);
    EXPECT_EQ(FindOpcode(""), nullptr);
    EXPECT_EQ(FindOpcode(std::string_view("pushed").substr(0, 4)), nullptr) << "a prefix of a name is no name";
}

// Pool operands the loader and verifier check against a table, per the format.
TEST(VmOpcodeTable, PoolOperandsNameTheirTable) {
    // The codes must be listed in ascending order: found is filled in table order, and comparing
    // vectors compares the order too.
    struct Case {
        OperandKind kind;
        std::vector<int> codes;  // every instruction whose first operand is of the kind
    };
    const Case cases[] = {
        {OperandKind::kString, {0x06, 0x2C}},
        {OperandKind::kInt, {0x2D}},
        {OperandKind::kUint, {0x2E}},
        {OperandKind::kDouble, {0x2F}},
        {OperandKind::kNamespace, {0x31}},
        {OperandKind::kMethod, {0x40, 0x44}},
        {OperandKind::kClass, {0x58}},
        {OperandKind::kHandler, {0x5A}},
        {OperandKind::kName, {0x04, 0x05, 0x45, 0x46, 0x4A, 0x4C, 0x4E, 0x4F, 0x59, 0x5D, 0x5E, 0x5F, 0x60, 0x61,
                              0x66, 0x68, 0x6A, 0x80, 0x86, 0xB2}},
        {OperandKind::kLocal, {0x08, 0x32, 0x62, 0x63, 0x92, 0x94, 0xC2, 0xC3}},
        {OperandKind::kSlot, {0x6C, 0x6D, 0x6E, 0x6F}},
    };
    for (const Case& c : cases) {
        std::vector<int> found;
        for (const OpcodeInfo& op : kOpcodeTable)
            if (op.first == c.kind) found.push_back(op.code);
        EXPECT_EQ(found, c.codes) << "kind " << static_cast<int>(c.kind);
    }
    // The loop above looks at first operands only, so the second operand of 0x32 is checked by
    // itself.
    EXPECT_EQ(FindOpcode(0x32)->second, OperandKind::kLocal);
    for (int code : {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x49, 0x4A, 0x4C, 0x4E, 0x4F, 0x55, 0x56}) {
        const OpcodeInfo* op = FindOpcode(static_cast<uint8_t>(code));
        // The count is the last operand. 0x41 has the shape kU30 and keeps it in first; 0x43 is a
        // kU30Pair and keeps it in second.
        OperandKind count = op->shape == OperandShape::kU30Pair ? op->second : op->first;
        EXPECT_EQ(count, OperandKind::kCount) << op->name;
    }
}

TEST(VmOpcodeTable, OnlyReturnsThrowJumpsAndTableSwitchEndTheFlow) {
    // The flag must match in both directions, so a missing one and a surplus one both fail. Of the
    // branch codes 0x0C to 0x1A only 0x10 is listed; the others must leave the flag clear.
    const std::set<int> ends = {0x03, 0x10, 0x1B, 0x47, 0x48, 0xEE};
    for (const OpcodeInfo& op : kOpcodeTable) EXPECT_EQ(op.endsFlow, ends.count(op.code) == 1) << op.name;
}

TEST(VmOpcodeTable, InstructionsThatCallAllocateConvertOrTouchPropertiesMayThrow) {
    const CodeRange mayThrow[] = {
        {0x03, 0x07},  // throw, super access, default XML namespace
        {0x0C, 0x1A},  // taken branches poll the interrupt flag; comparisons convert
        {0x1C, 0x1C}, {0x1E, 0x1F}, {0x23, 0x23}, {0x2C, 0x2F}, {0x30, 0x32},  // scopes, enumeration, pooled constants
        {0x40, 0x46}, {0x48, 0x4A}, {0x4C, 0x4C}, {0x4E, 0x4F},  // calls and constructions
        {0x55, 0x61}, {0x66, 0x66}, {0x68, 0x68}, {0x6A, 0x6A}, {0x6C, 0x6F},  // objects and properties
        {0x70, 0x78}, {0x80, 0x81}, {0x83, 0x88},  // conversions and coercions
        {0x90, 0x94}, {0x96, 0x97}, {0xA0, 0xAB}, {0xAD, 0xB4}, {0xC0, 0xC7},  // arithmetic
        {0xEE, 0xEE},
    };
    // Spelling out the opposite list, instead of taking whatever mayThrow leaves, forces a
    // decision for each new opcode. A range may span codes that have no entry, such as 0x5B and
    // 0x5C within 0x55 to 0x61, because the loop visits table entries only.
    const CodeRange never[] = {
        {0x01, 0x02}, {0x08, 0x09}, {0x1B, 0x1B}, {0x1D, 0x1D}, {0x20, 0x21}, {0x24, 0x2B},
        {0x47, 0x47}, {0x62, 0x65}, {0x82, 0x82}, {0x89, 0x89}, {0x95, 0x95}, {0xAC, 0xAC},
        {0xD0, 0xD7}, {0xEF, 0xF3},
    };
    for (const OpcodeInfo& op : kOpcodeTable) {
        bool must = InRanges(mayThrow, std::size(mayThrow), op.code);
        bool mustNot = InRanges(never, std::size(never), op.code);
        ASSERT_NE(must, mustNot) << op.name << " is in neither list or in both";
        EXPECT_EQ(op.mayThrow, must) << op.name;
    }
}

}  // namespace
}  // namespace qvx
