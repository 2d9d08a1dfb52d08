/*
 * Runs queued action code over a stack of linked frames, one entry at a time. RunActions opens a
 * run, RunFrames picks the top frame's next entry, RunEntry sets up its version, movies and
 * registers, and RunEntryActions decodes and executes its actions. Executed code can push frames,
 * fill queues or ask for an abort, so the loops read the top frame, the list head and the abort
 * flag again after each step. A throw or return travels between these steps in the shared engine
 * state, with its value on one of the player's two stacks. The rest manages what frames hold and
 * pins script values while the collector purges.
 */
#include "player/ScriptFrame.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Assert.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFunction.h"
#include "player/SuperValue.h"
#include "player/TryRecord.h"

// ---- constant pools and scope nodes ----

ConstantPool* ConstantPool::New(GarbageCollector* collector, uint32_t count) {
    // Keeps the byte size within 31 bits; a larger count fails just as an allocation would.
    if (count > (0x7FFFFFFFu / sizeof(ScriptValue))) return nullptr;
    auto* pool = new (collector, size_t(count) * sizeof(ScriptValue)) ConstantPool(count);
    if (!pool) return nullptr;
    // The collector may look at the pool before its texts are filled in, so each slot needs a
    // valid word from the start.
    for (uint32_t i = 0; i < count; ++i) pool->Values()[i].word = ScriptValue::kUndefinedWord;
    return pool;
}

ScopeNode* ScopeNode::Push(GarbageCollector* collector, ScopeNode* chain, ActionObject* object,
                           const uint8_t* blockStart, const uint8_t* blockEnd) {
    // A null object or a full chain gives the chain back unchanged, as does a failed allocation
    // below. Callers can therefore stack several pushes without tests, or compare the result with
    // the old chain to see whether a node was added.
    if (!object || Length(chain) >= kMaxChain) return chain;
    auto* node = new (collector) ScopeNode();
    if (!node) return chain;
    CountedSlot::Assign(&node->object, object);
    CountedSlot::Assign(&node->next, chain);
    node->blockStart = blockStart;
    node->blockEnd = blockEnd;
    return node;
}

// Walks the whole chain, so the cost grows with its depth; a null chain has length 0.
int32_t ScopeNode::Length(const ScopeNode* chain) {
    int32_t n = 0;
    for (; chain; chain = chain->next) ++n;
    return n;
}

ScopeNode::~ScopeNode() {
    CountedSlot::Release(&object);
    CountedSlot::Release(&next);
}

void AssignScopeChain(ScopeNode** slot, ScopeNode* chain) { CountedSlot::Assign(slot, chain); }

// ---- frames ----

ScriptFrame::ScriptFrame(MoviePlayer* player, GarbageCollector* collector)
    : owner(player),
      heldRoot(collector, &held, sizeof(held)) {
    previous = player ? player->TopScriptFrame() : nullptr;
}

ScriptFrame::~ScriptFrame() {
    // Only a frame with a local scope owns its list, arguments and registers. A queue frame points
    // at one of the scene root's queues, which must outlive it.
    if (localScope) {
        // The list may be the one inside the frame, which can be cleared but not deleted.
        if (actions != &ownActions) delete actions;
        ownActions.Clear();
        FreeValues(arguments, argumentsInline);
        FreeValues(registers, registersInline);
    }
    actions = nullptr;
    argumentsRoot.reset();
    registersRoot.reset();
    CountedSlot::Release(&held.scope);
    CountedSlot::Release(&held.function);
    CountedSlot::Release(&held.superBase);
    CountedSlot::Release(&held.localObject);
    held.pool = nullptr;
    ClearTryList();
}

void ScriptFrame::SetLocalObject(ActionObject* object) { CountedSlot::Assign(&held.localObject, object); }

void ScriptFrame::SetFunction(ActionObject* function) { CountedSlot::Assign(&held.function, function); }

void ScriptFrame::SetSuperSource(ActionObject* base, uint32_t level) {
    CountedSlot::Assign(&held.superBase, base);
    superLevel = level;
}

// Hands out slots from the frame's inline array while they last, then from the heap. With 5 slots
// left, a request for 3 leaves 2, and another for 3 goes to the heap. Inline slots are not given
// back before the frame dies.
ScriptValue* ScriptFrame::TakeValues(uint32_t count, bool* isInline) {
    ScriptValue* values;
    if (count <= kInlineValues - inlineUsed) {
        // Inside the held range: rooted with it.
        values = held.inlineValues + inlineUsed;
        inlineUsed = uint8_t(inlineUsed + count);
        *isInline = true;
    } else {
        values = static_cast<ScriptValue*>(std::malloc(size_t(count) * sizeof(ScriptValue)));
        if (!values) return nullptr;
        *isInline = false;
    }
    // The values must be valid before a collection can scan them.
    for (uint32_t i = 0; i < count; ++i) values[i].word = ScriptValue::kUndefinedWord;
    return values;
}

