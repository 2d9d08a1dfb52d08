/*
 * Sets, compares and hashes the character and paragraph formats of text fields. The file version
 * decides which of the two font names is filled, and setters that touch a font or url also drop
 * the cached metrics. Equals and Hash work as a pair: both leave out the metrics bit and the
 * measured heights, so a format matches itself before and after measuring. A property added to one
 * must go into the other, or equal formats could hash apart.
 */
#include "text/TextFormat.h"

#include <strings.h>

#include <cctype>
#include <functional>

#include "foundation/NumberText.h"

namespace {

// Cuts a text to a number of characters of the version's form (UTF-8 or code page).
std::string CutToChars(const std::string& text, size_t maxChars, int fileVersion) {
    // The pointer difference is a byte count, so a character of several bytes uses up one of
    // maxChars but is copied whole.
    const char* end = AdvanceChars(text.c_str(), static_cast<int32_t>(maxChars), fileVersion);
    return std::string(text.c_str(), static_cast<size_t>(end - text.c_str()));
}

}  // namespace

void TextStyle::Init(const std::string& name, int32_t newSize, uint32_t newFlags, uint32_t newColor,
                     int fileVersion) {
    SetFontName(name, fileVersion);
    size = newSize;
    // The incoming flags may stem from a format already measured; keeping the cache bit would pass
    // old heights off as those of the new font.
    flags = newFlags & ~kMetricsResolved;
    color = newColor;
    target.clear();
    url.clear();
    imageMarkup.clear();
}

void TextStyle::SetFontName(const std::string& name, int fileVersion) {
    // Both names are emptied first, so a leftover name of the other form cannot make two otherwise
    // equal formats differ.
    legacyFontName.clear();
    fontName.clear();
    (fileVersion < 6 ? legacyFontName : fontName) = CutToChars(name, kMaxFontNameChars, fileVersion);
    ForgetMetrics();
}

void TextStyle::SetUrl(const std::string& newUrl, bool allowLong) {
    url = allowLong ? newUrl : CutToChars(newUrl, kMaxUrlChars, 6);
    ForgetMetrics();
}

void TextStyle::SetTarget(const std::string& newTarget) { target = newTarget.substr(0, kMaxTargetChars); }

bool TextStyle::SameFont(const TextStyle& other) const {
    return legacyFontName == other.legacyFontName && fontName == other.fontName && size == other.size &&
           (flags & ~kMetricsResolved) == (other.flags & ~kMetricsResolved) && color == other.color &&
           letterSpacing == other.letterSpacing;
}

bool TextStyle::Equals(const TextStyle& other) const {
    return SameFont(other) && strcasecmp(target.c_str(), other.target.c_str()) == 0 && url == other.url &&
           imageMarkup == other.imageMarkup;
}

bool ParagraphStyle::Equals(const ParagraphStyle& other) const {
    return lineLeftIndents == other.lineLeftIndents && lineRightIndents == other.lineRightIndents &&
           leftMargin == other.leftMargin && rightMargin == other.rightMargin && alignment == other.alignment &&
           indent == other.indent && blockIndent == other.blockIndent && bullet == other.bullet &&
           tabStops == other.tabStops && leading == other.leading;
}

namespace {

size_t Mix(size_t h, size_t v) { return h ^ (v + 0x9E3779B9u + (h << 6) + (h >> 2)); }

}  // namespace

size_t TextStyle::Hash() const {
    std::string foldedTarget = target;
    // Equals compares targets with strcasecmp, so "News" and "NEWS" have to hash alike. The cast
    // matters because tolower is undefined for negative char values.
    for (char& ch : foldedTarget) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    size_t h = std::hash<std::string>()(fontName);
    h = Mix(h, std::hash<std::string>()(legacyFontName));
    h = Mix(h, std::hash<std::string>()(foldedTarget));
    h = Mix(h, std::hash<std::string>()(url));
    h = Mix(h, std::hash<std::string>()(imageMarkup));
    h = Mix(h, flags & ~kMetricsResolved);
    h = Mix(h, color);
    h = Mix(h, static_cast<size_t>(size));
    return Mix(h, static_cast<size_t>(letterSpacing));
}

size_t ParagraphStyle::Hash() const {
    size_t h = static_cast<size_t>(alignment);
    for (int32_t v : {leftMargin, rightMargin, indent, leading, blockIndent, bullet}) h = Mix(h, static_cast<size_t>(v));
    for (int32_t stop : tabStops) h = Mix(h, static_cast<size_t>(stop));
    for (uint16_t v : lineLeftIndents) h = Mix(h, v);
    for (uint16_t v : lineRightIndents) h = Mix(h, v);
    return h;
}
