/*
 * Keeps several objects under one name by storing the newest in the hash table and chaining the
 * older ones through a link inside the objects. Adding A, B and C gives C, B, A; removing B links
 * C to A, and removing C makes B the head.
 */
#include "foundation/ChainedNameTable.h"

#include "foundation/TextHelpers.h"

ChainedNameTable::ChainedNameTable(LinkOf linkOf, uint32_t buckets)
    : StringKeyHashTable(buckets, kOwnsKeys), linkOf(linkOf) {}

ChainedNameTable::~ChainedNameTable() { Clear(); }

bool ChainedNameTable::InsertCopy(const char* name, void* object) {
    char* key = DuplicateText(name);
    if (!key) return false;
    if (!Insert(key, reinterpret_cast<Value>(object))) {
        // The table did not take the key, so it is freed here.
        FreeText(key);
        return false;
    }
    return true;
}

void ChainedNameTable::Add(const char* name, void* object) {
    if (!name) return;
    void* head = Head(name);
    *linkOf(object) = head;
    if (!InsertCopy(name, object)) *linkOf(object) = nullptr;
}

void ChainedNameTable::Remove(const char* name, void* object) {
    if (!name) return;
    Value found;
    if (!Lookup(name, &found)) return;
    void* head = reinterpret_cast<void*>(found);
    if (head == object) {
        void* successor = *linkOf(object);
        if (successor) {
            InsertCopy(name, successor);
        } else {
            // Qualified because this class's two-argument Remove hides the inherited one.
            StringKeyHashTable::Remove(name);
        }
        return;
    }
    // An object that is not in the chain leaves it unchanged.
    for (void* prev = head; prev; prev = *linkOf(prev)) {
        void** link = linkOf(prev);
        if (*link == object) {
            *link = *linkOf(object);
            return;
        }
    }
}
