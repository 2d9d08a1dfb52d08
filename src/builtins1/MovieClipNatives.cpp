// Native 900: the movie clip methods, thin wrappers with argument rules around the
// display tree and the player; depths and coordinates are converted as ScriptUnits says.
#include "builtins1/MovieClipNatives.h"

#include <new>
#include <string>

#include "builtins1/BitmapDataNatives.h"
#include "builtins1/BitmapSource.h"
#include "builtins1/DisplayPropertyNatives.h"
#include "builtins1/GeometryObjects.h"
#include "builtins1/TransformNatives.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "foundation/TextHelpers.h"
#include "movie/BitmapInstance.h"
#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/Movie.h"
#include "movie/MovieSoundHooks.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptString.h"
#include "player/ScriptUnits.h"

namespace {

// Code from this version on gets the new clip back from attach and duplicate, and
// follows import placeholders to what they import.
constexpr int kClipResultVersion = 6;
// Code up to this version may place clips at negative display depths.
constexpr int kNegativeDepthLastVersion = 5;
constexpr int32_t kEmptyClipFrames = 1;
// Import placeholders are followed this far at most (a chain of movies could loop).
constexpr int32_t kMaxImportHops = 16;

// Both pointers are set or both are null, so testing the clip is enough before using the object.
struct ThisClip {
    Timeline* clip = nullptr;
    PlacedObject* object = nullptr;
};

// A clip without a placed object counts as no clip at all. The dispatcher stops on that, which
// lets the methods below use the object without testing it.
ThisClip ClipOfThis(NativeCall& call) {
    ThisClip self;
    Timeline* clip = call.player->ClipOfValue(call.thisValue);
    if (PlacedObject* object = clip ? clip->GetOwnObject() : nullptr) self = {clip, object};
    return self;
}

ScriptHeap HeapOf(MoviePlayer& player) { return ScriptHeap{&player.collector, &player.outOfMemory}; }

bool UsesFloat(NativeCall& call) { return call.player->globals.UsesFloatMatrices(); }

// Relative paths start at the calling clip, else at the clip the method runs on.
Timeline* PathBase(NativeCall& call, Timeline* self) { return call.callingClip ? call.callingClip : self; }

// The clip an argument names: a clip value, else its text as a target path.
Timeline* TargetOfArg(NativeCall& call, int32_t i, Timeline* base) {
    // A clip value is taken directly, and only other values are turned into text and looked up
    // from the base. With no base the lookup finds nothing.
    if (!call.HasArg(i)) return nullptr;
    if (Timeline* clip = call.player->ClipOfValue(call.argv[i])) return clip;
    char* text = call.NewArgText(i);
    if (!text) return nullptr;
    Timeline* found = base ? call.player->script.ResolveTargetClip(base, text, nullptr) : nullptr;
    FreeText(text);
    // A clip reached through its path counts only when it has a placed object, as callers go on to
    // use that object.
    return found && found->GetOwnObject() ? found : nullptr;
}

// With no clip the call's result stays as it was, so callers can pass a failed lookup or placement
// straight in.
void SetResultClip(NativeCall& call, Timeline* clip) {
    if (clip) call.result.SetClip(call.player->ObjectHost(), clip);
}

// The object's own space to raster units of the stage.
Matrix ToRaster(const PlacedObject& object, bool floatMatrices) {
    // The own matrix comes first and the ancestors' second; swapping them would move the object's
    // offset into the wrong space.
    Matrix own = object.matrix, ancestors = object.GetAncestorMatrix(nullptr, floatMatrices), m;
    Matrix::Concat(own, ancestors, &m);
    return m;
}

// The object's bounds in stage twips.
Rect StageBounds(const PlacedObject& object, const PlacedObject& stageRoot) {
    Rect local, out;
    ComputeContentBounds(&object, &local);
    AccumulatedMatrix(&object, &stageRoot, nullptr).TransformRect(local, &out);
    return out;
}

// ---- placing, duplicating and removing ----

// The movie's empty-clip definition, made on first use.
Definition* EmptyClipDefinition(Movie& movie) {
    // The definition is kept in the movie under a fixed id, so every empty clip made in that movie
    // shares it. It has one frame and no stream data, and what the clip shows has to come from
    // script.
    if (Definition* d = movie.FindDefinition(kIdEmptySprite)) return d;
    Definition* d = movie.CreateDefinition(kIdEmptySprite);
    if (!d) return nullptr;
    d->kind = kKindSprite;
    d->tagCode = kTagCodeNone;
    d->data = nullptr;
    d->dataLength = 0;
    d->sprite.frameCount = kEmptyClipFrames;
    d->sprite.streamLength = 0;
    return d;
}

// The instance name argument as an interned name's text; false for none or an empty one.
bool InstanceName(NativeCall& call, int32_t i, std::string* out) {
    // A missing name and an empty one are both refused, and the output is written only on success.
    ScriptString* name = call.HasArg(i) ? call.player->script.ToInternedName(call.argv[i]) : nullptr;
    if (!name || name->IsEmpty()) return false;
    char* text = name->NewTextCopy();
    if (!text) return false;
    *out = text;
    FreeText(text);
    return true;
}

// The init object's enumerable members become the new clip's.
void ApplyInitObject(NativeCall& call, int32_t i, Timeline* clip) {
    // Does nothing when the argument is absent or not an object, or when the clip is null, so
    // callers needn't check whether the placement worked before calling.
    ActionObject* init = call.HasArg(i) ? call.ArgObject(i) : nullptr;
    ActionObject* object = init && clip ? call.player->GetClipObject(clip) : nullptr;
    if (object) object->CopyInitObject(init);
}

// The arguments are the linkage name, the instance name, the depth and an optional init object.
// The last three are read by PlaceClipFromScript, which is told that the name stands at index 1.
void AttachMovie(NativeCall& call, ThisClip self) {
    if (call.argc < 3) return;
    char* linkage = call.NewArgText(0);
    if (!linkage) return;
    Definition* character = self.clip->FindExportedCharacter(linkage);
    FreeText(linkage);
    // Older code keeps the placeholder itself, which the next check then refuses. Newer code
    // follows it to the imported character; a chain that ends in null, or is still a placeholder
    // after the last hop, places nothing.
    if (call.RunningVersion() >= kClipResultVersion)
        for (int32_t hops = 0; character && character->kind == kKindImport && hops < kMaxImportHops; ++hops)
            character = character->importTarget;
    // A null character must not go further, because PlaceClipFromScript takes null as a request
    // for an empty clip. A misspelt linkage name would then create one.
    if (!character || character->kind == kKindImport) return;
    PlaceClipFromScript(call, *self.clip, character, 1);
}

// The arguments are the new name, the depth and an optional init object. The copy becomes a
// sibling of the original, so a clip whose object has no parent can't be duplicated.
void Duplicate(NativeCall& call, ThisClip self) {
    if (call.argc < 1) return;
    std::string name;
    if (!InstanceName(call, 0, &name)) return;
    int64_t depth = DisplayDepthOf(call.ArgInt(1, 0));
    PlacedObject* parent = self.object->parent;
    Timeline* parentClip = parent ? parent->OwnTimeline() : nullptr;
    // Negative script depths are refused here for every version, unlike in PlaceClipFromScript.
    // The check is made on the 64-bit depth, before it is narrowed for the call below.
    if (!parentClip || !IsScriptDisplayDepth(depth, false)) return;
    PlacedObject* copy = parentClip->DuplicateClip(self.clip, name.c_str(), int32_t(depth), nullptr);
    Timeline* copyClip = copy ? copy->OwnTimeline() : nullptr;
    ApplyInitObject(call, 2, copyClip);
    // Older code still gets the duplicate on the stage, but no result.
    if (call.RunningVersion() >= kClipResultVersion) SetResultClip(call, copyClip);
}

// Which depths may be removed depends on the running version; at any other depth the call does
// nothing.
void Remove(NativeCall& call, ThisClip self) {
    if (IsRemovableDepth(self.object->depth, call.RunningVersion())) call.player->levels.UnloadClip(self.object);
}

// ---- depths ----

void SwapDepths(NativeCall& call, ThisClip self) {
    if (call.argc < 1) return;
    PlacedObject* parent = self.object->parent;
    if (!parent) return;
    int64_t other;
    // A number is a script depth and has to be converted. Any other value names a clip, whose
    // placed object already carries a display depth, so converting that one too would shift it
    // twice.
    if (call.argv[0].IsNumber()) {
        other = DisplayDepthOf(call.ArgInt(0, 0));
    } else {
        Timeline* sibling = TargetOfArg(call, 0, PathBase(call, self.clip));
        PlacedObject* siblingObject = sibling ? sibling->GetOwnObject() : nullptr;
        // Depths only have meaning among children of one parent, so a clip from elsewhere is
        // refused.
        if (!siblingObject || siblingObject->parent != parent) return;
        other = siblingObject->depth;
    }
    int32_t own = self.object->depth;
    // The clip's own depth is tested as well, since it may stand outside the range scripts can
    // use.
    if (!IsScriptDisplayDepth(own, false) || !IsScriptDisplayDepth(other, false)) return;
    // The scene is given two depths and not two objects, and a numeric target is not checked here
    // for an occupant.
    call.player->scene.SwapDepths(parent, own, parent, int32_t(other));
}

// Gives one more than the highest script depth among the children, and never less than 0. Children
// at script depths -5, 2 and 7 give 8; a single child at -5 gives 0, and so does a clip without
// children. Children from the first reserved depth up are left out, or they would push the answer
// into the reserved range.
void NextHighestDepth(NativeCall& call, ThisClip self) {
    int32_t next = 0;
    for (const PlacedObject* c = self.object->firstChild; c; c = c->nextSibling)
        if (c->depth < kFirstReservedDepth && ScriptDepthOf(c->depth) + 1 > next) next = ScriptDepthOf(c->depth) + 1;
    call.SetResultNumber(next);
}

void InstanceAtDepth(NativeCall& call, ThisClip self) {
    // A missing or undefined depth leaves the result unset; it is not read as depth 0.
    if (call.argc < 1 || call.argv[0].IsUndefined()) return;
    int64_t depth = DisplayDepthOf(call.ArgInt(0, 0));
    // The converted depth can exceed 32 bits. Without this test the cast below could wrap around
    // and find a child at an unrelated depth.
    if (depth > INT32_MAX) return;
    PlacedObject* child = self.object->ChildAtDepth(int32_t(depth));
    // A child without a timeline of its own gives no result, just as an empty depth does.
    SetResultClip(call, child ? child->OwnTimeline() : nullptr);
}

// ---- coordinates, hit tests and bounds ----

// Rewrites the object's numeric "x" and "y" through the conversion.
template <class Convert>
void ConvertPoint(NativeCall& call, Convert convert) {
    // Serves both directions of conversion: the caller supplies the step between clip and stage
    // space, and this handles the script object around it. The point is changed in place and the
    // call has no result.
    ActionObject* point = call.argc >= 1 ? call.ArgObject(0) : nullptr;
    if (!point) return;
    MoviePlayer& player = *call.player;
    ScriptValue x, y;
    if (!player.script.GetMemberByText(point, "x", &x) || !player.script.GetMemberByText(point, "y", &y)) return;
    // Both members must already be numbers. Numeric text such as "10" is not converted, and the
    // object is then left unchanged.
    if (!x.IsNumber() || !y.IsNumber()) return;
    Point p{PixelsToTwips(player.script.ToNumber(x)), PixelsToTwips(player.script.ToNumber(y))};
    // Both coordinates are converted together before either is written back, because under
    // rotation the new x depends on the old y and the other way round.
    convert(&p);
    ScriptValue out;
    out.SetNumber(TwipsToPixels(p.x), HeapOf(player));
    point->SetPropertyByText("x", out, 0);
    out.SetNumber(TwipsToPixels(p.y), HeapOf(player));
    point->SetPropertyByText("y", out, 0);
}

// With two or more arguments this tests a point, against the drawn shapes if the third is true and
// otherwise against the bounds. With one argument it tests whether the bounds of two clips
// overlap.
void HitTest(NativeCall& call, ThisClip self) {
    MoviePlayer& player = *call.player;
    const bool f = UsesFloat(call);
    const PlacedObject* stageRoot = &player.scene.root;
    if (call.argc >= 2) {
        // The point is given in the main movie's space, whichever clip the method runs on, so each
        // branch first takes it out of that space.
        Movie* main = player.levels.MainMovie();
        PlacedObject* levelRoot = main ? main->GetOwnObject() : nullptr;
        if (!levelRoot) return;
        Point p{PixelsToTwips(player.script.ToNumber(call.argv[0])), PixelsToTwips(player.script.ToNumber(call.argv[1]))};
        if (call.argc >= 3 && player.script.ToBoolean(call.argv[2])) {
            // The shapes are tested where they are drawn; hidden clips answer too, as
            // scripts test shapes they keep invisible.
            ToRaster(*levelRoot, f).TransformPoint(p, &p);
            PlacedObject* hit = nullptr;
            // The search starts from the ancestors' matrix alone, without the clip's own, while
            // the point is already in raster units.
            self.object->HitTestTree(&hit, self.object->GetAncestorMatrix(nullptr, f), nullptr, p, true, false, nullptr);
            call.result.SetBoolean(hit != nullptr);
            return;
        }
        // Here the point goes to stage twips, the space StageBounds answers in, and not to raster
        // units as in the shape test.
        LocalToGlobal(levelRoot, stageRoot, nullptr, &p);
        Rect bounds = StageBounds(*self.object, *stageRoot);
        // A clip without content has empty bounds and is never hit.
        call.result.SetBoolean(!bounds.IsEmpty() && bounds.ContainsPoint(p));
        return;
    }
    Timeline* other = call.argc == 1 ? TargetOfArg(call, 0, PathBase(call, self.clip)) : nullptr;
    // A target that can't be found leaves the result unset, which differs from the false given for
    // two clips that don't touch.
    if (!other) return;
    Rect mine = StageBounds(*self.object, *stageRoot), theirs = StageBounds(*other->GetOwnObject(), *stageRoot);
    call.result.SetBoolean(!mine.IsEmpty() && !theirs.IsEmpty() && Rect::Overlaps(mine, theirs));
}

void SetBoundsMember(NativeCall& call, ActionObject* object, const char* name, int32_t twips) {
    ScriptValue v;
    v.SetNumber(TwipsToPixels(twips), HeapOf(*call.player));
    object->SetPropertyByText(name, v, 0);
}

// Measures the clip's content in its own space, or in that of the clip given as first argument.
// The flag decides whether strokes count: getBounds passes true and getRect false.
void Bounds(NativeCall& call, ThisClip self, bool strokes) {
    Timeline* space = self.clip;
    // Undefined means the clip's own space, as no argument does. A target that is given but not
    // found ends the call without a result.
    if (call.argc >= 1 && !call.argv[0].IsUndefined()) space = TargetOfArg(call, 0, PathBase(call, self.clip));
    if (!space) return;
    Rect r;
    ComputeContentBounds(self.object, &r, strokes);
    PlacedObject* target = space->GetOwnObject();
    // Empty bounds are left alone, since mapping their corners would make a real box out of
    // nothing.
    if (!r.IsEmpty() && target != self.object) {
        const PlacedObject* root = &call.player->scene.root;
        Rect mapped;
        // All four corners are mapped, because under rotation two opposite ones don't give the
        // extremes. A box from 0 to 100 across and 0 to 20 down, given a quarter turn that sends
        // (x, y) to (-y, x), becomes -20 to 0 across and 0 to 100 down.
        for (Point p : {Point{r.xmin, r.ymin}, Point{r.xmax, r.ymin}, Point{r.xmin, r.ymax}, Point{r.xmax, r.ymax}}) {
            LocalToGlobal(self.object, root, nullptr, &p);
            GlobalToLocal(target, root, nullptr, &p);
            mapped.IncludePoint(p);
        }
        r = mapped;
    }
    ActionObject* out = call.player->globals.NewScriptObject(4);
    if (!out) return;
    call.player->globals.AttachNamedClassByCString(out, "Object", false);
    SetBoundsMember(call, out, "xMin", r.xmin);
    SetBoundsMember(call, out, "xMax", r.xmax);
    SetBoundsMember(call, out, "yMin", r.ymin);
    SetBoundsMember(call, out, "yMax", r.ymax);
    call.result.SetObjectPointer(out);
}

// ---- loading progress ----

// A level's movie while bytes still arrive.
bool IsLoadingLevel(const Timeline& clip) {
    // Only the root of a movie that sits on a level qualifies. Inner clips and movies with a
    // negative level depth don't, even while data still arrives.
    const Movie* movie = clip.GetMovie();
    return clip.IsMovieRoot() && movie && movie->GetLevelDepth() >= 0 && movie->TakesMoreData();
}

void BytesTotal(NativeCall& call, ThisClip self) {
    const Movie* movie = self.clip->GetMovie();
    if (!movie) return;
    if (IsLoadingLevel(*self.clip)) {
        // A negative expected length means it is not known, and the movie's total length is used
        // in its place. An expected -1 with a total of 5000 gives 5000. The result is never below
        // 0.
        int32_t expected = movie->GetExpectedLength() >= 0 ? movie->GetExpectedLength() : movie->GetTotalLength();
        call.SetResultNumber(expected > 0 ? expected : 0);
    } else if (self.clip->IsMovieRoot()) {
        call.SetResultNumber(movie->GetTotalLength() > 0 ? movie->GetTotalLength() : 0);
    } else if (self.object->character) {
        // An inner clip reports the length of its own definition's data, and a clip without a
        // character leaves the result unset.
        call.SetResultNumber(double(uint32_t(self.object->character->dataLength)));
    }
}

void BytesLoaded(NativeCall& call, ThisClip self) {
    const Movie* movie = self.clip->GetMovie();
    if (!movie) return;
    // A movie root counts the bytes of the whole movie and an inner clip only what its own
    // timeline has available, the same split BytesTotal makes.
    int32_t loaded = self.clip->IsMovieRoot() ? movie->GetLoaded() : self.clip->Available();
    call.SetResultNumber(double(uint32_t(loaded)));
}

// ---- timeline control ----

void GotoFrame(NativeCall& call, ThisClip self, bool play) {
    if (call.argc < 1) return;
    char* text = call.NewArgText(0);
    if (!text) return;
    // The starting value -1 stands for no frame, so a target that names a clip but no usable frame
    // is caught below.
    int32_t frame = -1;
    // The text may lead to another clip, and the jump is then made there and not on the clip the
    // method was called on.
    Timeline* clip = call.player->script.ResolveFrameTarget(text, self.clip, &frame);
    FreeText(text);
    if (!clip || frame < 0) return;
    // The jump itself always stops the clip; playing is switched on afterwards, so the order can't
    // be reversed.
    clip->GotoAndStop(frame);
    if (play) clip->Play(true);
}

// ---- the rest ----

void StartDrag(NativeCall& call, ThisClip self) {
    bool lock = call.argc >= 1 && call.player->script.ToBoolean(call.argv[0]);
    // Only the first limit decides whether the drag is constrained. If it is given and later ones
    // are missing, those are read with the default 0.
    bool constrained = call.argc >= 2 && !call.argv[1].IsUndefined();
    call.player->drag.StartDrag(self.clip, lock, constrained, call.ArgInt(1, 0), call.ArgInt(2, 0), call.ArgInt(3, 0),
                                call.ArgInt(4, 0));
}

void SetMask(NativeCall& call, ThisClip self) {
    if (call.argc < 1) return;
    PlacedObject* mask = nullptr;
    // Null or undefined passes a null mask on, which takes the present one away. A target that
    // can't be found returns early and leaves the present mask in place, so a mistyped path
    // doesn't unmask the clip.
    if (!call.argv[0].IsNullOrUndefined()) {
        Timeline* clip = TargetOfArg(call, 0, PathBase(call, self.clip));
        if (!clip) return;
        mask = clip->GetOwnObject();
    }
    call.result.SetBoolean(self.object->SetMask(mask));
}

void AttachAudio(NativeCall& call, ThisClip self) {
    if (call.argc < 1) return;
    // Network streams and microphones are the only sources; neither kind of object
    // exists yet, so every value detaches.
    self.clip->Sound().AttachStreamAudio(*self.clip, nullptr);
}

// Only the root timeline of a movie has a file version to report; a clip inside it gets -1.
void FileVersion(NativeCall& call, ThisClip self) {
    const Movie* movie = self.clip->GetMovie();
    call.SetResultNumber(self.clip->IsMovieRoot() && movie ? movie->GetFileVersion() : -1);
}

// Changes one bit and keeps the other flags. The dispatcher's reading case tests the same bit, so
// the two must stay in step.
void SetLockRoot(NativeCall& call, ThisClip self) {
    if (call.argc < 1) return;
    if (call.player->script.ToBoolean(call.argv[0]))
        self.object->flags |= PlacedObject::kPlaceFlagByte;
    else
        self.object->flags &= ~PlacedObject::kPlaceFlagByte;
}

// ---- attached bitmaps ----

// Attached bitmaps are records of their own, which the placed object owns.

// The third argument's snapping text, compared in lower case; "auto" when it is none.
uint8_t SnappingOf(NativeCall& call) {
    char* text = call.HasArg(2) ? call.NewArgText(2) : nullptr;
    if (!text) return BitmapDataRef::kAuto;
    std::string lower(text);
    FreeText(text);
    // Only the letters A to Z are folded, so "ALWAYS" matches "always". Text that matches neither
    // word counts as auto, as a missing argument does.
    for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "always") return BitmapDataRef::kAlways;
    if (lower == "never") return BitmapDataRef::kNever;
    return BitmapDataRef::kAuto;
}

