// Hit tests and mouse targets against an independent point-in-shape reference, over a
// grid of points on played movies at two raster scales.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/ClipActions.h"
#include "movie/Definition.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieTextHooks.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/TagTable.h"
#include "render/RenderTarget.h"
#include "support/OutlineCheck.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

constexpr int32_t kStageWidth = 160;
constexpr int32_t kStageHeight = 120;
// Every second pixel both ways gives 80 by 60 points, 4800 for each case and scale.
constexpr int32_t kGridStep = 2;  // pixels between sampled points
// Points this close to a boundary (raster units) are not judged: the edges are
// quantised to whole raster units and curves and strokes approximated.
constexpr double kEdgeTolerance = 1.5;
// Every case must judge enough points on both sides for its check to mean anything.
constexpr int32_t kMinimumJudged = 40;
// Ten pixels wide, so a stroke reaches five pixels to either side of its path, well beyond the
// edge tolerance.
constexpr uint16_t kStrokeWidth = 200;  // twips
// Raster units per stage pixel. Running at 1 and 4 shows up any mix of pixel and raster
// coordinates, which would agree at scale 1 alone.
constexpr int32_t kQualities[] = {1, 4};

constexpr uint32_t kPlaceCharacter = 0x2;
constexpr uint32_t kPlaceMatrix = 0x4;
constexpr uint32_t kPlaceClipDepth = 0x40;
constexpr uint32_t kPlaceClipActions = 0x80;

// Scales first, then turns, then moves; x and y are twips, rounded to whole ones. Turning by 45
// degrees with scales 1.6 and 0.8 gives a and b of about 1.131, c of about -0.566 and d of about
// 0.566.
Matrix Placement(double x, double y, double degrees = 0, double sx = 1, double sy = 1) {
    const double r = degrees * 3.14159265358979323846 / 180;
    Matrix m;
    m.SetFromDoubles(sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r), int32_t(std::lround(x)),
                     int32_t(std::lround(y)));
    return m;
}

// One shape of filled outlines (one fill style, so holes by the even-odd rule) and
// stroked ones.
struct ShapeSpec {
    std::vector<OutlinePath> fills;
    std::vector<OutlinePath> strokes;
    // Applies to all strokes of the shape. When false, the reference also joins the last point of
    // a stroke to its first.
    bool openStrokes = false;
};

// Computes the bounds in twips for the shape tag. Strokes are padded by half their width, 100
// twips, and the result is rounded outward so that it never cuts into the outline. A shape needs
// at least one outline, since otherwise the starting values of plus and minus 1e9 would be passed
// on.
Rect OutlineBounds(const ShapeSpec& s) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    auto grow = [&](const std::vector<OutlinePath>& paths, double pad) {
        for (const OutlinePath& p : paths)
            for (OutlinePoint q : Flatten(p, Affine())) {
                x0 = std::min(x0, q.x - pad);
                y0 = std::min(y0, q.y - pad);
                x1 = std::max(x1, q.x + pad);
                y1 = std::max(y1, q.y + pad);
            }
    };
    grow(s.fills, 0);
    grow(s.strokes, kStrokeWidth / 2.0);
    return Rect::FromPoints(int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x1)),
                            int32_t(std::ceil(y1)));
}

// Writes fills and strokes as separate runs of outlines that share one fill and one line style.
// Because all fills use the same style, overlapping outlines cut holes instead of painting over
// each other.
void DefineShape(MovieWriter& w, uint16_t id, const ShapeSpec& s) {
    ShapeWriter sw(kTagCodeShape3);
    const int fill = sw.AddFill(FillStyle::Solid(0xFF3060C0));
    LineStyle line;
    line.width = kStrokeWidth;
    line.argb = 0xFFC03030;
    const int stroke = sw.AddLine(line);
    for (const OutlinePath& p : s.fills) {
        // Style 0 turns the line off, so a filled outline gets no stroke left over from an earlier
        // path.
        sw.Fill1(fill).Line(0);
        WriteOutline(sw, p);
    }
    for (const OutlinePath& p : s.strokes) {
        // Fill 0 keeps a closed stroked outline hollow; with the fill left on, its inside would
        // count as hit.
        sw.Fill1(0).Line(stroke);
        WriteOutline(sw, p);
    }
    w.Tag(kTagCodeShape3, sw.ShapeTagBody(id, OutlineBounds(s)));
}

// The reference for a shape drawn through `map` (twips to raster units).
ReferenceShape Reference(const ShapeSpec& s, const Affine& map, FillRule rule, double rasterPerTwip) {
    ReferenceShape r;
    r.rule = rule;
    for (const OutlinePath& p : s.fills) r.fills.push_back(Flatten(p, map));
    for (const OutlinePath& p : s.strokes) r.strokes.push_back(Flatten(p, map));
    // The stroke width is in twips and the flattened points are in raster units. At 0.05 raster
    // units per twip, half of 200 twips becomes 5.
    r.halfWidth = kStrokeWidth / 2.0 * rasterPerTwip;
    r.closedStrokes = !s.openStrokes;
    return r;
}

