// One load's receiving end: sniffing, buffering and wrapping, and the scripts' events.

#include "player/LoaderTarget.h"

#include <cassert>
#include <cstring>
#include <new>

#include "foundation/TextHelpers.h"
#include "movie/ClipActions.h"
#include "movie/Movie.h"
#include "movie/TagWriter.h"
#include "player/ActionObject.h"
#include "player/LoaderVariables.h"
#include "player/MoviePlayer.h"
#include "player/TargetPath.h"
#include "sound/Id3Collector.h"

namespace {

// A clip load that ends with this status fails even when bytes arrived and success was reported;
// the other two purposes do not test for it.
constexpr int32_t kNotFoundStatus = 404;
constexpr int32_t kFirstStatusVersion = 8;
constexpr int32_t kFirstDecodedTextVersion = 6;
// The end of an MP3 file that may hold a version 1 tag.
constexpr size_t kId3TailBytes = 128;

// An expected length that is not known stays -1 inside; the log and the listeners get 0 for it.
int32_t CountOrZero(int32_t count) { return count < 0 ? 0 : count; }

}  // namespace

// The range covers the slots of held, which is declared before root and so is already null when
// the range is registered.
LoaderTarget::LoaderTarget(MoviePlayer& owner, Purpose p)
    : player(owner), purpose(p), root(&owner.collector, &held, sizeof held) {}

// Gives back the count taken on the life handle in ResolveTarget and those the setters took on the
// script objects. The data movie is owned outright and deleted. The root range goes last, once the
// slots it covers are released.
LoaderTarget::~LoaderTarget() {
    MovieLifeHandle::Release(target);
    delete dataMovie;
    CountedSlot::Release(&held.clipLoader);
    CountedSlot::Release(&held.dataObject);
    CountedSlot::Release(&held.soundObject);
    root.Clear();
}

void LoaderTarget::SetClipLoader(ActionObject* loader, const std::string& text) {
    CountedSlot::Assign(&held.clipLoader, loader);
    targetText = text;
}

void LoaderTarget::SetDataObject(ActionObject* object, bool status) {
    CountedSlot::Assign(&held.dataObject, object);
    reportsStatus = status;
}

// The state moves into the member first and Streams() is asked there, since the parameter is empty
// after the move. A null state gives a sound load that does not stream.
void LoaderTarget::SetSoundObject(ActionObject* sound, std::shared_ptr<SoundLoadState> state) {
    CountedSlot::Assign(&held.soundObject, sound);
    soundState = std::move(state);
    SetSoundLoad(soundState && soundState->Streams());
}

// The context is kept as a plain pointer without a count, so it must stay alive until
// FinishVariables has used it.
void LoaderTarget::SetVariablesTarget(const std::string& text, SecurityContext* context) {
    targetText = text;
    requester = context;
}

// Null until ResolveTarget has succeeded, and null again for a clip load once the life handle has
// lost its movie, so callers test the result each time.
Movie* LoaderTarget::TargetMovie() const {
    if (purpose != Purpose::kClip) return dataMovie;
    return target ? target->movie : nullptr;
}

// A clip load that has not resolved its target yet is not gone, only waiting. Once resolved, a
// movie that is destroyed or no longer in a scene counts as gone, and so does a sound load that a
// newer one superseded.
bool LoaderTarget::TargetGone() const {
    if (soundState && soundState->superseded) return true;
    if (purpose != Purpose::kClip || !target) return false;
    return !target->movie || !target->movie->GetScene();
}

// Only content that streams into the movie asks the movie; pictures and sounds gather in this
// object, where the cap alone stops them.
bool LoaderTarget::TakesMoreData() const {
    if (overCap) return false;
    Movie* movie = TargetMovie();
    return !movie || contentKind != kContentMovie || movie->TakesMoreData();
}

bool LoaderTarget::Refused() const {
    if (overCap) return true;
    Movie* movie = TargetMovie();
    return movie && movie->GetStatus() != Movie::kStatusOk;
}

