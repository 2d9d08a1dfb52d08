#pragma once
// A bounded set of worker threads that take jobs from one queue. A thread is started
// only when every running one is busy and fewer than the bound run; past the bound,
// jobs wait their turn. Threads stay for the next job, so many small jobs do not each
// pay for a new thread (and what a thread keeps, such as a transfer handle, is reused).
// The threads hold the pool's state by themselves: destroying the pool drops the jobs
// not yet started and lets the running ones end on their own, without waiting.

#include <cstdint>
#include <functional>
#include <memory>

class WorkerPool {
public:
    explicit WorkerPool(int32_t maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false when the pool is stopping or no thread runs and none could
    // be made.
    bool Submit(std::function<void()> job);

    int32_t MaxThreads() const { return maxThreads; }
    // Threads alive, jobs running, and jobs waiting for a thread.
    int32_t Threads() const;
    int32_t Busy() const;
    int32_t Waiting() const;

    struct State;

private:
    const int32_t maxThreads;
    std::shared_ptr<State> state;
};
