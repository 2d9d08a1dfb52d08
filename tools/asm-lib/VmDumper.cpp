/*
 * Turns the bytes of a bytecode file into text that shows each number's value and, where it is
 * unusual, its encoded width. One Reader walks the file from front to back while Run calls the
 * section methods in file order, and each appends its text to a shared output string. A section
 * method returns false as soon as it meets something the text form cannot show exactly; Run then
 * drops that section's partial text and prints everything from the section's first byte as raw
 * hex. The order matters for state too, since the class records have no count of their own and use
 * the one read with the instances.
 */
#include "asm-lib/VmDumper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "asm-lib/VmTextNames.h"
#include "vm/VmOpcodeTable.h"

namespace qvx {

namespace {

// A reader that remembers its first failure instead of stopping.
class Reader {
public:
    // Keeps only a pointer to the caller's bytes, so the buffer must outlive the reader.
    Reader(const uint8_t* b, size_t n) : bytes(b), size(n) {}
    const uint8_t* bytes;
    size_t size;
    // Never passes size: U8 stops at the end and the methods that jump ahead check the length
    // first. That is why "size - pos" can be used as the number of bytes left without wrapping
    // below zero.
    size_t pos = 0;
    // Set once and never cleared. Reads past the end give 0, so callers may read several fields in
    // a row and test this once, but they must test it before they rely on the values.
    bool failed = false;

    // At the end of the input the position stays put and 0 comes back, which also ends a
    // variable-length number, as 0 has no continuation bit.
    uint32_t U8() {
        if (pos >= size) {
            failed = true;
            return 0;
        }
        return bytes[pos++];
    }
    // Low byte first: the bytes 10 00 give 16. The low byte is read in its own statement because
    // the two operands of | have no fixed order of evaluation.
    uint32_t U16() {
        uint32_t lo = U8();
        return lo | (U8() << 8);
    }
    // The value and its width; a fifth byte with bits the value cannot show fails.
    uint32_t Var(int* width) {
        uint32_t value = 0;
        // Seven bits a byte, lowest group first, with the top bit meaning that more follows. E5 8E
        // 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485, width 3.
        for (int i = 0; i < 5; ++i) {
            uint32_t b = U8();
            // Leaves the width unset, so callers start theirs at 1, which is the shortest width of
            // the 0 returned here and adds no suffix to the text.
            if (failed) return 0;
            // Four groups have filled 28 bits, so only the low four bits of the fifth byte fit in
            // the value. A continuation bit here is above 0x0F as well and fails the same way.
            if (i == 4) {
                if (b > 0x0F) failed = true;
                *width = 5;
                return value | (b << 28);
            }
            value |= (b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                *width = i + 1;
                return value;
            }
        }
        return value;
    }
};

// The fewest bytes that can hold v at seven bits each, and 1 for zero: 127 gives 1, 128 gives 2,
// 16384 gives 3.
int CanonicalWidth(uint32_t v) {
    int n = 1;
    for (uint32_t rest = v >> 7; rest && n < 5; rest >>= 7) ++n;
    return n;
}

// Adds the width only when the file used more bytes than needed. The bytes 85 00 decode to 5 in
// two bytes and print as "5/2"; a plain 05 prints as "5".
std::string Num(uint32_t v, int width) {
    std::string s = std::to_string(v);
    if (width != CanonicalWidth(v)) s += "/" + std::to_string(width);
    return s;
}

// Holds the state of a single dump: the read position, the text so far and what one section leaves
// for another. An instance is meant for one call of Run, since neither the reader nor the text is
// ever reset.
class Dumper {
public:
    Dumper(const uint8_t* b, size_t n) : in(b, n) {}
    std::string Run();

private:
    uint32_t Var(std::string* text) {
        int width = 1;
        uint32_t v = in.Var(&width);
        *text = Num(v, width);
        return v;
    }
    // A count of entries of at least one byte each: false when it cannot be right.
    bool TableCount(std::string* overrideText, uint32_t* count) {
        Count(overrideText, count);
        // The bound also stops a damaged count from driving a long loop: a count of 200 with 50
        // bytes left is refused before any entry is read.
        return !in.failed && *count <= in.size - in.pos;
    }
    // A count inside a record, which has no override form: it must be the shortest.
    bool InnerCount(uint32_t* count) {
        std::string overrideText;
        // A longer encoding makes the section fail and end up as raw hex, because its width would
        // otherwise be lost from the text.
        return TableCount(&overrideText, count) && overrideText.empty();
    }
    // n numbers joined by commas.
    std::string VarList(uint32_t n) {
        std::string text;
        for (uint32_t i = 0; i < n && !in.failed; ++i) {
            if (i) text += ',';
            text += VarText();
        }
        return text;
    }
    std::string VarText() {
        std::string t;
        Var(&t);
        return t;
    }
    // A count that must be written in its shortest form unless shown as an override.
    uint32_t Count(std::string* overrideText, uint32_t* value) {
        // If the read fails the value is 0 and the width stays 1, so the override text comes out
        // empty; callers have to look at in.failed to notice.
        int width = 1;
        *value = in.Var(&width);
        *overrideText = width != CanonicalWidth(*value) ? Num(*value, width) : "";
        return *value;
    }
    void Line(int indent, const std::string& text) {
        out.append(indent * 2, ' ');
        out += text;
        out += '\n';
    }
    bool Pool(const char* title, bool (Dumper::*entry)(std::string*));
    bool Int(std::string* t);
    bool Uint(std::string* t);
    bool Double(std::string* t);
    bool String(std::string* t);
    bool Namespace(std::string* t);
    bool NsSet(std::string* t);
    bool Name(std::string* t);
    bool Methods();
    bool Metadata();
    bool Instances();
    bool Classes();
    bool Scripts();
    bool Bodies();
    bool Traits(int indent, std::string* countField);
    // A record line, its traits and its end; the trait count joins the line when it is shown.
    bool Record(const std::string& line);
    // The code block; handler offsets that land on instructions get labels too, and the
    // labels printed are returned.
    std::string Code(size_t start, size_t length, const std::vector<uint32_t>& handlerOffsets,
                     std::set<size_t>* labelsOut);
    void RawRest(size_t from);

