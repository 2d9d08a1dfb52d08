/*
 * Turns script text into timed input events and back into lines. ParseInputScript cuts the text
 * into lines and gives each one that is no comment to a LineParser, which finds the event's name
 * in kEvents and reads the arguments that row calls for. Faults travel up as strings, an empty one
 * meaning success, and the first fault ends the parse with the caller's events untouched.
 * InputEventText takes its names from the same table and writes the arguments in the order the
 * parser reads them.
 */
#include "input-lib/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "foundation/Encodings.h"

namespace {

using Kind = InputEvent::Kind;

// An event's name and what follows it: a position (required or optional), a wheel
// delta, or a key code with an optional character.
enum class Arguments { kNone, kPosition, kOptionalPosition, kDelta, kKey, kKeyAndCharacter, kSize, kQuotedText };

// One row of the grammar: the parser goes from name to kind and arguments, the writer from kind to
// name.
struct EventSyntax {
    const char* name;
    Kind kind;
    Arguments arguments;
    // Completes the message "expected "frame N ..."" in ReadArguments.
    const char* usage;
};

// Each Kind has one row here. A new Kind needs its own, or the writer would call it "move", and
// its arguments need a case in ReadArguments and, unless they are a position, in InputEventText.
const EventSyntax kEvents[] = {
    {"move", Kind::kMove, Arguments::kPosition, "move X Y"},
    {"down", Kind::kDown, Arguments::kOptionalPosition, "down [X Y]"},
    {"up", Kind::kUp, Arguments::kOptionalPosition, "up [X Y]"},
    {"double-click", Kind::kDoubleClick, Arguments::kPosition, "double-click X Y"},
    {"right-click", Kind::kRightClick, Arguments::kPosition, "right-click X Y"},
    {"wheel", Kind::kWheel, Arguments::kDelta, "wheel DELTA"},
    {"leave", Kind::kLeave, Arguments::kNone, "leave"},
    {"key-down", Kind::kKeyDown, Arguments::kKeyAndCharacter, "key-down CODE [CHAR] [shift] [control]"},
    {"key-up", Kind::kKeyUp, Arguments::kKey, "key-up CODE"},
    {"resize", Kind::kResize, Arguments::kSize, "resize W H"},
    {"focus-out", Kind::kFocusOut, Arguments::kNone, "focus-out"},
    {"focus-in", Kind::kFocusIn, Arguments::kNone, "focus-in"},
    {"text", Kind::kText, Arguments::kQuotedText, "text \"TEXT\""},
};

constexpr const char* kShiftWord = "shift";
constexpr const char* kControlWord = "control";

// Names match whole and in the same case; null tells Parse the event is unknown.
const EventSyntax* SyntaxOf(std::string_view name) {
    for (const EventSyntax& s : kEvents)
        if (name == s.name) return &s;
    return nullptr;
}

const EventSyntax& SyntaxOf(Kind kind) {
    for (const EventSyntax& s : kEvents)
        if (s.kind == kind) return s;
    // Reached only by a kind that has no row.
    return kEvents[0];
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The pieces are views into the line, not copies, so the line's storage must outlive them;
// ReadArguments also relies on this to find a token's place in the line.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) at++;
        size_t end = at;
        while (end < line.size() && !IsBlank(line[end])) end++;
        // Blanks at the end of the line leave end equal to at, which adds no empty token.
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

// A whole decimal number from min to max, nothing else in the token.
bool ReadNumber(std::string_view token, int64_t min, int64_t max, int64_t* out) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars stops at the first character that is no digit, so "12x" fails on the end pointer,
    // and a number beyond 64 bits fails on the error code. It takes a minus sign but neither a
    // plus sign nor leading blanks. On failure *out keeps its old value.
    if (error != std::errc() || end != token.data() + token.size() || value < min || value > max) return false;
    *out = value;
    return true;
}

std::string OutOfRange(const char* what, int64_t min, int64_t max) {
    char text[96];
    std::snprintf(text, sizeof text, "%s is no whole number from %lld to %lld", what, static_cast<long long>(min),
                  static_cast<long long>(max));
    return text;
}

// One printable character in well-formed UTF-8.
bool ReadCharacter(std::string_view token, uint32_t* out) {
    char16_t unit = 0;
    const int length = DecodeUtf8CharBounded(token.data(), token.data() + token.size(), &unit);
    // The character has to fill the token: "ab" decodes to a with length 1, but the token has 2
    // bytes.
    if (length <= 0 || size_t(length) != token.size()) return false;
    if (!IsInputCharacter(unit)) return false;
    // The decoder takes what it is given; only the shortest form reads back the same.
    char again[3];
    // Three bytes hold any 16-bit unit. The bytes C1 81, for instance, carry the bits of 0x41,
    // which is written back as the single byte 41 and so does not match.
    const int written = EncodeUtf8Unit(unit, again, again + sizeof again);
    if (std::string_view(again, size_t(written)) != token) return false;
    *out = unit;
    return true;
}

// Parses one line into the event it is given. It keeps only views and a reference, so both must
// outlive it, and a failed parse can leave the event partly filled.
class LineParser {
public:
    LineParser(std::string_view line, InputEvent* event) : line(line), tokens(Tokens(line)), event(*event) {}

