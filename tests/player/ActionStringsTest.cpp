// Joining texts with Add and StringConcat, and the strings that pushes make: the units
// and the legacy flag of each result follow the running code's version, whatever kind
// of string an operand was.

#include <gtest/gtest.h>

#include <string>

#include "support/InterpreterTest.h"
#include "player/ActionObject.h"
#include "system/CodePage.h"

namespace {

struct JoinCase {
    const char* name;
    int version;         // of the movie whose code joins
    const char* preset;  // text of the root variable "s" set before the code runs
    int presetVersion;   // the rule "s" is made by
    const char* source;  // stores its result in the root variable "r"
    std::u16string units;
};

std::ostream& operator<<(std::ostream& out, const JoinCase& c) { return out << c.name; }

const std::u16string kForty = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";

const JoinCase kJoinCases[] = {
    {"TextAndInteger", 9, "", 9, "Push \"r\" \"item\" 42\nAdd\nSetVariable", u"item42"},
    {"IntegerAndText", 9, "", 9, "Push \"r\" -3 \"x\"\nAdd\nSetVariable", u"-3x"},
    {"TextAndFraction", 9, "", 9, "Push \"r\" \"x\" 0.5\nAdd\nSetVariable", u"x0.5"},
    {"TextAndBoolean", 9, "", 9, "Push \"r\" \"x\" true\nAdd\nSetVariable", u"xtrue"},
    {"TwoTexts", 9, "ab", 9, "Push \"r\"\nPush \"s\"\nGetVariable\nPush \"cd\"\nAdd\nSetVariable", u"abcd"},
    {"EmptyFirst", 9, "abc", 9, "Push \"r\" \"\"\nPush \"s\"\nGetVariable\nAdd\nSetVariable", u"abc"},
    {"EmptySecond", 9, "abc", 9, "Push \"r\"\nPush \"s\"\nGetVariable\nPush \"\"\nAdd\nSetVariable", u"abc"},
    {"BothEmpty", 9, "", 9, "Push \"r\" \"\" \"\"\nAdd\nSetVariable", u""},
    // An operand of the other kind is never the result itself, even beside an empty text.
    {"ModernOperandInOldCode", 5, "\xC3\xA9", 6, "Push \"r\" \"\"\nPush \"s\"\nGetVariable\nAdd\nSetVariable",
     u"\u00E9"},
    {"LegacyOperandInNewCode", 6, "\xE9", 5, "Push \"r\"\nPush \"s\"\nGetVariable\nPush \"\"\nAdd\nSetVariable",
     u"\u00E9"},
    {"LegacyFirstInNewCode", 6, "\xE9", 5, "Push \"r\"\nPush \"s\"\nGetVariable\nPush \"x\"\nAdd\nSetVariable",
     u"\u00E9x"},
    // A long first text is linked to, not copied; the result still reads whole.
    {"LongFirstAndNumber", 9, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 9,
     "Push \"r\"\nPush \"s\"\nGetVariable\nPush 7\nAdd\nSetVariable", kForty + u"7"},
    {"LongFirstOfTheOtherKind", 5, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 6,
     "Push \"r\"\nPush \"s\"\nGetVariable\nPush 7\nAdd\nSetVariable", kForty + u"7"},
    {"ConcatOfTextAndNumber", 9, "", 9, "Push \"r\" \"ab\" 12\nStringConcat\nSetVariable", u"ab12"},
    {"ConcatOfTheOtherKind", 6, "\xE9", 5,
     "Push \"r\" \"\"\nPush \"s\"\nGetVariable\nStringConcat\nSetVariable", u"\u00E9"},
    {"ConcatOfTwoTexts", 9, "ab", 9, "Push \"r\"\nPush \"s\"\nGetVariable\nPush \"s\"\nGetVariable\nStringConcat\n"
                                   "SetVariable",
     u"abab"},
};

class ActionJoinTest : public InterpreterTest, public ::testing::WithParamInterface<JoinCase> {
protected:
    void SetUp() override { SetSystemAnsiCodePage(kCodePageWestern); }

    ActionObject* Root() { return player.GetClipObject(player.levels.MainMovie()); }
};

TEST_P(ActionJoinTest, JoinsInTheRunningVersionsKind) {
    const JoinCase& c = GetParam();
    MovieWriter w(c.version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie(c.source)).ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    ASSERT_NE(Root(), nullptr);
    ScriptValue preset;
    preset.SetStringObject(ScriptStringRef::FromText(player.strings, c.preset, c.presetVersion).Get());
    player.script.SetVariable(player.levels.MainMovie(), "s", preset);
    player.RunActions(0);
    ASSERT_FALSE(player.IsAborting());

    ScriptValue r;
    ASSERT_TRUE(player.script.GetMemberByText(Root(), "r", &r));
    ASSERT_TRUE(r.IsString());
    ScriptString* s = r.GetString();
    EXPECT_EQ(std::u16string(s->GetUnits(), s->Length()), c.units);
    if (!c.units.empty()) {
        EXPECT_EQ(s->IsLegacy(), c.version <= 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Joins, ActionJoinTest, ::testing::ValuesIn(kJoinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts grown one piece at a time through long linked chains read back whole, and each
// step's result keeps its own text.
TEST_F(InterpreterTest, GrowingATextStepByStepKeepsEveryStep) {
    const char* source = R"(Push "t" ""
SetVariable
Push 0
StoreRegister r1
Pop
more:
Push "t"
Push "t"
GetVariable
Push r1
Add
SetVariable
Push r1 50
Equals
IfTrue keep
Jump step
keep:
Push "half"
Push "t"
GetVariable
SetVariable
step:
Push r1
Increment
StoreRegister r1
Pop
Push r1 200
Less
IfTrue more
Push "t"
GetVariable
StringLength
Trace
Push "half"
GetVariable
Trace)";
    std::string whole, half;
    for (int i = 0; i < 200; ++i) {
        whole += std::to_string(i);
        if (i == 50) half = whole;
    }
    EXPECT_EQ(Run(source), (std::vector<std::string>{std::to_string(whole.size()), half}));
}

}  // namespace
