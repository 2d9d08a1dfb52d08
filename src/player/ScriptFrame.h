#pragma once
// The script frame: one running piece of code. Frames live on the general heap; the
// values they hold (local object, function, pool, scope chain, arguments and registers)
// are roots of the collector while the frame exists.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

#include "foundation/GarbageCollector.h"
#include "movie/ActionFifo.h"
#include "movie/WeakTimeline.h"
#include "player/ConstantPool.h"
#include "player/ScopeNode.h"
#include "player/ScriptValue.h"

class ActionObject;
class MoviePlayer;
class Timeline;
struct TryRecord;

struct ScriptFrame {
    static constexpr uint32_t kKindWord = 2;
    enum CallKind : uint8_t { kCallTimeline = 0, kCallFunction = 1, kCallConstructor = 2 };
    static constexpr uint32_t kSharedRegisters = 4;

    // A frame on top of the owner's current top frame (not yet pushed); the action list
    // is a new one that the frame owns. A frame in a record of the player's pool
    // (CallFramePool.h) is rooted by the pool.
    enum Room : uint8_t { kOwnRoot, kPooled };
    ScriptFrame(MoviePlayer* owner, GarbageCollector* collector, Room room = kOwnRoot);
    // Frames from new come with the header word that names their pool (none); a pooled
    // frame is made in place in its record, and delete gives the record back.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(size_t, void* room) noexcept { return room; }
    static void operator delete(void* frame) noexcept;
    static void operator delete(void* frame, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}
    ~ScriptFrame();
    ScriptFrame(const ScriptFrame&) = delete;
    ScriptFrame& operator=(const ScriptFrame&) = delete;

    // Counted stores of the held references.
    void SetLocalObject(ActionObject* object);
    void SetFunction(ActionObject* function);
    // The object and level the call's lazy local "super" is made for (SuperValue.h).
    void SetSuperSource(ActionObject* base, uint32_t level);
    void SetConstantPool(ConstantPool* pool) { held.pool = pool; }
    void SetScopeChain(ScopeNode* chain) { AssignScopeChain(&held.scope, chain); }
    // A register file of count undefined values; false when memory runs out.
    bool MakeRegisterFile(uint32_t count);
    // Copies of the argument values (argument 0 first); false when memory runs out.
    bool SetArguments(const ScriptValue* values, int32_t count);
    // Room for count argument values, undefined and already rooted, for a caller that
    // fills them itself; null when memory runs out or count is not positive.
    ScriptValue* MakeArguments(int32_t count);
    // Frees the try records (innermost first).
    void ClearTryList();
    // Queues a call's body on the frame's own list, in an entry the frame holds itself
    // when the list is empty; false when nothing was queued.
    bool AddBody(const uint8_t* code, Timeline* target, int32_t length);
    // Frees an entry unlinked from the frame's list (the frame's own entry stays).
    void FreeEntry(ActionFifoEntry* entry);

    ActionObject* LocalObject() const { return held.localObject; }
    ActionObject* Function() const { return held.function; }
    ActionObject* SuperBase() const { return held.superBase; }
    ConstantPool* Pool() const { return held.pool; }
    ScopeNode* ScopeChain() const { return held.scope; }
    bool IsTimelineCode() const { return callKind == kCallTimeline; }

    uint32_t kindWord = kKindWord;
    ScriptFrame* previous = nullptr;
    // Owned when localScope is set (a call's own list is ownActions); otherwise one of
    // the scene root's queues.
    ActionFifo* actions = nullptr;
    ActionFifo ownActions;
    MoviePlayer* owner;
    TryRecord* tryList = nullptr;
    ScriptValue* arguments = nullptr;  // argumentCount values, inline or general heap
    int32_t argumentCount = 0;
    uint8_t oldRules = 0;
    uint8_t scriptVersion = 0;
    uint8_t callKind = kCallTimeline;
    uint8_t registerCount = 0;
    uint8_t needsLocalObject = 1;
    uint8_t localScope = 1;
    uint8_t targetOverride = 0;
    uint8_t busy = 0;  // an entry of this frame is being run
    uint8_t lazyArguments = 0;  // the local object was given a lazy "arguments"
    uint8_t codeOutsideMovies = 0;  // the code is a function's own copy
    ScriptValue* registers = nullptr;  // registerCount values, inline or general heap
    uint32_t superLevel = 0;
    // The running entry's target and the SetTarget target: each lets go of a clip that
    // goes while the code runs.
    WeakTimeline entryTarget;
    WeakTimeline currentTarget;
    // The target bound to "this": only compared, never followed.
    Timeline* boundTarget = nullptr;

private:
    // Most calls keep their arguments and registers in the frame itself.
    static constexpr uint32_t kInlineValues = 8;
    ScriptValue* TakeValues(uint32_t count, bool* isInline);
    void FreeValues(ScriptValue* values, bool isInline);

    // What the collector must see while the frame lives (one root range).
    struct Held {
        ActionObject* localObject = nullptr;  // counted
        ActionObject* function = nullptr;     // counted
        ActionObject* superBase = nullptr;    // counted
        ConstantPool* pool = nullptr;
        ScopeNode* scope = nullptr;  // counted
        ScriptValue inlineValues[kInlineValues];
    } held;
    GarbageCollector* collector;
    ActionFifoEntry bodyEntry;
    uint8_t inlineUsed = 0;
    bool argumentsInline = false;
    bool registersInline = false;
    RootRange heldRoot;
    // Only values that did not fit inline need ranges of their own.
    std::optional<RootRange> argumentsRoot;
    std::optional<RootRange> registersRoot;
};

// The root of one run's shared registers: a run whose entries all have register files of
// their own (most calls) never links it.
struct SharedRegisterRoot {
    SharedRegisterRoot(GarbageCollector* c, ScriptValue* v) : collector(c), values(v) {}
    ScriptValue* Use() {
        if (!root) root.emplace(collector, values, ScriptFrame::kSharedRegisters * sizeof(ScriptValue));
        return values;
    }
    GarbageCollector* collector;
    ScriptValue* values;
    std::optional<RootRange> root;
};
