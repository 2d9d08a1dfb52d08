#pragma once
// Readers over a button character's bytes: the records that say which child shows in
// which state, the condition records of the second button tag, and the four sound slots.

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "movie/SoundInfo.h"
#include "movie/TagReader.h"

struct Definition;

// One child of a button and the states it shows in.
struct ButtonRecord {
    static constexpr uint8_t kUp = 0x01;
    static constexpr uint8_t kOver = 0x02;
    static constexpr uint8_t kDown = 0x04;
    static constexpr uint8_t kHitArea = 0x08;
    static constexpr uint8_t kHasFilters = 0x10;
    static constexpr uint8_t kHasBlendMode = 0x20;
    // Filters and blend modes are read from this file version on.
    static constexpr int32_t kFilterVersion = 8;

    uint8_t flags = 0;
    uint16_t characterId = 0;
    uint16_t depth = 0;  // added to the button's own depth
    Matrix matrix;
    ColorTransform colorTransform;
    const uint8_t* filters = nullptr;  // the filter list bytes in place, null without one
    int32_t filtersLength = 0;
    uint8_t blendMode = 1;
};

// The display states a button shows (0: none yet) and the record bit of each.
enum ButtonDisplayState : uint8_t {
    kButtonShowsNothing = 0,
    kButtonShowsUp = 1,
    kButtonShowsOver = 2,
    kButtonShowsDown = 3,
    kButtonShowsOutDown = 4,
};
uint8_t ButtonStateRecordBit(uint8_t displayState);

// Walks the records of a button character (either tag), in file order.
class ButtonRecordReader {
public:
    explicit ButtonRecordReader(const Definition& button);
    // The next record; false at the list's end byte or when the data is damaged.
    bool Next(ButtonRecord* out);
    bool HasError() const { return reader.HasError(); }
    // After the end byte: where the first button tag's release actions start, as an
    // offset into the character's data.
    int32_t Position() const { return reader.position; }

private:
    TagReader reader;
    TagReader colorTransforms;  // the colour-transform tag of a first-form button
    bool secondForm = false;
    bool hasColorTransforms = false;
    int32_t version = 0;
};

// Where a first-form button's release actions start in its data, after the record
// list; -1 when the list is damaged.
int32_t ButtonReleaseActionsOffset(const Definition& button);

// One condition record of a second-form button: the transitions (bits 0-8) and the
// key code (bits 9-15) that run its actions.
struct ButtonCondition {
    static constexpr uint16_t kTransitionBits = 0x01ff;
    static constexpr int kKeyCodeShift = 9;

    uint16_t conditions = 0;
    const uint8_t* actions = nullptr;
    int32_t actionsLength = 0;  // to the next record, or to the end of the tag
    int32_t actionsOffset = 0;  // of the actions in the character's data

    bool HasTransition(int k) const { return (conditions >> k) & 1; }
    uint8_t KeyCode() const { return uint8_t(conditions >> kKeyCodeShift); }
};

// Walks the condition records of a second-form button (none for the first form).
class ButtonConditionReader {
public:
    explicit ButtonConditionReader(const Definition& button);
    // The next record; false after the last or when an offset leaves the data.
    bool Next(ButtonCondition* out);
    bool HasError() const { return damaged; }

private:
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t next = 0;  // 0: no more records
    bool damaged = false;
};

// The four sound slots of a button, in slot order.
struct ButtonSoundSlot {
    static constexpr int kSlotCount = 4;
    uint16_t soundId = 0;
    SoundInfo info;
};
// The slot's sound, false when the button has no sounds tag, the slot's id is 0 or the
// data ends early.
bool ReadButtonSound(const Definition& button, int slot, ButtonSoundSlot* out);
