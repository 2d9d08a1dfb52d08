#pragma once
// The queues in which frame actions, init actions, clip events and constructors wait
// until the interpreter runs them. Entries hold their timeline; when a timeline goes
// away its entries are cancelled (they then run as nothing), never unlinked.

#include <cstdint>

class Timeline;
class PlacedObject;
class SecurityContext;

struct ActionFifoEntry {
    static constexpr int32_t kNoEvent = -1;
    static constexpr int32_t kUnlimited = 0x7fffffff;

    const uint8_t* code = nullptr;
    const uint8_t* position = nullptr;
    int32_t offset = 0;  // of the code in the movie buffer
    Timeline* timeline = nullptr;
    int32_t event = kNoEvent;
    SecurityContext* context = nullptr;
    PlacedObject* target = nullptr;
    int32_t length = kUnlimited;
    ActionFifoEntry* next = nullptr;

    bool IsCancelled() const { return !code && !timeline && event == kNoEvent; }
};

class ActionFifo {
public:
    ActionFifo() = default;
    ~ActionFifo();
    ActionFifo(const ActionFifo&) = delete;
    ActionFifo& operator=(const ActionFifo&) = delete;

    // Appends an entry; false when nothing was queued (disabled, or the version rules
    // refuse an event entry).
    bool Add(const uint8_t* code, int32_t offset, Timeline* timeline, int32_t event, PlacedObject* target,
             SecurityContext* context, int32_t length);
    // Cancels every entry of the timeline; with keepLoadUnload, those that run the
    // timeline's load or unload handlers stay.
    void CancelOf(const Timeline* timeline, bool keepLoadUnload);
    // Whether a live entry of the timeline waits.
    bool HasEntriesOf(const Timeline* timeline) const;
    // Moves every entry of the timeline to the end of another queue.
    void MoveEntriesOf(const Timeline* timeline, ActionFifo& to);
    // Puts all of another queue's entries in front of this one's.
    void PrependAll(ActionFifo& from);
    // Unlinks the first entry (the caller deletes it), or null.
    ActionFifoEntry* TakeFirst();
    void Clear();
    int32_t Count() const;

    ActionFifoEntry* head = nullptr;
    ActionFifoEntry* tail = nullptr;
    bool disabled = false;

private:
    void Append(ActionFifoEntry* entry);
};
