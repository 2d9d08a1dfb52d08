#pragma once
// The socket service of the process: its lock, the bounded pool of worker threads that
// run the HTTP transfers, and the registry through which the last release closes every
// transfer still running. The core globals make it at the first acquisition and delete
// it at the last release; the newest one alive is the current one, which new transfers
// use (they may end in any order). A process without one (tests, tools) runs its transfers on a pool of its own.

#include <cstdint>
#include <mutex>

#include "platform/WorkerPool.h"

class ProxyService;
class TransferRegistry;

class NetworkService {
public:
    // Transfers running at once; more wait for a thread.
    static constexpr int32_t kMaxTransferThreads = 16;

    // The registry and the proxies are the core globals' and outlive the service (either
    // may be null).
    NetworkService(TransferRegistry* registry, const ProxyService* proxies);
    ~NetworkService();
    NetworkService(const NetworkService&) = delete;
    NetworkService& operator=(const NetworkService&) = delete;

    // Null when no service is alive.
    static NetworkService* Current();
    // The pool of a process without a service; made on first use, never deleted, since
    // its threads may still be running when the process ends.
    static WorkerPool& ProcessPool();

    WorkerPool& Workers() { return workers; }
    TransferRegistry* Registry() const { return registry; }
    const ProxyService* Proxies() const { return proxies; }
    void SetProxies(const ProxyService* service) { proxies = service; }
    std::mutex& Lock() { return lock; }

private:
    std::mutex lock;
    WorkerPool workers{kMaxTransferThreads};
    TransferRegistry* registry;
    const ProxyService* proxies;
};
