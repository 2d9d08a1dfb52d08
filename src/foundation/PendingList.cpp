/*
 * Keeps request ids in a singly linked queue whose tail pointer lets Append run without walking
 * the list.
 */
#include "foundation/PendingList.h"

#include <new>

PendingList::~PendingList() { Clear(); }

bool PendingList::Append(uint32_t requestId) {
    Node* node = new (std::nothrow) Node{requestId, nullptr};
    if (!node) return false;
    if (tail) {
        tail->next = node;
    } else {
        head = node;
    }
    tail = node;
    return true;
}

bool PendingList::PopFront(uint32_t* outRequestId) {
    Node* node = head;
    if (!node) return false;
    head = node->next;
    // Otherwise the next Append would write through the node deleted below.
    if (!head) tail = nullptr;
    *outRequestId = node->requestId;
    delete node;
    return true;
}

void PendingList::Clear() {
    uint32_t id;
    while (PopFront(&id)) {
    }
}
