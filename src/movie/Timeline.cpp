/*
 * Plays a timeline by running the tags of its stream in order, and moves it between frames.
 * ProcessTag reads one header, calls the handler that HandlerOf gives for its code and steps over
 * the body; AdvanceToFrame repeats this until ShowFrameTag has raised currentFrame to the target.
 * GotoFrame adds the silent replay and the merge that jumps need, and StepFrame, GotoAndStop and
 * Play build on it. The handlers share the reader and act on the children of ownObject through the
 * scene, so a timeline needs both before its tags can place anything.
 */
#include "movie/Timeline.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "foundation/FileVersion.h"
#include "foundation/HashTable.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieSoundHooks.h"
#include "movie/SceneRoot.h"
#include "movie/TagTable.h"
#include "movie/WeakTimeline.h"

namespace {

// Counts up and is not reused, so two timelines that had the same address at different times still
// differ in serial.
uint64_t gNextTimelineSerial = 1;

// The timelines that exist, by address.
class TimelineTable final : public HashTable {
public:
    static constexpr uint32_t kInitialBuckets = 256;
    TimelineTable() : HashTable(kInitialBuckets, 0) {}
    // Addresses share their low bits (alignment) and often their high ones.
    uint32_t Hash(Key key) const override {
        // The shift drops the low alignment bits; the two folds and the multiplication then carry
        // differences in the higher bits down to the low ones.
        uint32_t h = uint32_t(key >> 3);
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        return h ^ (h >> 12);
    }
};

TimelineTable& LiveTimelines() {
    // Never destroyed: a timeline may outlive the static destructors.
    static TimelineTable* table = new TimelineTable;
    return *table;
}

}  // namespace

// The address is used as a number and is not dereferenced here, so a pointer to a destroyed
// timeline may be asked about. A new timeline at the same address also answers true.
bool Timeline::Exists(const Timeline* address) {
    return address && LiveTimelines().Lookup(reinterpret_cast<HashTable::Key>(address), nullptr);
}

int32_t SkipToEndTag(const uint8_t* data, int32_t length, MoviePlayerHooks& player) {
    TagReader r;
    r.Init(data, 0, length);
    for (;;) {
        // The whole length counts as present, so a tag that has not arrived is as bad as a
        // malformed one: both abort the player and give 0. Success gives the offset just after the
        // end tag's header.
        int code = r.ReadTagHeader(length);
        if (code < 0) {
            player.SetAbortFlag();
            return 0;
        }
        if (code == kTagCodeEnd) return r.position;
        r.position = r.tagEnd;
    }
}

Timeline::Timeline(Movie* owner) : clipActions(this), serial(gNextTimelineSerial++), movie(owner) {
    LiveTimelines().Insert(reinterpret_cast<HashTable::Key>(this), 1);
    reader.end = TagReader::kUnbounded;
    flags = kNavigated;
    // Reset calls the sound hooks when the timeline belongs to a movie but is not the movie's own,
    // so they can be reached while this constructor runs.
    Reset();
    flags &= uint16_t(~kLoadSent);
}

Timeline::~Timeline() {
    // A movie's own timeline tells the sound engine from the movie's destructor, while
    // the movie is whole.
    if (movie && movie != this) Sound().TimelineGone(*this);
    // The live table and the weak references are cleared first, so code reached from the watcher
    // or the scene below already finds this timeline gone.
    LiveTimelines().Remove(reinterpret_cast<HashTable::Key>(this));
    WeakTimeline::ClearAll(*this);
    if (watcher) watcher->TimelineGone(this);
    if (scene) {
        scene->RemoveActionsOf(this);
        scene->UnregisterTimeline(this);
    }
    sceneTable.reset();
}

void Timeline::Reset() {
    // Stands before the first frame: the first ShowFrame tag brings it to 0.
    currentFrame = -1;
    labelPosition = nullptr;
    // A movie's own timeline keeps its buffer, position and frame count across a reset; another
    // timeline loses them and needs BindSprite again before it can read tags.
    if (movie != this) {
        available = 0;
        reader.data = nullptr;
        reader.position = 0;
    }
    flags &= uint16_t(~(kEndSeen | kSkipStep | kSilent));
    flags |= kLoop | kPlaying | kPlayRequested;
    if (movie != this) frameCount = 0;
    status = 0;
    if (movie && movie != this) Sound().StopStreamSound(*this);
}

void Timeline::AttachToScene(SceneRoot* s) {
    // Attaching to the same scene again would register the timeline twice. A null scene detaches
    // it.
    if (scene == s) return;
    if (scene) scene->UnregisterTimeline(this);
    scene = s;
    if (scene) scene->RegisterTimeline(this);
}

void Timeline::BindSprite(Definition* sprite, PlacedObject* object, int32_t objectDepth) {
    ownObject = object;
    depth = objectDepth;
    if (!sprite) return;
    // A definition that is not a sprite gets an empty stream, which makes ProcessTag wait instead
    // of reading its bytes as tags. Without data the end is forced to 0 on the next line, because
    // a negative length would mean unbounded.
    reader.Init(sprite->data, 0, sprite->kind == kKindSprite ? sprite->sprite.streamLength : 0);
    if (!sprite->data) reader.end = 0;
    available = reader.end;
    firstTagPosition = 0;
    frameCount = sprite->sprite.frameCount;
    const uint8_t* base = movie ? movie->GetData() : nullptr;
    // Added to reader positions, this gives offsets from the start of the movie's data: a sprite
    // that begins at 500 reports its position 20 as 520.
    baseOffset = base && sprite->data ? int32_t(sprite->data - base) : 0;
}

