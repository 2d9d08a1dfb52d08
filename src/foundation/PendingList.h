#pragma once
// Request ids waiting for the frame tick, first in first out.

#include <cstdint>

class PendingList {
public:
    PendingList() = default;
    ~PendingList();
    PendingList(const PendingList&) = delete;
    PendingList& operator=(const PendingList&) = delete;

    // False when no node could be allocated (the id is dropped).
    bool Append(uint32_t requestId);
    // The oldest id; false when the list is empty.
    bool PopFront(uint32_t* outRequestId);
    bool IsEmpty() const { return !head; }
    void Clear();

private:
    struct Node {
        uint32_t requestId;
        Node* next;
    };
    Node* head = nullptr;
    Node* tail = nullptr;
};
