// super in script calls: super.m() reaches the next class up with the same this, and
// super() in a constructor runs the extended class's constructor on the same object,
// through class chains of two and three levels.

#include <gtest/gtest.h>

#include <string>

#include "support/InterpreterTest.h"

namespace {

// A class: its constructor (one parameter x) runs body; base, when given, is the class
// it extends.
std::string Class(const std::string& name, const std::string& base, const std::string& body) {
    std::string s = "DefineFunction " + name + " (x) {\n" + body + "}\n";
    if (!base.empty()) s += "Push \"" + name + "\"\nGetVariable\nPush \"" + base + "\"\nGetVariable\nExtendsOp\n";
    return s;
}

// A method of a class's prototype; define is the function definition line ("DefineFunction ()").
std::string Method(const std::string& cls, const std::string& name, const std::string& body,
                   const std::string& define = "DefineFunction ()") {
    return "Push \"" + cls + "\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"" + name + "\"\n" + define +
           " {\n" + body + "}\nSetMember\n";
}

// Returns prefix joined to what super.name() gives.
std::string PrefixSuper(const std::string& prefix, const std::string& name) {
    return " Push \"" + prefix + "\"\n Push 0 \"super\"\n GetVariable\n Push \"" + name + "\"\n CallMethod\n Add\n Return\n";
}

// super(x), then this[field] = x.
std::string SuperConstructorThenSet(const std::string& field) {
    return " Push \"x\"\n GetVariable\n Push 1 \"super\"\n GetVariable\n Push undefined\n CallMethod\n Pop\n"
           " Push \"this\"\n GetVariable\n Push \"" + field + "\" \"x\"\n GetVariable\n SetMember\n";
}

const std::string kSetA = " Push \"this\"\n GetVariable\n Push \"fromA\" \"x\"\n GetVariable\n SetMember\n";

// C extends B extends A; "who" is overridden at every level and calls super.
const std::string kThreeLevels = Class("A", "", kSetA) + Class("B", "A", SuperConstructorThenSet("fromB")) +
                                 Class("C", "B", SuperConstructorThenSet("fromC")) +
                                 Method("A", "who", " Push \"A\"\n Return\n") + Method("B", "who", PrefixSuper("B>", "who")) +
                                 Method("C", "who", PrefixSuper("C>", "who"));

// new cls("v") into register 1.
std::string NewInto(const std::string& cls) { return "Push \"v\" 1 \"" + cls + "\"\nNewObject\nStoreRegister r1\nPop\n"; }

// r1.name() traced.
std::string TraceCall(const std::string& name) { return "Push 0 r1 \"" + name + "\"\nCallMethod\nTrace\n"; }

struct SuperCase {
    const char* name;
    std::string source;
    std::vector<std::string> traces;
    int version = 9;
};

std::ostream& operator<<(std::ostream& out, const SuperCase& c) { return out << c.name; }

class SuperValueTest : public InterpreterTest, public ::testing::WithParamInterface<SuperCase> {};

TEST_P(SuperValueTest, TracesWhatTheClassesCompute) {
    const SuperCase& c = GetParam();
    EXPECT_EQ(Run(c.source, c.version), c.traces);
    EXPECT_FALSE(player.IsAborting());
    EXPECT_EQ(player.actionStack.Count(), 0u);
    EXPECT_EQ(player.TopScriptFrame(), nullptr);
}

const SuperCase kCases[] = {
    {"MethodsReachEachClassUpFromThreeLevels", kThreeLevels + NewInto("C") + TraceCall("who"), {"C>B>A"}},
    {"MethodsReachEachClassUpInVersion6", kThreeLevels + NewInto("C") + TraceCall("who"), {"C>B>A"}, 6},
    {"MethodsReachTheBaseFromTwoLevels", kThreeLevels + NewInto("B") + TraceCall("who"), {"B>A"}},
    // Found one class up, the method's super starts above that class, not above the
    // object's own class (which would find the same method again, without end).
    {"InheritedMethodsSuperStartsAboveItsOwnClass",
     kThreeLevels + Method("A", "hello", " Push \"A\"\n Return\n") + Method("B", "hello", PrefixSuper("B>", "hello")) +
         NewInto("C") + TraceCall("hello"),
     {"B>A"}},
    // A super read that passes a class without the method finds it further up.
    {"SuperSkipsAClassWithoutTheMethod",
     kThreeLevels + Method("A", "hello", " Push \"A\"\n Return\n") + Method("C", "hello", PrefixSuper("C>", "hello")) +
         NewInto("C") + TraceCall("hello"),
     {"C>A"}},
    {"ConstructorsRunUpTheChainOnOneObject",
     kThreeLevels + NewInto("C") + "Push r1 \"fromA\"\nGetMember\nTrace\nPush r1 \"fromB\"\nGetMember\nTrace\n"
                                   "Push r1 \"fromC\"\nGetMember\nTrace\nPush r1 \"A\"\nGetVariable\nInstanceOf\nTrace\n",
     {"v", "v", "v", "true"}},
    {"TwoLevelConstructorRunsTheBase",
     kThreeLevels + NewInto("B") + "Push r1 \"fromA\"\nGetMember\nTrace\nPush r1 \"fromC\"\nGetMember\nTrace\n",
     {"v", "undefined"}},
    // The superclass method sees the object itself as this.
    {"SuperMethodsKeepThis",
     kThreeLevels + Method("A", "tag", " Push \"this\"\n GetVariable\n Push \"fromC\"\n GetMember\n Return\n") +
         Method("C", "tag", PrefixSuper("C:", "tag")) + NewInto("C") + TraceCall("tag"),
     {"C:v"}},
    {"SuperReadTwiceIsOneValue",
     kThreeLevels + Method("C", "same", " Push \"super\"\n GetVariable\n Push \"super\"\n GetVariable\n StrictEquals\n Return\n") +
         NewInto("C") + TraceCall("same"),
     {"true"}},
    {"RegisterFunctionPreloadsSuper",
     kThreeLevels +
         Method("C", "reg", " Push \"R>\" 0 r2 \"who\"\n CallMethod\n Add\n Return\n",
                "DefineFunctionWithRegisters () registers 3 flags PreloadThis|PreloadSuper|SuppressArguments") +
         NewInto("C") + TraceCall("reg"),
     {"R>B>A"}},
    // The name may come from the pool the method was defined with, or in another letter
    // case where names ignore case.
    {"SuperNamedThroughTheDefiningPool",
     kThreeLevels + "DefineConstants \"super\" \"who\"\n" +
         Method("C", "pooled", " Push \"P>\" 0 c0\n GetVariable\n Push c1\n CallMethod\n Add\n Return\n") +
         NewInto("C") + TraceCall("pooled"),
     {"P>B>A"}},
    {"SuperNamedInCapitalsInVersion6",
     kThreeLevels + Method("C", "loud", " Push \"L>\" 0 \"SUPER\"\n GetVariable\n Push \"who\"\n CallMethod\n Add\n Return\n") +
         NewInto("C") + TraceCall("loud"),
     {"L>B>A"}, 6},
    {"SuppressedSuperIsNoVariable",
     kThreeLevels +
         Method("C", "none", " Push \"super\"\n GetVariable\n TypeOf\n Return\n",
                "DefineFunctionWithRegisters () flags SuppressSuper") +
         NewInto("C") + TraceCall("none"),
     {"undefined"}},
    {"Version5HasNoSuper",
     Class("A", "", "") + Method("A", "kind", " Push \"super\"\n GetVariable\n TypeOf\n Return\n") + NewInto("A") +
         TraceCall("kind"),
     {"undefined"}, 5},
    // A function held by the object itself counts as one of its class.
    {"OwnFunctionsSuperIsItsClasssSuper",
     kThreeLevels + NewInto("C") + "Push r1 \"own\"\nDefineFunction () {\n" + PrefixSuper("O>", "who") + "}\nSetMember\n" +
         TraceCall("own"),
     {"O>B>A"}},
    // A closure made in a method reads that call's super after the call has ended.
    {"ClosureKeepsTheSuperOfItsCall",
     kThreeLevels +
         Method("B", "make",
                " DefineFunctionWithRegisters () flags SuppressThis|SuppressArguments|SuppressSuper {\n" +
                    PrefixSuper("K>", "who") + " }\n Return\n") +
         NewInto("C") + "Push 0 r1 \"make\"\nCallMethod\nStoreRegister r2\nPop\nPush 0 r2 undefined\nCallMethod\nTrace\n",
     {"K>A"}},
};
INSTANTIATE_TEST_SUITE_P(Classes, SuperValueTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Super chains made and kept while the collector marks: each "gc" trace ends the running
// marking and starts the next, so the links are stored into objects already marked.
TEST_F(InterpreterTest, SuperValuesLiveThroughMarkings) {
    player.collector.SetMarkingCheck(true);
    player.traceHook = [&](const std::string& text) {
        if (text != "gc") return;
        player.collector.FinishIncrementalMarking();
        player.collector.StartIncrementalMarking();
    };
    const std::string gc = " Push \"gc\"\n Trace\n";
    Run(kThreeLevels +
        Method("C", "late", " Push \"super\"\n GetVariable\n Pop\n" + gc + PrefixSuper("L>", "who")) +
        Method("B", "make",
               " DefineFunctionWithRegisters () flags SuppressThis|SuppressArguments|SuppressSuper {\n" +
                   PrefixSuper("K>", "who") + " }\n Return\n") +
        NewInto("C") + TraceCall("late") +
        "Push 0 r1 \"make\"\nCallMethod\nStoreRegister r2\nPop\nPush \"gc\"\nTrace\nPush \"gc\"\nTrace\n"
        "Push 0 r2 undefined\nCallMethod\nTrace\n");
    player.collector.FinishIncrementalMarking();
    EXPECT_GT(player.collector.Collections(), 0u);
    EXPECT_EQ(player.collector.MarkingMisses(), 0u);
    std::vector<std::string> results;
    for (const std::string& t : player.traces)
        if (t != "gc") results.push_back(t);
    EXPECT_EQ(results, (std::vector<std::string>{"L>B>A", "K>A"}));
    EXPECT_FALSE(player.IsAborting());
}

}  // namespace
