/*
 * Keeps each handle as its own node in a doubly linked list headed by the timeline's weakHandles,
 * so following or leaving a timeline allocates nothing.
 */
#include "movie/WeakTimeline.h"

#include "movie/Timeline.h"

void WeakTimeline::Move(Timeline* newTimeline) {
    if (timeline) {
        if (previous)
            previous->next = next;
        else
            timeline->weakHandles = next;
        if (next) next->previous = previous;
        previous = next = nullptr;
    }
    timeline = newTimeline;
    if (timeline) {
        next = timeline->weakHandles;
        if (next) next->previous = this;
        timeline->weakHandles = this;
    }
}

void WeakTimeline::ClearAll(Timeline& gone) {
    // The head moves on before the handle is wiped, because wiping loses its next.
    while (WeakTimeline* handle = gone.weakHandles) {
        gone.weakHandles = handle->next;
        handle->timeline = nullptr;
        handle->previous = handle->next = nullptr;
    }
}
