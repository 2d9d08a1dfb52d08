/*
 * Checks XML escaping at two levels: the raw UTF-16 routine that appends to a buffer, and the
 * wrapper that works on runtime strings. The first test runs a table of texts through the raw
 * routine for both escape kinds, with and without trimming. The second checks which string object
 * the wrapper returns.
 */
#include "vm/XmlEscape.h"

#include <gtest/gtest.h>

#include <string>

#include "support/VmTestHost.h"
#include "vm/VmString.h"

namespace qvx {
namespace {

struct EscapeCase {
    const char16_t* text;
    XmlEscapeKind kind;
    bool trim;
    const char16_t* escaped;
};

// Uses a bare host without the core file, since escaping needs strings but no script types.
class XmlEscapeTest : public ::testing::Test {
protected:
    VmTestHost rt;
};

TEST_F(XmlEscapeTest, ElementAndAttributeRulesAndTrimming) {
    // Element text escapes <, > and &. Attribute text leaves > alone but also escapes double
    // quotes, tabs, line feeds and carriage returns. Entities in the input are not recognised, so
    // "&amp;" becomes "&amp;amp;". Trimming removes outer white space only; an inner tab in an
    // attribute is still escaped.
    const EscapeCase cases[] = {
        {u"a<b>&c", XmlEscapeKind::kElement, false, u"a&lt;b&gt;&amp;c"},
        {u"say \"hi\"\t", XmlEscapeKind::kElement, false, u"say \"hi\"\t"},
        {u"a<b>&c", XmlEscapeKind::kAttribute, false, u"a&lt;b>&amp;c"},
        {u"say \"hi\"", XmlEscapeKind::kAttribute, false, u"say &quot;hi&quot;"},
        {u"1\t2\n3\r4", XmlEscapeKind::kAttribute, false, u"1&#x9;2&#xA;3&#xD;4"},
        {u"&amp;", XmlEscapeKind::kElement, false, u"&amp;amp;"},
        {u" \t\r\n x < y \n", XmlEscapeKind::kElement, true, u"x &lt; y"},
        {u"\tkeep inner \t space\n", XmlEscapeKind::kAttribute, true, u"keep inner &#x9; space"},
        {u" \t\n\r", XmlEscapeKind::kElement, true, u""},
        {u"", XmlEscapeKind::kAttribute, false, u""},
        {u"caf\u00e9 \u2603 \U0001F600", XmlEscapeKind::kElement, false, u"caf\u00e9 \u2603 \U0001F600"},
    };
    for (const EscapeCase& c : cases) {
        std::u16string text(c.text), out;
        AppendXmlEscaped(text.data(), text.size(), c.kind, c.trim, &out);
        // The message narrows each UTF-16 unit to a char, which is good enough to identify a
        // failing row.
        EXPECT_EQ(out, std::u16string(c.escaped)) << std::string(text.begin(), text.end());
    }
}

TEST_F(XmlEscapeTest, AStringWithNothingToEscapeComesBackItself) {
    VmString* plain = rt.NewStringUtf8("plain text");
    // Compares pointers: unchanged text must not cost a new string.
    EXPECT_EQ(EscapeXml(rt, plain, XmlEscapeKind::kAttribute, false), plain);
    // Trimming changes it, so a new string comes back.
    VmString* padded = rt.NewStringUtf8(" x ");
    VmString* trimmed = EscapeXml(rt, padded, XmlEscapeKind::kElement, true);
    ASSERT_NE(trimmed, nullptr);
    EXPECT_NE(trimmed, padded);
    EXPECT_TRUE(trimmed->Equals(u"x", 1));
    VmString* escaped = EscapeXml(rt, rt.NewStringUtf8("a&b"), XmlEscapeKind::kElement, false);
    ASSERT_NE(escaped, nullptr);
    // The 7 is the escaped length in UTF-16 units: a, the five units of the entity, and b.
    EXPECT_TRUE(escaped->Equals(u"a&amp;b", 7));
    EXPECT_EQ(EscapeXml(rt, nullptr, XmlEscapeKind::kElement, false), nullptr);
}

}  // namespace
}  // namespace qvx
