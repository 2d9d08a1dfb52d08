#pragma once
// Native 1067, text snapshots: the constructor (0) takes one clip and makes a view over
// its static texts; then the character count (1), selecting and testing ranges (2, 3),
// the text of a range and the selected text (4, 5), the character near a point (6),
// finding a text (7), the selection colour (8) and the per-character run information (9).
// Ranges are start and end with end - 1 the last index.

#include <cstdint>

struct NativeCall;

constexpr unsigned kNativeTextSnapshot = 1067;

enum TextSnapshotMethod : int32_t {
    kTextSnapshotConstruct = 0,
    kTextSnapshotGetCount = 1,
    kTextSnapshotSetSelected = 2,
    kTextSnapshotGetSelected = 3,
    kTextSnapshotGetText = 4,
    kTextSnapshotGetSelectedText = 5,
    kTextSnapshotHitTestTextNearPos = 6,
    kTextSnapshotFindText = 7,
    kTextSnapshotSetSelectColor = 8,
    kTextSnapshotGetTextRunInfo = 9,
};

void TextSnapshotDispatcher(NativeCall& call);
