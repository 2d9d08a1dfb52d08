#pragma once
// One entered try block of a frame: its ranges, where the caught value goes, and the
// state a finally block restores when it ends. Records are linked innermost first and
// belong to their frame.

#include <cstdint>

struct ScriptFrame;

struct TryRecord {
    const uint8_t* tryStart = nullptr;
    const uint8_t* tryEnd = nullptr;
    const uint8_t* catchStart = nullptr;  // null without a catch block
    const uint8_t* catchEnd = nullptr;
    const uint8_t* finallyStart = nullptr;  // null without a finally block
    const uint8_t* finallyEnd = nullptr;
    uint32_t stackDepth = 0;
    int32_t catchRegister = -1;  // -1: the value goes into the named variable
    bool inFinally = false;
    int32_t savedState = 0;
    ScriptFrame* ownerFrame = nullptr;
    TryRecord* next = nullptr;
    // The catch variable's name inside the code (NUL-terminated there), or null.
    const char* catchName = nullptr;

    bool HasCatch() const { return catchStart != nullptr; }
    bool HasFinally() const { return finallyStart != nullptr; }
    bool InTryRange(const uint8_t* position) const { return position >= tryStart && position < tryEnd; }
    bool InFinallyRange(const uint8_t* position) const {
        return position >= finallyStart && position < finallyEnd;
    }
};