    Reader in;
    std::string out;
    // Set by Instances and read by Classes, which therefore has to run after it.
    uint32_t classCount = 0;
    std::vector<uint32_t> paramCounts;
};

// Reads one constant pool table, using the given member function for each entry. The text is
// gathered first because the header depends on how many entries there were.
bool Dumper::Pool(const char* title, bool (Dumper::*entry)(std::string*)) {
    std::string countText;
    uint32_t count;
    // TableCount would be too strict here: the stored count is one more than the number of
    // entries, so a count of 5 followed by four one-byte entries at the end of the file is valid.
    Count(&countText, &count);
    if (in.failed) return false;
    std::vector<std::string> entries;
    // Starts at 1 because index 0 has no entry in the file. Counts of 0 and 1 both mean an empty
    // table.
    for (uint32_t i = 1; i < count; ++i) {
        std::string t;
        if (!(this->*entry)(&t) || in.failed) return false;
        entries.push_back(t);
    }
    // The count that a reader of the text would work out from the entries. Two entries give 3, so
    // a stored 3 needs no mention; with no entries it is 0, so a stored 1 is written as "count=1"
    // to keep it distinct from 0.
    uint32_t automatic = entries.empty() ? 0 : static_cast<uint32_t>(entries.size()) + 1;
    std::string header = title;
    if (!countText.empty() || count != automatic) header += " count=" + (countText.empty() ? std::to_string(count) : countText);
    Line(0, header);
    // The number after the semicolon is the index by which other records refer to the entry,
    // starting at 1.
    for (size_t i = 0; i < entries.size(); ++i) Line(1, entries[i] + "    ; " + std::to_string(i + 1));
    Line(0, "end");
    return true;
}

// Shows the value as signed but judges the width on the unsigned bits. FF FF FF FF 0F is
// 0xFFFFFFFF, for which five bytes is the shortest form, so it prints as "int -1" with no suffix.
bool Dumper::Int(std::string* t) {
    int width = 1;
    uint32_t v = in.Var(&width);
    *t = "int " + std::to_string(static_cast<int32_t>(v));
    if (width != CanonicalWidth(v)) *t += "/" + std::to_string(width);
    return true;
}

// Returns true even when the read fails; Pool checks the reader after each entry.
bool Dumper::Uint(std::string* t) {
    *t = "uint " + VarText();
    return true;
}

// Prints a decimal only if parsing it back gives the same 64 bits, and the bits in hex otherwise.
bool Dumper::Double(std::string* t) {
    if (in.size - in.pos < 8) return false;
    uint64_t bits;
    std::memcpy(&bits, in.bytes + in.pos, 8);
    in.pos += 8;
    double d;
    std::memcpy(&d, &bits, 8);
    char text[64];
    // Seventeen significant digits are enough to restore any finite double exactly.
    std::snprintf(text, sizeof text, "%.17g", d);
    double back = std::strtod(text, nullptr);
    uint64_t backBits;
    std::memcpy(&backBits, &back, 8);
    // NaN goes to the hex form without regard to the comparison, since the text "nan" does not
    // show its sign or payload bits.
    if (std::isnan(d) || backBits != bits) std::snprintf(text, sizeof text, "bits:%016llx", (unsigned long long)bits);
    *t = std::string("double ") + text;
    return true;
}

bool Dumper::String(std::string* t) {
    int width = 1;
    uint32_t length = in.Var(&width);
    // Tested before the loop below, which reads the bytes directly and not through the checked U8.
    if (in.failed || length > in.size - in.pos) return false;
    // The width in the keyword is that of the length field: "abc" with its length 3 stored in two
    // bytes prints as string/2 "abc".
    std::string text = width != CanonicalWidth(length) ? "string/" + std::to_string(width) + " \"" : "string \"";
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t c = in.bytes[in.pos + i];
        // Quotes and backslashes get a backslash, so an unescaped quote can only be the closing
        // one.
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != ';' && c != '#') {
            text += static_cast<char>(c);
        } else {
            // Always two hex digits, so the escape has a fixed length and a digit that follows in
            // the string is not taken as part of it. Semicolons come here too, as a semicolon
            // starts the index note after each entry, and line breaks become \x0A, which keeps an
            // entry on one line.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    in.pos += length;
    *t = text + "\"";
    return true;
}

bool Dumper::Namespace(std::string* t) {
    uint32_t kind = in.U8();
    std::string name;
    for (const auto& k : vmtext::kNamespaceKinds)
        if (k.kind == kind) name = k.name;
    // An unlisted kind is kept as a number, and reading can go on because the layout, one byte and
    // one number, is the same for each kind.
    if (name.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "kind:0x%02X", kind);
        name = hex;
    }
    *t = name + " " + VarText();
    return true;
}

// Prints a set on one line. The count can be told from the numbers listed, so it appears only when
// it was stored in more bytes than needed.
bool Dumper::NsSet(std::string* t) {
    std::string countText;
    uint32_t count;
    if (!TableCount(&countText, &count)) return false;
    *t = "set";
    if (!countText.empty()) *t += " count=" + countText;
    for (uint32_t i = 0; i < count && !in.failed; ++i) {
        *t += ' ';
        *t += VarText();
    }
    return true;
}

// The kind byte decides how many numbers follow, taken from the fields column of the table.
bool Dumper::Name(std::string* t) {
    uint32_t kind = in.U8();
    for (const auto& k : vmtext::kNameKinds) {
        if (k.kind != kind) continue;
        *t = k.name;
        for (int i = 0; i < k.fields; ++i) {
            *t += ' ';
            *t += VarText();
        }
        return true;
    }
    return false;  // an unknown kind has no known length
}

// Reads the method records, whose later parts depend on the flags byte, so the fields must be read
// in exactly this order.
bool Dumper::Methods() {
    std::string countText;
    uint32_t count;
    if (!TableCount(&countText, &count)) return false;
    std::vector<std::string> lines;
    for (uint32_t m = 0; m < count; ++m) {
        uint32_t params;
        if (!InnerCount(&params)) return false;
        paramCounts.push_back(params);
        std::string line = "method ret=" + VarText();
        if (params) {
            line += " params=" + VarList(params);
        }
        line += " name=" + VarText();
        uint32_t flags = in.U8();
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X", flags);
        line += std::string(" flags=") + hex;
        // The list of optional values is in the file only when this bit is set. If the bit is set
        // and the list is empty, no opt= is printed; the flags still show that a zero count is
        // there.
        if (flags & 0x08) {
            uint32_t optional;
            if (!InnerCount(&optional)) return false;
            if (optional) {
                line += " opt=";
                for (uint32_t o = 0; o < optional; ++o) {
                    // The index is read in a statement of its own because it comes before the kind
                    // byte in the file. A pair with index 7 and kind 3 prints as "7:0x03".
                    std::string index = VarText();
                    uint32_t kind = in.U8();
                    std::snprintf(hex, sizeof hex, "0x%02X", kind);
                    line += (o ? "," : "") + index + ":" + hex;
                }
            }
        }
        // These names have no count of their own; there is one for each parameter.
        if ((flags & 0x80) && params) {
            line += " pnames=" + VarList(params);
        }
        if (in.failed) return false;
        lines.push_back(line + "    ; " + std::to_string(m));
    }
    Line(0, countText.empty() ? "methods" : "methods count=" + countText);
    for (const auto& l : lines) Line(1, l);
    Line(0, "end");
    return true;
}

bool Dumper::Metadata() {
    std::string countText;
    uint32_t count;
    if (!TableCount(&countText, &count)) return false;
    std::vector<std::string> lines;
    for (uint32_t m = 0; m < count; ++m) {
        std::string line = "meta name=" + VarText();
        uint32_t items;
        if (!InnerCount(&items)) return false;
        if (items) {
            line += " items=";
            for (uint32_t i = 0; i < items; ++i) {
                // Read ahead of the concatenation below, where the order of the two reads would
                // not be guaranteed.
                std::string key = VarText();
                line += (i ? "," : "") + key + ":" + VarText();
            }
        }
        if (in.failed) return false;
        lines.push_back(line);
    }
    Line(0, countText.empty() ? "metadata" : "metadata count=" + countText);
    for (const auto& l : lines) Line(1, l);
    Line(0, "end");
    return true;
}

// Prints the trait list that ends a record. A count with an unusual width goes back through
// countField, since it belongs on the header line, which the caller has already written.
bool Dumper::Traits(int indent, std::string* countField) {
    std::string countText;
    uint32_t count;
    if (!TableCount(&countText, &count)) return false;
    if (!countText.empty()) *countField = " traits=" + countText;
    std::vector<std::string> lines;
    for (uint32_t t = 0; t < count; ++t) {
        std::string name = VarText();
        uint32_t kindByte = in.U8();
        // The low four bits are the kind and choose the layout; the high four are attributes. 0x41
        // is kind 1 with attribute 0x40.
        uint32_t kind = kindByte & 0x0F;
        // The limit also keeps the index into kTraitKindNames within the known kinds.
        if (in.failed || kind > 6) return false;
        std::string line = std::string("trait ") + vmtext::kTraitKindNames[kind] + " name=" + name;
        switch (kind) {
            case 0:
            case 6: {
                line += " id=" + VarText();
                line += " type=" + VarText();
                std::string indexText;
                uint32_t index = Var(&indexText);
                line += " value=" + indexText;
                // The byte after the value index exists only when the index is not zero; reading
                // it regardless would shift everything that follows.
                if (index) {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, ":0x%02X", in.U8());
                    line += hex;
                }
                break;
            }
            case 4:
                line += " id=" + VarText();
                line += " class=" + VarText();
                break;
            case 5:
                line += " id=" + VarText();
                line += " method=" + VarText();
                break;
            default:
                line += " disp=" + VarText();
                line += " method=" + VarText();
                break;
        }
        if (kindByte & 0xF0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " attrs=0x%02X", kindByte & 0xF0);
            line += hex;
        }
        // A metadata list follows the trait only when this bit is set.
        if (kindByte & 0x40) {
            uint32_t metas;
            if (!InnerCount(&metas)) return false;
            if (metas) {
                line += " meta=" + VarList(metas);
            } else {
                // An empty list is shown by the attribute bit alone.
            }
        }
        if (in.failed) return false;
        lines.push_back(line);
    }
    for (const auto& l : lines) Line(indent, l);
    return true;
}

