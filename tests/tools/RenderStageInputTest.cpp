// qvx-render --input driving the scripts' view of the input: the key state and the last
// key during key events, the order of listeners, the stage's texts, size and resize
// event, full screen from the user's events, the cursor and the keyboard focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ClipActions.h"
#include "support/ListenerScripts.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

// Code that pushes obj.method(arguments); arguments are assembler items, last first.
std::string Call(const std::string& object, const std::string& method, const std::string& arguments = "",
                 int count = 0) {
    // Call("Key", "isDown", "65", 1) gives Push 65 1 "Key", GetVariable, Push "isDown",
    // CallMethod: arguments, their count, the object, then the method's name. The count is not
    // derived from the arguments, so the two must be kept in step. The result stays on the stack
    // for the caller to use or pop.
    return "Push " + arguments + (arguments.empty() ? "" : " ") + std::to_string(count) + " \"" + object +
           "\"\nGetVariable\nPush \"" + method + "\"\nCallMethod\n";
}
// Leaves the property's value on the stack, so it can serve as a part for TraceOf.
std::string Property(const std::string& object, const std::string& name) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + name + "\"\nGetMember\n";
}
// Traces the label and the values the parts push, blank-separated.
std::string TraceOf(const std::string& label, const std::vector<std::string>& parts) {
    // The text grows on the stack: for each part a blank is added, then the part's value. The
    // label "size" with parts giving 100 and 50 traces "size 100 50". Each part must leave exactly
    // one value and end with a newline, because the next Add is appended straight after it.
    std::string code = "Push \"" + label + "\"\n";
    for (const std::string& part : parts) code += "Push \" \"\nAdd\n" + part + "Add\n";
    return code + "Trace\n";
}
// A new listener object `name` whose `event` method runs the body, added to `object`.
std::string Listen(const std::string& object, const std::string& name, const std::string& event,
                   const std::string& body) {
    // The object is made only when the variable does not hold one yet, so two calls with the same
    // name put both handlers on one object, as the runs do with "k" for onKeyDown and onKeyUp. The
    // jump label is built from name and event, so a script may use each such pair only once. The
    // body can read the event's argument as "a", and the result of addListener is popped to leave
    // the stack as it was.
    return "Push \"" + name + "\"\nGetVariable\nTypeOf\nPush \"object\"\nEquals\nIfTrue have_" + name + event +
           "\nPush \"" + name + "\" 0\nMakeObject\nSetVariable\nhave_" + name + event + ":\nPush \"" + name +
           "\"\nGetVariable\nPush \"" + event + "\"\nDefineFunction (a) {\n" + body + "}\nSetMember\nPush \"" + name +
           "\"\nGetVariable\nPush 1 \"" + object + "\"\nGetVariable\nPush \"addListener\"\nCallMethod\nPop\n";
}
// The value is pasted in as an assembler item, so a string has to bring its own quotes, as in
// "\"tl\"".
std::string SetProperty(const std::string& object, const std::string& name, const std::string& value) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + name + "\" " + value + "\nSetMember\n";
}

// Joins four values into one string, so it counts as a single part for TraceOf: the last key's
// code, its character, and whether keys 65 and 66 are down. Pressing 65 with "a" while 66 is up
// gives "65 97 true false". It must stay above kRuns, which uses it during its own initialisation.
const std::string kKeyState = Call("Key", "getCode") + "Push \" \"\nAdd\n" + Call("Key", "getAscii") +
                              "Add\nPush \" \"\nAdd\n" + Call("Key", "isDown", "65", 1) + "Add\nPush \" \"\nAdd\n" +
                              Call("Key", "isDown", "66", 1) + "Add\n";

// The last frame must not be lower than the frame of any event, since the tool refuses events
// after the last frame drawn. It may exceed the movie's two frames, because the stopped movie
// still ticks. The name becomes part of the folder and of the test's name, so it has to be unique
// and made of letters and digits.
struct InputRun {
    const char* name;
    std::string script;  // frame 1's, which stops the movie
    const char* events;
    int lastFrame;
    std::string traces;  // "trace: " lines without the prefix, each ended by \n
    bool button = false;  // clip "c" (the top-left 50 pixels) acts as a button
};
std::ostream& operator<<(std::ostream& out, const InputRun& r) { return out << r.name; }