void Timeline::MakeTagless(PlacedObject* object, int32_t objectDepth) {
    ownObject = object;
    depth = objectDepth;
    // ProcessTag and GotoFrame hand back a nonzero status before they touch the reader, so the
    // missing stream is not read.
    status = kStatusTagless;
}

bool Timeline::IsMovieRoot() const { return static_cast<const Timeline*>(movie) == this; }

int32_t Timeline::Version() const {
    // The movie that sets the script rules, when there is one, decides the version ahead of the
    // movie that holds the tags.
    const Movie* rules = scriptRuleMovie ? scriptRuleMovie : movie;
    return rules ? rules->GetVersion() : kNewestFileVersion;
}

// Without a movie the calls go to inert hooks, so callers need no null test of their own.
MoviePlayerHooks& Timeline::Player() const { return movie ? movie->Player() : MoviePlayerHooks::inert; }
MovieSoundHooks& Timeline::Sound() const { return movie ? movie->Sound() : MovieSoundHooks::inert; }

// A movie's own timeline asks for the loaded size at each call, since it can grow while playing; a
// sprite's is fixed by BindSprite.
int32_t Timeline::Available() const { return IsMovieRoot() ? movie->GetLoaded() : available; }

// Runs one tag. A result of 0 means go on, and kTagWait leaves the position at the tag so that a
// later call tries it again. Any other result ends the caller's loop as well.
int Timeline::ProcessTag() {
    if (status != 0) return status;
    // The end keeps being reported until GotoFrame goes back or Reset clears the flag.
    if (flags & kEndSeen) return kTagEnd;
    if (IsMovieRoot() && !movie->IsMovieHeaderParsed()) return kTagWait;
    // Tags wait for the movie's imports, which later definitions and placements may refer to,
    // unless the movie is marked to run early.
    if (movie && !(movie->GetLoadKindFlags() & Movie::kLoadKindEarlyRun) && !movie->AreImportsResolved())
        return kTagWait;
    MoviePlayerHooks& player = Player();
    reader.tagEnd = TagReader::kNoTagEnd;
    int code = reader.ReadTagHeader(Available());
    if (code == kTagBad) {
        player.SetAbortFlag();
        return kTagBadPosition;
    }
    if (code == kTagNotArrived) return kTagWait;
    // Kept in a local so that the next tag starts in the right place wherever the handler leaves
    // the reader, whether it read too little, too much or nothing.
    int32_t end = reader.tagEnd;
    // At most one of these applies to a code: the tag table gives each one kind.
    if (TagHandler handler = HandlerOf(code)) handler(*this, code);
    bool codeTag = TagHandlerKindOf(code) == TagHandlerKind::kCode;
    // The first code tag since the last hand-over is remembered; HandOverCode finds the others by
    // scanning on from it.
    if (codeTag && codeTagPosition < 0 && movie && !movie->MustStayFirstEngine()) codeTagPosition = reader.tagStart;
    reader.position = end;
    reader.tagEnd = TagReader::kNoTagEnd;
    // A damaged tag spoils its own fields and nothing after them.
    reader.error = 0;
    // Storing the abort in status makes later calls return at once.
    if (player.IsAborting()) status = kStatusAborting;
    return status;
}

int Timeline::AdvanceToFrame(int32_t target) {
    int result = 0;
    // From -1 with target 0 this runs the tags up to and including the first ShowFrame. A target
    // already reached runs nothing and gives 0.
    while (currentFrame < target) {
        result = ProcessTag();
        if (result != 0) break;
    }
    return result;
}