void ScriptFrame::FreeValues(ScriptValue* values, bool isInline) {
    // Inline values are part of the frame and need no freeing; a null heap pointer is fine for
    // free.
    if (!isInline) std::free(values);
}

bool ScriptFrame::MakeRegisterFile(uint32_t count) {
    // Asking for 0 registers succeeds without a file, and the frame then works on the shared
    // registers. A second file, or more than 255 registers, is refused because the count is kept
    // in one byte.
    if (registers || count == 0 || count > 255) return count == 0;
    bool isInline = false;
    ScriptValue* file = TakeValues(count, &isInline);
    if (!file) return false;
    registers = file;
    registersInline = isInline;
    registerCount = uint8_t(count);
    // Inline registers lie in the range that is rooted already; a heap file needs a root of its
    // own.
    if (!isInline) registersRoot.emplace(heldRoot.Collector(), file, count * sizeof(ScriptValue));
    return true;
}

bool ScriptFrame::SetArguments(const ScriptValue* values, int32_t count) {
    if (count <= 0) return true;
    ScriptValue* copy = MakeArguments(count);
    if (!copy) return false;
    // The words are copied as they are, with no reference counted. The values stay known to the
    // collector through the root over the array they now lie in.
    std::memcpy(copy, values, size_t(count) * sizeof(ScriptValue));
    return true;
}

// Gives the frame a new argument array, filled with undefined, for the caller to write. Null means
// either no arguments or no memory, so SetArguments tests the count first.
ScriptValue* ScriptFrame::MakeArguments(int32_t count) {
    if (count <= 0) return nullptr;
    bool isInline = false;
    ScriptValue* file = TakeValues(uint32_t(count), &isInline);
    if (!file) return nullptr;
    // The old array goes only after the new one was obtained, so a failure leaves the frame's
    // arguments as they were.
    FreeValues(arguments, argumentsInline);
    arguments = file;
    argumentsInline = isInline;
    argumentCount = count;
    if (isInline)
        argumentsRoot.reset();
    else
        argumentsRoot.emplace(heldRoot.Collector(), file, size_t(count) * sizeof(ScriptValue));
    return file;
}

// Used when a frame dies and between the entries of a living frame, so that no record outlives the
// code it points into.
void ScriptFrame::ClearTryList() {
    while (TryRecord* record = tryList) {
        tryList = record->next;
        delete record;
    }
}

// ---- the collector hook ----

ScriptValuePinHook::ScriptValuePinHook(MoviePlayer* p)
    : CollectorHook(&p->collector),
      player(p),
      engineRoots(&p->collector, &p->engine.fallbackGlobal, sizeof(p->engine.fallbackGlobal)) {}

// Script values on the stacks and in frames get pinned for the length of a purge; PurgeFinished
// takes the pins off again.
void ScriptValuePinHook::PurgeStarting() { player->PinScriptValues(); }

void ScriptValuePinHook::PurgeFinished() { player->UnpinScriptValues(); }

namespace {

void SetPinned(const ScriptValue& value, bool pinned) {
    CountedObject* counted = value.GetCounted();
    if (!counted) return;
    uint32_t* word = CountedObject::CountWordAt(reinterpret_cast<uintptr_t>(counted));
    // A zero count word is left alone in both directions, since setting the flag would turn it
    // into a nonzero one. The pin is a flag and not a counter, so an object found in several slots
    // is still fully unpinned by the first of them.
    if (*word == 0) return;
    if (pinned)
        *word |= CountedObject::kPinned;
    else
        *word &= ~CountedObject::kPinned;
}

void SetPinnedAll(ScriptValue* values, uint32_t count, bool pinned) {
    // A frame without its own registers has none to walk; the shared ones are handled by PinAll.
    if (!values) return;
    for (uint32_t i = 0; i < count; ++i) SetPinned(values[i], pinned);
}

// Pinning and unpinning walk the same slots. The stacks, frames and shared registers must
// therefore hold the same values at the end of a purge as at its start, or an object would keep
// its pin.
void PinAll(MoviePlayer& player, bool pinned) {
    for (ValueStack* stack : {&player.actionStack, &player.exceptionStack})
        for (uint32_t i = 0; i < stack->Count(); ++i) SetPinned(stack->At(i), pinned);
    for (ScriptFrame* f = player.TopScriptFrame(); f; f = f->previous) {
        SetPinnedAll(f->registers, f->registerCount, pinned);
        SetPinnedAll(f->arguments, uint32_t(f->argumentCount), pinned);
    }
    SetPinnedAll(player.engine.sharedRegisters, ScriptFrame::kSharedRegisters, pinned);
}

}  // namespace

