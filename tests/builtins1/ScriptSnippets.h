#pragma once
// Assembler snippets for the class tables: arrays, objects and method calls written as
// one line each, so that a case reads as the expression it tests.
//
//   Keep(Call(Array("10 9 1"), "sort") + kTrace)    ->  trace([10, 9, 1].sort())

#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace snippets {

inline const std::string kTrace = "Trace\n";

// The tables hold const char*: the texts live here for the whole run.
inline const char* Keep(const std::string& source) {
    static std::deque<std::string> kept;
    kept.push_back(source);
    return kept.back().c_str();
}

// Push items, each an assembler item without spaces ("1", "\"a\"", "r1", "null").
inline std::vector<std::string> Items(const std::string& items) {
    std::istringstream in(items);
    std::vector<std::string> out;
    for (std::string item; in >> item;) out.push_back(item);
    return out;
}

// Pushes the items in reverse and their count: what MakeArray and calls take.
inline std::string PushArguments(const std::string& items) {
    std::vector<std::string> list = Items(items);
    std::string push = "Push";
    for (auto it = list.rbegin(); it != list.rend(); ++it) push += " " + *it;
    return push + " " + std::to_string(list.size()) + "\n";
}

// An array of the items, in order.
inline std::string Array(const std::string& items) { return PushArguments(items) + "MakeArray\n"; }

// An object of name/value pairs: Object("\"a\" 1 \"b\" 2").
inline std::string Object(const std::string& pairs) {
    return "Push " + pairs + " " + std::to_string(Items(pairs).size() / 2) + "\nMakeObject\n";
}

// new Class(arguments).
inline std::string New(const std::string& className, const std::string& arguments = "") {
    return PushArguments(arguments) + "Push \"" + className + "\"\nNewObject\n";
}

// target.method(arguments), where target is the code that pushes the object.
inline std::string Call(const std::string& target, const std::string& method, const std::string& arguments = "") {
    return PushArguments(arguments) + target + "Push \"" + method + "\"\nCallMethod\n";
}

// A global function or class called as a function: name(arguments).
inline std::string CallFunction(const std::string& name, const std::string& arguments = "") {
    return PushArguments(arguments) + "Push \"" + name + "\"\nCallFunction\n";
}

// Stores the value on top in register r (and pops it).
inline std::string Store(int r) { return "StoreRegister r" + std::to_string(r) + "\nPop\n"; }
inline std::string Reg(int r) { return "Push r" + std::to_string(r) + "\n"; }
// value.name of the value on top.
inline std::string Member(const std::string& name) { return "Push \"" + name + "\"\nGetMember\n"; }
// value.length of the value on top, traced.
inline const std::string kLength = Member("length") + kTrace;

// The static member Class.name pushed.
inline std::string Static(const std::string& className, const std::string& name) {
    return "Push \"" + className + "\"\nGetVariable\n" + Member(name);
}

}  // namespace snippets
