/*
 * Gives scripts their BitmapData class: construction, loadBitmap, and the methods and properties
 * that work on pixels. BitmapDataDispatcher picks a helper by method index; the helper turns
 * script arguments into native rectangles, points, colours or draw settings and leaves the pixel
 * work to BitmapData or the drawing functions. A script object holds its bitmap as a pointer in
 * its native data word together with one counted reference, which Attach stores,
 * ScriptBitmapDataOf reads back and the finalizer releases. Outcomes travel through call.result,
 * where the dispatcher puts a preset code that helpers replace when they have an answer of their
 * own.
 */
#include "builtins1/BitmapDataNatives.h"
#include "builtins1/BitmapFilterMethods.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "builtins1/BitmapSource.h"
#include "builtins1/ColorTransformNatives.h"
#include "builtins1/DisplayPropertyNatives.h"
#include "builtins1/GeometryObjects.h"
#include "foundation/ColorTransform.h"
#include "foundation/TextHelpers.h"
#include "movie/BitmapDrawing.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "render/BitmapData.h"
#include "render/PixelArithmetic.h"
#include "render/PixelBuffer.h"
#include "render/RasterHost.h"
#include "render/RenderTarget.h"

// Attach casts the pointer to uint32_t and ScriptBitmapDataOf casts it back, so a build with wider
// pointers has to stop here instead of cutting addresses short.
static_assert(sizeof(BitmapData*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

constexpr uint8_t kKind = ActionObject::kKindBitmapData;
constexpr uint32_t kDefaultFill = 0xFFFFFFFF;
constexpr uint32_t kAllColours = BitmapData::kRed | BitmapData::kGreen | BitmapData::kBlue;
constexpr int32_t kMaxOctaves = 30;
constexpr int32_t kMaxMultiplier = 256;
constexpr int32_t kPremultipliedThresholdVersion = 9;
// The position in this table is the operation number handed to BitmapData::Threshold, so the order
// must match what that method expects.
const char* const kThresholdOperations[] = {"<", ">", "==", "!=", "<=", ">="};

// Finalizer installed by Attach: it gives back the reference the object took over. A zero data
// word means there is nothing to release.
void ReleaseBitmap(ActionObject*, uint32_t data) {
    if (auto* bitmap = reinterpret_cast<BitmapData*>(uintptr_t(data))) bitmap->Release(nullptr);
}

BitmapData* BitmapOf(const ScriptValue& value) { return ScriptBitmapDataOf(value); }

// Gives the object the bitmap (it takes the one reference); false leaves it to the caller.
bool Attach(NativeCall& call, ActionObject* object, BitmapData* bitmap) {
    // The kind is set only after both calls succeed, because ScriptBitmapDataOf looks at the kind
    // before it reads the data word as a bitmap pointer. On failure the caller still owns the
    // reference and must release it.
    if (!object->SetNativeData(uint32_t(uintptr_t(bitmap))) || !object->SetNativeFinalizer(ReleaseBitmap)) {
        call.player->outOfMemory.Raise();
        return false;
    }
    object->SetKind(kKind);
    return true;
}

// A new object with `proto` as its prototype, holding the bitmap; undefined without one.
void ResultBitmap(NativeCall& call, ActionObject* proto, BitmapData* bitmap) {
    // This function owns the reference passed in: it ends up with the new object or is released on
    // each failing path. A null bitmap or a failure leaves call.result as the caller set it.
    if (!bitmap) return;
    ActionObject* object = call.player->globals.NewScriptObject(0);
    if (!object) {
        bitmap->Release(nullptr);
        return;
    }
    if (proto) {
        ScriptValue p;
        p.SetObjectPointer(proto);
        object->SetProto(p, 0);
    }
    if (!Attach(call, object, bitmap)) {
        bitmap->Release(nullptr);
        return;
    }
    call.result.SetObjectPointer(object);
}

// Fills in the object being constructed instead of making a new one. Failure shows as an undefined
// this value: no object, fewer than two arguments, an unusable bitmap or a failed Attach.
void Construct(NativeCall& call) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self || call.argc < 2) {
        call.thisValue.SetUndefined();
        return;
    }
    const int32_t width = call.ArgInt(0, 0), height = call.ArgInt(1, 0);
    // A missing third argument means transparent, while one that is present goes through the
    // script's own truth conversion.
    const bool transparent = !call.HasArg(2) || call.player->script.ToBoolean(call.argv[2]);
    const uint32_t fill = uint32_t(call.ArgInt(3, int32_t(kDefaultFill)));
    auto* bitmap = new BitmapData(nullptr, width, height, transparent, fill);
    // Width and height are not checked here; IsValid is what tells whether the bitmap could be
    // made with them. The release covers both failures, since Attach takes the reference only when
    // it succeeds.
    if (!bitmap->IsValid() || !Attach(call, self, bitmap)) {
        bitmap->Release(nullptr);
        call.thisValue.SetUndefined();
    }
}

