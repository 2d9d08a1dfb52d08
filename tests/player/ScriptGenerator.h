#pragma once
// Random scripts over a few objects, variables and names, for the tests that run one
// script with the interpreter's fast paths and without them: expressions, property
// accesses, calls, prototype edits, watches, getters and setters, with blocks and
// deletes in loops. Each ends by tracing every member of every object and every
// variable.

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

namespace generated_scripts {

inline constexpr int kObjects = 3;
inline constexpr int kVariables = 3;
inline const char* const kNames[] = {"p0", "p1", "P1", "p2", "length"};
inline constexpr int kNameCount = 5;

// Traces every member of every object and every variable, then each object's names as
// a for-in loop lists them.
inline std::string StateDump() {
    std::ostringstream s;
    for (int o = 0; o < kObjects; ++o) {
        for (int n = 0; n < kNameCount; ++n)
            s << "PushValues \"o" << o << "\"\nGetVariable\nPushValues \"" << kNames[n] << "\"\nGetMember\nTrace\n";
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
    explicit ScriptGenerator(uint32_t seed) : random(seed) {}

    std::string Script() {
        std::ostringstream s;
        for (int o = 0; o < kObjects; ++o)
            s << "PushValues \"o" << o << "\" \"p0\" " << o + 1 << " \"p1\" " << 10 * o << " 2\nMakeObject\nSetVariable\n";
        for (int v = 0; v < kVariables; ++v) s << "PushValues \"v" << v << "\" " << v + 3 << "\nSetVariable\n";
        // Functions by name: one with a local object, one with registers only, and a method.
        s << "DefineFunction f0 (a) {\nPushValues \"a\"\nGetVariable\nPushValues 1\nAdd\nReturn\n}\n";
        s << "DefineFunctionWithRegisters f1 (r1=x, r2=y) flags SuppressThis|SuppressArguments|SuppressSuper {\n"
             "PushValues r1 r2\nMultiply\nReturn\n}\n";
        s << "PushValues \"o0\"\nGetVariable\nPushValues \"m\"\nDefineFunction (k) {\nPushValues \"this\"\n"
             "GetVariable\nPushValues \"p0\"\nGetMember\nPushValues \"k\"\nGetVariable\nAdd\nReturn\n}\nSetMember\n";
        int statements = 6 + Below(14);
        for (int i = 0; i < statements; ++i) Statement(s, 0);
        s << StateDump();
        return s.str();
    }

private:
    int Below(int n) { return int(random() % uint32_t(n)); }
    std::string Object() { return "\"o" + std::to_string(Below(kObjects)) + "\""; }
    std::string Variable() { return "\"v" + std::to_string(Below(kVariables)) + "\""; }
    std::string Name() { return std::string("\"") + kNames[Below(kNameCount)] + "\""; }
    std::string Label() { return "l" + std::to_string(labels++); }

    void Expression(std::ostringstream& s, int depth) {
        int pick = Below(depth > 2 ? 5 : 13);
        switch (pick) {
        case 0:
        case 11:
        case 12: s << "PushValues " << Below(100) - 5 << "\n"; return;
        case 1: {
            const char* literals[] = {"268435455", "-268435456", "268435456", "1.5", "\"7\"", "\"x\"",
                                      "true",      "null",       "undefined", "0",   "-1"};
            s << "PushValues " << literals[Below(11)] << "\n";
            return;
        }
        case 2: s << "PushValues " << Variable() << "\nGetVariable\n"; return;
        case 3:
        case 4: s << "PushValues " << Object() << "\nGetVariable\nPushValues " << Name() << "\nGetMember\n"; return;
        case 5:
        case 6: {
            const char* ops[] = {"Add", "Subtract", "Multiply", "Divide", "Modulo", "Less", "Equals",
                                 "StringConcat", "NumericAdd", "StrictEquals", "Greater"};
            Expression(s, depth + 1);
            Expression(s, depth + 1);
            s << ops[Below(11)] << "\n";
            return;
        }
        case 7: Expression(s, depth + 1); s << (Below(2) ? "Increment\n" : "Decrement\n"); return;
        case 8:
            Expression(s, depth + 1);
            s << "PushValues 1 \"f0\"\nCallFunction\n";
            return;
        case 9:
            Expression(s, depth + 1);
            Expression(s, depth + 1);
            s << "PushValues 2 \"f1\"\nCallFunction\n";
            return;
        default:
            Expression(s, depth + 1);
            s << "PushValues 1 " << Object() << "\nGetVariable\nPushValues \"m\"\nCallMethod\n";
            return;
        }
    }

    void Statement(std::ostringstream& s, int depth) {
        switch (Below(depth > 1 ? 6 : 13)) {
        case 0:
        case 1: Expression(s, 0); s << "Trace\n"; return;
        case 2: s << "PushValues " << Variable() << "\n"; Expression(s, 0); s << "SetVariable\n"; return;
        case 3:
        case 4:
            s << "PushValues " << Object() << "\nGetVariable\nPushValues " << Name() << "\n";
            Expression(s, 0);
            s << "SetMember\n";
            return;
        case 5:
            s << "PushValues " << Object() << "\nGetVariable\nPushValues " << Name() << "\nDeleteMember\nTrace\n";
            return;
        case 6: {
            // A prototype edit: an object takes one of the objects made before it (no cycle).
            int o = 1 + Below(kObjects - 1);
            s << "PushValues \"o" << o << "\"\nGetVariable\nPushValues \"__proto__\" \"o" << Below(o)
              << "\"\nGetVariable\nSetMember\n";
            return;
        }
        case 7:
            // A getter and setter pair on one name.
            s << "DefineFunction (x) {\nPushValues \"this\"\nGetVariable\nPushValues \"seen\" \"x\"\nGetVariable\n"
                 "SetMember\n}\nDefineFunction () {\nPushValues 40 \"v1\"\nGetVariable\nAdd\nReturn\n}\n"
                 "PushValues "
              << Name() << " 3 " << Object() << "\nGetVariable\nPushValues \"addProperty\"\nCallMethod\nTrace\n";
            return;
        case 8:
            // A watch that adds one to every value stored.
            s << "DefineFunction (n, o, v) {\nPushValues \"v\"\nGetVariable\nIncrement\nReturn\n}\nPushValues "
              << Name() << " 2 " << Object() << "\nGetVariable\nPushValues \"watch\"\nCallMethod\nTrace\n";
            return;
        case 9:
            s << "PushValues " << Name() << " 1 " << Object() << "\nGetVariable\nPushValues \"unwatch\"\nCallMethod\nTrace\n";
            return;
        case 10:
            // A with block: bare names read and store the object's members first.
            s << "PushValues " << Object() << "\nGetVariable\nWithBlock {\n";
            for (int i = 0, n = 1 + Below(3); i < n; ++i) {
                if (Below(2)) {
                    s << "PushValues " << Name() << "\nGetVariable\nTrace\n";
                } else {
                    s << "PushValues " << Name() << "\n";
                    Expression(s, 1);
                    s << "SetVariable\n";
                }
            }
            s << "}\n";
            return;
        case 11: {
            // A loop of three steps whose body may delete what the next step reads.
            std::string top = Label(), done = Label();
            s << "PushValues \"k\" 0\nSetVariable\n"
              << top << ":\nPushValues \"k\"\nGetVariable\nPushValues 3\nLess\nLogicalNot\nIfTrue " << done << "\n";
            for (int i = 0, n = 1 + Below(3); i < n; ++i) Statement(s, depth + 1);
            s << "PushValues \"k\" \"k\"\nGetVariable\nIncrement\nSetVariable\nJump " << top << "\n" << done << ":\n";
            return;
        }
        default:
            s << "PushValues " << Variable() << "\nDeleteVariable\nTrace\n";
            return;
        }
    }

    std::mt19937 random;
    int labels = 0;
};

}  // namespace generated_scripts
