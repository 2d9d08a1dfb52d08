/*
 * Translates a text listing of actions into bytecode. Tokenize first splits the whole text, then
 * the Assembler walks the tokens by recursive descent and appends bytes to the output in a single
 * pass. Lengths, counts and block sizes that are not yet known are written as zeros and patched
 * once the bytes after them exist, and jumps to labels are filled in after the last action.
 * Multi-byte fields are little-endian. The first error ends the work, and Assemble then empties
 * the output.
 */
#include "asm-lib/ActionAssembler.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

using Op = ActionOperand;

// Alternative spellings accepted in listings, mapped to the names that FindActionByName is asked
// for. The match is exact and case-sensitive.
const std::pair<const char*, const char*> kAliases[] = {
    {"Push", "PushValues"},     {"ConstantPool", "DefineConstants"}, {"GotoFrame", "GoToFrame"},
    {"GotoLabel", "GoToLabel"}, {"Try", "TryBlock"},                  {"With", "WithBlock"},
};

// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxNesting = 200;

// Newlines are tokens of their own because they end an action. Number tokens keep their source
// text, since the parser decides from the spelling whether a push item is an integer, a float or a
// double.
struct Token {
    enum Kind { Word, Number, Text, Punct, Newline, EndOfText } kind;
    std::string text;  // decoded bytes for Text; the character for Punct
    int line;
};

// The cast matters: passing a negative char to the ctype functions is undefined behaviour, and
// bytes above 0x7F can be negative.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Returns -1 for anything that is not a hex digit; callers use that as their validity test.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string LineError(int line, const std::string& message) { return "line " + std::to_string(line) + ": " + message; }

// Splits the source into tokens, stopping at the first malformed one with its line number in the
// error. Number tokens are gathered loosely here and checked only when the parser uses them.
bool Tokenize(const std::string& src, std::vector<Token>* tokens, std::string* error) {
    int line = 1;
    size_t i = 0;
    while (i < src.size()) {
        char c = src[i];
        if (c == '\n') {
            tokens->push_back({Token::Newline, "", line});
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == ';' || c == '#') {
            while (i < src.size() && src[i] != '\n') ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= src.size() || src[i] == '\n') {
                    *error = LineError(line, "text without its closing quote");
                    return false;
                }
                // The bytes of a text are copied unchanged apart from escapes, so UTF-8 passes
                // through. A line break before the closing quote is an error.
                char d = src[i++];
                if (d == '"') break;
                if (d != '\\') {
                    text += d;
                    continue;
                }
                if (i >= src.size()) {
                    *error = LineError(line, "text without its closing quote");
                    return false;
                }
                char e = src[i++];
                switch (e) {
                case '"': text += '"'; break;
                case '\\': text += '\\'; break;
                case 'n': text += '\n'; break;
                case 'r': text += '\r'; break;
                case 't': text += '\t'; break;
                case 'x': {
                    // A digit past the end of the source counts as invalid, so a truncated escape
                    // gets the same error as a bad digit. For "\x41" the digits 4 and 1 give 4 *
                    // 16 + 1 = 65.
                    int hi = i < src.size() ? HexValue(src[i]) : -1;
                    int lo = i + 1 < src.size() ? HexValue(src[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        *error = LineError(line, "\\x needs two hex digits");
                        return false;
                    }
                    // Texts are written with a terminating zero, so a zero inside one would cut it
                    // short.
                    if (hi == 0 && lo == 0) {
                        *error = LineError(line, "a text cannot hold a NUL (use raw or Action)");
                        return false;
                    }
                    text += char(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default:
                    *error = LineError(line, std::string("unknown escape \\") + e);
                    return false;
                }
            }
            tokens->push_back({Token::Text, text, line});
        } else if (IsWordStart(c)) {
            size_t start = i;
            while (i < src.size() && IsWordChar(src[i])) ++i;
            tokens->push_back({Token::Word, src.substr(start, i - start), line});
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') {
            // Takes the first character unconditionally, then continues through letters and
            // digits. That keeps "1.5f", "-inf", "0x1F" and raw bytes such as "9F" each in one
            // token.
            size_t start = i++;
            while (i < src.size()) {
                char d = src[i];
                // A sign belongs to the number only right after an exponent letter, so "1e-5" is
                // one token. In "0x1e-5" the e is a hex digit, so the token ends before the minus.
                bool exponentSign = (d == '+' || d == '-') && (src[i - 1] == 'e' || src[i - 1] == 'E') &&
                                    !(i - start >= 2 && (src[start + 1] == 'x' || src[start + 1] == 'X'));
                if (IsWordChar(d) || d == '.' || exponentSign) {
                    ++i;
                } else {
                    break;
                }
            }
            tokens->push_back({Token::Number, src.substr(start, i - start), line});
        } else if (std::strchr("{}(),=:|", c)) {
            tokens->push_back({Token::Punct, std::string(1, c), line});
            ++i;
        } else {
            char buf[48];
            // The unsigned cast keeps a byte above 0x7F from being sign-extended and printed with
            // extra digits.
            std::snprintf(buf, sizeof buf, "unexpected character 0x%02X", static_cast<unsigned char>(c));
            *error = LineError(line, buf);
            return false;
        }
    }
    // The parser depends on this final token: Peek and Next stop on it instead of running off the
    // end.
    tokens->push_back({Token::EndOfText, "", line});
    return true;
}

// Decimal or 0x-hex integer with an optional sign; the whole text must be the number.
bool ParseInteger(const std::string& text, int64_t* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the sign or prefix for inputs such as "+" or "0x".
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        int d = HexValue(text[i]);
        if (d < 0 || d >= base) return false;
        v = v * base + d;
        // Checking after every digit also keeps the arithmetic in range: v is at most 32 bits
        // before it is multiplied by 16. Accepted values run from -4294967295 to 4294967295;
        // callers narrow this further.
        if (v > 0xFFFFFFFFLL) return false;
    }
    *value = negative ? -v : v;
    return true;
}

