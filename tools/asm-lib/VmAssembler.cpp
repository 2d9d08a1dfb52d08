/*
 * Turns a line-based text listing into the bytes of a bytecode module. The text is split into
 * token lines, and Run passes each section to Table, which calls one member function per entry and
 * writes the count before the collected bytes. Literals and labels may refer to entries whose
 * index is not known yet, so Assemble can run the whole text a second time, with Carried bringing
 * the pools and labels over from the first run. Within a run all functions share the read position
 * next_ and the first error message.
 */
#include "asm-lib/VmAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "asm-lib/VmPoolEntries.h"
#include "asm-lib/VmTextNames.h"
#include "vm/VmOpcodeTable.h"

namespace qvx {

namespace {

// One source line that has at least one token. Split drops the others, which is why tokens[0] is
// read everywhere without a check; number counts from 1 and serves the error messages.
struct Line {
    int number;
    std::vector<std::string> tokens;
};

// A parsed number with the encoded width asked for by a "/N" suffix. The value has 64 bits, so a
// full unsigned 32-bit value and the -1 that marks an override as not given can both be held.
struct Number {
    int64_t value = 0;
    int width = 0;  // 0: the shortest encoding
};

// A growing byte buffer; U16 puts the low byte first. Parts whose count or length must come before
// them are collected in a Writer of their own and then appended.
class Writer {
public:
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    // Writes seven bits per byte, lowest group first, with the top bit set on all but the last
    // byte. 300 becomes AC 02; with width 3 it is padded to AC 82 00 and still reads as 300.
    void Var(uint32_t v, int width = 0) {
        int canonical = 1;
        // Counts the bytes the value needs at least, from 1 up to 5 for 32 bits.
        for (uint32_t rest = v >> 7; rest && canonical < 5; rest >>= 7) ++canonical;
        // A requested width can only lengthen the encoding, so a width that is too small never
        // cuts the value.
        if (width < canonical) width = canonical;
        for (int i = 0; i < width; ++i) {
            // The fifth byte takes the four bits that are left and ends the number, so 0xFFFFFFFF
            // becomes FF FF FF FF 0F.
            if (i == 4) {
                U8(v >> 28);
                break;
            }
            uint8_t group = (v >> (7 * i)) & 0x7F;
            U8(i + 1 < width ? (group | 0x80) : group);
        }
    }
    // The upper 32 bits are dropped here, so -1 is written like 0xFFFFFFFF, in five bytes.
    void Var(const Number& n) { Var(static_cast<uint32_t>(n.value), n.width); }
    void Append(const Writer& other) { bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end()); }
};

// The pools take an encoded entry as a string of bytes.
std::string Bytes(const Writer& w) { return std::string(w.bytes.begin(), w.bytes.end()); }

// What the first run leaves for the second: the pool entries literals add, and the labels
// of methods and classes (a class takes the label of its instance or class entry).
struct Carried {
    vmtext::PoolEntries pools;
    // Label to table index. The maps outlive a run, so a label defined late in the text is known
    // from the start of the second.
    std::map<std::string, uint32_t> methodLabels, classLabels;
    // Set for the second run: an unknown label is then an error instead of a placeholder.
    bool finalRun = false;
};

// One object makes one run over the text. Functions return false on failure, but the literal
// functions also return false when an index is merely not known yet; only a filled message_ marks
// a real error.
class Assembler {
public:
    Assembler(const std::string& text, Carried* carried) : carried_(carried) { Split(text); }
    bool Run(std::vector<uint8_t>* out, std::string* error);

private:
    void Split(const std::string& text);
    // Keeps the first message, as later ones tend to follow from it, and returns false so that
    // callers can return the call itself.
    bool Fail(const Line& line, const std::string& message) {
        if (message_.empty()) message_ = "line " + std::to_string(line.number) + ": " + message;
        return false;
    }
    static bool ParseNumber(const std::string& text, Number* out);
    bool Num(const Line& line, const std::string& text, Number* out) {
        return ParseNumber(text, out) || Fail(line, "not a number: " + text);
    }
    // key=value tokens of a line after its first word.
    bool Fields(const Line& line, size_t from, std::map<std::string, std::string>* out);
    bool NumField(const Line& line, std::map<std::string, std::string>& f, const char* key, Number* out,
                  int64_t fallback = 0);
    // A method or class field: a number or a label.
    bool RefField(const Line& line, std::map<std::string, std::string>& f, const char* key,
                  std::map<std::string, uint32_t>& labels, Number* out);
    bool ListField(const Line& line, std::map<std::string, std::string>& f, const char* key,
                   std::vector<std::string>* out);
    // A name field: an index, or a name literal (KIND:"URI"::name, ::name) entering the pool.
    bool NameField(const Line& line, std::map<std::string, std::string>& f, const char* key, Number* out);
    bool NameValue(const Line& line, const std::string& text, Number* out);
    bool NameList(const Line& line, const std::vector<std::string>& list, Writer* w);
    bool Raw(const Line& line, Writer* w);
    // "A:B" into two numbers.
    bool Pair(const Line& line, const std::string& text, Number* a, Number* b, const char* what);
    // Each number of a list as a variable-length field.
    bool VarList(const Line& line, const std::vector<std::string>& list, Writer* w);
    // The trait count (computed unless overridden) and the traits of a record.
    bool RecordTraits(const Number& countOverride, Writer* w);
    bool Table(const Line& header, bool implicitZero, bool (Assembler::*entry)(const Line&, Writer*), Writer* w);
    // The pool and the label set of a table, by its word.
    static bool PoolOf(const std::string& table, vmtext::Pool* pool);
    std::map<std::string, uint32_t>* LabelsOf(const std::string& table);
    // "NAME:" before a table entry labels it; the entry without it is left in *entry.
    bool TakeLabel(const Line& line, const std::string& table, uint32_t index, Line* entry);
    static bool Unquote(const std::string& text, std::string* bytes);
    // An operand of the kind: its index form (a plain number), or a literal that enters its
    // pool, or a method or class label.
    bool Operand(const Line& line, const std::string& text, OperandKind kind, Number* out);
    bool Literal(const Line& line, const std::string& text, OperandKind kind, uint32_t* index, bool* isLiteral);
    bool Intern(vmtext::Pool pool, const Writer& entry, uint32_t* index);
    bool StringLiteral(const std::string& quoted, uint32_t* index);
    bool NamespaceLiteral(const Line& line, const std::string& text, uint32_t* index);
    bool NameLiteral(const Line& line, const std::string& text, uint32_t* index);
    bool LabelOperand(const Line& line, const std::string& text, std::map<std::string, uint32_t>& labels,
                      Number* out);
    // Int through Body share one signature so that Table can take any of them as a member pointer.
    // They append one encoded entry to the writer.
    bool Int(const Line& line, Writer* w);
    bool Uint(const Line& line, Writer* w);
    bool Double(const Line& line, Writer* w);
    bool String(const Line& line, Writer* w);
    bool Namespace(const Line& line, Writer* w);
    bool NsSet(const Line& line, Writer* w);
    bool Name(const Line& line, Writer* w);
    bool Method(const Line& line, Writer* w);
    bool Meta(const Line& line, Writer* w);
    bool Instance(const Line& line, Writer* w);
    bool Class(const Line& line, Writer* w);
    bool Script(const Line& line, Writer* w);
    bool Body(const Line& line, Writer* w);
    bool Trait(const Line& line, Writer* w);
    // Lines up to "end" of a record: traits and raw bytes; code and handlers for bodies.
    bool RecordContents(Writer* traits, int* traitCount, Writer* code, Writer* handlers, int* handlerCount);
    bool Code(Writer* code, std::map<std::string, int64_t>* labels);
    bool Probe(const Line& line, const OpcodeInfo& op, Writer* probe);
    bool Position(const Line& line, const std::string& text, const std::map<std::string, int64_t>& labels,
                  Number* out);

