/*
 * Keeps decoded bitmaps in a doubly linked list ordered by last use, with a running byte total,
 * and frees from the oldest end. An owner asks for room before decoding, adds the entry afterwards
 * and touches it when drawn. The entry's budget pointer marks membership, so adding twice or
 * removing an uncounted entry does nothing.
 */
#include "render/DecodedBitmapBudget.h"

#include <algorithm>

#include "render/PixelBuffer.h"

namespace {

// A paint drawing from the pixels holds them locked; those stay.
bool IsFreeable(const DecodedBitmapBudget::Entry* e) { return e->image->lockCount == 0 && !e->image->external; }

}  // namespace

DecodedBitmapBudget::~DecodedBitmapBudget() {
    while (newest) Unlink(newest);
}

void DecodedBitmapBudget::SetLimit(uint64_t bytes) {
    limit = bytes;
    FreeOldest(limit);
}

bool DecodedBitmapBudget::MakeRoom(uint64_t bytes) {
    // Checked first so that the unsigned limit - bytes below cannot wrap.
    if (bytes > limit) return false;
    if (used <= limit - bytes) return true;
    uint64_t freeable = 0;
    for (Entry* e = oldest; e; e = e->newer)
        if (IsFreeable(e)) freeable += e->bytes;
    // Totalling before freeing lets a refusal leave everything intact. With limit 100, 90 used and
    // 30 wanted, at least 20 must be freeable.
    if (used - freeable > limit - bytes) return false;
    FreeOldest(limit - bytes);
    return true;
}

void DecodedBitmapBudget::Add(Entry* entry) {
    if (!entry || !entry->image || entry->budget) return;
    const PixelBuffer& image = *entry->image;
    entry->bytes = image.bits ? uint64_t(uint32_t(image.rowBytes)) * uint32_t(image.height) : 0;
    entry->budget = this;
    entry->older = newest;
    entry->newer = nullptr;
    if (newest) newest->newer = entry;
    else oldest = entry;
    newest = entry;
    used += entry->bytes;
    peak = std::max(peak, used);
}

void DecodedBitmapBudget::Remove(Entry* entry) {
    if (entry && entry->budget) entry->budget->Unlink(entry);
}

void DecodedBitmapBudget::Touch(Entry* entry) {
    if (!entry || !entry->budget) return;
    DecodedBitmapBudget* b = entry->budget;
    if (b->newest == entry) return;
    // Unlinking clears the budget pointer; Add would otherwise return at once.
    b->Unlink(entry);
    b->Add(entry);
}

void DecodedBitmapBudget::Unlink(Entry* entry) {
    if (entry->older) entry->older->newer = entry->newer;
    else oldest = entry->newer;
    if (entry->newer) entry->newer->older = entry->older;
    else newest = entry->older;
    used -= entry->bytes;
    entry->older = entry->newer = nullptr;
    entry->budget = nullptr;
}

void DecodedBitmapBudget::FreeOldest(uint64_t target) {
    for (Entry* e = oldest; e && used > target;) {
        // Read now because Unlink clears the link. Locked or external images are passed over, so
        // usage can stay above the target.
        Entry* next = e->newer;
        if (IsFreeable(e)) {
            Unlink(e);
            e->image->Free();
        }
        e = next;
    }
}
