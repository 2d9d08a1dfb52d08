/*
 * Runs HTML through the text field engine and checks what comes back, as exported HTML, as plain
 * text or as layout and selection state. HtmlField builds a definition in memory, creates an
 * engine of a chosen file version from it, gives it a fixed-width font and lays it out; tests then
 * import markup and read the field. Version and flags are the two switches that most expectations
 * turn on. StyledField extends this with a rule sheet and a source string, which it passes to each
 * import as options. Tests build their own fields, so no text or format carries over between
 * tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TextFieldFixture.h"
#include "text/HtmlExport.h"
#include "text/HtmlImport.h"
#include "text/StyleFormat.h"
#include "text/StyleSheetRules.h"
#include "text/TextField.h"

namespace {

// The FONT element that opens a run of the definition's default format.
const std::string kFont =
    "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";

constexpr uint32_t kHtmlMultiline = TextFieldEngine::kHtml | TextFieldEngine::kMultiline;

// A field of an edit-text definition over fixed-width glyphs, wide enough not to wrap.
struct HtmlField {
    // The engine is handed this object's address, so the font is declared before the field:
    // members are destroyed in reverse order, and the font outlives the engine.
    qvx::test::FixedWidthFont font;
    std::unique_ptr<TextFieldEngine> field;

    // The embedded-fonts flag is added to whatever the caller passes, so even flags of 0 give a
    // field with that bit set. The font context is set before the layout, which needs glyph
    // widths. The definition's bytes last only until the constructor returns.
    explicit HtmlField(int version, uint32_t flags = kHtmlMultiline) {
        qvx::test::EditTextDefinition d;
        d.flags = static_cast<uint16_t>(flags | TextFieldEngine::kEmbeddedFonts);
        std::vector<uint8_t> bytes = d.Bytes();
        field = std::make_unique<TextFieldEngine>(version, Rect::Of(0, 200000, 0, 20000), bytes.data(), bytes.size());
        field->SetFontContext(&font);
        field->UpdateLayout();
    }
    TextFieldEngine& operator*() { return *field; }
    TextFieldEngine* operator->() { return field.get(); }

    // Imports with the third argument true, which asks for markup to be parsed, then exports the
    // whole field. If the field already exports exactly this HTML, the import leaves its layout
    // and selection alone, so a test of parsing needs a field that holds something else.
    std::string Import(const std::string& html) {
        ImportHtml(*field, html.c_str(), true);
        return GetHtmlText(*field);
    }
    // The text with paragraph ends shown as "|".
    std::string Plain() const { return GetPlainText(*field, 0, field->TextLength(), "|"); }
};

// The search moves on by one character after each match, so overlapping matches count: "aa" is
// found twice in "aaa". Counting "<FONT" does not pick up "</FONT>", because the slash separates
// the bracket from the name.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(HtmlExport, TwoLettersInOneFormat) {
    HtmlField f(8);
    f->SetTextUtf8("ab");
    EXPECT_EQ(GetHtmlText(*f), "<P ALIGN=\"LEFT\">" + kFont + "ab</FONT></P>");
}

TEST(HtmlExport, EscapesMarkupButKeepsTheNonBreakingSpace) {
    HtmlField f(8);
    f->SetTextUtf8("a<&\"'>\u00A0");
    // The non-breaking space leaves as its two raw UTF-8 bytes, while the five markup characters
    // become named entities.
    EXPECT_EQ(GetHtmlText(*f), "<P ALIGN=\"LEFT\">" + kFont + "a&lt;&amp;&quot;&apos;&gt;\xC2\xA0</FONT></P>");
}

TEST(HtmlExport, PlainTextSeparatesLinesAndDropsCarriageReturns) {
    HtmlField f(8, 0);
    f->SetTextUtf8("ab\ncd");
    EXPECT_EQ(GetPlainText(*f, 0, f->TextLength()), "ab\r\ncd");
    // The range is half open: positions 1, 2 and 3 are b, the line feed and c, and the separator
    // given replaces the line feed.
    EXPECT_EQ(GetPlainText(*f, 1, 4, "/"), "b/c");
    EXPECT_EQ(GetHtmlText(*f), "ab\rcd") << "a field that is not an HTML field gives its plain text";
    HtmlField old(5, 0);
    std::vector<uint16_t> units = {'a', 0xE9, 0x8140, kCarriageReturn, 'b'};
    old->SetText(units);
    // Below version 6 a unit up to 0xFF gives one byte and 0x8140 gives two, high byte first. The
    // expected literal is split before b because a hexadecimal escape takes in every hex digit
    // that follows, so "\x40b" would be read as one character.
    EXPECT_EQ(GetPlainText(*old, 0, old->TextLength()), "a\xE9\x81\x40" "b") << "code-page bytes below 6";
}

// A FONT that opens a paragraph lists all five attributes, while one nested in it lists just what
// differs: after "a" at size 12, '-2' gives a nested SIZE="10". Sizes are held to 1 through 127,
// so 200 becomes 127 and 0 becomes 1. Values that cannot be read, such as 'big' or a colour
// without "#", leave the format as it was. In the tab stops '10, 2x0,' the stray x is skipped and
// the final comma adds a last stop of 0, giving 10,20,0.
TEST(HtmlImport, TagsAndAttributesExportAsTheyWereSet) {
    struct Case {
        const char* html;
        std::string expected;
    } cases[] = {
        {"abc", "<P ALIGN=\"LEFT\">" + kFont + "abc</FONT></P>"},
        {"<p align='center'>x</p>", "<P ALIGN=\"CENTER\">" + kFont + "x</FONT></P>"},
        {"<P ALIGN='Justify'>x</P>", "<P ALIGN=\"JUSTIFY\">" + kFont + "x</FONT></P>"},
        {"<p align='middle'>x</p>", "<P ALIGN=\"LEFT\">" + kFont + "x</FONT></P>"},
        {"<b>a</b>b", "<P ALIGN=\"LEFT\">" + kFont + "<B>a</B>b</FONT></P>"},
        {"<i><u>a</u></i>", "<P ALIGN=\"LEFT\">" + kFont + "<I><U>a</U></I></FONT></P>"},
        {"<b>x", "<P ALIGN=\"LEFT\">" + kFont + "<B>x</B></FONT></P>"},
        {"</b>x", "<P ALIGN=\"LEFT\">" + kFont + "x</FONT></P>"},
        {"<font size='+2'>a</font>", "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"14\" COLOR=\"#000000\" "
                                     "LETTERSPACING=\"0\" KERNING=\"0\">a</FONT></P>"},
        {"a<font size='-2'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "a<FONT SIZE=\"10\">b</FONT></FONT></P>"},
        {"a<font size='200'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "a<FONT SIZE=\"127\">b</FONT></FONT></P>"},
        {"a<font size='0'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "a<FONT SIZE=\"1\">b</FONT></FONT></P>"},
        {"a<font size='big'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "ab</FONT></P>"},
        {"a<font color='#FF8000'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "a<FONT COLOR=\"#FF8000\">b</FONT></FONT></P>"},
        {"a<font color='FF0000'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "ab</FONT></P>"},
        {"a<font face='Arial'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "a<FONT FACE=\"Arial\">b</FONT></FONT></P>"},
        {"a<font face='times new roman'>b</font>", "<P ALIGN=\"LEFT\">" + kFont + "ab</FONT></P>"},
        {"a<font letterspacing='1.5' kerning='true'>b</font>",
         "<P ALIGN=\"LEFT\">" + kFont + "a<FONT LETTERSPACING=\"1.5\" KERNING=\"1\">b</FONT></FONT></P>"},
        {"<font kerning='1'>a<font kerning='0'>b</font></font>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"1\">a<FONT KERNING=\"0\">b</FONT></FONT></P>"},
        {"a<br>b", "<P ALIGN=\"LEFT\">" + kFont + "a</FONT></P><P ALIGN=\"LEFT\">" + kFont + "b</FONT></P>"},
        {"a<sbr/>b", "<P ALIGN=\"LEFT\">" + kFont + "a</FONT></P><P ALIGN=\"LEFT\">" + kFont + "b</FONT></P>"},
        {"a<tab>b", "<P ALIGN=\"LEFT\">" + kFont + "a\tb</FONT></P>"},
        {"<li>a</li><li>b</li>", "<LI>" + kFont + "a</FONT></LI><LI>" + kFont + "b</FONT></LI>"},
        {"x<li>a</li>", "<P ALIGN=\"LEFT\">" + kFont + "x</FONT></P><LI>" + kFont + "a</FONT></LI>"},
        {"<a href='http://a/' target='_blank'>x</a>y",
         "<P ALIGN=\"LEFT\">" + kFont + "<A HREF=\"http://a/\" TARGET=\"_blank\">x</A>y</FONT></P>"},
        {"<a href='u'>x</a>", "<P ALIGN=\"LEFT\">" + kFont + "<A HREF=\"u\" TARGET=\"\">x</A></FONT></P>"},
        {"<textformat leftmargin='2' rightmargin='1' indent='3' leading='4' blockindent='5' tabstops='10, 2x0,'>"
         "x</textformat>",
         "<TEXTFORMAT LEFTMARGIN=\"2\" RIGHTMARGIN=\"1\" INDENT=\"3\" LEADING=\"4\" BLOCKINDENT=\"5\" "
         "TABSTOPS=\"10,20,0\"><P ALIGN=\"LEFT\">" + kFont + "x</FONT></P></TEXTFORMAT>"},
        {"<textformat tabstops=''>x</textformat>", "<P ALIGN=\"LEFT\">" + kFont + "x</FONT></P>"},
        {"<span class='heading'>x</span>", "<P ALIGN=\"LEFT\">" + kFont + "x</FONT></P>"},
        {"<custom>x</custom>", "<P ALIGN=\"LEFT\">" + kFont + "x</FONT></P>"},
        {"x&lt;&amp;y&#65;", "<P ALIGN=\"LEFT\">" + kFont + "x&lt;&amp;yA</FONT></P>"},
        // Malformed markup ends the import where the tokenizer stops.
        {"ab<c", "<P ALIGN=\"LEFT\">" + kFont + "ab</FONT></P>"},
        {"ab<c d='", "<P ALIGN=\"LEFT\">" + kFont + "ab</FONT></P>"},
        {"a<!-- b -->c", "<P ALIGN=\"LEFT\">" + kFont + "ac</FONT></P>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A new field for each case keeps a row from being skipped as unchanged text or affected
        // by the row before it.
        HtmlField f(8);
        EXPECT_EQ(f.Import(c.html), c.expected) << c.html;
    }
}

TEST(HtmlImport, NestedFontsClosedInTheWrongOrderKeepTheInnermostMatch) {
    // The export puts B inside FONT whatever the order of the source. When the face changes after
    // "xy", B must therefore close and open again inside the new FONT, although the text stays
    // bold throughout.
    HtmlField f(8);
    EXPECT_EQ(f.Import("<font face='A'>a<font face='B'>b</font>c</font>"),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"A\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">a"
              "<FONT FACE=\"B\">b</FONT>c</FONT></P>");
    // "</b>" does not match the open font, so it is ignored and b stays bold.
    EXPECT_EQ(f.Import("<b><font face='A'>x</b>y</font>z"),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"A\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">"
              "<B>xy</B><FONT FACE=\"Times New Roman\"><B>z</B></FONT></FONT></P>");
}

// Up to version 7, paragraphs, BR and LI break the text even without the multiline flag; version 8
// needs the flag. In the version 8 white space row, the two spaces between the tags join the one
// before b, so three follow the first break. An image occupies one character, which plain text
// shows as a space.
TEST(HtmlImport, ParagraphBreaksByVersionAndMultiline) {
    struct Case {
        int version;
        uint32_t flags;
        const char* html;
        const char* plain;
    } cases[] = {
        {8, TextFieldEngine::kHtml, "<p>a</p><p>b</p>", "ab"},
        {6, TextFieldEngine::kHtml, "<p>a</p><p>b</p>", "a|b|"},
        {8, kHtmlMultiline, "<p>a</p><p>b</p>", "a|b|"},
        {8, TextFieldEngine::kHtml, "a<br>b<li>c</li>", "abc"},
        {6, TextFieldEngine::kHtml, "a<br>b<li>c</li>", "a|b|c|"},
        {8, TextFieldEngine::kHtml, "a<sbr>b", "ab"},  // the carriage return is dropped by plain text
        // Versions 6 and 7 drop white space between tags; 8 keeps it.
        {7, kHtmlMultiline, "<p>a</p>  <p> b</p>", "a| b|"},
        {8, kHtmlMultiline, "<p>a</p>  <p> b</p>", "a|   b|"},
        // Images come from version 7 on and need a source.
        {6, kHtmlMultiline, "<img src='a.jpg'>x", "x"},
        {8, kHtmlMultiline, "<img>x", "x"},
        {8, kHtmlMultiline, "<img src='a.jpg'>x", " x"},
    };
    for (const Case& c : cases) {
        HtmlField f(c.version, c.flags);
        ImportHtml(*f, c.html, true);
        EXPECT_EQ(f.Plain(), c.plain) << c.html << " version " << c.version;
    }
}

TEST(HtmlImport, CondenseWhite) {
    HtmlField f(8);
    // Condensing turns each run of white space into one space and drops it at the start of a
    // paragraph and between paragraphs. Without it, the line feed in the source becomes a real
    // line break, hence "  a | b|".
    f->condenseWhite = true;
    ImportHtml(*f, "<p>  a \n\t b</p>  <p>  c</p>", true);
    EXPECT_EQ(f.Plain(), "a b|c|");
    f->condenseWhite = false;
    ImportHtml(*f, "<p>  a \n b</p>", true);
    EXPECT_EQ(f.Plain(), "  a | b|");
}

TEST(HtmlImport, ImageMarkupIsStoredAndExported) {
    HtmlField f(8);
    // Attribute values for ALIGN and CHECKPOLICYFILE come back in lower case, and the unknown
    // attribute is dropped. The image's own character is a space of size 2, written after the IMG
    // element, so the x that follows needs a nested FONT to return to size 12.
    EXPECT_EQ(f.Import("<img src='pic.png' width='20' height='10' alt='A' id='p1' align='RIGHT' vspace='2' "
                       "hspace='3' checkPolicyFile='TRUE' other='x'>x"),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"2\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\"><IMG SRC=\"pic.png\" WIDTH=\"20\" HEIGHT=\"10\" ALT=\"A\" ID=\"p1\" ALIGN=\"right\" "
              "VSPACE=\"2\" HSPACE=\"3\" CHECKPOLICYFILE=\"true\"> <FONT SIZE=\"12\">x</FONT></FONT></P>");
}

TEST(HtmlExport, EveryOpenedFontIsClosedPastTheRememberedDepth) {
    // 300 nested fonts, each with a letter, then back to the outermost one.
    std::string html;
    for (int i = 0; i < 300; ++i) html += "<font face='f" + std::to_string(i) + "'>a";
    // One closing tag fewer than the opening ones leaves f0 in force, so b is written in the same
    // format as the first letter.
    for (int i = 0; i < 299; ++i) html += "</font>";
    html += "b</font><br>c";
    HtmlField f(8);
    const std::string out = f.Import(html);
    EXPECT_EQ(Count(out, "<FONT"), Count(out, "</FONT>"));
    // 300 letters, then the line feed and the last line in the default format.
    EXPECT_EQ(Count(out, "<FONT"), 302u);
    // The return to the outermost format closes the 299 above it at once.
    std::string closes;
    for (int i = 0; i < 299; ++i) closes += "</FONT>";
    // Going from f299 back to f0 leaves 299 elements to close, with no new FONT opened before b.
    EXPECT_NE(out.find("a" + closes + "b"), std::string::npos);
}

TEST(HtmlExport, OldVersionsWriteNoTextFormatOrListItems) {
    HtmlField f(5);
    // Version 5 still breaks the text after the list item, but writes it as a plain paragraph and
    // leaves out the indent.
    EXPECT_EQ(f.Import("<li>a</li><textformat indent='2'>b</textformat>"),
              "<P ALIGN=\"LEFT\">" + kFont + "a</FONT></P><P ALIGN=\"LEFT\">" + kFont + "b</FONT></P>");
    // The character leaves as the single code-page byte 0xE9, where UTF-8 would take two bytes.
    EXPECT_EQ(f.Import("&#233;"), "<P ALIGN=\"LEFT\">" + kFont + "\xE9</FONT></P>");
}

TEST(HtmlImport, SameTextTwiceKeepsSelectionAndLayoutAndClearsTheUrl) {
    HtmlField f(8);
    // The string imported again must be the field's own export, because that is what the
    // comparison looks at; the shorter source "abc<b>def</b>" would not match it.
    const std::string html = f.Import("abc<b>def</b>");
    f->selectionAnchor = 1;
    f->selectionCaret = 4;
    f->currentFormat.url = "http://x/";
    const uint32_t layouts = f->LayoutCount();
    ImportHtml(*f, html.c_str(), true);
    EXPECT_EQ(f->selectionAnchor, 1);
    EXPECT_EQ(f->selectionCaret, 4);
    EXPECT_EQ(f->LayoutCount(), layouts);
    EXPECT_TRUE(f->currentFormat.url.empty());
    // A different text keeps the selection within the new length.
    ImportHtml(*f, "ab", true);
    // The new text has two characters, so the anchor at 1 still fits and the caret moves from 4 to
    // 2.
    EXPECT_EQ(f->selectionAnchor, 1);
    EXPECT_EQ(f->selectionCaret, 2);
}

TEST(HtmlImport, PlainPathInsertsTheTextAsItIs) {
    HtmlField f(8);
    // With false as the third argument the tags go in as ordinary characters, while the carriage
    // return still ends a line.
    ImportHtml(*f, "<b>x</b>\ry", false);
    EXPECT_EQ(f.Plain(), "<b>x</b>|y");
    HtmlField plain(8, TextFieldEngine::kMultiline);
    ImportHtml(*plain, "<b>x</b>", true);
    EXPECT_EQ(plain.Plain(), "<b>x</b>") << "a field that is not an HTML field takes markup as text";
}

TEST(HtmlImport, EveryImportStartsFromTheDefinitionsFormats) {
    HtmlField f(8);
    // Both elements are left open on purpose: neither the bold nor the face may reach the next
    // import.
    f.Import("<b><font face='Arial'>x");
    EXPECT_EQ(f.Import("y"), "<P ALIGN=\"LEFT\">" + kFont + "y</FONT></P>");
}

TEST(HtmlImport, RoundTripOfItsOwnExport) {
    const char* inputs[] = {
        "<p align='right'><font face='A' size='20' color='#123456'>a<b>b</b></font></p><li>c</li>",
        "<textformat indent='4' tabstops='1,2'><p>x<a href='h'>y</a></p></textformat>z",
        "a&lt;b&amp;c<i>d</i><u>e</u>",
    };
    for (const char* input : inputs) {
        HtmlField f(8);
        const std::string once = f.Import(input);
        // The second import needs another field. In f the same HTML would match the current text
        // and be skipped, so the check would pass without parsing anything.
        HtmlField g(8);
        EXPECT_EQ(g.Import(once), once) << input;
    }
}

TEST(HtmlExport, ReturningToAnOpenFontClosesTheElementsAboveItByVersion) {
    // Three elements, B, C and D, lie above A when the last letter returns to it. Version 8 closes
    // all three, leaving one for the paragraph's end; version 7 closes D and C, leaving two.
    const char* html =
        "<font face='A'>a<font face='B'>b<font face='C'>c<font face='D'>d</font></font></font>a</font>";
    const std::string opened =
        "<P ALIGN=\"LEFT\"><FONT FACE=\"A\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">a"
        "<FONT FACE=\"B\">b<FONT FACE=\"C\">c<FONT FACE=\"D\">d";
    // From version 8 every element above the match closes; before it the count and the
    // index meet halfway, so B stays open, and the end of the paragraph closes it.
    HtmlField current(8);
    EXPECT_EQ(current.Import(html), opened + "</FONT></FONT></FONT>a</FONT></P>");
    HtmlField older(7);
    EXPECT_EQ(older.Import(html), opened + "</FONT></FONT>a</FONT></FONT></P>");
}

TEST(HtmlImport, ManyParagraphsKeepTheirLinesBlocksSmall) {
    // Each line's block holds about its own characters: splitting one line of the whole
    // text at every break would leave each line a block of the rest of the text.
    std::string html;
    for (int i = 0; i < 2000; ++i) html += "<p>paragraph " + std::to_string(i) + "</p>";
    HtmlField f(8);
    ImportHtml(*f, html.c_str(), true);
    // Stops the test if the text was not split, since the sum below would then say nothing about
    // splitting.
    ASSERT_GE(f->LineCount(), 2000);
    size_t blocks = 0;
    for (int32_t i = 0; i < f->LineCount(); ++i) blocks += f->Line(i).chars.capacity();
    // The text has roughly 27,000 characters, so the limit is near 54,000. Lines that each kept
    // room for the rest of the text would add up to tens of millions.
    EXPECT_LE(blocks, 2 * size_t(f->TextLength()));
}

// ---- fields styled by a style sheet ----

namespace {

// A sheet of rules made from style properties, looked up as the script's sheet does.
class Sheet : public StyleSheetRules {
public:
    // Rules are stored under the same key function that FindRule uses, so ".big" is found for the
    // class 'Big'. A second rule for the same key replaces the first, and the returned reference
    // lets calls be chained.
    Sheet& Rule(const std::string& selector, const StyleProperties& properties) {
        rules[StyleSelectorKey(selector)] = TextFormatOfStyle(properties);
        return *this;
    }
    // Null means there is no rule. Otherwise the pointer leads into the map and stays valid while
    // the sheet lives, as adding rules does not move existing entries.
    const TextFormatRecord* FindRule(const std::string& selector) const override {
        auto it = rules.find(StyleSelectorKey(selector));
        return it == rules.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, TextFormatRecord> rules;
};

// The engine itself gets just a flag saying that it is styled; the rules travel with each import.
// Import, inherited from HtmlField, passes no options, so styled tests go through Styled.
struct StyledField : HtmlField {
    Sheet sheet;
    std::string source;

    explicit StyledField(int version = 8, uint32_t flags = kHtmlMultiline) : HtmlField(version, flags) {
        (*field).hasStyleSheet = true;
    }
    // The options point at this object's members, so they must not outlive it. The source string
    // is also an output: the import stores the HTML it was given there.
    HtmlImportOptions Options() {
        HtmlImportOptions options;
        options.styleSheet = &sheet;
        options.styledSource = &source;
        return options;
    }
    // The HTML the styled text exports, whatever the field reads back.
    std::string Styled(const std::string& html, bool compareFirst = true) {
        ImportHtml(*field, html.c_str(), compareFirst, Options());
        return GetHtmlRange(*field, 0, field->TextLength());
    }
};

// With size 12 and the default colour and face this gives the same text as kFont.
std::string Font(const std::string& size, const std::string& color = "#000000", const std::string& face =
                     "Times New Roman") {
    return "<FONT FACE=\"" + face + "\" SIZE=\"" + size + "\" COLOR=\"" + color +
           "\" LETTERSPACING=\"0\" KERNING=\"0\">";
}

}  // namespace

// Tag and class rules add up on a paragraph: "p" gives colour and alignment, ".big" the size. On a
// link the class takes the place of "A:link", so the underline is gone. A rule that sets no
// display makes its element a block, which is why "h" breaks the text and "em", set to inline,
// does not. An element displayed as none loses its nested content too.
TEST(HtmlImportStyled, TagAndClassRulesStyleTheirElements) {
    struct Case {
        const char* html;
        std::string expected;
    } cases[] = {
        {"<p>x</p>", "<P ALIGN=\"CENTER\">" + Font("12", "#FF0000") + "x</FONT></P>"},
        {"<span class='Big'>x</span>y", "<P ALIGN=\"LEFT\">" + Font("20") + "x<FONT SIZE=\"12\">y</FONT></FONT></P>"},
        {"<span class='missing'>x</span>", "<P ALIGN=\"LEFT\">" + Font("12") + "x</FONT></P>"},
        {"<p class='big'>x</p>", "<P ALIGN=\"CENTER\">" + Font("20", "#FF0000") + "x</FONT></P>"},
        {"<a href='u'>x</a>", "<P ALIGN=\"LEFT\">" + Font("12") + "<A HREF=\"u\" TARGET=\"\"><U>x</U></A></FONT></P>"},
        {"<a href='u' class='big'>x</a>",
         "<P ALIGN=\"LEFT\">" + Font("20") + "<A HREF=\"u\" TARGET=\"\">x</A></FONT></P>"},
        {"<li>x</li>", "<LI>" + Font("12", "#FF0000", "_sans") + "x</FONT></LI>"},
        {"a<em>b</em>c", "<P ALIGN=\"LEFT\">" + Font("12") + "a<I>b</I>c</FONT></P>"},
        {"<h>T</h>x", "<P ALIGN=\"LEFT\">" + Font("12") + "<B>T</B></FONT></P><P ALIGN=\"LEFT\">" + Font("12") +
                          "x</FONT></P>"},
        {"a<hide>b<b>c</b></hide>d", "<P ALIGN=\"LEFT\">" + Font("12") + "ad</FONT></P>"},
        {"<unknown>x</unknown>", "<P ALIGN=\"LEFT\">" + Font("12") + "x</FONT></P>"},
    };
    for (const Case& c : cases) {
        StyledField f;
        f.sheet.Rule("p", {{"color", "#FF0000"}, {"textAlign", "center"}})
            .Rule(".big", {{"fontSize", "20"}})
            .Rule("A:link", {{"textDecoration", "underline"}})
            .Rule("li", {{"color", "#FF0000"}, {"fontFamily", "sans-serif"}})
            .Rule("em", {{"fontStyle", "italic"}, {"display", "inline"}})
            .Rule("h", {{"fontWeight", "bold"}})
            .Rule("hide", {{"display", "none"}});
        EXPECT_EQ(f.Styled(c.html), c.expected) << c.html;
    }
}

TEST(HtmlImportStyled, BlockElementsBreakEvenInSingleLineFields) {
    StyledField single(8, TextFieldEngine::kHtml);
    // An empty rule for "p" still counts as a rule, yet it does not make the paragraph break in a
    // single-line field, as display 'block' does for "h".
    single.sheet.Rule("h", {{"display", "block"}}).Rule("n", {{"display", "none"}}).Rule("p", {});
    single.Styled("<h>a</h>b");
    EXPECT_EQ(single.Plain(), "a|b");
    single.Styled("<n>a</n>b");
    EXPECT_EQ(single.Plain(), "b") << "an element shown as none leaves no line feed";
    single.Styled("<p>a</p>b");
    EXPECT_EQ(single.Plain(), "ab") << "a paragraph still follows the field's kind";
}

TEST(HtmlImportStyled, TheFieldKeepsItsSourceAndComparesWithIt) {
    StyledField f;
    f.sheet.Rule("p", {{"fontSize", "30"}});
    f.Styled("<p>x</p>");
    EXPECT_EQ(f.source, "<p>x</p>");
    const uint32_t layouts = f->LayoutCount();
    // The comparison is with the stored source. The styled export carries size 30 and would not
    // equal "<p>x</p>".
    f.Styled("<p>x</p>");
    EXPECT_EQ(f->LayoutCount(), layouts) << "the same source again changes nothing";
    // Plain text given to a styled field reads as HTML.
    EXPECT_EQ(f.Styled("<b>y</b>", false), "<P ALIGN=\"LEFT\">" + Font("12") + "<B>y</B></FONT></P>");
    EXPECT_EQ(f.source, "<b>y</b>");
}