// A bitmap (a script bitmap, or a library bitmap as the bitmap source finds it) placed
// at the depth with an identity matrix. A script bitmap is shown through a view that
// keeps its pixel snapping and smoothing and redraws the new object when it changes.
void AttachBitmap(NativeCall& call, ThisClip self) {
    if (call.argc < 2) return;
    // The sources are tried in order: a script bitmap, then the one found through ShownBitmapOf,
    // then a library bitmap. The holder stays in scope to the end of the function because the data
    // pointer may refer to what it holds.
    BitmapData* data = ScriptBitmapDataOf(call.argv[0]);
    const HeldBitmap shown(data ? nullptr : ShownBitmapOf(call, call.argv[0]));
    if (shown.Get()) data = shown.Get();
    const Definition* bitmap = data ? nullptr : FindScriptBitmap(call, call.argv[0]);
    Rect bounds;
    if (data && data->IsValid()) {
        // A script bitmap 100 pixels wide and 50 high gives a box from 0 to 100 and 0 to 50 times
        // the twips per pixel.
        bounds = Rect::Of(0, data->Width() * kTwipsPerPixel, 0, data->Height() * kTwipsPerPixel);
    } else if (bitmap && bitmap->kind == kKindBitmap) {
        bounds = bitmap->DecodedBitmapBounds();
    }
    // No source, an invalid bitmap and one without area all end here, before the depth is touched.
    if (bounds.IsEmpty()) return;
    int64_t depth = DisplayDepthOf(call.ArgInt(1, 0));
    Movie* movie = self.clip->GetMovie();
    if (!movie || !IsScriptDisplayDepth(depth, false)) return;
    Definition* instance =
        new (std::nothrow) Definition(movie, kIdAttachedBitmap, kKindBitmapInstance, kTagCodeByScript);
    // Only script bitmaps need a view. If it can't be made the definition is deleted as well, so
    // both failures meet in the one out-of-memory path below.
    if (instance && data && !(instance->bitmapData = new (std::nothrow) BitmapDataView(data, nullptr))) {
        delete instance;
        instance = nullptr;
    }
    if (!instance) {
        call.player->outOfMemory.Raise();
        return;
    }
    // Library bitmaps have no view, so the snapping and smoothing arguments have no effect on
    // them.
    if (instance->bitmapData) {
        instance->bitmapData->Ref().snapping = SnappingOf(call);
        instance->bitmapData->Ref().smoothing = call.HasArg(3) && call.player->script.ToBoolean(call.argv[3]);
    }
    // Once placed, the definition belongs to the placed object and must not be deleted here. Until
    // then this function has to free it, as it does when the placement fails.
    instance->flags = Definition::kFlagOwnedByObject;
    instance->bitmapSource = const_cast<Definition*>(bitmap);
    instance->bounds = instance->edgeBounds = bounds;
    PlacementData placement;
    placement.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kByScript;
    placement.character = instance;
    placement.depth = int32_t(depth);
    placement.timeline = self.clip;
    placement.version = self.clip->Version();
    placement.matrix.SetIdentityForm(call.player->globals.UsesFloatMatrices());
    SceneRoot& scene = call.player->scene;
    // Whatever stands at the depth is removed first, so the new bitmap takes its place.
    scene.RemoveAtDepth(self.object, placement.depth);
    PlacedObject* placed = scene.PlaceObject(self.object, placement);
    if (!placed || placed->character != instance) {
        delete instance;
        return;
    }
    // The view was made without an object because none existed yet. It is linked last, once the
    // placement has succeeded, so that changes to the bitmap redraw the right object.
    if (instance->bitmapData) instance->bitmapData->SetObject(placed);
}

