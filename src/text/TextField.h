#pragma once
// A text field's model: its characters in lines, its two format tables and the reading
// of its edit-text definition. Layout, line breaking and drawing work on these records
// (TextLayout.cpp, LineBreakFlow.cpp, TextFieldDraw.cpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Point.h"
#include "foundation/Rect.h"
#include "text/TextEditHost.h"
#include "text/TextFormat.h"

class FontContext;

struct TextChar {
    uint16_t code;
    uint16_t format;     // index in the character-format table
    uint16_t paragraph;  // index in the paragraph-format table
};
static_assert(sizeof(TextChar) == 6);

constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kCarriageReturn = 13;
constexpr uint16_t kTab = 9;
inline bool IsParagraphEnd(uint16_t code) { return code == kLineFeed || code == kCarriageReturn; }

// One measured run of a line: characters of one format, or one tab.
struct LineRun {
    int32_t count;
    int32_t width;
};

struct TextLine {
    std::vector<TextChar> chars;
    bool metricsValid = false;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t height = 0;
    // Positions of the runs, built on the first query and dropped when the line changes.
    bool runsValid = false;
    std::vector<LineRun> runs;

    int32_t Count() const { return static_cast<int32_t>(chars.size()); }
    bool EndsParagraph() const { return !chars.empty() && IsParagraphEnd(chars.back().code); }
    void Invalidate() {
        metricsValid = false;
        runsValid = false;
        runs.clear();
    }
};

struct LineMetrics {
    bool valid;
    int32_t ascent;
    int32_t descent;
    int32_t leading;
    int32_t height;
};

// Where a text position lies.
struct LinePosition {
    int32_t line;
    int32_t offset;
};

class TextFieldEngine {
public:
    // The definition's flag bits (and the field's flags word).
    static constexpr uint32_t kHasFont = 0x0001;
    static constexpr uint32_t kHasMaxLength = 0x0002;
    static constexpr uint32_t kHasTextColor = 0x0004;
    static constexpr uint32_t kReadOnly = 0x0008;
    static constexpr uint32_t kPassword = 0x0010;
    static constexpr uint32_t kMultiline = 0x0020;
    static constexpr uint32_t kWordWrap = 0x0040;
    static constexpr uint32_t kHasText = 0x0080;
    static constexpr uint32_t kEmbeddedFonts = 0x0100;
    static constexpr uint32_t kHtml = 0x0200;
    static constexpr uint32_t kWasStatic = 0x0400;
    static constexpr uint32_t kBorder = 0x0800;
    static constexpr uint32_t kNotSelectable = 0x1000;
    static constexpr uint32_t kHasLayout = 0x2000;
    static constexpr uint32_t kAutoSize = 0x4000;
    static constexpr uint32_t kHasFontClass = 0x8000;
    static constexpr uint32_t kNoCaret = 0x10000;
    static constexpr uint32_t kScriptHScroll = 0x80000;
    static constexpr uint32_t kDrawBackground = 0x200000;

    static constexpr uint32_t kDefaultBorderColor = 0xFF000000;
    static constexpr uint32_t kDefaultBackgroundColor = 0xFFFFFFFF;
    static constexpr int32_t kTextAreaInset = 40;  // twips on every side
    static constexpr size_t kMaxFormats = 65535;   // indices are 16 bits
    static constexpr const char* kDefaultFontName = "Times New Roman";
    static constexpr int32_t kDefaultFontSize = -240;

    enum AutoSizeMode : int32_t { kAutoSizeNone = 0, kAutoSizeLeft = 1, kAutoSizeCenter = 2, kAutoSizeRight = 3 };

    // Looks up a font's name, flags and language for the default format; false when the
    // movie has no usable font of that id.
    struct FontInfo {
        std::string name;
        uint32_t formatFlags = 0;  // bold, italic, double-byte
        uint8_t languageCode = 1;
    };
    using FontLookup = bool (*)(void* context, uint16_t fontId, FontInfo* out);

    // A field of file version fileVersion whose definition data (after the id and
    // bounds) is given; no data makes a field with flags 0.
    TextFieldEngine(int fileVersion, const Rect& bounds, const uint8_t* data, size_t length,
                    FontLookup lookup = nullptr, void* lookupContext = nullptr);
    TextFieldEngine(const TextFieldEngine&) = delete;
    TextFieldEngine& operator=(const TextFieldEngine&) = delete;

    int GetFileVersion() const { return fileVersion; }
    uint32_t Flags() const { return flags; }
    void SetFlags(uint32_t value) { flags = value; }
    bool HasFlag(uint32_t bit) const { return (flags & bit) != 0; }
    uint8_t GetLanguageCode() const { return languageCode; }
    const Rect& Bounds() const { return bounds; }
    void SetBounds(const Rect& value) { bounds = value; }
    bool definitionCorrupt() const { return corrupt; }

