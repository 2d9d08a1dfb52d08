/*
 * Holds the script engines' timers and fires the due ones when the player polls it. Removing a
 * timer only sets a flag and adjusts the fast count, because a timer's call can come back here to
 * add, remove or clear while a pass still walks raw pointers. While the registry lives, timers in
 * the table are freed by Purge or Clear, both held back until the pass count is zero, so a nested
 * pass cannot free a timer that an outer one has yet to visit.
 */
#include "player/IntervalTimerRegistry.h"

#include <vector>

#include "movie/Movie.h"
#include "player/IntervalTimer.h"
#include "player/MoviePlayer.h"
#include "system/Clock.h"

namespace {

// Ids are table keys of 32 bits; past them no id is free.
constexpr double kIdLimit = 2147483647.0;

}  // namespace

IntervalTimer::IntervalTimer(MoviePlayer& owner, double ms, bool repeats, SecurityContext* made)
    : interval(ms), player(owner), startTime(PlayerClock::Current().Milliseconds()), repeating(repeats),
      context(made) {}

void IntervalTimerRegistry::Table::ReleaseEntry(Key, Value value) { delete reinterpret_cast<IntervalTimer*>(value); }

IntervalTimerRegistry::IntervalTimerRegistry(MoviePlayer& owner) : player(owner) {}

IntervalTimerRegistry::~IntervalTimerRegistry() { table.Clear(); }

double IntervalTimerRegistry::FrameInterval() const {
    Movie* main = player.levels.MainMovie();
    return main ? main->GetFrameInterval() : 0;
}

int32_t IntervalTimerRegistry::Add(IntervalTimer* timer) {
    if (!timer) return 0;
    // nextId is a double so that it can step past 2147483647 without overflowing. The limit is
    // tested before the narrowing cast, and once it is passed each further Add fails.
    if (nextId > kIdLimit || table.GetOrNull(HashTable::Key(int32_t(nextId)))) {
        delete timer;
        return 0;
    }
    int32_t id = int32_t(nextId);
    timer->id = id;
    if (!table.Insert(HashTable::Key(id), reinterpret_cast<HashTable::Value>(timer))) {
        delete timer;
        player.outOfMemory.Raise();
        return 0;
    }
    nextId += 1;
    if (timer->interval < FrameInterval()) {
        timer->countedFast = true;
        fastCount++;
    }
    return id;
}

IntervalTimer* IntervalTimerRegistry::Find(int32_t id) const {
    auto* timer = reinterpret_cast<IntervalTimer*>(table.GetOrNull(HashTable::Key(id)));
    return timer && !timer->removed ? timer : nullptr;
}

bool IntervalTimerRegistry::Remove(int32_t id) {
    IntervalTimer* timer = Find(id);
    if (!timer) return false;
    MarkRemoved(timer);
    return true;
}

void IntervalTimerRegistry::MarkRemoved(IntervalTimer* timer) {
    timer->removed = true;
    // The flag, not the interval, decides the decrement: the frame interval may have changed since
    // Add, and a second call for the same timer must not count down twice.
    if (timer->countedFast) {
        timer->countedFast = false;
        fastCount--;
    }
}

void IntervalTimerRegistry::RunFastTimers() {
    if (fastCount) Tick(kFastTimers);
}

void IntervalTimerRegistry::RunTimers() {
    Tick(kAllTimers);
    if (!passes) Purge();
}

void IntervalTimerRegistry::Tick(Phase phase) {
    // The table in pass order, taken first: a call may add timers (the table may grow)
    // or remove them.
    std::vector<IntervalTimer*> order;
    order.reserve(table.Count());
    HashTableIterator walk(&table);
    while (HashTable::Value value = walk.Next()) order.push_back(reinterpret_cast<IntervalTimer*>(value));
    const double frameInterval = FrameInterval();
    passes++;
    for (IntervalTimer* timer : order) TickOne(timer, phase, frameInterval);
    passes--;
    // Zero is reached only by the outermost pass, when no order list is still being walked.
    if (!passes && clearPending) Clear();
}

void IntervalTimerRegistry::TickOne(IntervalTimer* timer, Phase phase, double frameInterval) {
    if (timer->removed) return;
    // With a 40 ms frame, a 10 ms timer makes the fast count nonzero. A 40 ms timer does not, yet
    // it gets past this test and can fire in the same fast pass.
    if (phase == kFastTimers && timer->interval > frameInterval) return;
    timer->CheckTarget();
    if (!timer->removed) {
        int32_t elapsed = PlayerClock::Elapsed(PlayerClock::Current().Milliseconds(), timer->startTime);
        if (elapsed >= timer->interval) timer->Fire();
    }
    // Gone targets and one-shot timers marked themselves.
    if (timer->removed) MarkRemoved(timer);
}

void IntervalTimerRegistry::Purge() {
    std::vector<HashTable::Key> gone;
    HashTableIterator walk(&table);
    while (HashTable::Value value = walk.Next()) {
        auto* timer = reinterpret_cast<IntervalTimer*>(value);
        if (timer->removed) gone.push_back(HashTable::Key(timer->id));
    }
    // Removal waits until the walk is over, so the table does not change under the iterator.
    for (HashTable::Key key : gone) table.Remove(key);
}

void IntervalTimerRegistry::Clear() {
    if (passes) {
        // The running pass still holds the timers: none fires again, and they go when
        // it ends.
        HashTableIterator walk(&table);
        while (HashTable::Value value = walk.Next()) MarkRemoved(reinterpret_cast<IntervalTimer*>(value));
        clearPending = true;
        return;
    }
    clearPending = false;
    fastCount = 0;
    table.Clear();
}