    // Not owned; Assemble keeps it alive across both runs.
    Carried* carried_;
    std::vector<Line> lines_;
    // Index of the next unread line. Table, RecordContents and Code all advance it, so nested
    // blocks continue where the inner one stopped.
    size_t next_ = 0;
    // Empty as long as nothing has failed, which several functions test to tell an error from an
    // index that is not ready.
    std::string message_;
};

void Assembler::Split(const std::string& text) {
    int number = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        // Blank and comment lines are counted too, so that messages give the line of the source
        // text.
        ++number;
        Line line{number, {}};
        size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            // A comment sign counts only where a token would start: in "a;b" it is part of the
            // token.
            if (c == ';' || c == '#') break;
            size_t start = i;
            // Quotes may open in the middle of a token, as in KIND:"a b"::name, and blanks inside
            // them do not split it. The quote signs stay in the token for Unquote.
            bool quoted = false;
            while (i < raw.size()) {
                char d = raw[i];
                if (d == '"') quoted = !quoted;
                else if (d == '\\' && quoted) ++i;
                else if (!quoted && (d == ' ' || d == '\t' || d == '\r')) break;
                // After a backslash inside quotes this is the second step, which skips the escaped
                // character and keeps \" from closing the quote.
                ++i;
            }
            // A backslash at the very end of the line moves i past the end; substr then limits the
            // length to what is there.
            line.tokens.push_back(raw.substr(start, i - start));
        }
        if (!line.tokens.empty()) lines_.push_back(line);
        if (end == text.size()) break;
    }
}

// Accepts an optional minus, decimal, 0x or leading-zero octal digits, and an optional "/WIDTH".
// "0x10/3" gives value 16 and width 3. It sets no message, so callers can use it to test whether a
// text is a number.
bool Assembler::ParseNumber(const std::string& text, Number* out) {
    std::string body = text;
    out->width = 0;
    size_t slash = body.find('/');
    if (slash != std::string::npos) {
        char* end = nullptr;
        long width = std::strtol(body.c_str() + slash + 1, &end, 10);
        // An encoded number has one to five bytes. A missing width, as in "12/", parses as 0 and
        // is refused here as well.
        if (*end || width < 1 || width > 5) return false;
        out->width = static_cast<int>(width);
        body = body.substr(0, slash);
    }
    if (body.empty()) return false;
    bool negative = body[0] == '-';
    const char* digits = body.c_str() + (negative ? 1 : 0);
    // Refuses a minus sign with nothing after it, which strtoull would otherwise accept as 0.
    if (!*digits) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(digits, &end, 0);
    if (*end) return false;
    out->value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

// Splits at the first '=', so a value may contain further ones. A token without '=' becomes a key
// with an empty value, and the last of two equal keys wins.
bool Assembler::Fields(const Line& line, size_t from, std::map<std::string, std::string>* out) {
    for (size_t i = from; i < line.tokens.size(); ++i) {
        const std::string& t = line.tokens[i];
        size_t eq = t.find('=');
        if (eq == std::string::npos) (*out)[t] = "";
        else (*out)[t.substr(0, eq)] = t.substr(eq + 1);
    }
    return true;
}

// Takes the field out of the map once it is read, so what remains at the end is unknown to the
// entry and can be reported. A missing key gives the fallback with the shortest width.
bool Assembler::NumField(const Line& line, std::map<std::string, std::string>& f, const char* key, Number* out,
                         int64_t fallback) {
    auto it = f.find(key);
    if (it == f.end()) {
        out->value = fallback;
        out->width = 0;
        return true;
    }
    // Copied before the erase, which invalidates the iterator.
    std::string value = it->second;
    f.erase(it);
    return Num(line, value, out);
}

// A number is tried before a label, so a label spelled like a number cannot be reached. A missing
// key gives 0, and an empty value fails in NumField as not a number.
bool Assembler::RefField(const Line& line, std::map<std::string, std::string>& f, const char* key,
                         std::map<std::string, uint32_t>& labels, Number* out) {
    auto it = f.find(key);
    if (it == f.end() || it->second.empty() || ParseNumber(it->second, out)) return NumField(line, f, key, out);
    std::string label = it->second;
    f.erase(it);
    return LabelOperand(line, label, labels, out);
}

// A missing key leaves the list empty and is no error. Empty items are skipped, so "1,,2" gives
// two items; quotes are not looked at, so a comma always separates.
bool Assembler::ListField(const Line&, std::map<std::string, std::string>& f, const char* key,
                          std::vector<std::string>* out) {
    auto it = f.find(key);
    if (it == f.end()) return true;
    std::string value = it->second;
    f.erase(it);
    size_t pos = 0;
    while (pos < value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string::npos) comma = value.size();
        if (comma > pos) out->push_back(value.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return true;
}

bool Assembler::NameField(const Line& line, std::map<std::string, std::string>& f, const char* key, Number* out) {
    auto it = f.find(key);
    // NumField turns the missing key into 0.
    if (it == f.end()) return NumField(line, f, key, out);
    std::string value = it->second;
    f.erase(it);
    return NameValue(line, value, out);
}

bool Assembler::NameValue(const Line& line, const std::string& text, Number* out) {
    // The double colon is what tells a name literal from a plain index.
    if (text.find("::") == std::string::npos) return Num(line, text, out);
    uint32_t index = 0;
    NameLiteral(line, text, &index);  // 0 until the names table is known; the rerun has it
    out->value = index;
    out->width = 0;
    // The result of NameLiteral is ignored above because false may only mean that the index is not
    // ready; a message is the real failure.
    return message_.empty();
}

// Writes no count; the callers put it out before the list or before the fields in between.
bool Assembler::NameList(const Line& line, const std::vector<std::string>& list, Writer* w) {
    Number n;
    for (const auto& item : list) {
        if (!NameValue(line, item, &n)) return false;
        w->Var(n);
    }
    return true;
}

bool Assembler::Raw(const Line& line, Writer* w) {
    // Starts behind the directive word. Each token may hold several bytes, such as "0A1B2C".
    for (size_t i = 1; i < line.tokens.size(); ++i) {
        const std::string& t = line.tokens[i];
        if (t.size() % 2) return Fail(line, "raw bytes are pairs of hex digits: " + t);
        for (size_t k = 0; k < t.size(); k += 2) {
            char* end = nullptr;
            std::string pair = t.substr(k, 2);
            long v = std::strtol(pair.c_str(), &end, 16);
            if (*end) return Fail(line, "not hex: " + t);
            w->U8(static_cast<uint32_t>(v));
        }
    }
    return true;
}

// Splits at the first colon; both halves may carry a width suffix.
bool Assembler::Pair(const Line& line, const std::string& text, Number* a, Number* b, const char* what) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || !ParseNumber(text.substr(0, colon), a) || !ParseNumber(text.substr(colon + 1), b))
        return Fail(line, what);
    return true;
}

