/*
 * Every kind of post ends in Push, which appends under the lock, calls the wake hook and signals a
 * thread waiting in Take. Timer messages are merged by timer id, and ticks are held to one by an
 * atomic flag that stays set after the tick is taken.
 */
#include "platform/MessageQueue.h"

#include <chrono>

MessageQueue::~MessageQueue() {
    // Without a deleter the records still queued are left alone.
    for (Message& m : messages) {
        if (m.record && recordDeleter) recordDeleter(m.id, m.record);
    }
}

bool MessageQueue::Push(Message&& message, bool coalesceTimer) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (quitting) return false;
        if (coalesceTimer) {
            for (const Message& m : messages) {
                // The waiting message serves this post too, so it counts as posted, but no wake or
                // signal follows.
                if (m.id == WindowMessage::kTimer && m.wParam == message.wParam) return true;
            }
        }
        messages.push_back(std::move(message));
        // Under the lock, so that once SetWake(null) returns no wake is under way.
        if (wake) wake(wakeUser);
    }
    arrived.notify_one();
    return true;
}

bool MessageQueue::Post(uint32_t message, void* record) {
    Message m;
    m.id = message;
    m.record = record;
    return Push(std::move(m), false);
}

bool MessageQueue::PostMessage(Message message) { return Push(std::move(message), false); }

bool MessageQueue::PostTimer(uint32_t timerId) {
    Message m;
    m.id = WindowMessage::kTimer;
    m.wParam = timerId;
    return Push(std::move(m), true);
}

bool MessageQueue::PostTick() {
    bool expected = false;
    // The exchange lets one of several posting threads win. Take does not clear the flag, so a new
    // tick is refused until ClearTickPending.
    if (!tickPending.compare_exchange_strong(expected, true)) return false;
    Message m;
    m.id = WindowMessage::kTick;
    m.wParam = 1;
    if (!Push(std::move(m), false)) {
        // Undo the claim, or TickPending would report a tick that was never queued.
        tickPending.store(false);
        return false;
    }
    return true;
}

void MessageQueue::PostQuit(int32_t exitCode) {
    Message m;
    m.id = WindowMessage::kQuit;
    m.wParam = uint32_t(exitCode);
    Push(std::move(m), false);
    std::lock_guard<std::mutex> hold(lock);
    // Set only after Push, which would otherwise refuse the quit message itself.
    quitting = true;
}

bool MessageQueue::Take(Message* out, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(lock);
    if (messages.empty() && timeoutMs > 0) {
        arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return !messages.empty(); });
    }
    if (messages.empty()) return false;
    *out = std::move(messages.front());
    messages.pop_front();
    return true;
}

size_t MessageQueue::Pending() {
    std::lock_guard<std::mutex> hold(lock);
    return messages.size();
}

void MessageQueue::SetWake(WakeFunction function, void* user) {
    std::lock_guard<std::mutex> hold(lock);
    wake = function;
    wakeUser = user;
}
