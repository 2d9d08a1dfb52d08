/*
 * Feeds short markup strings to the 8-bit and the UTF-16 tokenizer and compares what comes out.
 * The grammar tables go through TokenizeNarrow and TokenizeWide, which call Init, then NextToken
 * until a status other than kXmlStatusOk, and flatten the tokens and that status into one string,
 * so a row checks both the tokens before an error and the error itself. Other tests drive a
 * tokenizer step by step to reach encodings, length limits, attribute lookup and failing
 * allocations.
 */
#include "foundation/XmlTokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Encodings.h"
#include "foundation/NothrowFailures.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"

namespace {

// The rows of the version table fill this by position, so the order of the fields matters: {8,
// false, false, true} is version 8 with only collapseWhite on.
struct Options {
    int version = 8;
    bool ignoreWhite = false;
    bool useCodePage = false;
    bool collapseWhite = false;
};

std::string Utf8Of(const char* text) { return text ? text : "<null>"; }

std::string Utf8Of(const char16_t* units) {
    if (!units) return "<null>";
    std::string out;
    for (; *units; ++units) {
        // Three bytes are enough, since the UTF-8 form of one 16-bit unit is never longer. A
        // surrogate pair is not joined but goes through unit by unit.
        char bytes[3];
        int n = EncodeUtf8Unit(*units, bytes, bytes + 3);
        out.append(bytes, static_cast<size_t>(n));
    }
    return out;
}

// Tokens as "type:text", attributes in list order as " name=value", "/" for an empty
// element, joined by "|", then "#" and the final status.
template <typename Token>
std::string Describe(const Token& token) {
    std::string out = std::to_string(token.Type()) + ":" + Utf8Of(token.Text());
    // The list holds the latest attribute first, so b='1' followed by b='2' prints as " b=2 b=1".
    for (auto* a = token.Attributes(); a; a = a->next) out += " " + Utf8Of(a->name) + "=" + Utf8Of(a->value);
    if (token.IsEmptyElement()) out += "/";
    return out;
}

std::string TokenizeNarrow(const char* input, const Options& options = {}) {
    XmlTokenizer tokenizer;
    tokenizer.Init(input, options.version, options.useCodePage, false, options.ignoreWhite);
    tokenizer.SetCollapseWhite(options.collapseWhite);
    XmlToken token;
    std::string out;
    int status;
    while ((status = tokenizer.NextToken(&token)) == kXmlStatusOk) out += Describe(token) + "|";
    token.Clear();
    return out + "#" + std::to_string(status);
}

std::string TokenizeWide(const char* input, const Options& options = {}) {
    char16_t* units = NewUtf16FromUtf8(input);
    XmlTokenizerWide tokenizer;
    // This Init takes a length and has no copy flag, so the units stay allocated until the scan is
    // over.
    tokenizer.Init(units, WideStrLen(units), options.version, options.useCodePage, options.ignoreWhite);
    tokenizer.SetCollapseWhite(options.collapseWhite);
    XmlTokenWide token;
    std::string out;
    int status;
    while ((status = tokenizer.NextToken(&token)) == kXmlStatusOk) out += Describe(token) + "|";
    token.Clear();
    FreeText(units);
    return out + "#" + std::to_string(status);
}

struct Case {
    const char* input;
    const char* expected;
};

class XmlTokenizerCodePage : public ::testing::Test {
protected:
    // Some expected texts depend on the code page, such as code 128 turning into the euro sign
    // U+20AC, so it is set before each test and put back afterwards.
    void SetUp() override { SetSystemAnsiCodePage(kCodePageWestern); }
    void TearDown() override { SetSystemAnsiCodePage(kCodePageWestern); }
};

}  // namespace