// The rebuild. A frame is reached only by running tags forward. Going back starts the
// reader again at the first tag with the children set aside, runs silently (no sounds,
// no actions) to the frame before the target, then runs the target frame itself, and
// merges the new display list with the old one by depth: an old object stays where the
// new one at its depth is the same character (taking the new look where the rules let
// it), replaced objects are removed as the timeline removes them, and objects placed
// outside the timeline's depths are kept. What it keeps true: after a jump the display
// list is the one playing from the first frame would give, and objects that stand
// unchanged keep their identity (their script state, their names).
int Timeline::GotoFrame(int32_t target, bool rebuild) {
    if (status != 0) return status;
    if (IsMovieRoot() && !movie->IsMovieHeaderParsed()) return kTagWait;
    if (flags & kFrozen) return 0;
    // The root of a movie gets its placed object at its first move to a frame. The definition is
    // looked up before it is created, so a later root object of the same movie shares it.
    if (!ownObject && IsMovieRoot() && scene) {
        Definition* rootDef = movie->FindDefinition(kIdLoadedRoot);
        if (!rootDef) {
            rootDef = movie->CreateDefinition(kIdLoadedRoot);
            if (rootDef) {
                rootDef->kind = kKindLoadedRoot;
                rootDef->tagCode = kTagCodeNone;
                rootDef->bounds = movie->GetFrameRect();
                rootDef->edgeBounds = rootDef->bounds;
            }
        }
        if (rootDef) {
            // The root is placed directly: it is this movie's own timeline, not a sprite.
            PlacedObject* object = scene->NewObject();
            if (object) {
                object->character = rootDef;
                object->matrix = Matrix();
                object->depth = movie->GetLevelDepth();
                object->flags = PlacedObject::kVisible | PlacedObject::kOwnsMovie;
                scene->LinkByDepth(&scene->root, object, false);
                object->timeline = this;
                if (Player().RunsSecondEngineCode(*movie)) {
                    object->SetName("root" + std::to_string(++scene->rootCounter));
                    object->flags |= PlacedObject::kNameMadeUp;
                }
                ownObject = object;
                object->Invalidate(PlacedObject::kChanged);
            }
        }
    }
    // Tags need a parent to place children on. StepFrame takes the negative answer as a reason to
    // stop the clip.
    if (!ownObject) return -2;
    // A focused field that the move replaces hands its selection to its successor.
    Player().KeepTextFocus(*movie);
    if (!rebuild) return AdvanceToFrame(target);
    int result;
    // Going from frame 5 to 2 runs frames 0 and 1 silently from the first tag, then frame 2 with
    // its sounds and actions.
    if (target < currentFrame) {
        flags &= uint16_t(~kEndSeen);
        reader.position = firstTagPosition;
        currentFrame = -1;
        labelPosition = nullptr;
        PlacedObject* aside = scene ? scene->SetChildrenAside(ownObject) : nullptr;
        // Held in a local so that the merge works on the same parent whose children were set
        // aside, even if ownObject changes while the tags run.
        PlacedObject* object = ownObject;
        flags |= kSilent | kNavigated;
        AdvanceToFrame(target - 1);
        flags &= uint16_t(~kSilent);
        result = AdvanceToFrame(target);
        // Done whatever the result was, since the old children would otherwise stay aside.
        if (scene) scene->MergeRebuiltChildren(object, aside);
    } else {
        // Going forward the children stay where they are: from 5 to 8, frames 6 and 7 run silently
        // and 8 runs in full. Moving to the current frame runs no tag.
        flags |= kSilent | kNavigated;
        AdvanceToFrame(target - 1);
        flags &= uint16_t(~kSilent);
        result = AdvanceToFrame(target);
    }
    return result;
}

void Timeline::StepFrame(int32_t count, bool replay) {
    // The flag is good for one step and is cleared as it is used. It is tested before the event
    // below, so a skipped step sends no enter-frame either.
    if (flags & kSkipStep) {
        flags &= uint16_t(~kSkipStep);
        return;
    }
    if (flags & kFrozen) return;
    // Sent before the playing test, so a stopped clip still gets its enter-frame event.
    clipActions.Dispatch(kClipEventEnterFrame);
    if (!(flags & kPlaying) && !replay) return;
    int32_t target = currentFrame + count;
    if (IsMovieRoot()) target = std::min(target, movie->GetFramesLoaded());
    int result;
    if (replay) {
        int32_t old = currentFrame;
        // Raising the frame by one makes the current frame lie behind it, which sends GotoFrame
        // down its backward path: at frame 4 the clip is rebuilt from the first tag up to 4 again.
        currentFrame++;
        result = GotoFrame(old, true);
    } else {
        result = GotoFrame(target, false);
    }
    if (result < 0) {
        Sound().StopStreamSound(*this);
        flags &= uint16_t(~kPlaying);
    } else if (result == kTagEnd) {
        // A clip whose stream ends at frame 0 has nothing to loop through, so it stops instead of
        // being rebuilt at each step.
        const bool loops = (flags & kLoop) && currentFrame != 0;
        // A looping clip's stream goes on from the loop's first block without a gap;
        // any other stream ends here.
        if (!loops || !Sound().StreamJoinsLoop(*this)) Sound().StopStreamSound(*this);
        if (loops)
            GotoFrame(0, true);
        else
            flags &= uint16_t(~kPlaying);
    }
}

namespace {

void SkipChildrenStep(PlacedObject* object, int32_t levels) {
    // The level count bounds the recursion. Children without a timeline are still searched, as
    // timelines may sit below them.
    for (PlacedObject* c = object->firstChild; c && levels < SceneRoot::kMaxNesting; c = c->nextSibling) {
        if (Timeline* own = c->OwnTimeline()) own->flags |= Timeline::kSkipStep;
        SkipChildrenStep(c, levels + 1);
    }
}

}  // namespace

void Timeline::GotoAndStop(int32_t frame) {
    // Cleared before the jump, so that a change the target frame makes to these flags is not
    // undone afterwards.
    flags &= uint16_t(~(kPlaying | kPlayRequested));
    Sound().StopStreamSound(*this);
    GotoFrame(std::max(frame, 0), true);
    // Second-engine children do not step again in the same tick.
    if (ownObject && movie && Player().RunsSecondEngineCode(*movie)) SkipChildrenStep(ownObject, 0);
}

void Timeline::Play(bool restartAtEnd) {
    flags |= kNavigated;
    // With 10 frames, a clip that does not loop and stands at frame 9 or later starts over from 0.
    // GotoAndStop clears the playing flags, so they are set after it.
    if (restartAtEnd && !(flags & kLoop) && frameCount > 0 && currentFrame >= frameCount - 1) GotoAndStop(0);
    flags |= kPlaying | kPlayRequested;
}

void Timeline::Stop() {
    flags &= uint16_t(~(kPlaying | kPlayRequested));
    Sound().StopStreamSound(*this);
}

Definition* Timeline::FindExportedCharacter(const char* name) const {
    // The timeline's own movie is asked first, so its exports win over a same-named one in the
    // movie that sets the script rules.
    Definition* found = movie ? movie->LookupExportName(name) : nullptr;
    if (!found && scriptRuleMovie && scriptRuleMovie != movie) found = scriptRuleMovie->LookupExportName(name);
    return found;
}

