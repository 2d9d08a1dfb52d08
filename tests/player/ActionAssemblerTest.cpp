/*
 * Checks the action assembler and disassembler against each other and against bytes written out by
 * hand. Source text goes through Assemble to bytes, and Disassemble turns bytes back into text
 * that must assemble to the same bytes again, even when the input is malformed or random. One
 * table of sources and encodings serves both the direct comparison and the round trip. Further
 * tests pin the error messages with their line numbers, the size limits, a movie linked in at
 * build time and, where QVX_ASM_PATH is defined, the command line tool run as a separate process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/ActionDisassembler.h"
#include "asm-lib/MovieWriter.h"

// The movie that qvx_assemble_movie linked into this program at build time.
extern const unsigned char kActionAssemblerBuildSample[];
// The array is declared without a bound, so sizeof cannot be used on it and the length has to come
// from this second symbol. Both stand outside the unnamed namespace because they are defined
// elsewhere and need external linkage.
extern const unsigned int kActionAssemblerBuildSampleSize;

namespace {

// In the expected bytes an action from 0x80 up is its code, a 16-bit length with the low byte
// first, and then as many operand bytes as the length says. Actions below 0x80 are the code alone.
struct EncodingCase {
    const char* source;
    std::vector<uint8_t> bytes;
};

// Source lines and the bytes of the action layout. Every source here is also assembled,
// disassembled and assembled again by the round-trip test.
const std::vector<EncodingCase>& EncodingCases() {
    // Built on the first call and kept until the program ends, so callers may hold references into
    // it.
    static const std::vector<EncodingCase> cases = {
        {"GoToFrame 5", {0x81, 2, 0, 5, 0}},
        {"GotoFrame 0x1234", {0x81, 2, 0, 0x34, 0x12}},
        {"GetUrl \"http://a/\" \"_blank\"",
         {0x83, 17, 0, 'h', 't', 't', 'p', ':', '/', '/', 'a', '/', 0, '_', 'b', 'l', 'a', 'n', 'k', 0}},
        {"StoreRegister r3", {0x87, 1, 0, 3}},
        {"StoreRegister 255", {0x87, 1, 0, 255}},
        {"DefineConstants \"a\" \"bc\"", {0x88, 7, 0, 2, 0, 'a', 0, 'b', 'c', 0}},
        {"ConstantPool", {0x88, 2, 0, 0, 0}},
        {"SkipByte 7", {0x89, 1, 0, 7}},
        {"WaitForFrame 10 2", {0x8A, 3, 0, 10, 0, 2}},
        {"SetTarget \"/clip\"", {0x8B, 6, 0, '/', 'c', 'l', 'i', 'p', 0}},
        {"SetTarget \"\"", {0x8B, 1, 0, 0}},
        {"GoToLabel \"intro\"", {0x8C, 6, 0, 'i', 'n', 't', 'r', 'o', 0}},
        {"WaitForFrameByValue 3", {0x8D, 1, 0, 3}},
        {"GetUrlByValue Get|LoadClip", {0x9A, 1, 0, 0x41}},
        {"GetUrlByValue 0", {0x9A, 1, 0, 0}},
        {"GetUrlByValue Post|LoadVariables", {0x9A, 1, 0, 0x82}},
        {"CallFrame", {0x9E, 0, 0}},
        {"GoToFrameByValue", {0x9F, 1, 0, 0}},
        {"GoToFrameByValue Play", {0x9F, 1, 0, 1}},
        {"GoToFrameByValue Play bias 300", {0x9F, 3, 0, 3, 0x2C, 1}},
        {"Jump +0", {0x99, 2, 0, 0, 0}},
        {"Jump -5", {0x99, 2, 0, 0xFB, 0xFF}},
        {"IfTrue 32767", {0x9D, 2, 0, 0xFF, 0x7F}},
        // Typed push items.
        {"PushValues \"hi\"", {0x96, 4, 0, 0, 'h', 'i', 0}},
        {"Push \"q\\\"\\\\\\n\\x80\"", {0x96, 7, 0, 0, 'q', '"', '\\', '\n', 0x80, 0}},
        {"PushValues 1.5f", {0x96, 5, 0, 1, 0x00, 0x00, 0xC0, 0x3F}},
        {"PushValues null undefined", {0x96, 2, 0, 2, 3}},
        {"PushValues r0 r200", {0x96, 4, 0, 4, 0, 4, 200}},
        {"PushValues true false", {0x96, 4, 0, 5, 1, 5, 0}},
        // The double's high word comes first: 1.5 is 0x3FF8000000000000.
        {"PushValues 1.5", {0x96, 9, 0, 6, 0x00, 0x00, 0xF8, 0x3F, 0, 0, 0, 0}},
        {"PushValues 0.1", {0x96, 9, 0, 6, 0x99, 0x99, 0xB9, 0x3F, 0x9A, 0x99, 0x99, 0x99}},
        {"PushValues -0.0", {0x96, 9, 0, 6, 0, 0, 0, 0x80, 0, 0, 0, 0}},
        {"PushValues inf -inf", {0x96, 18, 0, 6, 0, 0, 0xF0, 0x7F, 0, 0, 0, 0, 6, 0, 0, 0xF0, 0xFF, 0, 0, 0, 0}},
        {"PushValues double(0x7ff8000000000001)", {0x96, 9, 0, 6, 0, 0, 0xF8, 0x7F, 1, 0, 0, 0}},
        {"PushValues float(0x7fc00001)", {0x96, 5, 0, 1, 1, 0, 0xC0, 0x7F}},
        {"PushValues 1e3", {0x96, 9, 0, 6, 0, 0x40, 0x8F, 0x40, 0, 0, 0, 0}},
        {"PushValues 42 -1 2147483647 -2147483648",
         {0x96, 20, 0, 7, 42, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0xFF, 0xFF, 0xFF, 0x7F, 7, 0, 0, 0, 0x80}},
        {"PushValues 0x10", {0x96, 5, 0, 7, 0x10, 0, 0, 0}},
        {"PushValues c0 c255 c256 cw3", {0x96, 10, 0, 8, 0, 8, 255, 9, 0, 1, 9, 3, 0}},
        {"PushValues type(12)", {0x96, 1, 0, 12}},
        {"PushValues", {0x96, 0, 0}},
        // The escapes.
        {"raw 96 02 00", {0x96, 2, 0}},
        {"raw c0ffee", {0xC0, 0xFF, 0xEE}},
        {"Action 0x01", {0x01}},
        {"Action 0xA0 01 02", {0xA0, 2, 0, 1, 2}},
        {"Action 0x96 length 10 07 01", {0x96, 10, 0, 7, 1}},
        {"Action 0x8C 61 62", {0x8C, 2, 0, 'a', 'b'}},  // a label without its NUL
    };
    return cases;
}

// Uses EXPECT rather than ASSERT because the fatal form can only stand in a function that returns
// void. A failed assembly is therefore reported, with its source and message, and the caller still
// goes on with whatever bytes came back.
std::vector<uint8_t> Assemble(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ActionAssembler::Assemble(text, &bytes, &error)) << text << "\n" << error;
    return bytes;
}

std::string AssembleError(const std::string& text) {
    // The output starts out filled so that the check for emptiness below proves that a failed
    // assembly clears it, rather than leaving old or partial code behind.
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(ActionAssembler::Assemble(text, &bytes, &error)) << text;
    EXPECT_TRUE(bytes.empty());
    return error;
}

TEST(ActionAssembler, EveryActionWithoutOperandIsItsCode) {
    for (const ActionInfo& a : ActionTable()) {
        if (a.operand != ActionOperand::None) continue;
        std::vector<uint8_t> expected = {a.code};
        // CallFrame, 0x9E, is the case in point: it has no operand but still carries a length of
        // zero, giving 9E 00 00.
        if (a.code >= 0x80) expected = {a.code, 0, 0};
        EXPECT_EQ(Assemble(a.name), expected) << a.name;
    }
    EXPECT_EQ(ActionTable().size(), 101u);  // the interpreter's 100 codes and End
}

TEST(ActionAssembler, TableNamesAndCodesAreUnique) {
    for (const ActionInfo& a : ActionTable()) {
        // Compares addresses, not contents. If two entries shared a name or a code, the lookup
        // could return only one of them and the comparison would fail for the other.
        EXPECT_EQ(FindActionByName(a.name), &a) << a.name;
        EXPECT_EQ(FindActionByCode(a.code), &a) << a.name;
        // Ties the code range to the operand kind: from 0x80 up an action has an operand, with
        // 0x9E as the one exception, and below 0x80 it has none. A new table entry has to keep to
        // this.
        EXPECT_EQ(a.code >= 0x80, a.operand != ActionOperand::None || a.code == 0x9E) << a.name;
    }
    EXPECT_EQ(FindActionByCode(0x01), nullptr);
    EXPECT_EQ(FindActionByName("Nothing"), nullptr);
}

TEST(ActionAssembler, OperandEncodings) {
    for (const EncodingCase& c : EncodingCases()) EXPECT_EQ(Assemble(c.source), c.bytes) << c.source;
}

// The last label has no action after it, which is allowed: it then stands for the end of the code.
TEST(ActionAssembler, CommentsBlankLinesAndLabelsTakeNoBytes) {
    EXPECT_EQ(Assemble("; a comment\n\n   # another\nStop ; trailing\nstart: Play # x\nend:\n"),
              (std::vector<uint8_t>{0x07, 0x06}));
}

TEST(ActionAssembler, JumpOffsetsCountFromTheEndOfTheAction) {
    // Forward: the label stands after Jump (5 bytes) and Stop (1).
    EXPECT_EQ(Assemble("Jump over\nStop\nover: Play"), (std::vector<uint8_t>{0x99, 2, 0, 1, 0, 0x07, 0x06}));
    // Backward: to the label before Play, 6 bytes back from the end of IfTrue.
    EXPECT_EQ(Assemble("loop: Play\nIfTrue loop"), (std::vector<uint8_t>{0x06, 0x9D, 2, 0, 0xFA, 0xFF}));
    // To itself.
    EXPECT_EQ(Assemble("self: Jump self"), (std::vector<uint8_t>{0x99, 2, 0, 0xFB, 0xFF}));
}

// A label is visible across block borders and before the line that defines it. The function header
// takes bytes 0 to 8, so inside stands at 9; the second Jump ends at 19, and 9 - 19 is the -10
// stored as F6 FF. The first Jump ends at 14, just where after stands, so its offset is 0.
TEST(ActionAssembler, LabelsReachIntoAndOutOfBlocks) {
    std::vector<uint8_t> bytes = Assemble(
        "DefineFunction f () {\n"
        "  inside: Jump after\n"
        "}\n"
        "after: Jump inside\n");
    // 0x9B len 6: "f\0" count 0, body length 5; body Jump +0; then Jump back 10 bytes.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x9B, 6, 0, 'f', 0, 0, 0, 5, 0, 0x99, 2, 0, 0, 0, 0x99, 2, 0, 0xF6, 0xFF}));
}

TEST(ActionAssembler, FunctionLengthsAreComputed) {
    // The action's own length stops at the body length field: 4 bytes for the name, 2 for the
    // count, 4 for the two parameters and 2 for the body length make 12. The body's 6 bytes, Push
    // with 5 and Return with 1, follow the action and are counted in that last field alone.
    EXPECT_EQ(Assemble("DefineFunction add (a, b) {\n  Push r1\n  Return\n}"),
              (std::vector<uint8_t>{0x9B, 12, 0, 'a', 'd', 'd', 0, 2, 0, 'a', 0, 'b', 0, 6, 0,
                                    0x96, 2, 0, 4, 1, 0x3E}));
    // Anonymous, quoted names, empty body.
    EXPECT_EQ(Assemble("DefineFunction (\"x y\") {\n}"),
              (std::vector<uint8_t>{0x9B, 9, 0, 0, 1, 0, 'x', ' ', 'y', 0, 0, 0}));
    // A quoted empty name gives the same single NUL as a name left out.
    EXPECT_EQ(Assemble("DefineFunction \"\" () { }"), (std::vector<uint8_t>{0x9B, 5, 0, 0, 0, 0, 0, 0}));
}

TEST(ActionAssembler, FunctionWithRegistersLayout) {
    // The length 15 is made up of 2 for the name, 2 for the parameter count, 1 for the register
    // count, 2 for the flags, 3 for each parameter and 2 for the body length. A parameter without
    // a register, like b, gets register 0. Named flags and plain numbers may be mixed, here to
    // 0x221.
    EXPECT_EQ(Assemble("DefineFunctionWithRegisters f (r1=a, b) registers 4 flags PreloadThis|SuppressSuper|0x200 {\n"
                       "  Return\n}"),
              (std::vector<uint8_t>{0x8E, 15, 0, 'f', 0, 2, 0, 4, 0x21, 0x02, 1, 'a', 0, 0, 'b', 0, 1, 0, 0x3E}));
}

// The computed count is one more than the highest register in use, whether it comes from a
// parameter, a preload flag, a push, a store or a catch. Two preloads take registers 1 and 2 and
// so give 3, while StoreRegister 9 gives 10.
TEST(ActionAssembler, RegisterCountIsComputedWhenLeftOut) {
    struct Case {
        const char* source;
        uint8_t count;
    } cases[] = {
        {"DefineFunctionWithRegisters f () { }", 0},
        {"DefineFunctionWithRegisters f (r2=a) { }", 3},
        {"DefineFunctionWithRegisters f () flags PreloadThis|PreloadArguments|SuppressSuper { }", 3},
        {"DefineFunctionWithRegisters f () flags PreloadGlobal {\n PushValues r6\n}", 7},
        {"DefineFunctionWithRegisters f () {\n StoreRegister 9\n}", 10},
        {"DefineFunctionWithRegisters f () {\n TryBlock { } Catch r4 { }\n}", 5},
        // A nested function's registers are its own.
        {"DefineFunctionWithRegisters f (r1=a) {\n DefineFunctionWithRegisters g () {\n Push r30\n }\n}", 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Assemble(c.source);
        // Guards the read of byte 7 below, since a source that fails to assemble leaves the vector
        // empty.
        ASSERT_GT(bytes.size(), 7u) << c.source;
        EXPECT_EQ(bytes[7], c.count) << c.source;  // code, length, "f\0", count 2 bytes
    }
}

// The operand is a flag byte, three 16-bit sizes for try, catch and finally, and then the catch
// name or register. In the flag byte 1 marks a catch, 2 a finally and 4 a catch into a register,
// so catch with finally is 3 and a register catch is 5. A clause that is left out has size 0.
TEST(ActionAssembler, TryBlockSizesFlagsAndCatchForms) {
    // try: Throw (1); catch: Pop (1); finally: Stop Play (2).
    EXPECT_EQ(Assemble("TryBlock {\n  Throw\n} Catch e {\n  Pop\n} Finally {\n  Stop\n  Play\n}"),
              (std::vector<uint8_t>{0x8F, 9, 0, 3, 1, 0, 1, 0, 2, 0, 'e', 0, 0x2A, 0x17, 0x07, 0x06}));
    // Register form, clause on the next line.
    EXPECT_EQ(Assemble("Try {\n  Throw\n}\nCatch r2 {\n}"),
              (std::vector<uint8_t>{0x8F, 8, 0, 5, 1, 0, 0, 0, 0, 0, 2, 0x2A}));
    // Finally only: the name field is an empty text.
    EXPECT_EQ(Assemble("TryBlock { } Finally {\n  Stop\n}\nPlay"),
              (std::vector<uint8_t>{0x8F, 8, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0x07, 0x06}));
    // Neither clause.
    EXPECT_EQ(Assemble("TryBlock {\n}\nStop"), (std::vector<uint8_t>{0x8F, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07}));
}

TEST(ActionAssembler, NestedBlocksGetTheirOwnAndTheEnclosingLengths) {
    // Each length field counts only what follows its own header, but an enclosing block counts the
    // inner header as well. The outermost body is thus the 9 byte function action and its 7 byte
    // body, 16 in all.
    std::vector<uint8_t> bytes = Assemble(
        "WithBlock {\n"
        "  DefineFunction f () {\n"
        "    With {\n"
        "      Stop\n"
        "    }\n"
        "    Return\n"
        "  }\n"
        "}\n");
    // inner with: 5 + Stop = 6 bytes; function body 6 + Return = 7; function action 9 + 7 = 16.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x94, 2, 0, 16, 0, 0x9B, 6, 0, 'f', 0, 0, 0, 7, 0, 0x94, 2, 0, 1, 0,
                                           0x07, 0x3E}));
}

TEST(ActionAssembler, BadTextGivesTheLineOfTheFault) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"Stop\nFly", "line 2: unknown action Fly"},
        {"Stop\n\nJump nowhere", "line 3: unknown label nowhere"},
        {"a: Stop\na: Play", "line 2: label a defined twice"},
        {"GoToFrame 70000", "line 1: expected a frame number (0 to 65535)"},
        {"GoToFrame", "line 1: expected a frame number (0 to 65535)"},
        {"Stop 3", "line 1: unexpected '3' after the action"},
        {"SetTarget clip", "line 1: expected a quoted text"},
        {"Push \"abc", "line 1: text without its closing quote"},
        {"Push \"a\\x00\"", "line 1: a text cannot hold a NUL (use raw or Action)"},
        {"Push \"\\q\"", "line 1: unknown escape \\q"},
        {"Push 1.2.3", "line 1: bad double 1.2.3"},
        {"Push 4294967296", "line 1: bad integer 4294967296 (32 bits)"},
        {"Push c70000", "line 1: constant index above 65535"},
        {"Push bogus", "line 1: unknown push item bogus"},
        {"Push double(12)", "line 1: double(...) takes 0x and up to 16 hex digits"},
        {"StoreRegister r256", "line 1: expected a register (r0 to r255)"},
        {"\n\nDefineFunction f (a {\n}", "line 3: expected ',' or ')'"},
        {"DefineFunction f ()\nStop", "line 2: expected '{'"},
        {"With {\nStop\n", "line 3: block not closed with '}'"},
        {"Stop\n}", "line 2: '}' without a block"},
        {"DefineFunctionWithRegisters f (x=a) { }", "line 1: expected a register (r0 to r255)"},
        {"DefineFunctionWithRegisters f () flags PreloadNothing { }", "line 1: unknown flag PreloadNothing"},
        {"Try { } Catch { }", "line 1: Catch needs a name or a register"},
        {"raw 9", "line 1: expected hex bytes, not '9'"},
        {"raw zz", "line 1: expected hex bytes, not 'zz'"},
        {"raw", "line 1: raw needs hex bytes"},
        {"Action 0x10 length 2", "line 1: an action below 0x80 has no length"},
        {"Action 300", "line 1: expected an action code (0 to 255)"},
        {"Stop @", "line 1: unexpected character 0x40"},
        {"GetUrlByValue Put", "line 1: unknown flag Put"},
        {"GoToFrameByValue Stop", "line 1: expected Play or bias N"},
        {"3", "line 1: expected an action name or a label, not '3'"},
    };
    // Whole messages are compared, so a change of wording in the assembler needs the same change
    // in this table.
    for (const Case& c : cases) EXPECT_EQ(AssembleError(c.source), c.error) << c.source;
}

TEST(ActionAssembler, LengthsPastSixteenBitsAreRefused) {
    std::string big = "DefineConstants";
    // Each constant takes 10 bytes with its NUL, so 7000 of them and the 2 byte count make 70002,
    // above the 65535 that a length field can hold.
    for (int i = 0; i < 7000; ++i) big += " \"abcdefghi\"";
    EXPECT_EQ(AssembleError(big), "line 1: action longer than 65535 bytes");
    std::string body = "With {\n";
    for (int i = 0; i < 70000; ++i) body += "Stop\n";
    // The block overflows tens of thousands of lines further down, but the error names the line
    // that opened it.
    EXPECT_EQ(AssembleError(body + "}"), "line 1: block longer than 65535 bytes");
    std::string far = "Jump there\n";
    // Offsets are signed 16-bit values, so 33000 one-byte actions pass the forward limit of 32767
    // although they would still fit into a block length. The line given is that of the Jump, not
    // that of the label.
    for (int i = 0; i < 33000; ++i) far += "Stop\n";
    EXPECT_EQ(AssembleError(far + "there: Stop"), "line 1: label there out of jump range");
}

TEST(ActionAssembler, DeepNestingIsRefusedNotRecursed) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "With {\n";
    // The first 200 open blocks are accepted and the 201st is refused, so the 4799 lines after it
    // make no difference.
    EXPECT_EQ(AssembleError(text), "line 201: blocks nested too deep");
}

TEST(ActionAssembler, ArbitraryTextNeverCrashes) {
    // Every prefix of a source with every construct: an error or bytes, nothing else.
    const std::string source =
        "DefineConstants \"a\" \"b\"\nx: Push \"s\\x41\" 1.5f 2.5 3 c1 cw2 r1 true null double(0x1) type(11)\n"
        "DefineFunctionWithRegisters f (r1=a, b) registers 3 flags PreloadThis|0x400 {\n"
        "  TryBlock { Throw } Catch r1 { Pop } Finally { Stop }\n  With { IfTrue x }\n}\nAction 0x96 length 9 01\n";
    // Runs from the empty text up to and including the whole source, so the cut falls once at
    // every position, also inside quotes, numbers and open blocks.
    for (size_t n = 0; n <= source.size(); ++n) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ActionAssembler::Assemble(source.substr(0, n), &bytes, &error)) {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the message begins with a line number.
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
}

// Every source of these tests, disassembled and assembled again.
std::vector<std::string> RoundTripSources() {
    std::vector<std::string> sources;
    for (const EncodingCase& c : EncodingCases()) sources.push_back(c.source);
    // Adds the actions that consist of nothing but a name, most of which the encoding table does
    // not list.
    for (const ActionInfo& a : ActionTable())
        if (a.operand == ActionOperand::None) sources.push_back(a.name);
    sources.push_back("loop: Play\nIfTrue loop\nJump out\nStop\nout:");
    sources.push_back("DefineFunction f () {\n  inside: Jump after\n}\nafter: Jump inside\n");
    // The quoted names "r2" and "r9" look like registers. The disassembler has to keep their
    // quotes, because Catch r9 without them would be read as the register form and give other
    // bytes.
    sources.push_back("DefineFunctionWithRegisters f (r1=a, b, \"r2\") registers 4 flags PreloadThis|0x200 {\n"
                      "  TryBlock {\n    Throw\n  } Catch \"r9\" {\n    Pop\n  } Finally {\n    Stop\n  }\n"
                      "  WithBlock {\n    top: Return\n    Jump top\n  }\n}\n");
    sources.push_back("Try { Throw } Catch r2 { }\nTry { } Finally { Stop }\nTry { }\nStop");
    // Empty names, a name with a space and one with a dot have to survive the round trip too.
    sources.push_back("DefineFunction (\"\", \"a b\") {\n}\nDefineFunction \"x.y\" () { }");
    sources.push_back("Jump +100\nJump -100\nIfTrue +1\nStop");  // targets that are not actions
    // Numbers at the edges of their types: the largest finite float, the smallest positive one and
    // a NaN given by its bits. The printed decimal must have enough digits to read back to exactly
    // the same bits.
    sources.push_back("Push 0.1 1e300 -2.5e-300 3.4028235e38f 1e-45f float(0xffc00000)");
    return sources;
}

TEST(ActionDisassembler, AssemblingTheTextGivesTheSameBytes) {
    for (const std::string& source : RoundTripSources()) {
        std::vector<uint8_t> bytes = Assemble(source);
        std::string text = ActionDisassembler::Disassemble(bytes);
        // Bytes are compared, not texts, because the text may change on the way: labels are
        // renamed, Push comes back as PushValues and the layout is made uniform.
        EXPECT_EQ(Assemble(text), bytes) << source << "\n--- gave ---\n" << text;
    }
}

TEST(ActionDisassembler, PrintsTheSourceForm) {
    std::vector<uint8_t> bytes = Assemble(
        "DefineConstants \"a\"\n"
        "loop: Push c0 1 2.5 1.5f \"t\\n\" r1 true null undefined\n"
        "IfTrue done\n"
        "DefineFunctionWithRegisters f (r1=x, y) registers 2 flags PreloadThis|SuppressArguments {\n"
        "  Return\n"
        "}\n"
        "TryBlock {\n  Throw\n} Catch err {\n  Pop\n}\n"
        "Jump loop\n"
        "done:\n");
    // Label names are not stored in the bytes, so loop and done come back as L1 and L2. A label
    // gets a line of its own, even at the very end of the code, and block bodies are indented by
    // four spaces.
    EXPECT_EQ(ActionDisassembler::Disassemble(bytes),
              "DefineConstants \"a\"\n"
              "L1:\n"
              "PushValues c0 1 2.5 1.5f \"t\\n\" r1 true null undefined\n"
              "IfTrue L2\n"
              "DefineFunctionWithRegisters f (r1=x, y) registers 2 flags PreloadThis|SuppressArguments {\n"
              "    Return\n"
              "}\n"
              "TryBlock {\n    Throw\n} Catch err {\n    Pop\n}\n"
              "Jump L1\n"
              "L2:\n");
}

// There are two ways out when bytes do not fit an action's normal form. If the stated length runs
// past the end, the remainder is printed as raw; if the action is complete but its operand makes
// no sense, it becomes Action with the operand in hex. Nothing is dropped or corrected, so the
// text still stands for the exact input.
TEST(ActionDisassembler, MalformedCodeFallsBackToExactForms) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        // A length past the end of the code.
        {{0x07, 0x96, 9, 0, 7, 1}, "Stop\nraw 96 09 00 07 01\n"},
        {{0x96, 1}, "raw 96 01\n"},
        // A label without its NUL, a push item cut short, a boolean of 2.
        {{0x8C, 2, 0, 'a', 'b'}, "Action 0x8c 61 62\n"},
        {{0x96, 3, 0, 7, 1, 0}, "Action 0x96 07 01 00\n"},
        {{0x96, 2, 0, 5, 2}, "Action 0x96 05 02\n"},
        // An operand longer than its action reads.
        {{0x81, 3, 0, 1, 0, 9}, "Action 0x81 01 00 09\n"},
        {{0x9E, 1, 0, 0}, "Action 0x9e 00\n"},
        // Codes without a meaning.
        {{0x01, 0xA0, 0, 0}, "Action 0x01\nAction 0xa0\n"},
        // A function body past the end: the header alone, the rest as what follows.
        {{0x9B, 5, 0, 0, 0, 0, 9, 0, 0x07}, "Action 0x9b 00 00 00 09 00\nStop\n"},
        // Try sizes past the end, a catch size without a catch block.
        {{0x8F, 8, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0x07}, "Action 0x8f 01 05 00 00 00 00 00 00\nStop\n"},
        {{0x8F, 8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x07}, "Action 0x8f 00 00 00 01 00 00 00 00\nStop\n"},
        // A with block past the end.
        {{0x94, 2, 0, 3, 0, 0x07}, "Action 0x94 03 00\nStop\n"},
        // A jump into the middle of an action keeps its number.
        {{0x99, 2, 0, 0xFD, 0xFF}, "Jump -3\n"},
    };
    for (const Case& c : cases) {
        std::string text = ActionDisassembler::Disassemble(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(Assemble(text), c.bytes) << text;
    }
    // A null pointer is accepted together with a length of 0.
    EXPECT_EQ(ActionDisassembler::Disassemble(nullptr, 0), "");
}

TEST(ActionDisassembler, HostileBytesStillReadBack) {
    // A simple generator over bytes rich in block and push codes.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper half because the low bits of such a generator repeat after short
        // periods.
        return seed >> 16;
    };
    const uint8_t favourites[] = {0x8E, 0x8F, 0x94, 0x96, 0x9B, 0x99, 0x9D, 0x88, 0x00, 0x01, 0x02, 0x03};
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes(next() % 64);
        // About two bytes in three come from the list and the others are arbitrary. The list holds
        // single bytes, so sizeof is also its number of entries.
        for (uint8_t& b : bytes) b = next() % 3 ? favourites[next() % sizeof favourites] : uint8_t(next());
        std::string text = ActionDisassembler::Disassemble(bytes);
        ASSERT_EQ(Assemble(text), bytes) << text;
    }
}

TEST(ActionDisassembler, DeepBlocksBecomePlainActions) {
    // 100 nested with blocks, each with the rest as its body.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 100; ++i) {
        // The body of block i is all that follows it: 5 bytes for each of the 99 - i inner blocks
        // and 1 for the Stop. The outermost gets 496, stored as F0 01, and the innermost 1.
        uint32_t rest = uint32_t(5 * (99 - i) + 1);
        bytes.insert(bytes.end(), {0x94, 2, 0, uint8_t(rest), uint8_t(rest >> 8)});
    }
    bytes.push_back(0x07);
    std::string text = ActionDisassembler::Disassemble(bytes);
    // Shows that the disassembler stops nesting before it reaches 100 levels and prints the deeper
    // headers as plain actions, with their bodies following as ordinary code.
    EXPECT_NE(text.find("Action 0x94"), std::string::npos);
    EXPECT_EQ(Assemble(text), bytes);
}

TEST(ActionAssemblerBuild, LinkedMovieCarriesTheAssembledCode) {
    std::vector<uint8_t> linked(kActionAssemblerBuildSample,
                                kActionAssemblerBuildSample + kActionAssemblerBuildSampleSize);
    // This text and the writer settings below have to be kept in step with the sample that the
    // build assembles, because the two movies are compared byte for byte.
    std::vector<uint8_t> code = Assemble("DefineConstants \"greeting\" \"hello\"\nPushValues c0 c1\nSetVariable\nStop\nEnd");
    MovieWriter w(7);
    w.SetCompressed(true).SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DoAction(code).ShowFrame().End();
    EXPECT_EQ(linked, w.Finish());
    // Guards the two indexed reads below.
    ASSERT_GE(linked.size(), 4u);
    EXPECT_EQ(linked[0], 'C');  // compressed
    EXPECT_EQ(linked[3], 7);
}

#ifdef QVX_ASM_PATH

// The process id in the name keeps test programs that run at the same time out of each other's
// files. The directory is made if needed, but the file is not, and removing it is up to the
// caller.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("QVX_TEST_TMP");
    // A variable that is set but empty counts as unset.
    std::string base = dir && *dir ? dir : "/tmp";
    std::system(("mkdir -p '" + base + "'").c_str());
    return base + "/actasm-" + std::to_string(::getpid()) + "-" + name;
}

// Gives the tool's exit code, or -1 if it could not be started or did not exit normally. The
// output replaces what the string held and includes the error stream, so tests can compare
// messages as well as listings.
int RunTool(const std::string& args, std::string* output) {
    FILE* p = ::popen((std::string(QVX_ASM_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    output->clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    // The pipe has been read to its end by now, so the tool cannot be stuck on a full pipe while
    // this waits for it. The result is a wait status, from which the exit code has to be taken
    // out.
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a tool run that follows. Binary mode keeps line ends as they are.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which then fails the caller's
    // comparison.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ActionAssemblerTool, AssemblesMoviesAndDisassembles) {
    const std::string source = "loop: Push \"x\"\nIfTrue loop\nEnd\n";
    std::string src = TempPath("in.txt"), bin = TempPath("out.bin"), movie = TempPath("out.qvx"), out;
    WriteText(src, source);
    ASSERT_EQ(RunTool("'" + src + "' -o '" + bin + "'", &out), 0) << out;
    EXPECT_EQ(ReadBytes(bin), Assemble(source));
    ASSERT_EQ(RunTool("--disassemble '" + bin + "'", &out), 0);
    EXPECT_EQ(out, "L1:\nPushValues \"x\"\nIfTrue L1\nEnd\n");
    ASSERT_EQ(RunTool("--movie '" + src + "' -o '" + movie + "' --version 5", &out), 0) << out;
    MovieWriter w(5);
    // The command line sets only the version, so this rectangle and rate are what the tool uses by
    // default.
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DoAction(Assemble(source)).ShowFrame().End();
    EXPECT_EQ(ReadBytes(movie), w.Finish());
    for (const std::string& path : {src, bin, movie}) std::remove(path.c_str());
}

TEST(ActionAssemblerTool, MovieOfSeveralFilesHasOneActionTagEach) {
    const std::string first = "Push 1\nTrace\nEnd\n", second = "Push \"b\"\nTrace\nEnd\n";
    std::string a = TempPath("a.txt"), b = TempPath("b.txt"), movie = TempPath("ab.qvx"), out;
    WriteText(a, first);
    WriteText(b, second);
    ASSERT_EQ(RunTool("--movie '" + a + "' '" + b + "' -o '" + movie + "'", &out), 0) << out;
    // No version was given on the command line, so 6 is the tool's default.
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DoAction(Assemble(first)).DoAction(Assemble(second)).ShowFrame().End();
    EXPECT_EQ(ReadBytes(movie), w.Finish());
    // Raw code has no room for a second piece, and an error names the file it is in.
    EXPECT_EQ(RunTool("'" + a + "' '" + b + "' -o '" + movie + "'", &out), 2);
    // Reuses the second path for a faulty source. The exit code is then 1, while the wrong use of
    // the command line above gave 2.
    WriteText(b, "Jump nowhere\n");
    EXPECT_EQ(RunTool("--movie '" + a + "' '" + b + "' -o '" + movie + "'", &out), 1);
    EXPECT_EQ(out, b + ": line 1: unknown label nowhere\n");
    for (const std::string& path : {a, b, movie}) std::remove(path.c_str());
}

TEST(ActionAssemblerTool, BadSourceFailsWithItsLine) {
    std::string src = TempPath("bad.txt"), bin = TempPath("bad.bin"), out;
    // Removes a leftover from an earlier run, so that the check further down speaks for this run
    // alone.
    std::remove(bin.c_str());
    WriteText(src, "Stop\nJump away\n");
    EXPECT_EQ(RunTool("'" + src + "' -o '" + bin + "'", &out), 1);
    EXPECT_EQ(out, src + ": line 2: unknown label away\n");
    // A source that fails to assemble must leave no output file behind, not even an empty one.
    EXPECT_FALSE(std::ifstream(bin).good());
    EXPECT_EQ(RunTool("--nonsense", &out), 2);
    std::remove(src.c_str());
}

#endif

}  // namespace
