/*
 * Runs a procedure on a detached thread that can be asked to stop, and provides an event for
 * waking waiting threads. What owner and thread both use lives in the heap block Shared, so the
 * thread can finish after its WorkerThread is gone. Stopping is cooperative: Stop sets a flag and
 * polls, and the procedure has to return by itself. The event keeps its flags under a mutex, so a
 * signal sent before the wait begins is not lost.
 */
#include "foundation/WorkerThread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "system/Clock.h"

// Owner and thread each hold a reference; the last one frees it.
struct WorkerThread::Shared {
    int32_t stopRequested = 0;
    mutable std::mutex lock;
    int32_t running = 0;
    Procedure procedure = nullptr;
    void* argument = nullptr;
    uint32_t threadId = 0;
    int priority = 0;
    std::atomic<int> references{1};

    void Release() {
        // Acquire-release ordering makes the other side's last writes visible before the block is
        // deleted.
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

WorkerThread::WorkerThread() : shared(new Shared) {}

WorkerThread::~WorkerThread() {
    Stop(kDestroyTimeoutMilliseconds);
    shared->Release();
}

bool WorkerThread::Start(Procedure procedure, void* argument, int priority) {
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->running) return false;
        // Set before the thread exists, so a second Start is refused at once. The procedure,
        // argument and priority are also stored by then, and thread creation makes them visible to
        // ThreadMain without the lock.
        shared->running = 1;
        shared->procedure = procedure;
        shared->argument = argument;
        shared->priority = priority;
    }
    // The thread's reference is taken in advance, because the thread may finish and release it
    // before pthread_create returns.
    shared->references.fetch_add(1, std::memory_order_relaxed);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, &WorkerThread::ThreadMain, shared);
    pthread_attr_destroy(&attributes);
    std::lock_guard<std::mutex> guard(shared->lock);
    if (failed) {
        shared->running = 0;
        // The owner still holds its reference, so this cannot reach zero and needs no delete.
        shared->references.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    shared->threadId = static_cast<uint32_t>(thread);
    return true;
}

void* WorkerThread::ThreadMain(void* parameter) {
    Shared* s = static_cast<Shared*>(parameter);
    // Linux gives each thread its own nice value; raising it may be refused, which
    // leaves the thread at normal priority.
    if (s->priority == kPriorityBelowNormal || s->priority == kPriorityAboveNormal) {
        pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
        // getpriority can return -1 as a valid nice value, so only errno tells an error apart.
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno == 0) {
            // A higher nice value means lower priority: from 0, below normal gives 1 and above
            // normal gives -1.
            setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + (s->priority == kPriorityBelowNormal ? 1 : -1));
        }
    }
    s->procedure(s->argument);
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->running = 0;
        s->stopRequested = 0;
    }
    // The guard's scope has ended by now, as it must: the mutex is inside the block that this call
    // may delete.
    s->Release();
    return nullptr;
}

// Called from the worker's own procedure, this waits out the whole timeout, since `running` falls
// only after the procedure returns.
bool WorkerThread::Stop(uint32_t timeoutMilliseconds) {
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->stopRequested = 1;
    }
    uint32_t start = static_cast<uint32_t>(MonotonicMilliseconds());
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (!shared->running) return true;
        }
        SleepMilliseconds(kStopPollMilliseconds);
        // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 0x20, or 32
        // ms.
        if (static_cast<uint32_t>(MonotonicMilliseconds()) - start >= timeoutMilliseconds) return false;
    }
}

bool WorkerThread::IsRunning() const {
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->running != 0;
}

bool WorkerThread::StopRequested() const {
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->stopRequested != 0;
}

uint32_t WorkerThread::ThreadId() const {
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->threadId;
}

struct SyncEvent::State {
    std::mutex lock;
    std::condition_variable wake;
    bool signalled = false;
    bool closed = false;
};

SyncEvent::SyncEvent() : state(new State) {}

SyncEvent::~SyncEvent() = default;

void SyncEvent::Signal() {
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->closed) return;
    // Signals do not add up: two before a wait release one waiter, so waking one thread is enough.
    state->signalled = true;
    state->wake.notify_one();
}

// A negative timeout waits without limit and 0 only polls. The predicate is checked again after
// each wake, which filters out spurious ones. Closing wins over a pending signal, and a successful
// wait consumes the signal.
SyncEvent::WaitResult SyncEvent::Wait(int32_t timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(state->lock);
    auto ready = [this] { return state->signalled || state->closed; };
    if (timeoutMilliseconds < 0) {
        state->wake.wait(guard, ready);
    } else if (!state->wake.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), ready)) {
        return WaitResult::TimedOut;
    }
    if (state->closed) return WaitResult::Failed;
    state->signalled = false;
    return WaitResult::Signalled;
}

void SyncEvent::Close() {
    std::lock_guard<std::mutex> guard(state->lock);
    state->closed = true;
    // Closing is permanent and concerns all waiters, so each one is woken to return Failed.
    state->wake.notify_all();
}
