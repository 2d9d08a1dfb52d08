// URL-encoded variables: escapes, pairs and the code-page request, as tables.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "player/LoaderVariables.h"
#include "system/CodePage.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Gathers the pairs in the order the callback gets them. A vector keeps repeated names, so
// "a=1&a=2" can be checked as two pairs.
Pairs Decode(const std::string& text, bool insistUtf8) {
    Pairs out;
    DecodeUrlVariables(text.data(), text.size(), insistUtf8,
                       [&](const std::string& name, const std::string& value) { out.emplace_back(name, value); });
    return out;
}

// The system code page is shared state that outlives a test, so the fixture saves it, sets 1252
// for known results and puts the old one back at the end.
class LoaderVariables : public ::testing::Test {
protected:
    LoaderVariables() : previous(SystemAnsiCodePage()) { SetSystemAnsiCodePage(1252); }
    ~LoaderVariables() override { SetSystemAnsiCodePage(previous); }
    uint32_t previous;
};

// With the code page, only escaped bytes are converted: in "\xC3\xA9+%E9" the raw UTF-8 bytes stay
// and %E9 becomes C3 A9. A broken escape such as "%zz" or a cut-off "%4" stays as text, and "%2B"
// gives a plus that is not turned into a space.
TEST_F(LoaderVariables, EscapesDecodeToUtf8) {
    struct Case {
        const char* text;
        bool codePage;
        const char* decoded;
    } cases[] = {
        {"plain", false, "plain"},
        {"two+words", false, "two words"},
        {"%41%42c", false, "ABc"},
        {"%4a%4A", false, "JJ"},
        {"%C3%A9t%C3%A9", false, "\xC3\xA9t\xC3\xA9"},
        {"%E9t%E9", true, "\xC3\xA9t\xC3\xA9"},
        {"%80", true, "\xE2\x82\xAC"},
        {"\xC3\xA9+%E9", true, "\xC3\xA9 \xC3\xA9"},
        {"%2B+", false, "+ "},
        {"%zz%4", false, "%zz%4"},
        {"100%", false, "100%"},
        {"%", false, "%"},
        {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlDecodeToUtf8(c.text, std::strlen(c.text), c.codePage), c.decoded) << c.text;
}

// Empty pieces between ampersands and pairs with an empty name, such as "=3", are skipped, while a
// name without an equals sign gets an empty value.
TEST_F(LoaderVariables, PairsSplitAtAmpersandsAndTheirFirstEquals) {
    struct Case {
        const char* text;
        Pairs pairs;
    } cases[] = {
        {"a=1&b=&=3", {{"a", "1"}, {"b", ""}}},
        {"name=a=b", {{"name", "a=b"}}},
        {"flag", {{"flag", ""}}},
        {"&&x=1&", {{"x", "1"}}},
        {"first+name=J%C3%BCrgen&last%20name=M", {{"first name", "J\xC3\xBCrgen"}, {"last name", "M"}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.text, false), c.pairs) << c.text;
}

TEST_F(LoaderVariables, TheTextCanAskForItsValuesInTheSystemCodePage) {
    struct Case {
        const char* text;
        // When set, the request alone is not enough: "useCodepage=true" stays UTF-8, but adding
        // "v=%E9", a byte that is not valid UTF-8 by itself, still selects the code page.
        bool insistUtf8;
        bool codePage;
    } cases[] = {
        {"useCodepage=true&v=%E9", false, true},
        {"USECODEPAGE:TRUE", false, true},
        {"usecodepage=false", false, false},
        {"useCodepage==true", false, false},
        {"useCodepagetrue", false, false},
        {"useCodepage=true", true, false},
        {"useCodepage=true&v=%E9", true, true},
        {"v=%E9", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlVariablesUseCodePage(c.text, std::strlen(c.text), c.insistUtf8), c.codePage) << c.text;
    // The request is also delivered as an ordinary variable, ahead of the value it affects.
    EXPECT_EQ(Decode("useCodepage=true&v=%E9", false), (Pairs{{"useCodepage", "true"}, {"v", "\xC3\xA9"}}));
    // Without the request the escaped byte is kept as it is.
    EXPECT_EQ(Decode("v=%E9", false), (Pairs{{"v", "\xE9"}}));
}

}  // namespace