// Silence is part of what the runs expect: the second resize to 600 by 300 changes nothing and
// leaves no line, and the run without noScale hears no resize at all. Order matters too: setting
// displayState in a listener calls onFullScreen during the assignment, so "full screen true" comes
// before "down fullScreen", while the same assignment in the frame's script leaves the state
// "normal". In the listener order run, "first" is removed and added again between two key presses,
// turning first, second into second, first.
const InputRun kRuns[] = {
    {"KeyStateAndTheLastKeyDuringKeyEvents",
     Listen("Key", "k", "onKeyDown", TraceOf("down", {kKeyState})) + Listen("Key", "k", "onKeyUp", TraceOf("up", {kKeyState})),
     "frame 2 key-down 65 a\nframe 2 key-down 66 b\nframe 2 key-up 65\nframe 3 key-up 66\n"
     "frame 3 key-down 27\nframe 3 key-down 9\nframe 3 key-down 46\n",
     3,
     "down 65 97 true false\ndown 66 98 true true\nup 65 98 false true\nup 66 98 false false\n"
     "down 27 27 false false\ndown 9 9 false false\ndown 46 127 false false\n"},
    {"LosingTheFocusReleasesEveryKey",
     Listen("Key", "k", "onKeyDown", TraceOf("down", {kKeyState})) +
         Listen("Mouse", "m", "onMouseDown", TraceOf("mouse", {Call("Key", "isDown", "65", 1), Call("Key", "isDown", "66", 1)})),
     "frame 2 key-down 65 a\nframe 2 key-down 66 b\nframe 2 down 5 5\nframe 2 up\nframe 3 focus-out\nframe 4 down 5 5\n",
     4, "down 65 97 true false\ndown 66 98 true true\nmouse true true\nmouse false false\n"},
    {"ListenersHearInTheOrderAdded",
     Listen("Key", "first", "onKeyDown", TraceOf("first", {})) + Listen("Key", "second", "onKeyDown", TraceOf("second", {})) +
         // Adding a listener again moves it to the end.
         Listen("Mouse", "m", "onMouseDown",
                "Push \"first\"\nGetVariable\nPush 1 \"Key\"\nGetVariable\nPush \"removeListener\"\nCallMethod\nPop\n"
                "Push \"first\"\nGetVariable\nPush 1 \"Key\"\nGetVariable\nPush \"addListener\"\nCallMethod\nPop\n"),
     "frame 2 key-down 65 a\nframe 2 key-up 65\nframe 2 down 5 5\nframe 3 key-down 65 a\n", 3,
     "first\nsecond\nsecond\nfirst\n"},
    {"StageTextsAndItsResizeEvent",
     Listen("Stage", "s", "onResize", TraceOf("resize", {Property("Stage", "width"), Property("Stage", "height")})) +
         SetProperty("Stage", "align", "\"tl\"") + SetProperty("Stage", "scaleMode", "\"NOSCALE\"") +
         TraceOf("stage", {Property("Stage", "align"), Property("Stage", "scaleMode"), Property("Stage", "width"),
                           Property("Stage", "height")}),
     "frame 2 resize 600 300\nframe 2 resize 600 300\nframe 3 resize 300 200\n", 3,
     "stage LT noScale 100 50\nresize 600 300\nresize 300 200\n"},
    {"ShowAllStageHearsNoResize",
     Listen("Stage", "s", "onResize", TraceOf("resize", {})) +
         Listen("Mouse", "m", "onMouseDown", TraceOf("size", {Property("Stage", "width"), Property("Stage", "height")})),
     "frame 2 resize 600 300\nframe 3 down 5 5\n", 3, "size 100 50\n"},
    {"FullScreenOnlyFromTheUsersEvent",
     Listen("Stage", "s", "onFullScreen", TraceOf("full screen", {"Push \"a\"\nGetVariable\n"})) +
         Listen("Mouse", "m", "onMouseDown",
                SetProperty("Stage", "displayState", "\"fullScreen\"") + TraceOf("down", {Property("Stage", "displayState")})) +
         Listen("Key", "k", "onKeyDown", SetProperty("Stage", "displayState", "\"normal\"")) +
         SetProperty("Stage", "displayState", "\"fullScreen\"") + TraceOf("frame", {Property("Stage", "displayState")}),
     "frame 2 down 5 5\nframe 2 up\nframe 3 key-down 27\n", 3,
     "frame normal\nfull screen true\ndown fullScreen\nfull screen false\n"},
    {"FullScreenFromTheKeyItsListenerReads",
     Listen("Stage", "s", "onFullScreen", TraceOf("full screen", {"Push \"a\"\nGetVariable\n"})) +
         Listen("Key", "k", "onKeyDown",
                TraceOf("code", {Call("Key", "getCode")}) + Call("Key", "getCode") +
                    "Push 70\nStrictEquals\nIfTrue full\n" + SetProperty("Stage", "displayState", "\"normal\"") +
                    "Jump end\nfull:\n" + SetProperty("Stage", "displayState", "\"fullScreen\"") + "end:\n"),
     "frame 2 key-down 70 f\nframe 2 key-up 70\nframe 2 key-down 70 f\nframe 3 key-down 78 n\n", 3,
     "code 70\nfull screen true\ncode 70\ncode 78\nfull screen false\n"},
    {"MouseHideAnswersThePreviousState",
     Listen("Mouse", "m", "onMouseDown", TraceOf("hide", {Call("Mouse", "hide"), Call("Mouse", "hide")})) +
         Listen("Mouse", "m", "onMouseUp", TraceOf("show", {Call("Mouse", "show"), Call("Mouse", "show")})),
     "frame 2 down 5 5\nframe 2 up\n", 2, "hide 1 0\nshow 0 1\n"},
    {"SelectionFollowsTheTabFocus",
     Listen("Selection", "f", "onSetFocus", TraceOf("focus", {Call("Selection", "getFocus")})) +
         TraceOf("none", {Call("Selection", "getFocus"), Call("Selection", "getBeginIndex"),
                          Call("Selection", "getEndIndex"), Call("Selection", "getCaretIndex")}),
     "frame 2 key-down 9\nframe 2 key-up 9\n", 2, "none null -1 -1 -1\nfocus _level0.c\n", true},
};

