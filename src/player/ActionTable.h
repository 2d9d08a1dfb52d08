#pragma once
// What the interpreter's Action*.cpp files share: the action codes and the interpreter's
// working parts (ActionRunner.h). Only the interpreter uses these.

#include "player/ActionCodes.h"
#include "player/ActionRunner.h"
