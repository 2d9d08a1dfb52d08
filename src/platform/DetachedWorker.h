#pragma once
// A worker thread that nobody joins: it holds what it needs by itself (a shared state)
// and ends on its own; the threads still running are counted, so tests can wait for a
// cancelled worker to stop.

#include <cstdint>
#include <functional>

// Runs the work on a new detached thread; false when no thread could be made.
bool StartDetachedWorker(std::function<void()> work);
// Workers started and not yet ended.
int32_t RunningDetachedWorkers();
