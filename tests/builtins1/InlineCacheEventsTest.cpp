// The inline caches of member reads, member stores and variable lookups: one site runs
// before and after each event that can change what its name answers, and must give the
// new answer, with the caches on as with them off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/ClipTreeMovie.h"
#include "support/InterpreterTest.h"

namespace {

// Functions whose one read or store site each case runs before and after its event:
// rd(o) reads o.x, wr(o, v) stores o.x, rv() reads the timeline variable x through the
// function's scope chain, sv(v) stores it. Objects p {x: "from p"} and q {x: "from q"},
// and o, whose prototype is p.
const char* const kSites = R"(DefineFunction rd (o) {
Push "o"
GetVariable
Push "x"
GetMember
Return
}
DefineFunction wr (o, v) {
Push "o"
GetVariable
Push "x" "v"
GetVariable
SetMember
}
DefineFunction rv () {
Push "x"
GetVariable
Return
}
DefineFunction sv (v) {
Push "x" "v"
GetVariable
SetVariable
}
Push "p" "x" "from p" 1
MakeObject
SetVariable
Push "q" "x" "from q" 1
MakeObject
SetVariable
Push "o" 0
MakeObject
SetVariable
Push "o"
GetVariable
Push "__proto__" "p"
GetVariable
SetMember
)";

// Arguments are pushed last to first, then their count and the function's name; CallFunction
// leaves the result that Trace takes. The read goes through rd so that each run executes the same
// GetMember instruction. Two reads spelled out in the script would be two sites, and the second
// would hold nothing from before the event.
const char* const kTraceRead = "Push \"o\"\nGetVariable\nPush 1 \"rd\"\nCallFunction\nTrace\n";
const char* const kTraceVariable = "Push 0 \"rv\"\nCallFunction\nTrace\n";
// The value goes on the stack before o because the first parameter of wr has to lie nearest the
// count. The text is put between quotes as it is, so it must not hold a quote itself. Pop drops
// the result of the call, which would otherwise stay on the stack.
std::string Store(const char* value) {
    return std::string("Push \"") + value + "\"\nPush \"o\"\nGetVariable\nPush 2 \"wr\"\nCallFunction\nPop\n";
}
std::string StoreVariable(const char* value) {
    return std::string("Push \"") + value + "\" 1 \"sv\"\nCallFunction\nPop\n";
}
// object.addProperty(name, getter returning the text, setter tracing what it is given).
std::string Accessor(const char* object, const char* got) {
    // Both functions are anonymous, so each DefineFunction leaves its function on the stack. The
    // setter comes first because it is the last of the three arguments. The object is looked up as
    // a variable, which lets a case pass "this" to put the accessor on the timeline.
    return std::string("DefineFunction (v) {\nPush \"setter \" \"v\"\nGetVariable\nStringConcat\nTrace\n}\n") +
           "DefineFunction () {\nPush \"" + got + "\"\nReturn\n}\nPush \"x\" 3 \"" + object +
           "\"\nGetVariable\nPush \"addProperty\"\nCallMethod\nPop\n";
}
// Fits an event with the same site text on both sides. Cases whose sides differ, such as a store
// of 1 and then of 2, join their parts by hand.
std::string Twice(const std::string& site, const std::string& event) { return site + event + site; }

struct Event {
    const char* what;
    std::string script;  // after kSites
    // One entry for each Trace the script reaches, those inside setters included: the case with a
    // setter between two stores gives "1", then "setter 2" from the second store, then "got" from
    // the read.
    std::vector<std::string> traces;
};