// A clip depth of 0 means an ordinary object, and the flag is then left out; any other value makes
// the object a clip layer.
PlaceRecord Place(uint16_t id, uint16_t depth, const Matrix& m, uint16_t clipDepth = 0) {
    PlaceRecord p;
    p.flags = kPlaceCharacter | kPlaceMatrix | (clipDepth ? kPlaceClipDepth : 0);
    p.id = id;
    p.depth = depth;
    p.matrix = m;
    p.clipDepth = clipDepth;
    return p;
}

// A press handler makes a sprite act as a button; an enter-frame handler does not.
PlaceRecord WithHandler(PlaceRecord p, int version, uint32_t events) {
    // The record is taken by value, so the caller's copy stays without a handler.
    p.flags |= kPlaceClipActions;
    // The handler body is the single end action 0x00: what the tests depend on is that the handler
    // exists, not what it does. The version has to be that of the movie, since the encoding is
    // chosen by it.
    p.clipActions = MovieWriter::ClipActionData(version, {ClipActionRecord{events, 0, {0x00}}});
    return p;
}

MovieWriter Stage(int version) {
    MovieWriter w(version);
    w.SetFrameRect(0, kStageWidth * 20, 0, kStageHeight * 20);
    return w;
}

// A played movie whose scene root views it at the harness's raster scale.
struct HitStage {
    // Steps to frame 1 first, because the placed objects that At looks up exist only once the
    // frame has run. The root then gets the view matrix and scale that turn stage pixels into
    // raster units during hit tests.
    HitStage(const MovieWriter& w, int32_t quality, const MovieServices& services = MovieServices())
        : played(w, kStageWidth, kStageHeight, quality, services) {
        played.StepTo(1);
        played.root.viewMatrix = played.View();
        played.root.viewScale = quality;
    }
    // Gives null for an empty depth, which the tests assert on before they use the object.
    PlacedObject* At(int32_t depth) const { return played.movie.GetOwnObject()->ChildAtDepth(depth); }
    Affine View() const { return Affine::Of(played.root.viewMatrix); }
    // Reads one matrix entry, which is enough because the view scales both axes alike and does not
    // turn.
    double RasterPerTwip() const { return played.root.viewMatrix.GetA(); }
    PlayedMovie played;
};

// One object of the reference scene: where it is hit, what gates it, whether it shows.
struct Expected {
    // Stays null until set; in the answers null stands for a miss.
    const PlacedObject* object = nullptr;
    ReferenceShape shape;
    // Pointers into a vector owned by the test, which must be at its final size before any are
    // taken and must outlive the comparison.
    std::vector<const ReferenceShape*> gates;  // clip layers and masks over it
};

// Compares the answer at every grid point with the topmost expected object whose shape
// and gates all hold the point; returns how many points were judged.
template <typename Ask>
void ExpectTopmost(HitStage& stage, const std::vector<Expected>& objects, Ask ask, const std::string& name) {
    // The two sides use different units: ask gets stage pixels, while the reference shapes are in
    // raster units. At scale 4, pixel 80 is compared with raster position 320.
    const int32_t s = stage.played.root.viewScale;
    int32_t hits = 0, misses = 0, wrong = 0;
    for (int32_t py = 0; py < kStageHeight; py += kGridStep) {
        for (int32_t px = 0; px < kStageWidth; px += kGridStep) {
            const OutlinePoint p{double(px * s), double(py * s)};
            const PlacedObject* want = nullptr;
            bool unclear = false;
            // Objects must be listed from the bottom up. Each one that holds the point replaces
            // the one before, so the last match is the topmost.
            for (const Expected& e : objects) {
                bool in = e.shape.Contains(p);
                // Any boundary near the point makes it unclear, even that of an object covered by
                // another. This drops more points than strictly needed, but an uncertain edge can
                // never decide the expected answer.
                unclear = unclear || e.shape.NearBoundary(p, kEdgeTolerance);
                for (const ReferenceShape* g : e.gates) {
                    in = in && g->Contains(p);
                    unclear = unclear || g->NearBoundary(p, kEdgeTolerance);
                }
                if (in) want = e.object;
            }
            if (unclear) continue;
            const PlacedObject* got = ask(Point{px, py});
            (want ? hits : misses)++;
            // The counter goes up for every mismatch, but only the first five are printed, so a
            // badly broken case does not flood the log.
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << name << " at pixel " << px << "," << py << ": got depth " << (got ? got->depth : -1)
                              << ", want depth " << (want ? want->depth : -1);
        }
    }
    EXPECT_EQ(wrong, 0) << name;
    // Guards against an empty success: a case in which nearly all points were unclear, or all fell
    // on one side, fails here.
    EXPECT_GE(hits, kMinimumJudged) << name;
    EXPECT_GE(misses, kMinimumJudged) << name;
}

std::string Named(const char* name, int32_t quality) { return std::string(name) + " at scale " + std::to_string(quality); }

// ---- One shape: fills, holes, curves, strokes and transforms ------------------------------

struct ShapeCase {
    const char* name;
    ShapeSpec shape;
    Matrix placement;
    // Placed inside a sprite with this matrix (nested transforms), else on the root.
    bool inSprite;
    // Ignored unless inSprite is set.
    Matrix spritePlacement;
};