    // Empty when the line is the event.
    std::string Parse() {
        if (tokens.empty() || tokens[0] != "frame") return "expected \"frame N EVENT\"";
        int64_t frame = 0;
        // The size is tested first, as tokens[1] may not exist. The range check also makes the
        // narrowing to 32 bits below lossless.
        if (tokens.size() < 2 || !ReadNumber(tokens[1], 1, InputEvent::kMaxFrame, &frame))
            return OutOfRange("the frame", 1, InputEvent::kMaxFrame);
        event.frame = int32_t(frame);
        if (tokens.size() < 3) return "the event is missing after the frame";
        const EventSyntax* syntax = SyntaxOf(tokens[2]);
        if (!syntax) return "unknown event \"" + std::string(tokens[2]) + "\"";
        event.kind = syntax->kind;
        // The count leaves out "frame", the number and the name: "frame 3 move 10 20" has 5 tokens
        // and so 2 arguments.
        return ReadArguments(*syntax, tokens.size() - 3);
    }

private:
    // Has no bounds check: callers compare the index with the argument count first.
    std::string_view Argument(size_t index) const { return tokens[3 + index]; }

    std::string ReadArguments(const EventSyntax& syntax, size_t count) {
        const std::string usage = std::string("expected \"frame N ") + syntax.usage + "\"";
        switch (syntax.arguments) {
            case Arguments::kNone: return count == 0 ? "" : usage;
            case Arguments::kPosition: return count == 2 ? ReadPosition() : usage;
            // Without a position hasPosition stays false, which stands for the place where the
            // pointer is.
            case Arguments::kOptionalPosition: return count == 0 ? "" : count == 2 ? ReadPosition() : usage;
            case Arguments::kDelta: return count == 1 ? ReadDelta() : usage;
            case Arguments::kKey: return count == 1 ? ReadKeyCode() : usage;
            case Arguments::kKeyAndCharacter:
                // At least the key code, at most the code, a character, shift and control.
                if (count < 1 || count > 4) return usage;
                if (std::string fault = ReadKeyCode(); !fault.empty()) return fault;
                return ReadKeyExtras(count - 1, usage);
            // The tokens have lost the blanks between them, so the quoted text is read from the
            // line itself, starting right after the name. In: frame 2 text "a  b" the name ends at
            // offset 12, and both blanks inside the quotes survive.
            case Arguments::kQuotedText: {
                const std::string_view name = tokens[2];
                return ReadQuotedText(line.substr(size_t(name.data() + name.size() - line.data())));
            }
            case Arguments::kSize: return count == 2 ? ReadSize() : usage;
        }
        return usage;
    }

