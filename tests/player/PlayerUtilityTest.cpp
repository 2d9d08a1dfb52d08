/*
 * Checks the helpers that turn script values into native data and names: rectangles, points,
 * matrices and colour transforms read from objects, labels for events and quality levels, and
 * variables read as text. Most tests share the fixture's player and build their input objects by
 * hand. Those whose result depends on a movie's version or script make their own player and load a
 * movie first. The conversions write into the caller's struct as they go, so a false return can
 * still leave part of it changed, and several tests fill the struct beforehand to see which parts.
 */
#include <cmath>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/NativeFixture.h"
#include "foundation/Matrix.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"
#include "foundation/TextHelpers.h"
#include "player/HostCallBridge.h"
#include "player/PlayerUtility.h"
#include "support/PlayerFixtures.h"

namespace {

class PlayerUtilityTest : public NativeTest {
protected:
    struct Field {
        const char* name;
        double value;
    };
    // Stores just the listed fields with no attributes, so a test can leave one out and see where
    // a conversion stops.
    ScriptValue ObjectWith(std::initializer_list<Field> fields) {
        ActionObject* o = Make();
        for (const Field& f : fields) o->SetNumberProperty(f.name, f.value, 0);
        return ObjectValue(o);
    }
};

TEST_F(PlayerUtilityTest, RectTakesWidthAndHeightFromTheIntegerCorner) {
    Rect r;
    // The right edge is 10 + 5.7 = 15.7, cut to 15.
    ASSERT_TRUE(player.globals.RectFromObject(ObjectWith({{"x", 10}, {"y", 20}, {"width", 5.7}, {"height", 3}}), &r));
    EXPECT_EQ(r.xmin, 10);
    EXPECT_EQ(r.xmax, 15);
    EXPECT_EQ(r.ymin, 20);
    EXPECT_EQ(r.ymax, 23);
    // Truncation toward zero, of the corner first and then of the sum.
    ASSERT_TRUE(
        player.globals.RectFromObject(ObjectWith({{"x", -2.5}, {"y", 0}, {"width", 1.9}, {"height", -0.5}}), &r));
    // The corner -2.5 is cut to -2, then -2 + 1.9 = -0.1 is cut to 0. Rounding down would give -3
    // and -1 instead.
    EXPECT_EQ(r.xmin, -2);
    EXPECT_EQ(r.xmax, 0);
    EXPECT_EQ(r.ymax, 0);
}

TEST_F(PlayerUtilityTest, GeometryStopsAtTheFirstMissingPropertyKeepingWhatItWrote) {
    Rect r;
    // The height is missing, so ymax must keep this mark, while xmax is already 1 + 3 = 4 by the
    // time the lookup fails.
    r.ymax = 99;
    EXPECT_FALSE(player.globals.RectFromObject(ObjectWith({{"x", 1}, {"y", 2}, {"width", 3}}), &r));
    EXPECT_EQ(r.xmin, 1);
    EXPECT_EQ(r.xmax, 4);
    EXPECT_EQ(r.ymax, 99);
    // A value that is not an object fails as well.
    EXPECT_FALSE(player.globals.RectFromObject(Number(4), &r));

    Point p;
    EXPECT_FALSE(player.globals.PointFromObject(ObjectWith({{"x", 7}}), &p));
    EXPECT_EQ(p.x, 7);
    ASSERT_TRUE(player.globals.PointFromObject(ObjectWith({{"x", 3.9}, {"y", -3.9}}), &p));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -3);
}

TEST_F(PlayerUtilityTest, MatrixTranslationIsInPixelsAndStartsFromTheIdentity) {
    Matrix m;
    // Translation is scaled by 20 units to the pixel, so 1.5 becomes 30 and -1.5 becomes -30; the
    // four other members are taken unscaled.
    ASSERT_TRUE(player.globals.MatrixFromObject(
        ObjectWith({{"a", 2}, {"b", 0}, {"c", 0}, {"d", 2}, {"tx", 1.5}, {"ty", -1.5}}), &m));
    EXPECT_EQ(m.GetA(), 2);
    EXPECT_EQ(m.GetD(), 2);
    EXPECT_EQ(m.tx, 30);
    EXPECT_EQ(m.ty, -30);

    // Old contents that differ from the identity show that the matrix is reset before anything is
    // read. With tx missing, reading stops after d, so the ty of 1 is not used and both
    // translations are the identity's 0.
    m = Matrix::Fixed(5, 5, 5, 5, 500, 500);
    EXPECT_FALSE(player.globals.MatrixFromObject(ObjectWith({{"a", 3}, {"b", 0}, {"c", 0}, {"d", 1}, {"ty", 1}}), &m));
    EXPECT_EQ(m.GetA(), 3);
    EXPECT_EQ(m.tx, 0);
    EXPECT_EQ(m.ty, 0);
    // The reset happens even when the value is no object, which turns the 3 left in a back into 1.
    EXPECT_FALSE(player.globals.MatrixFromObject(Null(), &m));
    EXPECT_EQ(m.GetA(), 1);
}

