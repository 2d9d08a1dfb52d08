#include "builtins1/SoundNatives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>

#include "builtins1/ArrayNatives.h"
#include "builtins1/SoundRules.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/InternTable.h"
#include "player/MoviePlayer.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/Timeline.h"
#include "player/NativeCall.h"
#include "player/PlayerSound.h"
#include "player/PlayerSoundObject.h"
#include "player/ScriptGlobals.h"
#include "player/ScriptRuntime.h"
#include "player/ScriptString.h"

static_assert(sizeof(SoundRecord*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

constexpr uint8_t kKind = ActionObject::kKindSound;

void FreeRecord(ActionObject*, uint32_t data) { delete reinterpret_cast<SoundRecord*>(uintptr_t(data)); }

// `this` becomes a sound with the target path of the first argument (none for null
// and undefined).
void Construct(NativeCall& call) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self || self->GetKind() != ActionObject::kKindPlain) return;
    SoundRecord* record = new (std::nothrow) SoundRecord;
    if (!record) {
        call.player->outOfMemory.Raise();
        return;
    }
    if (call.HasArg(0) && !call.argv[0].IsUndefined() && !call.argv[0].IsNull()) {
        char* path = call.NewArgText(0);
        if (path) {
            record->targetPath = path;
            FreeText(path);
        }
    }
    if (!self->SetNativeData(uint32_t(uintptr_t(record))) || !self->SetNativeFinalizer(FreeRecord)) {
        delete record;
        call.player->outOfMemory.Raise();
        return;
    }
    self->SetKind(kKind);
}

// The clip a sound works on: the one its target path names (from the calling clip),
// else level 0's root. Null when the target names no clip.
Timeline* TargetClip(NativeCall& call, const SoundRecord& record) {
    if (record.targetPath.empty()) return call.player->levels.MainMovie();
    return call.player->script.ResolveTargetClip(call.callingClip, record.targetPath.c_str(), call.callingClip);
}

// The player's sounds that the clip's movie hands its sounds to; null when they go elsewhere.
PlayerSound* SoundsOfClip(Timeline* clip) { return clip ? dynamic_cast<PlayerSound*>(&clip->Sound()) : nullptr; }

// The attached sound character, found again by its linkage name from the target clip.
Definition* AttachedSound(NativeCall& call, const SoundRecord& record, Timeline** clipOut = nullptr) {
    if (record.load) return LoadedSoundOf(record, clipOut);
    if (record.attachedId < 0) return nullptr;
    Timeline* clip = TargetClip(call, record);
    Definition* found = clip ? clip->FindExportedCharacter(record.linkageName.c_str()) : nullptr;
    if (!found || found->id != record.attachedId || found->kind != kKindSound) return nullptr;
    if (clipOut) *clipOut = clip;
    return found;
}

// The tags of the attached MP3 character's own data, none for other sounds.
bool AttachedTags(NativeCall& call, const SoundRecord& record, Id3Tags* tags) {
    Definition* sound = AttachedSound(call, record);
    return sound && ReadSoundDataId3(sound->sound.data, tags) && !tags->values.empty();
}

void Id3Object(NativeCall& call, SoundRecord& record) {
    Id3Tags tags;
    if (record.id3.HasV1() || record.id3.HasCompleteV2())
        tags = record.id3.Tags();
    else if (!AttachedSound(call, record))
        return;
    else
        AttachedTags(call, record, &tags);
    ActionObject* made = NewId3Object(*call.player, tags, call.RunningVersion());
    if (made) call.result.SetObject(made);
}


// The player's sounds, as the calling clip's movie (else level 0's) reaches them; null
// while the movie hands its sounds to something else.
PlayerSound* SoundsOf(NativeCall& call) {
    Movie* movie = call.callingClip ? call.callingClip->GetMovie() : nullptr;
    if (!movie) movie = call.player->levels.MainMovie();
    return movie ? dynamic_cast<PlayerSound*>(&movie->Sound()) : nullptr;
}