void MoviePlayer::PinScriptValues() { PinAll(*this, true); }

void MoviePlayer::UnpinScriptValues() { PinAll(*this, false); }

// ---- stack and frame helpers ----

// A frame's life. RunActions opens a run (one nesting level, past which the scripts
// abort) over the frames above the one that was on top; a bottom frame is made for the
// frame queue when none is. RunFrames runs the top frame's entries one at a time,
// putting the init and construct queues' frames above it first. An entry that calls a
// function pushes the function's frame and yields; the caller's entry goes on from where
// it stopped once that frame ends. A frame ends when its list is empty, or when its
// function returns or throws: EndFrame leaves the call's result on the value stack and
// pops it. What it keeps true: frames go in the reverse order they came, a frame whose
// entry is running is never ended, and a run returns with the frames it started ended,
// unless an abort unwinds them (at the outermost level, with the queues and the stack).

void MoviePlayer::TruncateStack(uint32_t depth) {
    while (actionStack.Count() > depth) actionStack.Drop();
}

void MoviePlayer::PushScriptFrame(ScriptFrame* frame) {
    if (!frame) return;
    QVX_ASSERT(frame != scene.topFrame && scene.frameCount >= 0);
    frame->previous = scene.topFrame;
    scene.topFrame = frame;
    scene.frameCount++;
}

void MoviePlayer::PopScriptFrame() {
    ScriptFrame* frame = scene.topFrame;
    if (!frame) return;
    // A frame goes while none of its entries runs.
    QVX_ASSERT(scene.frameCount > 0 && !frame->busy);
    // Both keepers work on the frame's arguments and super base, so they must run before the frame
    // is unlinked and deleted.
    KeepLazyArguments(*this, frame);
    if (frame->SuperBase()) KeepLazySuper(*this, frame);
    scene.topFrame = frame->previous;
    scene.frameCount--;
    delete frame;
}

void MoviePlayer::CancelFrameActionsOf(const Timeline& timeline) {
    // Frames without their own list run the scene root's queues, cancelled already.
    for (ScriptFrame* frame = scene.topFrame; frame; frame = frame->previous)
        if (frame->localScope && frame->actions) frame->actions->CancelOf(&timeline, false);
}

bool MoviePlayer::IsRunningPreVersion5Code() const {
    // With no frame on the stack the answer is no, and the version test below answers yes: without
    // running code the newer rules hold.
    return scene.topFrame && scene.topFrame->oldRules;
}

bool MoviePlayer::IsScriptVersion6OrLater() const {
    return !scene.topFrame || scene.topFrame->scriptVersion >= 6;
}

// ---- running ----

uint32_t ActionRunner::Now(MoviePlayer& player) {
    // The script clock, when there is one, takes the place of the player's. The result wraps at
    // the mask, so differences between two readings must be masked too.
    return (player.scriptClock ? player.scriptClock->Milliseconds() : player.Now()) & PlayerClock::kMask;
}

int32_t ActionRunner::RecursionLimit(const MoviePlayer& player) {
    return player.maxNesting > 0 ? player.maxNesting : MoviePlayer::kDefaultMaxNesting;
}

int32_t ActionRunner::TimeoutMs(const MoviePlayer& player) {
    // A stuck timeout wins and is not capped. Otherwise the script timeout or its default applies,
    // up to the maximum; zero and negative settings count as unset.
    if (player.scriptStuckTimeoutMs > 0) return player.scriptStuckTimeoutMs;
    int32_t limit = player.scriptTimeoutMs > 0 ? player.scriptTimeoutMs : MoviePlayer::kDefaultScriptTimeoutMs;
    return limit > ScriptEngineState::kMaxScriptTimeoutMs ? ScriptEngineState::kMaxScriptTimeoutMs : limit;
}

int32_t& ActionRunner::Nesting(MoviePlayer& player) { return player.nesting; }

