/*
 * Keeps a locked, singly linked list of requests and carries worker messages to them on the main
 * thread. A node links itself in from its constructor and gets a number, a worker posts that
 * number with a heap record through PostWorkerMessage, and Dispatch looks the number up again, so
 * a message for a closed or deleted request finds nothing. The closing calls mark or stop
 * transfers, while PurgeFinished is the one place that unlinks and deletes nodes.
 */
#include "movie/RequestRegistry.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/MessagePost.h"
#include "system/Clock.h"

RequestNode::RequestNode(RequestRegistry& registry, const void* o) : owner(o) { registry.Register(this); }

// Numbers start at 1, because lastId starts at 0 and is raised before use. The node is linked in
// as the last step, so a search under the lock cannot meet it before its number and flags are set.
void RequestRegistry::Register(RequestNode* node) {
    {
        std::lock_guard<std::mutex> hold(lock);
        node->id = ++lastId;
    }
    node->idle.store(1, std::memory_order_release);
    node->closed = false;
    std::lock_guard<std::mutex> hold(lock);
    node->next = head;
    head = node;
}

RequestRegistry::~RequestRegistry() { PurgeFinished(); }

RequestNode* RequestRegistry::FindById(int32_t id) {
    std::lock_guard<std::mutex> hold(lock);
    for (RequestNode* n = head; n; n = n->next)
        if (n->id == id) return n->closed ? nullptr : n;
    return nullptr;
}

// The counterpart of FindById, which returns null for a closed request: this one returns null for
// an open one.
RequestNode* RequestRegistry::FindClosedById(int32_t id) {
    std::lock_guard<std::mutex> hold(lock);
    for (RequestNode* n = head; n; n = n->next)
        if (n->id == id && n->closed) return n;
    return nullptr;
}

// Finished nodes are unlinked under the lock and deleted after it is released. Unfinished nodes of
// a dying owner stay listed and have their transfer stopped again on each purge until they finish.
void RequestRegistry::PurgeFinished() {
    std::vector<RequestNode*> dead;
    {
        std::lock_guard<std::mutex> hold(lock);
        RequestNode** link = &head;
        while (*link) {
            RequestNode* n = *link;
            if (n->IsFinished()) {
                *link = n->next;
                dead.push_back(n);
                // The link already points at the following node after an unlink, so it must not
                // advance here or that node would be skipped.
                continue;
            }
            if (n->ownerDying) {
                if (RequestTransfer* t = n->Transfer()) t->Stop();
            }
            link = &n->next;
        }
    }
    for (RequestNode* n : dead) delete n;
}

void RequestRegistry::MarkAllClosed() {
    std::lock_guard<std::mutex> hold(lock);
    for (RequestNode* n = head; n; n = n->next) n->closed = true;
}

void RequestRegistry::CloseRequestsFor(const Movie* target) {
    std::vector<RequestTransfer*> found;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (RequestNode* n = head; n; n = n->next) {
            RequestTransfer* t = n->Transfer();
            if (t && t->TargetMovie() == target) found.push_back(t);
        }
    }
    for (RequestTransfer* t : found) t->Close();
}