int32_t Timeline::FindFrameLabel(const char* name, int32_t fromFrame, bool caseSensitive) {
    if (!name || !reader.data) return -1;
    // The search runs on a copy from the first tag, so playback keeps its place. Labels that have
    // not arrived yet are not found.
    TagReader r = reader;
    r.position = firstTagPosition;
    r.tagEnd = TagReader::kNoTagEnd;
    int32_t frame = 0;
    for (;;) {
        int code = r.ReadTagHeader(Available());
        if (code == kTagNotArrived) return -1;
        if (code < 0) {
            Player().SetAbortFlag();
            return -1;
        }
        if (code == kTagCodeEnd) return -1;
        // The count of ShowFrame tags passed is the frame number: a label after the second one
        // belongs to frame 2.
        if (code == kTagCodeShowFrame) frame++;
        if (code == kTagCodeFrameLabel && frame >= fromFrame) {
            const char* label = r.ReadStringInPlace();
            if (label && (caseSensitive ? std::strcmp(label, name) == 0 : CompareNoCase(label, name) == 0)) return frame;
        }
        r.position = r.tagEnd;
        r.tagEnd = TagReader::kNoTagEnd;
        r.error = 0;
    }
}

void Timeline::RunConstructEvent() {
    ActionFifo list;
    // The actions are collected in a local list and run at once, before this returns, instead of
    // joining the scene's queue.
    clipActions.Dispatch(kClipEventConstruct, 0, false, false, &list);
    if (list.head) Player().RunActionList(*this, list);
}

void Timeline::HandOverCode() {
    if (codeTagPosition < 0 || !movie || !Player().RunsSecondEngineCode(*movie)) return;
    // Code tags go over in the first pass and symbol tags in the second, so the symbols follow the
    // code they may name even when the stream has them the other way round. Both passes scan from
    // the first code tag to the frame's end.
    for (int pass = 0; pass < 2; pass++) {
        TagReader r = reader;
        r.position = codeTagPosition;
        r.tagEnd = TagReader::kNoTagEnd;
        for (;;) {
            int code = r.ReadTagHeader(Available());
            if (code < 0 || code == kTagCodeShowFrame || code == kTagCodeEnd) break;
            bool wanted = pass == 0 ? (code == kTagCodeSecondEngineCode || code == kTagCodeSecondEngineCode2)
                                    : code == kTagCodeSymbols;
            // The starts of handled tags are kept sorted, as the binary search requires. Recording
            // one before the call below keeps it from being handed over twice, whether the call
            // leads back here or the frame is replayed later.
            if (wanted && !std::binary_search(handledCodeTags.begin(), handledCodeTags.end(), r.tagStart)) {
                handledCodeTags.insert(std::upper_bound(handledCodeTags.begin(), handledCodeTags.end(), r.tagStart),
                                       r.tagStart);
                Player().HandOverCodeTag(*this, code, r.data + r.position, r.tagEnd - r.position);
            }
            r.position = r.tagEnd;
            r.tagEnd = TagReader::kNoTagEnd;
        }
    }
    // Cleared so that ProcessTag can record the first code tag of a later frame.
    codeTagPosition = -1;
}

