// Native 105: button objects, over the display-object properties clips share.
#include "builtins1/ButtonNatives.h"

#include "builtins1/DisplayPropertyNatives.h"
#include "builtins1/DrawingNatives.h"
#include "builtins1/GeometryObjects.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptUnits.h"

namespace {

// The grid of buttons is a property from this version on.
constexpr int kScalingGridVersion = 8;

// The button's display object, when `this` is a button object that has one.
PlacedObject* ButtonOfThis(NativeCall& call) {
    ActionObject* self = call.thisValue.ResolveObject();
    if (!self || self->GetKind() != ActionObject::kKindButton) return nullptr;
    // A button is reached through the clip tied to its script object; without such a clip there is
    // no display object and the caller gives up.
    Timeline* clip = call.player->ClipOf(self);
    return clip ? clip->GetOwnObject() : nullptr;
}

// Needs no display object, only a script object. The kind set here is what ButtonOfThis later
// tests, and the accessor leads back into ButtonDispatcher with the tab index method.
void Construct(NativeCall& call) {
    ActionObject* self = call.thisValue.ResolveObject();
    if (!self) return;
    self->SetKind(ActionObject::kKindButton);
    ActionObject::DefineNativeAccessor(*call.player, self, "tabIndex\0", ButtonDispatcher, kButtonTabIndex);
}

// Gives the grid as x, y, width and height in pixels. With 20 twips to a pixel, a grid from 200 to
// 1200 across becomes x 10 and width 50. An empty grid, or a file below version 8, leaves the
// result untouched.
void GetScalingGrid(NativeCall& call, const PlacedObject& button) {
    const Rect& grid = button.Extra().scalingGrid;
    if (button.GetFileVersion() < kScalingGridVersion || grid.IsEmpty()) return;
    NewRectangleObject(call, TwipsToPixels(grid.xmin), TwipsToPixels(grid.ymin), TwipsToPixels(grid.xmax - grid.xmin),
                       TwipsToPixels(grid.ymax - grid.ymin), &call.result);
}

// The drawing natives own the grid setter, which buttons share.
void SetScalingGrid(NativeCall& call, const PlacedObject& button) {
    if (button.GetFileVersion() < kScalingGridVersion) return;
    // The same call is passed on with its arguments and `this`, so only the index changes. It no
    // longer names a button method afterwards, so nothing may dispatch on it again.
    call.methodIndex = kDrawingSetScaleGrid;
    DrawingDispatcher(call);
}

}  // namespace

void ButtonDispatcher(NativeCall& call) {
    // Comes before the lookup, which would reject an object not yet marked as a button.
    if (call.methodIndex == kButtonConstruct) {
        Construct(call);
        return;
    }
    PlacedObject* button = ButtonOfThis(call);
    if (!button) return;
    switch (call.methodIndex) {
        case kButtonTabIndex: GetTabIndexValue(call, *button); break;
        case kButtonSetTabIndex: SetTabIndexValue(call, *button); break;
        case kButtonGetDepth: call.SetResultNumber(ScriptDepthOf(button->depth)); break;
        case kButtonScalingGrid: GetScalingGrid(call, *button); break;
        case kButtonSetScalingGrid: SetScalingGrid(call, *button); break;
        case kButtonFilters: GetFiltersValue(call, *button); break;
        case kButtonSetFilters: SetFilters(call, *button); break;
        case kButtonCacheAsBitmap: GetCacheAsBitmapValue(call, *button); break;
        case kButtonSetCacheAsBitmap: SetCacheAsBitmap(call, *button); break;
        case kButtonBlendMode: GetBlendModeValue(call, *button); break;
        case kButtonSetBlendMode: SetBlendModeProperty(call, *button); break;
        default: break;
    }
}