// Callers pass a line they have built from reads not yet checked, so the failure test comes first.
// On failure the text already written stays in out for Run to cut off.
bool Dumper::Record(const std::string& line) {
    if (in.failed) return false;
    size_t lineAt = out.size();
    Line(1, line);
    std::string countField;
    if (!Traits(2, &countField)) return false;
    // The first line break at or after lineAt ends the header line, so the field lands there even
    // though the traits have been printed below it.
    if (!countField.empty()) out.insert(out.find('\n', lineAt), countField);
    Line(1, "end");
    return true;
}

// The count is kept in the member and not in a local, for Classes to use.
bool Dumper::Instances() {
    std::string countText;
    Count(&countText, &classCount);
    if (in.failed || classCount > in.size - in.pos) return false;
    Line(0, countText.empty() ? "instances" : "instances count=" + countText);
    for (uint32_t c = 0; c < classCount; ++c) {
        std::string line = "instance name=" + VarText();
        line += " base=" + VarText();
        uint32_t flags = in.U8();
        char hex[16];
        std::snprintf(hex, sizeof hex, " flags=0x%02X", flags);
        line += hex;
        // The protected namespace field is present only with this flag bit; without it the
        // interface count comes next.
        if (flags & 0x08) line += " protns=" + VarText();
        uint32_t ifaces;
        if (!InnerCount(&ifaces)) return false;
        if (ifaces) {
            line += " ifaces=" + VarList(ifaces);
        }
        line += " init=" + VarText();
        if (!Record(line)) return false;
    }
    Line(0, "end");
    return true;
}