// The tag dispatch: a handler for each tag of the definition and control kinds, by code.
Timeline::TagHandler Timeline::HandlerOf(int code) {
    struct Route {
        int code;
        TagHandler handler;
    };
    static constexpr Route kRoutes[] = {
        // Definition tags (DefinitionTags.cpp).
        {kTagCodeEnd, [](Timeline& t, int) { t.EndTag(); }},
        {kTagCodeShape, [](Timeline& t, int code) { t.DefineShape(code); }},
        {kTagCodeShape2, [](Timeline& t, int code) { t.DefineShape(code); }},
        {kTagCodeShape3, [](Timeline& t, int code) { t.DefineShape(code); }},
        {kTagCodeShape4, [](Timeline& t, int code) { t.DefineShape(code); }},
        {kTagCodeFreeCharacter, [](Timeline& t, int) { t.FreeCharacterTag(); }},
        {kTagCodeBitmap, [](Timeline& t, int code) { t.DefineBitmap(code); }},
        {kTagCodeLosslessBitmap, [](Timeline& t, int code) { t.DefineBitmap(code); }},
        {kTagCodeBitmap2, [](Timeline& t, int code) { t.DefineBitmap(code); }},
        {kTagCodeBitmap3, [](Timeline& t, int code) { t.DefineBitmap(code); }},
        {kTagCodeLosslessBitmap2, [](Timeline& t, int code) { t.DefineBitmap(code); }},
        {kTagCodeButton, [](Timeline& t, int code) { t.DefineButton(code); }},
        {kTagCodeButton2, [](Timeline& t, int code) { t.DefineButton(code); }},
        {kTagCodeJpegTables, [](Timeline& t, int) { t.JpegTablesTag(); }},
        {kTagCodeFont, [](Timeline& t, int code) { t.DefineFont(code); }},
        {kTagCodeStaticText, [](Timeline& t, int code) { t.DefineText(code, kKindStaticText); }},
        {kTagCodeStaticText2, [](Timeline& t, int code) { t.DefineText(code, kKindStaticText); }},
        {kTagCodeFontInfo, [](Timeline& t, int code) { t.DefineFontInfo(code); }},
        {kTagCodeFontInfo2, [](Timeline& t, int code) { t.DefineFontInfo(code); }},
        {kTagCodeSound, [](Timeline& t, int) { t.DefineSound(); }},
        {kTagCodeButtonSounds, [](Timeline& t, int) { t.ButtonSoundsTag(); }},
        {kTagCodeButtonColorTransforms, [](Timeline& t, int) { t.ButtonColorTransformsTag(); }},
        {kTagCodeEditText, [](Timeline& t, int code) { t.DefineText(code, kKindEditText); }},
        {kTagCodeSprite, [](Timeline& t, int) { t.DefineSprite(); }},
        {kTagCodeMorphShape, [](Timeline& t, int code) { t.DefineMorphShape(code); }},
        {kTagCodeMorphShape2, [](Timeline& t, int code) { t.DefineMorphShape(code); }},
        {kTagCodeFont2, [](Timeline& t, int code) { t.DefineFont2(code); }},
        {kTagCodeFont3, [](Timeline& t, int code) { t.DefineFont2(code); }},
        {kTagCodeExport, [](Timeline& t, int) { t.DefineExport(); }},
        {kTagCodeImport, [](Timeline& t, int code) { t.ImportTag(code); }},
        {kTagCodeImport2, [](Timeline& t, int code) { t.DefineImport(code); }},
        {kTagCodeVideoStream, [](Timeline& t, int) { t.DefineVideo(); }},
        {kTagCodeScriptLimits, [](Timeline& t, int) { t.ScriptLimitsTag(); }},
        {kTagCodeFontAlignZones, [](Timeline& t, int) { t.DefineAlignZones(); }},
        {kTagCodeTextSettings, [](Timeline& t, int) { t.TextSettingsTag(); }},
        {kTagCodeScalingGrid, [](Timeline& t, int) { t.ScalingGridTag(); }},
        {kTagCodePlaceBitmap, [](Timeline& t, int) { t.PlaceBitmap(); }},
        {kTagCodeSceneAndFrameLabels, [](Timeline& t, int) { t.DefineScenes(); }},
        {kTagCodeBinaryData, [](Timeline& t, int code) { t.BinaryDataTag(code); }},
        // Control tags (below).
        {kTagCodeShowFrame, [](Timeline& t, int) { t.ShowFrameTag(); }},
        {kTagCodePlace, [](Timeline& t, int) { t.PlaceTag(); }},
        {kTagCodeRemove, [](Timeline& t, int) { t.RemoveTag(); }},
        {kTagCodeBackgroundColor, [](Timeline& t, int) { t.BackgroundColorTag(); }},
        {kTagCodeDoAction, [](Timeline& t, int) { t.DoActionTag(); }},
        {kTagCodeStartSound, [](Timeline& t, int) { t.StartSoundTag(); }},
        {kTagCodeStreamSoundHead, [](Timeline& t, int code) { t.StreamSoundHeadTag(code); }},
        {kTagCodeStreamSoundHead2, [](Timeline& t, int code) { t.StreamSoundHeadTag(code); }},
        {kTagCodeStreamSoundBlock, [](Timeline& t, int) { t.StreamSoundBlockTag(); }},
        {kTagCodePlace2, [](Timeline& t, int code) { t.PlaceTag2(code); }},
        {kTagCodePlace3, [](Timeline& t, int code) { t.PlaceTag2(code); }},
        {kTagCodeRemove2, [](Timeline& t, int) { t.RemoveTag2(); }},
        {kTagCodeFrameLabel, [](Timeline& t, int) { t.FrameLabelTag(); }},
        {kTagCodeInitActions, [](Timeline& t, int) { t.InitActionsTag(); }},
        {kTagCodeVideoFrame, [](Timeline& t, int) { t.VideoFrameTag(); }},
        {kTagCodeTabIndex, [](Timeline& t, int) { t.TabIndexTag(); }},
        {kTagCodeStartSound2, [](Timeline& t, int) { t.StartSound2Tag(); }},
    };
    struct Handlers {
        TagHandler byCode[kTagCodeLimit] = {};
    };
    static constexpr Handlers kHandlers = [] {
        Handlers h;
        // Fills an array indexed by code at compile time, which makes a lookup a range test and
        // one read.
        for (const Route& r : kRoutes) h.byCode[r.code] = r.handler;
        return h;
    }();
    // Every tag the table gives a definition or control handler has one, no other has,
    // and no code has two.
    static_assert([] {
        size_t routed = 0;
        for (int code = 0; code < kTagCodeLimit; code++) {
            TagHandlerKind kind = TagHandlerKindOf(code);
            bool handled = kHandlers.byCode[code] != nullptr;
            if (handled != (kind == TagHandlerKind::kDefinition || kind == TagHandlerKind::kControl)) return false;
            // Two routes with the same code would share one slot, so this count would fall short
            // of the number of routes and the build would fail.
            routed += handled;
        }
        return routed == std::size(kRoutes);
    }());
    // The range is tested before indexing. A null answer lets ProcessTag step over the tag by its
    // length.
    return code >= 0 && code < kTagCodeLimit ? kHandlers.byCode[code] : nullptr;
}

// The control tags.

void Timeline::ShowFrameTag() {
    // The hand-over comes before the frame is counted, so the second engine gets the code while
    // currentFrame still names the previous frame.
    HandOverCode();
    currentFrame++;
    if (IsMovieRoot() && !movie->HasStarted()) movie->MarkStarted();
}

