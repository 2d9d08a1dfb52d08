#pragma once
// Numbers for the requests that run on worker threads. Workers post request ids with
// their records; the main thread finds the request by id and drops messages for
// requests that are gone or closed. A node is deleted only when it is idle and closed,
// so a worker never sees its node freed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class Movie;
class RequestRegistry;

// What the main thread does with a message for a transfer (a URL stream or a socket).
class RequestTransfer {
public:
    virtual ~RequestTransfer() = default;
    virtual void DeliverBytes(const uint8_t* data, int32_t count) = 0;
    virtual void Failed() = 0;
    virtual void Sent() = 0;
    virtual void Completed() = 0;
    virtual void SetExpectedLength(int32_t length) = 0;
    virtual void SetStatus(int32_t status) = 0;
    virtual void DeliverHeaders(const char* text) = 0;
    // Marks the transfer done (after a failure or the completion).
    virtual void MarkDone() = 0;
    virtual void Close() = 0;
    virtual void Stop() = 0;
    virtual Movie* TargetMovie() const = 0;
};

class RequestNode {
public:
    // `owner` is the player that made the request (compared only).
    RequestNode(RequestRegistry& registry, const void* owner);
    virtual ~RequestNode() = default;
    RequestNode(const RequestNode&) = delete;
    RequestNode& operator=(const RequestNode&) = delete;

    virtual bool IsFinished() const { return IsIdle() && closed; }
    virtual RequestTransfer* Transfer() { return nullptr; }
    virtual void AbortTransfer() {}
    virtual bool IsClosable() const { return false; }

    // Workers mark the node busy while they use it; their last store is a release,
    // which the main thread's read acquires.
    void SetIdle(bool value) { idle.store(value ? 1 : 0, value ? std::memory_order_release : std::memory_order_relaxed); }
    bool IsIdle() const { return idle.load(std::memory_order_acquire) != 0; }

    std::atomic<uint8_t> idle{1};
    bool closed = false;
    int32_t id = 0;
    RequestNode* next = nullptr;
    const void* owner;
    bool ownerDying = false;
};

// The record a worker posts with a message; the main thread frees it after dispatch.
struct WorkerMessageRecord {
    int32_t requestId = 0;
    std::unique_ptr<uint8_t[]> data;
    int32_t value = 0;
};

class RequestRegistry {
public:
    static constexpr uint32_t kBodyBytes = 2;
    static constexpr uint32_t kFailure = 3;
    static constexpr uint32_t kRequestSent = 4;
    static constexpr uint32_t kCompletion = 5;
    static constexpr uint32_t kContentLength = 6;
    static constexpr uint32_t kHttpStatus = 7;
    static constexpr uint32_t kResponseHeaders = 8;
    static constexpr uint32_t kCloseWaitMs = 2000;
    static constexpr uint32_t kCloseSleepMs = 20;

    RequestRegistry() = default;
    ~RequestRegistry();
    RequestRegistry(const RequestRegistry&) = delete;
    RequestRegistry& operator=(const RequestRegistry&) = delete;

    RequestNode* FindById(int32_t id);
    RequestNode* FindClosedById(int32_t id);
    void PurgeFinished();
    void MarkAllClosed();
    void CloseRequestsFor(const Movie* target);
    void CloseAllOf(const void* owner);
    void CloseMarkedOf(const void* owner);
    // The main thread's handling of a worker message (WM_USER + 2 .. + 8): the record
    // and its data are freed whatever becomes of the message.
    void Dispatch(uint32_t message, WorkerMessageRecord* record);
    int32_t Count();

    // Used by the node constructor.
    void Register(RequestNode* node);

private:
    std::mutex lock;
    RequestNode* head = nullptr;
    int32_t lastId = 0;
};

// Worker side: makes a record and posts it; frees it when the post fails.
class MessagePost;
bool PostWorkerMessage(MessagePost& post, uint32_t message, int32_t requestId, const uint8_t* data, int32_t dataLength,
                       int32_t value);