TEST_F(PlayerUtilityTest, ColorTransformOnlyFromItsOwnKind) {
    ColorTransformRecord record = {{1, 0.5, 0.25, 1, 10, -20, 30, 0}};
    ActionObject* transform = Make();
    transform->SetKind(ActionObject::kKindColorTransform);
    ASSERT_TRUE(transform->SetNativeData(uint32_t(reinterpret_cast<uintptr_t>(&record))));
    double out[8] = {};
    ASSERT_TRUE(player.globals.ColorTransformFromObject(ObjectValue(transform), out));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], record.values[i]) << i;

    // This object carries the same native data but not the colour transform kind. The kind is
    // checked before the data is used, so the output array stays as it was.
    ActionObject* other = Make();
    ASSERT_TRUE(other->SetNativeData(uint32_t(reinterpret_cast<uintptr_t>(&record))));
    double untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(player.globals.ColorTransformFromObject(ObjectValue(other), untouched));
    EXPECT_EQ(untouched[0], 7);
}

TEST(ButtonStateName, LabelsByClipEvent) {
    // Event 16 is the one whose label depends on the flag. 9 and 17 lie just outside the labelled
    // range of 10 to 16 and give null.
    struct Case {
        int32_t event;
        bool flag;
        const char* label;
    } cases[] = {
        {10, false, "_down"}, {11, false, "_over"}, {12, false, "_up"},   {13, false, "_over"},
        {14, false, "_up"},   {15, false, "_down"}, {16, false, "_over"}, {16, true, "_up"},
        {9, false, nullptr},  {17, false, nullptr}, {-1, true, nullptr},
    };
    for (const Case& c : cases) {
        const char* label = ButtonStateName(c.event, c.flag);
        if (!c.label)
            EXPECT_EQ(label, nullptr) << c.event;
        else
            EXPECT_STREQ(label, c.label) << c.event << " " << c.flag;
    }
}

TEST(ClipEventClasses, HandlerNamesAndTextFieldEvents) {
    // The range runs past both ends of the known events. 17 is a gap that belongs to neither
    // class, while 18 is a handler event although it stands apart from 0 to 16.
    for (int32_t i = -1; i <= 26; ++i) {
        bool handler = (i >= 0 && i <= 16) || i == 18;
        EXPECT_EQ(IsClipHandlerEvent(i), handler) << i;
        EXPECT_EQ(IsTextFieldEvent(i), i == 19 || i == 20) << i;
    }
}

TEST_F(PlayerUtilityTest, QualityNames) {
    // The best setting changes the name only at high quality; with low quality it is ignored and
    // the name stays "LOW".
    struct Case {
        int quality;
        bool best;
        const char* name;
    } cases[] = {
        {PlayerView::kQualityLow, false, "LOW"},
        {PlayerView::kQualityMedium, false, "MEDIUM"},
        {PlayerView::kQualityHigh, false, "HIGH"},
        {PlayerView::kQualityHigh, true, "BEST"},
        {PlayerView::kQualityLow, true, "LOW"},
    };
    for (const Case& c : cases) {
        player.view.SetQuality(c.quality);
        player.view.SetBestQuality(c.best);
        ASSERT_EQ(player.view.GetQuality(), c.quality);
        EXPECT_STREQ(player.view.GetQualityName(), c.name);
    }
}

