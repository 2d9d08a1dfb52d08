/*
 * Turns a stream of input bytes into assembler source for a stack machine, appended piece by piece
 * to one shared string. Each call first makes a native function and a receiver, then writes its
 * arguments, the call itself and the store of its result, which later calls may read back. The
 * pieces rely on stack order: names go below their values, and counts above the items they count.
 * The choices are read in sequence, so the order in which the helpers run decides what each byte
 * means.
 */
#include "NativeCallWriter.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr int kMaxCalls = 24;
constexpr int kMaxMethodIndex = 40;
constexpr int kMaxArguments = 6;
// Values nest at depths 0, 1 and 2; at depth 2 the choices that build containers are shut out,
// which bounds the recursion.
constexpr int kMaxValueDepth = 2;
constexpr int kResultSlots = 4;
constexpr int kMaxDoublings = 14;  // a text of 8 units doubled: up to 128K units

const char* const kNumbers[] = {
    "0",    "1",    "-1",   "2",    "7",    "10",   "16",   "36",   "37",  "255", "0.5", "-2.5", "nan", "inf",
    "double(0xFFF0000000000000)",  // -Infinity
    "double(0x8000000000000000)",  // -0
    "double(0x7FEFFFFFFFFFFFFF)",  // the largest double
    "double(0x0000000000000001)",  // the smallest
    "double(0x41DFFFFFFFC00000)",  // 2^31 - 1
    "double(0xC1E0000000000000)",  // -2^31
    "double(0x41F0000000000000)",  // 2^32
    "double(0x444B1AE4D6E2EF50)",  // 1e21
    "1e-7", "123.456",
};

// These go between quotes in the assembler source, so a doubled backslash here leaves one for the
// assembler to read as an escape.
const char* const kTexts[] = {
    "",           "abc",       "ABC",        "0x1F",     "-0x1F",    "017",     " 12abc",
    "1e3",        "a,6b,7c",   "%41%2",      "a b/c",    "1,2,3",    "length",  "toString",
    "_listeners", "prototype", "__proto__",  "valueOf",  "x",        "NaN",     "Infinity",
    "true",       "_root",     "_level0",    "/",        "..",       "&<>\\\"'",
    "\\xC3\\xA9\\xE6\\x97\\xA5",  // multibyte
    "\\xFF\\xFE\\x80",              // no valid sequence
    "\\x01\\x7F",                   // control units
};

const char* const kGlobals[] = {
    "Object", "Function", "Array", "String", "Number", "Boolean", "Date", "Math",
    "_root",  "_global",  "this",  "VLnative", "VLconstructor", "setInterval",
};

}  // namespace

std::string NativeCallWriter::Program() {
    for (int i = 0; i < kResultSlots; ++i) text += "Push \"v" + std::to_string(i) + "\" 0\nMakeObject\nSetVariable\n";
    // A call begun as the input runs out is still completed: further choices read as 0, so its
    // remaining values become the number 0.
    for (int i = 0; i < kMaxCalls && !in.Done(); ++i) Call();
    return text;
}

// Pushes one value.
void NativeCallWriter::Value(int depth) {
    // The containers and natives sit at 11 and above so that the smaller range excludes them. A
    // byte of 27 gives 27 % 16 = 11, an array, at depth 0, but 27 % 11 = 5, undefined, at depth 2.
    switch (in.Below(depth < kMaxValueDepth ? 16 : 11)) {
        case 0: Push(kNumbers[in.Below(std::size(kNumbers))]); break;
        case 1: {
            char bits[40];
            std::snprintf(bits, sizeof bits, "double(0x%016llX)", static_cast<unsigned long long>(in.Bits64()));
            Push(bits);
            break;
        }
        case 2: Text(); break;
        case 3: LongText(); break;
        case 4: Push("null"); break;
        case 5: Push("undefined"); break;
        case 6: Push(in.Below(2) ? "true" : "false"); break;
        case 7: Push("\"v" + std::to_string(in.Below(kResultSlots)) + "\"\nGetVariable"); break;
        case 8: Variable(); break;
        case 9:
            // A function that answers its first argument.
            text += "DefineFunction (a, b) {\nPush \"a\"\nGetVariable\nReturn\n}\n";
            break;
        case 10: Integer(int32_t(in.Byte()) - 64); break;
        case 11: Array(depth); break;
        case 12: Object(depth); break;
        case 13:
            // A length far past any element.
            Push("\"length\" double(0x41DFFFFFFFC00000) \"0\"");
            Value(depth + 1);
            // Two name and value pairs: "length" with 2147483647, and "0" with the value just
            // written.
            Push("2\nMakeObject");
            break;
        case 14: NativeFunction(); break;
        default: Array(depth); break;
    }
}

