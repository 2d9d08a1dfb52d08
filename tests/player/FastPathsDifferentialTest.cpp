// The interpreter's fast paths against its full paths: the same scripts run in a player
// with the fast paths and in one without, and what they trace (results on the way and
// the final state of every variable and member the script could touch) must be the same.
// The scripts are written below for the events that could make a cached answer stale,
// and generated at random: expressions, property accesses, calls, prototype edits,
// watches, getters and setters, with blocks and deletes in loops.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/ClipTreeMovie.h"
#include "player/HeadlessMoviePlayer.h"

namespace {

// Generated scripts name these objects o0, o1 and o2. Prototype edits need at least two of them,
// since they draw an object from 1 to kObjects - 1.
constexpr int kObjects = 3;
constexpr int kVariables = 3;
// "p1" and "P1" differ only in letter case, so a version that folds case sees one member where a
// version that does not sees two.
const char* const kNames[] = {"p0", "p1", "P1", "p2", "length"};
// Must equal the number of entries in kNames, because Name() and StateDump index the array with
// it.
constexpr int kNameCount = 5;

// What the script traces, run on the main timeline (clip "a" with child "b" beside it)
// for two frames, with or without the fast paths.
std::vector<std::string> Traces(const std::string& source, int version, bool fastPaths) {
    // A fresh movie and player are built on each call, so the run with the fast paths and the run
    // without them share no state.
    std::vector<uint8_t> code;
    std::string error;
    // Bad source is reported here with its text. The empty result then also trips the check for
    // empty traces in ExpectSameBothWays.
    if (!ActionAssembler::Assemble(source, &code, &error)) {
        ADD_FAILURE() << error << "\n" << source;
        return {};
    }
    MovieWriter w(version);
    // Both frames carry the same code, so the second run starts from the variables and objects the
    // first one left behind.
    PlaceClipA(w, version, {"b"}).DoAction(code).ShowFrame().DoAction(code).ShowFrame().End();
    // Declared before the player, so the buffer is destroyed after it and the pointer given to
    // ReceiveData stays valid for the player's whole life.
    std::vector<uint8_t> bytes = w.Finish();
    HeadlessMoviePlayer player;
    // Set before the movie receives its data, so no script action has run under the other setting.
    player.actionCaches.enabled = fastPaths;
    player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    player.levels.MainMovie()->GotoFrame(0, false);
    player.RunActions(0);
    // The second frame is entered by hand rather than by a timer tick, which keeps both runs in
    // step.
    player.levels.MainMovie()->GotoFrame(1, false);
    player.RunActions(0);
    return player.traces;
}

// Runs one script both ways and compares the whole trace lists, order included. The full paths
// serve as the reference: no expected values are written down, so a scenario needs only to trace
// whatever could differ.
void ExpectSameBothWays(const std::string& source, int version) {
    std::vector<std::string> fast = Traces(source, version, true);
    std::vector<std::string> full = Traces(source, version, false);
    // Two empty lists would compare equal and prove nothing, so the reference run has to trace
    // something.
    EXPECT_FALSE(full.empty()) << "the script traced nothing (version " << version << "):\n" << source;
    EXPECT_EQ(fast, full) << "version " << version << ":\n" << source;
}

// Traces every member of every object and every variable, then each object's names as
// a for-in loop lists them.
std::string StateDump() {
    // Returns assembly text to append to a script, not the state itself. The reads run as ordinary
    // actions in the player, so they go through the paths under test and call any getter the
    // script installed.
    std::ostringstream s;
    for (int o = 0; o < kObjects; ++o) {
        // Reads every name on every object, 3 x 5 = 15 members, whether or not the object has it.
        // A missing or inherited member is compared too.
        for (int n = 0; n < kNameCount; ++n)
            s << "PushValues \"o" << o << "\"\nGetVariable\nPushValues \"" << kNames[n] << "\"\nGetMember\nTrace\n";
        // The enumeration leaves the names on the stack above a null. Each pass duplicates the top
        // value to test it: a name is then consumed by Trace, while the null ends the loop and is
        // dropped by the last Pop. The object's number in the labels keeps the three loops apart.
        s << "PushValues \"o" << o << "\"\nGetVariable\nEnumerateValue\n"
          << "dump" << o << ":\nDuplicate\nPushValues null\nEquals\nIfTrue dumped" << o << "\nTrace\nJump dump"
          << o << "\ndumped" << o << ":\nPop\n";
    }
    for (int v = 0; v < kVariables; ++v) s << "PushValues \"v" << v << "\"\nGetVariable\nTrace\n";
    return s.str();
}

// Random scripts over a few objects, variables and names.
class ScriptGenerator {
public:
    // The seed alone decides the draws: the standard fixes the numbers mt19937 gives for a seed,
    // and Below reduces them itself instead of using a library distribution, whose results may
    // vary.
    explicit ScriptGenerator(uint32_t seed) : random(seed) {}

