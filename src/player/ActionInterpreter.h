#pragma once
// The first engine's interpreter records: the script frame (one running piece of code),
// the constant pool of a DefineConstants action, and the scope-chain node. Frames live
// on the general heap; the values they hold (local object, function, pool, scope chain,
// arguments and registers) are roots of the collector while the frame exists.

#include <cstdint>
#include <optional>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "movie/ActionFifo.h"
#include "movie/WeakTimeline.h"
#include "player/ScriptValue.h"
#include "player/ValueStack.h"

class ActionObject;
class MoviePlayer;
class Movie;
class Timeline;
struct TryRecord;

// The interned strings of one DefineConstants action: count values after the record.
class ConstantPool : public CollectedObject {
public:
    // Null when memory runs out; every entry starts undefined.
    static ConstantPool* New(GarbageCollector* collector, uint32_t count);
    uint32_t Count() const { return count; }
    ScriptValue* Values() { return reinterpret_cast<ScriptValue*>(this + 1); }
    const ScriptValue& At(uint32_t i) { return Values()[i]; }

private:
    explicit ConstantPool(uint32_t n) : count(n) {}
    uint32_t count;
};

// One link of a scope chain: a counted record naming its scope object, the next (outer)
// node, and for with and catch blocks the code range that keeps the node in the chain.
class ScopeNode : public CountedObject {
public:
    static constexpr int32_t kMaxChain = 16;

    // The chain with a node for the object in front of it; the chain unchanged when it
    // already holds kMaxChain nodes or memory runs out.
    static ScopeNode* Push(GarbageCollector* collector, ScopeNode* chain, ActionObject* object,
                           const uint8_t* blockStart = nullptr, const uint8_t* blockEnd = nullptr);
    static int32_t Length(const ScopeNode* chain);
    ~ScopeNode() override;

    ActionObject* Object() const { return object; }
    ScopeNode* Next() const { return next; }
    bool HasBlockRange() const { return blockStart != nullptr; }
    // The end address itself still counts as inside.
    bool BlockContains(const uint8_t* position) const { return position >= blockStart && position <= blockEnd; }

private:
    ScopeNode() = default;
    ActionObject* object = nullptr;  // counted
    ScopeNode* next = nullptr;       // counted
    const uint8_t* blockStart = nullptr;
    const uint8_t* blockEnd = nullptr;
};

// A counted slot for a scope chain (frames and functions hold their chain this way).
void AssignScopeChain(ScopeNode** slot, ScopeNode* chain);

struct ScriptFrame {
    static constexpr uint32_t kKindWord = 2;
    enum CallKind : uint8_t { kCallTimeline = 0, kCallFunction = 1, kCallConstructor = 2 };
    static constexpr uint32_t kSharedRegisters = 4;

    // A frame on top of the owner's current top frame (not yet pushed); the action list
    // is a new one that the frame owns.
    ScriptFrame(MoviePlayer* owner, GarbageCollector* collector);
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
    uint8_t inlineUsed = 0;
    bool argumentsInline = false;
    bool registersInline = false;
    RootRange heldRoot;
    // Only values that did not fit inline need ranges of their own.
    std::optional<RootRange> argumentsRoot;
    std::optional<RootRange> registersRoot;
};

// The player's collector hook: a purge of the unreferenced set spares what the running
// scripts hold (stacks, registers, arguments).
class ScriptValuePinHook : public CollectorHook {
public:
    explicit ScriptValuePinHook(MoviePlayer* player);
    void PurgeStarting() override;
    void PurgeFinished() override;

private:
    MoviePlayer* player;
    RootRange engineRoots;  // the engine state's object pointers
};

// The interpreter's player-wide state: the action and exception stacks and the counters
// of the running scripts. One per player.
struct ScriptEngineState {
    static constexpr int32_t kMaxRunNesting = 256;
    static constexpr int32_t kMaxScriptTimeoutMs = 60000;

    enum ExceptionState : int32_t { kNoException = 0, kThrowPending = 1, kReturnPending = 2 };

    int32_t exceptionState = kNoException;
    uint16_t actionCounter = 0;
    uint32_t scriptStartTime = 0;
    int32_t timeLimitSuppressed = 0;
    // The movie whose file version gives the name rules, and the one whose data holds the
    // running code (null when it lies outside every movie).
    Movie* rulesMovie = nullptr;
    Movie* codeMovie = nullptr;
    const uint8_t* runningAction = nullptr;
    // 1 while the player runs actions on its own behalf.
    int32_t systemCode = 0;
    // Memory ran out in a script: the scripts stop as an abort stops them, but once they
    // are unwound the queues stay open and the movie goes on.
    bool memoryStop = false;
    // Nested runs of call actions' function bodies, which the interpreter would run in its
    // own loop: they are no nesting level for the limits.
    int32_t inPlaceRuns = 0;
    // The four shared registers of the innermost running RunActions call.
    ScriptValue* sharedRegisters = nullptr;
    // The scope object that stands for the global object while the player has none.
    ActionObject* fallbackGlobal = nullptr;
};