bool Assembler::VarList(const Line& line, const std::vector<std::string>& list, Writer* w) {
    Number n;
    for (const auto& item : list) {
        if (!Num(line, item, &n)) return false;
        w->Var(n);
    }
    return true;
}

// The traits are collected apart because their count comes first and is known only at the end of
// the record.
bool Assembler::RecordTraits(const Number& countOverride, Writer* w) {
    Writer traits;
    int count = 0;
    // Without writers for code and handlers, RecordContents refuses those words in this record.
    if (!RecordContents(&traits, &count, nullptr, nullptr, nullptr)) return false;
    // A negative override means that none was given. An override changes only the written count,
    // never the trait bytes.
    if (countOverride.value >= 0) w->Var(countOverride); else w->Var(count);
    w->Append(traits);
    return true;
}

// Reads entries up to "end" into a separate body, as the count stands before them. In a pooled
// table each entry is also reported to the pools, so that literals can find its index.
bool Assembler::Table(const Line& header, bool implicitZero, bool (Assembler::*entry)(const Line&, Writer*),
                      Writer* w) {
    std::map<std::string, std::string> f;
    Fields(header, 1, &f);
    Writer body;
    int64_t entries = 0;
    const std::string& table = header.tokens[0];
    vmtext::Pool pool;
    bool pooled = PoolOf(table, &pool);
    // With an implicit zero, index 0 stands for an entry that is not stored, so the first written
    // entry has index 1.
    auto indexOfNext = [&] { return static_cast<uint32_t>(implicitZero ? entries + 1 : entries); };
    for (;;) {
        if (next_ >= lines_.size()) return Fail(header, "block without end");
        // The position moves on before the entry function runs, because instances, classes,
        // scripts and bodies read further lines of their own.
        const Line& line = lines_[next_++];
        const std::string& word = line.tokens[0];
        if (word == "end") break;
        if (word == "raw") {
            if (!Raw(line, &body)) return false;
            // Raw bytes do not count as an entry, so a listing that writes entries this way has to
            // give count= itself.
            continue;
        }
        Line unlabelled;
        if (!TakeLabel(line, table, indexOfNext(), &unlabelled)) return false;
        // Marks where this entry begins, so that exactly its bytes can be handed to the pool
        // below.
        size_t start = body.bytes.size();
        if (!(this->*entry)(unlabelled, &body)) return false;
        if (pooled) carried_->pools.Known(pool, std::string(body.bytes.begin() + start, body.bytes.end()), indexOfNext());
        ++entries;
    }
    if (pooled) {
        // Entries that literals asked for follow the written ones and take the next indexes, so no
        // written entry changes its number.
        for (const std::string& added : carried_->pools.Added(pool)) {
            carried_->pools.Known(pool, added, indexOfNext());
            body.bytes.insert(body.bytes.end(), added.begin(), added.end());
            ++entries;
        }
        // Comes after the additions, so the index passed is one past the last entry.
        carried_->pools.TableEnd(pool, indexOfNext());
    }
    Number count;
    // The stored count includes the implicit zero: three ints give 4, while an empty table gives
    // 0. Tables without it store the plain number.
    int64_t automatic = implicitZero ? (entries ? entries + 1 : 0) : entries;
    if (!NumField(header, f, "count", &count, automatic)) return false;
    // Classes and instances share one count in this format, so it is written with the instances
    // only.
    if (header.tokens[0] != "classes") w->Var(count);
    w->Append(body);
    return true;
}

bool Assembler::Int(const Line& line, Writer* w) {
    if (line.tokens[0] != "int" || line.tokens.size() != 2) return Fail(line, "expected: int VALUE");
    Number n;
    if (!Num(line, line.tokens[1], &n)) return false;
    // The cast stores a negative value as its 32-bit pattern: -1 takes five bytes, FF FF FF FF 0F.
    w->Var(static_cast<uint32_t>(n.value), n.width);
    return true;
}

bool Assembler::Uint(const Line& line, Writer* w) {
    if (line.tokens[0] != "uint" || line.tokens.size() != 2) return Fail(line, "expected: uint VALUE");
    Number n;
    if (!Num(line, line.tokens[1], &n)) return false;
    w->Var(n);
    return true;
}

bool Assembler::Double(const Line& line, Writer* w) {
    if (line.tokens[0] != "double" || line.tokens.size() != 2) return Fail(line, "expected: double VALUE");
    const std::string& t = line.tokens[1];
    uint64_t bits;
    // The "bits:" form gives the exact pattern in hex, for values such as a particular NaN that
    // decimal text cannot name.
    if (t.rfind("bits:", 0) == 0) {
        char* end = nullptr;
        bits = std::strtoull(t.c_str() + 5, &end, 16);
        if (*end) return Fail(line, "bad bits: " + t);
    } else {
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        if (*end) return Fail(line, "not a double: " + t);
        std::memcpy(&bits, &d, 8);
    }
    // Lowest byte first, whatever the byte order of the host: 1.0 ends in F0 3F.
    for (int i = 0; i < 8; ++i) w->U8(static_cast<uint32_t>(bits >> (8 * i)) & 0xFF);
    return true;
}

// The first word may be "string/N", which sets the encoded width of the length, not of the text.
bool Assembler::String(const Line& line, Writer* w) {
    if (line.tokens[0].rfind("string", 0) != 0 || line.tokens.size() != 2) return Fail(line, "expected: string \"TEXT\"");
    Number width;
    width.width = 0;
    if (line.tokens[0].size() > 6) {
        // For "string/3" this parses "0/3", a dummy value with a real suffix, and so reuses the
        // width check of ParseNumber.
        if (line.tokens[0][6] != '/' || !ParseNumber("0" + line.tokens[0].substr(6), &width))
            return Fail(line, "expected: string/WIDTH");
    }
    std::string bytes;
    if (!Unquote(line.tokens[1], &bytes)) return Fail(line, "strings are quoted");
    // The length counts bytes after the escapes are resolved, so "\x41\n" has length 2.
    w->Var(static_cast<uint32_t>(bytes.size()), width.width);
    for (char c : bytes) w->U8(static_cast<uint8_t>(c));
    return true;
}