// The source is borrowed from the script object in the argument list; no reference is added, so it
// must not be kept beyond the call.
struct Copy {
    const BitmapData* source = nullptr;
    Rect rect;
    Point at;
};

// The copy arguments from `first`: source bitmap, rectangle, point. Answers 0 or a code.
int32_t ReadCopy(NativeCall& call, int32_t first, Copy* out) {
    // The rectangle is required, but a missing or unconvertible point just becomes (0, 0). Callers
    // pass a nonzero code straight to the script as the result and touch no pixels.
    out->source = call.HasArg(first) ? BitmapOf(call.argv[first]) : nullptr;
    if (!out->source) return kBitmapDataNotABitmap;
    if (!out->source->IsValid()) return kBitmapDataNoSurface;
    if (!call.HasArg(first + 1) || !call.player->globals.RectFromObject(call.argv[first + 1], &out->rect))
        return kBitmapDataBadArgument;
    if (!call.HasArg(first + 2) || !call.player->globals.PointFromObject(call.argv[first + 2], &out->at))
        out->at = Point{0, 0};
    return 0;
}

bool ArgBool(NativeCall& call, int32_t i, bool absent) {
    return call.HasArg(i) ? call.player->script.ToBoolean(call.argv[i]) : absent;
}

// The lower bound is applied last and so wins if the bounds cross. Clamped(300, 0, 255) gives 255
// and Clamped(-5, 0, 255) gives 0.
int32_t Clamped(int32_t v, int32_t low, int32_t high) { return std::max(low, std::min(v, high)); }

// A script colour as a bitmap with alpha keeps it.
uint32_t Premultiplied(const BitmapData& b, uint32_t color) {
    // Alpha is forced to 255 before scaling by the original alpha, so that the alpha byte comes
    // out as the original value. Scaling 0x80FF0000 directly would also scale its alpha by itself,
    // 128 * 128 / 255, or about 64 instead of 128. For an opaque bitmap the colour passes through
    // unchanged, alpha bits included.
    return b.Transparent() ? ScaleArgb(color | 0xFF000000u, color >> 24) : color;
}

void NewRect(NativeCall& call, const Rect& r) {
    // Rect stores two corners while the script rectangle takes a position and a size: xmin 10 and
    // xmax 30 become x 10 and width 20.
    NewRectangleObject(call, r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin, &call.result);
}

void Threshold(NativeCall& call, BitmapData* self) {
    Copy copy;
    // Returning early leaves the code the dispatcher preset as the result; the other helpers with
    // a minimum argument count do the same.
    if (call.argc < 5) return;
    if (const int32_t code = ReadCopy(call, 0, &copy)) return call.SetResultNumber(code);
    // Stays -1 when the text is none of the six operators or could not be obtained, and goes to
    // BitmapData::Threshold like that.
    int operation = -1;
    if (char* text = call.NewArgText(3)) {
        for (int i = 0; i < 6; i++)
            if (std::strcmp(text, kThresholdOperations[i]) == 0) operation = i;
        FreeText(text);
    }
    uint32_t colour = uint32_t(call.ArgInt(5, 0));
    // Depends on the version of the running code: below 9 the replacement colour is passed just as
    // the script gave it.
    if (call.RunningVersion() >= kPremultipliedThresholdVersion) colour = Premultiplied(*self, colour);
    // The source is the receiver and this bitmap the destination, the reverse of CopyPixels and
    // Merge. An absent mask is -1, which as unsigned has all 32 bits set, so every channel takes
    // part in the comparison.
    const int32_t count = copy.source->Threshold(self, copy.rect, copy.at, uint32_t(call.ArgInt(4, 0)), colour,
                                                 uint32_t(call.ArgInt(6, -1)), operation, ArgBool(call, 7, false));
    call.SetResultNumber(count);
}