// The transform a method works on: the stream state of the clip the target path names,
// else the player's global transform. Read and written under the sound lock, which the
// mixer holds while it reads them.
class TransformAccess {
public:
    TransformAccess(NativeCall& call, const SoundRecord& record) : sounds(SoundsOf(call)) {
        if (!sounds) return;
        if (!record.targetPath.empty()) {
            clip = call.player->script.ResolveTargetClip(call.callingClip, record.targetPath.c_str(), call.callingClip);
            if (!clip) sounds = nullptr;  // a target that names no clip reaches nothing
        }
    }
    bool Valid() const { return sounds != nullptr; }
    VolumeTransform Read() {
        std::lock_guard<std::recursive_mutex> hold(sounds->Mixer().Lock().mutex);
        return clip ? sounds->StreamState(*clip).transform : sounds->GlobalTransform();
    }
    void Write(const VolumeTransform& t) {
        std::lock_guard<std::recursive_mutex> hold(sounds->Mixer().Lock().mutex);
        if (clip)
            sounds->StreamState(*clip).transform = t;
        else
            sounds->SetGlobalTransform(t);
        sounds->TransformsChanged();
    }

private:
    PlayerSound* sounds = nullptr;
    Timeline* clip = nullptr;
};

void GetTransform(NativeCall& call, const VolumeTransform& t) {
    ActionObject* made = call.player->globals.NewScriptObject(ActionObject::kMinCapacity);
    if (!made) return;
    call.player->globals.AttachNamedClassByCString(made, "Object", false);
    for (const SoundTransformField& f : kSoundTransformFields) made->SetNumberProperty(f.name, t.*f.field, 0);
    call.result.SetObject(made);
}

// Each of the four names the object has sets its percentage; the others keep theirs.
void SetTransform(NativeCall& call, VolumeTransform* t) {
    ActionObject* given = call.ArgObject(0);
    if (!given) return;
    for (const SoundTransformField& f : kSoundTransformFields) {
        ScriptValue v;
        if (call.player->script.GetMemberByText(given, f.name, &v) && !v.IsUndefined())
            t->*f.field = call.player->script.ToInt32(v);
    }
}

// Indexes 0 to 5: the pan, the transform and the volume, read and set.
void TransformMethod(NativeCall& call, const SoundRecord& record, double first) {
    TransformAccess access(call, record);
    if (!access.Valid()) return;
    VolumeTransform t = access.Read();
    switch (call.methodIndex) {
        case kSoundGetPan: call.SetResultNumber(SoundPan(t)); return;
        case kSoundGetTransform: GetTransform(call, t); return;
        case kSoundGetVolume: call.SetResultNumber(t.volume); return;
        case kSoundSetPan: SetSoundPan(&t, first); break;
        case kSoundSetTransform: SetTransform(call, &t); break;
        case kSoundSetVolume: t.volume = DoubleToInt32(TruncateToInteger(first)); break;
        default: return;
    }
    access.Write(t);
}

// The character exported under the name from the target clip's movie. Then, once for
// the class, the "id3" getter and the "duration" and "position" accessors; an MP3 that
// carries tags tells "onID3" at once.
void Attach(NativeCall& call, ActionObject* self, SoundRecord& record) {
    if (!call.HasArg(0)) return;
    char* name = call.NewArgText(0);
    if (!name) return;
    Timeline* clip = TargetClip(call, record);
    Definition* found = clip ? clip->FindExportedCharacter(name) : nullptr;
    if (found) {
        record.attachedId = found->id;
        record.linkageName = name;
    }
    FreeText(name);
    DefineSoundAccessors(call, self);
    Id3Tags tags;
    if (found && AttachedTags(call, record, &tags)) CallSoundHandler(*call.player, self, "onID3");
}

constexpr double kUnitsPerSecond = 44100.0;

// A streaming sound's private movie plays from the frame the offset falls in.
void StartLoadedStream(SoundRecord& record, double offset) {
    Movie* movie = record.load->GetMovie();
    const double interval = record.load->frameIntervalMs;
    if (!movie || !(interval > 0)) return;
    const int32_t last = std::max(movie->GetFramesLoaded(), 1) - 1;
    const double wanted = offset * 1000.0 / interval;
    int32_t frame = wanted >= double(INT32_MAX) ? last : int32_t(wanted) - 1;
    frame = std::clamp(frame, 0, last);
    const int32_t played = frame == 0 ? 0 : frame + 1;
    if (record.link) record.link->SetPosition(int32_t(played * interval * kUnitsPerSecond * 0.001));
    movie->GotoAndStop(frame);
    movie->Play(false);
}