    // Builds the script in a fixed order: objects, variables and functions first, so that random
    // statements have something to work on, then the statements, then the state dump.
    std::string Script() {
        std::ostringstream s;
        // Pairs of name and value lie under their count, and the object's own name lies deepest,
        // ready for SetVariable. For o = 1 this gives o1 the members p0 = 2 and p1 = 10.
        for (int o = 0; o < kObjects; ++o)
            s << "PushValues \"o" << o << "\" \"p0\" " << o + 1 << " \"p1\" " << 10 * o << " 2\nMakeObject\nSetVariable\n";
        // Starts v0, v1 and v2 at 3, 4 and 5.
        for (int v = 0; v < kVariables; ++v) s << "PushValues \"v" << v << "\" " << v + 3 << "\nSetVariable\n";
        // Functions by name: one with a local object, one with registers only, and a method.
        s << "DefineFunction f0 (a) {\nPushValues \"a\"\nGetVariable\nPushValues 1\nAdd\nReturn\n}\n";
        // The flags and the register parameters leave this function without a need for named
        // locals, in contrast to f0, which looks its argument up by name.
        s << "DefineFunctionWithRegisters f1 (r1=x, r2=y) flags SuppressThis|SuppressArguments|SuppressSuper {\n"
             "PushValues r1 r2\nMultiply\nReturn\n}\n";
        // Only o0 gets the method "m"; o1 and o2 can reach it only through a prototype edit, and
        // then "this" is the object it was called on. Its parameter k is a local, apart from the
        // loop counter of the same name on the timeline.
        s << "PushValues \"o0\"\nGetVariable\nPushValues \"m\"\nDefineFunction (k) {\nPushValues \"this\"\n"
             "GetVariable\nPushValues \"p0\"\nGetMember\nPushValues \"k\"\nGetVariable\nAdd\nReturn\n}\nSetMember\n";
        // Gives 6 to 19 top-level statements.
        int statements = 6 + Below(14);
        for (int i = 0; i < statements; ++i) Statement(s, 0);
        s << StateDump();
        return s.str();
    }

private:
    // Returns 0 to n - 1, so n must be positive. The unsigned cast keeps the remainder from being
    // taken on a negative number.
    int Below(int n) { return int(random() % uint32_t(n)); }
    // The quotes are part of the result: it is an assembler string literal, and the script needs a
    // GetVariable after it to get the object. Variable() and Name() quote in the same way.
    std::string Object() { return "\"o" + std::to_string(Below(kObjects)) + "\""; }
    std::string Variable() { return "\"v" + std::to_string(Below(kVariables)) + "\""; }
    std::string Name() { return std::string("\"") + kNames[Below(kNameCount)] + "\""; }
    // The counter runs on through the whole script, so loops, nested ones included, never reuse a
    // label.
    std::string Label() { return "l" + std::to_string(labels++); }