namespace {

bool QueuesEmpty(const SceneRoot& scene) {
    return !scene.initQueue.head && !scene.constructQueue.head && !scene.frameQueue.head &&
           !scene.priorityQueue.head;
}

// A frame that runs one of the scene root's queues (it does not own the list).
ScriptFrame* NewQueueFrame(MoviePlayer& player, ActionFifo* queue) {
    auto* frame = new (std::nothrow) ScriptFrame(&player, &player.collector);
    if (!frame) return nullptr;
    // Tells the destructor that the list belongs to the scene root.
    frame->localScope = 0;
    frame->actions = queue;
    return frame;
}

// Unlinks and frees a finished entry. Code that ran may have moved entries of its list
// (imports hand a timeline's entries over); an entry no longer in the list belongs to
// the list that took it.
void RemoveEntry(ActionFifo& list, ActionFifoEntry* entry) {
    if (list.head == entry) {
        delete list.TakeFirst();
        return;
    }
    for (ActionFifoEntry* previous = list.head; previous; previous = previous->next) {
        if (previous->next != entry) continue;
        previous->next = entry->next;
        // Removing the last entry moves the tail back, or the next append would write to a freed
        // entry.
        if (list.tail == entry) list.tail = previous;
        delete entry;
        return;
    }
}

}  // namespace

// Finds the movie whose loaded bytes contain the address, trying the given one before the levels.
// Null means the code lies outside them, for instance past what has loaded so far.
Movie* ActionRunner::MovieHolding(MoviePlayer& player, const uint8_t* code, Movie* first) {
    auto holds = [code](Movie* m) {
        const uint8_t* data = m ? m->GetData() : nullptr;
        return data && code >= data && code < data + m->GetLoaded();
    };
    if (holds(first)) return first;
    for (Movie* level : player.levels.Movies())
        if (holds(level)) return level;
    return nullptr;
}

const std::vector<Movie*>& ActionRunner::Levels(const MoviePlayer& player) { return player.levels.Movies(); }

// Puts waiting init and construct entries above the frame queue. If both wait, the construct frame
// is pushed first and the init frame on top of it, so init code runs first. True means the top
// frame changed and the caller must pick its frame anew.
bool ActionRunner::ScheduleQueues(MoviePlayer& player) {
    SceneRoot& scene = player.scene;
    ScriptFrame* top = scene.topFrame;
    bool pushed = false;
    // Priority entries go ahead of the frame queue's own, but only while that queue's frame is on
    // top.
    if (top && top->actions == &scene.frameQueue && scene.priorityQueue.head)
        scene.frameQueue.PrependAll(scene.priorityQueue);
    // A function's frame on top matches none of these tests, so a call is not interrupted by the
    // queues.
    if ((!top || top->actions == &scene.frameQueue) && scene.constructQueue.head) {
        if (ScriptFrame* frame = NewQueueFrame(player, &scene.constructQueue)) {
            player.PushScriptFrame(frame);
            pushed = true;
            top = frame;
        }
    }
    if ((!top || top->actions == &scene.frameQueue || top->actions == &scene.constructQueue) &&
        scene.initQueue.head) {
        if (ScriptFrame* frame = NewQueueFrame(player, &scene.initQueue)) {
            player.PushScriptFrame(frame);
            pushed = true;
        }
    }
    return pushed;
}

// Runs and ends frames until stopAt is on top again. An abort returns early with frames still in
// place, and the outermost Exit unwinds them.
void ActionRunner::RunFrames(MoviePlayer& player, ScriptFrame* stopAt) {
    SceneRoot& scene = player.scene;
    while (scene.topFrame && scene.topFrame != stopAt) {
        if (player.abortRequest) return;
        if (ScheduleQueues(player)) continue;
        ScriptFrame* frame = scene.topFrame;
        EntryEnd how = EntryEnd::kDone;
        bool frameEnds = true;
        // The head is read anew each time because the code that just ran may have added, moved or
        // cancelled entries.
        while (ActionFifoEntry* entry = frame->actions ? frame->actions->head : nullptr) {
            if (player.abortRequest) {
                how = EntryEnd::kAborted;
                frameEnds = false;
                break;
            }
            if (ScheduleQueues(player)) {
                frameEnds = false;
                break;
            }
            how = RunEntry(player, frame, entry);
            // The entry stays at the head of its list with its position saved. Once the pushed
            // frame has ended, the same entry is found again and goes on from there.
            if (how == EntryEnd::kPushedFrame || how == EntryEnd::kAborted) {
                frameEnds = false;
                break;
            }
            // Timeline code has no caller to take a result, so its value is dropped and the frame
            // goes on to the next entry.
            if (how == EntryEnd::kReturned && frame->IsTimelineCode()) {
                player.DropValue();
                how = EntryEnd::kDone;
            }
            RemoveEntry(*frame->actions, entry);
            KeepLazyArguments(player, frame);
            if (frame->SuperBase()) KeepLazySuper(player, frame);
            // The next entry must not see this one's scopes or try records; timeline code builds a
            // new chain when it starts.
            frame->SetScopeChain(nullptr);
            frame->ClearTryList();
            if (frame->IsTimelineCode()) {
                // Every entry of timeline code starts afresh; an uncaught throw ends here.
                if (player.engine.exceptionState == ScriptEngineState::kThrowPending) {
                    player.exceptionStack.Drop();
                    player.engine.exceptionState = ScriptEngineState::kNoException;
                }
                frame->SetLocalObject(nullptr);
                frame->SetFunction(nullptr);
                frame->boundTarget = nullptr;
                how = EntryEnd::kDone;
            }
            // Timeline code had its outcome turned into kDone above, so only function frames leave
            // early, with any remaining entries undone. A stopped entry does not end its frame.
            if (how == EntryEnd::kReturned || how == EntryEnd::kThrown) break;
        }
        if (!frameEnds) {
            if (player.abortRequest) return;
            // The top frame is another one now, so the outer loop picks it up.
            continue;
        }
        EndFrame(player, how);
    }
}