// The grammar and status codes are shared, so every row holds for both forms.
TEST(XmlTokenizer, TokensAndStatusesInBothForms) {
    // A final #-1 is the normal end of the input. A broken CDATA section gives -2, an XML
    // declaration -3, a DOCTYPE -4, a comment -5, an element -6, and an attribute value that is
    // unclosed or holds a '<' gives -8. A DOCTYPE counts nested angle brackets, so the ENTITY
    // inside it does not end it, and one closing bracket too few leaves it open. Unknown forms
    // such as !foo and ?pi? come out as plain elements.
    const Case cases[] = {
        {"", "#-1"},
        {"abc", "3:abc|#-1"},
        {"<a>abc</a>", "1:a|3:abc|1:/a|#-1"},
        {"<a/>abc", "1:a/|3:abc|#-1"},
        {"<a href='x' target=\"_b\">", "1:a target=_b href=x|#-1"},
        {"<a b='1' b='2'/>", "1:a b=2 b=1/|#-1"},
        {"<a\nb\t=\r\n'1' >", "1:a b=1|#-1"},
        {"<a b=\"it's\">", "1:a b=it's|#-1"},
        {"<?xml version=\"1.0\"?><r/>", "4:<?xml version=\"1.0\"?>|1:r/|#-1"},
        {"<?XML v?>", "4:<?XML v?>|#-1"},
        {"<!DOCTYPE r [<!ENTITY x \"y\">]><r/>", "5:<!DOCTYPE r [<!ENTITY x \"y\">]>|1:r/|#-1"},
        {"<![CDATA[a<b&amp;]]>c", "6:a<b&amp;|3:c|#-1"},
        {"<![CDATA[]]>", "6:|#-1"},
        {"a<!-- c -->b", "3:a|3:b|#-1"},
        {"<!---->", "#-1"},
        {"<!foo>", "1:!foo|#-1"},
        {"<?pi?>", "1:?pi?|#-1"},
        {"<a/b>", "1:a/b|#-1"},
        {"x</a >", "3:x|1:/a|#-1"},
        // Malformed input: the scan stops with the construct's status.
        {"<!-- x", "#-5"},
        {"a<!-- x -- >", "3:a|#-5"},
        {"<![CDATA[x]", "#-2"},
        {"<![CDATA[x]]", "#-2"},
        {"<?xml x", "#-3"},
        {"<?xml x?", "#-3"},
        {"<!DOCTYPE x", "#-4"},
        {"<!DOCTYPE x <y>", "#-4"},
        {"<>", "#-6"},
        {"< a>", "#-6"},
        {"<", "#-6"},
        {"<a", "#-6"},
        {"<a/", "#-6"},
        {"<a ", "#-6"},
        {"<a b>", "#-6"},
        {"<a b c='1'>", "#-6"},
        {"<a b=c>", "#-6"},
        {"<a b=>", "#-6"},
        {"<a ='1'>", "#-6"},
        {"<a b", "#-6"},
        {"<a b='1'", "#-6"},
        {"<a b='1'/", "#-6"},
        {"ok<a b='c", "3:ok|#-8"},
        {"<a b='<'>", "#-8"},
        {"<a b=\"x'>", "#-8"},
        // References: decimal, hexadecimal after a lower-case x, named, and refused ones.
        {"&#65;&#x41;&#X41;", "3:AA&#X41;|#-1"},
        {"&#  65;&#+65;&#65abc;", "3:AAA|#-1"},
        {"&lt;&gt;&amp;&quot;&apos;", "3:<>&\"'|#-1"},
        {"&amp", "3:&amp|#-1"},
        {"a & b; c", "3:a & b; c|#-1"},
        {"&&amp;", "3:&&|#-1"},
        {"&;&#;&#x;", "3:&;&#;&#x;|#-1"},
        {"&#0;&#x0;&#-65;", "3:&#0;&#x0;&#-65;|#-1"},
        {"&#1114112;&#x110000;&#4294967361;", "3:&#1114112;&#x110000;&#4294967361;|#-1"},
        {"<a&#98;c d&#x65;='&lt;&#102;'>", "1:abc de=<f|#-1"},
        {"<![CDATA[&#65;]]>", "6:&#65;|#-1"},
    };
    // How the number rows come out: &#65abc; stops at the first letter and gives 65, an A.
    // 4294967361 is 2^32 + 65, which would also be an A if it wrapped round in 32 bits; like zero,
    // negative codes and codes above 0x10FFFF it stays in the text as written. Names are decoded
    // as well as values: 98 is b, so a&#98;c becomes abc.
    for (const Case& c : cases) {
        EXPECT_EQ(TokenizeNarrow(c.input), c.expected) << "8-bit: " << c.input;
        EXPECT_EQ(TokenizeWide(c.input), c.expected) << "wide: " << c.input;
    }
}