// Marks the owner's nodes and aborts the busy ones, then closes their transfers. With busy nodes
// it polls until all are idle or the wait runs out. Nodes still busy then stay listed as closed,
// and a later purge deletes them once their worker lets go.
void RequestRegistry::CloseAllOf(const void* owner) {
    bool busy = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (RequestNode* n = head; n; n = n->next) {
            if (n->owner != owner) continue;
            n->ownerDying = true;
            if (!n->IsIdle()) {
                busy = true;
                n->AbortTransfer();
            }
        }
    }
    auto closeOpen = [&]() {
        bool allIdle = true;
        std::lock_guard<std::mutex> hold(lock);
        for (RequestNode* n = head; n; n = n->next) {
            if (n->owner != owner) continue;
            // The closed flag makes repeated passes harmless: a transfer is closed in the first
            // pass, and later passes just look at idleness.
            if (!n->closed) {
                if (RequestTransfer* t = n->Transfer()) t->Close();
                n->closed = true;
            }
            if (!n->IsIdle()) allIdle = false;
        }
        return allIdle;
    };
    if (!busy) {
        closeOpen();
    } else {
        PlayerClock& clock = PlayerClock::Current();
        uint32_t start = clock.Milliseconds();
        for (;;) {
            if (closeOpen()) break;
            // 31-bit times compared as a signed difference, so a wrap does not end the wait.
            int32_t waited = int32_t(((clock.Milliseconds() - start) & PlayerClock::kMask) << 1) >> 1;
            if (waited >= int32_t(kCloseWaitMs) || waited < 0) break;
            SleepMilliseconds(kCloseSleepMs);
        }
    }
    PurgeFinished();
}

void RequestRegistry::CloseMarkedOf(const void* owner) {
    std::vector<RequestTransfer*> found;
    found.reserve(128);
    {
        std::lock_guard<std::mutex> hold(lock);
        for (RequestNode* n = head; n; n = n->next) {
            if (n->owner != owner || !n->IsClosable()) continue;
            if (RequestTransfer* t = n->Transfer()) found.push_back(t);
        }
    }
    // New nodes go in at the head, so the gathered list runs newest first; walking it backwards
    // closes the oldest request first.
    for (size_t i = found.size(); i-- > 0;) found[i]->Close();
}

int32_t RequestRegistry::Count() {
    std::lock_guard<std::mutex> hold(lock);
    int32_t count = 0;
    for (RequestNode* n = head; n; n = n->next) count++;
    return count;
}

// Takes ownership of the record and deletes it on every path, even when the request is gone or the
// message unknown. A failure or completion is reported before the transfer is marked done.
void RequestRegistry::Dispatch(uint32_t message, WorkerMessageRecord* record) {
    if (!record) return;
    RequestNode* node = FindById(record->requestId);
    RequestTransfer* t = node ? node->Transfer() : nullptr;
    if (t) {
        switch (message - kMessageUser) {
        // The record holds no buffer length, so for body bytes the worker must pass the byte count
        // as the value.
        case kBodyBytes: t->DeliverBytes(record->data.get(), record->value); break;
        case kFailure:
            t->Failed();
            t->MarkDone();
            break;
        case kRequestSent: t->Sent(); break;
        case kCompletion:
            t->Completed();
            t->MarkDone();
            break;
        case kContentLength: t->SetExpectedLength(record->value); break;
        case kHttpStatus: t->SetStatus(record->value); break;
        case kResponseHeaders: t->DeliverHeaders(reinterpret_cast<const char*>(record->data.get())); break;
        default: break;
        }
    }
    delete record;
}

bool PostWorkerMessage(MessagePost& post, uint32_t message, int32_t requestId, const uint8_t* data, int32_t dataLength,
                       int32_t value) {
    std::unique_ptr<WorkerMessageRecord> record(new (std::nothrow) WorkerMessageRecord);
    if (!record) return false;
    record->requestId = requestId;
    record->value = value;
    // Null data or a negative length posts a record without a buffer. A length of 5 allocates 6
    // bytes, and a length of 0 with non-null data gives one byte holding the NUL.
    if (data && dataLength >= 0) {
        // One spare NUL so that header text reads as a C string.
        record->data.reset(new (std::nothrow) uint8_t[size_t(dataLength) + 1]);
        if (!record->data) return false;
        std::memcpy(record->data.get(), data, size_t(dataLength));
        record->data[dataLength] = 0;
    }
    // The queue owns a posted record.
    if (!post.Post(message, record.get())) return false;
    // Ownership is let go after a successful post; on the failing path above, the unique_ptr still
    // frees the record.
    record.release();
    return true;
}
