// Control flow of the action interpreter: pushes, registers, constant pools, jumps,
// function definitions, and the try, throw, return and with machinery with its
// bookkeeping before every action.

#include <cstring>

#include "foundation/FileVersion.h"
#include "player/ActionCaches.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFunction.h"
#include "player/TryRecord.h"

// ---- operand reader ----

uint8_t OperandReader::U8() {
    // A read past the end returns 0, sets the error and leaves the position alone, so callers can
    // read a whole operand and test HasError once afterwards.
    if (position >= end) {
        error = true;
        return 0;
    }
    return *position++;
}

// The low byte comes first: 34 12 reads as 0x1234. The first read is a statement of its own
// because the language does not fix which side of | is evaluated first.
uint16_t OperandReader::U16() {
    uint16_t lo = U8();
    return uint16_t(lo | U8() << 8);
}

uint32_t OperandReader::U32() {
    uint32_t lo = U16();
    return lo | uint32_t(U16()) << 16;
}

// The result points into the code itself and is not a copy, so it lives as long as those bytes.
// Without a NUL before the end, the position jumps to the end and the text is "".
const char* OperandReader::Text() {
    const uint8_t* nul = position < end ? static_cast<const uint8_t*>(std::memchr(position, 0, size_t(end - position)))
                                        : nullptr;
    if (!nul) {
        error = true;
        position = end;
        return "";
    }
    const char* text = reinterpret_cast<const char*>(position);
    position = nul + 1;
    return text;
}

// ---- stack, registers and constants ----

namespace {

// The string of a text operand: the one it made last time when the cache keeps it.
ScriptString* PushedText(MoviePlayer& player, const char* text, uint32_t length, int version) {
    ActionCaches& caches = player.actionCaches;
    bool legacy = !HasUnicodeText(version);
    // The cache tells entries apart by one legacy flag. A text goes through it only when the
    // code's version and the running version agree on that flag; a mixed pair would be filed under
    // the wrong kind.
    bool cached = caches.enabled && length && length <= ActionCaches::kLongestCachedText &&
                  legacy == !HasUnicodeText(player.strings.ScriptVersion());
    if (!cached) return player.interns.TextString(text, version);
    if (ScriptString* s = caches.FindText(text, length, legacy)) return s;
    // Only a string from TableTextString is remembered. When it gives none, the text still gets a
    // string below, uncached, and the next push tries again.
    ScriptString* s = player.interns.TableTextString(text, version);
    if (!s) return player.interns.TextString(text, version);
    caches.RememberText(text, length, legacy, s);
    return s;
}

}  // namespace

// One action can carry several values, each a type byte and its payload. They are pushed in
// operand order, so the last one ends on top; values pushed before an error stay on the stack.
void ActionRunner::PushValues(MoviePlayer& player, ActionRun& run) {
    OperandReader in = run.Operand();
    ScriptFrame* frame = run.frame;
    while (!in.AtEnd()) {
        uint8_t type = in.U8();
        ScriptValue v;
        switch (type) {
        case 0: {
            // After the read, the position is one past the NUL. For "abc" at offset 10 it is 14,
            // and 14 - 1 - 10 gives the length 3.
            const char* text = in.Text();
            if (in.HasError()) {
                run.stop = true;
                return;
            }
            // Straight from the operand, without a std::string between.
            v.SetStringObject(PushedText(player, text, uint32_t(in.Position() - 1 - reinterpret_cast<const uint8_t*>(text)),
                                         frame->scriptVersion));
            break;
        }
        case 1: {
            // The bits are copied, not converted: bytes 00 00 80 3F read as 0x3F800000, which is
            // 1.0.
            uint32_t bits = in.U32();
            float f;
            std::memcpy(&f, &bits, 4);
            NewNumberValue(&v, double(f), Heap(player));
            break;
        }
        case 2:
            v.SetNull();
            break;
        case 3:
            break;
        case 4: {
            uint8_t r = in.U8();
            // A register outside the bound still pushes a value, the default one, so the stack
            // keeps the depth that later actions count on.
            if (r < run.registerBound && run.registers) v = run.registers[r];
            break;
        }
        case 5:
            v.SetBoolean(in.U8() != 0);
            break;
        case 6: {
            // The high word of the double comes first.
            uint64_t high = in.U32();
            uint64_t low = in.U32();
            // For 1.0 the first four bytes give 0x3FF00000 and the next four 0, which join to
            // 0x3FF0000000000000.
            uint64_t bits = high << 32 | low;
            double d;
            std::memcpy(&d, &bits, 8);
            NewNumberValue(&v, d, Heap(player));
            break;
        }
        case 7:
            v.SetInt32(int32_t(in.U32()), Heap(player));
            break;
        case 8:
        case 9: {
            uint32_t index = type == 8 ? in.U8() : in.U16();
            ConstantPool* pool = frame->Pool();
            // Without a pool nothing is pushed, while an index past the pool's count pushes the
            // default value.
            if (!pool) continue;
            if (index < pool->Count()) v = pool->At(index);
            break;
        }
        default:
            // An unknown type pushes nothing, and since the size of its payload is not known, the
            // byte after it is read as the next type.
            continue;
        }
        // A value cut short by the operand's end holds made-up zeros, so it is not pushed.
        if (in.HasError()) {
            run.stop = true;
            return;
        }
        player.PushValue(v);
    }
}