    std::string ReadPosition() {
        int64_t x = 0, y = 0;
        const int64_t limit = InputEvent::kMaxCoordinate;
        // Both numbers must be good before the event is touched, so hasPosition is never set with
        // half a position.
        if (!ReadNumber(Argument(0), -limit, limit, &x) || !ReadNumber(Argument(1), -limit, limit, &y))
            return OutOfRange("a coordinate", -limit, limit);
        event.hasPosition = true;
        event.x = int32_t(x);
        event.y = int32_t(y);
        return "";
    }

    std::string ReadSize() {
        int64_t width = 0, height = 0;
        const int64_t limit = InputEvent::kMaxWindowSize;
        if (!ReadNumber(Argument(0), 1, limit, &width) || !ReadNumber(Argument(1), 1, limit, &height))
            return OutOfRange("a window size", 1, limit);
        event.width = int32_t(width);
        event.height = int32_t(height);
        return "";
    }

    std::string ReadDelta() {
        int64_t delta = 0;
        // Zero is within the range and has to be refused separately.
        if (!ReadNumber(Argument(0), INT32_MIN, INT32_MAX, &delta) || delta == 0)
            return "the wheel delta is no whole number other than 0";
        event.delta = int32_t(delta);
        return "";
    }

    std::string ReadKeyCode() {
        int64_t code = 0;
        if (!ReadNumber(Argument(0), 1, InputEvent::kMaxKeyCode, &code))
            return OutOfRange("the key code", 1, InputEvent::kMaxKeyCode);
        event.keyCode = uint32_t(code);
        return "";
    }

    // The optional character, then shift and control, in that order.
    std::string ReadKeyExtras(size_t count, const std::string& usage) {
        // Argument 0 is the key code, so the extras are arguments 1 to count, and at ends as count
        // + 1 when all are used. For "key-down 65 A shift" count is 2 and at goes 1, 2, 3. For
        // "control shift" at stops at 2, because shift is looked for before control, and the usage
        // is returned.
        size_t at = 1;
        // The two words are longer than one character, so they can be told from a typed character
        // and leave it at 0.
        if (count > 0 && Argument(at) != kShiftWord && Argument(at) != kControlWord) {
            if (!ReadCharacter(Argument(at), &event.character)) return "the character is not one printable character";
            at++;
        }
        if (at <= count && Argument(at) == kShiftWord) {
            event.shift = true;
            at++;
        }
        if (at <= count && Argument(at) == kControlWord) {
            event.control = true;
            at++;
        }
        return at == count + 1 ? "" : usage;
    }

    // Blanks, a quoted text with its escapes, blanks.
    std::string ReadQuotedText(std::string_view rest) {
        const char* usage = "expected \"frame N text \\\"TEXT\\\"\"";
        size_t at = rest.find_first_not_of(" \t");
        if (at == std::string_view::npos || rest[at] != '"') return usage;
        std::string text;
        for (at++; at < rest.size() && rest[at] != '"'; at++) {
            // A backslash escapes only a quote or another backslash; before anything else it stays
            // in the text as itself. Stepping over it here also keeps an escaped quote from ending
            // the loop.
            if (rest[at] == '\\' && at + 1 < rest.size() && (rest[at + 1] == '"' || rest[at + 1] == '\\')) at++;
            text.push_back(rest[at]);
        }
        // Running off the end means the closing quote is missing; after it only blanks may follow.
        if (at >= rest.size() || rest.find_first_not_of(" \t", at + 1) != std::string_view::npos) return usage;
        // The limit counts UTF-8 bytes after the escapes are resolved.
        if (text.empty() || text.size() > InputEvent::kMaxTextBytes) return "the text is empty or too long";
        for (size_t i = 0; i < text.size();) {
            char16_t unit = 0;
            const int length = DecodeUtf8CharBounded(text.data() + i, text.data() + text.size(), &unit);
            char again[3];
            const int written = length > 0 ? EncodeUtf8Unit(unit, again, again + sizeof again) : 0;
            // Space needs its own exception because IsInputCharacter starts at 0x21; a tab is
            // refused. Comparing the re-encoded bytes refuses longer forms, as in ReadCharacter.
            if (length <= 0 || (unit != ' ' && !IsInputCharacter(unit)) ||
                std::string_view(again, size_t(written)) != std::string_view(text).substr(i, size_t(length)))
                return "the text holds a character that cannot be typed";
            i += size_t(length);
        }
        event.text = std::move(text);
        return "";
    }