// The file stores no count here: there is one class record for each instance, so the header has no
// count to show.
bool Dumper::Classes() {
    Line(0, "classes");
    for (uint32_t c = 0; c < classCount; ++c) {
        if (!Record("class init=" + VarText())) return false;
    }
    Line(0, "end");
    return true;
}

bool Dumper::Scripts() {
    std::string countText;
    uint32_t count;
    if (!TableCount(&countText, &count)) return false;
    Line(0, countText.empty() ? "scripts" : "scripts count=" + countText);
    for (uint32_t s = 0; s < count; ++s) {
        if (!Record("script init=" + VarText())) return false;
    }
    Line(0, "end");
    return true;
}

// Instructions with labels where branches land on one; raw bytes when the code does not
// decode exactly.
std::string Dumper::Code(size_t start, size_t length, const std::vector<uint32_t>& handlerOffsets,
                         std::set<size_t>* labelsOut) {
    struct Instr {
        // Counted from the start of the code, not of the file.
        size_t offset;
        const OpcodeInfo* op;
        uint8_t code;
        std::vector<std::string> operands;
        std::vector<int64_t> targets;  // absolute code offsets of branch operands
    };
    std::vector<Instr> instrs;
    // A second reader confined to the code block: an instruction cut off at the block's end fails
    // here instead of reading on into the handlers, and in.failed is not touched.
    Reader code(in.bytes + start, length);
    bool exact = true;
    while (code.pos < length && exact) {
        // Braced initialisers run from left to right, so the offset is taken before U8 moves past
        // the opcode byte.
        Instr ins{code.pos, nullptr, static_cast<uint8_t>(code.U8()), {}, {}};
        ins.op = FindOpcode(ins.code);
        auto s24 = [&]() {
            uint32_t v = code.U8();
            v |= code.U8() << 8;
            v |= code.U8() << 16;
            // Shifting up and back down copies bit 23 into the top byte: FE FF FF reads as
            // 0xFFFFFE and becomes -2.
            return static_cast<int32_t>(v << 8) >> 8;
        };
        auto var = [&]() {
            int w = 1;
            uint32_t v = code.Var(&w);
            ins.operands.push_back(Num(v, w));
        };
        if (ins.op) {
            switch (ins.op->shape) {
                case OperandShape::kU30: var(); break;
                case OperandShape::kU30Pair: var(); var(); break;
                case OperandShape::kS8: ins.operands.push_back(std::to_string(static_cast<int8_t>(code.U8()))); break;
                case OperandShape::kU8: ins.operands.push_back(std::to_string(code.U8())); break;
                case OperandShape::kBranch: {
                    int32_t v = s24();
                    // Relative to the end of the instruction. At offset 10 the opcode and its
                    // three bytes end at 14, so an operand of 2 leads to 16.
                    ins.targets.push_back(static_cast<int64_t>(code.pos) + v);
                    break;
                }
                case OperandShape::kTableSwitch: {
                    int32_t d = s24();
                    // The offsets of a switch, this default and the cases alike, count from its
                    // own opcode byte and not from its end.
                    ins.targets.push_back(static_cast<int64_t>(ins.offset) + d);
                    int w = 1;
                    uint32_t n = code.Var(&w);
                    // The printed line has no place for the width of the case count, so a longer
                    // encoding sends the whole block to the hex form. The size limit stops a
                    // damaged count early.
                    if (w != CanonicalWidth(n) || n > length) exact = false;
                    // Runs to n inclusive, so a stored count of 2 reads three case offsets after
                    // the default.
                    for (uint32_t k = 0; exact && k <= n && !code.failed; ++k)
                        ins.targets.push_back(static_cast<int64_t>(ins.offset) + s24());
                    break;
                }
                case OperandShape::kDebug: {
                    ins.operands.push_back(std::to_string(code.U8()));
                    var();
                    ins.operands.push_back(std::to_string(code.U8()));
                    var();
                    break;
                }
                default: break;
            }
        }
        if (code.failed) exact = false;
        instrs.push_back(ins);
    }
    std::string text;
    // One instruction that does not fit is enough to print the whole block as hex, 32 bytes a
    // line. No labels are set in that case, so the handlers show plain numbers.
    if (!exact) {
        text = "    code\n      bytes";
        for (size_t i = 0; i < length; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", in.bytes[start + i]);
            if (i && i % 32 == 0) text += "\n      bytes";
            text += i % 32 == 0 ? " " : "";
            text += hex;
        }
        return text + "\n    end\n";
    }
    std::set<size_t> starts;
    for (const auto& i : instrs) starts.insert(i.offset);
    // The end of the code counts as a place for a label, so that a branch or a handler range may
    // end just past the last instruction.
    starts.insert(length);
    std::set<size_t>& labels = *labelsOut;
    // A target that is negative, beyond the end or in the middle of an instruction gets no label
    // and is printed as a number further down.
    for (const auto& i : instrs)
        for (int64_t t : i.targets)
            if (t >= 0 && starts.count(static_cast<size_t>(t))) labels.insert(static_cast<size_t>(t));
    for (uint32_t offset : handlerOffsets)
        if (starts.count(offset)) labels.insert(offset);
    auto labelOf = [](size_t offset) {
        std::string label = "L";
        label += std::to_string(offset);
        return label;
    };
    text = "    code\n";
    for (const auto& i : instrs) {
        if (labels.count(i.offset)) text += "    " + labelOf(i.offset) + ":\n";
        std::string line;
        // An opcode missing from the table was taken as a single byte with no operands, so this
        // form still stands for exactly that byte.
        if (!i.op) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "op 0x%02X", i.code);
            line = hex;
        } else {
            line = i.op->name;
            for (const auto& o : i.operands) {
                line += ' ';
                line += o;
            }
            for (size_t k = 0; k < i.targets.size(); ++k) {
                int64_t t = i.targets[k];
                if (t >= 0 && labels.count(static_cast<size_t>(t))) {
                    line += ' ';
                    line += labelOf(static_cast<size_t>(t));
                } else {
                    // Not on an instruction: the raw offset, relative as the file has it.
                    int64_t base = i.op->shape == OperandShape::kTableSwitch ? static_cast<int64_t>(i.offset) : static_cast<int64_t>(i.offset) + 4;
                    // Undoes the addition made while decoding. A branch at 10 with operand -3 has
                    // target 11, inside itself; 11 - 14 gives back -3.
                    line += ' ';
                    line += std::to_string(t - base);
                }
            }
        }
        text += "      " + line + "\n";
    }
    // The loop prints labels only in front of instructions, so one at the end of the code needs
    // its own line.
    if (labels.count(length)) text += "    " + labelOf(length) + ":\n";
    return text + "    end\n";
}