class RenderStageInput : public ::testing::TestWithParam<InputRun> {};

TEST_P(RenderStageInput, TracesWhatTheScriptsSee) {
    const InputRun& run = GetParam();
    const std::string dir = ToolTestFolder(std::string("qvx-render-stage-") + run.name);
    const int version = 9;
    MovieWriter w(version);
    // 2000 by 1000 twips are 100 by 50 pixels, the size the runs expect from Stage.width and
    // Stage.height before any resize and, under the default scale mode, after one.
    w.SetFrameRect(0, 2000, 0, 1000).SetFrameRate(12);
    // The press handler is what makes the clip act as a button and so gives Tab something to
    // focus; the handler itself never has to run. Without the clip, the selection run could not
    // report _level0.c.
    if (run.button) PlaceTracingClip(w, version, 0, 0, {{kClipEventPress, "press"}});
    // Stop is appended directly, so each script must end with a newline. It holds the movie on its
    // first frame: otherwise playback could come round to that frame again and repeat its listener
    // setup and traces.
    w.DoAction(ActionAssembler::AssembleOrDie(run.script + "Stop\n")).ShowFrame().ShowFrame().End();
    const std::string movie = dir + "/stage.qvx";
    ASSERT_TRUE(w.WriteFile(movie));
    const std::string events = WriteText(dir + "/events.txt", run.events);
    ASSERT_FALSE(events.empty());
    const ToolOutput r =
        RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + dir + "' --quality low --trace --frame " +
                        std::to_string(run.lastFrame) + " --input '" + events + "'");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string expected;
    // Puts the tool's prefix before each line: "first\nsecond\n" becomes "trace: first\ntrace:
    // second\n". Each run's traces must end with a newline, because a missing one makes find
    // return npos, and npos + 1 wraps to 0, which would start the loop over without end.
    for (size_t at = 0; at < run.traces.size();) {
        const size_t end = run.traces.find('\n', at);
        expected += "trace: " + run.traces.substr(at, end - at) + "\n";
        at = end + 1;
    }
    // Comparing the whole output also catches lines too many, such as a listener called twice or a
    // resize event that should not have come. The picture's path is last because the final frame
    // is written after its events were handled.
    EXPECT_EQ(r.out, expected + dir + "/frame-" + std::to_string(run.lastFrame) + ".png\n");
}

INSTANTIATE_TEST_SUITE_P(Runs, RenderStageInput, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif
