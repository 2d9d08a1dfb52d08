/*
 * Runs queued jobs on detached threads that share the pool's state through a shared pointer, so
 * the state outlives the pool until the last thread leaves. One mutex guards the queue and the
 * counters; jobs themselves run outside it.
 */
#include "platform/WorkerPool.h"

#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/DetachedWorker.h"

struct WorkerPool::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    int32_t threads = 0;
    int32_t busy = 0;
    bool stopping = false;

    // One thread's life: jobs until the pool stops.
    static void Serve(const std::shared_ptr<State>& self) {
        std::unique_lock<std::mutex> lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
            // Stopping wins over waiting jobs; the destructor has taken the queue away by then.
            if (self->stopping) break;
            std::function<void()> job = std::move(self->jobs.front());
            self->jobs.pop_front();
            self->busy++;
            // A job may take long or submit another one, which would deadlock if the lock were
            // still held.
            lock.unlock();
            job();
            // What the job captured goes before the thread counts as idle again.
            job = nullptr;
            lock.lock();
            self->busy--;
        }
        self->threads--;
        assert(self->threads >= 0);
    }
};

WorkerPool::WorkerPool(int32_t max) : maxThreads(max > 0 ? max : 1), state(std::make_shared<State>()) {}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopping = true;
        dropped.swap(state->jobs);
    }
    state->wake.notify_all();
    // The dropped jobs' captures are freed here, outside the lock.
}

bool WorkerPool::Submit(std::function<void()> job) {
    bool startThread = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->stopping) return false;
        state->jobs.push_back(std::move(job));
        // Idle threads are set against all the waiting jobs, the new one included: with 3 threads
        // and 2 busy, one waiting job needs no new thread, but a second does.
        const int32_t idle = state->threads - state->busy;
        if (int32_t(state->jobs.size()) > idle && state->threads < maxThreads) {
            // Counted before the thread exists, so that submits running at the same time cannot
            // pass the bound together; a failed start takes it back.
            state->threads++;
            startThread = true;
        }
    }
    if (!startThread) {
        state->wake.notify_one();
        return true;
    }
    // The thread gets its own reference, since the pool may be destroyed before it begins.
    std::shared_ptr<State> held = state;
    if (StartDetachedWorker([held] { State::Serve(held); })) return true;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->threads--;
    // Without any thread the job would never run.
    if (state->threads > 0) return true;
    state->jobs.pop_back();
    return false;
}

int32_t WorkerPool::Threads() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->threads;
}

int32_t WorkerPool::Busy() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->busy;
}

int32_t WorkerPool::Waiting() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return int32_t(state->jobs.size());
}
