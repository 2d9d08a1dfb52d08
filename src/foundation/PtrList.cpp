/*
 * A list of nodes and a chain of the iterators attached to it. Each node is deleted through
 * FreeNode, which first moves on the iterators waiting at it, so values may be removed during a
 * walk. Lists and iterators may be destroyed in either order, since each side unhooks itself from
 * the other.
 */
#include "foundation/PtrList.h"

#include <new>

PtrList::~PtrList() {
    Clear();
    // Iterators that outlive the list end and forget it.
    while (PtrListIterator* it = firstIterator) {
        firstIterator = it->nextIterator;
        it->list = nullptr;
        it->next = nullptr;
        it->nextIterator = nullptr;
    }
}

bool PtrList::PushFront(void* value) {
    Node* node = new (std::nothrow) Node{value, head};
    if (!node) return false;
    head = node;
    return true;
}

// Reads node->next, so the node must already be unlinked but its own link left intact.
void PtrList::FreeNode(Node* node) {
    for (PtrListIterator* it = firstIterator; it; it = it->nextIterator)
        if (it->next == node) it->next = node->next;
    delete node;
}

// Walking the links rather than the nodes lets the head be unlinked like any other node.
bool PtrList::Remove(void* value) {
    for (Node** link = &head; *link; link = &(*link)->next) {
        Node* node = *link;
        if (node->value != value) continue;
        *link = node->next;
        FreeNode(node);
        return true;
    }
    return false;
}

bool PtrList::Contains(const void* value) const {
    for (const Node* node = head; node; node = node->next)
        if (node->value == value) return true;
    return false;
}

void PtrList::Clear() {
    while (Node* node = head) {
        head = node->next;
        FreeNode(node);
    }
}

void PtrListIterator::Attach(PtrList* newList) {
    Detach();
    if (!newList) return;
    list = newList;
    next = newList->head;
    nextIterator = newList->firstIterator;
    newList->firstIterator = this;
}

// Steps on before returning, so the caller may remove the value it has just been given.
void* PtrListIterator::Next() {
    if (!next) return nullptr;
    void* value = next->value;
    next = next->next;
    return value;
}

void PtrListIterator::Detach() {
    if (list) {
        // The chain is singly linked, so the link pointing here has to be searched for.
        for (PtrListIterator** link = &list->firstIterator; *link; link = &(*link)->nextIterator) {
            if (*link == this) {
                *link = nextIterator;
                break;
            }
        }
    }
    list = nullptr;
    next = nullptr;
    nextIterator = nullptr;
}
