/*
 * Passes messages between threads through a deque, first in, first out, with every access under
 * one mutex; records still queued are not freed here.
 */
#include "platform/MessagePost.h"

bool QueuedMessagePost::Post(uint32_t message, void* record) {
    std::lock_guard<std::mutex> hold(lock);
    messages.push_back(Message{message, record});
    return true;
}

bool QueuedMessagePost::Take(Message* out) {
    std::lock_guard<std::mutex> hold(lock);
    if (messages.empty()) return false;
    *out = messages.front();
    messages.pop_front();
    return true;
}

size_t QueuedMessagePost::Pending() {
    std::lock_guard<std::mutex> hold(lock);
    return messages.size();
}
