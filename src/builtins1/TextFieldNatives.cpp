#include "builtins1/TextFieldNatives.h"

#include <algorithm>
#include <string>

#include "builtins1/ArrayNatives.h"
#include "builtins1/GeometryObjects.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "platform/DeviceFont.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptString.h"
#include "player/ScriptUnits.h"

namespace {

// The edit-text definition that every field made by script shares, one per movie.
constexpr uint16_t kIdScriptTextField = 0xFFF9;
constexpr int32_t kCreateArgs = 6;
// Movies from this version on keep the fields' definition themselves.
constexpr int32_t kOwnDefinitionVersion = 7;
// Movies from this version on get the new field back.
constexpr int32_t kFieldResultVersion = 8;

Definition* ScriptTextFieldDefinition(Movie& movie) {
    if (Definition* d = movie.FindDefinition(kIdScriptTextField)) return d;
    Definition* d = movie.CreateDefinition(kIdScriptTextField);
    if (!d) return nullptr;
    d->kind = kKindEditText;
    d->tagCode = kTagCodeNone;
    d->data = nullptr;
    d->dataLength = 0;
    return d;
}

// The arguments are whole pixels; huge ones stop at the ends of the twips range.
int32_t PixelArgTwips(NativeCall& call, int32_t i) {
    return int32_t(std::clamp<int64_t>(int64_t(call.ArgInt(i, 0)) * kTwipsPerPixel, INT32_MIN, INT32_MAX));
}

void CreateTextField(NativeCall& call) {
    Timeline* clip = call.player->ClipOfValue(call.thisValue);
    PlacedObject* parent = clip ? clip->GetOwnObject() : nullptr;
    Movie* clipMovie = clip ? clip->GetMovie() : nullptr;
    if (!parent || !clipMovie || call.argc < kCreateArgs) return;
    ScriptString* name = call.player->script.ToInternedName(call.argv[0]);
    char* nameText = name ? name->NewTextCopy() : nullptr;
    if (!nameText) return;
    std::string fieldName = nameText;
    FreeText(nameText);
    int64_t depth = DisplayDepthOf(call.ArgInt(1, 0));
    if (depth > INT32_MAX) return;
    Movie* main = call.player->levels.MainMovie();
    bool fromClipMovie =
        !main || clipMovie->GetFileVersion() >= kOwnDefinitionVersion || main->IsSecondEngineMovie();
    Definition* character = ScriptTextFieldDefinition(fromClipMovie ? *clipMovie : *main);
    if (!character) return;
    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kName | PlacementData::kByScript;
    data.character = character;
    data.depth = int32_t(depth);
    data.name = fieldName;
    data.hasName = true;
    data.timeline = clip;
    data.version = clip->Version();
    data.matrix.SetIdentityForm(call.player->globals.UsesFloatMatrices());
    if (uint16_t clipDepth = parent->Extra().clipDepth) {
        data.flags |= PlacementData::kClipDepth;
        data.clipDepth = clipDepth;
    }
    SceneRoot& scene = call.player->scene;
    scene.RemoveAtDepth(parent, data.depth);
    PlacedObject* field = scene.PlaceObject(parent, data);
    if (!field) return;
    field->bounds = Rect::Of(0, PixelArgTwips(call, 4), 0, PixelArgTwips(call, 5));
    field->matrix.tx = PixelArgTwips(call, 2);
    field->matrix.ty = PixelArgTwips(call, 3);
    field->Invalidate(PlacedObject::kChanged);
    Timeline* fieldTimeline = field->OwnTimeline();
    if (clipMovie->GetFileVersion() >= kFieldResultVersion && fieldTimeline)
        call.result.SetClip(call.player->ObjectHost(), fieldTimeline);
}

// A new array of the names of this computer's fonts; empty when the administrator
// hides them.
void DeviceFontList(NativeCall& call) {
    MoviePlayer& player = *call.player;
    ActionObject* array = player.globals.NewArray(0);
    if (!array) return;
    const std::vector<std::string> fonts = EnumerateDeviceFonts(player.IsDeviceFontEnumerationDisabled());
    const int32_t version = call.RunningVersion();
    for (size_t i = 0; i < fonts.size(); ++i) {
        ScriptStringRef name = ScriptStringRef::FromText(player.strings, fonts[i].c_str(), version);
        if (!name.Get()) break;
        ScriptValue value;
        value.SetStringObject(name.Get());
        StoreElement(&player, array, int32_t(i), value);
    }
    call.result.SetObjectPointer(array);
}

}  // namespace

void TextFieldDispatcher(NativeCall& call) {
    if (call.methodIndex == kTextFieldCreateInClip) CreateTextField(call);
    else if (call.methodIndex == kTextFieldFontList) DeviceFontList(call);
}
