#include "builtins1/SoundNatives.h"

#include <mutex>
#include <new>

#include "builtins1/ArrayNatives.h"
#include "builtins1/SoundRules.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "movie/Movie.h"
#include "movie/Timeline.h"
#include "player/NativeCall.h"
#include "player/PlayerSound.h"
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

void Id3Object(NativeCall& call, SoundRecord& record) {
    // Only data that was loaded is collected here; an attached character's tags come
    // with the attach method.
    if (!record.id3.HasV1() && !record.id3.HasCompleteV2()) return;
    ActionObject* made = NewId3Object(*call.player, record.id3.Tags(), call.RunningVersion());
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

}  // namespace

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
    if (record->id3.Deliver(block, length, phase)) player.script.CallNamedMethod(sound, "onID3", 0);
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
    switch (call.methodIndex) {
        case kSoundGetPan:
        case kSoundGetTransform:
        case kSoundGetVolume:
        case kSoundSetPan:
        case kSoundSetTransform:
        case kSoundSetVolume: TransformMethod(call, *record, first); break;
        case kSoundGetCheckPolicyFile: call.result.SetBoolean(record->checkPolicyFile); break;
        case kSoundSetCheckPolicyFile:
            record->checkPolicyFile = call.HasArg(0) && call.player->script.ToBoolean(call.argv[0]);
            break;
        case kSoundId3: Id3Object(call, *record); break;
        default: break;
    }
}
