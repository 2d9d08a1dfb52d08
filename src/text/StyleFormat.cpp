/*
 * Builds a text format record from a style's name and value pairs. Each value is trimmed and
 * passed by property name to a setter, which writes the field and then marks it defined. A value
 * that cannot be read leaves both alone, so the record's defined bits tell which properties the
 * style really set. Display is the exception: it has no bit and takes a default.
 */
#include "text/StyleFormat.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/NumberText.h"
#include "text/StyleText.h"

namespace {

using R = TextFormatRecord;

bool IsStyleSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Values keep the spaces the style text had around them; reading ignores them.
std::string Trimmed(const std::string& value) {
    size_t begin = 0, end = value.size();
    while (begin < end && IsStyleSpace(value[begin])) ++begin;
    while (end > begin && IsStyleSpace(value[end - 1])) --end;
    return value.substr(begin, end - begin);
}

bool Is(const std::string& value, const char* name) { return strcasecmp(value.c_str(), name) == 0; }

// The leading whole number of a value such as "12px".
bool WholeNumber(const std::string& value, int32_t* out) { return ParseInteger(value.c_str(), out, 10, false); }

// A switch a value turns on or off by one of two names.
void SetSwitch(const std::string& value, const char* on, const char* off, uint32_t bit, int32_t* slot, R* record) {
    // With neither name the slot and its bit keep what an earlier declaration gave them.
    if (Is(value, on)) *slot = 1;
    else if (Is(value, off)) *slot = 0;
    else return;
    record->Define(bit);
}

// Values below the minimum are raised, not refused: a margin of -5 becomes 0 and counts as
// defined. INT32_MIN means no lower bound.
void SetWhole(const std::string& value, uint32_t bit, int32_t* slot, int32_t minimum, R* record) {
    int32_t n;
    if (!WholeNumber(value, &n)) return;
    *slot = std::max(n, minimum);
    record->Define(bit);
}

void SetColor(const std::string& value, R* r) {
    uint32_t rgb;
    if (!ParseColorText(value, &rgb)) return;
    r->color = int32_t(rgb);
    r->Define(R::kColor);
}

void SetDisplay(const std::string& value, R* r) {
    // Any unknown word means block, and no defined bit is set.
    r->display = Is(value, "inline") ? R::kDisplayInline : Is(value, "none") ? R::kDisplayNone : R::kDisplayBlock;
}

void SetFontFamily(const std::string& value, R* r) {
    // Defined even when the list yields no names and the font is empty.
    r->font = MapFontFamilies(value);
    r->Define(R::kFont);
}

void SetFontSize(const std::string& value, R* r) {
    int32_t size;
    // Zero and negative sizes are refused, where margins are raised to 0.
    if (!WholeNumber(value, &size) || size <= 0) return;
    r->size = size;
    r->Define(R::kSize);
}

void SetKerning(const std::string& value, R* r) {
    int32_t n;
    // Takes the two words or a number, of which any but 0 turns kerning on.
    if (Is(value, "true")) r->kerning = 1;
    else if (Is(value, "false")) r->kerning = 0;
    else if (WholeNumber(value, &n)) r->kerning = n != 0;
    else return;
    r->Define(R::kKerning);
}

void SetLetterSpacing(const std::string& value, R* r) {
    char* end = nullptr;
    const double spacing = std::strtod(value.c_str(), &end);
    // An unmoved end pointer means no number was read; infinities and NaN are refused too. Text
    // after the number is ignored, so "2.5px" gives 2.5.
    if (end == value.c_str() || !std::isfinite(spacing)) return;
    r->letterSpacing = spacing;
    r->Define(R::kLetterSpacing);
}

void SetTextAlign(const std::string& value, R* r) {
    static const char* const kNames[] = {"left", "right", "center", "justify"};
    for (int32_t i = 0; i < 4; ++i) {
        if (!Is(value, kNames[i])) continue;
        // The index is the stored value, so the order of the names matters: "center" is 2.
        r->alignment = i;
        r->Define(R::kAlign);
    }
}

void ApplyProperty(const std::string& name, const std::string& value, R* r) {
    // Property names compare exactly, case included, while keyword values ignore case.
    if (name == "color") SetColor(value, r);
    else if (name == "display") SetDisplay(value, r);
    else if (name == "fontFamily") SetFontFamily(value, r);
    else if (name == "fontSize") SetFontSize(value, r);
    else if (name == "fontStyle") SetSwitch(value, "italic", "normal", R::kItalic, &r->italic, r);
    else if (name == "fontWeight") SetSwitch(value, "bold", "normal", R::kBold, &r->bold, r);
    else if (name == "kerning") SetKerning(value, r);
    else if (name == "leading") SetWhole(value, R::kLeading, &r->leading, INT32_MIN, r);
    else if (name == "letterSpacing") SetLetterSpacing(value, r);
    else if (name == "marginLeft") SetWhole(value, R::kLeftMargin, &r->leftMargin, 0, r);
    else if (name == "marginRight") SetWhole(value, R::kRightMargin, &r->rightMargin, 0, r);
    else if (name == "textAlign") SetTextAlign(value, r);
    else if (name == "textDecoration") SetSwitch(value, "underline", "none", R::kUnderline, &r->underline, r);
    else if (name == "textIndent") SetWhole(value, R::kIndent, &r->indent, INT32_MIN, r);
}

}  // namespace

TextFormatRecord TextFormatOfStyle(const StyleProperties& properties) {
    TextFormatRecord record;
    // Applied in order, so a later readable duplicate wins.
    for (const auto& [name, value] : properties) ApplyProperty(name, Trimmed(value), &record);
    return record;
}

std::string StyleSelectorKey(const std::string& selector) {
    std::string key = selector;
    // Changes just ASCII letters, whatever the C locale, and leaves other UTF-8 bytes intact:
    // "P.Big" becomes "p.big".
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}