// Seconds into the sound as 44 kHz units, within what a channel's in-point holds.
int32_t OffsetUnits(double seconds) {
    const double units = seconds * kUnitsPerSecond;
    if (!(units > 0)) return 0;  // negative and NaN start at the beginning
    return units >= double(INT32_MAX) ? INT32_MAX : int32_t(units);
}

// The attached character on the target clip, from the offset, with the loop count.
void Start(NativeCall& call, ActionObject* self, SoundRecord& record, double offset) {
    if (record.load && record.load->Streams()) {
        StartLoadedStream(record, offset);
        return;
    }
    Timeline* clip = nullptr;
    Definition* sound = AttachedSound(call, record, &clip);
    PlayerSound* sounds = SoundsOfClip(clip);
    if (!sound || !sounds) return;
    if (!record.link) {
        record.link = new (std::nothrow) SoundObjectLink(self);
        if (!record.link) {
            call.player->outOfMemory.Raise();
            return;
        }
    }
    PlayerSound::ScriptSoundStart start;
    start.clip = clip;
    start.sound = sound;
    start.link = record.link;
    start.linkageName = record.linkageName.c_str();
    start.offsetUnits = OffsetUnits(offset);
    start.loops = call.HasArg(1) ? DoubleToInt32(TruncateToInteger(call.player->script.ToNumber(call.argv[1]))) : 0;
    start.version = call.RunningVersion();
    sounds->StartScriptSound(start);
}

// With a target: the clip's channels (of the name, else all and its stream sound).
// Without one: level 0's root's channels of the name, else every sound of the player.
void Stop(NativeCall& call, const SoundRecord& record) {
    Timeline* clip = TargetClip(call, record);
    PlayerSound* sounds = SoundsOfClip(clip);
    if (!sounds) return;
    char* name = call.HasArg(0) && !call.argv[0].IsUndefined() ? call.NewArgText(0) : nullptr;
    if (name)
        sounds->StopSoundsOf(*clip, name);
    else if (!record.targetPath.empty()) {
        sounds->StopStreamSound(*clip);
        sounds->StopSoundsOf(*clip, nullptr);
    } else {
        sounds->StopAllSounds();
    }
    FreeText(name);
}

void Duration(NativeCall& call, const SoundRecord& record) {
    if (record.load && record.load->Streams()) {
        call.SetResultNumber(uint32_t(record.load->durationMs + 0.5));
        return;
    }
    Definition* sound = AttachedSound(call, record);
    if (sound) call.SetResultNumber(SoundDurationMs(sound->sound.data.format, sound->sound.data.sampleCount));
}

void Position(NativeCall& call, const SoundRecord& record) {
    const int32_t units = record.link ? record.link->Position() : 0;
    call.SetResultNumber(SoundPositionMs(uint32_t(std::max(units, 0)), false, 0));
}

// Setting the pan, transform or volume and stopping reach sounds of the target's movie:
// refused when the running movie may not access it. Without a target there is no owner.
bool MayChange(NativeCall& call, const SoundRecord& record) {
    if (record.targetPath.empty()) return true;
    Timeline* clip = TargetClip(call, record);
    Movie* movie = clip ? clip->GetMovie() : nullptr;
    PlayerSound* sounds = SoundsOfClip(clip);
    return !sounds || !movie || sounds->MayAccess(call.player->secondaryContext, movie->GetSecurityContext());
}

void OtherDomains(NativeCall& call) {
    PlayerSound* sounds = SoundsOfClip(call.player->levels.MainMovie());
    call.result.SetBoolean(sounds && sounds->Mixer().HasChannelFromOtherDomain(call.player->RunningSecurityContext()));
}

}  // namespace