// Makes the target on the first call and just checks it on later ones. A resolver that fails
// leaves target null, so the next chunk tries again; a movie that went away after resolving is not
// resolved a second time.
bool LoaderTarget::ResolveTarget() {
    if (purpose != Purpose::kClip) {
        if (!dataMovie) {
            dataMovie = player.loading.NewLoadTargetMovie();
            if (!dataMovie) return false;
            dataMovie->SetKeepsRawBytes(true);
            dataMovie->SetMaxTotalLength(kMaxDataBytes);
        }
        return true;
    }
    if (target) return target->movie != nullptr;
    Movie* movie = resolve ? resolve() : nullptr;
    MovieLifeHandle* life = movie ? movie->GetLifeHandle() : nullptr;
    if (!life) return false;
    // The counted handle outlives the movie and then shows null, where a plain Movie pointer would
    // dangle if a script removed the clip during the load.
    life->count++;
    target = life;
    // Comes after target is set, because Broadcast finds the clip it passes to the listeners
    // through it.
    SendStart();
    return true;
}

void LoaderTarget::DeliverToMovie(const uint8_t* data, int32_t length) {
    if (length > 0) player.loading.DeliverToMovie(TargetMovie(), data, length);
}

// A chunk is either held, streamed to the movie or buffered. Held bytes come through here again
// from ResumeHeldLoad, so they are counted and sniffed only then.
void LoaderTarget::ProcessData(const uint8_t* data, int32_t length) {
    if (length < 1 || finished) return;
    if (holding) {
        // The chunk that would pass the cap is dropped whole, and overCap makes the load end as a
        // failure later.
        if (holdBuffer.size() + size_t(length) > kMaxDataBytes) {
            overCap = true;
            return;
        }
        holdBuffer.insert(holdBuffer.end(), data, data + length);
        return;
    }
    // Without a movie to receive it the chunk is dropped and not counted.
    if (!ResolveTarget()) return;
    bytesReceived += length;
    // Data loads are never sniffed: they count as movie content from the first chunk, which sends
    // their bytes straight to the collecting movie. A clip load skips the buffer only when its
    // very first chunk is recognised.
    if (contentKind == kContentUnknown && sniffBuffer.empty() &&
        (purpose != Purpose::kClip || SniffMovie(data, length)))
        contentKind = kContentMovie;
    if (contentKind == kContentMovie) {
        // A sound load has no use for a movie.
        if (!soundLoad) DeliverToMovie(data, length);
        ReportProgress();
        return;
    }
    // Buffered before sniffing, so that the sniffer sees everything so far. If 2 bytes leave the
    // kind unknown and the next 1000 show a movie, the movie gets all 1002 at once and later
    // chunks go to it directly.
    BufferData(data, length);
    if (contentKind == kContentUnknown) {
        SniffRules rules;
        rules.loadingVersion = loadingVersion;
        rules.soundLoad = soundLoad;
        rules.soundStreams = soundStreams;
        contentKind = SniffContentKind(sniffBuffer.data(), int32_t(sniffBuffer.size()), rules);
        if (contentKind == kContentMovie) {
            if (!soundLoad) DeliverToMovie(sniffBuffer.data(), int32_t(sniffBuffer.size()));
            sniffBuffer.clear();
        }
    }
    if (contentKind == kContentStreamSound) ConvertStreamingSound(false);
    ReportProgress();
}

// Turns the buffered audio into movie tags and empties the buffer, so each chunk is converted
// once. The converter is made at the first call and kept, as it carries its state from chunk to
// chunk. The ID3 reader sees the raw bytes before the conversion; at the end it gets the saved
// tail after the converter has finished.
void LoaderTarget::ConvertStreamingSound(bool loadEnded) {
    if (!streamSound) streamSound.reset(new (std::nothrow) StreamSoundConverter(loadingVersion, expectedLength));
    if (!streamSound) return;
    std::vector<uint8_t> tags;
    if (!sniffBuffer.empty()) {
        ShowId3(sniffBuffer.data(), int32_t(sniffBuffer.size()), false);
        streamSound->Convert(sniffBuffer.data(), int32_t(sniffBuffer.size()), &tags);
    }
    sniffBuffer.clear();
    if (loadEnded) {
        streamSound->Finish(&tags);
        ShowId3(soundTail.data(), int32_t(soundTail.size()), true);
    }
    DeliverToMovie(tags.data(), int32_t(tags.size()));
    if (soundState) {
        soundState->durationMs = streamSound->TotalDurationMs();
        soundState->frameIntervalMs = streamSound->FrameIntervalMs();
    }
}