// Removes the outer quotes and resolves escapes: \x with two hex digits, \n, and otherwise the
// character after the backslash itself, which covers \" and \\.
bool Assembler::Unquote(const std::string& t, std::string* bytes) {
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
    bytes->clear();
    // Stops before the closing quote, which was checked above.
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] != '\\') {
            *bytes += t[i];
            continue;
        }
        char e = t[++i];
        if (e == 'x' && i + 2 < t.size()) {
            *bytes += static_cast<char>(std::strtol(t.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else if (e == 'n') {
            *bytes += '\n';
        } else {
            *bytes += e;
        }
    }
    return true;
}

// Writes a kind byte and a string index. The string is a plain index here; the quoted form belongs
// to NamespaceLiteral.
bool Assembler::Namespace(const Line& line, Writer* w) {
    if (line.tokens.size() != 2) return Fail(line, "expected: KIND STRING");
    const std::string& kind = line.tokens[0];
    int code = -1;
    for (const auto& k : vmtext::kNamespaceKinds)
        if (kind == k.name) code = k.kind;
    Number n;
    // A kind that has no name in the table can be given as "kind:N" and is written as that byte.
    if (code < 0) {
        if (kind.rfind("kind:", 0) != 0 || !ParseNumber(kind.substr(5), &n)) return Fail(line, "unknown namespace kind " + kind);
        code = static_cast<int>(n.value);
    }
    w->U8(code);
    if (!Num(line, line.tokens[1], &n)) return false;
    w->Var(n);
    return true;
}

// count= may stand anywhere among the items and replaces only the number that is written; all
// items still follow.
bool Assembler::NsSet(const Line& line, Writer* w) {
    if (line.tokens[0] != "set") return Fail(line, "expected: set NS...");
    std::map<std::string, std::string> f;
    Writer items;
    int64_t count = 0;
    Number n;
    size_t i = 1;
    // -1 marks that no count= was found, so that an explicit count=0 is honored.
    Number countOverride{-1, 0};
    for (; i < line.tokens.size(); ++i) {
        if (line.tokens[i].rfind("count=", 0) == 0) {
            if (!Num(line, line.tokens[i].substr(6), &countOverride)) return false;
            continue;
        }
        if (!Num(line, line.tokens[i], &n)) return false;
        items.Var(n);
        ++count;
    }
    if (countOverride.value >= 0) w->Var(countOverride);
    else w->Var(static_cast<uint32_t>(count));
    w->Append(items);
    return true;
}

bool Assembler::Name(const Line& line, Writer* w) {
    const std::string& kind = line.tokens[0];
    Number n;
    // The numeric form writes whatever fields are given, with no check of their number, so kinds
    // outside the table can be expressed.
    if (kind.rfind("kind:", 0) == 0) {
        if (!ParseNumber(kind.substr(5), &n)) return Fail(line, "bad kind");
        w->U8(static_cast<uint32_t>(n.value));
        for (size_t i = 1; i < line.tokens.size(); ++i) {
            if (!Num(line, line.tokens[i], &n)) return false;
            w->Var(n);
        }
        return true;
    }
    for (const auto& k : vmtext::kNameKinds) {
        if (kind != k.name) continue;
        // The kind word itself is one token, hence the plus one.
        if (line.tokens.size() != size_t(k.fields) + 1) return Fail(line, "wrong field count for " + kind);
        w->U8(k.kind);
        for (int i = 0; i < k.fields; ++i) {
            if (!Num(line, line.tokens[i + 1], &n)) return false;
            w->Var(n);
        }
        return true;
    }
    return Fail(line, "unknown name kind " + kind);
}

// Collects all fields first, then writes them in the fixed order: parameter count, return type,
// parameter types, name, flags, optional values, parameter names.
bool Assembler::Method(const Line& line, Writer* w) {
    if (line.tokens[0] != "method") return Fail(line, "expected: method ...");
    std::map<std::string, std::string> f;
    Fields(line, 1, &f);
    Number ret, name, flags;
    std::vector<std::string> params, opt, pnames;
    if (!NameField(line, f, "ret", &ret) || !NumField(line, f, "name", &name) || !NumField(line, f, "flags", &flags) ||
        !ListField(line, f, "params", &params) || !ListField(line, f, "opt", &opt) ||
        !ListField(line, f, "pnames", &pnames))
        return false;
    // Giving the lists sets their flag bits, so the flags byte always agrees with the data that
    // follows it.
    if (!opt.empty()) flags.value |= 0x08;
    if (!pnames.empty()) flags.value |= 0x80;
    // The fields read so far were erased from the map; anything left was misspelled or does not
    // belong here.
    if (!f.empty()) return Fail(line, "unknown field " + f.begin()->first);
    w->Var(static_cast<uint32_t>(params.size()));
    w->Var(ret);
    if (!NameList(line, params, w)) return false;
    w->Var(name);
    w->U8(static_cast<uint32_t>(flags.value));
    // Tests the flag and not the list, so flags=8 without opt= writes an optional count of 0.
    if (flags.value & 0x08) {
        w->Var(static_cast<uint32_t>(opt.size()));
        for (const auto& pair : opt) {
            Number index, kind;
            if (!Pair(line, pair, &index, &kind, "optional values are INDEX:KIND")) return false;
            w->Var(index);
            w->U8(static_cast<uint32_t>(kind.value));
        }
    }
    // These go out without a count of their own, as the parameter count at the front already gives
    // it.
    if ((flags.value & 0x80) && !VarList(line, pnames, w)) return false;
    return true;
}

bool Assembler::Meta(const Line& line, Writer* w) {
    if (line.tokens[0] != "meta") return Fail(line, "expected: meta name=N items=K:V,...");
    std::map<std::string, std::string> f;
    Fields(line, 1, &f);
    Number name;
    std::vector<std::string> items;
    if (!NumField(line, f, "name", &name) || !ListField(line, f, "items", &items)) return false;
    w->Var(name);
    w->Var(static_cast<uint32_t>(items.size()));
    // Keys and values alternate in the output: K1 V1 K2 V2.
    for (const auto& pair : items) {
        Number key, value;
        if (!Pair(line, pair, &key, &value, "items are KEY:VALUE")) return false;
        w->Var(key);
        w->Var(value);
    }
    return true;
}

// Writes the name, the kind byte, the data that belongs to the kind, and then the metadata if its
// bit is set.
bool Assembler::Trait(const Line& line, Writer* w) {
    std::map<std::string, std::string> f;
    Fields(line, 2, &f);
    if (line.tokens.size() < 2) return Fail(line, "expected: trait KIND ...");
    const std::string& kindName = line.tokens[1];
    int kind = -1;
    // The position in the name table is the kind code, from 0 to 6.
    for (int k = 0; k < 7; ++k)
        if (kindName == vmtext::kTraitKindNames[k]) kind = k;
    Number name, attrs;
    if (!NameField(line, f, "name", &name) || !NumField(line, f, "attrs", &attrs)) return false;
    std::vector<std::string> meta;
    if (!ListField(line, f, "meta", &meta)) return false;
    // Bit 0x40 announces the metadata list at the end of the trait.
    if (!meta.empty()) attrs.value |= 0x40;
    if (kind < 0) {
        // Only the name and the kind byte: the loader stops at an unknown kind.
        Number code;
        if (kindName.rfind("kind:", 0) != 0 || !ParseNumber(kindName.substr(5), &code))
            return Fail(line, "unknown trait kind " + kindName);
        w->Var(name);
        w->U8(static_cast<uint32_t>(code.value));
        return true;
    }
    w->Var(name);
    // The kind fills the low bits and attrs is given already in its place: attrs=0x10 with kind 1
    // makes 0x11.
    w->U8(static_cast<uint32_t>(kind | attrs.value));
    Number a, b;
    switch (kind) {
        // Kinds 0 and 6 have the same layout: slot id, type name and an initial value.
        case 0:
        case 6: {
            Number id, type;
            if (!NumField(line, f, "id", &id) || !NameField(line, f, "type", &type)) return false;
            w->Var(id);
            w->Var(type);
            // The value has the form INDEX:KIND; without the field the index is 0, meaning no
            // value.
            std::string value = f.count("value") ? f["value"] : "0";
            f.erase("value");
            size_t colon = value.find(':');
            Number index, vk;
            if (!Num(line, value.substr(0, colon), &index)) return false;
            w->Var(index);
            // The kind byte exists only for a nonzero index: value=5:3 writes 05 03, value=0
            // writes a single 00.
            if (index.value != 0) {
                if (colon == std::string::npos || !Num(line, value.substr(colon + 1), &vk))
                    return Fail(line, "a value index other than 0 needs :KIND");
                w->U8(static_cast<uint32_t>(vk.value));
            }
            break;
        }
        case 4:
            if (!NumField(line, f, "id", &a) || !RefField(line, f, "class", carried_->classLabels, &b)) return false;
            w->Var(a);
            w->Var(b);
            break;
        case 5:
            if (!NumField(line, f, "id", &a) || !RefField(line, f, "method", carried_->methodLabels, &b)) return false;
            w->Var(a);
            w->Var(b);
            break;
        // Kinds 1 to 3 hold a dispatch id and a method.
        default:
            if (!NumField(line, f, "disp", &a) || !RefField(line, f, "method", carried_->methodLabels, &b)) return false;
            w->Var(a);
            w->Var(b);
            break;
    }
    // Goes by the flag, so attrs=0x40 without meta= writes an empty list with count 0.
    if (attrs.value & 0x40) {
        w->Var(static_cast<uint32_t>(meta.size()));
        if (!VarList(line, meta, w)) return false;
    }
    if (!f.empty()) return Fail(line, "unknown field " + f.begin()->first);
    return true;
}

// Labels are tried first here, so a label wins over a number of the same spelling, unlike in
// RefField.
bool Assembler::Position(const Line& line, const std::string& text, const std::map<std::string, int64_t>& labels,
                         Number* out) {
    auto it = labels.find(text);
    if (it != labels.end()) {
        out->value = it->second;
        out->width = 0;
        return true;
    }
    return Num(line, text, out);
}

// Leaves *pool unset when it returns false, so callers may read it only after true.
bool Assembler::PoolOf(const std::string& table, vmtext::Pool* pool) {
    static const std::pair<const char*, vmtext::Pool> kTables[] = {
        {"ints", vmtext::Pool::kInt},           {"uints", vmtext::Pool::kUint},   {"doubles", vmtext::Pool::kDouble},
        {"strings", vmtext::Pool::kString},     {"names", vmtext::Pool::kName},
        {"namespaces", vmtext::Pool::kNamespace},
    };
    for (const auto& [word, p] : kTables)
        if (table == word) {
            *pool = p;
            return true;
        }
    return false;
}

std::map<std::string, uint32_t>* Assembler::LabelsOf(const std::string& table) {
    if (table == "methods") return &carried_->methodLabels;
    // An instance and the class with the same index describe one class, so both tables fill the
    // same map.
    if (table == "instances" || table == "classes") return &carried_->classLabels;
    return nullptr;
}

// Starts with a full copy, so a line without a label is passed on as it is and the caller can
// always use *entry.
bool Assembler::TakeLabel(const Line& line, const std::string& table, uint32_t index, Line* entry) {
    *entry = line;
    const std::string& first = line.tokens[0];
    std::map<std::string, uint32_t>* labels = LabelsOf(table);
    if (!labels || first.size() < 2 || first.back() != ':' || line.tokens.size() < 2) return true;
    std::string label = first.substr(0, first.size() - 1);
    // Classes repeat the label of their instance and the second run repeats all of them, which is
    // fine while the index agrees. Labelled tables get no entries from literals, so their indexes
    // are the same in both runs.
    auto [it, added] = labels->emplace(label, index);
    if (!added && it->second != index) return Fail(line, "label " + label + " given twice");
    // The entry functions expect their keyword as the first token.
    entry->tokens.erase(entry->tokens.begin());
    return true;
}

bool Assembler::Intern(vmtext::Pool pool, const Writer& entry, uint32_t* index) {
    // True only when the index is known now; the pool is asked with the full encoded bytes of the
    // entry.
    if (carried_->pools.Intern(pool, Bytes(entry), index)) return true;
    *index = 0;  // the table comes later; the next run knows the index
    return false;
}

// Builds the bytes that String writes without a width, so a literal and a written entry with the
// same text look alike to the pool.
bool Assembler::StringLiteral(const std::string& quoted, uint32_t* index) {
    std::string bytes;
    Unquote(quoted, &bytes);
    Writer entry;
    entry.Var(static_cast<uint32_t>(bytes.size()));
    for (char c : bytes) entry.U8(static_cast<uint8_t>(c));
    return Intern(vmtext::Pool::kString, entry, index);
}

// KIND:"URI"
bool Assembler::NamespaceLiteral(const Line& line, const std::string& text, uint32_t* index) {
    // The first colon ends the kind; later ones may belong to the URI.
    size_t colon = text.find(':');
    if (colon == std::string::npos) return Fail(line, "a namespace is KIND:\"URI\": " + text);
    std::string kind = text.substr(0, colon);
    int code = -1;
    for (const auto& k : vmtext::kNamespaceKinds)
        if (kind == k.name) code = k.kind;
    if (code < 0) return Fail(line, "unknown namespace kind " + kind);
    uint32_t uri;
    // The namespace entry contains the string's index, so it is built only once that is known.
    // Otherwise an entry with a false index would enter the pool.
    if (!StringLiteral(text.substr(colon + 1), &uri)) return false;
    Writer entry;
    entry.U8(static_cast<uint32_t>(code));
    entry.Var(uri);
    return Intern(vmtext::Pool::kNamespace, entry, index);
}

// KIND:"URI"::NAME, or ::NAME in the public namespace; NAME may be quoted.
bool Assembler::NameLiteral(const Line& line, const std::string& text, uint32_t* index) {
    // The last double colon splits the text, so a URI may contain one. package:"a.b"::Foo gives
    // package:"a.b" and Foo.
    size_t sep = text.rfind("::");
    std::string ns = sep == 0 ? "package:\"\"" : text.substr(0, sep);
    std::string local = text.substr(sep + 2);
    if (local.empty()) return Fail(line, "a name needs its local part: " + text);
    // StringLiteral expects quotes, so a bare name gets them here.
    if (local.front() != '"') local = "\"" + local + "\"";
    uint32_t nsIndex, localIndex;
    bool ready = NamespaceLiteral(line, ns, &nsIndex);
    // A real error ends the work; an index that is not ready does not, so that the local name is
    // still offered to its pool.
    if (!message_.empty()) return false;
    // StringLiteral must stand first: with ready in front, && would skip the call and the string
    // would enter its pool a run later.
    ready = StringLiteral(local, &localIndex) && ready;
    if (!ready) return false;
    Writer entry;
    entry.U8(0x07);  // qualified name
    entry.Var(nsIndex);
    entry.Var(localIndex);
    return Intern(vmtext::Pool::kName, entry, index);
}

// A label not seen yet gives 0 in the first run and asks for a second, in which the label maps are
// full from the start.
bool Assembler::LabelOperand(const Line& line, const std::string& text, std::map<std::string, uint32_t>& labels,
                             Number* out) {
    auto it = labels.find(text);
    out->width = 0;
    if (it != labels.end()) {
        out->value = it->second;
        return true;
    }
    if (carried_->finalRun) return Fail(line, "unknown label " + text);
    out->value = 0;
    carried_->pools.NeedRerun();
    return true;
}

// Index of a literal operand; *isLiteral false for the index form.
bool Assembler::Literal(const Line& line, const std::string& text, OperandKind kind, uint32_t* index,
                        bool* isLiteral) {
    using K = OperandKind;
    // A sign marks a value where a bare number is an index: for an int operand, 5 means entry 5
    // and +5 means the value 5.
    bool signedForm = text[0] == '+' || text[0] == '-';
    Number plain;
    *isLiteral = true;
    if (kind == K::kString && text[0] == '"') {
        // The results of these calls are ignored, as false may only mean that the index is still
        // unknown; the last line of the function tests for a real error.
        StringLiteral(text, index);
    } else if ((kind == K::kInt || kind == K::kUint) && signedForm) {
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 0);
        // The range depends on the kind: +4294967295 is accepted as uint but not as int, and -1
        // only as int.
        bool fits = kind == K::kInt ? v >= INT32_MIN && v <= INT32_MAX : v >= 0 && v <= UINT32_MAX;
        if (*end || !fits) return Fail(line, "not a 32-bit literal: " + text);
        Writer entry;
        entry.Var(static_cast<uint32_t>(v));
        Intern(kind == K::kInt ? vmtext::Pool::kInt : vmtext::Pool::kUint, entry, index);
    } else if (kind == K::kDouble && (signedForm || !ParseNumber(text, &plain))) {
        // Text that is no integer, such as 1.5, is a literal without a sign too, while 3 is an
        // index and +3 the value 3.0.
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        if (*end) return Fail(line, "not a double: " + text);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Writer entry;
        // The same byte order as in Double, so that equal values give equal pool entries.
        for (int i = 0; i < 8; ++i) entry.U8(static_cast<uint32_t>(bits >> (8 * i)) & 0xFF);
        Intern(vmtext::Pool::kDouble, entry, index);
    } else if (kind == K::kNamespace && text.find(":\"") != std::string::npos) {
        NamespaceLiteral(line, text, index);
    } else if (kind == K::kName && text.find("::") != std::string::npos) {
        NameLiteral(line, text, index);
    } else {
        *isLiteral = false;
    }
    return message_.empty();
}