void HitTest(NativeCall& call, BitmapData* self) {
    Point at;
    if (!call.HasArg(0) || !call.player->globals.PointFromObject(call.argv[0], &at))
        return call.SetResultNumber(kBitmapDataNotABitmap);
    const uint32_t threshold = uint32_t(Clamped(call.ArgInt(1, 0), 0, 255));
    Rect rect;
    Point point;
    ScriptValue result;
    // The third argument is tried as a rectangle, then a point, then a bitmap, and the first
    // conversion that succeeds decides the test. Changing the order would change the outcome for
    // an object that converts in more than one way.
    if (call.HasArg(2) && call.player->globals.RectFromObject(call.argv[2], &rect)) {
        result.SetBoolean(self->HitTestRect(threshold, at, rect));
    } else if (call.HasArg(2) && call.player->globals.PointFromObject(call.argv[2], &point)) {
        result.SetBoolean(self->HitTestPoint(threshold, at, point));
    } else if (const BitmapData* other = call.HasArg(2) ? BitmapOf(call.argv[2]) : nullptr; other && other->IsValid()) {
        Point otherAt{0, 0};
        // The second bitmap's position may be left out and is then (0, 0), but a fourth argument
        // that is present and does not convert is an error.
        if (call.argc >= 4 && !call.player->globals.PointFromObject(call.argv[3], &otherAt))
            return call.SetResultNumber(kBitmapDataBadArgument);
        const uint32_t otherThreshold = uint32_t(Clamped(call.ArgInt(4, 1), 0, 255));
        result.SetBoolean(self->HitTestBitmap(threshold, at, other, otherThreshold, otherAt));
    } else {
        return call.SetResultNumber(kBitmapDataNoSurface);
    }
    call.result = result;
}

void Compare(NativeCall& call, BitmapData* self, ActionObject* thisObject) {
    const BitmapData* other = call.HasArg(0) ? BitmapOf(call.argv[0]) : nullptr;
    if (!other || !other->IsValid()) return call.SetResultNumber(kBitmapDataNotABitmap);
    // The result codes are shared between methods, so their names do not always fit: here one
    // constant reports different widths and the next different heights.
    if (other->Width() != self->Width()) return call.SetResultNumber(kBitmapDataNoSurface);
    if (other->Height() != self->Height()) return call.SetResultNumber(kBitmapDataBadArgument);
    BitmapData* differences = self->Compare(other);
    // A null from BitmapData::Compare is reported as the number 0; otherwise the difference bitmap
    // becomes a new object with the same prototype as this one.
    if (!differences) return call.SetResultNumber(0);
    ResultBitmap(call, thisObject->GetPrototype(), differences);
}

void Perlin(NativeCall& call, BitmapData* self) {
    if (call.argc < 6) return;
    // The limit also bounds the two offset vectors sized from it. They have one element more than
    // there are octaves, so they are not empty even for 0 octaves.
    const int32_t octaves = Clamped(call.ArgInt(2, 0), 0, kMaxOctaves);
    std::vector<double> offsetsX(size_t(octaves) + 1, 0.0), offsetsY(size_t(octaves) + 1, 0.0);
    Point single;
    if (call.HasArg(8) && call.player->globals.PointFromObject(call.argv[8], &single)) {
        // One point is read and given to every octave alike; without it all offsets stay 0.
        std::fill(offsetsX.begin(), offsetsX.end(), double(single.x));
        std::fill(offsetsY.begin(), offsetsY.end(), double(single.y));
    }
    self->PerlinNoise(call.player->script.ToNumber(call.argv[0]), call.player->script.ToNumber(call.argv[1]), octaves,
                      call.ArgInt(3, 0), ArgBool(call, 4, false), ArgBool(call, 5, false),
                      uint32_t(call.ArgInt(6, int32_t(kAllColours))), ArgBool(call, 7, false), offsetsX, offsetsY);
}

// A channel's table from an array argument: up to 256 entries, the rest 0; false
// without an object there.
bool ReadTable(NativeCall& call, int32_t i, std::vector<uint32_t>* table) {
    ActionObject* array = call.HasArg(i) && call.argv[i].IsObject() ? call.argv[i].GetObject() : nullptr;
    if (!array) return false;
    table->assign(256, 0);
    const int32_t n = std::min(array->GetLength(), 256);
    for (int32_t k = 0; k < n; k++) {
        ScriptValue element;
        // An element that cannot be fetched keeps the 0 from assign, and entries past the 256th
        // are not looked at.
        if (array->GetElement(k, &element)) (*table)[size_t(k)] = uint32_t(call.player->script.ToInt32(element));
    }
    return true;
}

