/*
 * Turns a markup string into a list of characters, each with the index of its character format and
 * paragraph format, and puts that list in place of the field's text. An opening tag pushes the
 * field's current formats and then changes them, text is stored in whatever formats are current,
 * and a matching end tag pops back to the formats outside. The current formats are therefore
 * working state shared by the tag handlers, and a handler has to push before it changes them. The
 * field's lines are replaced after parsing, in one step that plain text goes through as well.
 */
#include "text/HtmlImport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Assert.h"
#include "foundation/Encodings.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlTokenizer.h"
#include "text/HtmlExport.h"
#include "text/StyleSheetRules.h"
#include "text/TextField.h"
#include "text/TextFormatRecord.h"

namespace {

// The governing file versions of the rules below.
constexpr int kUtf8Version = 6;
// Both ends are included: versions 6 and 7 ask the tokenizer to ignore white space, 5 and 8 do
// not.
constexpr int kFirstIgnoreWhiteVersion = 6;
constexpr int kLastIgnoreWhiteVersion = 7;
constexpr int kMultilineBreaksVersion = 7;  // from here breaks need a multiline field
constexpr int kImageVersion = 7;
constexpr int kDeferredLayoutVersion = 8;  // long URLs, letter spacing, kerning, condense rules

// Font sizes, margins, indents and letter spacing arrive in points and are stored in twips, so 12
// points become 240.
constexpr int32_t kTwipsPerPoint = 20;
// Font sizes from markup are held between 1 and 127 points, which is 20 / 20 and 2540 / 20.
constexpr int32_t kMinFontTwips = 20;
constexpr int32_t kMaxFontTwips = 2540;
constexpr int32_t kImageMarkerSize = -40;  // 2 points

// Recognised tags, in dispatch order.
enum class Tag {
    // The values count up from 0 in step with kTagNames, and kOther stays last because it has no
    // name there. A tag added to one list needs the same place in the other.
    kP, kEndP, kBr, kSbr, kA, kFont, kB, kI, kU, kEndB, kEndI, kEndA, kEndU, kEndFont,
    kLi, kEndLi, kTextFormat, kEndTextFormat, kTab, kImg, kSpan, kEndSpan, kOther,
};
const char* const kTagNames[] = {"p",  "/p",  "br", "sbr", "a",  "font", "b",          "i",
                                 "u",  "/b",  "/i", "/a",  "/u", "/font", "li",        "/li",
                                 "textformat", "/textformat", "tab", "img", "span", "/span"};

// The position of the name found is itself the enum value. Case is ignored, so "BR" and "br" both
// give kBr, and end tags are looked up with their slash.
Tag TagOf(const char* name) {
    for (size_t i = 0; i < sizeof kTagNames / sizeof kTagNames[0]; ++i) {
        if (TextEqualsNoCase(name, kTagNames[i])) return static_cast<Tag>(i);
    }
    return Tag::kOther;
}

// Copies of formats, each kept once: the format stack holds indices into it, so that deep
// nesting costs an index per level, not a format.
template <typename Format>
class FormatCopies {
public:
    // Returns the index of an equal copy, or stores a new one. The hash only narrows the search
    // and Equals decides, so two different formats with one hash still get separate entries.
    // Entries are not removed, so an index on the format stack stays valid for the whole import.
    uint32_t Add(const Format& format) {
        const size_t hash = format.Hash();
        auto range = index.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (copies[it->second].Equals(format)) return it->second;
        }
        copies.push_back(format);
        index.emplace(hash, static_cast<uint32_t>(copies.size() - 1));
        return static_cast<uint32_t>(copies.size() - 1);
    }
    // The reference lasts until the next Add, which may move the vector's storage; Pop copies from
    // it at once.
    const Format& operator[](uint32_t i) const { return copies[i]; }

private:
    std::vector<Format> copies;
    std::unordered_multimap<size_t, uint32_t> index;
};

// One open element. The two indices name the formats in force outside it, taken before its tag or
// style rule changed anything, and Pop goes back to them.
struct FormatState {
    std::string tag;
    uint32_t format;
    uint32_t paragraph;
    // How the element flows, as its style rule said.
    int32_t display = TextFormatRecord::kDisplayBlock;
    // Inside an element shown as none: nothing of it goes in, its children's included.
    bool hidden = false;
};

