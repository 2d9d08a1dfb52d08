#include "builtins1/SoundNatives.h"

#include <new>

#include "builtins1/ArrayNatives.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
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
    switch (call.methodIndex) {
        case kSoundGetCheckPolicyFile: call.result.SetBoolean(record->checkPolicyFile); break;
        case kSoundSetCheckPolicyFile:
            record->checkPolicyFile = call.HasArg(0) && call.player->script.ToBoolean(call.argv[0]);
            break;
        case kSoundId3: Id3Object(call, *record); break;
        default: break;
    }
}
