/*
 * Maintains skip lanes over the depth-ordered active paint list and the topmost occluder. Place,
 * through PlaceInLanes, leaves p's upper neighbours in placed, and Link reads them from there, so
 * no other Link or Unlink may come between the two. Unlink needs p's old successor in the bottom
 * lane, which the caller links itself.
 */
#include "render/ActivePaintIndex.h"

#include "foundation/Assert.h"
#include "render/RasterPaint.h"

bool ActivePaintIndex::Precedes(const RasterPaint* a, const RasterPaint* b) {
    if (a->depthKey != b->depthKey) return a->depthKey > b->depthKey;
    return a->lanesOf.sequence < b->lanesOf.sequence;
}

uint8_t ActivePaintIndex::DrawLanes() {
    // xorshift: the lanes only have to be spread, not secret. One paint in four rises a lane.
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    uint8_t lanes = 0;
    // Each pair of zero bits at the low end raises one lane: low bits 010000 give two.
    for (uint32_t r = seed; lanes < kUpperLanes && (r & 3) == 0; r >>= 2) lanes++;
    return lanes;
}

RasterPaint* ActivePaintIndex::PlaceInLanes(RasterPaint* p, RasterPaint* head) {
    // A paint goes after every paint of its depth or above: those already in the list.
    RasterPaint* after = nullptr;
    // The search goes from the sparsest lane down, each lane starting where the one above stopped.
    // That works because a paint in a lane is also in all lanes below it.
    for (int32_t lane = kUpperLanes - 1; lane >= 0; lane--) {
        RasterPaint* q = after ? after->lanesOf.next[lane] : heads[lane];
        while (q && q->depthKey >= p->depthKey) {
            after = q;
            q = q->lanesOf.next[lane];
        }
        placed[lane] = after;
    }
    RasterPaint* q = after ? after->nextActive : head;
    while (q && q->depthKey >= p->depthKey) {
        after = q;
        q = q->nextActive;
    }
    return after;
}

void ActivePaintIndex::Link(RasterPaint* p) {
    ActivePaintLanes& l = p->lanesOf;
    l.sequence = ++nextSequence;
    // The count already includes p, so the sixteenth paint is the first that can get lanes;
    // earlier ones stay in the bottom lane only.
    l.lanes = ++count >= kLanesFrom ? DrawLanes() : 0;
    if (l.lanes) lanedCount++;
    for (int32_t lane = 0; lane < l.lanes; lane++) {
        RasterPaint* after = placed[lane];
        RasterPaint* next = after ? after->lanesOf.next[lane] : heads[lane];
        l.prev[lane] = after;
        l.next[lane] = next;
        if (next) next->lanesOf.prev[lane] = p;
        if (after) after->lanesOf.next[lane] = p;
        else heads[lane] = p;
    }
    // Strictly greater, because a new paint of equal depth goes below the occluder already there.
    if (p->IsOccluding() && (!firstOccluder || p->depthKey > firstOccluder->depthKey)) firstOccluder = p;
}

void ActivePaintIndex::Unlink(RasterPaint* p, RasterPaint* next) {
    ActivePaintLanes& l = p->lanesOf;
    count--;
    if (l.lanes) lanedCount--;
    for (int32_t lane = 0; lane < l.lanes; lane++) {
        if (l.prev[lane]) l.prev[lane]->lanesOf.next[lane] = l.next[lane];
        else heads[lane] = l.next[lane];
        if (l.next[lane]) l.next[lane]->lanesOf.prev[lane] = l.prev[lane];
        l.prev[lane] = l.next[lane] = nullptr;
    }
    l.lanes = 0;
    if (p == firstOccluder) {
        // The span painters walk as far as this when they draw, so the search costs no more.
        firstOccluder = next;
        while (firstOccluder && !firstOccluder->IsOccluding()) firstOccluder = firstOccluder->nextActive;
    }
}

void ActivePaintIndex::Clear() {
    for (RasterPaint*& h : heads) h = nullptr;
    firstOccluder = nullptr;
    count = lanedCount = 0;
}