bool IsWhiteUnit(uint16_t c) { return c == ' ' || c == '\t' || c == kLineFeed || c == kCarriageReturn; }

// Text of the field's version as units: UTF-16 from version 6, below it code-page bytes
// with a double-byte character as one unit, lead byte high.
std::vector<uint16_t> UnitsOf(const char* text, size_t length, int version) {
    std::vector<uint16_t> units;
    units.reserve(length);
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        if (version >= kUtf8Version) {
            char16_t unit;
            int n = DecodeUtf8CharBounded(p, end, &unit);
            // Zero bytes consumed means decoding cannot go on: a unit handed back with it is kept,
            // and the rest of the text is left out.
            if (!n) {
                if (unit) units.push_back(unit);
                break;
            }
            units.push_back(unit);
            p += n;
        } else {
            const uint8_t lead = static_cast<uint8_t>(*p++);
            // Where 0x82 is a lead byte, 0x82 followed by 0xA0 becomes the single unit 0x82A0. A
            // lead byte at the very end, or before a zero byte, goes in alone.
            if (IsLeadByte(lead) && p < end && *p) {
                units.push_back(static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(*p++)));
            } else {
                units.push_back(lead);
            }
        }
    }
    return units;
}

// The first hexadecimal digits after '#', or false.
bool ParseHexColor(const char* value, uint32_t* rgb) {
    if (!value || value[0] != '#') return false;
    uint32_t v = 0;
    int digits = 0;
    for (const char* p = value + 1; HexDigitValue(static_cast<uint8_t>(*p)) >= 0; ++p, ++digits) {
        // Extra leading digits shift out and the mask below keeps the last six: "#12345678" gives
        // 0x345678. Reading stops at the first character that is not a hexadecimal digit.
        v = v << 4 | static_cast<uint32_t>(HexDigitValue(static_cast<uint8_t>(*p)));
    }
    // A "#" with no digit after it leaves *rgb untouched, so the caller keeps the colour it had.
    if (!digits) return false;
    *rgb = v & 0xFFFFFF;
    return true;
}

// Each comma, and the end of the string, closes one stop: "36,72" gives 36 and 72, and "36,,72"
// gives 36, 0 and 72. Characters other than digits and commas are skipped. An empty string gives
// no stops, not a single 0.
std::vector<int32_t> ParseTabStops(const char* value) {
    std::vector<int32_t> stops;
    if (!*value) return stops;
    // Digits past the largest stop saturate, so that the stop exports as it reads.
    constexpr uint32_t kMaxTabStop = INT32_MAX;
    uint32_t v = 0;
    for (const char* p = value;; ++p) {
        if (*p == ',' || !*p) {
            stops.push_back(static_cast<int32_t>(v));
            v = 0;
            if (!*p) break;
        } else if (*p >= '0' && *p <= '9') {
            // The product is taken in 64 bits, and v is at most INT32_MAX before it is multiplied
            // by 10, so it cannot overflow before the limit is applied.
            v = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{v} * 10 + static_cast<uint32_t>(*p - '0'), kMaxTabStop));
        }
    }
    return stops;
}

// Builds the characters of one HTML text. It holds references to the field and the options, so
// both must outlive it, and it serves a single Run: the stack, the flags and the characters are
// not reset.
class HtmlImporter {
public:
    HtmlImporter(TextFieldEngine& field, const HtmlImportOptions& options)
        : field(field), options(options), version(field.GetFileVersion()) {}

