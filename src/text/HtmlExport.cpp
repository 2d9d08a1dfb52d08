#include "text/HtmlExport.h"

#include <algorithm>
#include <vector>

#include "foundation/Assert.h"
#include "foundation/Encodings.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlEntityTable.h"
#include "text/TextField.h"

namespace {

// The governing file versions of the rules below.
constexpr int kUtf8Version = 6;
constexpr int kTextFormatVersion = 6;  // TEXTFORMAT and LI
constexpr int kLinkFirstVersion = 8;   // image markup after the link; FONT closes above a match

// The FONT elements whose formats are remembered; more are written but not remembered.
constexpr size_t kFontStackSize = 256;

const char* const kAlignmentNames[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};

void AppendUnit(std::string& out, uint16_t unit, int version) {
    if (version >= kUtf8Version) {
        char bytes[3];
        int n = EncodeUtf8Unit(unit, bytes, bytes + 3);
        out.append(bytes, static_cast<size_t>(n));
    } else if (unit > 0xFF) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
    } else {
        out.push_back(static_cast<char>(unit));
    }
}

// Attribute values are escaped like text, so that a name or URL holding a quotation
// mark or a '<' cannot end the element early.
void AppendAttribute(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscapedHtml(out, value);
    out += '"';
}

void AppendAttribute(std::string& out, const char* name, int32_t value) {
    AppendAttribute(out, name, std::to_string(value));
}

