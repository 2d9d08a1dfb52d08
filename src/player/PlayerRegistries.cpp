// Keyed local connections, dispatch items, the host bridge's call records and the
// collected lists.

#include "player/PlayerRegistries.h"

#include <algorithm>
#include <new>

#include "movie/PlacedObject.h"
#include "player/LocalHelperConnection.h"
#include "player/MoviePlayer.h"

// Keeps several independent lists for the player, each with its own ownership rule. A connection
// belongs to its entry and goes when the entry is erased, and call records form a linked list that
// is deleted here. Dispatch items are only pointed at, so dropping one from the array leaves the
// item itself alive. Lookups are linear scans.
PlayerRegistries::PlayerRegistries(MoviePlayer& owner)
    : collectedLists{CollectedList(&owner.collector), CollectedList(&owner.collector), CollectedList(&owner.collector),
                     CollectedList(&owner.collector)},
      player(owner) {}

PlayerRegistries::~PlayerRegistries() = default;

// Keys are unique, so removing the last entry's key takes out that very entry and the loop ends
// without shifting others.
void PlayerRegistries::RemoveAllKeyedObjects() {
    while (!keyed.empty()) RemoveKeyedObject(keyed.back().key);
}

// Keyed local connections.

bool PlayerRegistries::AddKeyedConnection(int32_t key) {
    if (FindKeyedObject(key) ||
        std::any_of(keyed.begin(), keyed.end(), [&](const KeyedConnection& k) { return k.key == key; }))
        return false;
    if (!player.RunningContextAllowsLocalHelper()) return false;
    if (key < LocalHelperConnection::kLowestPort || key > LocalHelperConnection::kHighestPort) return false;
    std::unique_ptr<LocalHelperConnection> connection(new (std::nothrow) LocalHelperConnection);
    if (!connection) return false;
    if (!connection->Connect("127.0.0.1", key)) return false;
    // Only a connected object is stored, so a null from FindKeyedObject means the key is absent.
    keyed.push_back({key, std::move(connection)});
    return true;
}

bool PlayerRegistries::RemoveKeyedObject(int32_t key) {
    for (size_t i = 0; i < keyed.size(); i++) {
        if (keyed[i].key != key) continue;
        keyed.erase(keyed.begin() + ptrdiff_t(i));
        // Erasing keeps the vector's capacity; swapping with an empty one gives the memory back.
        if (keyed.empty()) std::vector<KeyedConnection>().swap(keyed);
        return true;
    }
    return false;
}

LocalHelperConnection* PlayerRegistries::FindKeyedObject(int32_t key) const {
    for (const KeyedConnection& k : keyed)
        if (k.key == key) return k.connection.get();
    return nullptr;
}

// Dispatch items.

void PlayerRegistries::AppendDispatchItem(DispatchItem* item) {
    if (!item) return;
    // The 129th item finds 128 slots full and reserves 256.
    if (dispatchItems.size() == dispatchItems.capacity())
        dispatchItems.reserve(dispatchItems.empty() ? kFirstDispatchCapacity : dispatchItems.capacity() * 2);
    dispatchItems.push_back(item);
}

void PlayerRegistries::RemoveDispatchItem(DispatchItem* item) {
    auto it = std::find(dispatchItems.begin(), dispatchItems.end(), item);
    // The last item fills the gap, so order is not kept: removing B from A, B, C, D leaves A, D,
    // C.
    if (it == dispatchItems.end()) return;
    *it = dispatchItems.back();
    dispatchItems.pop_back();
}

void PlayerRegistries::RemoveFromDispatchItems(const PlacedObject* object) {
    // Entries are nulled rather than erased, so the others keep their positions and readers must
    // expect nulls.
    for (DispatchItem* item : dispatchItems)
        for (PlacedObject*& entry : item->objects)
            if (entry == object) entry = nullptr;
}

PlacedObject* FindFirstButton(PlacedObject* object) {
    if (!object) return nullptr;
    if (object->character && object->character->kind == kKindButton) return object;
    // A button nested in the first child wins over a second child that is itself a button.
    for (PlacedObject* child = object->firstChild; child; child = child->nextSibling)
        if (PlacedObject* found = FindFirstButton(child)) return found;
    return nullptr;
}

// The host bridge's call records.

void PlayerRegistries::ClearExternalCallRecords() { SetExternalCallRecords(nullptr); }

void PlayerRegistries::SetExternalCallRecords(ExternalCallRecord* list) {
    // Setting the held list again keeps it.
    if (list == externalCalls) return;
    // The head moves on before its record is deleted, since the link lives in that record. The new
    // list must share no records with the old one.
    while (ExternalCallRecord* record = externalCalls) {
        externalCalls = record->next;
        delete record;
    }
    externalCalls = list;
}