    void Run(const char* text) {
        XmlTokenizer tokenizer;
        const bool ignoreWhite = version >= kFirstIgnoreWhiteVersion && version <= kLastIgnoreWhiteVersion;
        tokenizer.Init(text, version, options.useCodePage, true, ignoreWhite);
        tokenizer.SetCollapseWhite(field.condenseWhite);
        // Below version 8, or when the field has definition data, the import starts from the
        // definition's formats; otherwise it carries on with the field's current ones. Below 8 the
        // definition's alignment is not carried over.
        if (field.HasDefinitionData() || version < kDeferredLayoutVersion) {
            field.currentFormat = field.definitionFormat;
            field.currentParagraph = field.definitionParagraph;
            if (version < kDeferredLayoutVersion) field.currentParagraph.alignment = ParagraphStyle::kLeft;
        }
        // A paragraph that ends before anything has updated `saved` gives its line feed this
        // starting format.
        saved = field.currentFormat;
        // The base entry. Pop refuses to remove it, so stack.back() is valid in the handlers.
        Push(std::string());
        XmlToken token;
        // Any status other than OK ends the loop, and the characters gathered up to then are kept.
        while (!stopped && tokenizer.NextToken(&token) == kXmlStatusOk) {
            if (token.Type() == kXmlTokenText) {
                InsertText(token.Text(), token.Length());
            } else if (token.Type() == kXmlTokenElement) {
                Dispatch(token);
            }
        }
        token.Clear();
    }

    std::vector<TextChar>& Chars() { return chars; }

private:
    // Format states.
    void Push(const std::string& tag) {
        // A child starts with its parent's hidden state, so text in an element without a rule of
        // its own stays out too.
        const bool hidden = !stack.empty() && stack.back().hidden;
        stack.push_back({tag, formats.Add(field.currentFormat), paragraphs.Add(field.currentParagraph),
                         TextFormatRecord::kDisplayBlock, hidden});
    }
    void Pop() {
        if (stack.size() <= 1) return;
        field.currentFormat = formats[stack.back().format];
        field.currentParagraph = paragraphs[stack.back().paragraph];
        stack.pop_back();
    }
    bool TopIs(const char* tag) const { return TextEqualsNoCase(stack.back().tag.c_str(), tag); }
    // An end tag that does not match the innermost open element changes no formats: in
    // "<b><i>x</b>y" the </b> finds "i" on top, and y is still bold and italic.
    void PopIfTop(const char* tag) {
        if (TopIs(tag)) Pop();
    }

    // Insertion in the current formats.
    void Insert(const uint16_t* units, size_t count) {
        // Tested before the lookups, so hidden text adds no formats to the field's tables.
        if (!count || stopped || stack.back().hidden) return;
        // Looked up once for the whole run, since its characters share both formats.
        const int32_t format = field.FindOrAddCharFormat(field.currentFormat);
        const int32_t paragraph = field.FindOrAddParaFormat(field.currentParagraph);
        if (format < 0 || paragraph < 0) {
            stopped = true;  // a full table ends the import; what went in stays
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            chars.push_back({units[i], static_cast<uint16_t>(format), static_cast<uint16_t>(paragraph)});
        }
    }
    void InsertUnit(uint16_t unit) { Insert(&unit, 1); }
    // Below version 7 a break goes into any field. From 7 a field without the multiline flag drops
    // it, so "a<br>b" becomes "ab".
    bool BreaksAllowed() const {
        return version < kMultilineBreaksVersion || field.HasFlag(TextFieldEngine::kMultiline);
    }
    void InsertBreak() {
        if (BreaksAllowed()) InsertUnit(kLineFeed);
    }
    // Having no characters yet counts as white, which drops white space at the start of the text.
    bool EndsWithWhite() const { return chars.empty() || IsWhiteUnit(chars.back().code); }

    void InsertText(const char* text, size_t length) {
        std::vector<uint16_t> units = UnitsOf(text, length, version);
        size_t start = 0;
        // Handles the seam between two text tokens: with "a " already in, the token " b" adds just
        // "b".
        if (field.condenseWhite && version >= kDeferredLayoutVersion && EndsWithWhite()) {
            while (start < units.size() && IsWhiteUnit(units[start])) ++start;
        }
        if (start < units.size()) Insert(units.data() + start, units.size() - start);
    }

    // The current character format becomes the saved one for the line feed that ends a
    // paragraph; the push around it keeps the formats as they were.
    // A styled element's end leaves its format as the saved one.
    void EndClassStyle() {
        // Without an active style, `saved` stays as the last closed element left it. The call has
        // to come before EndParagraph, which reads `saved`.
        if (!classStyleActive) return;
        saved = field.currentFormat;
        classStyleActive = false;
    }
    void EndParagraph() {
        if (!inParagraph) return;
        // Gives the line feed the look of the text before it: in "<p><font size="20">x</font></p>"
        // the closing font tag saves the 20-point format, and the line feed takes it although the
        // font has already been popped.
        field.currentFormat = saved;
        Push(std::string());
        InsertBreak();
        Pop();
        // A further </p> with no paragraph opened since then adds no line feed.
        inParagraph = false;
    }

