#pragma once
// A timeline pointer that the timeline clears as it goes. Scripts keep their target this
// way: code that runs may remove the clip it runs on, and a later read then finds no
// target instead of a freed timeline. Each timeline lists its handles, so setting one
// and clearing them all costs a few pointer writes per handle.

class Timeline;

class WeakTimeline {
public:
    WeakTimeline() = default;
    explicit WeakTimeline(Timeline* timeline) { Set(timeline); }
    ~WeakTimeline() { Set(nullptr); }
    WeakTimeline(const WeakTimeline&) = delete;
    WeakTimeline& operator=(const WeakTimeline&) = delete;

    Timeline* Get() const { return timeline; }
    void Set(Timeline* newTimeline) {
        if (newTimeline != timeline) Move(newTimeline);
    }
    // Every handle of the timeline lets go of it (the timeline goes).
    static void ClearAll(Timeline& gone);

private:
    void Move(Timeline* newTimeline);

    Timeline* timeline = nullptr;
    WeakTimeline* previous = nullptr;
    WeakTimeline* next = nullptr;
};
