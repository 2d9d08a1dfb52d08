/*
 * Sets the flag before telling the listener, which therefore already finds it raised.
 */
#include "player/OutOfMemory.h"

void OutOfMemoryFlag::Raise() {
    raised = true;
    if (listener) listener->OutOfMemoryRaised();
}