    // ---- style sheet rules ----
    // The rule of a tag ("p") or of a class attribute (".name") applied to the current
    // formats; its display kept for the open element. False when the sheet has none.
    bool ApplyRule(const char* name, bool isTag) {
        if (!options.styleSheet || !name) return false;
        const TextFormatRecord* rule = options.styleSheet->FindRule(isTag ? std::string(name) : "." + std::string(name));
        if (!rule) return false;
        rule->ApplyToCharFormat(field.currentFormat, version);
        rule->ApplyToParaFormat(field.currentParagraph);
        field.caretFormat = false;
        // Writes to the top of the stack, so the element must be pushed before its rule is
        // applied. When a tag rule and a class rule both apply, the later one decides the display.
        SetDisplay(rule->display);
        return true;
    }
    // A missing class attribute arrives as null, which ApplyRule treats as no rule.
    bool ApplyClassRule(const XmlToken& token) { return ApplyRule(token.FindAttribute("class"), false); }
    void SetDisplay(int32_t display) {
        FormatState& top = stack.back();
        top.display = display;
        // The parent is one below the top. A child whose rule says block or inline still cannot
        // show itself inside a hidden parent.
        const bool parentHidden = stack.size() > 1 && stack[stack.size() - 2].hidden;
        top.hidden = parentHidden || display == TextFormatRecord::kDisplayNone;
    }

    // A tag the subset does not know: the sheet's own elements. Its end closes it by its
    // display; an element without a rule is no element.
    void OtherTag(const char* name) {
        // An end tag that does not match the innermost element falls through and is looked up with
        // its slash as a rule name; when the sheet has none, it has no effect.
        if (name[0] == '/' && stack.size() > 1 && TopIs(name + 1)) {
            CloseStyledElement();
            return;
        }
        // Pushed before it is known whether a rule exists, because ApplyRule stores the display in
        // the top entry. Without a rule the pop takes it back and text goes on in the enclosing
        // element.
        Push(name);
        if (!ApplyRule(name, true)) {
            Pop();
            return;
        }
        classStyleActive = true;
        inParagraph = true;
    }
    void CloseStyledElement() {
        // Read now because the temporary push below puts another entry, with its own display, on
        // top.
        const int32_t display = stack.back().display;
        if (display == TextFormatRecord::kDisplayInline) {
            // An inline element adds no break and leaves the paragraph open. Its format is kept
            // for the line feed that ends the paragraph later.
            saved = field.currentFormat;
        } else {
            EndClassStyle();
            if (inParagraph) {
                field.currentFormat = saved;
                Push(std::string());
                // A block's end breaks the line whatever the field's kind.
                if (display != TextFormatRecord::kDisplayNone) InsertUnit(kLineFeed);
                Pop();
                // Cleared so that an enclosing block closing at the same place does not add a
                // second line feed.
                inParagraph = false;
            }
        }
        Pop();
    }