void DefineSoundAccessors(NativeCall& call, ActionObject* self) {
    if (!ActionObject::DefineNativeAccessor(*call.player, self, "duration\0position\0", SoundDispatcher, kSoundDuration))
        return;
    // "id3" only reads: it has no setter.
    ScriptString* interned =
        InternTable::StringOf(call.player->interns.InternText("id3", call.player->GetScriptVersion()));
    ActionObject* function = interned ? NewNativeFunction(call.player, SoundDispatcher, kSoundId3) : nullptr;
    if (function) {
        ScriptValue getter, none;
        getter.SetObjectPointer(function);
        RootRange held(&call.player->collector, &getter, sizeof getter);
        none.SetNull();
        self->GetPrototype()->AddAccessor(interned, getter, none, 0);
    }
}

SoundRecord::~SoundRecord() {
    // The finaliser runs on the main thread, the only one that reads the link's object.
    if (!link) return;
    link->Forget();
    link->Release();
}

SoundRecord* SoundRecordOf(ActionObject* object) {
    if (!object || object->GetKind() != kKind || !object->GetNativeData()) return nullptr;
    return reinterpret_cast<SoundRecord*>(uintptr_t(object->GetNativeData()));
}

ActionObject* NewId3Object(MoviePlayer& player, const Id3Tags& tags, int version) {
    ActionObject* made = player.globals.NewScriptObject(ActionObject::kMinCapacity);
    if (!made) return nullptr;
    player.globals.AttachNamedClassByCString(made, "Object", false);
    for (const auto& [name, value] : tags.values)
        if (!made->SetStringPropertyByText(name.c_str(), value.c_str(), 0)) return nullptr;
    if (!tags.comments.empty()) {
        ActionObject* comments = player.globals.NewArray(0);
        if (!comments) return nullptr;
        for (size_t i = 0; i < tags.comments.size(); ++i) {
            ScriptStringRef text = ScriptStringRef::FromText(player.strings, tags.comments[i].c_str(), version);
            if (!text.Get()) return nullptr;
            ScriptValue v;
            v.SetStringObject(text.Get());
            StoreElement(&player, comments, static_cast<int32_t>(i), v);
        }
        ScriptValue array;
        array.SetObject(comments);
        if (!made->SetPropertyByText("COMM", array, 0)) return nullptr;
    }
    return made;
}

bool DeliverSoundId3(MoviePlayer& player, ActionObject* sound, const uint8_t* block, size_t length, int phase) {
    SoundRecord* record = SoundRecordOf(sound);
    if (!record) return false;
    if (record->id3.Deliver(block, length, phase)) CallSoundHandler(player, sound, "onID3");
    return true;
}

void SoundDispatcher(NativeCall& call) {
    if (call.methodIndex == kSoundConstruct) {
        if (call.constructorFlag) Construct(call);
        return;
    }
    SoundRecord* record = SoundRecordOf(call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr);
    if (!record) return;
    // The first two arguments are read as numbers before anything else.
    const double first = call.HasArg(0) ? call.player->script.ToNumber(call.argv[0]) : 0;
    if (call.HasArg(1)) call.player->script.ToNumber(call.argv[1]);
    if (call.methodIndex >= kSoundSetPan && call.methodIndex <= kSoundStop && !MayChange(call, *record)) return;
    switch (call.methodIndex) {
        case kSoundGetPan:
        case kSoundGetTransform:
        case kSoundGetVolume:
        case kSoundSetPan:
        case kSoundSetTransform:
        case kSoundSetVolume: TransformMethod(call, *record, first); break;
        case kSoundStop: Stop(call, *record); break;
        case kSoundAttach: Attach(call, call.thisValue.GetObject(), *record); break;
        case kSoundStart: Start(call, call.thisValue.GetObject(), *record, first); break;
        case kSoundDuration: Duration(call, *record); break;
        case kSoundPosition: Position(call, *record); break;
        case kSoundOtherDomains: OtherDomains(call); break;
        case kSoundLoad: LoadSoundFile(call, call.thisValue.GetObject(), *record); break;
        case kSoundLoadedBytes: LoadedSoundBytes(call, *record, false); break;
        case kSoundTotalBytes: LoadedSoundBytes(call, *record, true); break;
        case kSoundGetCheckPolicyFile: call.result.SetBoolean(record->checkPolicyFile); break;
        case kSoundSetCheckPolicyFile:
            record->checkPolicyFile = call.HasArg(0) && call.player->script.ToBoolean(call.argv[0]);
            break;
        case kSoundId3: Id3Object(call, *record); break;
        default: break;
    }
}
