#pragma once
// Native 102, the case conversion of strings: `this` as text, index 0 to upper case and
// index 1 to lower case. Only the ASCII letters change; a character of several bytes is
// stepped over whole (up to version 5 a lead byte of the system code page with its trail
// byte, from version 6 a UTF-8 sequence).

#include <cstdint>

struct NativeCall;

constexpr uint32_t kNativeStringCase = 102;

void StringCaseDispatcher(NativeCall& call);
