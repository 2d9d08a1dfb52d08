/*
 * Turns action bytecode into text that ActionAssembler can read. Range walks the bytes and calls
 * itself for nested bodies through Action, Function and Try, which append to one list of lines in
 * address order. Run then makes the text from that list, since a jump can point to a line found
 * only later. Outside With blocks, the named form of an action with a length field is kept only if
 * it assembles back to the same bytes; otherwise the action is printed by its code with its
 * operand in hex.
 */
#include "asm-lib/ActionDisassembler.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "asm-lib/ActionAssembler.h"

namespace {

using Op = ActionOperand;

// Blocks deeper than this are printed as plain actions, their bodies as what follows.
constexpr int kMaxBlockDepth = 64;

// One output line without its newline. For a branch, the text holds only the action's name, and
// Run appends the label or offset.
struct Line {
    // Not unique: a closing brace shares its address with whatever follows the block.
    size_t address;  // where the line stands in the code
    int depth;
    std::string text;
    bool branch = false;
    int64_t target = 0;  // absolute jump target
};

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", p[i]);
        s += buf;
    }
    return s;
}

// Bytes outside printable ASCII become \xHH one by one, so 0xE9 gives \xe9 and a multi-byte
// character gives several escapes. The escape has a fixed two digits, so a hex digit after it in
// the text stays separate.
std::string Quote(const uint8_t* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c == '"') s += "\\\"";
        else if (c == '\\') s += "\\\\";
        else if (c == '\n') s += "\\n";
        else if (c == '\r') s += "\\r";
        else if (c == '\t') s += "\\t";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        } else {
            s += char(c);
        }
    }
    return s + "\"";
}