    // Emits code whose net effect is one more value on the stack; callers rely on that to place
    // operands, arguments and stored values. Past depth 2 only picks 0 to 4 remain, none of which
    // recurse, so starting from 0 the nesting ends at depth 3 at the latest.
    void Expression(std::ostringstream& s, int depth) {
        int pick = Below(depth > 2 ? 5 : 13);
        switch (pick) {
        // Picks 11 and 12 share this branch, so at shallow depth a small integer comes up in 3 of
        // 13 draws.
        case 0:
        case 11:
        // Ranges from -5 to 94.
        case 12: s << "PushValues " << Below(100) - 5 << "\n"; return;
        case 1: {
            // Includes both ends of the inline integer range and the first value above it, along
            // with texts and special values that force conversions. Below(11) has to match the
            // number of entries.
            const char* literals[] = {"268435455", "-268435456", "268435456", "1.5", "\"7\"", "\"x\"",
                                      "true",      "null",       "undefined", "0",   "-1"};
            s << "PushValues " << literals[Below(11)] << "\n";
            return;
        }
        case 2: s << "PushValues " << Variable() << "\nGetVariable\n"; return;
        // Two picks lead here, so member reads, the main users of cached answers, come up more
        // often.
        case 3:
        case 4: s << "PushValues " << Object() << "\nGetVariable\nPushValues " << Name() << "\nGetMember\n"; return;
        case 5:
        case 6: {
            // Each operator takes two values and leaves one, which keeps the one-value rule. The
            // draw below must match the 11 entries.
            const char* ops[] = {"Add", "Subtract", "Multiply", "Divide", "Modulo", "Less", "Equals",
                                 "StringConcat", "NumericAdd", "StrictEquals", "Greater"};
            Expression(s, depth + 1);
            Expression(s, depth + 1);
            s << ops[Below(11)] << "\n";
            return;
        }
        case 7: Expression(s, depth + 1); s << (Below(2) ? "Increment\n" : "Decrement\n"); return;
        case 8:
            // The argument goes on the stack first, then the argument count, then the function's
            // name on top.
            Expression(s, depth + 1);
            s << "PushValues 1 \"f0\"\nCallFunction\n";
            return;
        case 9:
            Expression(s, depth + 1);
            Expression(s, depth + 1);
            s << "PushValues 2 \"f1\"\nCallFunction\n";
            return;
        // Reached only by pick 10. The stack holds the argument, its count, the object and the
        // method name, in that order.
        default:
            Expression(s, depth + 1);
            s << "PushValues 1 " << Object() << "\nGetVariable\nPushValues \"m\"\nCallMethod\n";
            return;
        }
    }

