// The text form of timed input events: each kind of line read, every bad line refused
// with its number, the events sorted by frame and kept in order within one.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "input-lib/InputScript.h"

// Failures show the events as lines.
void PrintTo(const InputEvent& e, std::ostream* out) { *out << InputEventText(e); }

namespace {

using Kind = InputEvent::Kind;

// Everything but frame and kind keeps its default, which is what the parser must leave for a line
// without arguments. The helpers below add only the fields their event carries.
InputEvent At(int32_t frame, Kind kind) {
    InputEvent e;
    e.frame = frame;
    e.kind = kind;
    return e;
}

// The flag separates "down 0 0" from a plain "down", which happens where the pointer already is;
// the coordinates alone could not.
InputEvent Positioned(int32_t frame, Kind kind, int32_t x, int32_t y) {
    InputEvent e = At(frame, kind);
    e.hasPosition = true;
    e.x = x;
    e.y = y;
    return e;
}

InputEvent Wheel(int32_t frame, int32_t delta) {
    InputEvent e = At(frame, Kind::kWheel);
    e.delta = delta;
    return e;
}

// A character of 0 stands for a line that names none, so the key is left to decide what it types.
InputEvent Key(int32_t frame, Kind kind, uint32_t code, uint32_t character = 0) {
    InputEvent e = At(frame, kind);
    e.keyCode = code;
    e.character = character;
    return e;
}

// Takes no kind because only key-down lines accept shift and control.
InputEvent Chord(int32_t frame, uint32_t code, uint32_t character, bool shift, bool control) {
    InputEvent e = Key(frame, Kind::kKeyDown, code, character);
    e.shift = shift;
    e.control = control;
    return e;
}

// The text is given as it reads after parsing, without the outer quotes and with escapes resolved,
// still in UTF-8.
InputEvent Typed(int32_t frame, const char* text) {
    InputEvent e = At(frame, Kind::kText);
    e.text = text;
    return e;
}

InputEvent Sized(int32_t frame, int32_t width, int32_t height) {
    InputEvent e = At(frame, Kind::kResize);
    e.width = width;
    e.height = height;
    return e;
}

// A line that must parse to exactly one event, and that event. The name also becomes part of the
// test's name.
struct GoodLine {
    const char* name;
    const char* text;
    InputEvent expected;
};
// GoogleTest prints a parameter through this operator, so failures show the case's name.
std::ostream& operator<<(std::ostream& out, const GoodLine& c) { return out << c.name; }

class InputScriptLineTest : public ::testing::TestWithParam<GoodLine> {};

// The event is compared with the expected one, then written by InputEventText and parsed again.
// The second comparison is between events and not texts, because an event does not keep blanks or
// leading zeros: "frame 007 move 010 -01" can come back only as its numbers.
TEST_P(InputScriptLineTest, ReadsTheEventAndWritesItBack) {
    const GoodLine& c = GetParam();
    std::vector<InputEvent> events;
    InputScriptError error;
    ASSERT_TRUE(ParseInputScript(c.text, &events, &error)) << error.line << ": " << error.message;
    // Must stop the test here, as the lines below read events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], c.expected);
    std::vector<InputEvent> again;
    ASSERT_TRUE(ParseInputScript(InputEventText(events[0]), &again, &error)) << InputEventText(events[0]);
    EXPECT_EQ(again, events);
}

// Numbers are decimal even with leading zeros, so 010 is 10 and not 8. Characters are decoded from
// UTF-8: C3 A9 gives 0xE9 and E2 82 AC gives 0x20AC. A "#" after a key code is the character typed
// and starts no comment. When adding bytes to a string, note that a hexadecimal escape takes in
// every hexadecimal digit that follows it.
const GoodLine kGoodLines[] = {
    {"Move", "frame 3 move 120 80", Positioned(3, Kind::kMove, 120, 80)},
    {"MoveOutsideTheStage", "frame 3 move -5 -100000", Positioned(3, Kind::kMove, -5, -100000)},
    {"MoveToTheFarthest", "frame 1 move 100000 0", Positioned(1, Kind::kMove, 100000, 0)},
    {"DownWherePointerIs", "frame 3 down", At(3, Kind::kDown)},
    {"DownAtAPosition", "frame 3 down 7 9", Positioned(3, Kind::kDown, 7, 9)},
    {"UpWherePointerIs", "frame 4 up", At(4, Kind::kUp)},
    {"UpAtAPosition", "frame 4 up 0 -1", Positioned(4, Kind::kUp, 0, -1)},
    {"DoubleClick", "frame 2 double-click 40 41", Positioned(2, Kind::kDoubleClick, 40, 41)},
    {"RightClick", "frame 8 right-click 40 40", Positioned(8, Kind::kRightClick, 40, 40)},
    {"WheelTowardsTheUser", "frame 6 wheel -3", Wheel(6, -3)},
    {"WheelAtItsLimits", "frame 6 wheel 2147483647", Wheel(6, INT32_MAX)},
    {"WheelAtItsLowLimit", "frame 6 wheel -2147483648", Wheel(6, INT32_MIN)},
    {"Leave", "frame 7 leave", At(7, Kind::kLeave)},
    {"KeyDownWithoutCharacter", "frame 5 key-down 37", Key(5, Kind::kKeyDown, 37)},
    {"KeyDownTypingACharacter", "frame 5 key-down 65 a", Key(5, Kind::kKeyDown, 65, 'a')},
    {"KeyDownTypingTheCommentSign", "frame 5 key-down 51 #", Key(5, Kind::kKeyDown, 51, '#')},
    {"KeyDownTypingTwoBytesOfUtf8", "frame 5 key-down 69 \xC3\xA9", Key(5, Kind::kKeyDown, 69, 0xE9)},
    {"KeyDownTypingThreeBytesOfUtf8", "frame 5 key-down 69 \xE2\x82\xAC", Key(5, Kind::kKeyDown, 69, 0x20AC)},
    {"KeyCodesAtTheirLimits", "frame 5 key-down 255 ~", Key(5, Kind::kKeyDown, 255, '~')},
    {"KeyUp", "frame 5 key-up 1", Key(5, Kind::kKeyUp, 1)},
    {"LastFrame", "frame 1000000 leave", At(1000000, Kind::kLeave)},
    {"BlanksAndTabsAround", " \tframe  2\tmove 1   2 \t", Positioned(2, Kind::kMove, 1, 2)},
    {"CarriageReturnEndsTheLine", "frame 2 leave\r\n", At(2, Kind::kLeave)},
    {"LeadingZeros", "frame 007 move 010 -01", Positioned(7, Kind::kMove, 10, -1)},
    {"Resize", "frame 2 resize 600 300", Sized(2, 600, 300)},
    {"ResizeAtItsLimits", "frame 2 resize 1 10000", Sized(2, 1, 10000)},
    {"FocusOut", "frame 4 focus-out", At(4, Kind::kFocusOut)},
    {"FocusIn", "frame 4 focus-in", At(4, Kind::kFocusIn)},
    {"KeyDownWithShift", "frame 5 key-down 37 shift", Chord(5, 37, 0, true, false)},
    {"KeyDownWithControl", "frame 5 key-down 37 control", Chord(5, 37, 0, false, true)},
    {"KeyDownWithBoth", "frame 5 key-down 39 shift control", Chord(5, 39, 0, true, true)},
    {"KeyDownTypingWithShift", "frame 5 key-down 65 A shift", Chord(5, 65, 'A', true, false)},
    {"Text", "frame 5 text \"h\xC3\xA9llo w\"", Typed(5, "h\xC3\xA9llo w")},
    {"TextWithEscapes", "frame 5 text \"a\\\"b\\\\c\"", Typed(5, "a\"b\\c")},
};
// GoogleTest requires names that are unique within the suite and free of blanks and punctuation,
// so new rows need such names.
INSTANTIATE_TEST_SUITE_P(InputScript, InputScriptLineTest, ::testing::ValuesIn(kGoodLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A text that must be refused, the number of the line to blame, counted from 1, and the exact
// message.
struct BadText {
    const char* name;
    const char* text;
    int32_t line;
    const char* message;
};
std::ostream& operator<<(std::ostream& out, const BadText& c) { return out << c.name; }

class InputScriptErrorTest : public ::testing::TestWithParam<BadText> {};

// Line and message are compared exactly, so rewording a message in the parser means changing it
// here as well.
TEST_P(InputScriptErrorTest, NamesTheLineAndWhatIsWrong) {
    const BadText& c = GetParam();
    // Starts with one event so that a parser which clears or fills the list before it finds the
    // error is noticed.
    std::vector<InputEvent> events = {At(9, Kind::kLeave)};
    InputScriptError error;
    EXPECT_FALSE(ParseInputScript(c.text, &events, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
    // A refused text leaves the events as they were.
    EXPECT_EQ(events, std::vector<InputEvent>{At(9, Kind::kLeave)});
}

// Messages that several rows expect are kept once here. The limits they name are the ones the rows
// below step over by one, such as frame 1000001 and coordinate 100001.
constexpr const char* kFrameRange = "the frame is no whole number from 1 to 1000000";
constexpr const char* kCoordinate = "a coordinate is no whole number from -100000 to 100000";
constexpr const char* kKeyCodeRange = "the key code is no whole number from 1 to 255";
constexpr const char* kCharacter = "the character is not one printable character";
// One message serves both a delta of 0 and one outside 32 bits.
constexpr const char* kDelta = "the wheel delta is no whole number other than 0";
constexpr const char* kWindowSize = "a window size is no whole number from 1 to 10000";
// The brackets also fix the order: "shift control" is accepted, while "control shift" and a
// repeated modifier get this message.
constexpr const char* kKeyDownUsage = "expected \"frame N key-down CODE [CHAR] [shift] [control]\"";
// The inner quotes are shown with backslashes in the message itself, hence the doubled escapes.
constexpr const char* kTextUsage = "expected \"frame N text \\\"TEXT\\\"\"";
constexpr const char* kUntypable = "the text holds a character that cannot be typed";

// Too many or too few words give the usage line of the event, while the right number with a bad
// value gives the message for that value: "65 a b" is a usage error, "65 ab" a bad character.
// Among the bytes refused, C1 81 would decode to "A" in more bytes than it needs, ED A0 80 to the
// surrogate 0xD800, and C2 85 to the control code 0x85.
const BadText kBadTexts[] = {
    {"NoFrameWord", "move 1 2", 1, "expected \"frame N EVENT\""},
    {"FrameWordMisspelt", "frames 1 move 1 2", 1, "expected \"frame N EVENT\""},
    {"FrameWordInCapitals", "Frame 1 leave", 1, "expected \"frame N EVENT\""},
    {"FrameNumberMissing", "frame", 1, kFrameRange},
    {"FrameZero", "frame 0 leave", 1, kFrameRange},
    {"FrameNegative", "frame -1 leave", 1, kFrameRange},
    {"FrameBeyondTheLast", "frame 1000001 leave", 1, kFrameRange},
    {"FrameNotANumber", "frame three leave", 1, kFrameRange},
    {"FrameWithAFraction", "frame 1.5 leave", 1, kFrameRange},
    {"EventMissing", "frame 3", 1, "the event is missing after the frame"},
    {"UnknownEvent", "frame 3 jump", 1, "unknown event \"jump\""},
    {"EventNamesAreLowerCase", "frame 3 Move 1 2", 1, "unknown event \"Move\""},
    {"MoveWithOneCoordinate", "frame 3 move 1", 1, "expected \"frame N move X Y\""},
    {"MoveWithThreeCoordinates", "frame 3 move 1 2 3", 1, "expected \"frame N move X Y\""},
    {"MoveWithoutPosition", "frame 3 move", 1, "expected \"frame N move X Y\""},
    {"DownWithOneCoordinate", "frame 3 down 1", 1, "expected \"frame N down [X Y]\""},
    {"UpWithThreeCoordinates", "frame 3 up 1 2 3", 1, "expected \"frame N up [X Y]\""},
    {"DoubleClickWithoutPosition", "frame 3 double-click", 1, "expected \"frame N double-click X Y\""},
    {"RightClickWithoutPosition", "frame 3 right-click", 1, "expected \"frame N right-click X Y\""},
    {"LeaveWithAnArgument", "frame 3 leave now", 1, "expected \"frame N leave\""},
    {"WheelWithoutDelta", "frame 3 wheel", 1, "expected \"frame N wheel DELTA\""},
    {"KeyDownWithoutCode", "frame 3 key-down", 1, kKeyDownUsage},
    {"KeyDownWithTwoCharacters", "frame 3 key-down 65 a b", 1, kKeyDownUsage},
    {"KeyDownWithModifiersOutOfOrder", "frame 3 key-down 37 control shift", 1, kKeyDownUsage},
    {"KeyDownWithAModifierTwice", "frame 3 key-down 37 shift shift", 1, kKeyDownUsage},
    {"KeyDownWithAnUnknownModifier", "frame 3 key-down 37 a alt", 1, kKeyDownUsage},
    {"TextWithoutQuotes", "frame 3 text hello", 1, kTextUsage},
    {"TextWithoutItsClosingQuote", "frame 3 text \"hello", 1, kTextUsage},
    {"TextWithSomethingAfterIt", "frame 3 text \"a\" b", 1, kTextUsage},
    {"TextMissing", "frame 3 text", 1, kTextUsage},
    {"TextEmpty", "frame 3 text \"\"", 1, "the text is empty or too long"},
    {"TextWithAControlCode", "frame 3 text \"a\x01\"", 1, kUntypable},
    {"TextBeyondSixteenBits", "frame 3 text \"\xF0\x9F\x98\x80\"", 1, kUntypable},
    {"TextCutShort", "frame 3 text \"\xC3\"", 1, kUntypable},
    {"KeyUpWithACharacter", "frame 3 key-up 65 a", 1, "expected \"frame N key-up CODE\""},
    // A comment takes a line of its own.
    {"CommentAfterAnEvent", "frame 3 move 1 2 # there", 1, "expected \"frame N move X Y\""},
    {"CoordinateWithAFraction", "frame 3 move 1.5 2", 1, kCoordinate},
    {"CoordinateWithAPlusSign", "frame 3 move +1 2", 1, kCoordinate},
    {"CoordinateInHexadecimal", "frame 3 move 0x10 2", 1, kCoordinate},
    {"CoordinateBeyondTheRight", "frame 3 move 100001 2", 1, kCoordinate},
    {"CoordinateBeyondTheTop", "frame 3 down 0 -100001", 1, kCoordinate},
    {"CoordinateNotANumber", "frame 3 right-click x 2", 1, kCoordinate},
    {"WheelOfNothing", "frame 3 wheel 0", 1, kDelta},
    {"WheelBeyondTheRange", "frame 3 wheel 2147483648", 1, kDelta},
    {"WheelBelowTheRange", "frame 3 wheel -2147483649", 1, kDelta},
    {"KeyCodeZero", "frame 3 key-down 0", 1, kKeyCodeRange},
    {"KeyCodeBeyondTheLast", "frame 3 key-up 256", 1, kKeyCodeRange},
    {"KeyCodeAsALetter", "frame 3 key-down a", 1, kKeyCodeRange},
    {"CharacterOfTwoLetters", "frame 3 key-down 65 ab", 1, kCharacter},
    {"CharacterCutShort", "frame 3 key-down 65 \xC3", 1, kCharacter},
    {"CharacterOverlong", "frame 3 key-down 65 \xC1\x81", 1, kCharacter},
    {"CharacterAStrayContinuationByte", "frame 3 key-down 65 \x81", 1, kCharacter},
    {"CharacterASurrogate", "frame 3 key-down 65 \xED\xA0\x80", 1, kCharacter},
    {"CharacterBeyondSixteenBits", "frame 3 key-down 65 \xF0\x9F\x98\x80", 1, kCharacter},
    {"CharacterAControlCode", "frame 3 key-down 65 \x01", 1, kCharacter},
    {"CharacterDelete", "frame 3 key-down 65 \x7F", 1, kCharacter},
    {"CharacterAControlCodeOfUtf8", "frame 3 key-down 65 \xC2\x85", 1, kCharacter},
    {"ResizeWithOneNumber", "frame 3 resize 600", 1, "expected \"frame N resize W H\""},
    {"ResizeToNothing", "frame 3 resize 0 300", 1, kWindowSize},
    {"ResizeBeyondTheLargest", "frame 3 resize 600 10001", 1, kWindowSize},
    {"ResizeNegative", "frame 3 resize -600 300", 1, kWindowSize},
    {"FocusOutWithAnArgument", "frame 3 focus-out now", 1, "expected \"frame N focus-out\""},
    // Comments and blank lines count as lines; so do lines ended by a carriage return.
    {"LineNumberAfterCommentsAndBlanks", "# events\n\n  # indented\n\t\nframe 2 leave\nframe 2 jump\n", 6,
     "unknown event \"jump\""},
    {"LineNumberOfCarriageReturnLines", "frame 1 leave\r\nframe 2 leave\r\nframe x leave\r\n", 3, kFrameRange},
    {"FirstBadLineNamed", "frame 1 leave\nframe 2 jump\nframe 0 leave\n", 2, "unknown event \"jump\""},
    {"LastLineWithoutItsLineBreak", "frame 1 leave\nframe 2 move 1", 2, "expected \"frame N move X Y\""},
};
INSTANTIATE_TEST_SUITE_P(InputScript, InputScriptErrorTest, ::testing::ValuesIn(kBadTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The pairs sit on both sides of each border: control codes up to 0x1F and from 0x7F to 0x9F,
// surrogates from 0xD800 to 0xDFFF, and everything above 0xFFFF are refused. So is the blank 0x20,
// although a text event may contain one, as "h\xC3\xA9llo w" above shows.
TEST(InputScript, CharactersAreThePrintableOnesOfSixteenBits) {
    const std::pair<uint32_t, bool> cases[] = {
        {0, false},       {0x20, false},     {0x21, true},     {0x7E, true},    {0x7F, false},
        {0x9F, false},    {0xA0, true},      {0xD7FF, true},   {0xD800, false}, {0xDFFF, false},
        {0xE000, true},   {0xFFFF, true},    {0x10000, false}, {0x1F600, false},
    };
    // Prints the code in hexadecimal on failure, the form used in the table.
    for (const auto& [c, typed] : cases) EXPECT_EQ(IsInputCharacter(c), typed) << std::hex << c;
}

// A whole script with the events it must give, in the order they are to be delivered and not the
// order of the file.
struct ScriptCase {
    const char* name;
    const char* text;
    std::vector<InputEvent> expected;
};
std::ostream& operator<<(std::ostream& out, const ScriptCase& c) { return out << c.name; }

class InputScriptOrderTest : public ::testing::TestWithParam<ScriptCase> {};

// Looks at the order of several events, where the tests above look at single lines.
TEST_P(InputScriptOrderTest, GivesTheEventsInFrameOrder) {
    const ScriptCase& c = GetParam();
    // The old event must be gone afterwards: a successful parse replaces the list instead of
    // adding to it, even when the text holds no events.
    std::vector<InputEvent> events = {At(9, Kind::kLeave)};
    InputScriptError error;
    ASSERT_TRUE(ParseInputScript(c.text, &events, &error)) << error.line << ": " << error.message;
    EXPECT_EQ(events, c.expected);
}

// In the mixed case the frames come as 5, 2, 5, 2, 4 and must leave as 2, 2, 4, 5, 5. Events of
// one frame keep the order of the file, so the sort has to be stable; otherwise the key-up of
// frame 5 could come before its key-down, or the pointer could be pressed before it has moved.
const ScriptCase kScripts[] = {
    {"EmptyText", "", {}},
    {"OnlyCommentsAndBlanks", "# nothing\n\n   \n\t# more\n", {}},
    {"FileOrderWithinAFrame",
     "frame 3 move 1 2\nframe 3 down\nframe 3 up\n",
     {Positioned(3, Kind::kMove, 1, 2), At(3, Kind::kDown), At(3, Kind::kUp)}},
    {"LaterFramesFirstInTheFile",
     "frame 5 key-down 65 a\nframe 2 move 1 1\nframe 5 key-up 65\nframe 2 down\nframe 4 leave\n",
     {Positioned(2, Kind::kMove, 1, 1), At(2, Kind::kDown), At(4, Kind::kLeave), Key(5, Kind::kKeyDown, 65, 'a'),
      Key(5, Kind::kKeyUp, 65)}},
    {"CommentsBetweenEvents",
     "# press\nframe 1 down 3 4\n  # and let go\nframe 2 up\n",
     {Positioned(1, Kind::kDown, 3, 4), At(2, Kind::kUp)}},
    {"WithoutTheLastLineBreak", "frame 1 leave\nframe 2 leave", {At(1, Kind::kLeave), At(2, Kind::kLeave)}},
};
INSTANTIATE_TEST_SUITE_P(InputScript, InputScriptOrderTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
