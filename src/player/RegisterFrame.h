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

// Whether frames of a function with registers can run without a local object: the flags
// and parameters leave it empty and the body never reaches it. pool is the constant pool
// the function was defined with; scopeLength the length of its scope chain.
bool RunsWithoutLocalObject(const FunctionCode& code, ConstantPool* pool, int32_t scopeLength);
