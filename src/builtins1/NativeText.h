#pragma once
// Texts of the built-in classes' natives: the file version whose rule their text results
// follow (the running code's, else the scope movie's) and the string result made by it.

#include <cstdint>

struct NativeCall;

int32_t NativeTextVersion(const NativeCall& call);
// The call's result becomes a new string of the text (a null text leaves it as it was).
void SetTextResult(NativeCall& call, const char* text);
