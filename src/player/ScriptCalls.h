#pragma once
// The player's call operation: every first-engine call (call actions, natives, event
// handlers, getters, setters, toString and valueOf) goes through ScriptRuntime::CallFunction
// (ScriptCalls.cpp), which finds the function, applies the recursion limit and runs a
// native at once or pushes a function frame for the interpreter.

#include <cstdint>

// Attributes of the properties a constructor call gives its new object.
constexpr uint32_t kConstructorAttributes = 0x101;
constexpr uint32_t kHiddenConstructorAttributes = 0x81;
// "callee" and "caller" of an arguments object: neither enumerable nor deletable.
constexpr uint32_t kArgumentsLinkAttributes = 3;

// Entries of the integer-name cache at construction, and the largest cached integer.
constexpr uint32_t kIntegerNameCacheStart = 100;
constexpr int32_t kIntegerNameCacheMax = 999999;
