/*
 * Holds pending actions in a singly linked list with head and tail pointers, so appending an entry
 * or joining two queues takes no walk. The queue owns its entries until TakeFirst hands one to the
 * caller, and Clear deletes those left. Cancelled entries stay linked, so a taken entry may have
 * null code.
 */
#include "movie/ActionFifo.h"

#include <new>

#include "movie/Movie.h"
#include "movie/Timeline.h"

ActionFifo::~ActionFifo() { Clear(); }

void ActionFifo::Append(ActionFifoEntry* entry) {
    entry->next = nullptr;
    if (tail)
        tail->next = entry;
    else
        head = entry;
    tail = entry;
}

bool ActionFifo::Add(const uint8_t* code, int32_t offset, Timeline* timeline, int32_t event, PlacedObject* target,
                     SecurityContext* context, int32_t length) {
    if (disabled) return false;
    if (event != ActionFifoEntry::kNoEvent && timeline && timeline->Version() <= 5) return false;
    ActionFifoEntry* entry = new (std::nothrow) ActionFifoEntry;
    if (!entry) return false;
    entry->code = code;
    entry->position = code;
    entry->offset = offset;
    entry->timeline = timeline;
    entry->event = event;
    entry->target = target;
    entry->context = context;
    entry->length = length;
    Append(entry);
    return true;
}

// Blanks entries instead of unlinking them, so Count still includes them. A null timeline cancels
// nothing.
void ActionFifo::CancelOf(const Timeline* timeline, bool keepLoadUnload) {
    for (ActionFifoEntry* e = head; e; e = e->next) {
        if (e->timeline != timeline || !timeline) continue;
        if (keepLoadUnload && timeline->clipActions.IsLoadOrUnloadCode(e->code, e->event)) continue;
        e->code = e->position = nullptr;
        e->timeline = nullptr;
        e->target = nullptr;
        e->event = ActionFifoEntry::kNoEvent;
    }
}

bool ActionFifo::HasEntriesOf(const Timeline* timeline) const {
    for (ActionFifoEntry* e = head; e; e = e->next)
        if (e->timeline == timeline) return true;
    return false;
}

void ActionFifo::MoveEntriesOf(const Timeline* timeline, ActionFifo& to) {
    ActionFifoEntry* prev = nullptr;
    for (ActionFifoEntry* e = head; e;) {
        // Read before Append, which clears the entry's link.
        ActionFifoEntry* next = e->next;
        if (e->timeline == timeline) {
            if (prev)
                prev->next = next;
            else
                head = next;
            // When the last entry leaves, the one before it becomes the tail, or null if none
            // remains.
            if (tail == e) tail = prev;
            to.Append(e);
        } else {
            prev = e;
        }
        e = next;
    }
}

void ActionFifo::PrependAll(ActionFifo& from) {
    if (!from.head) return;
    from.tail->next = head;
    // An empty queue also takes over the other's tail; otherwise its own last entry stays last.
    if (!tail) tail = from.tail;
    head = from.head;
    from.head = from.tail = nullptr;
}

ActionFifoEntry* ActionFifo::TakeFirst() {
    ActionFifoEntry* e = head;
    if (!e) return nullptr;
    head = e->next;
    // Without this, the next Append would link onto an entry already handed out.
    if (!head) tail = nullptr;
    e->next = nullptr;
    return e;
}

void ActionFifo::Clear() {
    while (ActionFifoEntry* e = TakeFirst()) delete e;
}

int32_t ActionFifo::Count() const {
    int32_t n = 0;
    for (ActionFifoEntry* e = head; e; e = e->next) n++;
    return n;
}