TEST(XmlTokenizer, VersionRulesInBothForms) {
    struct VersionCase {
        const char* input;
        Options options;
        const char* expected;
    } cases[] = {
        // A line break in an attribute value ends the scan below version 7 only.
        {"<a b='1\n2'>", {6}, "#-8"},
        {"<a b='1\r2'>", {6}, "#-8"},
        {"<a b='1\n2'>", {7}, "1:a b=1\n2|#-1"},
        // Ignore-white drops runs between markup, keeps a run before other text, and
        // below version 6 ends with one empty text token.
        {"<a> <b/>  x <c/>  ", {8, true}, "1:a|1:b/|3:  x |1:c/|#-1"},
        {"<a> <b/>  x <c/>  ", {5, true}, "1:a|1:b/|3:  x |1:c/|3:|#-1"},
        {"  ", {6, true}, "#-1"},
        {"  ", {5, true}, "3:|#-1"},
        {"<a> <b/>", {8, false}, "1:a|3: |1:b/|#-1"},
        // Collapsing comes before reference decoding.
        {"a \t\n b&#32;&#32;c", {8, false, false, true}, "3:a b  c|#-1"},
        {"<a b='x  y'>", {8, false, false, true}, "1:a b=x  y|#-1"},
    };
    // In the first collapsing row the run of space, tab, newline and space shrinks to one space;
    // the two &#32; are decoded later and both survive. Attribute values are not collapsed. In the
    // ignore-white rows the two spaces before x stay because text follows them, while the run at
    // the end is dropped.
    for (const VersionCase& c : cases) {
        EXPECT_EQ(TokenizeNarrow(c.input, c.options), c.expected) << "8-bit: " << c.input;
        EXPECT_EQ(TokenizeWide(c.input, c.options), c.expected) << "wide: " << c.input;
    }
}

TEST(XmlTokenizer, NamedReferencesIgnoreCaseOnlyInTheNarrowForm) {
    EXPECT_EQ(TokenizeNarrow("&LT;&Amp;"), "3:<&|#-1");
    EXPECT_EQ(TokenizeWide("&LT;&Amp;"), "3:&LT;&Amp;|#-1");
}

TEST(XmlTokenizer, NarrowFormTakesTheCallersEntityTable) {
    const XmlEntity onlyAmp[] = {{u'&', "amp"}};
    XmlTokenizer tokenizer;
    tokenizer.Init("&amp;&lt;", 8, false, false, false);
    XmlToken token;
    // The list passed here takes the place of the default one, so &lt; is an unknown name and
    // stays as it is.
    ASSERT_EQ(tokenizer.NextToken(&token, XmlEntityList{onlyAmp, 1}), kXmlStatusOk);
    EXPECT_STREQ(token.Text(), "&&lt;");
    token.Clear();
}

TEST_F(XmlTokenizerCodePage, NarrowReferenceEncodingByVersionAndCodePage) {
    struct EncodingCase {
        const char* input;
        int version;
        bool useCodePage;
        const char* expected;
    } cases[] = {
        // Below version 6: code-page bytes, a code above 0xFF as two bytes, high first.
        {"&#233;", 5, false, "\xE9"},
        {"&#x8140;", 5, false, "\x81\x40"},
        {"&nbsp;", 5, false, "\xA0"},
        {"&#256;", 5, false, "&#256;"},  // its low byte would end the text
        // From version 6: UTF-8 of the low 16 bits; the switch reads the bytes in the code page.
        {"&#233;", 6, false, "\xC3\xA9"},
        {"&#128;", 6, false, "\xC2\x80"},
        {"&#128;", 6, true, "\xE2\x82\xAC"},
        {"&#x20AC;", 8, false, "\xE2\x82\xAC"},
        {"&nbsp;", 8, false, "\xC2\xA0"},
        {"&#xD800;", 8, false, "&#xD800;"},  // no lone surrogate in UTF-8
        {"&#65536;", 8, false, "&#65536;"},  // low 16 bits are 0
        // The switch is kept only from version 6.
        {"&#128;", 5, true, "\x80"},
    };
    // 233 is 0xE9: one byte below version 6, the UTF-8 pair C3 A9 from there on. With the switch
    // on, 128 is taken as byte 0x80 of the Western code page, the euro sign, and written as E2 82
    // AC. A refused code leaves its reference in the text unchanged.
    for (const EncodingCase& c : cases) {
        XmlTokenizer tokenizer;
        tokenizer.Init(c.input, c.version, c.useCodePage, false, false);
        XmlToken token;
        ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk) << c.input;
        EXPECT_EQ(std::string(token.Text()), c.expected) << c.input << " version " << c.version;
        token.Clear();
    }
}

