#pragma once
// The event handlers a sprite carries in its place tag, and the dispatch that queues
// the matching handlers' bytecode when a clip event happens.

#include <cstdint>

class SecurityContext;
class Timeline;
class ActionFifo;

enum ClipEvent : uint32_t {
    kClipEventLoad = 0x1,
    kClipEventEnterFrame = 0x2,
    kClipEventUnload = 0x4,
    kClipEventMouseMove = 0x8,
    kClipEventMouseDown = 0x10,
    kClipEventMouseUp = 0x20,
    kClipEventKeyDown = 0x40,
    kClipEventKeyUp = 0x80,
    kClipEventData = 0x100,
    kClipEventInitialize = 0x200,
    kClipEventPress = 0x400,
    kClipEventRelease = 0x800,
    kClipEventReleaseOutside = 0x1000,
    kClipEventRollOver = 0x2000,
    kClipEventRollOut = 0x4000,
    kClipEventDragOver = 0x8000,
    kClipEventDragOut = 0x10000,
    kClipEventKeyPress = 0x20000,
    kClipEventConstruct = 0x40000,
};

constexpr uint32_t kOneShotClipEvents = 0x40307;
constexpr uint32_t kRepeatingClipEvents = 0x3fcf8;

// The bit index of an event bit (0..18), -1 for anything but one bit.
int ClipEventIndex(uint32_t event);
// The event index of a handler name ("onPress" 10), -1 for names of no clip event.
int ClipEventIndexOf(const char* name);

struct ClipActionBlock {
    const uint8_t* data = nullptr;
    int32_t firstRecord = 0;
    int32_t length = 0;
    uint32_t allEvents = 0;
    int32_t offset = 0;  // of the data in the movie buffer
    ClipActionBlock* next = nullptr;
};

class ClipActions {
public:
    explicit ClipActions(Timeline* owner) : owner(owner) {}
    ~ClipActions();
    ClipActions(const ClipActions&) = delete;
    ClipActions& operator=(const ClipActions&) = delete;

    void AddBlock(const uint8_t* data, int32_t length, int32_t baseOffset, int32_t version, SecurityContext* context);
    // 1 when anything was queued. `queue` overrides the queue the event goes to.
    int Dispatch(uint32_t event, uint8_t keyCode = 0, bool labelOption = false, bool priority = false,
                 ActionFifo* queue = nullptr);
    // Whether queued code belongs to the load or unload handlers (event index 0 or 2
    // for an event entry; index -1 for code).
    bool IsLoadOrUnloadCode(const uint8_t* code, int eventIndex) const;
    // Whether any block handles the events.
    bool Handles(uint32_t events) const;
    int32_t Version() const { return version; }
    SecurityContext* Context() const { return context; }
    const ClipActionBlock* FirstBlock() const { return first; }

    uint32_t firedMask = 0;

private:
    int32_t MaskBytes() const { return version >= 6 ? 4 : 2; }

    ClipActionBlock* first = nullptr;
    ClipActionBlock* last = nullptr;
    Timeline* owner;
    SecurityContext* context = nullptr;
    ClipActionBlock embedded;
    bool embeddedUsed = false;
    int32_t version = 0;
};
