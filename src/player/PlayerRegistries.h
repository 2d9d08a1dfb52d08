#pragma once
// The small registries other subsystems keep in the player: keyed local connections, the
// second engine's dispatch items, the host bridge's pending calls, the cache and string
// tables and the collected lists.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/HashTable.h"
#include "player/PlayerServices.h"

class LocalHelperConnection;
class MoviePlayer;
class PlacedObject;

// One dispatch item of the second engine's event hub: display objects (owned there).
struct DispatchItem {
    std::vector<PlacedObject*> objects;
};

// Depth first, the first object (the given one included) whose character is a button.
PlacedObject* FindFirstButton(PlacedObject* object);

class PlayerRegistries {
public:
    // The event hub's dispatch items. The array grows to 128 on first use, then doubles.
    static constexpr size_t kFirstDispatchCapacity = 128;
    static constexpr int kCollectedLists = 4;

    explicit PlayerRegistries(MoviePlayer& owner);
    ~PlayerRegistries();
    PlayerRegistries(const PlayerRegistries&) = delete;
    PlayerRegistries& operator=(const PlayerRegistries&) = delete;

    // Keyed local connections (port numbers as keys).
    bool AddKeyedConnection(int32_t key);
    bool RemoveKeyedObject(int32_t key);
    LocalHelperConnection* FindKeyedObject(int32_t key) const;
    int32_t KeyedConnectionCount() const { return int32_t(keyed.size()); }
    void RemoveAllKeyedObjects();

    void AppendDispatchItem(DispatchItem* item);
    void RemoveDispatchItem(DispatchItem* item);
    // A display object that goes away leaves null entries in the items that listed it.
    void RemoveFromDispatchItems(const PlacedObject* object);
    const std::vector<DispatchItem*>& DispatchItems() const { return dispatchItems; }

    // The host bridge's pending calls: the player frees them; setting a list frees the
    // old one (unless it is the same list).
    void ClearExternalCallRecords();
    void SetExternalCallRecords(ExternalCallRecord* list);
    ExternalCallRecord* ExternalCallRecords() const { return externalCalls; }

    // Tables other subsystems keep here: the cache table and the string table (emptied
    // by every reset).
    HashTable cacheTable{15, 0};
    StringKeyHashTable stringTable{15, StringKeyHashTable::kOwnsKeys};
    // The four collected lists, emptied by every reset.
    CollectedList collectedLists[kCollectedLists];

private:
    struct KeyedConnection {
        int32_t key;
        std::unique_ptr<LocalHelperConnection> connection;
    };

    MoviePlayer& player;
    std::vector<KeyedConnection> keyed;
    std::vector<DispatchItem*> dispatchItems;
    ExternalCallRecord* externalCalls = nullptr;
};
