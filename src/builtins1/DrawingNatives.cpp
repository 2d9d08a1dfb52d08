/*
 * Carries out the script drawing calls of a movie clip, along with its scale grid and the creation
 * of empty clips. The dispatcher finds the placed object behind the this value and serves the
 * calls that need no drawing. For the others it gets the object's drawing list, made on first use,
 * and turns the script arguments into twips, flags and matrices for it. What the arguments mean
 * depends on the running version, with fractions, extra line options and longer gradients from
 * version 8. A call whose required arguments can't be read is dropped before it reaches the list.
 */
#include "builtins1/DrawingNatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "builtins1/BitmapDataNatives.h"
#include "builtins1/BitmapSource.h"
#include "builtins1/GeometryObjects.h"
#include "builtins1/MovieClipNatives.h"
#include "foundation/Matrix.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "movie/BitmapInstance.h"
#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/ScaleGridState.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptRuntime.h"

namespace {

constexpr double kDefaultAlpha = 100;
constexpr int32_t kFirstFloatVersion = 8;
constexpr int32_t kFlagsVersion = 9;
constexpr int32_t kOldMaxStops = 8;
constexpr int32_t kMaxStops = 16;
// The gradient square is 32768 twips, 1638.4 pixels, wide.
constexpr double kGradientSquarePixels = 1638.4;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kFixedOne = 65536.0;
constexpr int32_t kMaxFocal = 255;
constexpr int32_t kEmptyClipArguments = 2;  // name and depth
constexpr uint32_t kLinePixelHinting = 0x1;
constexpr uint32_t kLineJoinBevel = 0x10;
constexpr uint32_t kLineJoinMiter = 0x20;
constexpr int32_t kDefaultMiterLimit = 0x300;  // 3.0 in 8.8
constexpr double kMiterUnit = 256.0;

struct NamedFlag {
    const char* name;
    uint32_t flag;
};
// "none" is the two other bits together. A name not in the table, such as "normal", gives 0.
constexpr NamedFlag kScaleModes[] = {{"vertical", 0x2}, {"horizontal", 0x4}, {"none", 0x6}};
constexpr NamedFlag kCaps[] = {{"none", 0x140}, {"square", 0x280}};

bool IsFloatVersion(const NativeCall& call) { return call.RunningVersion() >= kFirstFloatVersion; }

double ToNumber(NativeCall& call, const ScriptValue& v) { return call.player->script.ToNumber(v); }
int32_t ToInt32(NativeCall& call, const ScriptValue& v) { return call.player->script.ToInt32(v); }
// Stricter than HasArg: an argument passed as undefined counts as absent. ArgAlpha tests HasArg
// alone, so there an explicit undefined is converted instead of becoming 100.
bool Given(const NativeCall& call, int32_t i) { return call.HasArg(i) && !call.argv[i].IsUndefined(); }

// Alpha in percent: a truncated integer before the float version, the number from it on.
double ArgAlpha(NativeCall& call, int32_t i) {
    if (!call.HasArg(i)) return kDefaultAlpha;
    return IsFloatVersion(call) ? ToNumber(call, call.argv[i]) : double(ToInt32(call, call.argv[i]));
}

// Reads argv[i] unchecked; the dispatcher compares argc before calling it.
int32_t ArgTwips(NativeCall& call, int32_t i) { return PixelsToTwips(ToNumber(call, call.argv[i])); }

// True when argument i gives exactly this text.
bool ArgTextIs(NativeCall& call, int32_t i, const char* text) {
    if (!call.HasArg(i)) return false;
    // The text is a new allocation owned here, so it is freed whether or not it matches.
    char* given = call.NewArgText(i);
    bool same = given && std::strcmp(given, text) == 0;
    FreeText(given);
    return same;
}

template <size_t N>
uint32_t ArgNamedFlag(NativeCall& call, int32_t i, const NamedFlag (&names)[N]) {
    for (const NamedFlag& n : names) {
        if (ArgTextIs(call, i, n.name)) return n.flag;
    }
    return 0;
}

// Null both for a this value that is no clip and for a clip without an object of its own; either
// way the dispatcher does nothing.
PlacedObject* ThisObject(NativeCall& call) {
    Timeline* clip = call.player->ClipOfValue(call.thisValue);
    return clip ? clip->GetOwnObject() : nullptr;
}

DrawingList* DrawingOf(NativeCall& call, PlacedObject* object) {
    if (!object->drawing) {
        // The object owns the list through its smart pointer. When the allocation fails the
        // pointer stays null, the player's out-of-memory state is raised and the caller must stop.
        object->drawing.reset(new (std::nothrow) DrawingList(object));
        if (!object->drawing) call.player->outOfMemory.Raise();
    }
    return object->drawing.get();
}

// A member read through the prototype chain; false when it is not there.
bool Member(NativeCall& call, ActionObject* object, const char* name, ScriptValue* out) {
    return call.player->script.GetMemberByText(object, name, out) && !out->IsUndefined();
}

// Stops at the first member that is missing or undefined, so out may be partly filled on failure.
// GradientMatrix can still reuse one array for its three attempts, since each writes it from index
// 0 and uses it only when complete.
bool Numbers(NativeCall& call, ActionObject* object, const char* const* names, int32_t n, double* out,
             bool numericOnly) {
    for (int32_t i = 0; i < n; i++) {
        ScriptValue v;
        if (!Member(call, object, names[i], &v) || (numericOnly && !v.IsNumber())) return false;
        out[i] = ToNumber(call, v);
    }
    return true;
}

// The linear part from doubles, in the player's matrix form.
void SetLinear(Matrix* m, bool floatForm, double a, double b, double c, double d) {
    m->SetIdentityForm(floatForm);
    m->SetFromDoubles(a, b, c, d, 0, 0);
}

// The three forms a gradient matrix may take; false when none is complete.
bool GradientMatrix(NativeCall& call, const ScriptValue& value, Matrix* out) {
    ActionObject* object = value.ResolveObject();
    if (!object) return false;
    const bool floatForm = call.player->globals.UsesFloatMatrices();
    static const char* const kMatrix[] = {"a", "b", "c", "d", "tx", "ty"};
    double v[6];
    // Strict about numbers, and tried first. The oldest form also has a, b and d, but without tx
    // and ty it falls through to the later attempts.
    if (Numbers(call, object, kMatrix, 6, v, true)) {
        SetLinear(out, floatForm, v[0], v[1], v[2], v[3]);
        out->tx = PixelsToTwips(v[4]);
        out->ty = PixelsToTwips(v[5]);
        return true;
    }
    ScriptValue type;
    static const char* const kBox[] = {"x", "y", "w", "h", "r"};
    if (Member(call, object, "matrixType", &type) && type.IsString()) {
        char* text = call.player->script.ValueToCString(type);
        bool box = text && std::strcmp(text, "box") == 0;
        FreeText(text);
        if (box && Numbers(call, object, kBox, 5, v, false)) {
            // The gradient is defined on a fixed square, so the box size becomes a scale: a width
            // of 819.2 gives 0.5.
            double sx = v[2] / kGradientSquarePixels, sy = v[3] / kGradientSquarePixels;
            if (floatForm) {
                double cs = std::cos(v[4]), sn = std::sin(v[4]);
                // Scaling comes first and rotation second, as in the fixed-point branch, so the
                // box is stretched along its own axes before it turns.
                SetLinear(out, true, sx * cs, sx * sn, -sy * sn, sy * cs);
            } else {
                // The fixed-point form takes scales and degrees in 16.16: a scale of 0.5 becomes
                // 32768, and r, given in radians, is converted to degrees first.
                Matrix scale, rotation;
                scale.SetScale(DoubleToInt32(TruncateToInteger(sx * kFixedOne)),
                               DoubleToInt32(TruncateToInteger(sy * kFixedOne)));
                rotation.SetRotation(DoubleToInt32(TruncateToInteger(v[4] * kDegreesPerRadian * kFixedOne)));
                Matrix::Concat(scale, rotation, out);
            }
            // The gradient square is centred on the origin, so the translation is the middle of
            // the box: x 10 with w 100 gives 60 pixels.
            out->tx = PixelsToTwips(v[0] + v[2] / 2);
            out->ty = PixelsToTwips(v[1] + v[3] / 2);
            return true;
        }
    }
    // The last form names its linear part a, b, d, e and its translation g, h. The linear values
    // are sizes in pixels, so 1638.4 becomes a scale of 1. Members are converted to numbers here,
    // not required to be numbers.
    static const char* const kOld[] = {"a", "b", "d", "e", "g", "h"};
    if (!Numbers(call, object, kOld, 6, v, false)) return false;
    if (floatForm) {
        SetLinear(out, true, v[0] / kGradientSquarePixels, v[1] / kGradientSquarePixels,
                  v[2] / kGradientSquarePixels, v[3] / kGradientSquarePixels);
    } else {
        *out = Matrix();
        // The four words are filled in the order of the names read, so v[2], read from "d", goes
        // to c and v[3], read from "e", to d.
        int32_t* words[4] = {&out->a, &out->b, &out->c, &out->d};
        for (int i = 0; i < 4; i++) *words[i] = DoubleToInt32(TruncateToInteger(v[i] * kFixedOne / kGradientSquarePixels));
    }
    out->tx = PixelsToTwips(v[4]);
    out->ty = PixelsToTwips(v[5]);
    return true;
}

// Room for the largest number of stops in any version; ReadGradient caps count before it fills the
// arrays. The zero defaults are what the list gets for options not given.
struct GradientArgs {
    bool linear = true;
    int32_t count = 0;
    uint32_t colours[kMaxStops] = {};
    double alphas[kMaxStops] = {};
    int32_t ratios[kMaxStops] = {};
    Matrix matrix;
    int32_t packed = 0;
};

// One stop value: before the float version a number is truncated and anything else is 0.
double StopValue(NativeCall& call, ActionObject* array, int32_t i, bool alpha) {
    ScriptValue v;
    if (!array->GetElement(i, &v)) v.SetUndefined();
    if (!IsFloatVersion(call)) return v.IsNumber() ? TruncateToInteger(v.GetNumber()) : 0;
    return alpha ? ToNumber(call, v) : double(ToInt32(call, v));
}

bool ReadGradient(NativeCall& call, GradientArgs* g) {
    const bool floatVersion = IsFloatVersion(call);
    if (!Given(call, 0)) return false;
    // Before version 8 exactly five arguments are accepted; from it on, up to three options may
    // follow.
    if (!(call.argc == 5 || (floatVersion && call.argc >= 5 && call.argc <= 8))) return false;
    if (ArgTextIs(call, 0, "linear")) g->linear = true;
    else if (ArgTextIs(call, 0, "radial")) g->linear = false;
    else return false;
    ActionObject* lists[3];
    int32_t n = -1;
    for (int i = 0; i < 3; i++) {
        lists[i] = call.argv[1 + i].IsObject() ? call.argv[1 + i].GetObject() : nullptr;
        if (!lists[i]) return false;
        // The three lists must be equally long. n starts at -1 so that the first length is taken
        // without a comparison.
        int32_t length = lists[i]->GetLength();
        if (n >= 0 && length != n) return false;
        n = length;
    }
    // Stops beyond the cap are dropped, not refused: ten stops give 8 in version 7 and 10 in
    // version 8.
    g->count = std::min(std::max(n, 0), floatVersion ? kMaxStops : kOldMaxStops);
    for (int32_t i = 0; i < g->count; i++) {
        g->colours[i] = uint32_t(DoubleToInt32(StopValue(call, lists[0], i, false)));
        g->alphas[i] = StopValue(call, lists[1], i, true);
        g->ratios[i] = DoubleToInt32(StopValue(call, lists[2], i, false));
    }
    if (!GradientMatrix(call, call.argv[4], &g->matrix)) return false;
    // Any other text, or none, leaves the spread bits at 0. These tests need no version check,
    // because older versions got past the count check with five arguments only.
    if (ArgTextIs(call, 5, "reflect")) g->packed = DrawingList::kPackedReflect;
    else if (ArgTextIs(call, 5, "repeat")) g->packed = DrawingList::kPackedRepeat;
    if (ArgTextIs(call, 6, "linearRGB")) g->packed |= DrawingList::kPackedLinearRgb;
    if (!g->linear && call.argc == 8) {
        // Maps -1 to 1 onto -255 to 255, so 0.5 gives 127 and 2 is clamped to 255. NaN must be
        // replaced before the clamp, which would pass it through to a cast with no defined result.
        double focal = TruncateToInteger(ToNumber(call, call.argv[7]) * kMaxFocal);
        if (std::isnan(focal)) focal = 0;
        int32_t ratio = int32_t(std::clamp(focal, double(-kMaxFocal), double(kMaxFocal)));
        // The mask keeps the high bits of a negative ratio from overwriting the spread and
        // colour-space bits.
        g->packed |= ratio & DrawingList::kPackedFocalMask;
    }
    return true;
}

void LineStyle(NativeCall& call, DrawingList* list) {
    // A missing or undefined thickness means no line. The call still reaches the list, so that it
    // can end the current line style.
    bool noLine = !Given(call, 0);
    double thickness = noLine ? 0 : ToNumber(call, call.argv[0]);
    uint32_t rgb = uint32_t(call.HasArg(1) ? ToInt32(call, call.argv[1]) : 0);
    double alpha = ArgAlpha(call, 2);
    uint32_t flags = 0;
    int32_t miter = 0;
    if (IsFloatVersion(call)) {
        if (call.HasArg(3) && call.player->script.ToBoolean(call.argv[3])) flags |= kLinePixelHinting;
        flags |= ArgNamedFlag(call, 4, kScaleModes) | ArgNamedFlag(call, 5, kCaps);
        if (ArgTextIs(call, 6, "bevel")) flags |= kLineJoinBevel;
        if (ArgTextIs(call, 6, "miter")) {
            flags |= kLineJoinMiter;
            miter = kDefaultMiterLimit;
        }
        // An explicit limit replaces the default of 3 whatever the join is: 2.5 becomes 640 in
        // 8.8.
        if (call.HasArg(7)) miter = DoubleToInt32(TruncateToInteger(ToNumber(call, call.argv[7]) * kMiterUnit));
    }
    list->LineStyle(thickness, rgb, alpha, noLine, flags, miter);
}

void GetScaleGrid(NativeCall& call, PlacedObject* object) {
    const Rect& grid = object->Extra().scalingGrid;
    if (grid.IsEmpty()) return;
    // Integer division drops part pixels, so 30 twips read as 1. Width and height are divided
    // after the subtraction, not taken from rounded edges.
    auto pixels = [](int32_t twips) { return double(twips / kTwipsPerPixel); };
    NewRectangleObject(call, pixels(grid.xmin), pixels(grid.ymin), pixels(grid.xmax - grid.xmin),
                       pixels(grid.ymax - grid.ymin), &call.result);
}

void SetScaleGrid(NativeCall& call, PlacedObject* object) {
    Rect grid;
    // The grid stays empty, and is stored as such, unless there is exactly one argument with all
    // four members. That is how script removes a grid.
    grid.SetEmpty();
    ActionObject* rect = call.argc == 1 ? call.argv[0].ResolveObject() : nullptr;
    static const char* const kNames[] = {"x", "y", "width", "height"};
    double v[4];
    if (rect && Numbers(call, rect, kNames, 4, v, false)) {
        int32_t t[4];
        // Values are cut to whole pixels before the change to twips: 10.9 becomes 10, then 200.
        for (int i = 0; i < 4; i++) t[i] = PixelsToTwips(double(DoubleToInt32(TruncateToInteger(v[i]))));
        // Rect takes both x edges, then both y edges: x 10 with width 20 gives 200 and 600.
        grid = Rect{t[0], t[0] + t[2], t[1], t[1] + t[3]};
    }
    object->SetScalingGrid(grid);
    ScaleGridState state;
    // The result tells whether the stored grid can be worked out for this object under an identity
    // matrix, so it has to follow SetScalingGrid. The computed state itself is dropped.
    call.result.SetBoolean(ScaleGridState::Compute(object, Matrix(), &state));
    object->Invalidate(PlacedObject::kChanged);
    if (object->GetFileVersion() >= kFlagsVersion) object->flags |= PlacedObject::kScriptChanged;
}

// beginBitmapFill(bitmap, matrix, repeat, smoothing): the matrix (pixels, default the
// identity) becomes one from bitmap pixels to twips.
void BeginBitmapFill(NativeCall& call, DrawingList* list) {
    BitmapData* data = call.HasArg(0) ? ScriptBitmapDataOf(call.argv[0]) : nullptr;
    // The sources are tried in turn: script bitmap data, the bitmap an object shows, then a bitmap
    // definition. This local lives to the end of the function, past the point where the view is
    // made from its data.
    const HeldBitmap shown(call.HasArg(0) && !data ? ShownBitmapOf(call, call.argv[0]) : nullptr);
    if (shown.Get()) data = shown.Get();
    const Definition* bitmap = call.HasArg(0) && !data ? FindScriptBitmap(call, call.argv[0]) : nullptr;
    if (!bitmap && !(data && data->IsValid())) return;
    Matrix m;
    m.SetIdentityForm(call.player->globals.UsesFloatMatrices());
    // No matrix means the identity, but one that can't be read cancels the fill.
    if (Given(call, 1) && !call.player->globals.MatrixFromObject(call.argv[1], &m)) return;
    // The object's translation is read in twips already; its linear part maps pixels.
    const double a = m.GetA(), b = m.GetB(), c = m.GetC(), d = m.GetD();
    // With the identity, a becomes 20, so one bitmap pixel covers one pixel of the clip.
    m.SetA(a * kTwipsPerPixel);
    m.SetB(b * kTwipsPerPixel);
    m.SetC(c * kTwipsPerPixel);
    m.SetD(d * kTwipsPerPixel);
    // Repeat is on and smoothing off by default, and an explicit undefined gives the same
    // defaults.
    const bool repeat = !Given(call, 2) || call.player->script.ToBoolean(call.argv[2]);
    const bool smoothing = Given(call, 3) && call.player->script.ToBoolean(call.argv[3]);
    if (!data) return list->BeginBitmapFill(bitmap, m, repeat, smoothing);
    // A script bitmap is held, and redraws the clip when it changes, for as long as the
    // fill is in the list.
    auto* view = new (std::nothrow) BitmapDataView(data, list->owner);
    if (!view) return call.player->outOfMemory.Raise();
    list->BeginBitmapFill(view, m, repeat, smoothing);
}

// The attach routine with the movie's empty clip: a name and a depth, no init object.
void CreateEmptyClip(NativeCall& call) {
    Timeline* clip = call.player->ClipOfValue(call.thisValue);
    if (!clip) return;
    const int32_t given = call.argc;
    // A third argument would be taken as an init object, so the count is cut to two for the call
    // and restored for the caller. A smaller count stays as it is.
    call.argc = std::min(given, kEmptyClipArguments);
    PlaceClipFromScript(call, *clip, nullptr, 0);
    call.argc = given;
}

}  // namespace