    std::string_view line;
    std::vector<std::string_view> tokens;
    InputEvent& event;
};

// Blank lines count as comments too, so LineParser gets only lines with at least one token.
bool IsComment(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

}  // namespace

bool IsInputCharacter(uint32_t c) {
    constexpr uint32_t kDelete = 0x7F, kLastControl = 0x9F;  // the second control block follows Delete
    constexpr uint32_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;
    if (c < InputEvent::kFirstCharacter || c > InputEvent::kLastCharacter) return false;
    // The range from 0x7F to 0x9F is refused as a whole, Delete included.
    if (c >= kDelete && c <= kLastControl) return false;
    // A surrogate is half of a pair, while an event's character is a single 16-bit unit.
    return c < kFirstSurrogate || c > kLastSurrogate;
}

bool ParseInputScript(std::string_view text, std::vector<InputEvent>* events, InputScriptError* error) {
    std::vector<InputEvent> parsed;
    int32_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // For a last line without a newline this is one past the size, which ends the loop; a
        // newline at the very end starts no further line.
        at = end + 1;
        // Comments and blank lines are counted as well, so the number in an error is the line's
        // place in the text.
        number++;
        // Lines may end in CR LF; a CR left in place would become part of the last token.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (IsComment(line)) continue;
        InputEvent event;
        std::string fault = LineParser(line, &event).Parse();
        if (!fault.empty()) {
            *error = InputScriptError{number, std::move(fault)};
            return false;
        }
        parsed.push_back(event);
    }
    // The sort must be stable: a down and an up in the same frame have to stay in the order
    // written.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    *events = std::move(parsed);
    return true;
}

std::string InputEventText(const InputEvent& event) {
    std::string out = "frame " + std::to_string(event.frame) + " " + SyntaxOf(event.kind).name;
    auto add = [&out](int64_t n) { out += " " + std::to_string(n); };
    switch (event.kind) {
        case Kind::kWheel: add(event.delta); break;
        case Kind::kKeyUp: add(event.keyCode); break;
        case Kind::kKeyDown: {
            add(event.keyCode);
            char utf8[3];
            // Character 0 means the key types nothing, so no token is written for it.
            const int length = event.character ? EncodeUtf8Unit(char16_t(event.character), utf8, utf8 + sizeof utf8) : 0;
            if (length > 0) out += " " + std::string(utf8, size_t(length));
            // Shift goes before control, the only order ReadKeyExtras accepts.
            if (event.shift) out += std::string(" ") + kShiftWord;
            if (event.control) out += std::string(" ") + kControlWord;
            break;
        }
        case Kind::kText: {
            out += " \"";
            for (char c : event.text) {
                // Escapes exactly the two characters that ReadQuotedText resolves.
                if (c == '"' || c == '\\') out.push_back('\\');
                out.push_back(c);
            }
            out += "\"";
            break;
        }
        case Kind::kResize:
            add(event.width);
            add(event.height);
            break;
        case Kind::kLeave:
        case Kind::kFocusOut:
        case Kind::kFocusIn: break;
        // The pointer kinds: a down or up without a position is written bare and reads back the
        // same way.
        default:
            if (event.hasPosition) {
                add(event.x);
                add(event.y);
            }
    }
    return out;
}