// ---- the cached bitmap's background and scroll rectangle ----

// From this file version on a change marks the cached bitmap for redraw.
constexpr int32_t kCacheRedrawVersion = 9;
// Keeps the lower 24 bits of a colour: 0xFF336699 is stored as 0x336699.
constexpr uint32_t kRgbMask = 0xFFFFFF;

// Both settings live with the bitmap cache, made here when the clip has none.
void AfterCacheSetting(PlacedObject& object) {
    object.Invalidate(PlacedObject::kChanged);
    if (object.GetFileVersion() >= kCacheRedrawVersion) object.flags |= PlacedObject::kScriptChanged;
}

// The present enabled state and filters are passed back in, so making the cache record doesn't
// switch caching on or lose filters. Both setters below call this before they store their own
// value.
void EnsureCacheState(PlacedObject& object) {
    const PlacedObjectExtra& e = object.Extra();
    if (!e.hasCache) object.SetCache(e.cacheEnabled != 0, e.filters, e.filtersLength, false);
}

void SetOpaqueBackground(NativeCall& call, PlacedObject& object) {
    if (call.argc < 1) return;
    EnsureCacheState(object);
    // Any value that is not a number, null and undefined among them, takes the background away.
    bool set = call.argv[0].IsNumber();
    object.SetOpaqueBackground(set, set ? uint32_t(call.ArgInt(0, 0)) & kRgbMask : 0);
    AfterCacheSetting(object);
}