// Each shape is the one object on the stage, either directly on the root or one level down in a
// sprite. The reference gets the same outlines through the same matrices, so a difference points
// to the hit test's own handling of holes, curves, strokes or transforms.
TEST(HitTestObjects, OneShapeMatchesTheReference) {
    const ShapeCase cases[] = {
        {"filled box", {{OutlinePath::Box(400, 300, 2400, 1800)}, {}}, Matrix(), false, Matrix()},
        {"oval turned and scaled", {{OutlinePath::Oval(0, 0, 900, 500)}, {}}, Placement(1600, 1200, 30, 1.3, 1.1),
         false, Matrix()},
        {"ring: the hole misses",
         {{OutlinePath::Oval(1600, 1200, 1100, 900), OutlinePath::Oval(1600, 1200, 550, 450)}, {}},
         Matrix(), false, Matrix()},
        {"concave curved outline",
         {{OutlinePath::From(400, 400).CurveTo(1600, 2600, 2800, 400).LineTo(2800, 2200).LineTo(400, 2200).LineTo(400, 400)},
          {}},
         Matrix(), false, Matrix()},
        {"stroked open curve", {{}, {OutlinePath::From(300, 2000).CurveTo(1600, -600, 2900, 2000)}, true},
         Placement(0, 0, 0, 1, 1), false, Matrix()},
        {"filled and stroked box turned",
         {{OutlinePath::Box(-800, -500, 800, 500)}, {OutlinePath::Box(-800, -500, 800, 500)}},
         Placement(1600, 1200, -20, 1.2, 1.2), false, Matrix()},
        {"ring inside a turned, squashed sprite",
         {{OutlinePath::Oval(0, 0, 700, 700), OutlinePath::Oval(250, 0, 250, 300, false)}, {}},
         Placement(100, -50, 10), true, Placement(1600, 1200, 45, 1.6, 0.8)},
    };
    for (int32_t quality : kQualities) {
        for (const ShapeCase& c : cases) {
            MovieWriter w = Stage(8);
            DefineShape(w, 1, c.shape);
            if (c.inSprite) {
                MovieWriter inner;
                inner.Place(Place(1, 1, c.placement)).ShowFrame();
                // Character 2 is the sprite and character 1 the shape inside it, so the shape must
                // be defined in the outer movie first.
                w.DefineSprite(2, inner);
                w.Place(Place(2, 1, c.spritePlacement));
            } else {
                w.Place(Place(1, 1, c.placement));
            }
            w.ShowFrame();
            HitStage stage(w, quality);
            PlacedObject* top = stage.At(1);
            ASSERT_NE(top, nullptr) << c.name;
            // The expected answer is the shape itself, not the sprite around it: HitTestObjects
            // goes down to the object that is drawn.
            PlacedObject* shape = c.inSprite ? top->ChildAtDepth(1) : top;
            ASSERT_NE(shape, nullptr) << c.name;
            Affine map = Affine::Of(c.placement);
            // The order matters: a point goes through the shape's own placement first and then
            // through the sprite's. The origin of the ring is moved to 100, -50 before the sprite
            // turns, squashes and moves it.
            if (c.inSprite) map = map.Then(Affine::Of(c.spritePlacement));
            // The square root of the determinant is the mean scale of the map. For the box scaled
            // by 1.2 both ways it is 1.2, so the half width of 100 twips becomes 6 raster units at
            // scale 1.
            const double scale = stage.RasterPerTwip() * std::sqrt(std::fabs(map.a * map.d - map.b * map.c));
            std::vector<Expected> objects(1);
            objects[0].object = shape;
            objects[0].shape = Reference(c.shape, map.Then(stage.View()), FillRule::kEvenOdd, scale);
            ExpectTopmost(stage, objects, [&](Point p) { return stage.played.root.HitTestObjects(p); },
                          Named(c.name, quality));
        }
    }
}

// ---- Several objects: clip layers, masks, visibility, stacking ----------------------------

const ShapeSpec kLeftBox{{OutlinePath::Box(300, 300, 1900, 1900)}, {}};
// Overlaps the left box in pixels 65 to 95 across and 25 to 95 down, which is where the stacking
// order shows.
const ShapeSpec kRightBox{{OutlinePath::Box(1300, 500, 2900, 2100)}, {}};
// Covers pixels 5 to 155 by 5 to 115 and so encloses the other boxes and the oval, with a rim of
// five pixels left over for misses.
const ShapeSpec kWideBox{{OutlinePath::Box(100, 100, 3100, 2300)}, {}};
const ShapeSpec kOval{{OutlinePath::Oval(1600, 1200, 1100, 800)}, {}};
// Both outlines turn the same way: the hole is inside by the non-zero rule.
const ShapeSpec kSameWayRing{{OutlinePath::Oval(1600, 1200, 1200, 900), OutlinePath::Oval(1600, 1200, 600, 450)}, {}};

struct SceneItem {
    const ShapeSpec* shape;
    uint16_t depth;
    // Nonzero makes the item a clip layer for the depths above its own, up to and including this
    // one.
    uint16_t clipDepth = 0;
    bool hidden = false;
    // Since 0 means no mask, items have to stand at depth 1 or higher.
    uint16_t maskedBy = 0;  // depth of the object that masks this one
};