// Succeeds when strtod consumes the whole text. Empty input is refused separately, because there
// the end pointer would match without any number having been read.
bool ParseDouble(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool ParseRegisterWord(const std::string& text, int* reg) {
    if (text.size() < 2 || text[0] != 'r') return false;
    int64_t v;
    // ParseInteger would accept a hex prefix, so digits are checked first: "r12" is a register,
    // "r0x10" is not. Words such as "raw" also fail here and remain ordinary names.
    for (size_t i = 1; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    if (!ParseInteger(text.substr(1), &v) || v > 255) return false;
    *reg = int(v);
    return true;
}

// A jump whose label may be defined later in the text. ResolveFixups stores the label's address
// minus base in the field.
struct Fixup {
    size_t field;     // offset of the 16-bit field
    size_t base;      // address the offset counts from
    std::string label;
    int line;
};

// Parser and emitter in one. The parsing methods return false on failure, leave the message in
// error, and expect callers to return at once. Offsets into out are kept as indexes, not pointers,
// because the vector grows while they are held.
class Assembler {
public:
    Assembler(std::vector<Token> t, std::vector<uint8_t>* o) : tokens(std::move(t)), out(*o) {}

    bool Run(std::string* err) {
        // The order is required: fixups can be resolved only once the whole text has been parsed
        // and each label has an address.
        if (!ParseBody(false, 0) || !ResolveFixups()) {
            *err = error;
            return false;
        }
        return true;
    }

private:
    std::vector<Token> tokens;
    std::vector<uint8_t>& out;
    size_t pos = 0;
    std::string error;
    // Maps a label to its byte offset in the output. One map serves the whole listing, so a name
    // may not be reused even in another block.
    std::map<std::string, size_t> labels;
    std::vector<Fixup> fixups;
    int* registerUse = nullptr;  // highest register used by the function being assembled

    // Clamps to the last token, EndOfText, so looking ahead near the end needs no bounds check.
    const Token& Peek(size_t ahead = 0) const {
        size_t i = pos + ahead;
        return tokens[i < tokens.size() ? i : tokens.size() - 1];
    }
    // Never moves past EndOfText. The returned reference stays valid after further calls because
    // the token vector does not change during parsing.
    const Token& Next() {
        const Token& t = Peek();
        if (pos < tokens.size() - 1) ++pos;
        return t;
    }
    bool IsPunct(const Token& t, char c) const { return t.kind == Token::Punct && t.text[0] == c; }
    // A closing brace also ends an action, which allows a block written on one line. Nothing is
    // consumed, so ParseBody still sees the brace.
    bool AtLineEnd() const {
        const Token& t = Peek();
        return t.kind == Token::Newline || t.kind == Token::EndOfText || IsPunct(t, '}');
    }
    void SkipNewlines() {
        while (Peek().kind == Token::Newline) Next();
    }
    // Keeps the first message and ignores later ones, so the most specific error survives while
    // the calls unwind. Returning false lets callers fail in one statement.
    bool Fail(int line, const std::string& message) {
        if (error.empty()) error = LineError(line, message);
        return false;
    }
    bool Expect(char c, const char* what) {
        const Token& t = Peek();
        if (!IsPunct(t, c)) return Fail(t.line, std::string("expected ") + what);
        Next();
        return true;
    }

    void U8(uint32_t v) { out.push_back(uint8_t(v)); }
    // Low byte first: 0x1234 is written as 34 12.
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Str(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        U8(0);
    }
    // Overwrites two bytes that must already have been written as a placeholder. Callers check
    // that the value fits 16 bits.
    void Patch16(size_t at, uint32_t v) {
        out[at] = uint8_t(v & 0xFF);
        out[at + 1] = uint8_t(v >> 8);
    }
    // Closes an action begun with its length field at `field`.
    bool CloseLength(size_t field, int line) {
        // The length excludes the action code and the field itself: with the field at 1 and 8
        // bytes written, it is 8 - 1 - 2 = 5.
        size_t length = out.size() - field - 2;
        if (length > 0xFFFF) return Fail(line, "action longer than 65535 bytes");
        Patch16(field, uint32_t(length));
        return true;
    }
    // Does nothing outside a function with registers, where registerUse is null.
    void NoteRegister(int reg) {
        if (registerUse && reg > *registerUse) *registerUse = reg;
    }

    // Accepts an integer from min to max, both inclusive, and consumes the token only on success.
    // The output may already have been overwritten when it fails.
    bool IntegerOperand(int64_t min, int64_t max, const char* what, int64_t* v) {
        const Token& t = Peek();
        if (t.kind != Token::Number || !ParseInteger(t.text, v) || *v < min || *v > max)
            return Fail(t.line, std::string("expected ") + what);
        Next();
        return true;
    }
    bool TextOperand(std::string* s) {
        const Token& t = Peek();
        if (t.kind != Token::Text) return Fail(t.line, "expected a quoted text");
        *s = t.text;
        Next();
        return true;
    }
    // A name: a word or a quoted text.
    bool NameOperand(std::string* s) {
        const Token& t = Peek();
        if (t.kind != Token::Text && t.kind != Token::Word) return Fail(t.line, "expected a name");
        *s = t.text;
        Next();
        return true;
    }
    bool RegisterOperand(int* reg) {
        const Token& t = Peek();
        int64_t v;
        // The empty branch is intended: ParseRegisterWord has already stored the number. Both "r5"
        // and plain "5" are accepted.
        if (t.kind == Token::Word && ParseRegisterWord(t.text, reg)) {
        } else if (t.kind == Token::Number && ParseInteger(t.text, &v) && v >= 0 && v <= 255) {
            *reg = int(v);
        } else {
            return Fail(t.line, "expected a register (r0 to r255)");
        }
        Next();
        return true;
    }
    // NAME|NAME|0x10 ...
    template <size_t N>
    bool FlagsOperand(const FlagName (&names)[N], uint32_t max, uint32_t* flags) {
        *flags = 0;
        // Combines names and numbers with OR, so repeating a flag is harmless. After a '|' another
        // flag is required.
        for (;;) {
            const Token& t = Peek();
            int64_t v;
            bool found = false;
            if (t.kind == Token::Word) {
                for (const FlagName& f : names) {
                    if (t.text == f.name) {
                        *flags |= f.value;
                        found = true;
                    }
                }
                if (!found) return Fail(t.line, "unknown flag " + t.text);
            } else if (t.kind == Token::Number && ParseInteger(t.text, &v) && v >= 0 && v <= max) {
                *flags |= uint32_t(v);
            } else {
                return Fail(t.line, "expected flags");
            }
            Next();
            if (!IsPunct(Peek(), '|')) return true;
            Next();
        }
    }

    // Parses actions and labels until the end of the text, or until the closing brace when inner
    // is true. The brace is consumed here, so Block does not look for it. The depth check bounds
    // the recursion through Statement and Block.
    bool ParseBody(bool inner, int depth) {
        if (depth > kMaxNesting) return Fail(Peek().line, "blocks nested too deep");
        for (;;) {
            SkipNewlines();
            const Token& t = Peek();
            if (t.kind == Token::EndOfText) {
                if (inner) return Fail(t.line, "block not closed with '}'");
                return true;
            }
            if (IsPunct(t, '}')) {
                if (!inner) return Fail(t.line, "'}' without a block");
                Next();
                return true;
            }
            if (t.kind != Token::Word) return Fail(t.line, "expected an action name or a label, not '" + t.text + "'");
            // The colon is tested before the action name is looked up, so a label may share a name
            // with an action. An action may follow the label on the same line.
            if (IsPunct(Peek(1), ':')) {
                if (labels.count(t.text)) return Fail(t.line, "label " + t.text + " defined twice");
                // The label stands for the next byte to be written, which is the start of the
                // following action.
                labels[t.text] = out.size();
                Next();
                Next();
                continue;
            }
            if (!Statement(depth)) return false;
            if (!AtLineEnd()) return Fail(Peek().line, "unexpected '" + Peek().text + "' after the action");
        }
    }

    // Emits one action: its code, then, for codes that carry one, a 16-bit length and the
    // operands. Actions with blocks return from their own methods, because their length covers the
    // header but not the body.
    bool Statement(int depth) {
        const Token& head = Next();
        int line = head.line;
        std::string name = head.text;
        if (name == "raw") return Raw(line);
        if (name == "Action") return AnyAction(line);
        for (const auto& alias : kAliases)
            if (name == alias.first) name = alias.second;
        const ActionInfo* info = FindActionByName(name);
        if (!info) return Fail(line, "unknown action " + head.text);
        U8(info->code);
        // Codes below this limit are a single byte with neither length nor operands.
        if (info->code < kFirstActionWithLength) return true;
        size_t field = out.size();
        U16(0);
        int64_t v, w;
        std::string s;
        int reg;
        switch (info->operand) {
        case Op::None:
            break;
        case Op::Frame:
            if (!IntegerOperand(0, 0xFFFF, "a frame number (0 to 65535)", &v)) return false;
            U16(uint32_t(v));
            break;
        case Op::Text:
            if (!TextOperand(&s)) return false;
            Str(s);
            break;
        case Op::WaitForFrame:
            if (!IntegerOperand(0, 0xFFFF, "a frame number (0 to 65535)", &v) ||
                !IntegerOperand(0, 255, "a skip count (0 to 255)", &w))
                return false;
            U16(uint32_t(v));
            U8(uint32_t(w));
            break;
        case Op::Skip:
            if (!IntegerOperand(0, 255, "a skip count (0 to 255)", &v)) return false;
            U8(uint32_t(v));
            break;
        case Op::Byte:
            if (!IntegerOperand(0, 255, "a byte (0 to 255)", &v)) return false;
            U8(uint32_t(v));
            break;
        case Op::FrameByValue:
            if (!FrameByValue()) return false;
            break;
        case Op::Push:
            if (!PushItems()) return false;
            break;
        case Op::Register:
            if (!RegisterOperand(&reg)) return false;
            NoteRegister(reg);
            U8(uint32_t(reg));
            break;
        case Op::Constants: {
            // The count precedes the texts, so it is patched afterwards. For the texts "a" and "b"
            // the payload is 02 00 61 00 62 00, giving a length of 6.
            size_t countAt = out.size();
            U16(0);
            uint32_t count = 0;
            while (!AtLineEnd()) {
                if (!TextOperand(&s)) return false;
                Str(s);
                ++count;
            }
            if (count > 0xFFFF) return Fail(line, "more than 65535 constants");
            Patch16(countAt, count);
            break;
        }
        case Op::Url: {
            std::string window;
            if (!TextOperand(&s) || !TextOperand(&window)) return false;
            Str(s);
            Str(window);
            break;
        }
        case Op::UrlFlags: {
            uint32_t flags;
            if (!FlagsOperand(kUrlFlagNames, 255, &flags)) return false;
            U8(flags);
            break;
        }
        case Op::Branch:
            // Offsets count from the end of this action: field + 2 length bytes + 2 offset bytes.
            // Branch expects the placeholder to be the last two bytes written.
            U16(0);
            if (!Branch(field + 4)) return false;
            break;
        case Op::Function:
        case Op::FunctionWithRegisters:
            return Function(info->operand == Op::FunctionWithRegisters, field, line, depth);
        case Op::Try:
            return Try(field, line, depth);
        case Op::With:
            // The size field is the whole counted payload, so the length is closed at 2 before the
            // body is written after it.
            U16(0);
            if (!CloseLength(field, line)) return false;
            return Block(field + 2, line, depth);
        }
        return CloseLength(field, line);
    }

    // Copies hex digit pairs to the output with no length or check of their meaning. A token may
    // be a word or a number, depending on its first digit, and must hold whole bytes, so "9F00"
    // and "9F 00" give the same output.
    bool Raw(int line) {
        if (AtLineEnd()) return Fail(line, "raw needs hex bytes");
        while (!AtLineEnd()) {
            const Token& t = Next();
            if ((t.kind != Token::Word && t.kind != Token::Number) || t.text.size() % 2)
                return Fail(t.line, "expected hex bytes, not '" + t.text + "'");
            for (size_t i = 0; i < t.text.size(); i += 2) {
                int hi = HexValue(t.text[i]), lo = HexValue(t.text[i + 1]);
                if (hi < 0 || lo < 0) return Fail(t.line, "expected hex bytes, not '" + t.text + "'");
                U8(uint32_t(hi * 16 + lo));
            }
        }
        return true;
    }

    // Writes an action by numeric code with optional raw payload bytes. An explicit length is
    // stored as given and not compared with the bytes that follow, so a listing can express a
    // mismatch; without one the length is measured. The initial -1 means that none was given.
    bool AnyAction(int line) {
        int64_t code, length = -1;
        if (!IntegerOperand(0, 255, "an action code (0 to 255)", &code)) return false;
        U8(uint32_t(code));
        if (Peek().kind == Token::Word && Peek().text == "length") {
            Next();
            if (code < kFirstActionWithLength) return Fail(line, "an action below 0x80 has no length");
            if (!IntegerOperand(0, 0xFFFF, "a length (0 to 65535)", &length)) return false;
        }
        size_t field = out.size();
        if (code >= kFirstActionWithLength) U16(0);
        // Raw refuses an empty line, so it is called only when bytes are present; an action
        // without a payload is allowed.
        if (!AtLineEnd() && !Raw(line)) return false;
        if (code < kFirstActionWithLength) return true;
        if (length >= 0) {
            Patch16(field, uint32_t(length));
            return true;
        }
        return CloseLength(field, line);
    }

    // Bit 0 of the flag byte stands for Play and bit 1 says that a 16-bit bias follows. The words
    // may come in either order: "Play bias 5" gives 03 05 00.
    bool FrameByValue() {
        uint32_t flags = 0;
        int64_t bias = 0;
        while (!AtLineEnd()) {
            const Token& t = Peek();
            if (t.kind == Token::Word && t.text == "Play") {
                Next();
                flags |= 1;
            } else if (t.kind == Token::Word && t.text == "bias") {
                Next();
                if (!IntegerOperand(0, 0xFFFF, "a bias (0 to 65535)", &bias)) return false;
                flags |= 2;
            } else {
                return Fail(t.line, "expected Play or bias N");
            }
        }
        U8(flags);
        if (flags & 2) U16(uint32_t(bias));
        return true;
    }

    bool Branch(size_t base) {
        const Token& t = Peek();
        int64_t v;
        if (t.kind == Token::Word) {
            // A label is recorded even if it is already defined, so backward and forward jumps are
            // resolved by the same code. A number is used directly as the offset.
            fixups.push_back({out.size() - 2, base, t.text, t.line});
        } else if (t.kind == Token::Number && ParseInteger(t.text, &v) && v >= -32768 && v <= 32767) {
            Patch16(out.size() - 2, uint32_t(v) & 0xFFFF);
        } else {
            return Fail(t.line, "expected a label or an offset (-32768 to 32767)");
        }
        Next();
        return true;
    }

    bool ResolveFixups() {
        for (const Fixup& f : fixups) {
            auto it = labels.find(f.label);
            if (it == labels.end()) return Fail(f.line, "unknown label " + f.label);
            // For a jump whose code is at 10, the length field is at 11 and base is 15. A label at
            // 10 gives 10 - 15 = -5, stored as FB FF.
            int64_t offset = int64_t(it->second) - int64_t(f.base);
            if (offset < -32768 || offset > 32767) return Fail(f.line, "label " + f.label + " out of jump range");
            Patch16(f.field, uint32_t(offset) & 0xFFFF);
        }
        return true;
    }

    // "{ body }" whose byte count goes to the 16-bit field at sizeField.
    bool Block(size_t sizeField, int line, int depth) {
        // The opening brace may stand on a later line than the action that owns the block.
        SkipNewlines();
        if (!Expect('{', "'{'")) return false;
        size_t start = out.size();
        if (!ParseBody(true, depth + 1)) return false;
        // Includes nested actions and their bodies. The size field lies before start, so it is not
        // counted.
        size_t size = out.size() - start;
        if (size > 0xFFFF) return Fail(line, "block longer than 65535 bytes");
        Patch16(sizeField, uint32_t(size));
        return true;
    }

    // Writes the header in this order: name, parameter count, then for the register form the
    // register count and flags, then the parameters and the body size. The body comes after the
    // counted length. An omitted name is written as just its terminating zero.
    bool Function(bool withRegisters, size_t field, int line, int depth) {
        std::string name;
        if (!IsPunct(Peek(), '(') && !NameOperand(&name)) return false;
        Str(name);
        if (!Expect('(', "'(' and the parameters")) return false;
        std::vector<std::pair<int, std::string>> params;
        while (!IsPunct(Peek(), ')')) {
            if (!params.empty() && !Expect(',', "',' or ')'")) return false;
            int reg = 0;
            // The word is taken as a register only when '=' follows, so a parameter that is merely
            // called r1 keeps that name. Register 0 means that none was assigned.
            if (withRegisters && Peek().kind == Token::Word && IsPunct(Peek(1), '=')) {
                if (!RegisterOperand(&reg)) return false;
                Next();
            }
            std::string param;
            if (!NameOperand(&param)) return false;
            params.push_back({reg, param});
        }
        Next();
        if (params.size() > 0xFFFF) return Fail(line, "more than 65535 parameters");
        U16(uint32_t(params.size()));
        size_t registerCountAt = out.size();
        int64_t registerCount = -1;
        uint32_t flags = 0;
        if (withRegisters) {
            for (;;) {
                // Both clauses are optional and may come in either order. A register count given
                // here overrides the derived one, even when the body uses higher registers.
                const Token& t = Peek();
                if (t.kind == Token::Word && t.text == "registers") {
                    Next();
                    if (!IntegerOperand(0, 255, "a register count (0 to 255)", &registerCount)) return false;
                } else if (t.kind == Token::Word && t.text == "flags") {
                    Next();
                    if (!FlagsOperand(kFunctionFlagNames, 0xFFFF, &flags)) return false;
                } else {
                    break;
                }
            }
            // Placeholder for the register count, which can depend on the body and is stored after
            // it has been assembled.
            U8(0);
            U16(flags);
        }
        int highest = -1;
        for (const auto& p : params) {
            if (withRegisters) U8(uint32_t(p.first));
            // Register 0 marks a parameter without a register, so it must not raise the count.
            if (p.first > 0 && p.first > highest) highest = p.first;
            Str(p.second);
        }
        size_t bodyField = out.size();
        U16(0);
        if (!CloseLength(field, line)) return false;
        int* outer = registerUse;
        // Each register function counts its own registers. A function without registers sets null,
        // so uses inside it are not charged to the enclosing function. The outer pointer is
        // restored even on failure, because highest lives only in this call.
        registerUse = withRegisters ? &highest : nullptr;
        bool ok = Block(bodyField, line, depth);
        registerUse = outer;
        if (!ok) return false;
        if (withRegisters) {
            if (registerCount < 0) {
                int preloads = 0;
                for (uint32_t bit :
                     {kPreloadThis, kPreloadArguments, kPreloadSuper, kPreloadRoot, kPreloadParent, kPreloadGlobal})
                    if (flags & bit) ++preloads;
                // Preloaded values are counted as filling registers from 1 upward. With two
                // preload flags and r1 as the highest register used, highest becomes 2 and the
                // count 3.
                if (preloads > 0 && preloads > highest) highest = preloads;
                registerCount = highest < 0 ? 0 : highest + 1;
                // The count is stored in one byte, so using r255 without an explicit count is
                // refused: it would need 256.
                if (registerCount > 255) return Fail(line, "more than 255 registers");
            }
            out[registerCountAt] = uint8_t(registerCount);
        }
        return true;
    }

    // True, with the newlines before it consumed, when the next word is `word`.
    bool ClauseFollows(const char* word) {
        // Scans with a separate index. If the clause is absent, pos does not move, and the newline
        // still ends the try statement for ParseBody.
        size_t i = pos;
        while (i < tokens.size() && tokens[i].kind == Token::Newline) ++i;
        if (i >= tokens.size() || tokens[i].kind != Token::Word || tokens[i].text != word) return false;
        pos = i;
        return true;
    }

    bool Try(size_t field, int line, int depth) {
        // The header names the catch variable, which comes after the try body: look ahead.
        size_t i = pos;
        while (i < tokens.size() && tokens[i].kind == Token::Newline) ++i;
        // Finds the brace that closes the try body. Braces inside quoted texts are Text tokens and
        // do not affect the level. If the block is missing or unclosed, the scan stops harmlessly
        // and Block reports the error later.
        int level = 0;
        for (; i < tokens.size() && tokens[i].kind != Token::EndOfText; ++i) {
            if (IsPunct(tokens[i], '{')) ++level;
            if (IsPunct(tokens[i], '}') && --level == 0) break;
        }
        ++i;
        while (i < tokens.size() && tokens[i].kind == Token::Newline) ++i;
        bool hasCatch = i + 1 < tokens.size() && tokens[i].kind == Token::Word && tokens[i].text == "Catch";
        int catchRegister = -1;
        std::string catchName;
        if (hasCatch) {
            const Token& c = tokens[i + 1];
            // An unquoted word such as r3 selects a register; quoting it makes it a variable name.
            if (c.kind == Token::Word && ParseRegisterWord(c.text, &catchRegister)) {
            } else if (c.kind == Token::Word || c.kind == Token::Text) {
                catchName = c.text;
            } else {
                return Fail(c.line, "Catch needs a name or a register");
            }
        }
        size_t flagsAt = out.size();
        U8(0);
        // Three 16-bit sizes for the try, catch and finally bodies, at sizes, sizes + 2 and sizes
        // + 4. An absent clause leaves its size at zero.
        size_t sizes = out.size();
        U16(0);
        U16(0);
        U16(0);
        // This slot holds either one register byte or a terminated name, and flag 4 tells them
        // apart. Without a catch clause, an empty name is written.
        if (catchRegister >= 0) {
            U8(uint32_t(catchRegister));
            NoteRegister(catchRegister);
        } else {
            Str(catchName);
        }
        // The length covers the header alone; with a register that is 1 flag byte + 6 size bytes +
        // 1 register byte = 8.
        if (!CloseLength(field, line)) return false;
        if (!Block(sizes, line, depth)) return false;
        uint32_t flags = catchRegister >= 0 ? 4 : 0;
        if (ClauseFollows("Catch")) {
            // Skips the keyword and the variable, which the look-ahead has already checked and
            // written to the header.
            Next();
            Next();
            flags |= 1;
            if (!Block(sizes + 2, line, depth)) return false;
        }
        if (ClauseFollows("Finally")) {
            Next();
            flags |= 2;
            if (!Block(sizes + 4, line, depth)) return false;
        }
        out[flagsAt] = uint8_t(flags);
        return true;
    }

    bool PushItems() {
        while (!AtLineEnd()) {
            if (!PushItem()) return false;
        }
        return true;
    }

    // Writes one value as a type byte followed by its data. The spelling selects the type, so
    // several values of different types can share one action.
    bool PushItem() {
        const Token& t = Next();
        int64_t v;
        double d;
        int reg;
        if (t.kind == Token::Text) {
            U8(0);
            Str(t.text);
            return true;
        }
        if (t.kind == Token::Word) {
            const std::string& w = t.text;
            if (w == "null") return U8(2), true;
            if (w == "undefined") return U8(3), true;
            if (w == "true" || w == "false") {
                U8(5);
                U8(w == "true");
                return true;
            }
            if (w == "inf" || w == "nan") return PushDouble(w == "inf" ? HUGE_VAL : std::nan("")), true;
            if (ParseRegisterWord(w, &reg)) {
                NoteRegister(reg);
                U8(4);
                U8(uint32_t(reg));
                return true;
            }
            // A constant index takes the short form when it fits a byte: "c5" gives 08 05, while
            // "c300" gives 09 2C 01. The "cw" prefix forces the 16-bit form, so "cw5" gives 09 05
            // 00.
            bool wide = w.size() > 2 && w[0] == 'c' && w[1] == 'w';
            if (w.size() > 1 && w[0] == 'c') {
                std::string digits = w.substr(wide ? 2 : 1);
                bool allDigits = !digits.empty();
                // Requiring plain digits lets other words starting with c fall through to the
                // unknown-item error, and refuses a hex prefix.
                for (char c : digits) allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
                if (allDigits) {
                    if (!ParseInteger(digits, &v) || v > 0xFFFF) return Fail(t.line, "constant index above 65535");
                    if (wide || v > 255) {
                        U8(9);
                        U16(uint32_t(v));
                    } else {
                        U8(8);
                        U8(uint32_t(v));
                    }
                    return true;
                }
            }
            // These forms spell out raw bits, which can express patterns that a decimal number
            // cannot, such as a particular NaN. The type form writes a bare type byte with no data
            // after it.
            if ((w == "float" || w == "double" || w == "type") && IsPunct(Peek(), '(')) {
                Next();
                const Token& n = Next();
                if (n.kind != Token::Number) return Fail(n.line, "expected a number in " + w + "(...)");
                if (w == "double") {
                    // 64 bits do not fit ParseInteger's range: the hex text is read here.
                    uint64_t bits = 0;
                    const std::string& h = n.text;
                    // The prefix plus 1 to 16 digits makes 3 to 18 characters; the upper limit
                    // also keeps bits from overflowing.
                    if (h.size() < 3 || h.size() > 18 || h[0] != '0' || (h[1] != 'x' && h[1] != 'X'))
                        return Fail(n.line, "double(...) takes 0x and up to 16 hex digits");
                    for (size_t i = 2; i < h.size(); ++i) {
                        if (HexValue(h[i]) < 0) return Fail(n.line, "double(...) takes 0x and up to 16 hex digits");
                        bits = bits * 16 + uint64_t(HexValue(h[i]));
                    }
                    U8(6);
                    U32(uint32_t(bits >> 32));
                    U32(uint32_t(bits));
                } else if (!ParseInteger(n.text, &v) || v < 0) {
                    return Fail(n.line, "expected a number in " + w + "(...)");
                } else if (w == "float") {
                    U8(1);
                    U32(uint32_t(v));
                } else {
                    if (v > 255) return Fail(n.line, "type(...) takes a byte");
                    U8(uint32_t(v));
                }
                return Expect(')', "')'");
            }
            return Fail(t.line, "unknown push item " + w);
        }
        if (t.kind == Token::Number) {
            const std::string& n = t.text;
            // Hex is recognised first because its digits include e and f: 0x1F must not be read as
            // a float with a suffix. Likewise, "-inf" ends in f but is a double.
            bool hex = n.find("0x") != std::string::npos || n.find("0X") != std::string::npos;
            bool infinity = n.size() >= 3 && n.compare(n.size() - 3, 3, "inf") == 0;
            if (!hex && !infinity && (n.back() == 'f' || n.back() == 'F')) {
                if (!ParseDouble(n.substr(0, n.size() - 1), &d)) return Fail(t.line, "bad float " + n);
                float f = float(d);
                uint32_t bits;
                // Copies the bit pattern instead of converting the value: 1.5f becomes the bytes
                // 00 00 C0 3F after its type byte.
                std::memcpy(&bits, &f, 4);
                U8(1);
                U32(bits);
                return true;
            }
            // A point, an exponent, or the letters of inf and nan select a double, so "1.0" and
            // "1" are pushed as different types.
            if (!hex && n.find_first_of(".eEin") != std::string::npos) {
                if (!ParseDouble(n, &d)) return Fail(t.line, "bad double " + n);
                PushDouble(d);
                return true;
            }
            // Decimal input must fit a signed 32-bit integer. Hex may go up to 0xFFFFFFFF and is
            // taken as a bit pattern, so that value and -1 produce the same bytes.
            if (!ParseInteger(n, &v) || (!hex && (v < INT32_MIN || v > INT32_MAX)) || (hex && v < INT32_MIN))
                return Fail(t.line, "bad integer " + n + " (32 bits)");
            U8(7);
            U32(uint32_t(v));
            return true;
        }
        return Fail(t.line, "unexpected '" + t.text + "' in PushValues");
    }

    // The two 32-bit halves are swapped relative to a plain little-endian double, while each half
    // is itself little-endian. The value 1.0 therefore gives 00 00 F0 3F 00 00 00 00 after the
    // type byte.
    void PushDouble(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        U8(6);
        U32(uint32_t(bits >> 32));  // high half first
        U32(uint32_t(bits));
    }
};

}  // namespace

// FlagsOperand takes its entry count from the array type and compares each name, so the order of
// entries does not matter.
const FlagName kFunctionFlagNames[9] = {
    {kPreloadThis, "PreloadThis"},
    {kSuppressThis, "SuppressThis"},
    {kPreloadArguments, "PreloadArguments"},
    {kSuppressArguments, "SuppressArguments"},
    {kPreloadSuper, "PreloadSuper"},
    {kSuppressSuper, "SuppressSuper"},
    {kPreloadRoot, "PreloadRoot"},
    {kPreloadParent, "PreloadParent"},
    {kPreloadGlobal, "PreloadGlobal"},
};

const FlagName kUrlFlagNames[4] = {
    {kUrlMethodGet, "Get"},
    {kUrlMethodPost, "Post"},
    {kUrlLoadClip, "LoadClip"},
    {kUrlLoadVariables, "LoadVariables"},
};

// On failure the output is empty and error holds one message with a line number. On success error
// is left untouched, so callers must test the return value.
bool ActionAssembler::Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    std::vector<Token> tokens;
    if (!Tokenize(text, &tokens, error)) return false;
    Assembler a(std::move(tokens), out);
    if (!a.Run(error)) {
        out->clear();
        return false;
    }
    return true;
}

// For listings that are expected to be correct: an error is printed and the process aborts, so a
// returned vector is a complete result.
std::vector<uint8_t> ActionAssembler::AssembleOrDie(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!Assemble(text, &bytes, &error)) {
        std::fprintf(stderr, "ActionAssembler: %s\n", error.c_str());
        std::abort();
    }
    return bytes;
}