void DrawingDispatcher(NativeCall& call) {
    PlacedObject* object = ThisObject(call);
    if (!object) return;
    // These three return before DrawingOf, so using them never gives the object a drawing list.
    switch (call.methodIndex) {
        case kDrawingGetScaleGrid: GetScaleGrid(call, object); return;
        case kDrawingSetScaleGrid: SetScaleGrid(call, object); return;
        case kDrawingCreateEmptyClip: CreateEmptyClip(call); return;
        default: break;
    }
    DrawingList* list = DrawingOf(call, object);
    if (!list) return;
    switch (call.methodIndex) {
        case kDrawingBeginFill: {
            bool noFill = !Given(call, 0);
            uint32_t rgb = noFill ? 0 : uint32_t(ToInt32(call, call.argv[0]));
            // A missing colour is passed on as "no fill" instead of being ignored, unlike the
            // moves and lines below, which are skipped when coordinates are missing.
            list->BeginFill(rgb, ArgAlpha(call, 1), noFill);
            break;
        }
        case kDrawingBeginGradientFill:
        // Both gradient calls read the same arguments; the extra flag alone sends the result to
        // the line instead of the fill.
        case kDrawingLineGradientStyle: {
            GradientArgs g;
            const int32_t extra = call.methodIndex == kDrawingLineGradientStyle ? DrawingList::kGradientForLine : 0;
            if (ReadGradient(call, &g))
                list->BeginGradientFill(g.linear, g.count, g.colours, g.alphas, g.ratios, g.matrix, g.packed, extra);
            break;
        }
        case kDrawingMoveTo:
            if (call.argc >= 2) list->MoveTo(ArgTwips(call, 0), ArgTwips(call, 1));
            break;
        case kDrawingLineTo:
            if (call.argc >= 2) list->LineTo(ArgTwips(call, 0), ArgTwips(call, 1));
            break;
        case kDrawingCurveTo:
            if (call.argc >= 4) list->CurveTo(ArgTwips(call, 0), ArgTwips(call, 1), ArgTwips(call, 2), ArgTwips(call, 3));
            break;
        case kDrawingLineStyle: LineStyle(call, list); break;
        case kDrawingEndFill: list->EndFill(); break;
        case kDrawingBeginBitmapFill: BeginBitmapFill(call, list); break;
        case kDrawingClear: list->Clear(true); break;
        default: break;
    }
}