struct SceneCase {
    const char* name;
    // Chooses the rule by which a clip layer tests points, even-odd up to version 5 and non-zero
    // from 6 on; the two ring cases differ in nothing else.
    int version;
    std::vector<SceneItem> items;
};

TEST(HitTestObjects, ClipLayersMasksAndVisibilityMatchTheReference) {
    const SceneCase cases[] = {
        {"clip layer over two siblings, a third above it",
         8,
         {{&kOval, 1, 3}, {&kLeftBox, 2}, {&kRightBox, 3}, {&kLeftBox, 4, 0, false, 0}}},
        {"same-way ring as clip layer, file version 5: the plain shape test", 5, {{&kSameWayRing, 1, 2}, {&kWideBox, 2}}},
        {"same-way ring as clip layer, file version 6: the winding test", 6, {{&kSameWayRing, 1, 2}, {&kWideBox, 2}}},
        {"masked by an object", 8, {{&kWideBox, 1, 0, false, 2}, {&kOval, 2}}},
        {"masked by an invisible object", 8, {{&kWideBox, 1, 0, false, 2}, {&kOval, 2, 0, true}}},
        {"invisible objects are passed over", 8, {{&kLeftBox, 1}, {&kOval, 2, 0, true}, {&kRightBox, 3, 0, true}}},
        {"overlapping siblings: the topmost wins", 8, {{&kWideBox, 1}, {&kOval, 2}, {&kLeftBox, 3}, {&kRightBox, 4}}},
    };
    for (int32_t quality : kQualities) {
        for (const SceneCase& c : cases) {
            MovieWriter w = Stage(c.version);
            for (size_t i = 0; i < c.items.size(); i++) {
                DefineShape(w, uint16_t(i + 1), *c.items[i].shape);
                // All items use the identity placement, so one map serves for every reference
                // shape in the scene.
                w.Place(Place(uint16_t(i + 1), c.items[i].depth, Matrix(), c.items[i].clipDepth));
            }
            w.ShowFrame();
            HitStage stage(w, quality);
            const Affine map = stage.View();
            const double scale = stage.RasterPerTwip();
            // Clip layers gate by winding from version 6 on, masks always.
            const FillRule clipRule = c.version <= 5 ? FillRule::kEvenOdd : FillRule::kNonZero;
            // Sized up front because the expected objects keep pointers to its elements; growing
            // it later would leave them dangling.
            std::vector<ReferenceShape> gates(c.items.size());
            // This pass has to finish before the expected objects are built: a gate may belong to
            // a later item, as with the box at depth 1 that is masked by the oval at depth 2.
            for (size_t i = 0; i < c.items.size(); i++) {
                const SceneItem& item = c.items[i];
                PlacedObject* o = stage.At(item.depth);
                ASSERT_NE(o, nullptr) << c.name;
                // Visibility is changed on the live object after the frame has run, not in the
                // movie file.
                if (item.hidden) o->flags &= ~PlacedObject::kVisible;
                if (item.maskedBy) o->SetMask(stage.At(item.maskedBy));
                // The gate of a clip layer follows the version's rule, that of a mask the non-zero
                // rule. Gates of plain items are filled in too but nothing points to them.
                gates[i] = Reference(*item.shape, map, item.clipDepth ? clipRule : FillRule::kNonZero, scale);
            }
            std::vector<Expected> objects;
            for (size_t i = 0; i < c.items.size(); i++) {
                const SceneItem& item = c.items[i];
                const bool isMask = std::any_of(c.items.begin(), c.items.end(),
                                                [&](const SceneItem& other) { return other.maskedBy == item.depth; });
                // Clip layers, hidden objects and masks are never the answer themselves; they
                // matter only as gates for others.
                if (item.clipDepth || item.hidden || isMask) continue;
                Expected e;
                e.object = stage.At(item.depth);
                e.shape = Reference(*item.shape, map, FillRule::kEvenOdd, scale);
                for (size_t j = 0; j < c.items.size(); j++) {
                    const SceneItem& other = c.items[j];
                    // With a clip layer at depth 1 and clip depth 3, the objects at depths 2 and 3
                    // are gated and the one at depth 4 is not.
                    if (other.clipDepth && other.depth < item.depth && item.depth <= other.clipDepth)
                        e.gates.push_back(&gates[j]);
                    // A mask gates just the object that names it. Its visibility is not looked at,
                    // so a hidden mask still limits the hits.
                    if (other.depth == item.maskedBy) e.gates.push_back(&gates[j]);
                }
                objects.push_back(e);
            }
            ExpectTopmost(stage, objects, [&](Point p) { return stage.played.root.HitTestObjects(p); },
                          Named(c.name, quality));
        }
    }
}