// Tries the literal form, then a plain number with its optional width, then a label if the kind
// has labels.
bool Assembler::Operand(const Line& line, const std::string& text, OperandKind kind, Number* out) {
    uint32_t index = 0;
    bool isLiteral = false;
    if (!Literal(line, text, kind, &index, &isLiteral)) return false;
    if (isLiteral) {
        out->value = index;
        out->width = 0;
        return true;
    }
    // ParseNumber instead of Num, because Num would record an error before the text is looked up
    // as a label.
    if (ParseNumber(text, out)) return true;
    if (kind == OperandKind::kMethod) return LabelOperand(line, text, carried_->methodLabels, out);
    if (kind == OperandKind::kClass) return LabelOperand(line, text, carried_->classLabels, out);
    return Fail(line, "not a number: " + text);
}

// The instruction with placeholder branch offsets: its size, which labels do not change.
bool Assembler::Probe(const Line& line, const OpcodeInfo& op, Writer* probe) {
    // Also checks operand counts and values, which is why the second pass in Code can ignore
    // several results.
    probe->U8(op.code);
    Number n;
    switch (op.shape) {
        case OperandShape::kU30: case OperandShape::kS8: case OperandShape::kU8:
            if (line.tokens.size() != 2) return Fail(line, "one operand");
            if (!Operand(line, line.tokens[1], op.first, &n)) return false;
            // Variable-length operands use the real value, since it decides the size: index 100
            // takes one byte, index 200 two. The other shapes have one byte in any case.
            if (op.shape == OperandShape::kU30) probe->Var(n); else probe->U8(0);
            break;
        case OperandShape::kU30Pair:
            if (line.tokens.size() != 3) return Fail(line, "two operands");
            for (int k = 1; k <= 2; ++k) {
                if (!Operand(line, line.tokens[k], k == 1 ? op.first : op.second, &n)) return false;
                probe->Var(n);
            }
            break;
        case OperandShape::kBranch:
            // Branch offsets are always three bytes, so the distance to a label never changes the
            // size.
            probe->U8(0); probe->U8(0); probe->U8(0);
            break;
        case OperandShape::kTableSwitch: {
            // br.table DEFAULT CASE...: the case count is the number of cases - 1.
            if (line.tokens.size() < 3) return Fail(line, "br.table needs a default and cases");
            probe->U8(0); probe->U8(0); probe->U8(0);
            // The tokens are the instruction, the default and the cases, so three cases make five
            // tokens and the stored count is 2.
            probe->Var(static_cast<uint32_t>(line.tokens.size() - 3));
            for (size_t k = 2; k < line.tokens.size(); ++k) { probe->U8(0); probe->U8(0); probe->U8(0); }
            break;
        }
        case OperandShape::kDebug:
            if (line.tokens.size() != 5) return Fail(line, "debug takes four operands");
            for (int k = 1; k <= 4; ++k) {
                if (!Num(line, line.tokens[k], &n)) return false;
                // The first and third operands are single bytes, the second and fourth
                // variable-length.
                if (k % 2) probe->U8(0); else probe->Var(n);
            }
            break;
        default:
            if (line.tokens.size() != 1) return Fail(line, "no operands expected");
    }
    return true;
}

