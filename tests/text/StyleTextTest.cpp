// Style texts: rules and their faults, property names, font family lists and colours.
#include "text/StyleText.h"

#include <gtest/gtest.h>

namespace {

using Declarations = std::vector<std::pair<std::string, std::string>>;

TEST(StyleText, ParsesRulesIntoSelectorsAndScriptNames) {
    std::vector<StyleRule> rules;
    // The asserts stop the test before rules[0] is read from an empty list. The second value has
    // no semicolon and runs up to the closing brace, which is why the space before the brace
    // belongs to it.
    ASSERT_TRUE(ParseStyleText("p { color: #FF0000; font-family: Arial }", 8, &rules));
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].selectors, std::vector<std::string>{"p"});
    EXPECT_EQ(rules[0].declarations, (Declarations{{"color", "#FF0000"}, {"fontFamily", "Arial "}}))
        << "values keep their trailing spaces";
}

// A parse that fails can still leave rules behind, so the counts are checked whatever the result:
// "a { x 1 }" fails with one rule, "abc" with none. The last two rows show the limit on selectors
// in a rule: 16 are accepted, and the 17th makes the parse fail without adding the rule.
TEST(StyleText, CasesOfWellFormedAndMalformedTexts) {
    struct Case {
        const char* text;
        int version;
        bool ok;
        size_t rules;
        size_t selectorsOfFirst;
    } cases[] = {
        {"a, b { x: 1 }", 8, true, 1, 2},
        {"a{x:1}b{y:2}", 8, true, 2, 1},
        {"a { x: 1", 8, false, 1, 1},            // the value runs to the end
        {"a { x: 1;", 8, true, 1, 1},            // a missing closing brace is accepted
        {"a { x 1 }", 8, false, 1, 1},           // no colon
        {"a b { x: 1 }", 8, false, 0, 0},        // a second selector without a comma
        {"/* lead */ a { x: 1 }", 8, true, 1, 1},
        {"a { /* c */ x: 1 }", 8, true, 1, 1},
        {"a { /* c */ x: 1 }", 7, false, 1, 1},  // no comments there before version 8
        {"a,", 8, true, 1, 1},
        {"   ", 8, true, 0, 0},
        {"abc", 8, false, 0, 0},                  // the text ends inside a selector
        {"a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a {x:1}", 8, true, 1, 16},
        {"a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a {x:1}", 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<StyleRule> rules;
        EXPECT_EQ(ParseStyleText(c.text, c.version, &rules), c.ok) << c.text;
        EXPECT_EQ(rules.size(), c.rules) << c.text;
        if (!rules.empty()) {
            EXPECT_EQ(rules[0].selectors.size(), c.selectorsOfFirst) << c.text;
        }
    }
}

// A hyphen is dropped and the character after it is raised to upper case. In "x--y" that next
// character is the second hyphen, which has no upper case and stays, so y is left small. A hyphen
// at the end has nothing to raise and is kept.
TEST(StyleText, PropertyNamesTakeTheirScriptForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"font-family", "fontFamily"}, {"text-decoration", "textDecoration"}, {"a-", "a-"},
        {"x--y", "x-y"}, {"-moz-thing", "MozThing"}, {"plain", "plain"}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(ScriptPropertyName(name), expected) << name;
}

// Generic names match in any case. Spaces before a name are skipped but those after it are kept,
// as in "Arial ,Verdana". An open quote runs to the end of the list, and empty entries between
// commas disappear.
TEST(StyleText, FontFamiliesMapTheirGenericNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"sans-serif, \"Times New Roman\", mono", "_sans,Times New Roman,_typewriter"},
        {"SERIF", "_serif"},
        {"Arial , Verdana", "Arial ,Verdana"},
        {"\"open", "open"},
        {"\"A\" x, B", ""},  // text after a closing quote ends the list
        {",,Arial", "Arial"},
        {"", ""},
    };
    for (const auto& [list, expected] : cases) EXPECT_EQ(MapFontFamilies(list), expected) << list;
}

TEST(StyleText, ColourTexts) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t color;
    } cases[] = {{"#ff00aa", true, 0xFF00AA}, {"#FF00AA", true, 0xFF00AA}, {"#ff00a", false, 0},
                 {"ff00aa", false, 0},        {"#ff00aag", false, 0},      {"#gg0000", false, 0}};
    for (const Case& c : cases) {
        uint32_t color = 0;
        EXPECT_EQ(ParseColorText(c.text, &color), c.ok) << c.text;
        // The colour is compared just for texts that parse, so nothing is required of the output
        // after a failure.
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

}  // namespace
