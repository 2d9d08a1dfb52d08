/*
 * Writes small movies with buttons, loads them and walks the stored button data with the readers
 * under test, comparing each field with what was written. The readers hand out one entry per Next
 * call until it returns false, and HasError then tells a normal end from damage. Button
 * definitions come from the loaded stage, which therefore has to outlive the readers. Further
 * tests look up button sounds by slot, feed in hand-made broken offsets, and check which record
 * bit a display state shows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/ButtonRecords.h"
#include "movie/Definition.h"
#include "support/SceneFixtures.h"

namespace {

// Multipliers count in 256ths, so 128 halves a channel and 256 leaves it alone. UpdateFlags comes
// last because it depends on the values, and green keeps its default.
ColorTransform Tint(int16_t redMultiplier, int16_t blueOffset, int16_t alphaMultiplier = 256) {
    ColorTransform cx;
    cx.redMultiplier = redMultiplier;
    cx.blueOffset = blueOffset;
    cx.alphaMultiplier = alphaMultiplier;
    cx.UpdateFlags();
    return cx;
}

// The error state is asked for after the walk, since Next returns false both at the end of the
// list and at damage.
std::vector<ButtonRecord> ReadAll(const Definition& button, bool* damaged = nullptr) {
    std::vector<ButtonRecord> out;
    ButtonRecordReader reader(button);
    ButtonRecord r;
    while (reader.Next(&r)) out.push_back(r);
    if (damaged) *damaged = reader.HasError();
    return out;
}

// Two records with everything a record can carry, written and read back.
TEST(ButtonRecords, SecondFormRecordsReadBackWithFiltersAndBlendModesFromVersionEight) {
    // One blur filter: count, type 1, 9 bytes of settings.
    const std::vector<uint8_t> blur = {1, 1, 0, 0, 4, 0, 0, 0, 4, 0, 0x21};
    // Version 8 is the lowest that reads filters and blend modes, and 10 shows that later versions
    // do too.
    for (int version : {8, 10}) {
        SCOPED_TRACE(version);
        MovieWriter w(version);
        // Doubled in width only, with a negative y offset, so swapped scales or a lost sign would
        // be noticed.
        const Matrix stretched = Matrix::Fixed(0x20000, 0, 0, 0x10000, 200, -40);
        ButtonRecordEntry a{0x01 | 0x08, 3, 2, stretched, Tint(128, 20, 200), blur, 3};
        ButtonRecordEntry b{0x06, 4, 7, Matrix(), Tint(256, -5), {}, 0};
        w.DefineButton2(10, false, {a, b}, {});
        w.ShowFrame().End();
        MovieStage stage(w);
        const Definition* button = stage.movie.FindDefinition(10);
        ASSERT_NE(button, nullptr);
        // Starts as true, so the check below also fails if ReadAll does not write the result.
        bool damaged = true;
        std::vector<ButtonRecord> records = ReadAll(*button, &damaged);
        EXPECT_FALSE(damaged);
        ASSERT_EQ(records.size(), 2u);
        // The entry asked only for 0x01 and 0x08; the writer added 0x10 for the filters and 0x20
        // for the blend mode.
        EXPECT_EQ(records[0].flags, 0x01 | 0x08 | 0x10 | 0x20);
        EXPECT_EQ(records[0].characterId, 3);
        EXPECT_EQ(records[0].depth, 2);
        EXPECT_EQ(records[0].matrix.a, 0x20000);
        EXPECT_EQ(records[0].matrix.tx, 200);
        EXPECT_EQ(records[0].matrix.ty, -40);
        EXPECT_TRUE(ColorTransform::Equals(records[0].colorTransform, Tint(128, 20, 200)));
        // The length counts the whole list with its leading count byte: 1 + 1 + 9 = 11 bytes.
        ASSERT_EQ(records[0].filtersLength, int32_t(blur.size()));
        EXPECT_EQ(std::vector<uint8_t>(records[0].filters, records[0].filters + records[0].filtersLength), blur);
        EXPECT_EQ(records[0].blendMode, 3);
        EXPECT_EQ(records[1].flags, 0x06);
        EXPECT_EQ(records[1].characterId, 4);
        EXPECT_EQ(records[1].depth, 7);
        EXPECT_TRUE(ColorTransform::Equals(records[1].colorTransform, Tint(256, -5)));
        EXPECT_EQ(records[1].filters, nullptr);
        // A record without the blend bit reads as mode 1, although the entry was written with 0.
        EXPECT_EQ(records[1].blendMode, 1);
    }
}

// Below version 8 the filter and blend bits announce nothing: the next field follows.
TEST(ButtonRecords, BeforeVersionEightFilterAndBlendBitsReadNothing) {
    MovieWriter w(7);
    // 0x31 is the up bit with the filter and blend bits set, but no such data follows. Had the
    // reader consumed bytes for them, the second record would start too late and its character id
    // would not be 4.
    w.DefineButton2(10, false, {ButtonRecordEntry::Of(0x31, 3, 1), ButtonRecordEntry::Of(0x02, 4, 2)}, {});
    w.ShowFrame().End();
    MovieStage stage(w);
    std::vector<ButtonRecord> records = ReadAll(*stage.movie.FindDefinition(10));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].blendMode, 1);
    EXPECT_EQ(records[0].filters, nullptr);
    EXPECT_EQ(records[1].characterId, 4);
}

// First-form records take the colour-transform tag's entries in order; records past
// its end keep the identity.
TEST(ButtonRecords, FirstFormRecordsTakeTheColourTransformTagInOrder) {
    MovieWriter w(6);
    std::vector<ButtonRecordEntry> written = {ButtonRecordEntry::Of(0x01, 3, 1), ButtonRecordEntry::Of(0x02, 4, 2),
                                           ButtonRecordEntry::Of(0x04, 5, 3)};
    w.DefineButton(10, written, {0x00});
    // Two transforms for three records, so the third has nothing to take.
    w.ButtonColorTransforms(10, {Tint(64, 0), Tint(256, 100)});
    w.ShowFrame().End();
    MovieStage stage(w);
    const Definition* button = stage.movie.FindDefinition(10);
    // The reader is kept here instead of using ReadAll, because its position after the walk is
    // checked too.
    ButtonRecordReader reader(*button);
    std::vector<ButtonRecord> records;
    ButtonRecord r;
    while (reader.Next(&r)) records.push_back(r);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(ColorTransform::Equals(records[0].colorTransform, Tint(64, 0)));
    EXPECT_TRUE(ColorTransform::Equals(records[1].colorTransform, Tint(256, 100)));
    EXPECT_TRUE(ColorTransform::Equals(records[2].colorTransform, ColorTransform()));
    // The release actions follow the end byte.
    EXPECT_EQ(button->data[reader.Position()], 0x00);
    // The actions are a single byte, so the walk must end exactly one byte before the end of the
    // data.
    EXPECT_EQ(reader.Position(), button->dataLength - 1);
}

TEST(ButtonRecords, ConditionRecordsGiveTransitionsKeyCodesAndTheirActions) {
    const std::vector<ButtonConditionEntry> written = {
        {0x008, 0, {0x07, 0x00}},               // release
        {0x1ff, 0, {0x06}},                     // every transition
        {0x000, 13, {0x81, 2, 0, 5, 0, 0x00}},  // key 13
        {0x001, 127, {0x09, 0x00}},             // roll over and the highest key code
    };
    MovieWriter w(9);
    w.DefineButton2(10, true, {ButtonRecordEntry::Of(0x0f, 3, 1)}, written);
    w.ShowFrame().End();
    MovieStage stage(w);
    const Definition* button = stage.movie.FindDefinition(10);
    ButtonConditionReader reader(*button);
    ButtonCondition c;
    size_t i = 0;
    for (; reader.Next(&c); i++) {
        SCOPED_TRACE(i);
        // Stops the test before written is indexed past its end, should the reader return too many
        // records.
        ASSERT_LT(i, written.size());
        // Nine transition bits, 0 to 8. The 0x1ff record sets them all and the key 13 record sets
        // none, so a key code leaking into them would show.
        for (int k = 0; k <= 8; k++) EXPECT_EQ(c.HasTransition(k), ((written[i].transitions >> k) & 1) != 0) << k;
        EXPECT_EQ(c.KeyCode(), written[i].keyCode);
        EXPECT_EQ(std::vector<uint8_t>(c.actions, c.actions + c.actionsLength), written[i].actions);
        // The offset counts from the start of the button's data, not from the condition record.
        EXPECT_EQ(c.actions, button->data + c.actionsOffset);
    }
    EXPECT_EQ(i, written.size());
    EXPECT_FALSE(reader.HasError());
}

TEST(ButtonRecords, DamagedConditionOffsetsStopTheWalk) {
    struct Case {
        const char* what;
        // The first two bytes are a little-endian offset, counted from themselves, to the first
        // condition; the third ends an empty record list. A condition's head is four bytes: the
        // offset to the next one, zero for the last, and its condition bits. In the good case 3
        // leads to index 3, and 5 from there to index 8, where the walk ends.
        std::vector<uint8_t> data;  // after the id and the menu flag
        size_t records;
    };
    const Case cases[] = {
        {"no conditions", {0, 0, 0}, 0},
        {"first offset past the data", {40, 0, 0}, 0},
        {"first offset into its own field", {1, 0, 0}, 0},
        {"next offset shorter than a head", {3, 0, 0, 2, 0, 1, 0, 0}, 0},
        {"next offset past the data", {3, 0, 0, 30, 0, 1, 0, 0}, 0},
        {"two good records", {3, 0, 0, 5, 0, 1, 0, 0, 0, 0, 2, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieWriter w(9);
        // The tag is built by hand so that the broken offsets reach the reader exactly as listed.
        TagWriter& body = w.BeginTag(kTagCodeButton2);
        body.WriteU16(10);
        body.WriteU8(0);  // not tracked as a menu
        body.WriteBytes(c.data.data(), int32_t(c.data.size()));
        w.EndTag().ShowFrame().End();
        MovieStage stage(w);
        ButtonConditionReader reader(*stage.movie.FindDefinition(10));
        ButtonCondition cond;
        size_t n = 0;
        while (reader.Next(&cond)) n++;
        EXPECT_EQ(n, c.records);
        // A zero first offset means the button has no conditions, which is no error. In the other
        // cases without records the damage is found before the first condition is handed out.
        EXPECT_EQ(reader.HasError(), c.records == 0 && c.data[0] != 0);
    }
}

TEST(ButtonRecords, SoundSlotsSkipTheEarlierSlotsRecords) {
    // Every optional part is present, which makes this record longer than a plain one. It sits in
    // slot 0, so the later slots are found only if its full length is skipped.
    SoundInfo envelope;
    envelope.flags = SoundInfo::kHasInPoint | SoundInfo::kHasLoops | SoundInfo::kHasEnvelope;
    envelope.inPoint = 44;
    envelope.loopCount = 3;
    envelope.envelopeCount = 2;
    envelope.envelope[1].leftLevel = 9;
    SoundInfo stop;
    stop.flags = SoundInfo::kStop;
    MovieWriter w(9);
    w.DefineButton2(10, false, {ButtonRecordEntry::Of(0x01, 3, 1)}, {});
    w.ButtonSounds(10, {{7, envelope}, {0, SoundInfo()}, {8, stop}, {9, SoundInfo()}});
    w.DefineButton2(11, false, {ButtonRecordEntry::Of(0x01, 3, 1)}, {});
    w.ShowFrame().End();
    MovieStage stage(w);
    const Definition& button = *stage.movie.FindDefinition(10);
    // Indexed by slot, so it needs an entry for each of the kSlotCount slots. The zero in slot 1
    // means no sound there, and the slots after it must still be found.
    const uint16_t ids[] = {7, 0, 8, 9};
    for (int slot = 0; slot < ButtonSoundSlot::kSlotCount; slot++) {
        SCOPED_TRACE(slot);
        ButtonSoundSlot s;
        EXPECT_EQ(ReadButtonSound(button, slot, &s), ids[slot] != 0);
        if (ids[slot] != 0) {
            EXPECT_EQ(s.soundId, ids[slot]);
        }
    }
    ButtonSoundSlot s;
    ASSERT_TRUE(ReadButtonSound(button, 0, &s));
    EXPECT_EQ(s.info.inPoint, 44u);
    EXPECT_EQ(s.info.loopCount, 3);
    EXPECT_EQ(s.info.envelopeCount, 2);
    EXPECT_EQ(s.info.envelope[1].leftLevel, 9);
    ASSERT_TRUE(ReadButtonSound(button, 2, &s));
    EXPECT_EQ(s.info.flags, SoundInfo::kStop);
    // Button 11 has no sounds tag at all, and slot 4 lies past the last slot; both give false.
    EXPECT_FALSE(ReadButtonSound(*stage.movie.FindDefinition(11), 0, &s));
    EXPECT_FALSE(ReadButtonSound(button, 4, &s));
}

TEST(ButtonRecords, EachDisplayStateShowsItsRecordBit) {
    // Indexed by display state. State 0 shows no record, and state 4 shows the same records as
    // state 2.
    const uint8_t bits[] = {0, ButtonRecord::kUp, ButtonRecord::kOver, ButtonRecord::kDown, ButtonRecord::kOver};
    for (uint8_t state = 0; state < 5; state++) EXPECT_EQ(ButtonStateRecordBit(state), bits[state]) << int(state);
}

}  // namespace