void PaletteMap(NativeCall& call, BitmapData* self) {
    Copy copy;
    if (call.argc < 4) return;
    if (const int32_t code = ReadCopy(call, 0, &copy)) return call.SetResultNumber(code);
    std::vector<uint32_t> tables[4];
    // A null entry tells PaletteMap that the channel has no table. The pointers lead into the
    // vectors above, so they are taken after ReadTable has filled each one, and the vectors must
    // stay alive and unresized until the call returns.
    const uint32_t* used[4] = {};
    for (int32_t k = 0; k < 4; k++)
        if (ReadTable(call, 3 + k, &tables[k])) used[k] = tables[k].data();
    copy.source->PaletteMap(self, copy.rect, copy.at, used[0], used[1], used[2], used[3]);
}

void Noise(NativeCall& call, BitmapData* self) {
    const int32_t low = Clamped(call.ArgInt(1, 0), 0, 255);
    // The upper limit is clamped against the lower one, so the range is never reversed: low 200
    // with high 100 gives 200 to 200.
    const int32_t high = Clamped(call.ArgInt(2, 255), low, 255);
    self->Noise(call.ArgInt(0, 0), uint32_t(low), uint32_t(high), uint32_t(call.ArgInt(3, int32_t(kAllColours))),
                ArgBool(call, 4, false));
}

void Merge(NativeCall& call, BitmapData* self) {
    Copy copy;
    if (call.argc < 6) return;
    if (const int32_t code = ReadCopy(call, 0, &copy)) return call.SetResultNumber(code);
    // Out-of-range multipliers are pulled into 0 to 256 and not refused. Only the fourth can be
    // absent, because six arguments are required, and it then counts as 256.
    auto multiplier = [&](int32_t i, int32_t absent) {
        return uint32_t(Clamped(call.ArgInt(i, absent), 0, kMaxMultiplier));
    };
    self->Merge(copy.source, copy.rect, copy.at, multiplier(3, 0), multiplier(4, 0), multiplier(5, 0),
                multiplier(6, kMaxMultiplier));
}

void CopyMethods(NativeCall& call, BitmapData* self) {
    Copy copy;
    // copyPixels needs just source, rectangle and point; the other two also need their next two
    // arguments.
    const int32_t needed = call.methodIndex == kBitmapDataCopyPixels ? 3 : 5;
    if (call.argc < needed) return;
    if (const int32_t code = ReadCopy(call, 0, &copy)) return call.SetResultNumber(code);
    switch (call.methodIndex) {
    case kBitmapDataCopyPixels: {
        const BitmapData* alpha = call.HasArg(3) ? BitmapOf(call.argv[3]) : nullptr;
        // An alpha bitmap that is opaque or unusable is dropped, and the copy goes on as if none
        // had been given.
        if (alpha && (!alpha->IsValid() || !alpha->Transparent())) alpha = nullptr;
        Point alphaAt{0, 0};
        if (call.HasArg(4)) call.player->globals.PointFromObject(call.argv[4], &alphaAt);
        // A copy within one bitmap reads from a copy of the source.
        BitmapData* staged = copy.source == self ? BitmapData::Clone(nullptr, self) : nullptr;
        // Without the staged copy, overlapping areas could read pixels this same call had already
        // written. If cloning gives null, the copy falls back to the source itself.
        self->CopyPixels(staged ? staged : copy.source, copy.rect, copy.at, alpha, alphaAt, ArgBool(call, 5, false));
        if (staged) staged->Release(nullptr);
        break;
    }
    case kBitmapDataCopyChannel:
        self->CopyChannel(copy.source, copy.rect, copy.at, uint32_t(call.ArgInt(3, 0)), uint32_t(call.ArgInt(4, 0)));
        break;
    case kBitmapDataPixelDissolve:
        call.SetResultNumber(self->PixelDissolve(copy.source, copy.rect, copy.at, call.ArgInt(3, 0), call.ArgInt(4, 0),
                                                 uint32_t(call.ArgInt(5, 0))));
        break;
    default: break;
    }
}