// The actions of one value, written aside.
std::string NativeCallWriter::ValueText() {
    // The script so far is parked in the local while Value writes into an empty member; the second
    // swap restores it and leaves the new actions to return.
    std::string written;
    written.swap(text);
    Value(0);
    written.swap(text);
    return written;
}

void NativeCallWriter::Text() {
    const uint32_t n = in.Below(uint32_t(std::size(kTexts) + options.texts.size()));
    Push(std::string("\"") + (n < std::size(kTexts) ? std::string(kTexts[n]) : options.texts[n - std::size(kTexts)]) +
         "\"");
}

void NativeCallWriter::Variable() {
    const uint32_t n = in.Below(uint32_t(std::size(kGlobals) + options.variables.size()));
    const std::string name = n < std::size(kGlobals) ? kGlobals[n] : options.variables[n - std::size(kGlobals)];
    Push("\"" + name + "\"\nGetVariable");
}

void NativeCallWriter::LongText() {
    // Eight bytes once the escapes are read. Each Duplicate and Add doubles them when the script
    // runs, so n = 3 gives 64 while the source grows by only six lines.
    Push("\"ab\\xC3\\xA9cdef\"");
    for (uint32_t n = in.Below(kMaxDoublings + 1); n > 0; --n) text += "Duplicate\nAdd\n";
}

void NativeCallWriter::Array(int depth) {
    uint32_t count = in.Below(5);
    for (uint32_t i = 0; i < count; ++i) Value(depth + 1);
    Integer(int32_t(count));
    text += "MakeArray\n";
}

void NativeCallWriter::Object(int depth) {
    uint32_t count = in.Below(4);
    for (uint32_t i = 0; i < count; ++i) {
        // The name goes below its value, and names may repeat within one object.
        Text();
        Value(depth + 1);
    }
    Integer(int32_t(count));
    text += "MakeObject\n";
}

// VLnative or VLconstructor of one of the ids and an index.
void NativeCallWriter::NativeFunction() {
    // The id list must not be empty, since Below divides by its size.
    uint32_t id = options.ids[in.Below(uint32_t(options.ids.size()))];
    const uint32_t choice = in.Below(uint32_t(kMaxMethodIndex + 1 + options.extraIndexes.size()));
    // Choices 0-40 are the index itself; 41 takes the first extra index.
    const uint32_t index = choice <= kMaxMethodIndex ? choice : options.extraIndexes[choice - kMaxMethodIndex - 1];
    // Arguments are pushed last first, then their count and the function name, so index 3 of id
    // 100 becomes VLnative(100, 3).
    Push(std::to_string(index) + " " + std::to_string(id) + " 2 \"" + (in.Below(2) ? "VLconstructor" : "VLnative") +
         "\"");
    text += "CallFunction\n";
}

// f = the native; t = this, which gets f as a member, as does Object.prototype so that
// wrapped primitives find it; then the call, its result kept in a slot.
void NativeCallWriter::Call() {
    text += "Push \"f\"\n";
    NativeFunction();
    text += "SetVariable\nPush \"t\"\n";
    Value(0);
    text += "SetVariable\n"
            "Push \"t\"\nGetVariable\nPush \"f\" \"f\"\nGetVariable\nSetMember\n"
            "Push \"Object\"\nGetVariable\nPush \"prototype\"\nGetMember\n"
            "Push \"f\" \"f\"\nGetVariable\nSetMember\n";
    uint32_t slot = in.Below(kResultSlots);
    // The slot's name is pushed before the arguments and stays beneath them through the call,
    // ready for the final SetVariable.
    Push("\"v" + std::to_string(slot) + "\"");
    uint32_t argc = in.Below(kMaxArguments + 1);
    std::vector<std::string> arguments;
    // Arguments are generated first to last, so input bytes map to them in that order although
    // they are emitted in reverse.
    for (uint32_t i = 0; i < argc; ++i) arguments.push_back(ValueText());
    // The last argument is pushed first.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) text += *it;
    Integer(int32_t(argc));
    // The same arguments serve a method call on t, a construction through t, or a plain call of f
    // without t.
    switch (in.Below(3)) {
        case 0: text += "Push \"t\"\nGetVariable\nPush \"f\"\nCallMethod\n"; break;
        case 1: text += "Push \"t\"\nGetVariable\nPush \"f\"\nNewMethod\n"; break;
        default: text += "Push \"f\"\nCallFunction\n"; break;
    }
    text += "SetVariable\n";
}