// Reads lines from next_ to "end" twice: once to find the offset of each label, once to write the
// bytes. Labels may therefore be used before they are defined. They are returned to the caller,
// which needs them for the handlers.
bool Assembler::Code(Writer* code, std::map<std::string, int64_t>* labels) {
    size_t first = next_;
    // Pass 1: sizes do not depend on labels (branches are fixed width).
    int64_t offset = 0;
    size_t last = first;
    for (size_t i = first;; ++i) {
        // The line before the first is the "code" line itself, which the message should name.
        if (i >= lines_.size()) return Fail(lines_[first - 1], "code without end");
        const Line& line = lines_[i];
        const std::string& word = line.tokens[0];
        if (word == "end") {
            last = i;
            break;
        }
        // A label adds no bytes and so marks the instruction after it.
        if (word.back() == ':') {
            (*labels)[word.substr(0, word.size() - 1)] = offset;
            continue;
        }
        Writer probe;
        if (word == "bytes") {
            if (!Raw(line, &probe)) return false;
        } else if (word == "op") {
            // "op" writes a bare opcode byte; its value is checked in the second pass, as only the
            // size matters here.
            probe.U8(0);
        } else {
            const OpcodeInfo* op = FindOpcode(word.c_str());
            if (!op) return Fail(line, "unknown instruction " + word);
            if (!Probe(line, *op, &probe)) return false;
        }
        offset += static_cast<int64_t>(probe.bytes.size());
    }
    // Pass 2: encode.
    for (size_t i = first; i < last; ++i) {
        const Line& line = lines_[i];
        const std::string& word = line.tokens[0];
        if (word.back() == ':') continue;
        if (word == "bytes") {
            // Cannot fail here, because the first pass already read the same line.
            Raw(line, code);
            continue;
        }
        Number n;
        if (word == "op") {
            if (line.tokens.size() != 2 || !Num(line, line.tokens[1], &n)) return Fail(line, "op 0xNN");
            code->U8(static_cast<uint32_t>(n.value));
            continue;
        }
        // The first pass found this opcode, so the pointer is not null.
        const OpcodeInfo* op = FindOpcode(word.c_str());
        // Taken before the opcode byte is written, since the branch offsets below count from here.
        int64_t start = static_cast<int64_t>(code->bytes.size());
        code->U8(op->code);
        // Writes the low 24 bits, lowest byte first; -8 becomes F8 FF FF.
        auto s24 = [&](int64_t v) {
            code->U8(static_cast<uint32_t>(v) & 0xFF);
            code->U8(static_cast<uint32_t>(v >> 8) & 0xFF);
            code->U8(static_cast<uint32_t>(v >> 16) & 0xFF);
        };
        switch (op->shape) {
            case OperandShape::kU30: Operand(line, line.tokens[1], op->first, &n); code->Var(n); break;
            case OperandShape::kS8: case OperandShape::kU8: Num(line, line.tokens[1], &n); code->U8(static_cast<uint32_t>(n.value) & 0xFF); break;
            case OperandShape::kU30Pair:
                for (int k = 1; k <= 2; ++k) {
                    Operand(line, line.tokens[k], k == 1 ? op->first : op->second, &n);
                    code->Var(n);
                }
                break;
            case OperandShape::kBranch: {
                // A label is turned into the offset from the end of the instruction.
                auto it = labels->find(line.tokens[1]);
                int64_t v;
                // The instruction is four bytes long. A branch at 10 to a label at 6 gets 6 - 14 =
                // -8. A plain number is written as given.
                if (it != labels->end()) v = it->second - (start + 4);
                else if (!Num(line, line.tokens[1], &n)) return false;
                else v = n.value;
                s24(v);
                break;
            }
            case OperandShape::kTableSwitch: {
                for (size_t k = 1; k < line.tokens.size(); ++k) {
                    auto it = labels->find(line.tokens[k]);
                    int64_t v;
                    // Switch offsets count from the start of the instruction, not its end: at 10,
                    // a label at 30 gives 20.
                    if (it != labels->end()) v = it->second - start;
                    else if (!Num(line, line.tokens[k], &n)) return false;
                    else v = n.value;
                    s24(v);
                    // The case count stands between the default offset and the case offsets.
                    if (k == 1) code->Var(static_cast<uint32_t>(line.tokens.size() - 3));
                }
                break;
            }
            case OperandShape::kDebug:
                for (int k = 1; k <= 4; ++k) {
                    Num(line, line.tokens[k], &n);
                    if (k % 2) code->U8(static_cast<uint32_t>(n.value)); else code->Var(n);
                }
                break;
            default: break;
        }
    }
    // Continues behind "end", so the caller never sees the end of the code block.
    next_ = last + 1;
    return true;
}

