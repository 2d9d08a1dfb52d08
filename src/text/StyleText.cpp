/*
 * Parses style sheet text into rules and converts the names and values found in it. StyleReader
 * makes one forward pass, alternating between a selector list and its declaration block, and stops
 * at the first fault with the earlier rules already stored. Declaration names go through
 * ScriptPropertyName on the way, while values stay as written. Font lists and colours are read by
 * separate functions that callers apply to those values.
 */
#include "text/StyleText.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

// Comments inside declarations are skipped from this version; before it, only spaces.
constexpr int kDeclarationCommentsVersion = 8;
constexpr size_t kColorDigits = 6;

bool IsStyleSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keeps a reference to the text, which must outlive the reader. The position moves forward and
// does not pass the end.
class StyleReader {
public:
    StyleReader(const std::string& text, int version) : text(text), version(version) {}

    bool Parse(std::vector<StyleRule>* rules) {
        while (!AtEnd()) {
            StyleRule rule;
            const Step step = ReadSelectors(&rule);
            if (step == Step::kError) return false;
            if (step == Step::kEndOfText) {
                // A text ending after a comma, such as "p,", still gives a rule for "p" with no
                // declarations, and parsing succeeds.
                if (!rule.selectors.empty()) rules->push_back(std::move(rule));
                return true;
            }
            const bool ok = ReadDeclarations(&rule);
            // Stored before the result is checked, so declarations read before a fault are kept. A
            // fault among the selectors drops the rule.
            rules->push_back(std::move(rule));
            if (!ok) return false;
        }
        return true;
    }

private:
    enum class Step { kDeclarations, kEndOfText, kError };

    bool AtEnd() const { return at >= text.size(); }
    char Peek() const { return AtEnd() ? '\0' : text[at]; }

    void SkipSpace() {
        while (!AtEnd() && IsStyleSpace(text[at])) ++at;
    }

    // Spaces, then comments for as long as spaces follow them.
    void SkipSpaceAndComments() {
        for (;;) {
            SkipSpace();
            // At the end of the text this compares an empty piece and returns. An unclosed comment
            // runs to the end.
            if (text.compare(at, 2, "/*") != 0) return;
            const size_t close = text.find("*/", at + 2);
            at = close == std::string::npos ? text.size() : close + 2;
            // A second comment directly after the first, with no space between, is not skipped and
            // is read as text.
            if (AtEnd() || !IsStyleSpace(text[at])) return;
        }
    }

    // Runs to the first of the stop characters (or the end).
    std::string ReadUntil(const char* stops, bool stopAtSpace) {
        const size_t start = at;
        while (!AtEnd() && !std::strchr(stops, text[at]) && !(stopAtSpace && IsStyleSpace(text[at]))) ++at;
        return text.substr(start, at - start);
    }

    Step ReadSelectors(StyleRule* rule) {
        for (;;) {
            SkipSpaceAndComments();
            const std::string selector = ReadUntil("{,", true);
            // A selector cut off by the end of the text is a fault; nothing left to read is a
            // normal end.
            if (AtEnd()) return selector.empty() ? Step::kEndOfText : Step::kError;
            if (rule->selectors.size() == kMaxRuleSelectors) return Step::kError;
            rule->selectors.push_back(selector);
            SkipSpaceAndComments();
            if (Peek() == '{') {
                ++at;
                return Step::kDeclarations;
            }
            // A space ends a selector, so "p b {" fails here at "b".
            if (Peek() != ',') return Step::kError;
            ++at;
            if (AtEnd()) return Step::kEndOfText;
        }
    }

    void SkipBeforeDeclaration() {
        // Before version 8 a comment here is taken as part of the property name.
        if (version >= kDeclarationCommentsVersion) SkipSpaceAndComments();
        else SkipSpace();
    }

    // False on a fault; true when the rule ended, or the text did.
    bool ReadDeclarations(StyleRule* rule) {
        for (;;) {
            // Text ending right after "{" or ";" closes the rule, but ending after further spaces
            // is a fault below.
            if (AtEnd()) return true;
            if (Peek() == '}') {
                ++at;
                return true;
            }
            SkipBeforeDeclaration();
            if (AtEnd()) return false;
            // Before version 8 a "}" reached here is not accepted: "{}" is a valid block and "{ }"
            // is not.
            if (Peek() == '}' && version >= kDeclarationCommentsVersion) {
                ++at;
                return true;
            }
            const std::string name = ReadUntil(":", true);
            SkipSpaceAndComments();
            if (Peek() != ':') return false;
            ++at;
            SkipSpaceAndComments();
            if (AtEnd()) return false;
            // A line break ends a value as a semicolon does, so a value cannot span lines. Spaces
            // around it on the line may remain and are kept.
            const std::string value = ReadUntil("};\n\r", false);
            if (AtEnd()) return false;
            rule->declarations.emplace_back(ScriptPropertyName(name), value);
            if (Peek() == ';') {
                ++at;
                // Comments after a semicolon are skipped in every version.
                SkipSpaceAndComments();
            }
        }
    }

    const std::string& text;
    const int version;
    size_t at = 0;
};

std::string TrimLeft(const std::string& s, size_t from) {
    while (from < s.size() && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
    return s.substr(from);
}

}  // namespace

bool ParseStyleText(const std::string& text, int version, std::vector<StyleRule>* rules) {
    return StyleReader(text, version).Parse(rules);
}

std::string ScriptPropertyName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // A hyphen at the very end has nothing to raise and is kept. "margin-left" becomes
        // "marginLeft".
        if (name[i] == '-' && i + 1 < name.size()) {
            out.push_back(char(std::toupper(static_cast<unsigned char>(name[++i]))));
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

std::string MapFontFamilies(const std::string& list) {
    static const std::pair<const char*, const char*> kGeneric[] = {
        {"sans-serif", "_sans"}, {"serif", "_serif"}, {"mono", "_typewriter"}};
    std::vector<std::string> names;
    size_t at = 0;
    while (at < list.size()) {
        const std::string rest = TrimLeft(list, at);
        // The length of what remains gives the position after the leading spaces.
        at = list.size() - rest.size();
        std::string entry;
        if (!rest.empty() && rest[0] == '"') {
            const size_t close = list.find('"', at + 1);
            // Without a closing quote the name takes the rest of the list.
            entry = list.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? list.size() : close + 1;
            while (at < list.size() && std::isspace(static_cast<unsigned char>(list[at]))) ++at;
            // After a quoted name only a comma or the end may follow.
            if (at < list.size() && list[at] != ',') break;
            // May step one past the end, which the loop condition allows for.
            ++at;
        } else {
            const size_t comma = list.find(',', at);
            entry = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            at = comma == std::string::npos ? list.size() : comma + 1;
        }
        // Empty entries are dropped, so doubled commas leave no gap.
        if (entry.empty()) continue;
        // Quoted names are mapped too. "Arial, sans-serif" becomes "Arial,_sans".
        for (const auto& [generic, device] : kGeneric)
            if (strcasecmp(entry.c_str(), generic) == 0) entry = device;
        names.push_back(entry);
    }
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) joined += (i ? "," : "") + names[i];
    return joined;
}

bool ParseColorText(const std::string& text, uint32_t* color) {
    if (text.size() != 1 + kColorDigits || text[0] != '#') return false;
    // Collected apart, so *color is untouched on failure. "#FF8000" gives 0xFF8000, the first
    // digit pair highest.
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        value = value * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    *color = value;
    return true;
}
