#pragma once
// The texts of style sheets: rules of selectors and declarations, lists of font
// families and colour texts. Texts are UTF-8; the parser works on bytes, as every
// character it looks for is ASCII.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct StyleRule {
    std::vector<std::string> selectors;
    // Names in their script form ("font-family" becomes "fontFamily"), values as written.
    std::vector<std::pair<std::string, std::string>> declarations;
};

// At most this many selectors share one rule.
constexpr size_t kMaxRuleSelectors = 16;

// The rules of a style text; false when it is malformed (the rules read before the
// fault are kept in *rules). Comments between declarations are skipped from version 8.
bool ParseStyleText(const std::string& text, int version, std::vector<StyleRule>* rules);
// A property name in its script form: "-x" becomes "X" for ASCII letters.
std::string ScriptPropertyName(const std::string& name);
// A comma-separated list of font families with the generic names mapped to the device
// font names ("sans-serif" to "_sans", "serif" to "_serif", "mono" to "_typewriter").
std::string MapFontFamilies(const std::string& list);
// "#" and exactly six hexadecimal digits; false for anything else.
bool ParseColorText(const std::string& text, uint32_t* color);