TEST_F(PlayerUtilityTest, MadeRecordsAndArrays) {
    for (ScriptValue* values : {player.globals.NewUndefinedArray(5), player.globals.NewValueArray(5)}) {
        ASSERT_NE(values, nullptr);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(values[i].IsUndefined()) << i;
    }
    // Even at four bytes an entry this count needs 2^32 bytes, which a 32-bit size cannot hold.
    // The call has to return null and raise the out-of-memory flag, not allocate a block of a
    // wrapped size.
    EXPECT_EQ(player.globals.NewUndefinedArray(0x40000000u), nullptr);
    EXPECT_TRUE(player.outOfMemory.IsRaised());

    HostCallBridge* bridge = player.globals.GetHostCallBridge();
    ASSERT_NE(bridge, nullptr);
    EXPECT_FALSE(bridge->availabilityAnnounced);
    EXPECT_EQ(bridge->First(), nullptr);
    // The first request makes the bridge and later ones return the same record, so state kept in
    // it, such as availabilityAnnounced, survives between calls.
    EXPECT_EQ(player.globals.GetHostCallBridge(), bridge);

    ActionObject* object = player.globals.NewScriptObject(12);
    ASSERT_NE(object, nullptr);
    // The argument reserves room for at least that many entries, so more is allowed.
    EXPECT_GE(object->EntryCapacity(), 12u);
}

TEST_F(PlayerUtilityTest, FreedStageBitmapIsRemadeByTheNextPaint) {
    player.drawsStage = true;
    ASSERT_TRUE(player.view.EnsureStageBitmap(true));
    ASSERT_NE(player.view.StageBitmap(), nullptr);
    // Freeing also requests a redraw, because the bitmap made next would otherwise lack the
    // picture that was lost.
    player.view.FreeOffscreenBitmap();
    EXPECT_EQ(player.view.StageBitmap(), nullptr);
    EXPECT_TRUE(player.scene.redraw);
    ASSERT_TRUE(player.view.EnsureStageBitmap(true));
    EXPECT_NE(player.view.StageBitmap(), nullptr);
}

}  // namespace

namespace {

using FloatMatrixTest = NativeTest;

TEST_F(FloatMatrixTest, MatricesTakeTheFloatFormFromVersion8OfTheMainMovie) {
    for (int version : {7, 8}) {
        // The main movie's version decides the form, so each version gets a player of its own that
        // has loaded nothing else.
        HeadlessMoviePlayer fresh;
        ContextTestHost freshHost(fresh.strings, fresh.interns);
        std::vector<uint8_t> bytes = MovieWriter(version).ShowFrame().End().Finish();
        ASSERT_NE(fresh.levels.MainMovie(), nullptr);
        fresh.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(fresh.globals.UsesFloatMatrices(), version >= 8) << version;
        ActionObject* o = fresh.globals.NewScriptObject(0);
        ASSERT_NE(o, nullptr);
        // The same six values are used for both versions: the stored form differs, but GetB must
        // read back 1 from either.
        for (const char* name : {"a", "b", "c", "d", "tx", "ty"}) o->SetNumberProperty(name, 1, 0);
        Matrix m;
        ASSERT_TRUE(fresh.globals.MatrixFromObject(ObjectValue(o), &m));
        EXPECT_EQ(m.IsFloat(), version >= 8) << version;
        EXPECT_EQ(m.GetB(), 1) << version;
    }
}

}  // namespace

namespace {


using VariableTextTest = PlayerTest;

TEST_F(VariableTextTest, VariablesAsTextByPathAndByName) {
    MovieWriter w(7);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie("PushValues \"greeting\" \"hello\"\nSetVariable\n"
                                              "PushValues \"count\" 42\nSetVariable\nStop\nEnd\n"))
        .ShowFrame()
        .End();
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    // At 12 frames a second a frame lasts about 83 ms, so 200 ms is ample for the script in frame
    // 1 to have run.
    player.RunFor(clock, 200);
    Movie* main = player.levels.MainMovie();
    ASSERT_NE(main, nullptr);
    struct Case {
        const char* path;
        const char* text;  // null: no such variable
    } cases[] = {
        {"greeting", "hello"}, {"count", "42"}, {"_root.greeting", "hello"}, {"/:count", "42"}, {"missing", nullptr},
    };
    // A bare name, a dot path and a slash path with a colon all resolve from the main movie. An
    // unknown name gives null, not an empty string.
    for (const Case& c : cases) {
        char* text = player.globals.GetVariableText(c.path, main);
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.path;
        else
            EXPECT_EQ(text, nullptr) << c.path;
        FreeText(text);
    }
    char* byName = player.globals.GetVariableTextByName(main, "count");
    EXPECT_STREQ(byName, "42");
    FreeText(byName);
    // The lookup by name takes the whole string as one variable name, so the path that worked
    // above finds nothing here.
    EXPECT_EQ(player.globals.GetVariableTextByName(main, "_root.greeting"), nullptr);
}

}  // namespace