// Copies the top value into a register and leaves it on the stack, unless a pop follows directly;
// then both actions are done here in one step.
void ActionRunner::StoreRegister(MoviePlayer& player, ActionRun& run) {
    OperandReader in = run.Operand();
    uint8_t r = in.U8();
    ScriptValue top = player.PeekValue();
    bool popNext = PeekCode(run, run.next) == kActionPop;
    // The value was copied above, so it can leave the stack now. This happens before the register
    // is checked: a bad register number must not leave the pop undone.
    if (popNext) {
        player.DropValue();
        run.next = After(run, run.next);
    }
    if (in.HasError() || r >= run.registerBound || !run.registers) return;
    run.registers[r] = top;
}

void ActionRunner::DefineConstants(MoviePlayer& player, ActionRun& run) {
    ActionCaches& caches = player.actionCaches;
    // The texts' interned forms depend on the code's version and the running one.
    uint32_t cacheKey = uint32_t(run.frame->scriptVersion) << 8 | uint32_t(player.strings.ScriptVersion() & 0xFF);
    uint32_t operandLength = uint32_t(run.operandEnd - run.operand);
    if (caches.enabled) {
        // A hit is found by the operand's address, length and version key, and the frame then
        // shares a pool built earlier without reading the texts again.
        if (ConstantPool* pool = caches.FindPool(run.operand, operandLength, cacheKey)) {
            run.frame->SetConstantPool(pool);
            return;
        }
    }
    OperandReader in = run.Operand();
    uint32_t count = in.U16();
    ConstantPool* pool = ConstantPool::New(&player.collector, count);
    if (!pool) {
        player.outOfMemory.Raise();
        return;
    }
    bool complete = true;
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = in.Text();
        if (in.HasError()) {
            // Fewer texts than the count: the action lies about its operand.
            run.stop = true;
            // The frame gets the new pool only after its last text was read, so here it keeps the
            // pool it had.
            return;
        }
        pool->Values()[i] = ScriptValue::FromWord(player.interns.InternText(text, run.frame->scriptVersion));
        // A text that memory ran out for is not kept: the next run tries again.
        complete = complete && (!*text || pool->Values()[i].word != player.interns.EmptyValue());
    }
    // An incomplete pool still serves this run; it is just not remembered.
    if (caches.enabled && complete) caches.RememberPool(run.operand, operandLength, cacheKey, pool);
    run.frame->SetConstantPool(pool);
}

// ---- jumps ----

void ActionRunner::Jump(ActionRun& run, int16_t offset) {
    // A target outside the entry's code ends the entry at the next step.
    intptr_t target = intptr_t(run.next - run.codeStart) + offset;
    // The offset counts from the action after the branch. In 100 bytes of code with the next
    // action at 40, -10 leads to 30 and 60 leads to 100, the normal end; 61 stops the entry. The
    // sum is made on integers, so no pointer outside the code is formed.
    if (target < 0 || target > run.codeEnd - run.codeStart)
        run.stop = true;
    else
        run.next = run.codeStart + target;
}

// ---- try, throw, return and with ----