    // Each branch leaves the stack as deep as it found it, so statements can follow one another or
    // repeat in a loop. Past depth 1 only the first six picks remain, which rules out further
    // loops: they nest two deep at most.
    void Statement(std::ostringstream& s, int depth) {
        switch (Below(depth > 1 ? 6 : 13)) {
        case 0:
        case 1: Expression(s, 0); s << "Trace\n"; return;
        // The name must be pushed before the expression, because SetVariable expects the value on
        // top of it.
        case 2: s << "PushValues " << Variable() << "\n"; Expression(s, 0); s << "SetVariable\n"; return;
        case 3:
        case 4:
            s << "PushValues " << Object() << "\nGetVariable\nPushValues " << Name() << "\n";
            Expression(s, 0);
            s << "SetMember\n";
            return;
        case 5:
            // Tracing the result compares the answer of the delete itself and also takes it off
            // the stack.
            s << "PushValues " << Object() << "\nGetVariable\nPushValues " << Name() << "\nDeleteMember\nTrace\n";
            return;
        // With three objects, o is 1 or 2 and its prototype has a lower number, so the longest
        // chain is o2 to o1 to o0, and o0 itself is never edited.
        case 6: {
            // A prototype edit: an object takes one of the objects made before it (no cycle).
            int o = 1 + Below(kObjects - 1);
            s << "PushValues \"o" << o << "\"\nGetVariable\nPushValues \"__proto__\" \"o" << Below(o)
              << "\"\nGetVariable\nSetMember\n";
            return;
        }
        // The setter is pushed first and the name last, since the first argument lies on top. The
        // getter answers 40 plus v1, so with v1 at 4 a read gives 44 and changes whenever v1 does,
        // without any store to the object. The setter writes to "seen", a name the dump lists but
        // does not read.
        case 7:
            // A getter and setter pair on one name.
            s << "DefineFunction (x) {\nPushValues \"this\"\nGetVariable\nPushValues \"seen\" \"x\"\nGetVariable\n"
                 "SetMember\n}\nDefineFunction () {\nPushValues 40 \"v1\"\nGetVariable\nAdd\nReturn\n}\n"
                 "PushValues "
              << Name() << " 3 " << Object() << "\nGetVariable\nPushValues \"addProperty\"\nCallMethod\nTrace\n";
            return;
        // The watcher's returned value is what gets stored: with a watch on p0, storing 6 leaves
        // 7. A fast store that skipped the call would show up in the next read.
        case 8:
            // A watch that adds one to every value stored.
            s << "DefineFunction (n, o, v) {\nPushValues \"v\"\nGetVariable\nIncrement\nReturn\n}\nPushValues "
              << Name() << " 2 " << Object() << "\nGetVariable\nPushValues \"watch\"\nCallMethod\nTrace\n";
            return;
        // The name and object are drawn at random, so there may be no watch to remove; the answer
        // is traced in either case.
        case 9:
            s << "PushValues " << Name() << " 1 " << Object() << "\nGetVariable\nPushValues \"unwatch\"\nCallMethod\nTrace\n";
            return;
        // Expressions inside the block also look up variables, objects and functions by bare name,
        // so those lookups pass through the with object as well.
        case 10:
            // A with block: bare names read and store the object's members first.
            s << "PushValues " << Object() << "\nGetVariable\nWithBlock {\n";
            for (int i = 0, n = 1 + Below(3); i < n; ++i) {
                if (Below(2)) {
                    s << "PushValues " << Name() << "\nGetVariable\nTrace\n";
                } else {
                    s << "PushValues " << Name() << "\n";
                    // Starting at depth 1 gives expressions in the block one level less nesting
                    // than elsewhere.
                    Expression(s, 1);
                    s << "SetVariable\n";
                }
            }
            s << "}\n";
            return;
        // All loops count in the one timeline variable k. An inner loop leaves k at 3, the outer
        // step then makes it 4, and the Less test ends the outer loop too. An outer loop holding
        // another therefore makes one pass, but it always ends.
        case 11: {
            // A loop of three steps whose body may delete what the next step reads.
            std::string top = Label(), done = Label();
            s << "PushValues \"k\" 0\nSetVariable\n"
              << top << ":\nPushValues \"k\"\nGetVariable\nPushValues 3\nLess\nLogicalNot\nIfTrue " << done << "\n";
            for (int i = 0, n = 1 + Below(3); i < n; ++i) Statement(s, depth + 1);
            s << "PushValues \"k\" \"k\"\nGetVariable\nIncrement\nSetVariable\nJump " << top << "\n" << done << ":\n";
            return;
        }
        // Takes the variable away until a later SetVariable makes it again. Getters that read v1
        // are affected as well.
        default:
            s << "PushValues " << Variable() << "\nDeleteVariable\nTrace\n";
            return;
        }
    }