    void Dispatch(const XmlToken& token) {
        // End tags keep their slash in the name, so name + 1 is the name under which the element
        // was pushed.
        const char* name = token.Text();
        switch (TagOf(name)) {
            case Tag::kP: OpenParagraph(token); break;
            case Tag::kEndP:
                // The order matters: the style's format is saved first, the line feed goes in
                // while the paragraph's own paragraph format is current, and only then does the
                // pop bring back the outer formats.
                EndClassStyle();
                EndParagraph();
                PopIfTop("p");
                break;
            case Tag::kBr: InsertBreak(); break;
            // Goes in directly, without the multiline test that br is subject to; tab does the
            // same.
            case Tag::kSbr: InsertUnit(kCarriageReturn); break;
            case Tag::kTab: InsertUnit(kTab); break;
            case Tag::kA: OpenLink(token); break;
            case Tag::kFont: OpenFont(token); break;
            case Tag::kB: OpenFlag(name, TextStyle::kBold); break;
            case Tag::kI: OpenFlag(name, TextStyle::kItalic); break;
            case Tag::kU: OpenFlag(name, TextStyle::kUnderline); break;
            case Tag::kEndB:
            case Tag::kEndI:
            case Tag::kEndA:
            case Tag::kEndU:
            case Tag::kEndTextFormat: PopIfTop(name + 1); break;
            case Tag::kEndFont:
            case Tag::kEndSpan:
                // Saved before the pop, while the element's format is still current.
                saved = field.currentFormat;
                PopIfTop(name + 1);
                break;
            case Tag::kLi:
                // Ends the line before this item ahead of the push, so that its line feed keeps
                // the earlier paragraph format and does not take this item's.
                if (!chars.empty() && !IsParagraphEnd(chars.back().code)) InsertBreak();
                Push(name);
                ApplyRule("li", true);
                if (ApplyClassRule(token)) classStyleActive = true;
                // Set after the rules, so a rule cannot switch the bullet off.
                field.currentParagraph.bullet = 1;
                break;
            case Tag::kEndLi:
                EndClassStyle();
                if (TopIs("li")) {
                    // Inserted before the pop, so the line feed carries the bulleted paragraph
                    // format.
                    InsertBreak();
                    Pop();
                }
                break;
            case Tag::kTextFormat: OpenTextFormat(token); break;
            case Tag::kImg: OpenImage(token); break;
            case Tag::kSpan:
                Push(name);
                ApplyClassRule(token);
                break;
            case Tag::kOther: OtherTag(name); break;
        }
    }

    void OpenParagraph(const XmlToken& token) {
        Push(token.Text());
        // The body rule is tried only when the sheet has no p rule; a class rule then goes on top
        // of either.
        if (ApplyRule("p", true) || ApplyRule("body", true)) classStyleActive = true;
        if (ApplyClassRule(token)) classStyleActive = true;
        if (const char* align = token.FindAttribute("align")) {
            static const char* const kNames[] = {"left", "right", "center", "justify"};
            // A value that matches none of the names gives left alignment, not the inherited one.
            // The position in kNames is stored as the alignment, so the names must stay in the
            // order of those values.
            int32_t alignment = ParagraphStyle::kLeft;
            for (int32_t i = 0; i < 4; ++i) {
                if (TextEqualsNoCase(align, kNames[i])) alignment = i;
            }
            field.currentParagraph.alignment = alignment;
        }
        inParagraph = true;
    }

    // Applies the a rule first and the class rule over it; a:link is used only when the class
    // gives no rule. The address and target go in last and last until the matching end tag.
    void OpenLink(const XmlToken& token) {
        Push(token.Text());
        ApplyRule("a", true);
        if (!ApplyClassRule(token)) ApplyRule("a:link", true);
        if (const char* href = token.FindAttribute("href")) {
            field.currentFormat.SetUrl(href, version >= kDeferredLayoutVersion);
        }
        if (const char* target = token.FindAttribute("target")) field.currentFormat.SetTarget(target);
    }

