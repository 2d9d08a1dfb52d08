#pragma once
// The action codes the interpreter names, and the interpreter's working parts
// (ActionRunner.h). Only the interpreter uses these.

#include <cstdint>
#include <string>
#include <vector>

#include "player/ActionRunner.h"
#include "player/ScriptFrame.h"
#include "player/ScriptValue.h"

class ActionObject;
class Movie;
class MoviePlayer;
class ScriptString;
class Timeline;

// Action codes the interpreter looks at outside their own handlers.
enum ActionCode : uint8_t {
    kActionEnd = 0x00,
    kActionLogicalNot = 0x12,
    kActionPop = 0x17,
    kActionDefineLocalValue = 0x3C,
    kActionDeclareLocal = 0x41,
    kActionPush = 0x96,
    kActionIfTrue = 0x9D,
    kActionDefineFunction = 0x9B,
    kActionDefineFunctionWithRegisters = 0x8E,
};