    // Format tables: the index of an equal entry, else of a new copy; -1 when the table
    // already holds the most a 16-bit index can name.
    int32_t FindOrAddCharFormat(const TextStyle& format);
    int32_t FindOrAddParaFormat(const ParagraphStyle& format);
    const TextStyle& CharFormat(uint16_t index) const { return charFormats[index]; }
    const ParagraphStyle& ParaFormat(uint16_t index) const { return paraFormats[index]; }
    size_t CharFormatCount() const { return charFormats.size(); }
    size_t ParaFormatCount() const { return paraFormats.size(); }

    TextStyle currentFormat;
    ParagraphStyle currentParagraph;
    uint32_t borderColor = kDefaultBorderColor;
    uint32_t backgroundColor = kDefaultBackgroundColor;
    int32_t maxChars = 0;
    std::string variableName;
    std::string initialText;

    // Lines.
    int32_t LineCount() const { return static_cast<int32_t>(lines.size()); }
    TextLine& Line(int32_t index) { return lines[static_cast<size_t>(index)]; }
    const TextLine& Line(int32_t index) const { return lines[static_cast<size_t>(index)]; }
    void InsertLine(int32_t index);
    void RemoveLines(int32_t first, int32_t last);
    void InsertChars(int32_t line, int32_t offset, const TextChar* chars, int32_t count);
    void DeleteChars(int32_t line, int32_t offset, int32_t count);
    int32_t TextLength() const { return textLength; }
    LinePosition PositionToLine(int32_t position) const;
    int32_t LineToPosition(int32_t line, int32_t offset) const;
    bool GetCharAt(int32_t position, TextChar* out) const;
    // The field's text as UTF-16 units (code-page units below file version 6).
    std::vector<uint16_t> Units() const;
    // The same as UTF-8.
    std::string TextUtf8() const;

    // Replaces the whole text with units in the current formats, then lays it out.
    // False when a format could not be added; the field keeps its old text then.
    bool SetText(const std::vector<uint16_t>& units);
    bool SetTextUtf8(const std::string& text);
    void SetTextColor(uint32_t color);

    // Restrict text: which characters insertion takes.
    void SetRestrict(const std::string& text);
    const std::string& GetRestrict() const { return restrictText; }
    bool IsCharAllowed(uint16_t code) const;

    void SetAutoSize(int32_t mode);
    int32_t AutoSizeMode() const { return autoSize; }

    // Layout (TextLayout.cpp).
    void SetFontContext(FontContext* context) { fontContext = context; }
    FontContext* GetFontContext() const { return fontContext; }
    // The text matrix's scale from text units to layout units (1 for embedded fonts,
    // 1/20 for device fonts at scale 1).
    void SetLayoutScale(double x, double y);
    int32_t ScaleToDevice(int32_t length, bool vertical) const;
    bool SetTextArea(const Rect& area);
    const Rect& TextArea() const { return textArea; }
    // The bounds inset by 40 twips, through the layout scale; lays out when it changed.
    bool UpdateLayout();
    void ClearFontCaches();
    LineMetrics GetLineMetrics(int32_t line);
    int32_t MeasureLineX(int32_t line, int32_t from, int32_t to, bool relative, bool withoutAlignment);
    int32_t LineStartX(int32_t line);
    int32_t LineRightLimit(int32_t line);
    int32_t LeftMarginPart(int32_t line);
    int32_t GetCharX(int32_t line, int32_t offset, bool withoutAlignment = false);
    int32_t AlignmentOffset(int32_t line, int32_t offset);
    int32_t GetTextWidth();
    int32_t GetTextHeight();
    bool ApplyAutoSize();
    const ParagraphStyle& LineParagraph(int32_t line) const;
    bool StartsParagraph(int32_t line) const { return line == 0 || Line(line - 1).EndsParagraph(); }
    // Lays the whole text out again, whatever changed.
    void RelayoutAll();
    // How many full layouts ran; tests prove that an unchanged area lays nothing out.
    uint32_t LayoutCount() const { return layoutCount; }

    // Line breaking (LineBreakFlow.cpp): re-flows from a line to the count minus the
    // lines to keep.
    void Relayout(int32_t firstLine, int32_t linesToKeep);
    bool BreakAllowedAt(int32_t line, int32_t index) const;

