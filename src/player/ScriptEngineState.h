#pragma once

#include <cstdint>

#include "player/ScriptValue.h"

class ActionObject;
class Movie;
struct SharedRegisterRoot;

// The interpreter's player-wide state: the action and exception stacks and the counters
// of the running scripts. One per player.
struct ScriptEngineState {
    static constexpr int32_t kMaxRunNesting = 256;
    static constexpr int32_t kMaxScriptTimeoutMs = 60000;

    enum ExceptionState : int32_t { kNoException = 0, kThrowPending = 1, kReturnPending = 2 };

    // Work on a string this long costs as much as many actions.
    static constexpr uint32_t kLongStringUnits = 65535;

    int32_t exceptionState = kNoException;
    // The time limit is read when this wraps to 0.
    uint16_t actionCounter = 0;
    // Reads the time limit after the running action, whatever the count.
    void CheckTimeSoon() { actionCounter = UINT16_MAX; }
    uint32_t scriptStartTime = 0;
    int32_t timeLimitSuppressed = 0;
    // The movie whose file version gives the name rules, and the one whose data holds the
    // running code (null when it lies outside every movie).
    Movie* rulesMovie = nullptr;
    Movie* codeMovie = nullptr;
    const uint8_t* runningAction = nullptr;
    // 1 while the player runs actions on its own behalf.
    int32_t systemCode = 0;
    // Memory ran out in a script: the scripts stop as an abort stops them, but once they
    // are unwound the queues stay open and the movie goes on.
    bool memoryStop = false;
    // Nested runs of call actions' function bodies, which the interpreter would run in its
    // own loop: they are no nesting level for the limits.
    int32_t inPlaceRuns = 0;
    // The four shared registers of the innermost running RunActions call.
    ScriptValue* sharedRegisters = nullptr;
    // Their root, linked when an entry of that run first uses them (ScriptFrame.h).
    SharedRegisterRoot* sharedRoot = nullptr;
    // Scripts' 8-bit code-page mode: from file version 6 on, text that is escaped,
    // unescaped or parsed moves between UTF-8 and the system code page.
    bool useCodePage = false;
    // The scope object that stands for the global object while the player has none.
    ActionObject* fallbackGlobal = nullptr;
};
