#pragma once
// The interpreter's working parts (ActionRunner.h) and the action codes. Only the
// interpreter uses these.

#include <cstdint>
#include <string>
#include <vector>

#include "player/ActionCodes.h"
#include "player/ActionRunner.h"
#include "player/ScriptFrame.h"
#include "player/ScriptValue.h"

class ActionObject;
class Movie;
class MoviePlayer;
class ScriptString;
class Timeline;