void GetScrollRect(NativeCall& call, const PlacedObject& object) {
    const PlacedObjectExtra& e = object.Extra();
    // Without a scroll rectangle the result stays unset, so a script can tell that from a
    // rectangle of size zero.
    if (!e.hasScrollRect) return;
    NewRectangleObject(call, TwipsToPixels(e.scrollRect[0]), TwipsToPixels(e.scrollRect[1]),
                       TwipsToPixels(e.scrollRect[2]), TwipsToPixels(e.scrollRect[3]), &call.result);
}

// An object's four numbers in twips; false when one is missing.
bool ReadRectangleTwips(NativeCall& call, ActionObject* from, int32_t (&out)[4]) {
    // The order of the names fixes the order of the numbers, and GetScrollRect relies on the same
    // order when it reads them back. On failure the output may already hold the members read
    // before the missing one.
    static constexpr const char* kNames[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        ScriptValue v;
        if (!call.player->script.GetMemberByText(from, kNames[i], &v) || v.IsUndefined()) return false;
        out[i] = PixelsToTwips(call.player->script.ToNumber(v));
    }
    return true;
}

void SetScrollRect(NativeCall& call, PlacedObject& object) {
    if (call.argc < 1) return;
    EnsureCacheState(object);
    ActionObject* from = call.argv[0].ResolveObject();
    int32_t xywh[4] = {0, 0, 0, 0};
    // A value that is no object, or one that lacks any of the four members, removes the scroll
    // rectangle. It is not an error and doesn't keep the old one.
    bool set = from && ReadRectangleTwips(call, from, xywh);
    object.SetScrollRect(set, xywh);
    AfterCacheSetting(object);
}