void ActionRunner::EndFrame(MoviePlayer& player, EntryEnd how) {
    ScriptFrame* frame = player.scene.topFrame;
    if (!frame) return;
    ScriptEngineState& engine = player.engine;
    bool returned = how == EntryEnd::kReturned;
    bool throwing = engine.exceptionState == ScriptEngineState::kThrowPending;
    // A function call must leave one result for its caller. Code that ran off its end gets the
    // default value; a throw leaves none, since the caller's expression is given up.
    if (frame->callKind == ScriptFrame::kCallFunction && !returned && !throwing) player.PushValue(ScriptValue());
    // A constructor call keeps no result from the code, so an explicit return value is taken off
    // again.
    if (frame->callKind == ScriptFrame::kCallConstructor && returned && !throwing) player.DropValue();
    // Nothing is left to catch the throw. In a nested run or with a frame below, the state stays
    // pending for the code underneath.
    if (!frame->previous && throwing && player.nesting <= 1) {
        player.exceptionStack.Drop();
        engine.exceptionState = ScriptEngineState::kNoException;
    }
    player.PopScriptFrame();
}

// Closes one nesting level. Cleanup waits for the outermost level, because the runs underneath
// still use the frames, the stack and the queues.
void ActionRunner::Exit(MoviePlayer& player, ScriptFrame* stopAt, bool allowNested) {
    SceneRoot& scene = player.scene;
    QVX_ASSERT(player.nesting > 0 && player.LimitedNesting() >= 0);
    if (player.nesting <= 1) {
        if (player.abortRequest) {
            ScriptEngineState& engine = player.engine;
            while (scene.topFrame && scene.topFrame != stopAt) player.PopScriptFrame();
            for (ActionFifo* queue : {&scene.initQueue, &scene.constructQueue, &scene.frameQueue, &scene.priorityQueue}) {
                queue->Clear();
                // After a stop that was not for memory, the queues stay disabled and the abort
                // flag stays set, so later calls of RunActions return at once.
                queue->disabled = !engine.memoryStop;
            }
            player.TruncateStack(0);
            engine.exceptionState = ScriptEngineState::kNoException;
            if (engine.memoryStop) {
                // Only the scripts stopped: the next frame's scripts run as usual.
                while (player.exceptionStack.Count()) player.exceptionStack.Drop();
                engine.memoryStop = false;
                player.abortRequest = false;
            }
            player.outOfMemory.Clear();
        }
        if (!allowNested) {
            player.TruncateStack(0);
            while (player.exceptionStack.Count()) player.exceptionStack.Drop();
        }
        // Unloads and deferred blocks wait until here because a running entry may still refer to
        // them.
        scene.FinishPendingUnloads();
        player.FreeDeferredBlocks();
    }
    player.nesting--;
}