// Calls HitTestTree directly, without the root's wrapper, so that the whole list of hits can be
// checked and not just the topmost one.
TEST(HitTestTree, CollectsEveryObjectUnderThePointInDepthOrder) {
    // Three boxes; the middle one hidden. Points in pixels, the boxes that hold them.
    const ShapeSpec* shapes[] = {&kWideBox, &kLeftBox, &kRightBox};
    // Pixel 80,60 is twip 1600,1200 and lies in all three boxes. Pixel 30,30 misses the right box,
    // 140,100 misses the left one, and 158,118 is outside even the wide box, which ends at
    // 155,115.
    const struct {
        Point pixel;
        bool ignoreVisibility;
        std::vector<uint16_t> depths;
    } cases[] = {
        {{80, 60}, false, {1, 3}},    {{80, 60}, true, {1, 2, 3}}, {{30, 30}, false, {1}},
        {{30, 30}, true, {1, 2}},     {{140, 100}, false, {1, 3}}, {{158, 118}, true, {}},
    };
    MovieWriter w = Stage(8);
    for (uint16_t i = 0; i < 3; i++) {
        DefineShape(w, uint16_t(i + 1), *shapes[i]);
        w.Place(Place(uint16_t(i + 1), uint16_t(i + 1), Matrix()));
    }
    w.ShowFrame();
    for (int32_t quality : kQualities) {
        HitStage stage(w, quality);
        stage.At(2)->flags &= ~PlacedObject::kVisible;
        SceneRoot& root = stage.played.root;
        for (const auto& c : cases) {
            std::vector<PlacedObject*> hits;
            PlacedObject* top = nullptr;
            // This call takes the point in raster units, matching the view matrix passed with it,
            // whereas HitTestObjects on the root takes stage pixels.
            const Point p{c.pixel.x * quality, c.pixel.y * quality};
            root.root.HitTestTree(&top, root.viewMatrix, nullptr, p, c.ignoreVisibility, false, &hits);
            std::vector<uint16_t> depths;
            for (PlacedObject* o : hits) depths.push_back(uint16_t(o->depth));
            EXPECT_EQ(depths, c.depths) << c.pixel.x << "," << c.pixel.y << " at scale " << quality;
            // The list runs from the bottom up, so the top object is its last entry; with no hit
            // it stays null.
            EXPECT_EQ(top, hits.empty() ? nullptr : hits.back());
        }
    }
}

// ---- Mouse targets: sprites with button handlers and buttons ------------------------------

// A sprite (id) holding one shape (id + 1).
void DefineSpriteOf(MovieWriter& w, uint16_t id, const ShapeSpec& shape) {
    // Uses up two character ids, so callers must leave id + 1 free.
    DefineShape(w, uint16_t(id + 1), shape);
    MovieWriter inner;
    inner.Place(Place(uint16_t(id + 1), 1, Matrix())).ShowFrame();
    w.DefineSprite(id, inner);
}

struct TargetItem {
    const ShapeSpec* shape;
    uint16_t depth;
    // Doubles as the choice of what gets placed: nonzero wraps the shape in a sprite carrying a
    // handler for these events.
    uint32_t events = kClipEventPress;  // 0: a plain shape, not a sprite
    uint16_t clipDepth = 0;
    bool hidden = false;
};

struct TargetCase {
    const char* name;
    std::vector<TargetItem> items;
};