// Builds the transform object by its class name with this clip as the only constructor argument,
// which binds the object to the clip.
void GetTransform(NativeCall& call, ThisClip self) {
    ScriptValue clip;
    clip.SetClip(call.player->ObjectHost(), self.clip);
    NewGeometryObject(call, "kibra.geom.Transform", &clip, 1, &call.result);
}

// This clip takes the matrix and colour transform of the clip a transform object is
// bound to.
void SetTransform(NativeCall& call, ThisClip self) {
    ActionObject* transform = call.argc >= 1 && call.argv[0].IsObject() ? call.argv[0].GetObject() : nullptr;
    Timeline* source = transform ? TransformTargetClip(transform) : nullptr;
    PlacedObject* from = source ? source->GetOwnObject() : nullptr;
    // A transform bound to this very clip changes nothing, so it causes no redraw and doesn't mark
    // the clip as changed by script.
    if (!from || from == self.object) return;
    self.object->SetMatrix(from->matrix);
    self.object->SetColorTransform(from->Extra().colorTransform);
    self.object->Invalidate(PlacedObject::kChanged);
    MarkChangedByScript(*self.object);
}

}  // namespace

// Gives 0 for never, 1 for always and 2 for auto. "Never" gives 0 whatever its case, while null
// and unknown words give 2.
int32_t PixelSnappingOf(const char* text) {
    constexpr int32_t kNever = 0, kAlways = 1, kAuto = 2;
    if (!text) return kAuto;
    std::string lower;
    for (const char* c = text; *c; ++c) lower += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return lower == "never" ? kNever : lower == "always" ? kAlways : kAuto;
}