    // HTML import (HtmlImport.cpp): every import of HTML text starts from the formats the
    // definition gave, and the condense-white switch folds white space in its text.
    TextStyle definitionFormat;
    ParagraphStyle definitionParagraph;
    bool condenseWhite = false;
    bool HasDefinitionData() const { return !definition.empty(); }
    // ---- for the script's text field natives ----
    // The text matrix's horizontal scale from text units to layout units.
    double LayoutScaleX() const { return scaleX; }
    // Whether a restrict text is in force, and its removal: every character allowed again.
    bool HasRestrict() const { return restrictSet; }
    void ClearRestrict() {
        restrictText.clear();
        restrictSet = false;
        restrictMap.clear();
    }
    // ---- end of the script's additions ----

    int32_t scroll = 0;
    int32_t hscroll = 0;
    // The selection's two ends; the caret end is where the insertion point is drawn.
    int32_t selectionAnchor = 0;
    int32_t selectionCaret = 0;

    // ---- Editing (TextFieldEdit.cpp), scrolling (TextFieldScroll.cpp), the mouse and
    // links (TextFieldHit.cpp) ----
    // Mouse events of HandleMouse.
    static constexpr int kMousePress = 0, kMouseMove = 1, kMouseRelease = 2, kMouseIgnored = 3,
                         kMouseDoubleClick = 4, kMouseReplay = 5;
    // A link follows a release this close to its press (device pixels, both axes).
    static constexpr int32_t kLinkSlop = 4;
    static constexpr uint32_t kAutoScrollInterval = 100;  // milliseconds

    void SetEditHost(TextEditHost* host) { editHost = host; }
    TextEditHost& EditHost() const { return editHost ? *editHost : TextEditHost::Inert(); }
    bool IsEditable() const { return !HasFlag(kReadOnly) && !hasStyleSheet; }
    bool IsSelectable() const { return !HasFlag(kNotSelectable); }

    // Applies a key; true when it was consumed. The caret is scrolled into view after.
    bool HandleKey(const TextKey& key);
    void SetSelection(int32_t anchor, int32_t caret, bool noLayout = false, bool remember = false,
                      bool pickFormat = false);
    void OnFocusLost();
    void RestoreSelection();
    // The one insertion path: typing, paste and script text. True when anything was
    // inserted.
    bool ReplaceSelection(const uint16_t* units, int32_t count, bool userInput);
    // 8-bit text: code-page bytes below file version 6, UTF-8 from 6.
    bool InsertText(const char* text, size_t length, bool userInput);
    void DeleteRange(int32_t from, int32_t to);
    // The selection's plain text, a carriage return and line feed for every terminator.
    std::string SelectionClipboardText() const;
    void Copy();
    void Cut();
    void Paste();
    uint32_t GetEditMenuFlags();
    bool IsWordSeparator(int32_t position) const;
    // Whether the restrict text limits what user input may insert, and what it allows.
    bool RestrictionInForce() const;
    bool RestrictAllows(uint16_t code) const;

    int32_t GetMaxScroll();
    int32_t CountVisibleLines();
    void SetScroll(int32_t line);
    void ScrollBy(int32_t delta);
    int32_t GetMaxHScroll();
    void SetHScroll(int32_t twips);
    void ScrollCaretIntoView();
    // The scroll notification's part in the field: true when scroll, maximum scroll,
    // horizontal scroll or its maximum differ from the values last notified, which then
    // become these (never below file version 6). The player queues the event.
    bool TakeScrollChange();
    // Set while a queued scroll event of the field waits to run.
    bool scrollNotifyPending = false;

    // A layout-space point to (line, offset); (-1, -1) for an exact miss.
    LinePosition HitTestPoint(int32_t x, int32_t y, bool round, bool exact);
    int32_t FindOffsetAtX(int32_t line, int32_t x, bool round);
    // The link under a layout-space point: false when there is none.
    bool HitTestText(Point point, std::string* url, std::string* target);
    // A mouse event at a point in device pixels and in layout space.
    void HandleMouse(Point device, Point layout, int event, bool shift = false);
    void AutoScrollDrag();
    void FollowLink(const std::string& url, const std::string& target);