    void OpenFont(const XmlToken& token) {
        Push(token.Text());
        TextStyle& f = field.currentFormat;
        if (const char* face = token.FindAttribute("face")) f.SetFontName(face, version);
        uint32_t rgb;
        // "#FF8040" is read as 0xFF8040 and stored as 0xFF4080FF: the first and third colour bytes
        // change places.
        if (ParseHexColor(token.FindAttribute("color"), &rgb)) {
            // Red is the low byte of the colour word, alpha the high one.
            f.color = 0xFF000000u | (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
            f.ForgetMetrics();
        }
        int32_t size;
        if (token.GetAttributeInteger("size", &size)) {
            const char* value = SkipSpaces(token.FindAttribute("size"));
            int64_t twips = int64_t{size} * kTwipsPerPoint;
            // A sign makes the size relative: with 240 twips current, "+2" gives 40 + 240 = 280
            // and "-2" gives 200, while a plain "2" gives 40.
            if (*value == '+' || *value == '-') twips += f.SizeMagnitude();
            // Clamped first, then stored as a negative number: 200 points is 4000 twips and
            // becomes -2540.
            f.size = -static_cast<int32_t>(std::clamp<int64_t>(twips, kMinFontTwips, kMaxFontTwips));
            f.ForgetMetrics();
        }
        if (version < kDeferredLayoutVersion) return;
        double spacing;
        // NaN would pass through the clamp, and converting it to an integer is undefined, so
        // non-finite values are turned away here.
        if (token.GetAttributeNumber("letterspacing", &spacing) && std::isfinite(spacing)) {
            // Half a point gives 10 twips. The limits lie within int32_t, which keeps the
            // conversion defined.
            f.letterSpacing = static_cast<int32_t>(std::clamp(std::round(spacing * kTwipsPerPoint), -1e9, 1e9));
            f.ForgetMetrics();
        }
        if (const char* kerning = token.FindAttribute("kerning")) {
            int32_t n;
            // A number works as well: zero clears the flag and any other value sets it. Text that
            // is neither leaves the flag as inherited.
            if (TextEqualsNoCase(kerning, "true")) {
                f.flags |= TextStyle::kKerning;
            } else if (ParseInteger(kerning, &n, 10, false)) {
                f.flags = n ? f.flags | TextStyle::kKerning : f.flags & ~TextStyle::kKerning;
            }
            f.ForgetMetrics();
        }
    }

    // The flag is added to those already set, so "<b><i>" gives both, and each matching end tag
    // brings back the earlier set.
    void OpenFlag(const char* name, uint32_t flag) {
        Push(name);
        field.currentFormat.flags |= flag;
        field.currentFormat.ForgetMetrics();
    }

    void OpenTextFormat(const XmlToken& token) {
        Push(token.Text());
        ParagraphStyle& p = field.currentParagraph;
        // Pairs each attribute with the member of the current paragraph format it writes to. An
        // attribute that is absent or not an integer leaves the inherited value, so nested
        // elements build on each other.
        const struct {
            const char* name;
            int32_t* value;
        } values[] = {{"leftmargin", &p.leftMargin},
                      {"rightmargin", &p.rightMargin},
                      {"indent", &p.indent},
                      {"blockindent", &p.blockIndent},
                      {"leading", &p.leading}};
        for (const auto& v : values) {
            int32_t points;
            // 36 points become 720 twips. The product is taken in 64 bits and held to the int32_t
            // range.
            if (token.GetAttributeInteger(v.name, &points)) {
                *v.value = static_cast<int32_t>(std::clamp<int64_t>(int64_t{points} * kTwipsPerPoint, INT32_MIN, INT32_MAX));
            }
        }
        // Stops are kept as written, without the factor of 20, and the new list replaces the
        // inherited one as a whole.
        if (const char* stops = token.FindAttribute("tabstops")) p.tabStops = ParseTabStops(stops);
    }

    // An image becomes one space whose character format carries an IMG tag. The tag is written
    // afresh from the attributes named here, in a fixed order, so others in the source are
    // dropped.
    void OpenImage(const XmlToken& token) {
        const char* source = token.FindAttribute("src");
        if (version < kImageVersion || !source) return;
        std::string markup = "<IMG";
        // Values are escaped so that a quotation mark inside one cannot end the attribute early.
        auto attribute = [&](const char* name, const std::string& value) {
            markup += std::string(" ") + name + "=\"";
            AppendEscapedHtml(markup, value);
            markup += '"';
        };
        attribute("SRC", source);
        int32_t n;
        if (token.GetAttributeInteger("width", &n)) attribute("WIDTH", std::to_string(n));
        if (token.GetAttributeInteger("height", &n)) attribute("HEIGHT", std::to_string(n));
        if (const char* alt = token.FindAttribute("alt")) attribute("ALT", alt);
        if (const char* id = token.FindAttribute("id")) attribute("ID", id);
        if (const char* align = token.FindAttribute("align")) {
            attribute("ALIGN", TextEqualsNoCase(align, "right") ? "right" : "left");
        }
        if (const char* v = token.FindAttribute("vspace")) attribute("VSPACE", v);
        if (const char* h = token.FindAttribute("hspace")) attribute("HSPACE", h);
        const char* check = token.FindAttribute("checkPolicyFile");
        if (check && TextEqualsNoCase(check, "true")) attribute("CHECKPOLICYFILE", "true");
        markup += '>';
        // This push and the pop below confine the markup and the small size to the single space.
        Push(std::string());
        field.currentFormat.imageMarkup = markup;
        field.currentFormat.size = kImageMarkerSize;
        field.currentFormat.ForgetMetrics();
        InsertUnit(' ');
        Pop();
    }

    TextFieldEngine& field;
    const HtmlImportOptions& options;
    const int version;
    std::vector<TextChar> chars;
    FormatCopies<TextStyle> formats;
    FormatCopies<ParagraphStyle> paragraphs;
    std::vector<FormatState> stack;
    // The character format for the line feed that ends the current paragraph.
    TextStyle saved;
    // True from an opening p or styled element until its line end has been dealt with.
    bool inParagraph = false;
    // True while a style's format has still to be copied into `saved`.
    bool classStyleActive = false;
    bool stopped = false;
};

// One line a paragraph goes in before the layout runs: the layout then only wraps, and
// never splits a line of the whole text, which would copy the rest of it at every break.
void ReplaceText(TextFieldEngine& field, const std::vector<TextChar>& chars) {
    field.RemoveLines(0, field.LineCount() - 1);
    field.InsertLine(0);
    int32_t line = 0;
    size_t start = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        // A paragraph end in last place opens no further line: "ab\n" stays one line of three
        // characters, while "ab\ncd" makes lines of three and two.
        if (!IsParagraphEnd(chars[i].code) || i + 1 == chars.size()) continue;
        field.InsertChars(line, 0, chars.data() + start, static_cast<int32_t>(i + 1 - start));
        field.InsertLine(++line);
        start = i + 1;
    }
    field.InsertChars(line, 0, chars.data() + start, static_cast<int32_t>(chars.size() - start));
    field.Relayout(0, 0);
}