std::vector<Event> Events() {
    const std::string read = kTraceRead;
    const std::string variable = kTraceVariable;
    // Written out instead of calling wr, so the change comes from an instruction outside kSites
    // and a cached read has to notice a change made elsewhere.
    const std::string ownX = "Push \"o\"\nGetVariable\nPush \"x\" \"own\"\nSetMember\n";
    const std::string timelineX = "Push \"x\" \"timeline\"\nSetVariable\n";
    // The last two cases do not call rv: a with block and a tell target act on the code they
    // enclose or precede, so the site stands in a loop in the script itself. Register 1 counts
    // from 0 and the loop ends when it reaches 2, so each site runs twice. In the tell target case
    // the first pass reads "timeline", then SetTarget changes the target, and the same GetVariable
    // reads "in a" on the second pass.
    return {
        {"an own member shadows the inherited one", Twice(read, ownX), {"from p", "own"}},
        {"the own member is deleted",
         ownX + Twice(read, "Push \"o\"\nGetVariable\nPush \"x\"\nDeleteMember\nPop\n"),
         {"own", "from p"}},
        {"the prototype is replaced",
         Twice(read, "Push \"o\"\nGetVariable\nPush \"__proto__\" \"q\"\nGetVariable\nSetMember\n"),
         {"from p", "from q"}},
        {"the prototype's member changes value",
         Twice(read, "Push \"p\"\nGetVariable\nPush \"x\" \"new p\"\nSetMember\n"), {"from p", "new p"}},
        {"the prototype's member is deleted and the next prototype answers",
         "Push \"p\"\nGetVariable\nPush \"__proto__\" \"q\"\nGetVariable\nSetMember\n" +
             Twice(read, "Push \"p\"\nGetVariable\nPush \"x\"\nDeleteMember\nPop\n"),
         {"from p", "from q"}},
        {"a getter is installed over the own member", ownX + Twice(read, Accessor("o", "got")), {"own", "got"}},
        {"a getter is installed on the prototype", Twice(read, Accessor("p", "got")), {"from p", "got"}},
        {"a watch is installed between two stores",
         Store("1") + read +
             "DefineFunction (n, old, v) {\nPush \"watched \" \"v\"\nGetVariable\nStringConcat\nReturn\n}\n"
             "Push \"x\" 2 \"o\"\nGetVariable\nPush \"watch\"\nCallMethod\nPop\n" +
             Store("2") + read,
         {"1", "watched 2"}},
        {"the watch is removed between two stores",
         "DefineFunction (n, old, v) {\nPush \"watched \" \"v\"\nGetVariable\nStringConcat\nReturn\n}\n"
         "Push \"x\" 2 \"o\"\nGetVariable\nPush \"watch\"\nCallMethod\nPop\n" +
             Store("1") + read + "Push \"x\" 1 \"o\"\nGetVariable\nPush \"unwatch\"\nCallMethod\nPop\n" + Store("2") +
             read,
         {"watched 1", "2"}},
        {"the member is made read-only between two stores",
         Store("1") + read + "Push 4 \"x\" \"o\"\nGetVariable\nPush 3 \"VLsetAttributes\"\nCallFunction\nPop\n" +
             Store("2") + read,
         {"1", "1"}},
        {"a setter is installed between two stores",
         Store("1") + read + Accessor("o", "got") + Store("2") + read, {"1", "setter 2", "got"}},
        {"the timeline variable becomes a getter",
         timelineX + Twice(variable, Accessor("this", "got")), {"timeline", "got"}},
        {"the timeline variable is deleted and a global answers",
         timelineX + "Push \"_global\"\nGetVariable\nPush \"x\" \"global\"\nSetMember\n" +
             Twice(variable, "Push \"x\"\nDeleteVariable\nPop\n"),
         {"timeline", "global"}},
        {"a setter on the timeline variable between two stores",
         timelineX + StoreVariable("a") + variable + Accessor("this", "got") + StoreVariable("b"),
         {"a", "setter b"}},
        {"a with block puts another object first",
         timelineX + "Push \"w\" \"x\" \"from w\" 1\nMakeObject\nSetVariable\n"
                     "Push 0\nStoreRegister r1\nPop\ntop:\nPush \"x\"\nGetVariable\nTrace\nPush \"w\"\n"
                     "GetVariable\nWithBlock {\nPush \"x\"\nGetVariable\nTrace\n}\nPush r1\nIncrement\n"
                     "StoreRegister r1\nPop\nPush r1 2\nLess\nIfTrue top\n",
         {"timeline", "from w", "timeline", "from w"}},
        {"a tell target puts another timeline in the timeline's place",
         timelineX + "Push \"a\"\nGetVariable\nPush \"x\" \"in a\"\nSetMember\n"
                     "Push 0\nStoreRegister r1\nPop\ntop:\nPush \"x\"\nGetVariable\nTrace\nSetTarget \"a\"\n"
                     "Push r1\nIncrement\nStoreRegister r1\nPop\nPush r1 2\nLess\nIfTrue top\nSetTarget \"\"\n",
         {"timeline", "in a"}},
    };
}

class InlineCacheEvents : public PlayerTest {
protected:
    // Each call builds its own movie and player, so nothing cached in one mode can reach the run
    // in the other.
    std::vector<std::string> Traces(const std::string& source, bool fastPaths) {
        MovieWriter w(7);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        PlaceClipA(w, 7, {"b"}).DoAction(ActionAssembler::AssembleOrDie(source)).ShowFrame().End();
        ScriptTestPlayer player;
        // Set before the movie is opened and its actions run, so the whole script executes in one
        // mode.
        player.actionCaches.enabled = fastPaths;
        player.Open(WriteMovie(w, fastPaths ? "fast.qvx" : "full.qvx").c_str(), true);
        player.RunActions(0);
        return player.traces;
    }
};

TEST_F(InlineCacheEvents, NoSiteGivesTheAnswerFromBeforeTheEvent) {
    for (const Event& e : Events()) {
        SCOPED_TRACE(e.what);
        std::string source = std::string(kSites) + e.script;
        // The expected list is the same for both modes. A mismatch here alone points at the
        // caches; one in both runs points at the interpreter or at the expectation.
        EXPECT_EQ(Traces(source, true), e.traces);
        EXPECT_EQ(Traces(source, false), e.traces);
    }
}

}  // namespace