TEST_F(XmlTokenizerCodePage, WideReferenceUnitsByVersionAndCodePage) {
    struct WideCase {
        const char16_t* input;
        int version;
        bool useCodePage;
        const char16_t* expected;
    } cases[] = {
        {u"&#128;", 8, false, u"\u0080"},
        {u"&#128;", 8, true, u"\u20AC"},
        {u"&#128;", 5, true, u"\u0080"},
        {u"&#xD800;", 8, false, u"\xD800"},   // one unit of its value
        {u"&#x1F600;", 8, false, u"\xF600"},  // the low 16 bits
        {u"&#65536;", 8, false, u"&#65536;"},
        {u"&nbsp;", 5, false, u"\u00A0"},
    };
    // A decoded reference gives one 16-bit unit: 0x1F600 keeps 0xF600, and 65536 would keep 0, so
    // it is left undecoded. A lone surrogate is accepted here, unlike in the UTF-8 output of the
    // narrow form.
    for (const WideCase& c : cases) {
        XmlTokenizerWide tokenizer;
        tokenizer.Init(c.input, WideStrLen(c.input), c.version, c.useCodePage, false);
        XmlTokenWide token;
        ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
        EXPECT_EQ(std::u16string(token.Text()), std::u16string(c.expected)) << Utf8Of(c.input);
        token.Clear();
    }
}

TEST(XmlTokenizer, WideFormStopsAtItsLengthNotAtAZero) {
    const char16_t units[] = {u'a', 0, u'b', u'<', u'x', u'>'};
    XmlTokenizerWide tokenizer;
    // The length 4 covers a, the zero, b and the '<'. The zero counts as ordinary text, and the x
    // and '>' behind the end must not complete the element.
    tokenizer.Init(units, 4, 8, false, false);
    XmlTokenWide token;
    ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
    EXPECT_EQ(token.Length(), 3u);
    EXPECT_EQ(tokenizer.NextToken(&token), kXmlStatusMalformedElement);  // "<" is the last unit
    token.Clear();
}

TEST(XmlTokenizer, SourceEncodingConvertsFromVersion6) {
    for (int version : {5, 6}) {
        XmlTokenizer tokenizer;
        // 0xE9 is e acute in code page 1252 and becomes C3 A9 in UTF-8. It stands in the element
        // name, a value and the text, so the conversion is checked in all three.
        tokenizer.Init("<caf\xE9 n='\xE9'>caf\xE9", version, false, false, false);
        tokenizer.SetSourceEncoding(kEncodingCodePage1252);
        XmlToken token;
        ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
        bool converts = version >= 6;
        EXPECT_STREQ(token.Text(), converts ? "caf\xC3\xA9" : "caf\xE9");
        EXPECT_STREQ(token.FindAttribute("n"), converts ? "\xC3\xA9" : "\xE9");
        ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
        EXPECT_STREQ(token.Text(), converts ? "caf\xC3\xA9" : "caf\xE9");
        token.Clear();
    }
}

