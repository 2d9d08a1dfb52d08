/*
 * Hands out tickets and keeps weak references to them under one lock, so that MarkAllClosed can
 * close those still alive while an ended transfer frees its ticket without asking the registry.
 */
#include "platform/TransferRegistry.h"

#include <algorithm>

std::shared_ptr<TransferTicket> TransferRegistry::Register() {
    auto ticket = std::make_shared<TransferTicket>();
    std::lock_guard<std::mutex> hold(lock);
    if (closed) {
        ticket->Close();
        return ticket;
    }
    // The first prune comes at 64 entries; if 50 of them are still alive, the next one waits for
    // 100.
    if (tickets.size() >= pruneAt) {
        Prune();
        // Pruning again only once the list has doubled keeps registration O(1) amortised.
        pruneAt = std::max(kFirstPrune, tickets.size() * 2);
    }
    tickets.push_back(ticket);
    return ticket;
}

void TransferRegistry::MarkAllClosed() {
    std::lock_guard<std::mutex> hold(lock);
    // Set under the same lock as the closing, so no Register can slip in an open ticket.
    closed = true;
    for (const std::weak_ptr<TransferTicket>& weak : tickets)
        if (std::shared_ptr<TransferTicket> ticket = weak.lock()) ticket->Close();
    tickets.clear();
}

bool TransferRegistry::IsClosed() const {
    std::lock_guard<std::mutex> hold(lock);
    return closed;
}

int32_t TransferRegistry::OpenCount() const {
    std::lock_guard<std::mutex> hold(lock);
    int32_t open = 0;
    for (const std::weak_ptr<TransferTicket>& weak : tickets)
        if (std::shared_ptr<TransferTicket> ticket = weak.lock(); ticket && !ticket->Closed()) open++;
    return open;
}

void TransferRegistry::Prune() {
    tickets.erase(std::remove_if(tickets.begin(), tickets.end(),
                                 [](const std::weak_ptr<TransferTicket>& weak) { return weak.expired(); }),
                  tickets.end());
}