    std::mt19937 random;
    // Counts over one generator's life; a new generator starts again at l0.
    int labels = 0;
};

// One hand-written script; "what" labels it in failure messages.
struct Scenario {
    const char* what;
    const char* source;
};

// Each changes what a name answers between two reads of the same code position (the
// second frame runs the first frame's code again, and the loops run it many times).
const Scenario kScenarios[] = {
    {"a member added, then deleted, between reads at one site",
     R"(PushValues "o" 0
MakeObject
SetVariable
PushValues "i" 0
SetVariable
top:
PushValues "o"
GetVariable
PushValues "x"
GetMember
Trace
PushValues "i"
GetVariable
PushValues 1
Equals
IfTrue remove
PushValues "o"
GetVariable
PushValues "x" 5
SetMember
Jump next
remove:
PushValues "o"
GetVariable
PushValues "x"
DeleteMember
Pop
next:
PushValues "i" "i"
GetVariable
Increment
SetVariable
PushValues "i"
GetVariable
PushValues 3
Less
IfTrue top
)"},
    {"a prototype changed under an inherited read",
     R"(PushValues "a" "x" "from a" 1
MakeObject
SetVariable
PushValues "b" "x" "from b" 1
MakeObject
SetVariable
PushValues "o" 0
MakeObject
SetVariable
PushValues "i" 0
SetVariable
top:
PushValues "o"
GetVariable
PushValues "__proto__" "a" "b" "i"
GetVariable
PushValues 2
Modulo
IfTrue useB
Swap
useB:
Pop
GetVariable
SetMember
PushValues "o"
GetVariable
PushValues "x"
GetMember
Trace
PushValues "i" "i"
GetVariable
Increment
SetVariable
PushValues "i"
GetVariable
PushValues 4
Less
IfTrue top
)"},
    {"a getter installed over a plain member",
     R"(PushValues "o" "x" 1 1
MakeObject
SetVariable
PushValues "o"
GetVariable
PushValues "x"
GetMember
Trace
PushValues null
DefineFunction () {
    PushValues "got"
    Return
}
PushValues "x" 3 "o"
GetVariable
PushValues "addProperty"
CallMethod
Pop
PushValues "o"
GetVariable
PushValues "x"
GetMember
Trace
)"},
    {"a watch installed and removed around stores",
     R"(PushValues "o" "x" 1 1
MakeObject
SetVariable
DefineFunction (n, o, v) {
    PushValues "v" 100
    GetVariable
    Swap
    Pop
    Return
}
PushValues "x" 2 "o"
GetVariable
PushValues "watch"
CallMethod
Pop
PushValues "o"
GetVariable
PushValues "x" 2
SetMember
PushValues "o"
GetVariable
PushValues "x"
GetMember
Trace
PushValues "x" 1 "o"
GetVariable
PushValues "unwatch"
CallMethod
Pop
PushValues "o"
GetVariable
PushValues "x" 3
SetMember
PushValues "o"
GetVariable
PushValues "x"
GetMember
Trace
)"},
    {"__resolve answering a missing name, then removed",
     R"(PushValues "o" 0
MakeObject
SetVariable
PushValues "o"
GetVariable
PushValues "__resolve"
DefineFunction (n) {
    PushValues "resolved " "n"
    GetVariable
    StringConcat
    Return
}
SetMember
PushValues "o"
GetVariable
PushValues "y"
GetMember
Trace
PushValues "o"
GetVariable
PushValues "__resolve"
DeleteMember
Pop
PushValues "o"
GetVariable
PushValues "y"
GetMember
Trace
)"},
    {"a variable found in a with object, then on the timeline",
     R"(PushValues "v" "timeline" 
SetVariable
PushValues "o" "v" "member" 1
MakeObject
SetVariable
PushValues "o"
GetVariable
WithBlock {
    PushValues "v"
    GetVariable
    Trace
}
PushValues "v"
GetVariable
Trace
PushValues "o"
GetVariable
PushValues "v"
DeleteMember
Pop
PushValues "o"
GetVariable
WithBlock {
    PushValues "v"
    GetVariable
    Trace
}
)"},
    {"names differing in letter case under each version's rules",
     R"(PushValues "o" "Name" 1 1
MakeObject
SetVariable
PushValues "o"
GetVariable
PushValues "name"
GetMember
Trace
PushValues "o"
GetVariable
PushValues "NAME" 2
SetMember
PushValues "o"
GetVariable
PushValues "Name"
GetMember
Trace
PushValues "Var" 3
SetVariable
PushValues "var"
GetVariable
Trace
)"},
    {"a clip's child appearing and going under a name",
     R"(PushValues "a"
GetVariable
PushValues "c"
GetMember
TypeOf
Trace
PushValues "a.b" "c" 5
DuplicateClip
PushValues "a"
GetVariable
PushValues "c"
GetMember
TypeOf
Trace
PushValues "c"
RemoveClip
PushValues "a"
GetVariable
PushValues "c"
GetMember
TypeOf
Trace
)"},
    {"integer arithmetic at the edges of the inline range and negative zero",
     R"(PushValues 268435455 1
Add
Trace
PushValues -268435456 1
Subtract
Trace
PushValues 268435455
Increment
Trace
PushValues -268435456
Decrement
Trace
PushValues 0 -5
Multiply
PushValues 1
Swap
Divide
Trace
PushValues 65536 65536
Multiply
Trace
PushValues 16384 16384
Multiply
Trace
PushValues -3 7
NumericAdd
Trace
PushValues 7 "1"
Add
Trace
)"},
    {"texts pushed at one site by code of different versions",
     R"(PushValues "same text" "same text"
Equals
Trace
PushValues "same text"
PushValues "o" 0
MakeObject
SetVariable
PushValues "o"
GetVariable
Swap
PushValues 1
SetMember
PushValues "o"
GetVariable
PushValues "same text"
GetMember
Trace
)"},
    {"constant pools replaced inside one entry, with texts outside ASCII",
     R"(DefineConstants "name" "caf\xc3\xa9" "value"
PushValues c0 c2
SetVariable
PushValues c0
GetVariable
PushValues c1
StringConcat
Trace
DefineConstants "value" "name"
PushValues c1
GetVariable
Trace
PushValues c0 c1
SetVariable
PushValues "value"
GetVariable
Trace
)"},
};

// Runs each scenario in three versions, both ways, so six players per scenario. The versions
// matter because name matching depends on them: 7 tells letter case apart, while 5 and 6 do not.
TEST(FastPathsDifferential, EventsThatChangeAnAnswerGiveTheSameTraces) {
    for (const Scenario& c : kScenarios) {
        SCOPED_TRACE(c.what);
        for (int version : {5, 6, 7}) ExpectSameBothWays(c.source, version);
    }
}

TEST(FastPathsDifferential, GeneratedScriptsGiveTheSameTraces) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // A new generator for each seed makes a script depend on its seed alone, so one failing
        // seed can be run again by itself.
        ScriptGenerator generator(seed);
        std::string source = generator.Script();
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The seeds take turns through the versions: 1 runs as version 6, 2 as 7, 3 as 5, which
        // gives each version 20 scripts.
        ExpectSameBothWays(source, 5 + int(seed % 3));
        // The comparisons do not end the test by themselves. Stopping at the first seed that
        // differs keeps the log to one script and its traces.
        if (HasFailure()) return;
    }
}

}  // namespace

