// Sound files loaded from URLs: each load fills a private movie of the sound object (a
// one-frame movie holding an event sound, or a streaming movie that plays while it
// loads), through the player's loaders.

#include <memory>
#include <new>
#include <string>

#include "builtins1/SoundNatives.h"
#include "foundation/TextHelpers.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/LoaderSound.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

// The sound's private movie, and the loaded sound in it.
Movie* PrivateMovie(const SoundRecord& record) { return record.load ? record.load->GetMovie() : nullptr; }

void CallOnLoad(MoviePlayer& player, ActionObject* self, bool success) {
    const uint32_t depth = player.actionStack.Count();
    ScriptValue flag;
    flag.SetBoolean(success);
    player.PushValue(flag);
    if (player.script.CallNamedMethod(self, "onLoad", 1)) player.RunActions(1);
    player.TruncateStack(depth);
}

}  // namespace

Definition* LoadedSoundOf(const SoundRecord& record, Timeline** movieOut) {
    Movie* movie = PrivateMovie(record);
    if (!movie || record.load->Streams()) return nullptr;
    // The definition is made when the movie's first frame runs.
    if (!record.load->LoadedSound() && movie->GetCurrentFrame() < 0 && movie->GetLoaded() > 0)
        movie->GotoFrame(0, false);
    Definition* sound = record.load->LoadedSound();
    if (sound && movieOut) *movieOut = movie;
    return sound;
}

void LoadSoundFile(NativeCall& call, ActionObject* self, SoundRecord& record) {
    MoviePlayer& player = *call.player;
    if (!self || !call.HasArg(0)) return;
    char* text = call.NewArgText(0);
    const std::string url = text ? text : "";
    FreeText(text);
    const bool streams = call.argc == 2 && player.script.ToBoolean(call.argv[1]);
    record.attachedId = SoundLoadState::kSoundCharacterId;
    // The previous load's movie is emptied and its load, if it goes on, ends unheard.
    if (record.load) {
        record.load->superseded = true;
        if (Movie* old = PrivateMovie(record)) old->ClearContent();
        record.load.reset();
    }
    record.id3.Clear();
    DefineSoundAccessors(call, self);
    SecurityContext* context = player.ScriptMovieContext();
    if (!player.CheckNavigationUrl(url.c_str(), context, PlayerHost::kNavigateForData)) {
        CallOnLoad(player, self, false);
        return;
    }
    Movie* movie = player.levels.NewSoundMovie();
    if (!movie) {
        player.outOfMemory.Raise();
        return;
    }
    record.load = std::make_shared<SoundLoadState>(movie, streams, DeliverSoundId3);
    std::unique_ptr<LoadRequest> request(new (std::nothrow) LoadRequest(&player.collector));
    SoundLoadRecord* loadRecord = request ? new (std::nothrow) SoundLoadRecord(record.load) : nullptr;
    if (!loadRecord || !request->SetUrl(url.c_str())) {
        delete loadRecord;
        player.outOfMemory.Raise();
        return;
    }
    request->fields.loader = loadRecord;
    request->fields.flags = SoundLoadState::kSoundLoadFlags | (streams ? SoundLoadState::kStreamingFlag : 0);
    request->SetTargetObject(self);
    request->fields.context = context;
    if (record.checkPolicyFile)
        player.loading.QueueAfterPolicyCheck(request.release(), false);
    else
        player.loading.QueueLoadRequest(request.release());
}

void LoadedSoundBytes(NativeCall& call, const SoundRecord& record, bool total) {
    if (!record.load) return;
    const int32_t bytesTotal = record.load->bytesTotal;
    if (total) {
        // Unknown until the server or the end tells.
        if (bytesTotal > 0) call.SetResultNumber(bytesTotal);
        return;
    }
    const int32_t loaded = record.load->bytesLoaded;
    call.SetResultNumber(bytesTotal > 0 && loaded > bytesTotal ? bytesTotal : loaded);
}
