/*
 * Keeps the live services in a list whose last entry is the current one, so when the newest ends
 * the next older one becomes current again.
 */
#include "platform/NetworkService.h"

#include <algorithm>
#include <vector>

namespace {

// The services alive, oldest first (main thread only); they may end in any order.
std::vector<NetworkService*>& Alive() {
    // Never deleted, so a service that ends during static destruction still finds the list.
    static std::vector<NetworkService*>* alive = new std::vector<NetworkService*>;
    return *alive;
}

}  // namespace

NetworkService::NetworkService(TransferRegistry* r, const ProxyService* p) : registry(r), proxies(p) {
    Alive().push_back(this);
}

NetworkService::~NetworkService() {
    std::vector<NetworkService*>& alive = Alive();
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
}

NetworkService* NetworkService::Current() {
    const std::vector<NetworkService*>& alive = Alive();
    return alive.empty() ? nullptr : alive.back();
}

WorkerPool& NetworkService::ProcessPool() {
    static WorkerPool* pool = new WorkerPool(kMaxTransferThreads);
    return *pool;
}
