/*
 * Passes the work to its thread in a heap copy, which the thread deletes, or the starter when no
 * thread was made.
 */
#include "platform/DetachedWorker.h"

#include <pthread.h>

#include <atomic>

namespace {

std::atomic<int32_t> running{0};

void* RunWork(void* held) {
    auto* work = static_cast<std::function<void()>*>(held);
    (*work)();
    // Deleted before the count drops, so a count of zero means the captured state is released too.
    delete work;
    running--;
    return nullptr;
}

}  // namespace

bool StartDetachedWorker(std::function<void()> work) {
    auto* held = new std::function<void()>(std::move(work));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Counted before the thread exists, so a quick one cannot bring the count below zero.
    running++;
    const int made = pthread_create(&thread, &attributes, &RunWork, held);
    pthread_attr_destroy(&attributes);
    if (made == 0) return true;
    running--;
    delete held;
    return false;
}

int32_t RunningDetachedWorkers() { return running; }