// True for r followed by digits only, such as r3. Name quotes such words, because bare they would
// read as a register, as in "Catch r3".
bool IsRegisterWord(const std::string& s) {
    if (s.size() < 2 || s[0] != 'r') return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A name as a bare word when it reads back as one, else quoted.
std::string Name(const std::string& s) {
    // The casts matter: the ctype functions are undefined for negative char values. An empty name
    // fails here and comes out as "".
    bool word = !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_' || s[0] == '$');
    for (char c : s) word = word && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
    if (word && !IsRegisterWord(s)) return s;
    return Quote(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Joins the names of the set bits with |, and puts bits without a name last as one hex number.
// With the URL names, 0x05 gives Get|0x4. Zero gives 0x0, so there is still a word to read.
template <size_t N>
std::string Flags(uint32_t value, const FlagName (&names)[N]) {
    std::string s;
    for (const FlagName& f : names) {
        if (value & f.value) {
            s += (s.empty() ? "" : "|") + std::string(f.name);
            value &= ~f.value;
        }
    }
    if (value || s.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", value);
        s += (s.empty() ? "" : "|") + std::string(buf);
    }
    return s;
}

// Bounded reader over one action's operand.
struct Reader {
    const uint8_t* p;
    size_t pos, end;
    // Sticky: a read past the end sets it and yields 0, so callers can read several fields and
    // test once through Done.
    bool bad = false;
    uint32_t U8() {
        if (pos >= end) return bad = true, 0;
        return p[pos++];
    }
    uint32_t U16() {
        // Low byte first: 34 12 reads as 0x1234. It is read in its own statement because C++
        // doesn't fix the order of two calls within one | expression.
        uint32_t lo = U8();
        return lo | (U8() << 8);
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | (U16() << 16);
    }
    std::string Str() {
        size_t start = pos;
        while (pos < end && p[pos]) ++pos;
        // The terminating zero has to lie inside the operand; a text that runs to its end counts
        // as bad.
        if (pos >= end) {
            bad = true;
            return "";
        }
        std::string s(reinterpret_cast<const char*>(p + start), pos - start);
        ++pos;
        return s;
    }
    std::string QuotedStr() {
        std::string s = Str();
        return Quote(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    // Bytes left over fail as well as missing ones, so an operand longer than its fields falls
    // back to the generic form.
    bool Done() const { return !bad && pos == end; }
};

std::string Number(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Picks the fewest digits from 6 to 9 that give the same bits, so 0x3fc00000 becomes 1.5f. NaN and
// the infinities take the float(0x...) form.
std::string FloatItem(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    if (std::isfinite(f)) {
        for (int digits = 6; digits <= 9; ++digits) {
            std::string s = Number(("%." + std::to_string(digits) + "g").c_str(), f);
            float back = std::strtof(s.c_str(), nullptr);
            // Compares bits, not values, as == would treat -0 and 0 as equal.
            if (std::memcmp(&back, &f, 4) == 0) return s + "f";
        }
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "float(0x%08x)", bits);
    return buf;
}

std::string DoubleItem(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (std::isfinite(d)) {
        for (int digits = 15; digits <= 17; ++digits) {
            std::string s = Number(("%." + std::to_string(digits) + "g").c_str(), d);
            // Without a point or exponent the item would read as an integer, type 7: 42 has to be
            // written 42.0.
            if (s.find_first_of(".e") == std::string::npos) s += ".0";
            double back = std::strtod(s.c_str(), nullptr);
            if (std::memcmp(&back, &d, 8) == 0) return s;
        }
    }
    char buf[40];
    // Reached by NaN, whose exact bits the plain word nan could not carry.
    std::snprintf(buf, sizeof buf, "double(0x%016llx)", static_cast<unsigned long long>(bits));
    return buf;
}

// The items of a push, or false when they do not read to the end of the operand.
bool PushText(Reader& r, std::string* text) {
    std::string s;
    while (r.pos < r.end) {
        uint32_t type = r.U8();
        std::string item;
        char buf[32];
        switch (type) {
        case 0: item = r.QuotedStr(); break;
        case 1: item = FloatItem(r.U32()); break;
        case 2: item = "null"; break;
        case 3: item = "undefined"; break;
        case 4: item = "r" + std::to_string(r.U8()); break;
        case 5: {
            uint32_t b = r.U8();
            // Only 0 and 1 have a word; another byte sends the whole push to the generic form.
            if (b > 1) return false;
            item = b ? "true" : "false";
            break;
        }
        case 6: {
            // The high half comes first, though each half is low byte first: 1.5 is stored as 00
            // 00 f8 3f 00 00 00 00.
            uint64_t hi = r.U32();
            uint64_t lo = r.U32();
            item = DoubleItem(hi << 32 | lo);
            break;
        }
        // The cast brings back the sign: 0xfffffff9 prints as -7.
        case 7: item = std::to_string(int32_t(r.U32())); break;
        case 8: item = "c" + std::to_string(r.U8()); break;
        // Printed as cw even for a small index, since c3 would assemble to type 8 with a one-byte
        // index.
        case 9: item = "cw" + std::to_string(r.U16()); break;
        default:
            // An unknown type is taken as a lone byte, and the bytes after it are read as further
            // items.
            std::snprintf(buf, sizeof buf, "type(%u)", type);
            item = buf;
        }
        if (r.bad) return false;
        s += " " + item;
    }
    *text = s;
    return true;
}

class Disassembler {
public:
    // Keeps the pointer without copying, so the bytes have to outlive this object.
    Disassembler(const uint8_t* d, size_t n) : data(d), size(n) {}

    std::string Run() {
        Range(0, size, 0);
        // Only an address where a line stands, or the end of the code, can carry a label. A jump
        // into the middle of an action keeps its numeric offset.
        std::set<int64_t> starts;
        for (const Line& l : lines) starts.insert(int64_t(l.address));
        starts.insert(int64_t(size));
        std::map<int64_t, std::string> labels;
        for (const Line& l : lines)
            if (l.branch && starts.count(l.target)) labels[l.target];
        int n = 0;
        // The map is sorted by address, so labels are numbered in the order they appear in the
        // text, not in the order of the jumps.
        for (auto& [address, name] : labels) name = "L" + std::to_string(++n);
        std::string out;
        auto emitLabel = [&](size_t address, int depth) {
            auto it = labels.find(int64_t(address));
            if (it == labels.end() || it->second.empty()) return;
            out += std::string(size_t(depth) * 4, ' ') + it->second + ":\n";
            // Needed because several lines can share an address. The label goes above the first of
            // them, which may be a closing brace; the position in the code is the same.
            it->second.clear();  // each label once
        };
        // emitLabel empties the entries in labels, but later backward jumps still need the names,
        // so they are looked up in this copy.
        std::map<int64_t, std::string> names = labels;
        for (const Line& l : lines) {
            emitLabel(l.address, l.depth);
            out += std::string(size_t(l.depth) * 4, ' ') + l.text;
            if (l.branch) {
                auto it = names.find(l.target);
                if (it != names.end()) {
                    out += " " + it->second;
                } else {
                    // Offsets count from the end of the branch, which is 5 bytes long: code, two
                    // length bytes, two offset bytes. A jump at 10 to 19 prints +4.
                    out += " " + Offset(l.target - int64_t(l.address) - 5);
                }
            }
            out += "\n";
        }
        emitLabel(size, 0);
        return out;
    }

private:
    const uint8_t* data;
    size_t size;
    std::vector<Line> lines;

    // The explicit plus marks the number as a relative offset, as in "Jump +4".
    static std::string Offset(int64_t v) { return (v >= 0 ? "+" : "") + std::to_string(v); }

    void Add(size_t address, int depth, std::string text) { lines.push_back({address, depth, std::move(text)}); }

    // True when `text` assembles to exactly `expected`.
    static bool ReadsBack(const std::string& text, const std::vector<uint8_t>& expected) {
        std::vector<uint8_t> bytes;
        std::string error;
        return ActionAssembler::Assemble(text, &bytes, &error) && bytes == expected;
    }

    std::vector<uint8_t> Slice(size_t from, size_t to) const { return std::vector<uint8_t>(data + from, data + to); }

    // Appends lines for the bytes from pos up to end. The end is that of the enclosing block, so
    // an action can't reach past its block.
    void Range(size_t pos, size_t end, int depth) {
        while (pos < end) {
            uint8_t code = data[pos];
            const ActionInfo* info = FindActionByCode(code);
            if (code < kFirstActionWithLength) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "Action 0x%02x", code);
                Add(pos, depth, info ? info->name : buf);
                ++pos;
                continue;
            }
            // The first test guards the reading of the two length bytes. If the header or operand
            // is cut off, as with a length of 5 and two bytes left, the rest of this range becomes
            // one raw line.
            if (end - pos < 3 || end - pos - 3 < size_t(data[pos + 1] | data[pos + 2] << 8)) {
                Add(pos, depth, "raw " + Hex(data + pos, end - pos));
                return;
            }
            size_t next = pos + 3 + (data[pos + 1] | data[pos + 2] << 8);
            size_t after = Action(info, pos, next, end, depth);
            // Zero can't be a real result, because an action here takes at least 3 bytes.
            if (after == 0) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "Action 0x%02x", code);
                std::string text = buf;
                if (next > pos + 3) text += " " + Hex(data + pos + 3, next - pos - 3);
                Add(pos, depth, text);
                after = next;
            }
            pos = after;
        }
    }

    // One action from `pos` whose operand ends at `next`; the address after it (and its
    // block), or 0 when it has to be printed in the generic form.
    size_t Action(const ActionInfo* info, size_t pos, size_t next, size_t end, int depth) {
        if (!info) return 0;
        Reader r{data, pos + 3, next};
        std::string text = info->name;
        char buf[64];
        switch (info->operand) {
        case Op::None:
            break;
        case Op::Frame:
            text += " " + std::to_string(r.U16());
            break;
        case Op::Text:
            text += " " + r.QuotedStr();
            break;
        case Op::WaitForFrame: {
            uint32_t frame = r.U16();
            text += " " + std::to_string(frame) + " " + std::to_string(r.U8());
            break;
        }
        case Op::Skip:
        case Op::Byte:
            text += " " + std::to_string(r.U8());
            break;
        case Op::FrameByValue: {
            uint32_t flags = r.U8();
            // Other flag bits are not printed here; the ReadsBack check below then finds the
            // difference and the generic form is used.
            if (flags & 1) text += " Play";
            if (flags & 2) text += " bias " + std::to_string(r.U16());
            break;
        }
        case Op::Push: {
            std::string items;
            if (!PushText(r, &items)) return 0;
            text += items;
            break;
        }
        case Op::Register:
            text += " r" + std::to_string(r.U8());
            break;
        case Op::Constants: {
            uint32_t count = r.U16();
            // Testing bad stops the loop early when the count is larger than the operand can hold.
            for (uint32_t i = 0; i < count && !r.bad; ++i) text += " " + r.QuotedStr();
            break;
        }
        case Op::Url: {
            text += " " + r.QuotedStr();
            text += " " + r.QuotedStr();
            break;
        }
        case Op::UrlFlags:
            text += " " + Flags(r.U8(), kUrlFlagNames);
            break;
        case Op::Branch: {
            int16_t offset = int16_t(r.U16());
            // Tested with the numeric offset, because this one line assembled alone has no label
            // to refer to.
            if (!r.Done() || !ReadsBack(text + " " + Offset(offset), Slice(pos, next))) return 0;
            // The target may be negative or beyond the end of the code; Run then finds no label
            // for it and prints the offset.
            lines.push_back({pos, depth, text, true, int64_t(next) + offset});
            return next;
        }
        case Op::Function:
        case Op::FunctionWithRegisters:
            return Function(info, r, pos, next, end, depth);
        case Op::Try:
            return Try(r, pos, next, end, depth);
        case Op::With: {
            uint32_t blockSize = r.U16();
            // On refusal nothing has been added yet. The header is printed generically and Range
            // goes on right after it, so the body appears as plain actions at the same depth.
            if (depth >= kMaxBlockDepth || !r.Done() || end - next < blockSize) return 0;
            std::snprintf(buf, sizeof buf, "%s {", info->name);
            Add(pos, depth, buf);
            Range(next, next + blockSize, depth + 1);
            Add(next + blockSize, depth, "}");
            return next + blockSize;
        }
        }
        if (!r.Done() || !ReadsBack(text, Slice(pos, next))) return 0;
        Add(pos, depth, text);
        return next;
    }

    // Handles both function forms; the one with registers has a register count and flags after the
    // parameter count, and a register byte before each parameter name. Returns 0 before adding any
    // line, so a rejected header isn't printed twice.
    size_t Function(const ActionInfo* info, Reader& r, size_t pos, size_t next, size_t end, int depth) {
        bool withRegisters = info->operand == Op::FunctionWithRegisters;
        std::string name = r.Str();
        uint32_t count = r.U16();
        uint32_t registers = 0, flags = 0;
        if (withRegisters) {
            registers = r.U8();
            flags = r.U16();
        }
        std::string params;
        for (uint32_t i = 0; i < count && !r.bad; ++i) {
            uint32_t reg = withRegisters ? r.U8() : 0;
            std::string param = r.Str();
            if (i) params += ", ";
            // Register 0 means the parameter has none, so it is printed by name alone.
            if (reg) params.append("r").append(std::to_string(reg)).append("=");
            params += Name(param);
        }
        uint32_t bodySize = r.U16();
        if (depth >= kMaxBlockDepth || !r.Done() || end - next < bodySize) return 0;
        std::string text = std::string(info->name) + (name.empty() ? "" : " " + Name(name)) + " (" + params + ")";
        // The register count is written out each time: if omitted, the assembler would work it out
        // from the body, and could arrive at another number.
        if (withRegisters) text += " registers " + std::to_string(registers) + (flags ? " flags " + Flags(flags, kFunctionFlagNames) : "");
        text += " {";
        std::vector<uint8_t> header = Slice(pos, next);
        // The last two header bytes are the body size. The text tested below has an empty body, so
        // they are zeroed in this copy to match.
        header[header.size() - 2] = header[header.size() - 1] = 0;
        if (!ReadsBack(text + "\n}", header)) return 0;
        Add(pos, depth, text);
        Range(next, next + bodySize, depth + 1);
        Add(next + bodySize, depth, "}");
        return next + bodySize;
    }

    size_t Try(Reader& r, size_t pos, size_t next, size_t end, int depth) {
        uint32_t flags = r.U8();
        // Safe to read in one line, as a braced list is evaluated from left to right.
        uint32_t sizes[3] = {r.U16(), r.U16(), r.U16()};
        std::string catchText;
        if (flags & 4) {
            catchText = "r" + std::to_string(r.U8());
        } else {
            catchText = Name(r.Str());
        }
        bool hasCatch = flags & 1, hasFinally = flags & 2;
        // A size given for a clause whose flag is off has no place in the text, so such a header
        // is left to the generic form.
        if (depth >= kMaxBlockDepth || !r.Done() || (!hasCatch && sizes[1]) || (!hasFinally && sizes[2])) return 0;
        if (uint64_t(sizes[0]) + sizes[1] + sizes[2] > end - next) return 0;
        std::string probe = "TryBlock {\n}";
        if (hasCatch) probe += " Catch " + catchText + " {\n}";
        if (hasFinally) probe += " Finally {\n}";
        std::vector<uint8_t> header = Slice(pos, next);
        // Clears the three body sizes, which follow the code, the two length bytes and the flags
        // at offset 4, since the probe's blocks are empty.
        std::memset(header.data() + 4, 0, 6);
        if (!ReadsBack(probe, header)) return 0;
        Add(pos, depth, "TryBlock {");
        size_t at = next;
        Range(at, at + sizes[0], depth + 1);
        at += sizes[0];
        if (hasCatch) {
            // Closes the try body and opens the next on one line, so a jump to the end of the try
            // body gets its label just above it.
            Add(at, depth, "} Catch " + catchText + " {");
            Range(at, at + sizes[1], depth + 1);
            at += sizes[1];
        }
        if (hasFinally) {
            Add(at, depth, "} Finally {");
            Range(at, at + sizes[2], depth + 1);
            at += sizes[2];
        }
        Add(at, depth, "}");
        return at;
    }
};

}  // namespace

std::string ActionDisassembler::Disassemble(const uint8_t* data, size_t size) {
    // Null data gives an empty text, whatever the size.
    if (!data) size = 0;
    return Disassembler(data, size).Run();
}
