#pragma once
// The transfers that worker threads report for, each known by a ticket that its worker
// and the main thread share. Marking the registry closed closes every ticket: a worker
// that reports afterwards finds its transfer closed and delivers nothing, and the main
// thread takes nothing more from it. Tickets issued after that are closed at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TransferTicket {
public:
    bool Closed() const { return closed.load(std::memory_order_acquire); }
    void Close() { closed.store(true, std::memory_order_release); }

private:
    std::atomic<bool> closed{false};
};

class TransferRegistry {
public:
    TransferRegistry() = default;
    TransferRegistry(const TransferRegistry&) = delete;
    TransferRegistry& operator=(const TransferRegistry&) = delete;

    // Any thread. The registry keeps only a weak reference: a ticket lives as long as
    // its transfer and its worker hold it.
    std::shared_ptr<TransferTicket> Register();
    void MarkAllClosed();
    bool IsClosed() const;
    // Tickets still alive and open.
    int32_t OpenCount() const;

private:
    // Drops the references of tickets gone (lock held).
    void Prune();

    mutable std::mutex lock;
    std::vector<std::weak_ptr<TransferTicket>> tickets;
    size_t pruneAt = kFirstPrune;
    bool closed = false;
    static constexpr size_t kFirstPrune = 64;
};