TEST(XmlTokenizer, AttributeLookupIgnoresCaseAndParsesNumbers) {
    XmlTokenizer tokenizer;
    tokenizer.Init("<font SIZE='+2' Face=\"Arial\" x='1.5' y='no' size='9'>", 8, false, false, false);
    XmlToken token;
    ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
    EXPECT_STREQ(token.FindAttribute("face"), "Arial");
    EXPECT_STREQ(token.FindAttribute("size"), "9");  // the later one is first in the list
    EXPECT_EQ(token.FindAttribute("color"), nullptr);
    int32_t n = 0;
    EXPECT_TRUE(token.GetAttributeInteger("size", &n));
    EXPECT_EQ(n, 9);
    double d = 0;
    EXPECT_TRUE(token.GetAttributeNumber("x", &d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_FALSE(token.GetAttributeNumber("y", &d));
    EXPECT_FALSE(token.GetAttributeInteger("missing", &n));
    token.Clear();
}

TEST(XmlTokenizer, LongTextsLeaveTheInlineBufferAndTheCapRefusesMore) {
    std::string longText(1000, 'x');
    for (bool wide : {false, true}) {
        std::string input = "<a>" + longText + "</a>";
        std::string expected = "1:a|3:" + longText + "|1:/a|#-1";
        EXPECT_EQ(wide ? TokenizeWide(input.c_str()) : TokenizeNarrow(input.c_str()), expected);
    }
    XmlTokenizer tokenizer;
    tokenizer.Init("abcd<abcde>", 8, false, false, false);
    // The limit includes its own value: abcd with four units passes, abcde with five is refused as
    // kXmlStatusOutOfMemory.
    tokenizer.SetMaxTokenUnits(4);
    XmlToken token;
    EXPECT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
    EXPECT_EQ(tokenizer.NextToken(&token), kXmlStatusOutOfMemory);
    token.Clear();
}

TEST(XmlTokenizer, CopyFlagReadsItsOwnCopy) {
    char text[] = "<a>b";
    XmlTokenizer tokenizer;
    tokenizer.Init(text, 8, false, true, false);
    // Changes the caller's buffer after Init; a tokenizer reading from it would now report z.
    text[1] = 'z';
    XmlToken token;
    ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
    EXPECT_STREQ(token.Text(), "a");
    token.Clear();
}

TEST(XmlTokenizer, AllocationFailures) {
    std::string longText(100, 'y');
    XmlToken token;
    {
        XmlTokenizer tokenizer;
        tokenizer.Init(longText.c_str(), 8, false, false, false);
        // The first argument is how many allocations succeed before the failure, the second how
        // many fail. Disarm follows each use so that later allocations work again.
        NothrowFailures::Arm(0, 1);
        EXPECT_EQ(tokenizer.NextToken(&token), kXmlStatusOutOfMemory);
        NothrowFailures::Disarm();
    }
    {
        XmlTokenizer tokenizer;
        NothrowFailures::Arm(0, 1);
        tokenizer.Init("abc", 8, false, true, false);
        NothrowFailures::Disarm();
        // The copy failed back in Init; it shows up here, in the status of the first NextToken,
        // although allocations work again by now.
        EXPECT_EQ(tokenizer.NextToken(&token), kXmlStatusOutOfMemory);
    }
    {
        // The name copies first, then the value: a value that fails drops its attribute.
        XmlTokenizer tokenizer;
        tokenizer.Init("<a b='c' d='e'>", 8, false, false, false);
        NothrowFailures::Arm(1, 1);
        EXPECT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
        NothrowFailures::Disarm();
        EXPECT_EQ(Describe(token), "1:a d=e");
    }
    {
        XmlTokenizer tokenizer;
        tokenizer.Init("<a b='c'>", 8, false, false, false);
        NothrowFailures::Arm(0, 1);
        // Here the copy of the attribute name fails, which fails the whole call, while the failed
        // value above costs just its attribute.
        EXPECT_EQ(tokenizer.NextToken(&token), kXmlStatusOutOfMemory);
        NothrowFailures::Disarm();
    }
    token.Clear();
}

TEST(XmlTokenizer, CollapseWhiteInPlace) {
    const Case cases[] = {{"a \t\r\n b", "a b"}, {"  ", " "}, {"", ""}, {"ab", "ab"}, {"\na\n", " a "}};
    for (const Case& c : cases) {
        std::string text = c.input;
        XmlTokenizer::CollapseWhite(text.data());
        // The text is shortened by an earlier final zero while the std::string keeps its old size,
        // so the C strings are compared. Runs at either end become one space; they are not
        // trimmed.
        EXPECT_STREQ(text.c_str(), c.expected) << c.input;
    }
}

TEST(XmlTokenizer, ManyAmpersandsWithOneSemicolonStayLinear) {
    // Each '&' reuses the one ';' found before; a reference body this long is not a name.
    std::string input(200000, '&');
    input += ";";
    XmlTokenizer tokenizer;
    tokenizer.Init(input.c_str(), 8, false, false, false);
    XmlToken token;
    ASSERT_EQ(tokenizer.NextToken(&token), kXmlStatusOk);
    EXPECT_EQ(token.Length(), input.size());
    token.Clear();
}