void PixelMethods(NativeCall& call, BitmapData* self) {
    switch (call.methodIndex) {
    case kBitmapDataGetPixel:
        // The mask removes alpha, so a pixel 0xFF336699 is reported as 0x336699.
        call.SetResultNumber(double(self->GetPixel32(call.ArgInt(0, 0), call.ArgInt(1, 0)) & 0xFFFFFF));
        break;
    case kBitmapDataGetPixel32:
        // The signed cast makes pixels with alpha of 128 or more negative: opaque black,
        // 0xFF000000, is reported as -16777216.
        call.SetResultNumber(double(int32_t(self->GetPixel32(call.ArgInt(0, 0), call.ArgInt(1, 0)))));
        break;
    case kBitmapDataSetPixel:
        if (call.argc >= 3) self->SetPixel(call.ArgInt(0, 0), call.ArgInt(1, 0), uint32_t(call.ArgInt(2, 0)));
        break;
    case kBitmapDataSetPixel32:
        if (call.argc >= 3) self->SetPixel32(call.ArgInt(0, 0), call.ArgInt(1, 0), uint32_t(call.ArgInt(2, 0)));
        break;
    case kBitmapDataFloodFill: {
        Rect changed;
        // The fill colour is premultiplied here, whereas SetPixel32 and FillRect are given the
        // script's colour as it is. FloodFill reports the changed area through its last argument,
        // which is not needed here.
        self->FloodFill(self->Bounds(), call.ArgInt(0, 0), call.ArgInt(1, 0),
                        Premultiplied(*self, uint32_t(call.ArgInt(2, 0))), &changed);
        break;
    }
    default: break;
    }
}

void AreaMethods(NativeCall& call, BitmapData* self) {
    Rect rect;
    switch (call.methodIndex) {
    case kBitmapDataFillRect:
        if (call.HasArg(0) && call.player->globals.RectFromObject(call.argv[0], &rect))
            self->FillRect(rect, uint32_t(call.ArgInt(1, 0)));
        break;
    case kBitmapDataScroll:
        if (call.argc >= 2) self->Scroll(call.ArgInt(0, 0), call.ArgInt(1, 0));
        break;
    case kBitmapDataColorTransform: {
        // A bad rectangle yields a code, but a missing or unconvertible transform only skips the
        // work and leaves the preset result.
        if (!call.HasArg(0) || !call.player->globals.RectFromObject(call.argv[0], &rect))
            return call.SetResultNumber(kBitmapDataNotABitmap);
        double record[kColorTransformFields];
        if (call.HasArg(1) && call.player->globals.ColorTransformFromObject(call.argv[1], record))
            self->ApplyColorTransform(rect, DisplayColorTransform(record));
        break;
    }
    case kBitmapDataGetColorBoundsRect: {
        const uint32_t mask = uint32_t(call.ArgInt(0, 0)), colour = uint32_t(call.ArgInt(1, 0));
        Rect out;
        // The colour is premultiplied to compare with the stored pixels, while the mask is used as
        // given. The search covers the whole bitmap.
        self->GetColorBoundsRect(self->Bounds(), mask, Premultiplied(*self, colour), ArgBool(call, 2, true), &out);
        NewRect(call, out);
        break;
    }
    default: break;
    }
}

// Null stands for a missing argument, as scripts pass it to reach later ones.
bool Given(NativeCall& call, int32_t i) { return call.HasArg(i) && !call.argv[i].IsNullOrUndefined(); }