// Places a new clip in the parent and serves callers whose arguments start at different places:
// the name is at index first, the depth follows it, and an optional init object comes after that.
// A null character asks for an empty clip.
void PlaceClipFromScript(NativeCall& call, Timeline& parent, Definition* character, int32_t first) {
    PlacedObject* parentObject = parent.GetOwnObject();
    Movie* movie = parent.GetMovie();
    if (!parentObject || !movie) return;
    std::string name;
    // Name and depth are both required. Duplicate, by contrast, falls back to depth 0 when its
    // depth is missing.
    if (!InstanceName(call, first, &name) || !call.HasArg(first + 1)) return;
    int64_t depth = DisplayDepthOf(call.ArgInt(first + 1, 0));
    // The version of the running code decides about negative depths, not that of the parent's
    // movie.
    if (!IsScriptDisplayDepth(depth, call.RunningVersion() <= kNegativeDepthLastVersion)) return;
    if (!character) character = EmptyClipDefinition(*movie);
    if (!character) return;
    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kName | PlacementData::kByScript;
    data.character = character;
    data.depth = int32_t(depth);
    data.name = name;
    data.hasName = true;
    data.timeline = &parent;
    data.version = parent.Version();
    data.matrix.SetIdentityForm(call.player->globals.UsesFloatMatrices());
    // A clip depth set on the parent is handed on to the new child; zero means there is none.
    if (uint16_t clipDepth = parentObject->Extra().clipDepth) {
        data.flags |= PlacementData::kClipDepth;
        data.clipDepth = clipDepth;
    }
    SceneRoot& scene = call.player->scene;
    // The old occupant has to go before the placement, so that the new clip replaces it.
    scene.RemoveAtDepth(parentObject, data.depth);
    PlacedObject* placed = scene.PlaceObject(parentObject, data);
    Timeline* clip = placed ? placed->OwnTimeline() : nullptr;
    // The init members are copied before the clip is handed back, so the calling script sees them
    // in place. A failed placement gives a null clip, which both steps accept.
    ApplyInitObject(call, first + 2, clip);
    if (call.RunningVersion() >= kClipResultVersion) SetResultClip(call, clip);
}