void Timeline::PlaceTag() {
    PlacementData data;
    uint16_t id = reader.ReadU16();
    data.depth = reader.ReadU16();
    reader.ReadMatrix(&data.matrix);
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix;
    // This tag has no flag for the colour transform: bytes left after the matrix mean that there
    // is one. ReadMatrix has aligned the position, so the comparison counts whole bytes.
    if (reader.position < reader.tagEnd) {
        reader.ReadColorTransform(&data.colorTransform, false);
        data.flags |= PlacementData::kColorTransform;
    }
    data.character = movie ? movie->FindDefinition(id) : nullptr;
    data.timeline = this;
    data.version = Version();
    if (data.character && scene && ownObject) scene->PlaceObject(ownObject, data);
}

void Timeline::RemoveTag() {
    // The character id is stepped over; the depth after it decides what is removed.
    reader.ReadU16();
    if (scene && ownObject) scene->RemoveAtDepth(ownObject, reader.ReadU16());
}

void Timeline::RemoveTag2() {
    if (scene && ownObject) scene->RemoveAtDepth(ownObject, reader.ReadU16());
}

void Timeline::BackgroundColorTag() {
    uint32_t rgb = reader.ReadColor(false);
    if (scene) scene->SetBackgroundColor(rgb | 0xff000000u, 1);
}

bool Timeline::RunsSecondEngineCode() const { return movie && Player().RunsSecondEngineCode(*movie); }

void Timeline::DoActionTag() {
    // The actions are queued with their address and their offset in the movie, not run here. A
    // silent run skips them, which keeps a jump from running the actions of frames it passes.
    if (!IsSilent() && !RunsSecondEngineCode() && scene)
        scene->QueueFrameActions(Here(), baseOffset + reader.position, this, RestLength());
}

void Timeline::StartSoundTag() {
    // Returning before the fields are read is harmless, because ProcessTag moves on to the saved
    // tag end.
    if (IsSilent() || Sound().IsMuted(*this)) return;
    uint16_t id = reader.ReadU16();
    SoundInfo info;
    reader.ReadSoundInfo(&info);
    Definition* sound = movie ? movie->FindDefinition(id) : nullptr;
    // A record cut short reads as zeros, so the error flag is tested before anything is played.
    if (sound && sound->kind == kKindSound && !reader.HasError()) Sound().StartSound(*this, *sound, info);
}

void Timeline::StartSound2Tag() {
    if (!IsSilent() && !Sound().IsMuted(*this)) Sound().StartSound2(*this, Here(), RestLength());
}

// Unlike the blocks, the head is passed on in a silent run too, so after a jump the sound hooks
// have seen it before the target frame's block.
void Timeline::StreamSoundHeadTag(int code) { Sound().StreamHead(*this, code, Here(), RestLength()); }

void Timeline::StreamSoundBlockTag() {
    if (IsSilent() || Sound().IsMuted(*this)) return;
    // The stream starts with the first block that is not silenced, so after a jump it begins at
    // the target frame's block.
    if (!Sound().HasStreamChannel(*this)) Sound().StartStreamSound(*this);
    Sound().StreamBlock(*this, Here(), RestLength());
}

// Points into the movie's bytes and is null when the string has no end inside the tag.
void Timeline::FrameLabelTag() { labelPosition = reader.ReadStringInPlace(); }

void Timeline::InitActionsTag() {
    uint16_t id = reader.ReadU16();
    Definition* sprite = movie ? movie->FindDefinition(id) : nullptr;
    // The state bit belongs to the definition, so its actions are queued once however many times
    // the frame is replayed. A silent run queues them as well, unlike frame actions.
    if (sprite && sprite->kind == kKindSprite && !(sprite->sprite.state & Definition::kInitActionsQueued) &&
        !RunsSecondEngineCode() && scene && !reader.HasError()) {
        scene->QueueInitActions(Here(), baseOffset + reader.position, this);
        sprite->sprite.state |= Definition::kInitActionsQueued;
    }
}

void Timeline::VideoFrameTag() {
    uint16_t id = reader.ReadU16();
    uint16_t frame = reader.ReadU16();
    Definition* video = movie ? movie->FindDefinition(id) : nullptr;
    if (!reader.HasError() && video && video->kind == kKindVideo && video->video.frameCount > 0 && video->video.frames) {
        // Frame numbers wrap within the table: frame 12 of a 10-frame video goes to slot 2. The
        // slot keeps a pointer into the movie's bytes, not a copy, and a later tag for the same
        // slot replaces it.
        int slot = frame % video->video.frameCount;
        video->video.frames[slot] = Here();
        video->video.frameLengths[slot] = RestLength();
    }
}

void Timeline::TabIndexTag() {
    uint16_t at = reader.ReadU16();
    uint16_t index = reader.ReadU16();
    // The child has to be on the display list already; a tag for an empty depth does nothing.
    PlacedObject* child = ownObject && !reader.HasError() ? ownObject->ChildAtDepth(at) : nullptr;
    if (child) child->SetTabIndex(index);
}

