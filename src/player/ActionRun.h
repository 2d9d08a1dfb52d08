#pragma once
// The state of the action entry being run, and how an entry ended.

#include <cstdint>

#include "movie/ActionFifo.h"
#include "player/OperandReader.h"
#include "player/ScriptFrame.h"
#include "player/ScriptValue.h"

// How an entry ended.
enum class EntryEnd { kDone, kReturned, kThrown, kPushedFrame, kAborted, kStopped };

// The entry being run.
struct ActionRun {
    ScriptFrame* frame = nullptr;
    ActionFifoEntry* entry = nullptr;
    const uint8_t* codeStart = nullptr;
    const uint8_t* codeEnd = nullptr;  // the entry's bound: nothing at or past it is read
    const uint8_t* action = nullptr;   // the action being run
    const uint8_t* operand = nullptr;  // its operand bytes
    const uint8_t* operandEnd = nullptr;
    const uint8_t* next = nullptr;  // where the next action starts
    uint32_t registerBound = ScriptFrame::kSharedRegisters;
    ScriptValue* registers = nullptr;
    int32_t skipCount = 0;
    bool stop = false;      // the entry stops (bad code, or an action asked)
    bool returned = false;  // a return completed

    OperandReader Operand() const { return OperandReader(operand, operandEnd); }
};