std::string ColorText(uint32_t color) {
    // Red is the low byte of the colour word.
    const uint32_t rgb = (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
    // With red low, 0x00332211 becomes 112233 after the hash sign; the loop runs from the top
    // digit down, so leading zeros are kept.
    std::string text = "#";
    for (int shift = 20; shift >= 0; shift -= 4) text += HexDigitChar((rgb >> shift) & 0xF);
    return text;
}

std::string LetterSpacingText(int32_t twips) {
    // Twentieths of a pixel become pixels: 30 gives 1.5. The text belongs to this function until
    // FreeText, so it is copied first.
    char* text = NumberToText(twips * 0.05);
    std::string out = text ? text : "0";
    FreeText(text);
    return out;
}

// Decides whether a paragraph goes without TEXTFORMAT. Alignment and bullet are not tested,
// because P and LI carry them.
bool IsPlainParagraph(const ParagraphStyle& p) {
    auto zero = [](uint16_t v) { return v == 0; };
    return std::all_of(p.lineLeftIndents.begin(), p.lineLeftIndents.end(), zero) &&
           std::all_of(p.lineRightIndents.begin(), p.lineRightIndents.end(), zero) && !p.leftMargin &&
           !p.rightMargin && !p.indent && !p.blockIndent && !p.leading && p.tabStops.empty();
}

// The writer's state over one range.
class HtmlWriter {
public:
    HtmlWriter(const TextFieldEngine& field) : field(field), version(field.GetFileVersion()) {}

    void Character(const TextChar& c, bool paragraphStart) {
        if (paragraphStart) StartParagraph(field.ParaFormat(c.paragraph));
        // A null previous forces a run at each paragraph start, even when the format index is the
        // same as before.
        if (!previous || previousIndex != c.format) {
            CloseRun();
            OpenRun(c.format);
        }
        // The end character itself is not written. The run is opened before this test, so an empty
        // paragraph still carries its format's tags.
        if (IsParagraphEnd(c.code)) {
            EndParagraph();
            return;
        }
        if (XmlEscapeName(c.code)) {
            AppendEscapedHtml(out, std::string(1, static_cast<char>(c.code)));
        } else {
            AppendUnit(out, c.code, version);
        }
    }

    std::string Finish() {
        CloseRun();
        CloseFonts();
        if (paragraphOpen) out += bulletOpen ? "</LI>" : "</P>";
        if (textFormatOpen) out += "</TEXTFORMAT>";
        return std::move(out);
    }

private:
    void StartParagraph(const ParagraphStyle& p) {
        if (version >= kTextFormatVersion) {
            // TEXTFORMAT outlives its paragraph and is closed here, when the next one starts, or
            // in Finish.
            if (textFormatOpen) out += "</TEXTFORMAT>";
            textFormatOpen = !IsPlainParagraph(p);
            if (textFormatOpen) OpenTextFormat(p);
        }
        bulletOpen = version >= kTextFormatVersion && p.bullet;
        if (bulletOpen) {
            out += "<LI>";
        } else {
            out += "<P";
            const bool named = p.alignment >= 0 && p.alignment <= ParagraphStyle::kJustify;
            // An alignment outside the four names gives an empty ALIGN value and does not index
            // the table.
            AppendAttribute(out, "ALIGN", named ? kAlignmentNames[p.alignment] : "");
            out += '>';
        }
        paragraphOpen = true;
        previous = nullptr;
    }

    void OpenTextFormat(const ParagraphStyle& p) {
        out += "<TEXTFORMAT";
        const struct {
            const char* name;
            int32_t value;
        } values[] = {{"LEFTMARGIN", p.leftMargin},
                      {"RIGHTMARGIN", p.rightMargin},
                      {"INDENT", p.indent},
                      {"LEADING", p.leading},
                      {"BLOCKINDENT", p.blockIndent}};
        for (const auto& v : values) {
            // Zero values are left out. The test comes before the division, so 200 is written as
            // 10 and 15 as 0.
            if (v.value) AppendAttribute(out, v.name, v.value / 20);
        }
        if (!p.tabStops.empty()) {
            std::string stops;
            for (size_t i = 0; i < p.tabStops.size(); ++i) {
                if (i) stops += ',';
                stops += std::to_string(p.tabStops[i]);
            }
            AppendAttribute(out, "TABSTOPS", stops);
        }
        out += '>';
    }

    void EndParagraph() {
        CloseRun();
        CloseFonts();
        out += bulletOpen ? "</LI>" : "</P>";
        paragraphOpen = false;
        previous = nullptr;
    }

    // Closes in the reverse of OpenRun's order and leaves FONT alone. previous is not cleared,
    // because OpenFont compares the next format with it.
    void CloseRun() {
        if (!previous) return;
        if (previous->flags & TextStyle::kUnderline) out += "</U>";
        if (previous->flags & TextStyle::kItalic) out += "</I>";
        if (previous->flags & TextStyle::kBold) out += "</B>";
        if (!previous->url.empty()) out += "</A>";
    }

    void CloseFonts() {
        for (; openFonts; --openFonts) out += "</FONT>";
        fontStack.clear();
    }

    void OpenRun(uint16_t index) {
        const TextStyle& f = field.CharFormat(index);
        // Must come before previous is replaced below, as it compares the two formats.
        OpenFont(f, index);
        if (version < kLinkFirstVersion) out += f.imageMarkup;
        if (!f.url.empty()) {
            out += "<A";
            AppendAttribute(out, "HREF", f.url);
            AppendAttribute(out, "TARGET", f.target);
            out += '>';
        }
        if (version >= kLinkFirstVersion) out += f.imageMarkup;
        if (f.flags & TextStyle::kBold) out += "<B>";
        if (f.flags & TextStyle::kItalic) out += "<I>";
        if (f.flags & TextStyle::kUnderline) out += "<U>";
        previous = &f;
        previousIndex = index;
    }

    void OpenFont(const TextStyle& f, uint16_t index) {
        const TextStyle* p = previous;
        // With no previous run all five differences hold, so a paragraph's first FONT is complete;
        // later ones name just what changed.
        const bool face = !p || CompareNoCase(p->FontName(version).c_str(), f.FontName(version).c_str()) != 0;
        const bool size = !p || p->SizeMagnitude() != f.SizeMagnitude();
        const bool color = !p || p->color != f.color;
        const bool spacing = !p || p->letterSpacing != f.letterSpacing;
        const bool kerning = !p || (p->flags & TextStyle::kKerning) != (f.flags & TextStyle::kKerning);
        if (!face && !size && !color && !spacing && !kerning) return;
        auto found = std::find(fontStack.begin(), fontStack.end(), index);
        // This format's element is still open further out, so going back to it needs closing tags,
        // not another element.
        if (found != fontStack.end()) {
            CloseFontsAbove(static_cast<size_t>(found - fontStack.begin()));
            return;
        }
        if (fontStack.size() < kFontStackSize) fontStack.push_back(index);
        // Counted even when the full stack does not remember it, so that it still gets its closing
        // tag.
        ++openFonts;
        out += "<FONT";
        if (face) AppendAttribute(out, "FACE", f.FontName(version));
        if (size) AppendAttribute(out, "SIZE", f.SizeMagnitude() / 20);
        if (color) AppendAttribute(out, "COLOR", ColorText(f.color));
        if (spacing) AppendAttribute(out, "LETTERSPACING", LetterSpacingText(f.letterSpacing));
        if (kerning) AppendAttribute(out, "KERNING", (f.flags & TextStyle::kKerning) ? 1 : 0);
        out += '>';
    }

    // The FONT elements opened after the remembered one at `at` are closed; below file
    // version 8 the count and the index meet halfway, leaving some of them open.
    void CloseFontsAbove(size_t at) {
        size_t count = fontStack.size();
        size_t closes;
        if (version >= kLinkFirstVersion) {
            // Formats 3, 5, then 3 again: the stack is 3, 5 with two elements open, at is 0, and 2
            // - 1 = 1 element is closed.
            closes = openFonts - (at + 1);
        } else {
            closes = 0;
            // With five remembered and at 0 the pairs are 5 and 0, 4 and 1, 3 and 2, so three
            // elements close where version 8 closes four.
            for (size_t index = at; count > index; --count, ++index) ++closes;
            closes = std::min(closes, openFonts);
        }
        for (size_t i = 0; i < closes; ++i) out += "</FONT>";
        openFonts -= closes;
        // Remembered elements are the outermost ones, so the stack is never longer than the number
        // still open.
        fontStack.resize(std::min(fontStack.size(), openFonts));
        QVX_ASSERT(fontStack.size() <= openFonts);
    }

    const TextFieldEngine& field;
    const int version;
    std::string out;
    const TextStyle* previous = nullptr;
    uint16_t previousIndex = 0;
    std::vector<uint16_t> fontStack;
    size_t openFonts = 0;  // written and not yet closed, remembered or not
    bool paragraphOpen = false;
    bool bulletOpen = false;
    bool textFormatOpen = false;
};

// Calls visit(char, paragraphStart) for the characters of [from, to).
template <typename Visit>
void ForEachChar(const TextFieldEngine& field, int32_t from, int32_t to, Visit visit) {
    from = std::clamp(from, 0, field.TextLength());
    to = std::clamp(to, from, field.TextLength());
    int32_t position = 0;
    bool afterEnd = true;
    for (int32_t i = 0; i < field.LineCount() && position < to; ++i) {
        const TextLine& line = field.Line(i);
        for (const TextChar& c : line.chars) {
            if (position >= to) break;
            if (position >= from) {
                // The first character of the range counts as a paragraph start even in
                // mid-paragraph, so its paragraph tags are opened.
                visit(c, afterEnd || position == from);
            }
            afterEnd = IsParagraphEnd(c.code);
            ++position;
        }
    }
}

}  // namespace