// Builds sprites with handlers, plain shapes and clip layers, then expects the topmost visible
// sprite with a button event at each point. Unlike in the HitTestObjects tests the answer is the
// sprite that owns the handler, not the shape inside it.
TEST(FindMouseTarget, TheTopmostSpriteWithButtonHandlersIsTheTarget) {
    const TargetCase cases[] = {
        {"two press sprites overlap: the upper one", {{&kLeftBox, 1}, {&kRightBox, 2}}},
        {"a plain shape above does not take the mouse", {{&kLeftBox, 1}, {&kRightBox, 2, 0}}},
        {"an enter-frame handler is no button handler", {{&kLeftBox, 1, kClipEventEnterFrame}, {&kOval, 2}}},
        {"each button event makes a target",
         {{&kLeftBox, 1, kClipEventRollOver}, {&kRightBox, 2, kClipEventReleaseOutside}, {&kOval, 3, kClipEventDragOut}}},
        {"an invisible sprite is no target", {{&kWideBox, 1}, {&kOval, 2, kClipEventPress, 0, true}}},
        // The clip layer at depth 3 stands right after the range the first one masks:
        // it is walked as a button too.
        {"a clip layer right after a masked range",
         {{&kOval, 1, 0, 2}, {&kLeftBox, 2}, {&kRightBox, 3, kClipEventPress, 4}, {&kWideBox, 4, 0}}},
    };
    constexpr int kVersion = 8;
    for (int32_t quality : kQualities) {
        for (const TargetCase& c : cases) {
            MovieWriter w = Stage(kVersion);
            for (size_t i = 0; i < c.items.size(); i++) {
                const TargetItem& item = c.items[i];
                // Steps of ten leave room for the shape id that DefineSpriteOf adds: the first
                // item takes 10 and 11, the second 20 and 21.
                const uint16_t id = uint16_t(10 * (i + 1));
                if (!item.events) {
                    DefineShape(w, id, *item.shape);
                    w.Place(Place(id, item.depth, Matrix(), item.clipDepth));
                    continue;
                }
                DefineSpriteOf(w, id, *item.shape);
                w.Place(WithHandler(Place(id, item.depth, Matrix(), item.clipDepth), kVersion, item.events));
            }
            w.ShowFrame();
            HitStage stage(w, quality);
            const Affine map = stage.View();
            const double scale = stage.RasterPerTwip();
            std::vector<Expected> objects;
            // Holds a reference for every item, used both as its own shape and as a gate, and has
            // its full size before pointers to it are taken.
            std::vector<ReferenceShape> clips(c.items.size());
            for (size_t i = 0; i < c.items.size(); i++) {
                const TargetItem& item = c.items[i];
                PlacedObject* o = stage.At(item.depth);
                ASSERT_NE(o, nullptr) << c.name;
                if (item.hidden) o->flags &= ~PlacedObject::kVisible;
                // Targets and clip layers are both judged by the non-zero rule here, whatever the
                // item is.
                clips[i] = Reference(*item.shape, map, FillRule::kNonZero, scale);
            }
            for (size_t i = 0; i < c.items.size(); i++) {
                const TargetItem& item = c.items[i];
                // The mask covers bits 10 to 17, the button events. An enter-frame handler sets
                // none of them, and neither does a plain shape with no events.
                const bool handler = (item.events & 0x3fc00) != 0;
                if (!handler || item.hidden) continue;
                Expected e;
                e.object = stage.At(item.depth);
                e.shape = clips[i];
                // A clip layer is a target by its own shape; the others within the
                // masked ranges of clip layers below them.
                for (size_t j = 0; j < c.items.size() && !item.clipDepth; j++) {
                    const TargetItem& other = c.items[j];
                    // In the last case the layer at depth 1 gates depth 2 only. The layer at depth
                    // 3 is past that range and is expected over its whole shape.
                    if (other.clipDepth && other.depth < item.depth && item.depth <= other.clipDepth)
                        e.gates.push_back(&clips[j]);
                }
                objects.push_back(e);
            }
            ExpectTopmost(stage, objects, [&](Point p) { return stage.played.root.FindMouseTarget(p, 0); },
                          Named(c.name, quality));
        }
    }
}

// A first-form button: records of the up state and of the hit area, then its actions.
void DefineButton(MovieWriter& w, uint16_t id, uint16_t upId, uint16_t hitId) {
    // The up, over and down states all show upId, while hitId appears in the hit state alone, so
    // it is never drawn and just defines where the button reacts.
    constexpr uint8_t kUp = 0x01, kOverDown = 0x06, kHit = 0x08;
    w.DefineButton(id, {ButtonRecordEntry::Of(uint8_t(kUp | kOverDown), upId, 1), ButtonRecordEntry::Of(kHit, hitId, 1)},
                   {0x00});
}

// The two states use different shapes, a box and an oval. Points in one but not the other tell
// which of them the search used.
TEST(FindMouseTarget, AButtonIsHitByItsHitAreaNotItsUpState) {
    for (int32_t quality : kQualities) {
        MovieWriter w = Stage(6);
        DefineShape(w, 1, kLeftBox);
        DefineShape(w, 2, kOval);
        DefineButton(w, 3, 1, 2);
        w.Place(Place(3, 1, Placement(200, 100, 0, 0.9, 0.9)));
        w.ShowFrame();
        HitStage stage(w, quality);
        PlacedObject* button = stage.At(1);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->character->kind, kKindButton);
        std::vector<Expected> objects(1);
        objects[0].object = button;
        const Affine map = Affine::Of(button->matrix).Then(stage.View());
        // The scale leaves out the placement's factor of 0.9. It sets nothing but the half width
        // of strokes, and the oval has none.
        objects[0].shape = Reference(kOval, map, FillRule::kEvenOdd, stage.RasterPerTwip());
        ExpectTopmost(stage, objects, [&](Point p) { return stage.played.root.FindMouseTarget(p, 0); },
                      Named("button hit area", quality));
    }
}

// What the script engine answers of clips: a handler method of one event index and
// the object a "hitArea" property names.
class ScriptedClips : public MoviePlayerHooks {
public:
    bool HasHandlerMethod(Timeline&, int index) const override { return index == handlerIndex; }
    PlacedObject* GetHitArea(Timeline&) const override { return hitArea; }
    // The default of -1 matches no event index, so no handler method is reported until a test sets
    // one.
    int handlerIndex = -1;
    PlacedObject* hitArea = nullptr;
};

