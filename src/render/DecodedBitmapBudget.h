#pragma once
// The memory that the decoded pixels of bitmap characters may take, shared by the movies
// of one player. Bitmaps are kept in the order they were last drawn: room for a new one
// comes from freeing the least recently drawn that nothing holds locked (their owners
// decode them again when next needed), and a bitmap larger than the whole budget is not
// decoded at all.

#include <cstdint>

class PixelBuffer;

class DecodedBitmapBudget {
public:
    static constexpr uint64_t kDefaultLimit = uint64_t(512) << 20;

    // One bitmap's pixels as a budget counts them; kept by the bitmap's owner, which
    // removes it before it frees or deletes the image.
    struct Entry {
        PixelBuffer* image = nullptr;
        DecodedBitmapBudget* budget = nullptr;  // null while not counted
        Entry* older = nullptr;
        Entry* newer = nullptr;
        uint64_t bytes = 0;
    };

    explicit DecodedBitmapBudget(uint64_t limit = kDefaultLimit) : limit(limit) {}
    // The entries still counted are let go; their pixels stay with their owners.
    ~DecodedBitmapBudget();
    DecodedBitmapBudget(const DecodedBitmapBudget&) = delete;
    DecodedBitmapBudget& operator=(const DecodedBitmapBudget&) = delete;

    // A lower limit frees the least recently drawn pixels down to it, as far as they are
    // not locked.
    void SetLimit(uint64_t bytes);
    uint64_t Limit() const { return limit; }
    uint64_t BytesInUse() const { return used; }
    uint64_t PeakBytes() const { return peak; }

    // Frees the least recently drawn pixels that are not locked until `bytes` more fit;
    // false, freeing nothing, when they cannot (more than the limit, or too much held).
    bool MakeRoom(uint64_t bytes);
    // Counts the entry's freshly decoded image as the most recently drawn.
    void Add(Entry* entry);
    // The entry's pixels are no longer counted (about to be freed, or the owner goes).
    static void Remove(Entry* entry);
    // The entry's pixels were just drawn: the last to be freed. O(1).
    static void Touch(Entry* entry);

private:
    void Unlink(Entry* entry);
    // Frees unlocked pixels, the least recently drawn first, until at most `target` bytes
    // are in use.
    void FreeOldest(uint64_t target);

    uint64_t limit;
    uint64_t used = 0;
    uint64_t peak = 0;
    Entry* newest = nullptr;
    Entry* oldest = nullptr;
};
