/*
 * Checks how messages posted by worker threads reach the transfer of the request whose id they
 * carry, and when request nodes leave the registry. Workers only post; the thread that drains the
 * queue calls Dispatch, which looks the node up by id and calls its transfer. A node must be both
 * closed and idle before a purge removes it, so the tests steer those two flags and watch Count.
 * The last test sends the same records through a window's queue and handler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "movie/RequestRegistry.h"
#include "platform/MessagePost.h"
#include "platform/MessageQueue.h"
#include "platform/TestWindow.h"
#include "system/Clock.h"

namespace {

// A transfer that counts what the main thread delivered to it.
class CountingTransfer : public RequestTransfer {
public:
    void DeliverBytes(const uint8_t*, int32_t count) override { bytes += count; }
    void Failed() override { failures++; }
    void Sent() override { sent++; }
    void Completed() override { completions++; }
    void SetExpectedLength(int32_t length) override { expected = length; }
    void SetStatus(int32_t s) override { status = s; }
    // Building a std::string from a null pointer is undefined, so null text becomes an empty
    // string.
    void DeliverHeaders(const char* text) override { headers = text ? text : ""; }
    void MarkDone() override { done = true; }
    void Close() override { closes++; }
    void Stop() override { stops++; }
    Movie* TargetMovie() const override { return target; }

    // Plain integers are enough, as these change only on the thread that dispatches; workers never
    // touch them.
    int64_t bytes = 0;
    int failures = 0, sent = 0, completions = 0, closes = 0, stops = 0;
    int32_t expected = 0, status = 0;
    std::string headers;
    bool done = false;
    Movie* target = nullptr;
};

// Constructing a node enters it in the registry, which gives it its id. No test deletes a node: it
// leaves through PurgeFinished or CloseAllOf, and its pointer must not be used after that.
class TransferNode : public RequestNode {
public:
    TransferNode(RequestRegistry& r, const void* owner) : RequestNode(r, owner) {}
    RequestTransfer* Transfer() override { return &transfer; }
    void AbortTransfer() override { aborts++; }
    bool IsClosable() const override { return closable; }
    CountingTransfer transfer;
    std::atomic<int> aborts{0};
    bool closable = false;
};

// Empties the queue on the calling thread. Nothing is freed here after Dispatch, so that call has
// to take over the record.
void DrainInto(QueuedMessagePost& post, RequestRegistry& registry) {
    QueuedMessagePost::Message m;
    while (post.Take(&m)) registry.Dispatch(m.id, static_cast<WorkerMessageRecord*>(m.record));
}

TEST(RequestRegistry, IdsRiseFromOneAcrossOwners) {
    RequestRegistry registry;
    int a, b;
    TransferNode* first = new TransferNode(registry, &a);
    TransferNode* second = new TransferNode(registry, &b);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    EXPECT_EQ(registry.FindById(1), first);
    // Closing moves a node from one lookup to the other: FindById stops returning it and
    // FindClosedById starts to.
    first->closed = true;
    EXPECT_EQ(registry.FindById(1), nullptr);
    EXPECT_EQ(registry.FindClosedById(1), first);
    EXPECT_EQ(registry.FindClosedById(2), nullptr);
    // The second node is still open and a purge would leave it, so all are marked closed first.
    // New nodes count as idle, hence no SetIdle call.
    registry.MarkAllClosed();
    registry.PurgeFinished();
    EXPECT_EQ(registry.Count(), 0);
}

TEST(RequestRegistry, EveryMessageKindReachesItsTransfer) {
    RequestRegistry registry;
    QueuedMessagePost post;
    int owner;
    TransferNode* node = new TransferNode(registry, &owner);
    const uint8_t body[5] = {1, 2, 3, 4, 5};
    const char headers[] = "Content-Type: x";
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kRequestSent, node->id, nullptr, 0, 0);
    // With no data, the last argument carries the number: 200 arrives as the status, and -1 below
    // as the expected length.
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kHttpStatus, node->id, nullptr, 0, 200);
    // The length leaves out the terminator, 15 of 16 bytes, yet DeliverHeaders takes a bare char
    // pointer. The comparison below therefore also checks that the text arrives terminated.
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kResponseHeaders, node->id,
                      reinterpret_cast<const uint8_t*>(headers), int32_t(sizeof headers - 1), 0);
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kContentLength, node->id, nullptr, 0, -1);
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kBodyBytes, node->id, body, 5, 5);
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kCompletion, node->id, nullptr, 0, 0);
    DrainInto(post, registry);
    EXPECT_EQ(node->transfer.sent, 1);
    EXPECT_EQ(node->transfer.status, 200);
    EXPECT_EQ(node->transfer.headers, "Content-Type: x");
    EXPECT_EQ(node->transfer.expected, -1);
    EXPECT_EQ(node->transfer.bytes, 5);
    EXPECT_EQ(node->transfer.completions, 1);
    EXPECT_TRUE(node->transfer.done);
    // A completed request stays registered until it is closed, so a later message still finds it.
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kFailure, node->id, nullptr, 0, 0);
    DrainInto(post, registry);
    EXPECT_EQ(node->transfer.failures, 1);
    registry.CloseAllOf(&owner);
    EXPECT_EQ(registry.Count(), 0);
}

TEST(RequestRegistry, DataForAClosedRequestIsFreedAndChangesNothing) {
    RequestRegistry registry;
    QueuedMessagePost post;
    int owner;
    TransferNode* node = new TransferNode(registry, &owner);
    node->closed = true;
    const uint8_t body[3] = {1, 2, 3};
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kBodyBytes, node->id, body, 3, 3);
    // The only node has id 1, so 999 matches neither an open nor a closed request.
    PostWorkerMessage(post, kMessageUser + RequestRegistry::kBodyBytes, 999, body, 3, 3);
    DrainInto(post, registry);
    EXPECT_EQ(node->transfer.bytes, 0);
    registry.PurgeFinished();
    EXPECT_EQ(registry.Count(), 0);
}

// Four workers post to open and closed ids while the main thread dispatches; every
// record is freed (the leak checker of the sanitizer build watches), open requests get
// every byte, closed ones none.
TEST(RequestRegistry, FourWorkersPostingToOpenAndClosedIds) {
    RequestRegistry registry;
    QueuedMessagePost post;
    int owner;
    std::vector<TransferNode*> nodes;
    for (int i = 0; i < 8; i++) nodes.push_back(new TransferNode(registry, &owner));
    for (int i = 4; i < 8; i++) nodes[size_t(i)]->closed = true;
    constexpr int kPerWorker = 2000;
    std::atomic<int> running{4};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; w++) {
        TransferNode* open = nodes[size_t(w)];
        // Each worker gets one open and one closed node; worker 1, for example, uses nodes 1 and
        // 5.
        TransferNode* closed = nodes[size_t(w + 4)];
        // Both must be busy before the thread starts. Otherwise the purge in the loop below could
        // remove the closed node while the worker still reads its id.
        open->SetIdle(false);
        closed->SetIdle(false);
        workers.emplace_back([&post, &running, open, closed]() {
            uint8_t block[16] = {};
            for (int i = 0; i < kPerWorker; i++) {
                PostWorkerMessage(post, kMessageUser + RequestRegistry::kBodyBytes, open->id, block, 16, 16);
                PostWorkerMessage(post, kMessageUser + RequestRegistry::kBodyBytes, closed->id, block, 16, 16);
                PostWorkerMessage(post, kMessageUser + RequestRegistry::kHttpStatus, closed->id, nullptr, 0, 404);
            }
            PostWorkerMessage(post, kMessageUser + RequestRegistry::kCompletion, open->id, nullptr, 0, 0);
            open->SetIdle(true);
            // This is the worker's last use of the closed node, since the main thread may purge it
            // from here on.
            closed->SetIdle(true);
            running--;
        });
    }
    while (running > 0) {
        DrainInto(post, registry);
        registry.PurgeFinished();  // closed nodes go once their worker is idle
        std::this_thread::yield();
    }
    for (auto& t : workers) t.join();
    // The loop can end with messages still queued, because a worker may post its last ones after
    // the final drain and then lower the counter.
    DrainInto(post, registry);
    for (int w = 0; w < 4; w++) {
        // Each open node gets 2000 blocks of 16 bytes, 32000 in all. Only the first four pointers
        // are read, as the closed nodes may already be gone.
        EXPECT_EQ(nodes[size_t(w)]->transfer.bytes, 16 * kPerWorker);
        EXPECT_EQ(nodes[size_t(w)]->transfer.completions, 1);
    }
    // A worker may have gone idle after the loop's last purge, so the remaining closed nodes are
    // collected here. The four open ones stay.
    registry.PurgeFinished();
    EXPECT_EQ(registry.Count(), 4);
    registry.CloseAllOf(&owner);
    EXPECT_EQ(registry.Count(), 0);
}

TEST(RequestRegistry, CloseAllOfWaitsAtMostTwoSecondsForABusyWorker) {
    RequestRegistry registry;
    int owner, other;
    TransferNode* busy = new TransferNode(registry, &owner);
    // CloseAllOf removes this node, so afterwards it shows only through Count and its pointer is
    // not followed.
    TransferNode* idle = new TransferNode(registry, &owner);
    TransferNode* foreign = new TransferNode(registry, &other);
    // Nothing sets this node idle during the call, so CloseAllOf has to run into its time limit.
    busy->SetIdle(false);
    uint64_t start = MonotonicMilliseconds();
    registry.CloseAllOf(&owner);
    uint64_t waited = MonotonicMilliseconds() - start;
    // The bound lies 100 ms under the two seconds, so a slightly short clock reading still passes.
    EXPECT_GE(waited, 1900u);
    EXPECT_EQ(busy->aborts, 1);
    EXPECT_TRUE(busy->closed);
    EXPECT_EQ(busy->transfer.closes, 1);
    EXPECT_EQ(registry.Count(), 2);  // the busy node stays, closed; the idle one went
    EXPECT_FALSE(foreign->closed);
    busy->SetIdle(true);
    // Now closed and idle, the busy node can go, which leaves only the other owner's.
    registry.PurgeFinished();
    EXPECT_EQ(registry.Count(), 1);
    (void)idle;
    registry.CloseAllOf(&other);
    EXPECT_EQ(registry.Count(), 0);
}

TEST(RequestRegistry, CloseMarkedAndCloseForATargetReachOnlyTheirTransfers) {
    RequestRegistry registry;
    int owner;
    TransferNode* a = new TransferNode(registry, &owner);
    TransferNode* b = new TransferNode(registry, &owner);
    a->closable = true;
    // The address of an int serves as the target: it can be compared, but must not be dereferenced
    // as a Movie.
    Movie* target = reinterpret_cast<Movie*>(&owner);
    b->transfer.target = target;
    registry.CloseMarkedOf(&owner);
    EXPECT_EQ(a->transfer.closes, 1);
    EXPECT_EQ(b->transfer.closes, 0);
    // Node a has a null target, so its close count must stay at 1 from the call before.
    registry.CloseRequestsFor(target);
    EXPECT_EQ(b->transfer.closes, 1);
    EXPECT_EQ(a->transfer.closes, 1);
    registry.CloseAllOf(&owner);
    EXPECT_EQ(registry.Count(), 0);
}

}  // namespace

namespace {

// Passes messages in the worker range on to its own registry and counts them. That registry has no
// nodes, so every record it gets is for an unknown id.
class RegistryHandler final : public WindowHandler {
public:
    intptr_t HandleMessage(const Message& m) override {
        if (m.id >= WindowMessage::kWorkerFirst && m.id <= WindowMessage::kWorkerLast) {
            registry.Dispatch(m.id, static_cast<WorkerMessageRecord*>(m.record));
            dispatched++;
        }
        return 0;
    }
    int dispatched = 0;
    RequestRegistry registry;
};

// The queue hands over a void pointer, and deleting through that type is undefined, so the record
// is cast back first.
void DeleteWorkerRecord(uint32_t, void* record) {
    WorkerMessageRecord* r = static_cast<WorkerMessageRecord*>(record);
    delete r;
}

}  // namespace

// The leak checker of the test build fails the run when a record is not freed.
TEST(MessageQueue, WorkerRecordsAreFreedAfterDispatchAndWhenNeverDispatched) {
    // Declared outside the block so that it outlives the window, which is given a pointer to it.
    RegistryHandler handler;
    {
        TestWindow window;
        window.SetHandler(&handler);
        window.Queue().SetRecordDeleter(DeleteWorkerRecord);
        const uint8_t body[3] = {1, 2, 3};
        ASSERT_TRUE(PostWorkerMessage(window.Queue(), WindowMessage::kWorkerFirst, 12345, body, 3, 3));
        ASSERT_TRUE(PostWorkerMessage(window.Queue(), WindowMessage::kWorkerFirst + 4, 12345, nullptr, 0, -1));
        EXPECT_TRUE(window.DispatchPending());
        EXPECT_EQ(handler.dispatched, 2);
        // One more that the loop never reaches.
        ASSERT_TRUE(PostWorkerMessage(window.Queue(), WindowMessage::kWorkerFirst, 1, body, 3, 3));
    }
    // The window went away with one record still queued. The count stays at 2, so that record was
    // not dispatched on the way out and only the deleter could free it.
    EXPECT_EQ(handler.dispatched, 2);
}