void MoviePlayer::RunActions(int32_t allowNested) {
    if ((!scene.topFrame && QueuesEmpty(scene)) || abortRequest) return;
    if (nesting > 0 && !allowNested) return;
    // A nested run without a new frame would run the entry that is running already.
    if (scene.topFrame && scene.topFrame->busy) return;
    ScriptFrame* madeBottom = nullptr;
    if (!scene.topFrame) {
        madeBottom = NewQueueFrame(*this, &scene.frameQueue);
        if (!madeBottom) return;
    }
    // Taken for the outermost run only, so nested runs share its time limit and cannot extend it.
    if (nesting == 0) engine.scriptStartTime = ActionRunner::Now(*this);
    ++nesting;
    // Past the limit the run still goes on to Exit, which has to undo the increment above.
    if (LimitedNesting() >= ScriptEngineState::kMaxRunNesting) SetAbortFlag();
    if (madeBottom) PushScriptFrame(madeBottom);
    // The run covers the top frame and whatever gets pushed above it. With B on top of A, it ends
    // when A is on top again; with a bottom frame made here, it ends when no frame is left.
    ScriptFrame* stopAt = scene.topFrame->previous;
    // A run has its own shared registers, so a nested one cannot overwrite those of the entry that
    // waits below it. They are a local array and need a root while the run lasts.
    ScriptValue shared[ScriptFrame::kSharedRegisters];
    RootRange sharedRoot(&collector, shared, sizeof(shared));
    ScriptValue* outerShared = engine.sharedRegisters;
    engine.sharedRegisters = shared;
    if (!abortRequest) ActionRunner::RunFrames(*this, stopAt);
    // A run ends the frames it started and no other, unless an abort unwinds them.
    QVX_ASSERT(abortRequest || scene.topFrame == stopAt);
    ActionRunner::Exit(*this, stopAt, allowNested != 0);
    // Comes after Exit, so the local array stays in place until the run is fully closed.
    engine.sharedRegisters = outerShared;
}

void MoviePlayer::OutOfMemoryRaised() {
    // An abort already under way stays one.
    if (abortRequest) return;
    abortRequest = true;
    // Tells Exit to lift this abort once the outermost run has ended.
    engine.memoryStop = true;
}

void MoviePlayer::CheckScriptTimeout() {
    if (engine.timeLimitSuppressed || abortRequest) return;
    uint32_t now = ActionRunner::Now(*this);
    // Masking the difference makes it right across a wrap: a start 10 ms before the wrap and a
    // reading 5 ms after it give 15.
    int32_t elapsed = int32_t((now - engine.scriptStartTime) & PlayerClock::kMask);
    if (elapsed <= ActionRunner::TimeoutMs(*this)) return;
    // The modal pause holds the frame tick while the question is open.
    timing.modalPause = true;
    bool stop = AskStopSlowScript();
    timing.modalPause = false;
    // Going on restarts the measurement from a fresh reading, so the time spent on the question
    // does not count and the script gets the full limit again.
    if (stop)
        SetAbortFlag();
    else
        engine.scriptStartTime = ActionRunner::Now(*this);
}

namespace {

constexpr int32_t kChangedEvent = 19;
constexpr int32_t kScrollerEvent = 20;

// Calls the clip's handler for an event entry; its result is dropped. The text-field
// events go to the field's listeners.
void CallEventHandler(MoviePlayer& player, ActionRun& run, int32_t event) {
    if (event == kChangedEvent || event == kScrollerEvent) {
        player.text.RunFieldEvent(run.frame->entryTarget.Get(), event);
        return;
    }
    // The event becomes an offset into the known names below, so it must be in range first.
    if (event < 0 || event >= KnownNames::kClipEventNames) return;
    ScriptValue name = ScriptValue::FromWord(
        player.knownNames.Value(KnownNames::KnownName(KnownNames::kNameFirstClipEvent + event)));
    Timeline* target = run.frame->entryTarget.Get();
    ActionObject* clip = ActionRunner::ClipObjectOf(player, target);
    if (!clip || !name.IsNonEmptyInternedString()) return;
    ScriptValue self;
    self.SetObject(clip);
    // Cutting back to the depth before the call removes whatever the handler left, be it one value
    // or none.
    uint32_t depth = player.actionStack.Count();
    player.script.CallFunctionAndFlush(self, target, name, 0, false, nullptr, nullptr, false);
    player.TruncateStack(depth);
}

}  // namespace

// Function code keeps the version its frame was given. Timeline code takes its clip's version anew
// for each entry, because one queue can hold entries for clips of different versions.
int ActionRunner::EntryVersion(MoviePlayer& player, ScriptFrame* frame, Timeline* target) {
    return !frame->IsTimelineCode() && frame->scriptVersion ? frame->scriptVersion
           : target                                          ? target->Version()
                                                             : player.GetScriptVersion();
}

