#pragma once
// The player's interval timers, by id. Ids start at 1 and are never used again within a
// player. A pass visits the table's buckets in order (the id is the hash, new entries go
// to the front of their chain), so timers fire in ascending id order modulo the bucket
// count, newer first within a bucket. Removed timers are freed at the end of the next
// frame pass.

#include <cstdint>

#include "foundation/HashTable.h"

class IntervalTimer;
class MoviePlayer;

class IntervalTimerRegistry {
public:
    static constexpr uint32_t kInitialBuckets = 127;

    explicit IntervalTimerRegistry(MoviePlayer& owner);
    ~IntervalTimerRegistry();
    IntervalTimerRegistry(const IntervalTimerRegistry&) = delete;
    IntervalTimerRegistry& operator=(const IntervalTimerRegistry&) = delete;

    // Takes the timer; answers its id, or 0 (the timer deleted) when no id is free.
    int32_t Add(IntervalTimer* timer);
    // Marks the live timer of that id removed; false for an unknown id or a timer
    // already removed.
    bool Remove(int32_t id);
    // The live timer of that id, else null.
    IntervalTimer* Find(int32_t id) const;
    // At every timer event: while timers faster than the frame rate exist, those whose
    // interval is at most the frame interval.
    void RunFastTimers();
    // Once per frame: every timer, then the removed ones are freed.
    void RunTimers();
    // Deletes every timer (the movie goes).
    void Clear();

    // Live timers whose interval is shorter than the frame interval.
    uint32_t FastCount() const { return fastCount; }
    // Timers in the table, removed ones not yet freed included.
    uint32_t Count() const { return table.Count(); }

private:
    enum Phase { kAllTimers = 0, kFastTimers = 1 };
    class Table : public HashTable {
    public:
        Table() : HashTable(kInitialBuckets, 0) {}
        ~Table() override { Clear(); }
        void ReleaseEntry(Key key, Value value) override;
    };
    void Tick(Phase phase);
    void TickOne(IntervalTimer* timer, Phase phase, double frameInterval);
    void MarkRemoved(IntervalTimer* timer);
    void Purge();
    double FrameInterval() const;

    MoviePlayer& player;
    Table table;
    double nextId = 1;
    uint32_t fastCount = 0;
    // Passes running (a timer's call may start another); timers are freed only outside.
    int32_t passes = 0;
    bool clearPending = false;
};