// Reads ahead of what it prints: the handlers come after the code in the file, but their offsets
// decide which labels the code shows.
bool Dumper::Bodies() {
    std::string countText;
    uint32_t count;
    if (!TableCount(&countText, &count)) return false;
    Line(0, countText.empty() ? "bodies" : "bodies count=" + countText);
    for (uint32_t b = 0; b < count; ++b) {
        std::string line = "body method=" + VarText();
        line += " stack=" + VarText();
        line += " locals=" + VarText();
        line += " scope=" + VarText();
        line += " maxscope=" + VarText();
        std::string lc;
        uint32_t length;
        Count(&lc, &length);
        if (in.failed || length > in.size - in.pos) return false;
        if (!lc.empty()) line += " codelength=" + lc;
        size_t codeStart = in.pos;
        // Steps over the code for now; Code decodes it from codeStart once the handlers are known.
        in.pos += length;
        std::string hc;
        uint32_t handlers;
        Count(&hc, &handlers);
        if (in.failed || handlers > in.size - in.pos) return false;
        if (!hc.empty()) line += " exceptions=" + hc;
        // Five numbers per handler; the three offsets may show as labels.
        struct Field {
            uint32_t value;
            int width;
        };
        std::vector<Field> fields;
        std::vector<uint32_t> offsets;
        for (uint32_t h = 0; h < handlers * 5 && !in.failed; ++h) {
            Field f{0, 1};
            f.value = in.Var(&f.width);
            fields.push_back(f);
            // Only the three offsets can become labels, and only in their shortest form, because a
            // label cannot show a width.
            if (h % 5 < 3 && f.width == CanonicalWidth(f.value)) offsets.push_back(f.value);
        }
        if (in.failed) return false;
        size_t lineAt = out.size();
        Line(1, line);
        std::set<size_t> labels;
        out += Code(codeStart, length, offsets, &labels);
        static const char* const kKeys[] = {"from", "to", "target", "type", "var"};
        for (uint32_t h = 0; h < handlers; ++h) {
            std::string text = "handler";
            for (int k = 0; k < 5; ++k) {
                const Field& f = fields[h * 5 + k];
                text += ' ';
                text += kKeys[k];
                text += '=';
                // An offset that is not at the start of an instruction is missing from labels and
                // stays a number, so each label used by a handler also appears in the code.
                bool labelled = k < 3 && f.width == CanonicalWidth(f.value) && labels.count(f.value);
                text += labelled ? "L" + std::to_string(f.value) : Num(f.value, f.width);
            }
            Line(2, text);
        }
        std::string countField;
        if (!Traits(2, &countField)) return false;
        if (!countField.empty()) out.insert(out.find('\n', lineAt), countField);
        Line(1, "end");
    }
    Line(0, "end");
    return true;
}