void Timeline::PlaceTag2(int code) {
    if (!scene || !ownObject) return;
    PlacementData data;
    // The flags say which fields follow, and the fields have a fixed order. The reads below have
    // to keep that order, since a field read too early or left out shifts the ones after it.
    uint32_t f = reader.ReadU8();
    // The later tag has a second flag byte, which becomes bits 8 to 15; for the older tag those
    // fields count as absent.
    if (code == kTagCodePlace3) f |= uint32_t(reader.ReadU8()) << 8;
    data.flags = f;
    data.depth = reader.ReadU16();
    data.timeline = this;
    MoviePlayerHooks& player = Player();
    bool secondEngine = movie && player.RunsSecondEngineCode(*movie);
    if ((f & PlacementData::kClassName) && movie && movie->IsSecondEngineMovie()) {
        const char* className = reader.ReadStringInPlace();
        if (!className || !player.HasSecondEngineClass(*movie, className)) return;
    } else if (f & PlacementData::kCharacter) {
        uint16_t id = reader.ReadU16();
        data.character = movie ? movie->FindDefinition(id) : nullptr;
        if (!data.character || reader.HasError()) return;
        if ((f & PlacementData::kImage) && (f & PlacementData::kMove)) {
            // A move keeps the object's own record.
            data.character = nullptr;
            data.flags &= ~PlacementData::kCharacter;
        } else if (f & PlacementData::kImage) {
            if (data.character->kind != kKindBitmap) return;
            // A bitmap is shown through a private definition that points to the shared one. From
            // here on the method does not return before the delete at its end, and a new early
            // return would leak this record.
            Definition* instance = new (std::nothrow) Definition(movie, kIdBitmapInstance, kKindBitmapInstance, kTagCodeNone);
            if (!instance) return;
            instance->flags = Definition::kFlagOwnedByObject;
            instance->bitmapSource = data.character;
            // A bitmap's tag gives no bounds: its decoded size does.
            instance->bounds = instance->edgeBounds = data.character->DecodedBitmapBounds();
            data.character = instance;
        }
    }
    if (f & PlacementData::kMatrix) reader.ReadMatrix(&data.matrix);
    // The transform in this tag carries alpha, unlike the one PlaceTag reads.
    if (f & PlacementData::kColorTransform) reader.ReadColorTransform(&data.colorTransform, true);
    if (f & PlacementData::kRatio) data.ratio = reader.ReadU16();
    if (f & PlacementData::kName) {
        const char* name = reader.ReadStringInPlace();
        if (name) {
            data.name = name;
            data.hasName = true;
        }
    }
    if (f & PlacementData::kClipDepth) data.clipDepth = reader.ReadU16();
    // A filter list cut short by the tag's end keeps its whole filters and ends the tag.
    const bool filtersCut =
        (f & PlacementData::kFilters) && !reader.TakeFilterListBytes(&data.filters, &data.filtersLength);
    // Nothing is left to read after a cut list. Trying these fields would set the error flag and
    // lose the whole placement, so they are taken as absent.
    if (filtersCut) data.flags &= ~(PlacementData::kBlendMode | PlacementData::kCacheAsBitmap);
    if (data.flags & PlacementData::kBlendMode) data.blendMode = reader.ReadU8();
    if (data.flags & PlacementData::kCacheAsBitmap) data.cacheAsBitmap = reader.ReadU8();
    if ((f & PlacementData::kClipActions) && !filtersCut && !secondEngine && !reader.HasError()) {
        // Clip actions are the last field, so they take the rest of the tag. They stay in the
        // movie's bytes and are dropped for second-engine movies.
        data.clipActions = Here();
        data.clipActionsLength = RestLength();
        data.baseOffset = baseOffset + reader.position;
    } else {
        data.flags &= ~PlacementData::kClipActions;
    }
    data.version = Version();
    // One test covers the fields read above, since the flag stays set. A damaged tag places and
    // moves nothing.
    bool damaged = reader.HasError();
    PlacedObject* placed = nullptr;
    // The move flag changes the object already at the depth; without it a new object is placed.
    if (f & PlacementData::kMove) {
        if (!damaged) placed = scene->MoveObject(ownObject, data);
    } else if (!damaged) {
        placed = scene->PlaceObject(ownObject, data);
    }
    // A private bitmap-instance record that found no object is freed here.
    if (data.character && data.character->kind == kKindBitmapInstance && (!placed || placed->character != data.character))
        delete data.character;
}

