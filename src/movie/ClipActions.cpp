/*
 * Keeps the event handler blocks of one sprite and, when a clip event happens, queues the bytecode
 * of the matching records. AddBlock links the blocks in arrival order and sets the version, which
 * decides how wide the event masks are, so it has to come before Dispatch. Dispatch hands the
 * queues pointers into the block data, and IsLoadOrUnloadCode later recognises such a pointer by
 * walking the same records, so the two walks must agree on the record layout. firedMask lasts from
 * one Dispatch to the next and holds back repeated one-shot events.
 */
#include "movie/ClipActions.h"

#include <cstring>
#include <new>

#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"

int ClipEventIndex(uint32_t event) {
    // Clearing the lowest set bit leaves zero only for a single bit: 0x400 passes and gives 10,
    // 0x600 is refused. Zero must go first, as __builtin_ctz has no defined result for it.
    if (event == 0 || (event & (event - 1)) || event > kClipEventConstruct) return -1;
    return __builtin_ctz(event);
}

int ClipEventIndexOf(const char* name) {
    // The handler names by event index; load, data and key press have none.
    static const char* const kNames[] = {nullptr,         "onEnterFrame", "onUnload",   "onMouseMove",     "onMouseDown",
                                         "onMouseUp",     "onKeyDown",    "onKeyUp",    nullptr,           "onInitialize",
                                         "onPress",       "onRelease",    "onReleaseOutside", "onRollOver", "onRollOut",
                                         "onDragOver",    "onDragOut",    nullptr,      "onConstruct"};
    if (!name) return -1;
    // The position in kNames is the event's bit number, so a moved entry would tie a handler name
    // to another event.
    for (int i = 0; i < int(sizeof kNames / sizeof kNames[0]); i++)
        if (kNames[i] && std::strcmp(kNames[i], name) == 0) return i;
    return -1;
}

namespace {

uint32_t ReadMask(const uint8_t* p, int bytes) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    if (bytes == 4) v |= uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return v;
}

int32_t ReadLength(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The frame label a button-like event sends a sprite-button to, or null.
const char* EventLabel(uint32_t event, bool labelOption) {
    switch (event) {
    case kClipEventPress: return "_down";
    case kClipEventRelease: return "_over";
    case kClipEventReleaseOutside: return "_up";
    case kClipEventRollOver: return "_over";
    case kClipEventRollOut: return "_up";
    case kClipEventDragOver: return "_down";
    case kClipEventDragOut: return labelOption ? "_up" : "_over";
    default: return nullptr;
    }
}

}  // namespace

ClipActions::~ClipActions() {
    for (ClipActionBlock* b = first; b;) {
        ClipActionBlock* next = b->next;
        // The first block lives inside this object and was not allocated, so it must not be
        // deleted.
        if (b != &embedded) delete b;
        b = next;
    }
}

void ClipActions::AddBlock(const uint8_t* data, int32_t length, int32_t baseOffset, int32_t v,
                           SecurityContext* ctx) {
    version = v;
    context = ctx;
    int32_t maskBytes = MaskBytes();
    // The mask follows two leading bytes: a block needs at least 6 bytes from version 6 on and 4
    // before.
    if (!data || length < 2 + maskBytes) return;
    ClipActionBlock* block = embeddedUsed ? new (std::nothrow) ClipActionBlock : &embedded;
    if (!block) return;
    embeddedUsed = true;
    *block = ClipActionBlock();
    block->data = data;
    block->length = length;
    block->offset = baseOffset;
    block->allEvents = ReadMask(data + 2, maskBytes);
    block->firstRecord = 2 + maskBytes;
    if (last)
        last->next = block;
    else
        first = block;
    last = block;
}

bool ClipActions::Handles(uint32_t events) const {
    for (const ClipActionBlock* b = first; b; b = b->next)
        if (b->allEvents & events) return true;
    return false;
}

