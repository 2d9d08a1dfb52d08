// Native 300 through scripts: tok = VLnative(300, 0); tok(text, object, ignoreWhite)
// fills the object with one plain object per token and answers the final status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InterpreterTest.h"

namespace {

// r1 = new Object(); trace(tok(<arguments>)); then the traces the probe makes of r1.
std::string Script(const std::string& arguments, const std::string& probe) {
    return "Push \"tok\" 0 300 2 \"VLnative\"\nCallFunction\nSetVariable\n"
           "Push 0 \"Object\"\nNewObject\nStoreRegister r1\nPop\n"
           "Push " + arguments + " \"tok\"\nCallFunction\nTrace\n" + probe;
}

// trace(r1[index].name) and, for attrs, trace(r1[index].attrs.name).
std::string Field(int index, const std::string& name) {
    return "Push r1 \"" + std::to_string(index) + "\"\nGetMember\nPush \"" + name + "\"\nGetMember\nTrace\n";
}
std::string Attr(int index, const std::string& name) {
    return "Push r1 \"" + std::to_string(index) + "\"\nGetMember\nPush \"attrs\"\nGetMember\nPush \"" + name +
           "\"\nGetMember\nTrace\n";
}
std::string Token(int index) { return Field(index, "type") + Field(index, "value") + Field(index, "empty"); }

class MarkupTokenNatives : public InterpreterTest {};

}  // namespace

TEST_F(MarkupTokenNatives, StoresEachTokenUnderItsIndex) {
    const std::string probe = Token(0) + "Push r1 \"0\"\nGetMember\nPush \"attrs\"\nGetMember\nTypeOf\nTrace\n" +
                              Token(1) + Field(2, "type");
    EXPECT_EQ(Run(Script("false r1 \"<a/>abc\" 3", probe)),
              (std::vector<std::string>{"0", "1", "a", "true", "object", "3", "abc", "false", "undefined"}));
}

TEST_F(MarkupTokenNatives, AttributesReferencesAndStatuses) {
    struct Case {
        const char* name;
        std::string arguments;
        std::string probe;
        std::vector<std::string> traces;
    } cases[] = {
        // The first of two equal names in the source is the one kept.
        {"attributes", "false r1 \"<p x='1' y='2' x='3'>\" 3", Attr(0, "x") + Attr(0, "y") + Attr(0, "z"),
         {"0", "1", "2", "undefined"}},
        {"references", "false r1 \"&lt;&#65;&#x42;&bogus;\" 3", Field(0, "value"), {"0", "<AB&bogus;"}},
        {"end tag", "false r1 \"</a>\" 3", Token(0), {"0", "1", "/a", "false"}},
        {"declaration", "false r1 \"<?xml v?><![CDATA[<x>]]>\" 3", Token(0) + Token(1),
         {"0", "4", "<?xml v?>", "false", "6", "<x>", "false"}},
        // A malformed tag stops the reading; what came before stays.
        {"malformed", "false r1 \"ab<c\" 3", Field(0, "value") + Field(1, "type"), {"-6", "ab", "undefined"}},
        {"unterminated value", "false r1 \"<a b='1>\" 3", Field(0, "type"), {"-8", "undefined"}},
        {"unterminated comment", "false r1 \"<!-- x\" 3", "", {"-5"}},
        {"white kept", "false r1 \"<a> <b/>\" 3", Field(1, "value") + Field(2, "value"), {"0", " ", "b"}},
        {"white ignored", "true r1 \"<a> <b/>\" 3", Field(1, "value"), {"0", "b"}},
        // Exactly three arguments and an object as the second, or nothing happens.
        {"two arguments", "r1 \"<a/>\" 2", Field(0, "type"), {"undefined", "undefined"}},
        {"four arguments", "0 false r1 \"<a/>\" 4", Field(0, "type"), {"undefined", "undefined"}},
        {"no object", "false \"o\" \"<a/>\" 3", "", {"undefined"}},
    };
    for (const Case& c : cases) {
        player.traces.clear();
        EXPECT_EQ(Run(Script(c.arguments, c.probe)), c.traces) << c.name;
    }
}

TEST_F(MarkupTokenNatives, TrailingWhiteByScriptVersion) {
    // With ignore-white, movies before version 6 get one last empty text token.
    EXPECT_EQ(Run(Script("true r1 \"<a>  \" 3", Token(1)), 5),
              (std::vector<std::string>{"0", "3", "", "false"}));
    player.traces.clear();
    EXPECT_EQ(Run(Script("true r1 \"<a>  \" 3", Field(1, "type")), 6),
              (std::vector<std::string>{"0", "undefined"}));
}