void LoaderTarget::BufferData(const uint8_t* data, int32_t length) {
    Movie* movie = TargetMovie();
    const uint64_t cap = movie ? movie->GetMaxTotalLength() : kMaxDataBytes;
    // The sum is taken in 64 bits, so a large length cannot wrap past the cap. A chunk that does
    // not fit is dropped whole and marks the load as failed.
    if (sniffBuffer.size() + uint64_t(length) > cap) {
        overCap = true;
        return;
    }
    // The first buffer is as large as the announced length.
    if (sniffBuffer.empty() && expectedLength > length && !soundStreams) sniffBuffer.reserve(size_t(expectedLength));
    sniffBuffer.insert(sniffBuffer.end(), data, data + length);
}

// Must run before DeliverLoadedData, which reports success only if the movie exists. Data loads
// have nothing to do here, since their bytes were passed on as they came.
void LoaderTarget::DeliverBuffer() {
    if (purpose != Purpose::kClip || overCap) return;
    if (contentKind == kContentStreamSound) {
        ConvertStreamingSound(true);
        return;
    }
    // A movie that streamed in also arrives here with an empty buffer; its target is resolved
    // already, so the call changes nothing for it.
    if (sniffBuffer.empty()) {
        // An empty file still gets its movie, which then holds no header.
        ResolveTarget();
        return;
    }
    // An event sound is shown only now that it is whole, so the same bytes go out twice: once as
    // the first phase and once as the last.
    if (contentKind == kContentEventSound) {
        ShowId3(sniffBuffer.data(), int32_t(sniffBuffer.size()), false);
        ShowId3(sniffBuffer.data(), int32_t(sniffBuffer.size()), true);
    }
    if (soundLoad && !IsImageContent(contentKind) && contentKind != kContentEventSound) {
        // Nothing a sound can play: the load ends without a movie.
        std::vector<uint8_t>().swap(sniffBuffer);
        return;
    }
    if (IsImageContent(contentKind) || contentKind == kContentEventSound) {
        TagWriter movie;
        if (WrapContent(contentKind, sniffBuffer.data(), int32_t(sniffBuffer.size()), loadingVersion, false, &movie))
            DeliverToMovie(movie.Data(), movie.Length());
    } else {
        // Whatever is left is read as a movie.
        DeliverToMovie(sniffBuffer.data(), int32_t(sniffBuffer.size()));
    }
    std::vector<uint8_t>().swap(sniffBuffer);  // shrink_to_fit does nothing without exceptions
}

void LoaderTarget::ResumeHeldLoad(bool allowed) {
    if (!holding) return;
    // Cleared first, because ProcessData and DeliverLoadedData would otherwise hold the bytes and
    // the end again.
    holding = false;
    if (!allowed) {
        Note("refused");
        // The failure is reported at once and the held bytes are never looked at; finished then
        // turns away whatever the stream still sends.
        DeliverLoadedData(0, player.GetScriptVersion());
        return;
    }
    std::vector<uint8_t> held;
    // The local vector hides the member of the same name and takes the bytes over, leaving
    // holdBuffer empty.
    held.swap(holdBuffer);
    if (!held.empty()) ProcessData(held.data(), int32_t(held.size()));
    // The end that came during the wait is replayed after the bytes, with the script version it
    // came with.
    if (finishDeferred) {
        finishDeferred = false;
        DeliverLoadedData(1, deferredVersion);
    }
}

void LoaderTarget::DeliverLoadedData(int success, int scriptVersion) {
    if (finished) return;
    // Only a successful end waits for the answer. A failed one is reported now, and a later resume
    // then finds the load finished.
    if (holding && success) {
        finishDeferred = true;
        deferredVersion = scriptVersion;
        return;
    }
    // Set before the events go out, so a second end, even one caused by a script handler, does
    // nothing.
    finished = true;
    const bool ok = success && !overCap;
    switch (purpose) {
    case Purpose::kClip:
        if (held.soundObject) FinishSound(ok && httpStatus != kNotFoundStatus);
        // Success also needs a live movie: if the clip was removed during the load, the listeners
        // hear an error instead.
        if (ok && httpStatus != kNotFoundStatus && target && target->movie) {
            SendComplete();
            if (held.clipLoader) player.loading.QueueLoadInit(target->movie, static_cast<ActionObject*>(held.clipLoader));
        } else {
            SendError();
        }
        break;
    case Purpose::kDataObject: FinishDataObject(ok); break;
    case Purpose::kVariables: FinishVariables(ok); break;
    }
}

// Events.

ActionObject* LoaderTarget::TargetClipObject() const {
    Movie* movie = purpose == Purpose::kClip ? TargetMovie() : nullptr;
    return movie ? player.GetClipObject(movie) : nullptr;
}