// The draw settings from the arguments after the source: matrix, colour transform, blend
// mode, clip rectangle, smoothing. False when the matrix does not convert.
bool ReadDrawSettings(NativeCall& call, BitmapDrawSettings* out) {
    // Drawing follows the stage's own raster scale and quality, so the picture matches what is on
    // screen; with no stage the scale is 1 and the flags are 0.
    RenderTarget* stage = call.player->scene.StageTarget();
    const int32_t scale = stage ? stage->rasterizer.Scale() : 1;
    out->scale = scale > 1 ? scale : 1;
    out->qualityFlags = stage ? stage->rasterizer.QualityFlags() : 0;
    Matrix m;
    // Only a matrix that is given and does not convert fails the call. The later arguments are
    // skipped when unusable and leave the defaults in the settings.
    if (Given(call, 1) && !call.player->globals.MatrixFromObject(call.argv[1], &m)) return false;
    // Twips to the bitmap's raster units, kept in floats: a twentieth has no exact 16.16 form.
    const double k = double(out->scale) / kTwipsPerPixel;
    // With a raster scale of 4, k is 4 / 20 = 0.2, so a translation of 200 twips, which is 10
    // pixels, becomes 40 raster units.
    const double tx = m.tx * k, ty = m.ty * k;
    const double a = m.GetA(), b = m.GetB(), c = m.GetC(), d = m.GetD();
    // The switch to floats comes before the values are stored. In 16.16 form a factor of 1/20
    // would be 3276.8 steps and would have to be rounded, an error that grows with the size of the
    // coordinates.
    out->matrix.ToFloat();
    // Drops the fraction toward zero, so -7.9 becomes -7, and limits the value first because
    // converting a double beyond the int32_t range is undefined in C++.
    auto whole = [](double v) { return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX))); };
    out->matrix.SetFromDoubles(a * k, b * k, c * k, d * k, whole(tx), whole(ty));
    double record[kColorTransformFields];
    if (Given(call, 2) && call.player->globals.ColorTransformFromObject(call.argv[2], record))
        out->color = DisplayColorTransform(record);
    if (Given(call, 3)) {
        const int32_t mode = BlendModeOfArgument(call, 3);
        // Normal and anything numbered below it leave the default blend mode in place.
        if (mode > kBlendNormal) out->blendMode = uint8_t(mode);
    }
    Rect clip;
    if (Given(call, 4) && call.player->globals.RectFromObject(call.argv[4], &clip)) {
        out->clipped = true;
        out->clip = clip;
    }
    out->smoothing = ArgBool(call, 5, false);
    return true;
}

// Whether the running code may read every movie whose clips the object's subtree holds.
bool MayReadSubtree(MoviePlayer& player, SecurityContext* reader, const PlacedObject* object, int32_t level) {
    if (level > SceneRoot::kMaxNesting) return true;
    // An object without a timeline, movie or security context is not refused for itself, but its
    // children are still visited. The first movie the reader may not access ends the whole walk.
    const Timeline* clip = object->OwnTimeline();
    const Movie* movie = clip ? clip->GetMovie() : nullptr;
    if (movie && movie->GetSecurityContext() && !player.ContextCanAccess(reader, movie->GetSecurityContext()))
        return false;
    for (const PlacedObject* c = object->firstChild; c; c = c->nextSibling)
        if (!MayReadSubtree(player, reader, c, level + 1)) return false;
    return true;
}

// draw(source, matrix, colourTransform, blendMode, clipRect, smoothing): a bitmap, or a
// clip with what it holds, rendered into this bitmap. A clip showing a movie the running
// code may not read is refused, and the bitmap keeps its pixels.
void Draw(NativeCall& call, BitmapData* self) {
    // Success is recorded first because both drawing paths end without setting a result; each
    // refusal below overwrites it.
    call.SetResultNumber(0);
    BitmapDrawSettings settings;
    if (!ReadDrawSettings(call, &settings)) return call.SetResultNumber(kBitmapDataBadArgument);
    // A bitmap source is recognised before the value is resolved as a clip.
    if (BitmapData* source = call.HasArg(0) ? BitmapOf(call.argv[0]) : nullptr) {
        if (!source->IsValid()) return call.SetResultNumber(kBitmapDataNoSurface);
        return DrawBitmapIntoBitmap(self, source, settings, DefaultRasterHost());
    }
    Timeline* clip = call.HasArg(0) ? call.player->ClipOfValue(call.argv[0]) : nullptr;
    PlacedObject* object = clip ? clip->ownObject : nullptr;
    if (!object) return call.SetResultNumber(kBitmapDataNotABitmap);
    // The check has to come before drawing: once the pixels are in this bitmap, the script could
    // read them back with getPixel.
    if (!MayReadSubtree(*call.player, call.player->RunningSecurityContext(), object, 0))
        return call.SetResultNumber(kBitmapDataDrawRefused);
    DrawObjectIntoBitmap(self, object, settings, DefaultRasterHost());
}

