#pragma once
// The global objects of a player: one per security context (the player's own while no
// context runs), each made on first use by running the built-in library movie, with the
// classes registered for exported symbols in that context. The records are roots of
// the collector and hold a reference to their objects.

#include <cstdint>
#include <vector>

#include "foundation/GarbageCollector.h"

class ActionObject;
class PropertyTable;
class SecurityContext;
class HostCallBridge;

// The built-in library movie: a compressed movie assembled from library/Library.txt
// when the player is built.
extern const unsigned char kLibraryMovie[];
extern const unsigned int kLibraryMovieSize;

class GlobalObjectState {
public:
    explicit GlobalObjectState(GarbageCollector* collector);
    ~GlobalObjectState();
    GlobalObjectState(const GlobalObjectState&) = delete;
    GlobalObjectState& operator=(const GlobalObjectState&) = delete;

    ActionObject* Find(SecurityContext* context) const;
    // Takes a reference; false when memory runs out.
    bool Add(SecurityContext* context, ActionObject* global);
    // The context's registered classes, made when asked for; null when none (or no memory).
    PropertyTable* Classes(SecurityContext* context, bool create);
    // The contexts that hold a global object, in the order they were made.
    std::vector<SecurityContext*> Contexts() const;

    bool building = false;
    HostCallBridge* hostCalls = nullptr;  // owned

private:
    struct Entry {
        SecurityContext* context;
        ActionObject* global;   // counted
        PropertyTable* classes; // collected, values counted
    };
    Entry* FindEntry(SecurityContext* context);
    void Rooted();

    GarbageCollector* collector;
    std::vector<Entry> entries;
    RootRange entriesRoot;
};