// Prints from the given offset to the end of the file, 32 bytes a line; it prints nothing when no
// bytes are left.
void Dumper::RawRest(size_t from) {
    for (size_t i = from; i < in.size; i += 32) {
        std::string line = "raw ";
        for (size_t k = i; k < in.size && k < i + 32; ++k) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", in.bytes[k]);
            line += hex;
        }
        Line(0, line);
    }
}

std::string Dumper::Run() {
    // Too short for the two version numbers, so the few bytes there are all come out as hex.
    if (in.size < 4) {
        RawRest(0);
        return out;
    }
    uint32_t minor = in.U16(), major = in.U16();
    Line(0, "version " + std::to_string(minor) + " " + std::to_string(major));
    struct Section {
        bool (Dumper::*run)();
    };
    auto pool = [&](const char* title, bool (Dumper::*entry)(std::string*)) { return Pool(title, entry); };
    for (int step = 0; step < 12; ++step) {
        // A file may end between two sections; the later ones are then left out of the text, which
        // differs from printing them empty.
        if (in.pos == in.size) return out;
        // Both marks are needed to back out of a section that fails halfway: one for the bytes it
        // used, one for the text it wrote.
        size_t startPos = in.pos;
        size_t startText = out.size();
        bool ok;
        switch (step) {
            case 0: ok = pool("ints", &Dumper::Int); break;
            case 1: ok = pool("uints", &Dumper::Uint); break;
            case 2: ok = pool("doubles", &Dumper::Double); break;
            case 3: ok = pool("strings", &Dumper::String); break;
            case 4: ok = pool("namespaces", &Dumper::Namespace); break;
            case 5: ok = pool("nssets", &Dumper::NsSet); break;
            case 6: ok = pool("names", &Dumper::Name); break;
            case 7: ok = Methods(); break;
            case 8: ok = Metadata(); break;
            case 9: ok = Instances(); break;
            // One step, so if the scripts fail the classes are given back as well and the hex
            // starts at the first class record.
            case 10: ok = Classes() && Scripts(); break;
            default: ok = Bodies(); break;
        }
        // Nothing after a failed section can be placed, since its length is unknown, so the dump
        // ends here with the rest as hex. The earlier sections keep their readable form.
        if (!ok || in.failed) {
            out.resize(startText);
            RawRest(startPos);
            return out;
        }
    }
    // Bytes left over after the last section are still part of the file and are kept as hex.
    if (in.pos < in.size) RawRest(in.pos);
    return out;
}

}  // namespace

// Each call uses a new Dumper, so calls share no state. Damaged input is not reported as an error;
// it shows up as raw lines in the result.
std::string VmDumper::Dump(const uint8_t* bytes, size_t size) {
    Dumper dumper(bytes, size);
    return dumper.Run();
}

}  // namespace qvx