int ClipActions::Dispatch(uint32_t event, uint8_t keyCode, bool labelOption, bool priority, ActionFifo* queue) {
    Movie* movie = owner->GetMovie();
    MoviePlayerHooks& player = owner->Player();
    if (movie && player.RunsSecondEngineCode(*movie) && !(event & (kClipEventLoad | kClipEventData))) return 0;
    // Enter frame is itself a one-shot event; clearing the mask first lets it through each time
    // and re-arms load, unload and the other one-shots.
    if (event == kClipEventEnterFrame) firedMask = 0;
    if (event & kOneShotClipEvents) {
        if (firedMask & event) return 0;
    } else if (!(event & kRepeatingClipEvents)) {
        return 0;
    }
    firedMask |= event;

    SceneRoot* scene = owner->GetScene();
    ActionFifo* target = queue;
    if (!target && scene) {
        target = event == kClipEventInitialize ? &scene->initQueue
                 : priority                    ? &scene->priorityQueue
                                               : &scene->frameQueue;
    }
    int queued = 0;
    int32_t maskBytes = MaskBytes();
    for (ClipActionBlock* b = first; b && target; b = b->next) {
        if (!(b->allEvents & event)) continue;
        int32_t at = b->firstRecord;
        while (at + maskBytes <= b->length) {
            uint32_t events = ReadMask(b->data + at, maskBytes);
            if (events == 0) break;
            if (at + maskBytes + 4 > b->length) {
                player.SetAbortFlag();
                break;
            }
            int32_t length = ReadLength(b->data + at + maskBytes);
            int32_t body = at + maskBytes + 4;
            // Comparing with the room left avoids the sum body + length, which could overflow for
            // a huge length.
            if (length < 0 || length > b->length - body) {
                player.SetAbortFlag();
                break;
            }
            int32_t code = body;
            bool matches = (events & event) != 0;
            // A key press record starts with one key byte before its code. The key is compared
            // just for the key press event; a record that also names another event runs for that
            // one whatever the key.
            if (events & kClipEventKeyPress) {
                uint8_t key = length > 0 ? b->data[body] : 0;
                code = body + 1;
                if (event == kClipEventKeyPress && key != keyCode) matches = false;
            }
            // The bound fails for a key press record of length 0, whose code would start one byte
            // past its end.
            if (matches && code <= body + length &&
                target->Add(b->data + code, b->offset + code, owner, ActionFifoEntry::kNoEvent, nullptr, context,
                            ActionFifoEntry::kUnlimited))
                queued = 1;
            at = body + length;
        }
    }

    if (version >= 6) {
        if (const char* label = EventLabel(event, labelOption)) {
            int32_t frame = owner->FindFrameLabel(label, 0, false);
            if (frame >= 0) owner->GotoAndStop(frame);
        }
        int index = ClipEventIndex(event);
        bool keyEvent = event == kClipEventKeyDown || event == kClipEventKeyUp;
        // A null code pointer with an event index queues a method call. Load is queued without
        // asking for a handler, and the two key events also need the focus.
        if (index >= 0 && scene && (event == kClipEventLoad || player.HasHandlerMethod(*owner, index)) &&
            (!keyEvent || player.HasKeyFocus(*owner))) {
            // The priority argument has no say here: the method goes to the frame queue even when
            // the bytecode went to the priority queue.
            ActionFifo* methodQueue = queue ? queue : event == kClipEventInitialize ? &scene->initQueue : &scene->frameQueue;
            if (methodQueue->Add(nullptr, 0, owner, index, nullptr, context, ActionFifoEntry::kUnlimited)) queued = 1;
        }
    }
    return queued;
}

bool ClipActions::IsLoadOrUnloadCode(const uint8_t* code, int eventIndex) const {
    if (eventIndex != ActionFifoEntry::kNoEvent) return eventIndex == 0 || eventIndex == 2;
    if (!code) return false;
    int32_t maskBytes = MaskBytes();
    for (const ClipActionBlock* b = first; b; b = b->next) {
        if (code < b->data || code >= b->data + b->length) continue;
        int32_t at = b->firstRecord;
        while (at + maskBytes + 4 <= b->length) {
            uint32_t events = ReadMask(b->data + at, maskBytes);
            if (events == 0) break;
            int32_t length = ReadLength(b->data + at + maskBytes);
            int32_t body = at + maskBytes + 4;
            if (length < 0 || length > b->length - body) break;
            // The start is worked out as in Dispatch, past the key byte, or a queued pointer would
            // match no record.
            int32_t start = body + ((events & kClipEventKeyPress) ? 1 : 0);
            if (b->data + start == code) return (events & (kClipEventLoad | kClipEventUnload)) != 0;
            at = body + length;
        }
    }
    return false;
}