// Reads a record to its "end", starting at next_. Null writers for code or handlers mean that the
// record may not contain them; the caller adds all counts.
bool Assembler::RecordContents(Writer* traits, int* traitCount, Writer* code, Writer* handlers, int* handlerCount) {
    // The line the caller has just taken. It must be fetched before next_ moves.
    const Line& header = lines_[next_ - 1];
    std::map<std::string, int64_t> labels;
    // Pointers into lines_ stay valid, because the vector does not change after the constructor.
    std::vector<const Line*> handlerLines;
    for (;;) {
        if (next_ >= lines_.size()) return Fail(header, "record without end");
        const Line& line = lines_[next_++];
        const std::string& word = line.tokens[0];
        if (word == "end") break;
        if (word == "raw") {
            // Raw bytes go among the traits without being counted, so the record needs an override
            // if they form a trait.
            if (!Raw(line, traits)) return false;
        } else if (word == "trait") {
            if (!Trait(line, traits)) return false;
            ++*traitCount;
        } else if (word == "code" && code) {
            if (!Code(code, &labels)) return false;
        } else if (word == "handler" && handlers) {
            // Kept for later: positions may be labels, and these are complete only after the code
            // was read, wherever the handler line stands.
            handlerLines.push_back(&line);
        } else {
            return Fail(line, "unexpected " + word);
        }
    }
    for (const Line* line : handlerLines) {
        std::map<std::string, std::string> f;
        Fields(*line, 1, &f);
        // The order of the keys is the order of the fields in the output; a missing one is written
        // as 0.
        for (const char* key : {"from", "to", "target", "type", "var"}) {
            Number n;
            std::string v = f.count(key) ? f[key] : "0";
            // The exception type and the variable are names; the rest are code positions.
            bool isName = std::strcmp(key, "type") == 0 || std::strcmp(key, "var") == 0;
            if (!(isName ? NameValue(*line, v, &n) : Position(*line, v, labels, &n))) return false;
            handlers->Var(n);
        }
        ++*handlerCount;
    }
    return true;
}

// Writes the fixed fields, then leaves the lines up to "end" to RecordTraits.
bool Assembler::Instance(const Line& line, Writer* w) {
    if (line.tokens[0] != "instance") return Fail(line, "expected: instance ...");
    std::map<std::string, std::string> f;
    Fields(line, 1, &f);
    Number name, base, flags, protns, init, traitsOverride;
    std::vector<std::string> ifaces;
    // Must be asked before NumField takes the key out of the map.
    bool hasProt = f.count("protns") != 0;
    if (!NameField(line, f, "name", &name) || !NameField(line, f, "base", &base) || !NumField(line, f, "flags", &flags) ||
        !NumField(line, f, "protns", &protns) || !RefField(line, f, "init", carried_->methodLabels, &init) ||
        !NumField(line, f, "traits", &traitsOverride, -1) || !ListField(line, f, "ifaces", &ifaces))
        return false;
    // Even protns=0 sets the bit, so the field is written whenever it is named.
    if (hasProt) flags.value |= 0x08;
    w->Var(name);
    w->Var(base);
    w->U8(static_cast<uint32_t>(flags.value));
    // A bit set through flags= alone writes the field too, with 0.
    if (flags.value & 0x08) w->Var(protns);
    w->Var(static_cast<uint32_t>(ifaces.size()));
    if (!NameList(line, ifaces, w)) return false;
    w->Var(init);
    return RecordTraits(traitsOverride, w);
}

