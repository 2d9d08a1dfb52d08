/*
 * Reads the parts of a button's tag data: the character records, the condition records with their
 * actions, and the sound slots. Character records are read in sequence up to a zero flags byte,
 * while condition records form a chain of offsets through the same data. Each reader fills the
 * caller's record only after reading it whole, so a false result leaves it unchanged. Actions are
 * handed out as pointers into the definition's data, which must outlive them.
 */
#include "movie/ButtonRecords.h"

#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/TagTable.h"

namespace {

// The second form starts with the 16-bit offset (from that field) of its first
// condition record.
constexpr int32_t kConditionOffsetBytes = 2;
// A condition record's head: the offset to the next record and the condition bits.
constexpr int32_t kConditionHeadBytes = 4;

bool IsSecondForm(const Definition& button) { return button.tagCode == kTagCodeButton2; }

// Null data counts as length 0, whatever dataLength says.
int32_t DataLength(const Definition& button) { return button.data ? button.dataLength : 0; }

}  // namespace

// A button pressed and then left shows its over records. An unknown state gives 0, which matches
// no record.
uint8_t ButtonStateRecordBit(uint8_t displayState) {
    switch (displayState) {
    case kButtonShowsUp: return ButtonRecord::kUp;
    case kButtonShowsOver:
    case kButtonShowsOutDown: return ButtonRecord::kOver;
    case kButtonShowsDown: return ButtonRecord::kDown;
    default: return 0;
    }
}

ButtonRecordReader::ButtonRecordReader(const Definition& button)
    : secondForm(IsSecondForm(button)), version(button.owner ? button.owner->GetVersion() : 0) {
    reader.Init(button.data, 0, DataLength(button));
    if (secondForm) reader.Skip(kConditionOffsetBytes);
    // Only the first form takes its transforms from separate data, hence the second reader; the
    // second form has one inside each record.
    if (!secondForm && button.button.colorTransforms) {
        colorTransforms.Init(button.button.colorTransforms, 0, button.button.colorTransformsLength);
        hasColorTransforms = true;
    }
}

// False means either the end of the list or damage; HasError tells them apart.
bool ButtonRecordReader::Next(ButtonRecord* out) {
    if (!reader.data || reader.HasError()) return false;
    ButtonRecord r;
    r.flags = reader.ReadU8();
    if (r.flags == 0 || reader.HasError()) return false;
    r.characterId = reader.ReadU16();
    r.depth = reader.ReadU16();
    reader.ReadMatrix(&r.matrix);
    if (secondForm) {
        reader.ReadColorTransform(&r.colorTransform, true);
    } else if (hasColorTransforms) {
        // One transform a record, in order, while the tag has them.
        ColorTransform cx;
        colorTransforms.ReadColorTransform(&cx, false);
        // Running out of transforms is an error of the other reader only: this record keeps its
        // default transform and the records go on.
        if (!colorTransforms.HasError()) r.colorTransform = cx;
    }
    // For older movies the filter and blend bits are ignored and no bytes are taken for them.
    const bool filterVersion = version >= ButtonRecord::kFilterVersion;
    // A filter list cut short by the data's end keeps its whole filters and ends the records.
    const bool filtersCut = filterVersion && (r.flags & ButtonRecord::kHasFilters) &&
                            !reader.TakeFilterListBytes(&r.filters, &r.filtersLength);
    if (filterVersion && !filtersCut && (r.flags & ButtonRecord::kHasBlendMode)) r.blendMode = reader.ReadU8();
    if (reader.HasError()) return false;
    *out = r;
    return true;
}

// The first form stores no offset to its actions, so all records are read to find where they end.
// The position is then just past the zero byte; damage gives -1.
int32_t ButtonReleaseActionsOffset(const Definition& button) {
    ButtonRecordReader records(button);
    ButtonRecord r;
    while (records.Next(&r)) continue;
    return records.HasError() ? -1 : records.Position();
}

ButtonConditionReader::ButtonConditionReader(const Definition& button) {
    if (!IsSecondForm(button) || DataLength(button) < kConditionOffsetBytes) return;
    data = button.data;
    length = DataLength(button);
    // The offset counts from its own field at the start of the data, so it serves directly as an
    // index. Zero means there are no conditions.
    next = int32_t(data[0] | data[1] << 8);
}

bool ButtonConditionReader::Next(ButtonCondition* out) {
    if (next == 0 || damaged) return false;
    const int32_t at = next;
    // A record may not overlap the offset field, and its four head bytes must fit before any is
    // read.
    if (at < kConditionOffsetBytes || at > length - kConditionHeadBytes) {
        damaged = true;
        return false;
    }
    const int32_t toNext = int32_t(data[at] | data[at + 1] << 8);
    // A zero offset marks the last record, whose actions run to the end of the data. At 30 with
    // offset 12, the record ends at 42 and its actions are the 8 bytes from 34.
    const int32_t end = toNext ? at + toNext : length;
    // An offset of at least 4 keeps the actions' length from going negative and makes the chain
    // move forward, so it must end.
    if (toNext && (toNext < kConditionHeadBytes || end > length)) {
        damaged = true;
        return false;
    }
    ButtonCondition c;
    c.conditions = uint16_t(data[at + 2] | data[at + 3] << 8);
    c.actionsOffset = at + kConditionHeadBytes;
    c.actions = data + c.actionsOffset;
    c.actionsLength = end - c.actionsOffset;
    next = toNext ? end : 0;
    *out = c;
    return true;
}

// Slots vary in length, so a slot is reached only by reading those before it, and damage in one of
// them fails this one too.
bool ReadButtonSound(const Definition& button, int slot, ButtonSoundSlot* out) {
    if (!button.button.sounds || slot < 0 || slot >= ButtonSoundSlot::kSlotCount) return false;
    TagReader r;
    r.Init(button.button.sounds, 0, button.button.soundsLength);
    // The earlier slots are skipped: an id and, when it is not 0, a sound-info record.
    for (int i = 0; i < slot; i++)
        if (r.ReadU16() != 0) r.ReadSoundInfo(nullptr);
    ButtonSoundSlot s;
    s.soundId = r.ReadU16();
    if (s.soundId != 0) r.ReadSoundInfo(&s.info);
    // An empty slot, with id 0, gives the same false as damaged data.
    if (r.HasError() || s.soundId == 0) return false;
    *out = s;
    return true;
}