std::string GetPlainText(const TextFieldEngine& field, int32_t from, int32_t to, const char* separator) {
    if (!separator) separator = "\r\n";
    const int version = field.GetFileVersion();
    std::string out;
    ForEachChar(field, from, to, [&](const TextChar& c, bool) {
        // A line feed becomes the separator and a carriage return is dropped, so a stored pair
        // yields one separator.
        if (c.code == kLineFeed) {
            out += separator;
        } else if (c.code != kCarriageReturn) {
            AppendUnit(out, c.code, version);
        }
    });
    return out;
}

std::string GetHtmlRange(const TextFieldEngine& field, int32_t from, int32_t to) {
    HtmlWriter writer(field);
    ForEachChar(field, from, to, [&](const TextChar& c, bool start) { writer.Character(c, start); });
    return writer.Finish();
}

std::string GetHtmlText(const TextFieldEngine& field) {
    // Without the HTML flag the result is unescaped plain text with a carriage return for each
    // line feed.
    if (!field.HasFlag(TextFieldEngine::kHtml)) return GetPlainText(field, 0, field.TextLength(), "\r");
    return GetHtmlRange(field, 0, field.TextLength());
}

void AppendEscapedHtml(std::string& out, const std::string& text) {
    for (char c : text) {
        // The cast keeps bytes above 127 positive where char is signed. text must not be out
        // itself, since appending can move the characters being read.
        if (const char* name = XmlEscapeName(static_cast<uint8_t>(c))) {
            out += '&';
            out += name;
            out += ';';
        } else {
            out += c;
        }
    }
}