TEST(FindMouseTarget, ASpriteWithAHitAreaIsHitWhereItsHitAreaStands) {
    constexpr int kVersion = 8;
    for (int32_t quality : kQualities) {
        ScriptedClips player;
        MovieServices services;
        services.player = &player;
        MovieWriter w = Stage(kVersion);
        DefineSpriteOf(w, 1, kLeftBox);
        // Ids 1 and 2 belong to the sprite and its shape, so the hit area takes 3.
        DefineShape(w, 3, kRightBox);
        w.Place(WithHandler(Place(1, 1, Matrix()), kVersion, kClipEventPress));
        w.Place(Place(3, 2, Placement(100, 200, 10)));
        w.ShowFrame();
        HitStage stage(w, quality, services);
        PlacedObject* area = stage.At(2);
        ASSERT_NE(area, nullptr);
        area->flags &= ~PlacedObject::kVisible;  // a hidden hit area still counts
        // Can be set only now, because the object comes into being when the stage plays its first
        // frame. The hooks keep the pointer, so it must not be used after the stage is gone.
        player.hitArea = area;
        std::vector<Expected> objects(1);
        // The sprite is the expected target, though the shape tested is the hit area's: points in
        // the left box outside the hit area must miss.
        objects[0].object = stage.At(1);
        // The hit area is taken through its own placement, not the sprite's, and by the non-zero
        // rule.
        objects[0].shape = Reference(kRightBox, Affine::Of(area->matrix).Then(stage.View()), FillRule::kNonZero,
                                     stage.RasterPerTwip());
        ExpectTopmost(stage, objects, [&](Point p) { return stage.played.root.FindMouseTarget(p, 0); },
                      Named("hit area", quality));
    }
}

TEST(HandlesMouseEvents, ScriptHandlerMethodsOfButtonEventsCount) {
    // Runs one past the button range of 10 to 17, so both neighbours, 9 and 18, are checked as not
    // counting.
    for (int index = 0; index <= 18; index++) {
        ScriptedClips player;
        player.handlerIndex = index;
        MovieServices services;
        services.player = &player;
        MovieWriter w = Stage(8);
        DefineSpriteOf(w, 1, kOval);
        // Placed without clip actions, which leaves the script hook as the sole source of a
        // handler.
        w.Place(Place(1, 1, Matrix()));
        w.ShowFrame();
        HitStage stage(w, 1, services);
        PlacedObject* o = stage.At(1);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->HandlesMouseEvents(), index >= 10 && index <= 17) << "event index " << index;
    }
}

// Checks the file's own handlers, with no script hooks set. A key press counts as a button event,
// whereas mouse down, enter frame and load do not; the last row is a plain shape.
TEST(HandlesMouseEvents, OnlySpritesWithButtonEventHandlers) {
    const struct {
        uint32_t events;
        bool sprite;
        bool handles;
    } cases[] = {
        {kClipEventPress, true, true},          {kClipEventRelease, true, true},
        {kClipEventReleaseOutside, true, true}, {kClipEventRollOver, true, true},
        {kClipEventRollOut, true, true},        {kClipEventDragOver, true, true},
        {kClipEventDragOut, true, true},        {kClipEventKeyPress, true, true},
        {kClipEventMouseDown, true, false},     {kClipEventEnterFrame, true, false},
        {kClipEventLoad, true, false},          {0, false, false},
    };
    constexpr int kVersion = 8;
    for (const auto& c : cases) {
        MovieWriter w = Stage(kVersion);
        if (c.sprite) {
            DefineSpriteOf(w, 1, kOval);
            w.Place(WithHandler(Place(1, 1, Matrix()), kVersion, c.events));
        } else {
            DefineShape(w, 1, kOval);
            w.Place(Place(1, 1, Matrix()));
        }
        w.ShowFrame();
        HitStage stage(w, 1);
        PlacedObject* o = stage.At(1);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->HandlesMouseEvents(), c.handles) << "events 0x" << std::hex << c.events;
    }
}

// ---- Edit texts: the text engine's seam ---------------------------------------------------

// Fields of one flag word; the layout holds the stage pixels left of a column.
class FieldHooks : public MovieTextHooks {
public:
    // In stage pixels, not raster units; HitTestText compares it directly with the point it is
    // given.
    static constexpr int32_t kLayoutEndX = 60;
    explicit FieldHooks(uint32_t flags) : flags(flags) {}
    // The address of the token serves as an opaque handle. It is only compared, never read
    // through, to show that later calls come back with the same field.
    void* CreateTextField(PlacedObject&) override { return &fieldToken; }
    uint32_t FieldFlags(void*) override { return flags; }
    // The row is ignored, so the layout is a half plane that differs clearly from the field's
    // bounds.
    bool HitTestText(void* field, Point pixels) override { return field == &fieldToken && pixels.x < kLayoutEndX; }
    void HandleMouse(void* field, Point point, int mode) override {
        if (field == &fieldToken) calls.push_back({point.x, point.y, mode});
    }
    struct Call {
        int32_t x, y;
        int mode;
    };
    std::vector<Call> calls;

private:
    uint32_t flags;
    int fieldToken = 0;
};

// In twips: pixels 20 to 130 across and 15 to 75 down, before any placement.
const Rect kFieldBounds = Rect::FromPoints(400, 300, 2600, 1500);

// Writes the smallest edit text the tests need: id, bounds and an empty flag word. BeginTag and
// EndTag must pair up around the fields.
void DefineEditText(MovieWriter& w, uint16_t id) {
    TagWriter& t = w.BeginTag(kTagCodeEditText);
    t.WriteU16(id);
    MovieWriter::WriteRect(t, kFieldBounds);
    t.WriteU16(0);  // no text-field flags of the file's own
    w.EndTag();
}