// BitmapData.loadBitmap(linkage name): a new bitmap holding the pixels of a bitmap the
// calling movie exports, whose prototype is the class's "prototype".
void LoadBitmap(NativeCall& call) {
    ActionObject* classObject = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    // The name is looked up in the movie of the clip that made the call, so without a calling clip
    // there is nothing to search and the result is left alone.
    Movie* movie = call.callingClip ? call.callingClip->GetMovie() : nullptr;
    char* name = classObject && movie && call.HasArg(0) ? call.NewArgText(0) : nullptr;
    if (!name) return;
    const Definition* character = movie->LookupExportName(name);
    // The text is needed only for the lookup and is freed before any of the later returns.
    FreeText(name);
    BitmapData* bitmap = CopyOfLibraryBitmap(character);
    if (!bitmap) return;
    ScriptValue proto;
    // Reading the prototype from the object the method was called on lets a subclass that calls
    // loadBitmap get instances with its own prototype.
    call.player->script.GetMemberByText(classObject, "prototype", &proto);
    ResultBitmap(call, proto.IsObject() ? proto.GetObject() : nullptr, bitmap);
}

}  // namespace

BitmapData* ScriptBitmapDataOf(const ScriptValue& value) {
    ActionObject* object = value.IsObject() ? value.GetObject() : nullptr;
    // The kind is tested first because the data word of another kind of object need not be a
    // bitmap pointer. The pointer returned is borrowed, and it may belong to a bitmap that is no
    // longer valid, so callers test IsValid themselves.
    if (!object || object->GetKind() != kKind || !object->GetNativeData()) return nullptr;
    return reinterpret_cast<BitmapData*>(uintptr_t(object->GetNativeData()));
}

void BitmapDataDispatcher(NativeCall& call) {
    if (call.methodIndex == kBitmapDataConstruct) {
        if (call.constructorFlag) Construct(call);
        return;
    }
    // Handled before the check for a bitmap, since here the this value is the class object.
    if (call.methodIndex == kBitmapDataLoadBitmap) return LoadBitmap(call);
    ActionObject* thisObject = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    BitmapData* self = BitmapOf(call.thisValue);
    // Past this point thisObject is not null either, because BitmapOf finds a bitmap only in an
    // object. Without a valid bitmap, methods and properties alike leave the result untouched.
    if (!self || !self->IsValid()) return;
    // Stays the result wherever a helper sets none, which includes calls that did their work, such
    // as setPixel or copyPixels, as well as those with too few arguments.
    call.SetResultNumber(kBitmapDataNotRun);
    switch (call.methodIndex) {
    case kBitmapDataGetPixel:
    case kBitmapDataGetPixel32:
    case kBitmapDataSetPixel:
    case kBitmapDataSetPixel32:
    case kBitmapDataFloodFill: PixelMethods(call, self); break;
    case kBitmapDataFillRect:
    case kBitmapDataScroll:
    case kBitmapDataColorTransform:
    case kBitmapDataGetColorBoundsRect: AreaMethods(call, self); break;
    case kBitmapDataCopyPixels:
    case kBitmapDataCopyChannel:
    case kBitmapDataPixelDissolve: CopyMethods(call, self); break;
    case kBitmapDataThreshold: Threshold(call, self); break;
    case kBitmapDataDraw: Draw(call, self); break;
    case kBitmapDataPerlinNoise: Perlin(call, self); break;
    case kBitmapDataHitTest: HitTest(call, self); break;
    case kBitmapDataMerge: Merge(call, self); break;
    case kBitmapDataPaletteMap: PaletteMap(call, self); break;
    case kBitmapDataNoise: Noise(call, self); break;
    case kBitmapDataClone:
        // Clears the preset code so that a clone that could not be made gives undefined and not a
        // number.
        call.result.SetUndefined();
        ResultBitmap(call, thisObject->GetPrototype(), BitmapData::Clone(nullptr, self));
        break;
    case kBitmapDataDispose:
        // The notice goes out before Dispose, while the bitmap still has its bounds to report.
        self->NotifyChanged(self->Bounds());
        self->Dispose();
        break;
    case kBitmapDataCompare: Compare(call, self, thisObject); break;
    case kBitmapDataApplyFilter: ApplyFilterMethod(call, self); break;
    case kBitmapDataGenerateFilterRect: GenerateFilterRectMethod(call); break;
    case kBitmapDataWidth: call.SetResultNumber(self->Width()); break;
    case kBitmapDataHeight: call.SetResultNumber(self->Height()); break;
    case kBitmapDataRectangle: NewRect(call, self->Bounds()); break;
    case kBitmapDataTransparent: call.result.SetBoolean(self->Transparent()); break;
    // An unknown index gives undefined in place of the preset code.
    default: call.result.SetUndefined(); break;
    }
}