void MovieClipDispatcher(NativeCall& call) {
    // When the method runs on something that is not a clip, nothing happens and the result stays
    // unset.
    ThisClip self = ClipOfThis(call);
    if (!self.clip) return;
    PlacedObject& object = *self.object;
    const PlacedObject* root = &call.player->scene.root;
    switch (call.methodIndex) {
        case kClipAttachMovie: AttachMovie(call, self); break;
        case kClipSwapDepths: SwapDepths(call, self); break;
        case kClipLocalToGlobal: ConvertPoint(call, [&](Point* p) { LocalToGlobal(&object, root, nullptr, p); }); break;
        case kClipGlobalToLocal: ConvertPoint(call, [&](Point* p) { GlobalToLocal(&object, root, nullptr, p); }); break;
        case kClipHitTest: HitTest(call, self); break;
        case kClipGetBounds: Bounds(call, self, true); break;
        case kClipGetRect: Bounds(call, self, false); break;
        case kClipAttachBitmap: AttachBitmap(call, self); break;
        case kClipGetBytesTotal: BytesTotal(call, self); break;
        case kClipGetBytesLoaded: BytesLoaded(call, self); break;
        case kClipAttachAudio: AttachAudio(call, self); break;
        case kClipGetDepth: call.SetResultNumber(ScriptDepthOf(object.depth)); break;
        case kClipSetMask: SetMask(call, self); break;
        case kClipPlay: self.clip->Play(true); break;
        case kClipStop: self.clip->Stop(); break;
        // No upper limit is tested here, while the previous-frame case below checks for the first
        // frame itself.
        case kClipNextFrame: self.clip->GotoAndStop(self.clip->GetCurrentFrame() + 1); break;
        case kClipPrevFrame:
            // As the action does: the first frame has none before it.
            if (self.clip->GetCurrentFrame() > 0) self.clip->GotoAndStop(self.clip->GetCurrentFrame() - 1);
            break;
        case kClipGotoAndPlay: GotoFrame(call, self, true); break;
        case kClipGotoAndStop: GotoFrame(call, self, false); break;
        case kClipDuplicate: Duplicate(call, self); break;
        case kClipRemove: Remove(call, self); break;
        case kClipStartDrag: StartDrag(call, self); break;
        // The drag belongs to the player and not to a clip, so this ends the current one whichever
        // clip the method is called on.
        case kClipStopDrag: call.player->drag.StopDrag(); break;
        case kClipNextHighestDepth: NextHighestDepth(call, self); break;
        case kClipInstanceAtDepth: InstanceAtDepth(call, self); break;
        case kClipFileVersion: FileVersion(call, self); break;
        case kClipTabIndex: GetTabIndexValue(call, object); break;
        case kClipSetTabIndex: SetTabIndexValue(call, object); break;
        case kClipLockRoot: call.result.SetBoolean((object.flags & PlacedObject::kPlaceFlagByte) != 0); break;
        case kClipSetLockRoot: SetLockRoot(call, self); break;
        case kClipCacheAsBitmap: GetCacheAsBitmapValue(call, object); break;
        case kClipSetCacheAsBitmap: SetCacheAsBitmap(call, object); break;
        case kClipFilters: GetFiltersValue(call, object); break;
        case kClipSetFilters: SetFilters(call, object); break;
        case kClipOpaqueBackground:
            // Without a background the result stays unset, which keeps that apart from black,
            // whose value is 0.
            if (object.Extra().hasOpaqueBackground) call.SetResultNumber(object.Extra().opaqueBackground);
            break;
        case kClipSetOpaqueBackground: SetOpaqueBackground(call, object); break;
        case kClipScrollRect: GetScrollRect(call, object); break;
        case kClipSetScrollRect: SetScrollRect(call, object); break;
        case kClipTransform: GetTransform(call, self); break;
        case kClipSetTransform: SetTransform(call, self); break;
        case kClipSetForceSmoothing:
            if (call.argc >= 1) object.SetForceSmoothing(call.player->script.ToBoolean(call.argv[0]));
            break;
        case kClipBlendMode: GetBlendModeValue(call, object); break;
        case kClipSetBlendMode: SetBlendModeProperty(call, object); break;
        // An unknown method index leaves the result unset.
        default: break;
    }
}