PlacedObject* Timeline::DuplicateClip(Timeline* clip, const char* newName, int32_t newDepth, void* initObject) {
    // The copy becomes a sibling of its source, so a movie root or a clip without a parent cannot
    // be duplicated.
    if (!clip || !clip->ownObject || newDepth < 0 || newDepth >= SceneRoot::kDuplicateDepthLimit || clip->IsMovieRoot())
        return nullptr;
    PlacedObject* source = clip->ownObject;
    PlacedObject* parentObject = source->parent;
    if (!parentObject || !scene) return nullptr;
    // The source may go while the copy is placed (a removal at the depth, the copy's
    // first frame); its timeline goes with it.
    WeakTimeline sourceClip(clip);
    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kByScript;
    data.character = source->character;
    data.matrix = source->matrix;
    data.depth = newDepth;
    data.initObject = initObject;
    data.timeline = this;
    data.version = Version();
    // Flags of 0 mean that the source has no colour transform, so none is passed on.
    if (source->Extra().colorTransform.flags != 0) {
        data.colorTransform = source->Extra().colorTransform;
        data.flags |= PlacementData::kColorTransform;
    }
    Definition* privateCopy = nullptr;
    if (source->character && (source->character->flags & Definition::kFlagOwnedByObject)) {
        // A record that belongs to the source alone goes with the source: the copy
        // gets a record of its own.
        const Definition& from = *source->character;
        privateCopy = new (std::nothrow) Definition(from.owner, from.id, from.kind, from.tagCode);
        if (!privateCopy) return nullptr;
        privateCopy->flags = from.flags;
        privateCopy->bounds = from.bounds;
        privateCopy->edgeBounds = from.edgeBounds;
        // The pointers are shared with the source's record; the bytes behind them are not copied.
        privateCopy->data = from.data;
        privateCopy->dataLength = from.dataLength;
        privateCopy->sprite = from.sprite;
        privateCopy->bitmapSource = from.bitmapSource;
        privateCopy->scalingGrid = from.scalingGrid;
        privateCopy->scalingGridLength = from.scalingGridLength;
        data.character = privateCopy;
    }
    if (newName) {
        data.name = newName;
        data.hasName = true;
        data.flags |= PlacementData::kName;
    }
    if (source->Extra().clipDepth > 0) {
        data.clipDepth = source->Extra().clipDepth;
        data.flags |= PlacementData::kClipDepth;
    }
    const ClipActionBlock* block = clip->clipActions.FirstBlock();
    if (block) {
        data.clipActions = block->data;
        data.clipActionsLength = block->length;
        data.baseOffset = block->offset;
        // Copied clip actions keep the version and context they were made with, in place of this
        // timeline's version set above.
        data.version = clip->clipActions.Version();
        data.clipActionContext = clip->clipActions.Context();
        data.flags |= PlacementData::kClipActions;
    }
    // Read into locals now, because the removal below may take the source with it.
    Rect grid = source->Extra().scalingGrid;
    uint8_t blend = source->Extra().blendMode;
    // Clears the depth for the copy. When newDepth is the source's own depth, this removes the
    // source itself.
    scene->RemoveAtDepth(parentObject, newDepth);
    PlacedObject* copy = scene->PlaceObject(parentObject, data);
    // No object took the record, so it is freed here; it is null when the source's definition is
    // shared.
    if (!copy) delete privateCopy;
    // The weak reference is tested first, because clip and source may be read just while the
    // timeline still exists. The other tests make sure that the object is still the same one in
    // the same place.
    bool sourceLives = sourceClip.Get() && clip->ownObject == source && source->parent == parentObject && source->listed;
    if (copy && sourceLives) {
        if (!grid.IsEmpty()) copy->SetScalingGrid(grid);
        // Blend mode and cached filters are carried over for files of version 9 and up.
        if (movie && movie->GetFileVersion() >= 9) {
            copy->SetBlendMode(blend);
            if (source->Extra().hasCache)
                copy->SetCache(source->Extra().cacheEnabled, source->Extra().filters, source->Extra().filtersLength, true);
        }
    }
    return copy;
}

void Timeline::UnloadChildClip(Timeline* clip, bool keep) {
    if (!clip || !scene || !ownObject) return;
    PlacedObject* old = clip->ownObject;
    // A clip that is not a direct child of this timeline's object is left alone.
    if (!old || old->parent != ownObject) return;
    if (!keep) {
        scene->RemoveAtDepth(ownObject, old->depth);
        return;
    }
    // Keeping the clip means putting an empty sprite in its place. It has no data, so BindSprite
    // would give it an empty stream and no tag would run. It takes over the old bounds, matrix,
    // depth, name and clip actions, so scripts still find a clip there.
    Definition* empty = new (std::nothrow) Definition(movie, kIdUnloadedClip, kKindSprite, kTagCodeNone);
    if (!empty) return;
    empty->flags = Definition::kFlagOwnedByObject;
    empty->data = nullptr;
    empty->dataLength = 0;
    if (old->character) {
        empty->bounds = old->character->bounds;
        empty->edgeBounds = old->character->edgeBounds;
    }
    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kRatio;
    data.character = empty;
    data.matrix = old->matrix;
    data.depth = old->depth;
    data.ratio = old->Extra().ratio;
    data.scriptSet = (old->flags & PlacedObject::kScriptChanged) ? 1 : 0;
    data.flagByte = (old->flags & PlacedObject::kPlaceFlagByte) ? 1 : 0;
    data.timeline = this;
    data.version = Version();
    if (old->flags & PlacedObject::kPlacedByScript) data.flags |= PlacementData::kByScript;
    if (movie && movie->GetFileVersion() >= 9 && old->Extra().hasCache) {
        if (old->Extra().cacheEnabled) {
            data.flags |= PlacementData::kCacheAsBitmap;
            data.cacheAsBitmap = 1;
        }
        if (old->Extra().filters) {
            data.flags |= PlacementData::kFilters;
            data.filters = old->Extra().filters;
            data.filtersLength = old->Extra().filtersLength;
        }
    }
    if (old->Extra().colorTransform.flags != 0) {
        data.colorTransform = old->Extra().colorTransform;
        data.flags |= PlacementData::kColorTransform;
    }
    if (const ClipActionBlock* block = clip->clipActions.FirstBlock()) {
        data.clipActions = block->data;
        data.clipActionsLength = block->length;
        data.baseOffset = block->offset;
        // As in DuplicateClip, the actions keep their own version, which replaces the one set
        // above.
        data.version = clip->clipActions.Version();
        data.flags |= PlacementData::kClipActions;
    }
    // Set outside the block test, so the context passes on even when the clip has no actions.
    data.clipActionContext = clip->clipActions.Context();
    if (old->hasName) {
        data.name = old->name;
        data.hasName = true;
        data.flags |= PlacementData::kName;
    }
    // The depth is copied before the removal, after which old may be gone. If the placement then
    // fails, the depth stays empty and the new record is freed here.
    int32_t at = old->depth;
    scene->RemoveAtDepth(ownObject, at);
    if (!scene->PlaceObject(ownObject, data)) delete empty;
}
