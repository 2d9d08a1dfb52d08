// Numbers, texts and booleans used as objects: each use wraps the value in a new object of
// its class, so the class's methods and prototype serve primitives.

#include "support/ScriptCases.h"
#include "ScriptSnippets.h"

namespace {

using namespace snippets;

// The value's __proto__ compared with Class.prototype, traced.
std::string ProtoIs(const std::string& value, const std::string& className) {
    return "Push " + value + "\n" + Member("__proto__") + Static(className, "prototype") + "Equals\n" + kTrace;
}

// value instanceof Class, traced.
std::string InstanceOf(const std::string& pushValue, const std::string& className) {
    return pushValue + "Push \"" + className + "\"\nGetVariable\nInstanceOf\n" + kTrace;
}

const TraceCase kMethodCases[] = {
    {"NumberInARadix", Keep(Call("Push 5\n", "toString", "2") + kTrace), {"101"}},
    {"NegativeNumberInARadix", Keep(Call("Push -255\n", "toString", "16") + kTrace), {"-ff"}},
    {"TextLength", Keep("Push \"abc\"\n" + kLength), {"3"}},
    {"TextMethodWithArguments", Keep(Call("Push \"abcdef\"\n", "substring", "4 1") + kTrace), {"bcd"}},
    {"BooleanText", Keep(Call("Push true\n", "toString") + kTrace + Call("Push false\n", "toString") + kTrace),
     {"true", "false"}},
    {"ValueOfGivesThePrimitiveBack", Keep(Call("Push 7\n", "valueOf") + "TypeOf\n" + kTrace +
                                          Call("Push \"s\"\n", "valueOf") + "TypeOf\n" + kTrace +
                                          Call("Push true\n", "valueOf") + "TypeOf\n" + kTrace),
     {"number", "string", "boolean"}},
};
QVX_SCRIPT_CASES(PrimitiveMethods, kMethodCases);

const TraceCase kWrapperCases[] = {
    {"NumberPrototype", Keep(ProtoIs("5", "Number")), {"true"}},
    {"TextPrototype", Keep(ProtoIs("\"abc\"", "String")), {"true"}},
    {"BooleanPrototype", Keep(ProtoIs("true", "Boolean")), {"true"}},
    {"NoOtherClassesPrototype", Keep(ProtoIs("5", "String") + ProtoIs("\"5\"", "Number")), {"false", "false"}},
    {"ObjectOfAPrimitiveIsAnInstanceOfItsClass",
     Keep(InstanceOf(New("Object", "5"), "Number") + InstanceOf(New("Object", "\"a\""), "String") +
          InstanceOf(New("Object", "false"), "Boolean") + InstanceOf(CallFunction("Object", "5"), "Number")),
     {"true", "true", "true", "true"}},
    {"ObjectOfAPrimitiveIsAnObject", Keep(New("Object", "5") + "TypeOf\n" + kTrace), {"object"}},
    // instanceof converts its operand to an object first.
    {"APrimitiveIsAnInstanceOfItsOwnClassOnly",
     Keep(InstanceOf("Push 5\n", "Number") + InstanceOf("Push 5\n", "String") + InstanceOf("Push \"a\"\n", "String")),
     {"true", "false", "true"}},
    // Every use makes a new wrapper: what one gets is gone with it.
    {"APropertySetOnAPrimitiveIsLost",
     Keep("Push 5 \"x\" 1\nSetMember\nPush 5\n" + Member("x") + kTrace), {"undefined"}},
};
QVX_SCRIPT_CASES(PrimitiveWrappers, kWrapperCases);

}  // namespace
