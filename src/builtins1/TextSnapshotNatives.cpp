// Native 1067: text snapshots over the static-text view of a clip.
#include "builtins1/TextSnapshotNatives.h"

#include <cmath>
#include <string>
#include <vector>

#include "builtins1/ArrayNatives.h"
#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "movie/StaticTextView.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "player/ScriptUnits.h"

// The view's pointer is stored in a 32-bit word, so a build with wider pointers must not compile.
static_assert(sizeof(StaticTextView*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

constexpr uint8_t kKind = ActionObject::kKindTextSnapshot;
// Distances of this many pixels or more leave the view's own limit: any distance.
constexpr double kFarPixels = 32767;
// One more than the largest int32_t, so no distance that RoundedTwips returns can equal it.
constexpr int64_t kAnyDistance = int64_t(1) << 31;
constexpr uint32_t kOpaque = 0xFF000000;

// Set as the finalizer in Construct: the snapshot object owns its view and frees it with itself.
void FreeView(ActionObject*, uint32_t data) { delete reinterpret_cast<StaticTextView*>(uintptr_t(data)); }

bool IsClipValue(const ScriptValue& v) { return v.IsClip() || (v.IsObject() && v.GetObject()->IsClipObject()); }

void Construct(NativeCall& call) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    // An object that is already a snapshot keeps its view; replacing the data word would leak the
    // old one.
    if (!self || self->GetKind() == kKind || call.argc != 1 || !IsClipValue(call.argv[0])) return;
    Timeline* clip = call.player->ClipOfValue(call.argv[0]);
    PlacedObject* object = clip ? clip->GetOwnObject() : nullptr;
    std::unique_ptr<StaticTextView> view = StaticTextView::Create(object, false);
    // Without a view the object stays an ordinary one, and the snapshot methods do nothing on it.
    if (!view) return;
    if (!self->SetNativeData(uint32_t(uintptr_t(view.get()))) || !self->SetNativeFinalizer(FreeView)) {
        // The view is freed on return, so its address must not stay in the object.
        self->SetNativeData(0);
        call.player->outOfMemory.Raise();
        return;
    }
    view.release();
    // Set last, so that ViewOfThis accepts only objects whose view is fully attached.
    self->SetKind(kKind);
}

const StaticTextView* ViewOfThis(const NativeCall& call) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    // The kind is checked before the cast, because other kinds keep other data in the same word.
    if (!self || self->GetKind() != kKind || !self->GetNativeData()) return nullptr;
    return reinterpret_cast<const StaticTextView*>(uintptr_t(self->GetNativeData()));
}

bool ArgTruth(const NativeCall& call, int32_t i) {
    // A missing argument counts as false, which lets callers leave out the optional last one.
    return call.HasArg(i) && call.player->script.ToBoolean(call.argv[i]);
}

// Reads argv without a check, so callers test argc first.
double ArgNumber(const NativeCall& call, int32_t i) { return call.player->script.ToNumber(call.argv[i]); }

// Pixels to twips, rounded; NaN gives 0 and the 32-bit range saturates.
int32_t RoundedTwips(double pixels) {
    // 1.23 pixels is 24.6 twips and gives 25.
    double twips = std::round(pixels * 20);
    if (std::isnan(twips)) return 0;
    // The limits are tested before the cast, because converting a double outside the int32_t range
    // is undefined in C++.
    if (twips >= 2147483647.0) return INT32_MAX;
    if (twips <= -2147483648.0) return INT32_MIN;
    return int32_t(twips);
}

void SetResultUtf16(NativeCall& call, const std::u16string& text) {
    char* utf8 = NewUtf8FromUtf16N(text.data(), text.size());
    if (!utf8) {
        call.player->outOfMemory.Raise();
        return;
    }
    call.SetResultText(utf8);
    FreeText(utf8);
}

void GetText(NativeCall& call, const StaticTextView& view) {
    if (call.argc != 2 && call.argc != 3) return;
    std::u16string text;
    // Scripts pass an end that is not included, while the view takes the last character: 0 and 5
    // read characters 0 to 4. When the view refuses the range, the result is an empty string and
    // not undefined.
    if (view.GetText(call.ArgInt(0, 0), call.ArgInt(1, 0) - 1, ArgTruth(call, 2), &text)) SetResultUtf16(call, text);
    else SetResultUtf16(call, u"");
}

void GetSelectedText(NativeCall& call, const StaticTextView& view) {
    if (call.argc > 1) return;
    std::u16string text;
    // Clears whatever a failed call may have left, so the script gets an empty string.
    if (!view.GetSelectedText(ArgTruth(call, 0), &text)) text.clear();
    SetResultUtf16(call, text);
}

void HitTest(NativeCall& call, const StaticTextView& view) {
    if (call.argc != 2 && call.argc != 3) return;
    Point point{RoundedTwips(ArgNumber(call, 0)), RoundedTwips(ArgNumber(call, 1))};
    int64_t distance = 0;
    if (call.argc == 3) {
        double pixels = ArgNumber(call, 2);
        // 2 pixels give 40 twips, and 40000 give kAnyDistance. So does NaN, because its comparison
        // is false.
        distance = std::fabs(pixels) < kFarPixels ? RoundedTwips(pixels) : kAnyDistance;
    }
    call.SetResultNumber(view.HitTestTextNearPos(point, distance));
}