// Runs the same turned and scaled field with and without the layout flag. The flag, which comes
// from the hooks and not from the file, decides whether the bounds or HitTestText give the answer.
TEST(FindMouseTarget, EditTextsByTheirBoundsOrByTheirTextLayout) {
    constexpr uint32_t kByLayout = 0x1000;
    const Matrix placement = Placement(150, 250, 15, 1.2, 0.9);
    for (uint32_t flags : {0u, kByLayout}) {
        for (int32_t quality : kQualities) {
            FieldHooks hooks(flags);
            MovieServices services;
            services.text = &hooks;
            MovieWriter w = Stage(8);
            DefineEditText(w, 1);
            w.Place(Place(1, 1, placement));
            w.ShowFrame();
            HitStage stage(w, quality, services);
            const int32_t s = quality;
            PlacedObject* field = stage.At(1);
            ASSERT_NE(field, nullptr);
            // Without a field handle the hooks would not be asked about this object, and the cases
            // could not be told apart.
            ASSERT_NE(field->Extra().textField, nullptr);
            std::vector<Expected> objects(1);
            objects[0].object = field;
            if (flags & kByLayout) {
                const int32_t end = FieldHooks::kLayoutEndX * s;
                // A strip from the left stage edge to column 60, which is 240 raster units at
                // scale 4. It is tall enough that its upper and lower ends never come near a
                // sampled point, and it leaves out the placement because the hook sees stage
                // pixels.
                objects[0].shape.fills = {{{0, -1e6}, {double(end), -1e6}, {double(end), 1e6}, {0, 1e6}}};
            } else {
                const OutlinePath box = OutlinePath::Box(kFieldBounds.xmin, kFieldBounds.ymin, kFieldBounds.xmax,
                                                         kFieldBounds.ymax);
                // The corners are carried through the placement, so the reference is the turned
                // box itself and not the upright rectangle around it.
                objects[0].shape.fills = {Flatten(box, Affine::Of(placement).Then(stage.View()))};
            }
            ExpectTopmost(stage, objects, [&](Point p) { return stage.played.root.FindMouseTarget(p, 0); },
                          Named(flags ? "field by its layout" : "field by its bounds", quality));
        }
    }
}

TEST(ForwardTextMouse, PassesPressAndReleaseToTheFieldAndInvalidates) {
    FieldHooks hooks(0);
    MovieServices services;
    services.text = &hooks;
    MovieWriter w = Stage(8);
    DefineEditText(w, 1);
    w.Place(Place(1, 1, Matrix()));
    w.ShowFrame();
    PlayedMovie played(w, kStageWidth, kStageHeight, 1, services);
    played.StepTo(1);
    PlacedObject* field = played.movie.GetOwnObject()->ChildAtDepth(1);
    ASSERT_NE(field, nullptr);
    const struct {
        Point point;
        bool pressed;
        int mode;
    } cases[] = {{{30, 40}, true, 0}, {{31, 41}, false, 3}};
    for (const auto& c : cases) {
        // Clears the flag and the recorded calls first, so that the checks below see the effect of
        // this one call. Without this the release would pass on what the press had left behind.
        field->flags &= ~PlacedObject::kChanged;
        hooks.calls.clear();
        // The point is expected to arrive unchanged. A press is passed on as mode 0 and a release
        // as mode 3.
        field->ForwardTextMouse(c.point, c.pressed);
        ASSERT_EQ(hooks.calls.size(), 1u);
        EXPECT_EQ(hooks.calls[0].x, c.point.x);
        EXPECT_EQ(hooks.calls[0].y, c.point.y);
        EXPECT_EQ(hooks.calls[0].mode, c.mode);
        EXPECT_NE(field->flags & PlacedObject::kChanged, 0u);
    }
}

TEST(FindMouseTarget, NothingOutsideTheStage) {
    MovieWriter w = Stage(8);
    DefineSpriteOf(w, 1, kWideBox);
    // Doubling the width and moving left by 1000 twips puts the box at -800 to 5200 twips, or
    // pixels -40 to 260, so it extends past both sides of the stage.
    w.Place(WithHandler(Place(1, 1, Placement(-1000, 0, 0, 2, 1)), 8, kClipEventPress));
    w.ShowFrame();
    for (int32_t quality : kQualities) {
        HitStage stage(w, quality);
        SceneRoot& root = stage.played.root;
        RenderTarget* target = root.StageTarget();
        ASSERT_NE(target, nullptr);
        // The bounds are in raster units, hence the factor of the scale; they are the limit that
        // FindMouseTarget is checked against below.
        target->bounds = Rect::Of(0, kStageWidth * quality, 0, kStageHeight * quality);
        // The sprite reaches left of the stage: inside it is the target, outside nothing is.
        EXPECT_EQ(root.FindMouseTarget(Point{10, 20}, 0), stage.At(1)) << quality;
        EXPECT_EQ(root.FindMouseTarget(Point{-10, 20}, 0), nullptr) << quality;
        // HitTestObjects is not limited to the stage: the same point still finds the shape inside
        // the sprite.
        EXPECT_EQ(root.HitTestObjects(Point{-10, 20}), stage.At(1)->ChildAtDepth(1)) << quality;
    }
}

}  // namespace
