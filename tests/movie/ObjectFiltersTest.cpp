/*
 * Builds small movies in memory with MovieWriter, loads them through MovieStage and checks which
 * filter lists come back out. Two tests place a sprite with filters and read the list from the
 * placed object, while a third reads it from a button's records. Each compares against the same
 * shadow-and-blur list, so what is written and what is read must agree.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/SceneFixtures.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ButtonRecords.h"
#include "movie/ObjectFilters.h"
#include "render/FilterKinds.h"

namespace {

MovieWriter OneFrameSprite() {
    MovieWriter inner(9);
    inner.ShowFrame();
    inner.End();
    return inner;
}

void FillShadowAndBlur(FilterList* list) {
    ShadowFilter* shadow = new ShadowFilter(FilterKind::kDropShadow);
    shadow->params.distance = 6;
    shadow->params.color = 0x80FF0000;
    list->Append(shadow);
    BlurFilter* blur = new BlurFilter;
    blur->blurX = 8;
    list->Append(blur);
}

TEST(ObjectFilters, PlaceTagListReachesTheObject) {
    FilterList list;
    FillShadowAndBlur(&list);
    MovieWriter w(9);
    w.DefineSprite(3, OneFrameSprite());
    w.PlaceWithFilters(3, 4, Matrix(), list);
    w.ShowFrame().End();
    MovieStage s(w);
    PlacedObject* o = s.Root()->ChildAtDepth(4);
    ASSERT_NE(o, nullptr);
    FilterList read;
    EXPECT_TRUE(ReadObjectFilters(*o, &read));
    EXPECT_TRUE(read.Equals(list));
}

TEST(ObjectFilters, ListCutByTheTagsEndKeepsItsWholeFilters) {
    FilterList list;
    FillShadowAndBlur(&list);
    std::vector<uint8_t> bytes = MovieWriter::FilterListBytes(list);
    // The first byte holds the filter count, so raising it from 2 to 3 makes the reader go on into
    // the bytes appended next.
    bytes[0] = 3;                                    // a third filter is announced
    // The four bytes after the 6 are the little-endian float 0x3F800000, which is 1.0.
    bytes.insert(bytes.end(), {6, 0, 0, 0x80, 0x3F});  // a colour matrix cut after one float
    MovieWriter w(9);
    w.DefineSprite(3, OneFrameSprite());
    PlaceRecord p;
    p.third = true;
    p.flags = PlacementData::kCharacter | PlacementData::kFilters | PlacementData::kBlendMode;
    p.id = 3;
    p.depth = 2;
    p.filters = bytes;
    p.blendMode = 3;  // eaten by the cut list: the tag ends inside it
    w.Place(p);
    w.ShowFrame().End();
    MovieStage s(w);
    PlacedObject* o = s.Root()->ChildAtDepth(2);
    ASSERT_NE(o, nullptr);
    FilterList read;
    EXPECT_TRUE(ReadObjectFilters(*o, &read));
    EXPECT_TRUE(read.Equals(list));
    // The 3 written above must not show up here, because the filter list has used up its byte; the
    // object is expected to report 1.
    EXPECT_EQ(o->Extra().blendMode, 1);
}

TEST(ObjectFilters, ButtonRecordsCarryTheirLists) {
    FilterList list;
    FillShadowAndBlur(&list);
    MovieWriter w(9);
    w.DefineSprite(3, OneFrameSprite());
    ButtonRecordEntry a = ButtonRecordEntry::Of(0x01, 3, 1);
    a.filters = MovieWriter::FilterListBytes(list);
    ButtonRecordEntry b = ButtonRecordEntry::Of(0x02, 3, 2);
    w.DefineButton2(10, false, {a, b}, {});
    w.ShowFrame().End();
    MovieStage s(w);
    const Definition* button = s.movie.FindDefinition(10);
    ASSERT_NE(button, nullptr);
    ButtonRecordReader reader(*button);
    ButtonRecord r;
    ASSERT_TRUE(reader.Next(&r));
    FilterList read;
    read.ReadFromBytes(r.filters, r.filtersLength);
    EXPECT_TRUE(read.Equals(list));
    ASSERT_TRUE(reader.Next(&r));
    EXPECT_EQ(r.depth, 2);
    // Record b was given no filters, so its length must be 0 and not a leftover from record a,
    // which was read into the same r.
    EXPECT_EQ(r.filtersLength, 0);
}

}  // namespace