void ActionRunner::SetEntryMovies(MoviePlayer& player, ScriptFrame* frame, ActionFifoEntry* entry, Movie* targetMovie) {
    ScriptEngineState& engine = player.engine;
    // Two movies matter here: the one whose rules apply, which is the target's or else the main
    // movie, and the one whose data holds the code. They differ when a clip runs code from another
    // movie.
    engine.rulesMovie = targetMovie ? targetMovie : player.levels.MainMovie();
    engine.codeMovie = nullptr;
    if (entry->code && !frame->codeOutsideMovies) {
        engine.codeMovie = MovieHolding(player, entry->code, engine.rulesMovie);
        if (!engine.codeMovie) engine.codeMovie = MovieHolding(player, entry->code, targetMovie);
    }
}

// Every read stays inside the entry's code: its given length, else the rest of the
// movie data that holds it. Code outside every movie without a length does not run.
bool ActionRunner::BoundEntryCode(MoviePlayer& player, ActionRun& run) {
    const ActionFifoEntry* entry = run.entry;
    run.codeStart = entry->code;
    if (entry->length >= 0 && entry->length != ActionFifoEntry::kUnlimited)
        run.codeEnd = entry->code + entry->length;
    else if (Movie* codeMovie = player.engine.codeMovie)
        run.codeEnd = codeMovie->GetData() + codeMovie->GetLoaded();
    else
        return false;
    return true;
}

void ActionRunner::PrepareTimelineFrame(MoviePlayer& player, ScriptFrame* frame, Timeline* target) {
    // The local object is made once per entry and carries the clip under the known name for this,
    // hidden from enumeration. If memory runs out the entry goes on without it.
    if (!frame->LocalObject() && frame->needsLocalObject) {
        if (ActionObject* local = NewPlainObject(player)) {
            frame->SetLocalObject(local);
            if (ActionObject* clip = ClipObjectOf(player, target)) {
                ScriptValue self;
                self.SetObject(clip);
                local->SetProperty(InternTable::StringOf(player.knownNames.Value(KnownNames::kNameThis)), self,
                                   kAttrDontEnum);
            }
        }
        frame->boundTarget = target;
    }
    // An entry that resumes after a call still has its chain, with the scopes it entered, so it is
    // not rebuilt.
    if (!frame->ScopeChain()) {
        // Built from the outside in, so a lookup from the front sees the local object, then the
        // clip, then the global object. A null object is passed over by Push.
        ScopeNode* chain = ScopeNode::Push(&player.collector, nullptr, GlobalObject(player));
        chain = ScopeNode::Push(&player.collector, chain, ClipObjectOf(player, target));
        chain = ScopeNode::Push(&player.collector, chain, frame->LocalObject());
        frame->SetScopeChain(chain);
    }
}

// Decodes and executes from the saved position until the entry ends, pushes a frame or is aborted.
// The run's code bounds must be set before.
EntryEnd ActionRunner::RunEntryActions(MoviePlayer& player, ActionRun& run) {
    ScriptEngineState& engine = player.engine;
    ScriptFrame* frame = run.frame;
    ActionFifoEntry* entry = run.entry;
    EntryEnd end = EntryEnd::kDone;
    run.next = entry->position ? entry->position : entry->code;
    QVX_ASSERT(!frame->busy);
    // Keeps RunActions from starting a nested run on this same entry, and marks the frame as one
    // that must not be popped.
    frame->busy = 1;
    const uint8_t* const codeStart = run.codeStart;
    const uint8_t* const codeEnd = run.codeEnd;
    // Setting up the entry may have stopped the scripts (memory ran out).
    if (player.abortRequest) end = EntryEnd::kAborted;
    while (end == EntryEnd::kDone) {
        const uint8_t* pos = run.next;
        run.action = pos;
        // Try records, a pending return or throw, or a with block: the rare cases.
        ScopeNode* scope = frame->ScopeChain();
        // Ordinary code passes these tests and skips Bookkeeping, which matters because they are
        // made before every action.
        if (frame->tryList || engine.exceptionState != ScriptEngineState::kNoException ||
            (scope && scope->HasBlockRange())) {
            if (Bookkeeping(player, run, &end)) break;
            // Bookkeeping may have moved the position into a catch or finally block.
            pos = run.action;
            if (player.abortRequest) {
                end = EntryEnd::kAborted;
                break;
            }
        }
        engine.runningAction = pos;
        if (pos >= codeEnd || pos < codeStart) {
            // Reaching the exact end is a normal finish; a position outside the code is a stop.
            if (pos != codeEnd) end = EntryEnd::kStopped;
            break;
        }
        uint8_t code = *pos;
        if (code == kActionEnd) break;
        const uint8_t* operand = pos + 1;
        const uint8_t* after = pos + 1;
        if (code >= kFirstActionWithLength) {
            if (codeEnd - pos < 3) {
                end = EntryEnd::kStopped;
                break;
            }
            // The length is stored low byte first. With 05 00 after the code, the operand is 5
            // bytes long and the next action starts at pos + 8.
            uint32_t length = uint32_t(pos[1]) | uint32_t(pos[2]) << 8;
            operand = pos + 3;
            // Compares the room that is left instead of adding first, so no pointer past the code
            // is formed.
            if (uint32_t(codeEnd - operand) < length) {
                end = EntryEnd::kStopped;
                break;
            }
            after = operand + length;
        }
        run.operand = operand;
        run.operandEnd = after;
        // Set before the action runs: jumps count from here, and actions such as WithBlock
        // overwrite it to go elsewhere.
        run.next = after;
        // A skipped action is still decoded, so the skip counts whole actions whatever their
        // length.
        if (run.skipCount > 0)
            run.skipCount--;
        else
            Execute(player, run, code);
        // The clock is read only when the counter wraps to zero, as reading it for each action
        // would cost too much.
        if (++engine.actionCounter == 0) player.CheckScriptTimeout();
        // Tested first because a called function has its own frame on top now. This entry must
        // yield even if it would otherwise go on.
        if (player.scene.topFrame != frame) {
            end = EntryEnd::kPushedFrame;
            break;
        }
        if (player.abortRequest) {
            end = EntryEnd::kAborted;
            break;
        }
        if (run.returned | run.stop) {
            end = run.returned ? EntryEnd::kReturned : EntryEnd::kStopped;
            break;
        }
    }
    frame->busy = 0;
    // Saved for all outcomes; after a pushed frame this is the action behind the call, where the
    // entry resumes.
    entry->position = run.next;
    return end;
}