void LoaderTarget::Broadcast(const char* event, const ScriptValue* args, int32_t count) {
    ActionObject* loader = static_cast<ActionObject*>(held.clipLoader);
    // The loader may be null for a load without listeners; the log line is written by the callers
    // in either case.
    if (!loader || player.IsAbortRequested()) return;
    // One extra value leads the arguments: the clip, or the target text while there is no clip
    // object. Progress with 2 arguments thus sends 3 values.
    std::vector<ScriptValue> all(size_t(count) + 1);
    if (ActionObject* clip = TargetClipObject())
        all[0].SetObject(clip);
    else
        all[0].SetString(player.strings, targetText.c_str(), player.GetScriptVersion());
    for (int32_t i = 0; i < count; i++) all[size_t(i) + 1] = args[i];
    // The values live in a plain vector the collector does not know of, so they are rooted while
    // listeners run; the vector must not be resized after this.
    RootRange kept(&player.collector, all.data(), all.size() * sizeof(ScriptValue));
    player.globals.BroadcastMessage(loader, event, all.data(), int32_t(all.size()), nullptr);
}

void LoaderTarget::Note(const char* event, const std::string& rest) {
    std::string line = std::string(event) + " " + urlText;
    if (!rest.empty()) line += " " + rest;
    player.NoteLoadEvent(line.c_str());
}

void LoaderTarget::SendStart() {
    startSent = true;
    Note("start");
    Broadcast("onLoadStart", nullptr, 0);
}

void LoaderTarget::ReportProgress() {
    NoteSoundProgress();
    if (purpose != Purpose::kClip) {
        if (auto* object = static_cast<ActionObject*>(held.dataObject)) {
            object->SetNumberProperty("_bytesLoaded", bytesReceived, 3);
            // With an unknown length the property is left unset rather than given a false total.
            if (expectedLength >= 0) object->SetNumberProperty("_bytesTotal", expectedLength, 3);
        }
        return;
    }
    int32_t loaded = int32_t(sniffBuffer.size()), total = expectedLength;
    Movie* movie = TargetMovie();
    // A movie's own counts replace the buffer size, because its bytes no longer pass through the
    // buffer.
    if (contentKind == kContentMovie && movie) {
        loaded = movie->GetLoaded();
        total = movie->GetTotalLength();
    }
    Note("progress", std::to_string(CountOrZero(loaded)) + "/" + std::to_string(CountOrZero(total)));
    if (!held.clipLoader) return;
    const ScriptHeap heap = player.ObjectHost().Heap();
    ScriptValue args[2];
    args[0].SetNumber(CountOrZero(loaded), heap);
    args[1].SetNumber(CountOrZero(total), heap);
    Broadcast("onLoadProgress", args, 2);
}

void LoaderTarget::SendComplete() {
    completeSent = true;
    Note("complete", std::to_string(httpStatus));
    ScriptValue status;
    status.SetNumber(httpStatus, player.ObjectHost().Heap());
    Broadcast("onLoadComplete", &status, 1);
}

void LoaderTarget::SendError() {
    // A load that has announced completion cannot fail afterwards. Otherwise startSent picks the
    // text: a failure before a target was resolved is kUrlNotFound, a later one
    // kLoadNeverCompleted.
    if (completeSent) return;
    Note("error", std::string(startSent ? kLoadNeverCompleted : kUrlNotFound) + " " + std::to_string(httpStatus));
    ScriptValue args[2];
    args[0].SetString(player.strings, startSent ? kLoadNeverCompleted : kUrlNotFound, player.GetScriptVersion());
    args[1].SetNumber(httpStatus, player.ObjectHost().Heap());
    Broadcast("onLoadError", args, 2);
}

char* LoaderTarget::NewLoadedText(int32_t version) const {
    // Null tells the callers that nothing arrived; any other result is theirs to free with
    // FreeText.
    if (!dataMovie || !dataMovie->GetData()) return nullptr;
    // Older movies take the bytes as they are.
    if (version < kFirstDecodedTextVersion)
        return DuplicateTextN(reinterpret_cast<const char*>(dataMovie->GetData()), size_t(dataMovie->GetLoaded()));
    return dataMovie->DecodeLoadedText(false);
}

