#pragma once
// Runs one procedure on a thread of its own, with a cooperative stop: the owner raises
// the stop flag and waits, polling, until the procedure has returned.

#include <cstdint>
#include <memory>

class WorkerThread {
public:
    using Procedure = void (*)(void* argument);

    static constexpr int kPriorityNormal = 0;
    static constexpr int kPriorityBelowNormal = 1;
    static constexpr int kPriorityAboveNormal = 2;
    static constexpr uint32_t kStopPollMilliseconds = 20;
    static constexpr uint32_t kDestroyTimeoutMilliseconds = 2000;

    WorkerThread();
    // Stops with the destroy timeout. A thread that still runs then keeps the shared
    // flags alive until it ends, so it never writes freed memory.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False when a run is still going or no thread could be made.
    bool Start(Procedure procedure, void* argument, int priority);
    bool Stop(uint32_t timeoutMilliseconds);
    bool IsRunning() const;
    bool StopRequested() const;
    uint32_t ThreadId() const;

private:
    struct Shared;
    static void* ThreadMain(void* shared);

    Shared* shared;
};

// Automatic-reset event, unnamed, starting non-signalled.
class SyncEvent {
public:
    enum class WaitResult { Signalled, TimedOut, Failed };
    static constexpr int32_t kInfinite = -1;

    SyncEvent();
    ~SyncEvent();
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    void Signal();
    WaitResult Wait(int32_t timeoutMilliseconds);
    // After Close every wait fails.
    void Close();

private:
    struct State;
    std::unique_ptr<State> state;
};