    // ---- The queries of the script text field classes (TextFieldQuery.cpp): positions
    // are character indices, points pixels relative to the field ----
    // A line's character count (0 for a bad index) and the position of its first
    // character (-1 for a bad index).
    int32_t GetLineLength(int32_t line) const;
    int32_t GetLineOffset(int32_t line) const;
    // A line's text; its trailing terminators become one carriage return. False for a
    // bad index.
    bool GetLineText(int32_t line, std::vector<uint16_t>* out) const;
    // The line of a character, its paragraph's first character and that paragraph's
    // length with its terminator; -1 outside the text.
    int32_t GetLineIndexOfChar(int32_t position) const;
    int32_t GetFirstCharInParagraph(int32_t position) const;
    int32_t GetParagraphLength(int32_t position) const;
    // The character and the line at a point; -1 outside the text area (and, for the
    // character, beside the line's text).
    int32_t GetCharIndexAtPoint(double x, double y);
    int32_t GetLineIndexAtPoint(double x, double y);
    // A character's box in the field's twips; false when it is not shown or has no width.
    bool GetCharBoundaries(int32_t position, Rect* out);
    struct LinePixelMetrics {
        double ascent, descent, leading, height, x, width;
    };
    bool GetLinePixelMetrics(int32_t line, LinePixelMetrics* out);
    // The text of a range without carriage returns, line feeds replaced when a
    // replacement is given.
    std::vector<uint16_t> GetTextRange(int32_t from, int32_t to, const uint16_t* lineFeed) const;
    // The (start, end) runs of a range over which both format indices stay the same.
    std::vector<std::pair<int32_t, int32_t>> GetFormatRuns(int32_t from, int32_t to) const;
    // A table entry; null for a bad index.
    const TextStyle* FindCharFormat(int32_t index) const;
    const ParagraphStyle* FindParaFormat(int32_t index) const;
    // ---- end of the queries ----

    int32_t rememberedAnchor = 0;
    int32_t rememberedCaret = 0;
    bool dragging = false;
    bool keepSelectionVisible = false;
    bool caretFormat = false;
    bool hasStyleSheet = false;
    // The mouse wheel scrolls the field (the script can turn it off).
    bool mouseWheelEnabled = true;
    // Defers layout and caret updates while HTML text is imported (file version 8 on).
    bool htmlImporting = false;
    bool caretUpdateSuppressed = false;
    int32_t pendingLeadByte = -1;
    // Mouse state: the last mouse point (layout space and device pixels), the press
    // point, the button, the last click and auto-scroll times.
    Point lastMouse;
    Point lastMouseDevice;
    Point pressPoint;
    bool buttonHeld = false;
    bool hasClickPoint = false;
    Point lastClickPoint;
    uint32_t lastClickTime = 0;
    uint32_t lastAutoScrollTime = 0;
    bool autoScrolled = false;

private:
    bool TypeCharacter(int32_t code);
    void MoveCaret(const TextKey& key);
    int32_t MovedPosition(const TextKey& key);
    int32_t PagePosition(bool down, bool control);
    void DeleteKey(bool forward);
    void DeleteAndCollapse(int32_t from, int32_t to);
    void PickFormatAt(int32_t position);
    int32_t WordStartBefore(int32_t position) const;
    int32_t WordEndAfter(int32_t position) const;
    bool IsSeparatorChar(uint16_t code) const;
    TextEditHost* editHost = nullptr;
    bool QueryShiftsByInset() const;
    bool QueryPointToLayout(double x, double y, Point* out) const;
    int32_t LayoutToTwips(int32_t length, bool vertical) const;
    // What the last scroll notification told.
    int32_t notifiedScroll = 0;
    int32_t notifiedMaxScroll = 0;
    int32_t notifiedHScroll = 0;
    int32_t notifiedMaxHScroll = 0;
    // ---- end of the editing block ----

private:
    void ReadDefinition(const uint8_t* data, size_t length);
    void ReadDefaultFormat(FontLookup lookup, void* lookupContext);
    int32_t MeasureChars(int32_t line, int32_t from, int32_t to, int32_t startX);
    int32_t TabAdvance(int32_t line, const TextChar& tab, int32_t x);
    int32_t TrailingSpaceWidth(int32_t line);
    void BuildRuns(int32_t line);
    bool ReflowCurrent(int32_t* line, int32_t average);
    bool ReflowLegacy(int32_t* line, int32_t average);
    bool JoinOrEnd(int32_t* line);
    void SplitLine(int32_t line, int32_t at);
    int32_t AverageCharWidth(int32_t line);

    int fileVersion;
    uint32_t flags = 0;
    uint8_t languageCode = 1;
    bool corrupt = false;
    Rect bounds;
    Rect textArea;
    bool areaWordWrap = false;
    double scaleX = 1;
    double scaleY = 1;
    int32_t autoSize = kAutoSizeNone;
    bool autoSizeCurrent = false;
    int32_t widestLine = -1;
    int32_t largestHeight = -1;
    uint32_t layoutCount = 0;
    std::vector<TextLine> lines;
    std::vector<TextStyle> charFormats;
    std::vector<ParagraphStyle> paraFormats;
    // Table indices by a hash of what Equals compares: movies may make many formats.
    std::unordered_multimap<size_t, uint16_t> charIndex;
    std::unordered_multimap<size_t, uint16_t> paraIndex;
    std::string restrictText;
    bool restrictSet = false;
    std::vector<uint64_t> restrictMap;
    int32_t textLength = 0;
    FontContext* fontContext = nullptr;
    // The definition's data, kept for the default format.
    std::vector<uint8_t> definition;
};