namespace {

void RemoveHead(ScriptFrame* frame) {
    TryRecord* head = frame->tryList;
    frame->tryList = head->next;
    delete head;
}

void PopException(MoviePlayer& player, ScriptValue* out) { player.exceptionStack.Pop(out); }

// Delivers a pending throw or return to the innermost record, which must exist. It does so by
// moving run.action to the catch or finally block; the run loop reads that position back after
// Bookkeeping.
void HandleHeadRecord(MoviePlayer& player, ActionRun& run) {
    ScriptFrame* frame = run.frame;
    ScriptEngineState& engine = player.engine;
    TryRecord* head = frame->tryList;
    if (head->HasCatch() && engine.exceptionState == ScriptEngineState::kThrowPending) {
        run.action = head->catchStart;
        ScriptValue thrown;
        PopException(player, &thrown);
        // The caught value's name lives in a fresh object put on the scope chain with the catch
        // block's range, so Bookkeeping takes it off when the code leaves the block.
        ActionObject* scope = ActionRunner::NewPlainObject(player);
        if (head->catchRegister >= 0) {
            if (uint32_t(head->catchRegister) < run.registerBound && run.registers)
                run.registers[head->catchRegister] = thrown;
        } else if (scope && head->catchName) {
            ScriptString* name =
                InternTable::StringOf(player.interns.InternText(head->catchName, frame->scriptVersion));
            scope->SetProperty(name, thrown, 0);
        }
        if (scope)
            frame->SetScopeChain(
                ScopeNode::Push(&player.collector, frame->ScopeChain(), scope, head->catchStart, head->catchEnd));
        // With a finally the record stays, and the catch block becomes its guarded range. For a
        // try at 100 to 120 and a catch at 120 to 150, it now guards 120 to 150 with no catch, so
        // a throw or return in there goes to the finally.
        if (head->HasFinally()) {
            head->tryStart = head->catchStart;
            head->tryEnd = head->catchEnd;
            head->catchStart = head->catchEnd = nullptr;
        } else {
            // Drops what a half-finished expression in the try block left on the stack. This comes
            // first because the record that holds the depth is freed next.
            player.TruncateStack(head->stackDepth);
            RemoveHead(frame);
        }
        engine.exceptionState = ScriptEngineState::kNoException;
    } else if (!head->inFinally && head->HasFinally()) {
        // A pending return has its value on top of the stack. It is taken before the stack is cut
        // back and pushed again after, or the cut would lose it.
        bool returning = engine.exceptionState == ScriptEngineState::kReturnPending;
        ScriptValue value = returning ? player.PeekValue() : ScriptValue();
        run.action = head->finallyStart;
        player.TruncateStack(head->stackDepth);
        if (returning) player.PushValue(value);
        head->inFinally = true;
        head->ownerFrame = frame;
        // The finally block runs with no exception pending; the parked state comes back in
        // Bookkeeping once the code leaves the block.
        head->savedState = engine.exceptionState;
        engine.exceptionState = ScriptEngineState::kNoException;
    }
}

}  // namespace

// Settles try records, pending throws and returns, and block scopes before the action at
// run.action. True means the entry is over and *end says how; false means go on at run.action,
// which may have moved.
bool ActionRunner::Bookkeeping(MoviePlayer& player, ActionRun& run, EntryEnd* end) {
    ScriptFrame* frame = run.frame;
    ScriptEngineState& engine = player.engine;
    TryRecord* head = frame->tryList;
    // Leaving a finally block brings its parked throw or return back. The tests below see it in
    // this same call and pass it to the next record outward.
    if (head && head->inFinally && head->ownerFrame == frame && !head->InFinallyRange(run.action)) {
        engine.exceptionState = head->savedState;
        RemoveHead(frame);
    }
    // Code that left a try block normally or by a jump no longer needs its record. With a throw or
    // return pending the record must stay, since it may be the one to handle it.
    while (engine.exceptionState == ScriptEngineState::kNoException && (head = frame->tryList) && !head->inFinally &&
           !head->InTryRange(run.action))
        RemoveHead(frame);
    if (engine.exceptionState == ScriptEngineState::kReturnPending) {
        while ((head = frame->tryList) && !head->HasFinally()) RemoveHead(frame);
        if (!frame->tryList) {
            engine.exceptionState = ScriptEngineState::kNoException;
            run.returned = true;
            *end = EntryEnd::kReturned;
            return true;
        }
        HandleHeadRecord(player, run);
    } else if (engine.exceptionState == ScriptEngineState::kThrowPending) {
        // The state stays pending here, so the throw reaches the calling frame after this one
        // ends.
        if (!frame->tryList) {
            *end = EntryEnd::kThrown;
            return true;
        }
        HandleHeadRecord(player, run);
    }
    // Comes last because a catch or finally may have moved run.action. The walk stops at the first
    // scope without a block range, which keeps the frame's base chain.
    while (ScopeNode* node = frame->ScopeChain()) {
        if (!node->HasBlockRange() || node->BlockContains(run.action)) break;
        frame->SetScopeChain(node->Next());
    }
    return false;
}