// Gives the characters the field's current formats and turns carriage returns into line feeds one
// for one, so the length stays that of the units.
std::vector<TextChar> PlainChars(TextFieldEngine& field, const char* text) {
    std::vector<uint16_t> units = UnitsOf(text, std::strlen(text), field.GetFileVersion());
    std::vector<TextChar> chars;
    const int32_t format = field.FindOrAddCharFormat(field.currentFormat);
    const int32_t paragraph = field.FindOrAddParaFormat(field.currentParagraph);
    // No room in either format table gives an empty list, whereas HTML import keeps what went in
    // before.
    if (format < 0 || paragraph < 0) return chars;
    chars.reserve(units.size());
    for (uint16_t u : units) {
        chars.push_back({u == kCarriageReturn ? kLineFeed : u, static_cast<uint16_t>(format),
                         static_cast<uint16_t>(paragraph)});
    }
    return chars;
}

}  // namespace

void ImportHtml(TextFieldEngine& field, const char* text, bool compareFirst, const HtmlImportOptions& options) {
    if (!text) text = "";
    const bool styled = options.styleSheet && options.styledSource;
    if (compareFirst) {
        // A styled field is compared with the source it was last given, other fields with their
        // exported text. The URL is cleared on both outcomes.
        const bool same = (styled ? *options.styledSource : GetHtmlText(field)) == text;
        field.currentFormat.url.clear();
        if (same) return;
    }
    // Stored after the comparison, which needs the previous source.
    if (styled) *options.styledSource = text;
    const int32_t anchor = field.selectionAnchor;
    const int32_t caret = field.selectionCaret;
    if (!styled && (!compareFirst || !field.HasFlag(TextFieldEngine::kHtml))) {
        std::vector<TextChar> chars = PlainChars(field, text);
        ReplaceText(field, chars);
    } else {
        HtmlImporter importer(field, options);
        importer.Run(text);
        ReplaceText(field, importer.Chars());
    }
    // The old positions are fitted to the new length: a caret at 10 in a text now 4 long ends up
    // at 4.
    field.selectionAnchor = std::clamp(anchor, 0, field.TextLength());
    field.selectionCaret = std::clamp(caret, 0, field.TextLength());
}