void FindText(NativeCall& call, const StaticTextView& view) {
    if (call.argc != 3) return;
    char* needle = call.NewArgText(1);
    if (!needle) return;
    // The view searches UTF-16 text, so the needle is converted. The UTF-8 buffer is freed before
    // the test, which covers both outcomes.
    char16_t* units = NewUtf16FromUtf8(needle);
    FreeText(needle);
    if (!units) {
        call.player->outOfMemory.Raise();
        return;
    }
    std::u16string text(units);
    FreeText(units);
    call.SetResultNumber(view.FindText(call.ArgInt(0, 0), text, ArgTruth(call, 2)));
}

// One object per character with its run, font, colour, size, matrix and cell corners.
ActionObject* NewGlyphInfoObject(NativeCall& call, const StaticGlyphInfo& g) {
    MoviePlayer& player = *call.player;
    ActionObject* o = player.globals.NewScriptObject(ActionObject::kMinCapacity);
    if (!o) return nullptr;
    player.globals.AttachNamedClassByCString(o, "Object", false);
    ScriptValue selected;
    selected.SetBoolean(g.selected);
    // The chain stops at the first property that cannot be set, and the null result then tells
    // GetTextRunInfo to give up. Height and offsets go from twips to pixels; the four matrix
    // factors have no unit and pass unchanged.
    bool ok = o->SetNumberProperty("indexInRun", g.indexInRun, 0) && o->SetPropertyByText("selected", selected, 0) &&
              o->SetStringPropertyByText("font", g.font.c_str(), 0) && o->SetNumberProperty("color", g.argb, 0) &&
              o->SetNumberProperty("height", TwipsToPixels(g.height), 0) &&
              o->SetNumberProperty("matrix_a", g.a, 0) && o->SetNumberProperty("matrix_b", g.b, 0) &&
              o->SetNumberProperty("matrix_c", g.c, 0) && o->SetNumberProperty("matrix_d", g.d, 0) &&
              o->SetNumberProperty("matrix_tx", TwipsToPixels(g.tx), 0) &&
              o->SetNumberProperty("matrix_ty", TwipsToPixels(g.ty), 0);
    // Adds corner0x, corner0y and so on to corner3y, but only for a glyph that has corners, so
    // scripts may find them undefined.
    for (int i = 0; ok && g.hasCorners && i < 4; i++) {
        std::string corner = "corner" + std::to_string(i);
        ok = o->SetNumberProperty((corner + "x").c_str(), TwipsToPixels(g.corners[i].x), 0) &&
             o->SetNumberProperty((corner + "y").c_str(), TwipsToPixels(g.corners[i].y), 0);
    }
    return ok ? o : nullptr;
}

void GetTextRunInfo(NativeCall& call, const StaticTextView& view) {
    // Set first, so every early return below answers null.
    call.result.SetNull();
    if (call.argc != 2) return;
    int32_t start = call.ArgInt(0, 0), end = call.ArgInt(1, 0);
    // The ends may come in either order: 8 and 3 read characters 3 to 7.
    if (end < start) std::swap(start, end);
    std::vector<StaticGlyphInfo> glyphs;
    if (!view.GetTextRunInfo(start, end - 1, &glyphs)) return;
    ActionObject* array = call.player->globals.NewArray(0);
    if (!array) return;
    for (size_t i = 0; i < glyphs.size(); i++) {
        ActionObject* info = NewGlyphInfoObject(call, glyphs[i]);
        // The unfinished array is dropped and the result stays null, so a script never sees a
        // partial list.
        if (!info) {
            call.player->outOfMemory.Raise();
            return;
        }
        ScriptValue v;
        v.SetObjectPointer(info);
        StoreElement(call.player, array, int32_t(i), v);
    }
    call.result.SetObjectPointer(array);
}

}  // namespace

void TextSnapshotDispatcher(NativeCall& call) {
    if (call.methodIndex == kTextSnapshotConstruct) {
        // Calling the constructor as a plain function does nothing.
        if (call.constructorFlag) Construct(call);
        return;
    }
    const StaticTextView* view = ViewOfThis(call);
    if (!view) return;
    switch (call.methodIndex) {
        case kTextSnapshotGetCount:
            // Most cases insist on an exact argument count; with another count the result is left
            // as it was.
            if (call.argc == 0) call.SetResultNumber(view->GetCount());
            break;
        case kTextSnapshotSetSelected:
            // The end is not included here either, as in GetText.
            if (call.argc == 3) view->SetSelected(call.ArgInt(0, 0), call.ArgInt(1, 0) - 1, ArgTruth(call, 2));
            break;
        case kTextSnapshotGetSelected:
            if (call.argc != 2) break;
            call.result.SetBoolean(view->GetSelected(call.ArgInt(0, 0), call.ArgInt(1, 0) - 1));
            break;
        case kTextSnapshotGetText: GetText(call, *view); break;
        case kTextSnapshotGetSelectedText: GetSelectedText(call, *view); break;
        case kTextSnapshotHitTestTextNearPos: HitTest(call, *view); break;
        case kTextSnapshotFindText: FindText(call, *view); break;
        case kTextSnapshotSetSelectColor:
            // The top byte of the argument is replaced by full opacity: 0x80FF0000 becomes
            // 0xFFFF0000.
            if (call.argc == 1) view->SetSelectColor(kOpaque | (uint32_t(call.ArgInt(0, 0)) & 0xFFFFFFu));
            break;
        case kTextSnapshotGetTextRunInfo: GetTextRunInfo(call, *view); break;
        default: break;
    }
}