// Runs or resumes one entry. The engine's movies and the string version are switched to the
// entry's and put back by finish on each way out, so a run that was interrupted by this one finds
// its own again.
EntryEnd ActionRunner::RunEntry(MoviePlayer& player, ScriptFrame* frame, ActionFifoEntry* entry) {
    ScriptEngineState& engine = player.engine;
    Timeline* target = entry->timeline;
    Movie* targetMovie = target ? target->GetMovie() : nullptr;
    int version = EntryVersion(player, frame, target);
    Movie* savedRules = engine.rulesMovie;
    Movie* savedCode = engine.codeMovie;
    int savedStringVersion = player.strings.ScriptVersion();
    SecurityScopeGuard securityScope(player.sandbox, player.EntrySecurityContext(frame, entry, target));
    SetEntryMovies(player, frame, entry, targetMovie);
    frame->scriptVersion = uint8_t(version);
    frame->oldRules = version < 5 && frame->callKind == ScriptFrame::kCallTimeline;
    player.strings.SetScriptVersion(version);

    ActionRun run;
    run.frame = frame;
    run.entry = entry;
    frame->entryTarget.Set(target);
    // The bound and the array are chosen together: the frame's own file with its count, or the
    // shared registers with theirs. Register actions check against this bound.
    run.registerBound = frame->registerCount ? frame->registerCount : ScriptFrame::kSharedRegisters;
    run.registers = frame->registers ? frame->registers : engine.sharedRegisters;
    auto finish = [&](EntryEnd how) {
        engine.rulesMovie = savedRules;
        engine.codeMovie = savedCode;
        player.strings.SetScriptVersion(savedStringVersion);
        return how;
    };

    // The position equals the code's start only before the first action has run, so a resumed
    // entry does not call its handler a second time.
    if (entry->event != ActionFifoEntry::kNoEvent && entry->position == entry->code) {
        CallEventHandler(player, run, entry->event);
        if (player.abortRequest) return finish(EntryEnd::kAborted);
        // The handler may have removed the clip.
        target = frame->entryTarget.Get();
    }
    // An entry can exist without code. In the construct queue it asks for the clip's script object
    // to be set up instead.
    if (!entry->code) {
        if (frame->actions == &player.scene.constructQueue && entry->target)
            player.globals.InitClipScriptObject(entry->target);
        return finish(player.abortRequest ? EntryEnd::kAborted : EntryEnd::kDone);
    }
    // RunFrames removes a stopped entry like a finished one, so it is not tried again.
    if (!BoundEntryCode(player, run)) return finish(EntryEnd::kStopped);
    if (frame->IsTimelineCode()) PrepareTimelineFrame(player, frame, target);
    frame->targetOverride = 0;
    frame->currentTarget.Set(nullptr);
    return finish(RunEntryActions(player, run));
}
