#pragma once
// Register frames: calls of a function whose code can never observe its local object run
// without one. The local object of a call holds only "this", "arguments", "super", the
// parameters that have no register, local declarations and nested functions; code reaches
// it only through names looked up in the scope chain. So a function needs none when its
// flags and parameters put nothing there and its body looks up no name that could find
// one of those entries: every name it looks up is a constant of the body, none of them
// "this", "arguments" or "super" in any letter case nor a path, and the body declares no
// local, defines no function (which would capture the scope) and opens no with block.
// The answer is decided once per function, when it is defined.

#include <cstdint>

struct FunctionCode;
class ConstantPool;

// Whether frames of a function with registers can run without a local object: its
// parameters all have registers, the body never reaches the local object, and the scope
// lists of its lookups are the same but for that object. pool is the constant pool the
// function was defined with, version the version of the code that defined it, and
// scopeLength the length of the scope chain it was defined in.
bool RunsWithoutLocalObject(const FunctionCode& code, ConstantPool* pool, int32_t version, int32_t scopeLength);