void LoaderTarget::FinishDataObject(bool success) {
    Note(success ? "data" : "error", std::to_string(bytesReceived));
    auto* object = static_cast<ActionObject*>(held.dataObject);
    if (!object || player.IsAbortRequested()) return;
    const int32_t version = player.GetScriptVersion();
    if (reportsStatus && version >= kFirstStatusVersion) {
        ScriptValue status;
        status.SetNumber(uint32_t(httpStatus), player.ObjectHost().Heap());
        CallHandler(object, "onHTTPStatus", status);
    }
    // A failed or empty load still calls "onData", with the value left as constructed, so the
    // script can tell that the load is over.
    ScriptValue value;
    if (success) {
        char* text = NewLoadedText(version);
        if (text) value.SetString(player.strings, text, version);
        FreeText(text);
    }
    RootRange kept(&player.collector, &value, sizeof value);
    CallHandler(object, "onData", value);
}

void LoaderTarget::CallHandler(ActionObject* object, const char* name, const ScriptValue& value) {
    // The stack is cut back to this depth whether or not the handler exists, so neither the
    // argument nor a result stays behind.
    const uint32_t depth = player.actionStack.Count();
    player.PushValue(value);
    if (player.script.CallNamedMethod(object, name, 1)) player.RunActions(1);
    player.TruncateStack(depth);
}

// Sound loads.

void LoaderTarget::ShowId3(const uint8_t* data, int32_t length, bool last) {
    auto* sound = static_cast<ActionObject*>(held.soundObject);
    if (!sound || !soundState || !soundState->Delivery() || player.IsAbortRequested()) return;
    if (!last && contentKind == kContentStreamSound && length > 0) {
        // The file's end, kept across the chunks for the tag there.
        soundTail.insert(soundTail.end(), data, data + length);
        // Keeps only the newest 128 bytes: a tail of 100 and a chunk of 60 make 160, and the
        // oldest 32 go.
        if (soundTail.size() > kId3TailBytes) soundTail.erase(soundTail.begin(), soundTail.end() - kId3TailBytes);
    }
    // The last phase wins even when nothing was shown before it.
    const int phase = last ? kId3PhaseLast : id3Started ? kId3PhaseMiddle : kId3PhaseFirst;
    id3Started = true;
    soundState->Delivery()(player, sound, data, size_t(length), phase);
}

void LoaderTarget::NoteSoundProgress() {
    if (!soundState) return;
    soundState->bytesLoaded = bytesReceived;
    soundState->bytesTotal = expectedLength > 0 ? expectedLength : 0;
}

void LoaderTarget::FinishSound(bool success) {
    // A superseded load stays silent, since the sound object now belongs to a newer one.
    if (!soundState || soundState->superseded) return;
    soundState->ended = true;
    // A file of unknown length is as long as what arrived.
    if (success && soundState->bytesTotal == 0) soundState->bytesTotal = bytesReceived;
    // A picture may load without error and still give "onLoad" false, because a sound object
    // cannot play it.
    const bool playable = contentKind == kContentStreamSound || contentKind == kContentEventSound;
    Note(success && playable ? "sound" : "error", std::to_string(bytesReceived));
    if (player.IsAbortRequested()) return;
    ScriptValue flag;
    flag.SetBoolean(success && playable);
    CallHandler(static_cast<ActionObject*>(held.soundObject), "onLoad", flag);
}

void LoaderTarget::FinishVariables(bool success) {
    Note(success ? "variables" : "error", targetText);
    if (!success || !dataMovie || !dataMovie->GetData() || player.IsAbortRequested()) return;
    const int32_t version = player.GetScriptVersion();
    Timeline* clip = nullptr;
    // A negative result means the text names no level and is resolved as a clip path from the
    // requester's root.
    const int32_t level = ParseLevelName(targetText.c_str(), false, HasCaseSensitiveNames(version));
    if (level >= 0) {
        Movie* movie = player.FindLevel(level);
        clip = movie;
    } else {
        PlacedObject* base = player.GetRootOfContext(true, requester);
        clip = player.script.ResolveTargetClip(base ? base->OwnTimeline() : nullptr, targetText.c_str(), nullptr);
    }
    ActionObject* object = clip ? player.GetClipObject(clip) : nullptr;
    if (!object) return;
    char* text = NewLoadedText(version);
    // From version 6 on UTF-8 is insisted on, so the code page request counts only in text that
    // holds a '%'.
    DecodeUrlVariablesInto(object, text, version >= kFirstDecodedTextVersion);
    FreeText(text);
    // Sent last, so that the clip's data handlers find the variables already set.
    clip->clipActions.Dispatch(kClipEventData);
}