void ActionRunner::TryBlock(MoviePlayer& player, ActionRun& run) {
    OperandReader in = run.Operand();
    uint8_t flags = in.U8();
    // Declarators are initialized from left to right, so the three sizes are read in their stored
    // order.
    uint32_t trySize = in.U16(), catchSize = in.U16(), finallySize = in.U16();
    int32_t catchRegister = -1;
    const char* catchName = nullptr;
    if (flags & 4)
        catchRegister = in.U8();
    else
        catchName = in.Text();
    bool hasCatch = flags & 1;
    bool hasFinally = (flags & 2) && finallySize > 0;
    // The blocks must lie inside the entry's code; a crafted size stops the entry.
    uint32_t room = uint32_t(run.codeEnd - run.next);
    // Three 16-bit sizes add up to 196605 at most, so the sum cannot overflow.
    uint32_t total = trySize + (hasCatch ? catchSize : 0) + (hasFinally ? finallySize : 0);
    if (in.HasError() || total > room) {
        run.stop = true;
        return;
    }
    if (!hasCatch && !hasFinally) return;
    auto* record = new (std::nothrow) TryRecord;
    if (!record) {
        player.outOfMemory.Raise();
        return;
    }
    // The blocks follow one another. With sizes 10, 20 and 5, the catch starts at 10, the finally
    // at 30 and the code after them at 35.
    record->tryStart = run.next;
    record->tryEnd = run.next + trySize;
    if (hasCatch) {
        record->catchStart = record->tryEnd;
        record->catchEnd = record->catchStart + catchSize;
    }
    if (hasFinally) {
        record->finallyStart = hasCatch ? record->catchEnd : record->tryEnd;
        record->finallyEnd = record->finallyStart + finallySize;
    }
    record->catchRegister = catchRegister;
    record->catchName = catchName;
    record->stackDepth = player.actionStack.Count();
    // New records go in front, so the innermost try is found first.
    record->next = run.frame->tryList;
    run.frame->tryList = record;
}

void ActionRunner::Throw(MoviePlayer& player, ActionRun& run) {
    ScriptEngineState& engine = player.engine;
    ScriptFrame* frame = run.frame;
    bool removed = false;
    if (frame->tryList && frame->tryList->inFinally) {
        RemoveHead(frame);
        removed = true;
    }
    ScriptValue value = Pop(player);
    if (removed || engine.exceptionState != ScriptEngineState::kNoException) {
        if (engine.exceptionState == ScriptEngineState::kReturnPending)
            player.DropValue();
        else if (engine.exceptionState == ScriptEngineState::kThrowPending)
            player.exceptionStack.Drop();
    }
    // Nothing jumps here: Bookkeeping looks for a handler before the next action.
    player.exceptionStack.Push(value);
    engine.exceptionState = ScriptEngineState::kThrowPending;
}

void ActionRunner::Return(MoviePlayer& player, ActionRun& run) {
    ScriptEngineState& engine = player.engine;
    TryRecord* head = run.frame->tryList;
    // With a live try record the return only becomes pending, so that a finally can run first. The
    // return value stays on the stack in both cases.
    if (head && !head->inFinally) {
        engine.exceptionState = ScriptEngineState::kReturnPending;
        return;
    }
    if (engine.exceptionState == ScriptEngineState::kThrowPending) player.exceptionStack.Drop();
    engine.exceptionState = ScriptEngineState::kNoException;
    run.returned = true;
}

// Puts the popped object on the scope chain for the block's range. The block's code then runs in
// line, and Bookkeeping removes the scope when the code leaves it.
void ActionRunner::WithBlock(MoviePlayer& player, ActionRun& run) {
    OperandReader in = run.Operand();
    uint32_t size = in.U16();
    ActionObject* object = ObjectOf(player, Pop(player));
    if (in.HasError() || size > uint32_t(run.codeEnd - run.next)) {
        run.stop = true;
        return;
    }
    ScriptFrame* frame = run.frame;
    const uint8_t* start = run.next;
    const uint8_t* blockEnd = start + size;
    if (object && frame->ScopeChain() && ScopeNode::Length(frame->ScopeChain()) < ScopeNode::kMaxChain) {
        ScopeNode* chain = ScopeNode::Push(&player.collector, frame->ScopeChain(), object, start, blockEnd);
        // Push hands back the same chain when it could not add a node. The block is then skipped
        // whole, since its names would be looked up in the wrong scopes.
        if (chain != frame->ScopeChain()) {
            frame->SetScopeChain(chain);
            return;
        }
    }
    run.next = blockEnd;
}
