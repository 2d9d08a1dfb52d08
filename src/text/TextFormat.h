#pragma once
// The character format (TextStyle) and paragraph format (ParagraphStyle) records of
// text fields. Texts are UTF-8 from file version 6; older fields keep the font name in
// the system code page.

#include <cstdint>
#include <string>
#include <vector>

struct TextStyle {
    static constexpr uint32_t kBold = 0x1;
    static constexpr uint32_t kItalic = 0x2;
    static constexpr uint32_t kUnderline = 0x8;
    static constexpr uint32_t kDoubleByte = 0x40;
    static constexpr uint32_t kKerning = 0x100;
    // A cache bit: the metrics below are current. No comparison looks at it.
    static constexpr uint32_t kMetricsResolved = 0x4000;

    static constexpr uint32_t kDefaultColor = 0xFF000000;  // opaque black (alpha high, red low)
    static constexpr size_t kMaxFontNameChars = 128;
    static constexpr size_t kMaxUrlChars = 128;
    static constexpr size_t kMaxTargetChars = 31;

    std::string legacyFontName;  // below file version 6
    std::string fontName;        // from file version 6
    std::string target;          // compared without case
    std::string url;
    std::string imageMarkup;
    uint32_t flags = 0;
    uint32_t color = kDefaultColor;
    int32_t size = -1;  // twips, stored negated
    int32_t letterSpacing = 0;
    int32_t ascent = -1;
    int32_t descent = -1;
    int32_t midHeight = -1;

    void Init(const std::string& name, int32_t size, uint32_t flags, uint32_t color, int fileVersion);
    void SetFontName(const std::string& name, int fileVersion);
    void SetUrl(const std::string& url, bool allowLong);
    void SetTarget(const std::string& target);
    const std::string& FontName(int fileVersion) const { return fileVersion < 6 ? legacyFontName : fontName; }
    int32_t SizeMagnitude() const { return size < 0 ? -size : size; }
    void ForgetMetrics() { flags &= ~kMetricsResolved; }

    bool Equals(const TextStyle& other) const;
    bool SameFont(const TextStyle& other) const;
    // Equal formats hash alike.
    size_t Hash() const;
};

struct ParagraphStyle {
    enum Alignment : int32_t { kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3 };

    std::vector<int32_t> tabStops;  // points
    int32_t alignment = kLeft;
    // Extra indents of the lines that flow around inline images, one slot per line.
    std::vector<uint16_t> lineLeftIndents = {0};
    std::vector<uint16_t> lineRightIndents = {0};
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;
    int32_t blockIndent = 0;
    int32_t bullet = 0;

    void Reset() { *this = ParagraphStyle(); }
    bool Equals(const ParagraphStyle& other) const;
    size_t Hash() const;
    // The image indent of a line (0 past the slots).
    uint16_t LineLeftIndent(size_t line) const { return line < lineLeftIndents.size() ? lineLeftIndents[line] : 0; }
    uint16_t LineRightIndent(size_t line) const {
        return line < lineRightIndents.size() ? lineRightIndents[line] : 0;
    }
};
