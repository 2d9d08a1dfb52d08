#pragma once
// Singly linked list of pointers whose iterators survive removals: every iterator
// registers with its list, and removing the node an iterator is about to return moves
// that iterator on to the node's successor.

class PtrListIterator;

class PtrList {
public:
    PtrList() = default;
    ~PtrList();
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    // False when no node could be allocated (the value is not added).
    bool PushFront(void* value);
    // Unlinks the first node holding the value; false when none does.
    bool Remove(void* value);
    bool Contains(const void* value) const;
    void Clear();
    bool IsEmpty() const { return !head; }

private:
    friend class PtrListIterator;
    struct Node {
        void* value;
        Node* next;
    };
    // Moves every iterator standing on the node to its successor, then frees it.
    void FreeNode(Node* node);

    Node* head = nullptr;
    PtrListIterator* firstIterator = nullptr;
};

class PtrListIterator {
public:
    PtrListIterator() = default;
    explicit PtrListIterator(PtrList* list) { Attach(list); }
    ~PtrListIterator() { Detach(); }
    PtrListIterator(const PtrListIterator&) = delete;
    PtrListIterator& operator=(const PtrListIterator&) = delete;

    // Registers with the list and starts at its head (detaching from any earlier list).
    void Attach(PtrList* list);
    // The next value, null at the end.
    void* Next();
    void Detach();
    bool AtEnd() const { return !next; }

private:
    friend class PtrList;
    PtrList* list = nullptr;
    PtrList::Node* next = nullptr;
    PtrListIterator* nextIterator = nullptr;
};
