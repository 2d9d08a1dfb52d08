#pragma once

#include "foundation/GarbageCollector.h"

class MoviePlayer;

// The player's collector hook: a purge of the unreferenced set spares what the running
// scripts hold (stacks, registers, arguments).
class ScriptValuePinHook : public CollectorHook {
public:
    explicit ScriptValuePinHook(MoviePlayer* player);
    void PurgeStarting() override;
    void PurgeFinished() override;

private:
    MoviePlayer* player;
    RootRange engineRoots;  // the engine state's object pointers
};
