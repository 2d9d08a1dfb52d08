#pragma once
// The interpreter's fast paths and the one switch that turns them all off. A fast path
// answers exactly what the full path answers; the differential test runs scripts both
// ways and compares what they trace. A cache entry is checked against the code bytes it
// was made from before it serves, so freed code, or other code later at the same
// address, never gets a stale answer. The caches are fixed in size: a movie with many
// functions or call sites only evicts entries, it never grows them.

#include <cstdint>
#include <memory>

#include "foundation/GarbageCollector.h"
#include "player/InlineCache.h"
#include "player/ScriptValue.h"

class ConstantPool;
class ScriptString;

class ActionCaches {
public:
    // Texts pushed by the code: slots, and the longest text a slot keeps.
    static constexpr uint32_t kTextSlots = 1024;
    static constexpr uint32_t kLongestCachedText = 27;

    // Whether a new player takes the fast paths: yes, unless the environment variable
    // QVX_SCRIPT_FAST_PATHS is "0" (the test suite's second run).
    static bool DefaultEnabled();

    explicit ActionCaches(GarbageCollector* collector);
    ActionCaches(const ActionCaches&) = delete;
    ActionCaches& operator=(const ActionCaches&) = delete;

    bool enabled = DefaultEnabled();

    // The table string that the text operand at this address made before, for strings of
    // this legacy kind, when the same bytes and their terminating zero lie there before
    // end; *length is the text's length. Null when none is kept.
    ScriptString* FindText(const uint8_t* at, const uint8_t* end, bool legacy, uint32_t* length) const;
    void RememberText(const char* text, uint32_t length, bool legacy, ScriptString* string);

    // Constant pools: slots, and the longest operand a slot keeps a copy of.
    static constexpr uint32_t kPoolSlots = 128;
    static constexpr uint32_t kLongestCachedPool = 4096;
    // The pool a DefineConstants operand at this address made before (the same bytes,
    // read under the same text rules, key), or null.
    ConstantPool* FindPool(const uint8_t* operand, uint32_t length, uint32_t key) const;
    void RememberPool(const uint8_t* operand, uint32_t length, uint32_t key, ConstantPool* pool);

    // Member and variable lookups by code position (InlineCache.h).
    InlineCaches sites;

private:
    struct TextSlot {
        const char* at = nullptr;
        uint8_t length = 0;
        uint8_t legacy = 0;
        char bytes[kLongestCachedText + 1] = {};
    };
    static uint32_t SlotOf(const char* text);

    struct PoolSlot {
        const uint8_t* at = nullptr;
        uint32_t length = 0;
        uint32_t key = 0;
        std::unique_ptr<uint8_t[]> bytes;
    };
    static uint32_t PoolSlotOf(const uint8_t* operand);

    TextSlot textSlots[kTextSlots];
    // The strings of the slots: rooted, so the intern table keeps answering them.
    ScriptValue textStrings[kTextSlots];
    RootRange textRoot;
    PoolSlot poolSlots[kPoolSlots];
    // The pools of the slots, rooted with them.
    ConstantPool* pools[kPoolSlots] = {};
    RootRange poolRoot;
};
