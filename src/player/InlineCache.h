#pragma once
// Inline caches of the action code: at each code position that reads or stores a member
// or a variable, where the answer was found the last time. A site remembers the layout
// of the object that held the name (ActionObject::LayoutId) and the entry it found; a
// later run of the same action whose object still has that layout, under the same rules,
// answers from that entry without the name lookup. A layout number belongs to one object
// in one state only, so a hit can never answer from another object, from a freed one or
// from one whose properties, attributes, accessors, watches or prototype have changed.
//
// Only the plain case is kept: an own entry without accessor or watch, visible to the
// running code, on an object that is no super value. Variables are kept only when the
// first object of the scope chain answers; with blocks, computed names, clips' children
// and clip properties always take the full lookup. Every hit also asks the access
// question again, as the full lookup does.
//
// The table is fixed in size and direct-mapped by code address: a movie with many sites
// only evicts entries.

#include <cstdint>

class ActionObject;
class MoviePlayer;
class ScopeNode;
class ScriptString;
class Timeline;
struct ActionRun;
struct PropertyEntry;
struct ScriptValue;

class InlineCaches {
public:
    static constexpr uint32_t kSites = 512;

    enum class SiteKind : uint8_t { kNone, kMemberRead, kMemberStore, kVariableRead, kVariableStore };

    // Miss records a site keeps: the objects a lookup passes before the one that answers.
    static constexpr uint32_t kMaxMisses = 6;

    // The entry that a member read (of the object or its prototypes) or a member store
    // (of the object itself) at this action finds, and its holder (*holder), or null:
    // the caller takes the full path then.
    PropertyEntry* FindMember(MoviePlayer& player, const uint8_t* at, SiteKind kind, ActionObject* object,
                              ScriptString* name, ActionObject** holder);
    // The same for a variable read or store from the running scope chain; base is the
    // timeline the code targets.
    PropertyEntry* FindVariable(MoviePlayer& player, const uint8_t* at, SiteKind kind, Timeline* base,
                                ScriptString* name, ActionObject** holder);

    // Forgets every site.
    void Clear();

private:
    struct Site {
        const uint8_t* at = nullptr;
        ScriptString* name = nullptr;
        uint32_t rules = 0;
        uint64_t layout = 0;  // of the holder
        uint32_t slot = 0;    // the holder's entry
        uint64_t misses[kMaxMisses] = {};
        uint8_t missCount = 0;
        uint8_t depth = 0;  // variables: the holder's place in the scope chain
        SiteKind kind = SiteKind::kNone;
    };
    // A site being filled.
    struct Path {
        uint64_t misses[kMaxMisses];
        uint32_t missCount = 0;
        bool Add(ActionObject* object);
    };

    static uint32_t SiteOf(const uint8_t* at);
    Site* SiteAt(const uint8_t* at);
    // The rules a lookup's answer depends on, as one number; 0 when no cache may serve.
    static uint32_t RulesKey(MoviePlayer& player);
    // The entry a plain lookup of the name in this one object reads (for reads) or stores
    // into in place (for stores), or null.
    static PropertyEntry* PlainEntry(MoviePlayer& player, bool store, ActionObject* object, ScriptString* name);
    // Whether an object the lookup passes certainly holds nothing under the name: no
    // entry, no accessor or watch, no clip, no hidden prototype. Added to the path.
    static bool PlainMiss(ActionObject* object, ScriptString* name, uint32_t rules, Path* path);
    // The access question the full lookup asks of an object it passes (for a variable
    // store the scope loop's question).
    static bool Accessible(MoviePlayer& player, ActionObject* object, SiteKind kind);
    // Whether the scope chain puts the holder at this place in the list of scopes.
    static bool ScopePlaceKept(MoviePlayer& player, ScopeNode* holderNode, ActionObject* holder, uint32_t depth,
                               Timeline* base);
    // The holder's entry when it still answers the site.
    PropertyEntry* Answer(MoviePlayer& player, const Site& site, ActionObject* holder, ScriptString* name);
    void Fill(const uint8_t* at, SiteKind kind, ScriptString* name, uint32_t rules, const Path& path,
              ActionObject* holder, PropertyEntry* entry, uint32_t depth);

    Site sites[kSites];
};