namespace {

// Calls: functions that run without a local object beside those that keep one, across
// recursion, closures, methods, constructors, throws between frames and the recursion
// limit.
const Scenario kCallScenarios[] = {
    {"recursion without flags, found by name at every call",
     R"(DefineFunctionWithRegisters fib (r1=n) {
PushValues r1 2
Less
IfTrue small
PushValues r1 1
Subtract
PushValues 1 "fib"
CallFunction
PushValues r1 2
Subtract
PushValues 1 "fib"
CallFunction
Add
Return
small:
PushValues r1
Return
}
PushValues 12 1 "fib"
CallFunction
Trace
)"},
    {"a function that reads its arguments called from one that has no local object",
     R"(DefineFunctionWithRegisters who () {
PushValues "arguments"
GetVariable
PushValues "caller"
GetMember
PushValues "tag"
GetMember
Trace
PushValues "arguments"
GetVariable
PushValues "length"
GetMember
Return
}
DefineFunctionWithRegisters outer (r1=a, r2=b) {
PushValues r2 r1 2 "who"
CallFunction
Return
}
PushValues "outer"
GetVariable
PushValues "tag" "the outer function"
SetMember
PushValues 2 1 2 "outer"
CallFunction
Trace
)"},
    {"closures counting in the variable of the function that made them",
     R"(DefineFunction makeCounter () {
PushValues "n" 0
DefineLocalValue
DefineFunction () {
PushValues "n" "n"
GetVariable
Increment
SetVariable
PushValues "n"
GetVariable
Return
}
Return
}
DefineFunctionWithRegisters twice (r1=c) {
PushValues 0 r1 undefined
CallMethod
Pop
PushValues 0 r1 undefined
CallMethod
Return
}
PushValues "c" 0 "makeCounter"
CallFunction
SetVariable
PushValues "c"
GetVariable
PushValues 1 "twice"
CallFunction
Trace
PushValues 0 "c"
CallFunction
Trace
)"},
    {"methods through a prototype, with this by register and by name",
     R"(DefineFunctionWithRegisters P () {
}
PushValues "P"
GetVariable
PushValues "prototype"
GetMember
PushValues "byRegister"
DefineFunctionWithRegisters (r2=v) flags PreloadThis {
PushValues r1 "base"
GetMember
PushValues r2
Add
Return
}
SetMember
PushValues "P"
GetVariable
PushValues "prototype"
GetMember
PushValues "byName"
DefineFunctionWithRegisters (r1=v) {
PushValues "this"
GetVariable
PushValues "base"
GetMember
PushValues r1
Multiply
Return
}
SetMember
PushValues "o" 0 "P"
NewObject
SetVariable
PushValues "o"
GetVariable
PushValues "base" 10
SetMember
PushValues 5 1 "o"
GetVariable
PushValues "byRegister"
CallMethod
Trace
PushValues 5 1 "o"
GetVariable
PushValues "byName"
CallMethod
Trace
PushValues "o"
GetVariable
PushValues "P"
GetVariable
InstanceOf
Trace
)"},
    {"throws that cross frames without local objects",
     R"(DefineFunctionWithRegisters thrower (r1=v) {
PushValues r1 3
Less
IfTrue fine
PushValues "too big: " r1
StringConcat
Throw
fine:
PushValues r1
Return
}
DefineFunctionWithRegisters middle (r1=v) {
PushValues r1 1 "thrower"
CallFunction
PushValues 10
Multiply
Return
}
DefineFunctionWithRegisters guard (r1=v) {
TryBlock {
PushValues r1 1 "middle"
CallFunction
Return
} Catch r2 {
PushValues "caught " r2
StringConcat
Return
} Finally {
PushValues "finally"
Trace
}
}
PushValues 2 1 "guard"
CallFunction
Trace
PushValues 7 1 "guard"
CallFunction
Trace
TryBlock {
PushValues 9 1 "middle"
CallFunction
Trace
} Catch e {
PushValues "outside "
PushValues "e"
GetVariable
StringConcat
Trace
}
)"},
    {"recursion that never ends stops at the limit",
     R"(DefineFunctionWithRegisters down (r1=n) {
PushValues r1 1
Add
PushValues 1 "down"
CallFunction
Return
}
PushValues "before"
Trace
PushValues 0 1 "down"
CallFunction
Trace
)"},
};

// The call scripts are held to the same rule of equal traces rather than to fixed results. The
// endless recursion traces "before" ahead of its first call, so its list is not empty even though
// the recursion is cut off.
TEST(FastPathsDifferential, CallsGiveTheSameTraces) {
    for (const Scenario& c : kCallScenarios) {
        SCOPED_TRACE(c.what);
        for (int version : {5, 6, 7}) ExpectSameBothWays(c.source, version);
    }
}

}  // namespace