// Also serves scripts, which have the same layout: an initializer method followed by traits.
bool Assembler::Class(const Line& line, Writer* w) {
    if (line.tokens[0] != "class" && line.tokens[0] != "script") return Fail(line, "expected: class/script init=M");
    std::map<std::string, std::string> f;
    Fields(line, 1, &f);
    Number init, traitsOverride;
    if (!RefField(line, f, "init", carried_->methodLabels, &init) || !NumField(line, f, "traits", &traitsOverride, -1))
        return false;
    w->Var(init);
    return RecordTraits(traitsOverride, w);
}

bool Assembler::Script(const Line& line, Writer* w) { return Class(line, w); }

// The record may list code, handlers and traits in any order, while the output order is fixed: the
// sizes, code, handlers, then traits.
bool Assembler::Body(const Line& line, Writer* w) {
    if (line.tokens[0] != "body") return Fail(line, "expected: body ...");
    std::map<std::string, std::string> f;
    Fields(line, 1, &f);
    Number method, stack, locals, scope, maxscope, traitsOverride, handlersOverride, lengthOverride;
    if (!RefField(line, f, "method", carried_->methodLabels, &method) || !NumField(line, f, "stack", &stack) ||
        !NumField(line, f, "locals", &locals, 1) || !NumField(line, f, "scope", &scope) ||
        !NumField(line, f, "maxscope", &maxscope, 1) || !NumField(line, f, "traits", &traitsOverride, -1) ||
        !NumField(line, f, "exceptions", &handlersOverride, -1) || !NumField(line, f, "codelength", &lengthOverride, -1))
        return false;
    if (!f.empty()) return Fail(line, "unknown field " + f.begin()->first);
    // Three writers, because each part is preceded by its own length or count.
    Writer traits, code, handlers;
    int traitCount = 0, handlerCount = 0;
    if (!RecordContents(&traits, &traitCount, &code, &handlers, &handlerCount)) return false;
    w->Var(method);
    w->Var(stack);
    w->Var(locals);
    w->Var(scope);
    w->Var(maxscope);
    // codelength= writes a length that may differ from the real code, which is still appended in
    // full.
    if (lengthOverride.value >= 0) w->Var(lengthOverride); else w->Var(static_cast<uint32_t>(code.bytes.size()));
    w->Append(code);
    if (handlersOverride.value >= 0) w->Var(handlersOverride); else w->Var(handlerCount);
    w->Append(handlers);
    if (traitsOverride.value >= 0) w->Var(traitsOverride); else w->Var(traitCount);
    w->Append(traits);
    return true;
}

// Goes through the sections in text order and appends each to one writer; their order is not
// checked. *out is assigned only if all of them succeed.
bool Assembler::Run(std::vector<uint8_t>* out, std::string* error) {
    Writer w;
    // -1 means that the text has no truncate line.
    int64_t truncateAt = -1;
    while (next_ < lines_.size()) {
        const Line& line = lines_[next_++];
        const std::string& word = line.tokens[0];
        bool ok = true;
        if (word == "version") {
            Number minor, major;
            if (line.tokens.size() != 3 || !Num(line, line.tokens[1], &minor) || !Num(line, line.tokens[2], &major))
                ok = Fail(line, "expected: version MINOR MAJOR");
            else {
                // The minor number comes first, both with the low byte first: "version 16 46"
                // gives 10 00 2E 00.
                w.U16(static_cast<uint32_t>(minor.value));
                w.U16(static_cast<uint32_t>(major.value));
            }
        } else if (word == "raw") {
            ok = Raw(line, &w);
        } else if (word == "truncate") {
            Number n;
            // A wrong token count sets no message; the fallback text "malformed" below reports it.
            ok = line.tokens.size() == 2 && Num(line, line.tokens[1], &n);
            truncateAt = n.value;
        } else if (word == "ints") {
            // The pool tables have an implicit entry 0 and count from 1; from methods on, tables
            // count from 0.
            ok = Table(line, true, &Assembler::Int, &w);
        } else if (word == "uints") {
            ok = Table(line, true, &Assembler::Uint, &w);
        } else if (word == "doubles") {
            ok = Table(line, true, &Assembler::Double, &w);
        } else if (word == "strings") {
            ok = Table(line, true, &Assembler::String, &w);
        } else if (word == "namespaces") {
            ok = Table(line, true, &Assembler::Namespace, &w);
        } else if (word == "nssets") {
            ok = Table(line, true, &Assembler::NsSet, &w);
        } else if (word == "names") {
            ok = Table(line, true, &Assembler::Name, &w);
        } else if (word == "methods") {
            ok = Table(line, false, &Assembler::Method, &w);
        } else if (word == "metadata") {
            ok = Table(line, false, &Assembler::Meta, &w);
        } else if (word == "instances") {
            ok = Table(line, false, &Assembler::Instance, &w);
        } else if (word == "classes") {
            ok = Table(line, false, &Assembler::Class, &w);
        } else if (word == "scripts") {
            ok = Table(line, false, &Assembler::Script, &w);
        } else if (word == "bodies") {
            ok = Table(line, false, &Assembler::Body, &w);
        } else {
            ok = Fail(line, "unknown section " + word);
        }
        if (!ok) {
            *error = message_.empty() ? "line " + std::to_string(line.number) + ": malformed" : message_;
            return false;
        }
    }
    // Applied at the very end, so the truncate line may stand anywhere. It only shortens; a larger
    // value has no effect.
    if (truncateAt >= 0 && static_cast<size_t>(truncateAt) < w.bytes.size()) w.bytes.resize(truncateAt);
    *out = std::move(w.bytes);
    return true;
}

}  // namespace

bool VmAssembler::Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    // Lives here because each run uses a new Assembler, which starts again from the first line.
    Carried carried;
    std::string message;
    bool ok = Assembler(text, &carried).Run(out, &message);
    // A text with only plain indexes and known labels is done after one run.
    if (ok && carried.pools.RerunNeeded()) {
        // Literals added entries or used labels defined later: now every index is known.
        carried.pools.NextRun();
        carried.finalRun = true;
        ok = Assembler(text, &carried).Run(out, &message);
        // The second run starts with all labels and added entries, so a third would bring nothing
        // new and the text is refused. *out already holds the bytes of that run, so callers must
        // go by the result.
        if (ok && carried.pools.RerunNeeded()) {
            ok = false;
            message = "a literal operand needs its pool's table before the code";
        }
    }
    // error may be null; on success it is set to an empty string.
    if (error) *error = message;
    return ok;
}

// For texts that must be valid: a mistake prints the message and ends the process, so callers need
// no error handling.
std::vector<uint8_t> VmAssembler::AssembleOrDie(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Assemble(text, &bytes, &error)) {
        std::fprintf(stderr, "VmAssembler: %s\n", error.c_str());
        std::abort();
    }
    return bytes;
}

}  // namespace qvx
