#pragma once
// The receiving end of one load of the URL request queue. It tells what the bytes are,
// hands a movie to its movie as the bytes arrive, keeps a picture or a sound until it is
// whole and then gives the movie a one-frame movie made of it, collects the bytes of a
// data load, and at the end reports to whoever asked: a clip loader's listeners, a data
// load's object, or the clip whose variables the load sets.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "player/LoaderContent.h"
#include "player/LoaderSound.h"
#include "player/LoaderStreamSound.h"
#include "player/UrlStream.h"

class ActionObject;
class Movie;
class MoviePlayer;
struct ScriptValue;
class SecurityContext;
class Timeline;
struct MovieLifeHandle;

class LoaderTarget : public LoadStream {
public:
    enum class Purpose {
        kClip,        // a movie, picture or sound shown in a clip or level
        kDataObject,  // the text goes to an object's "onData"
        kVariables,   // the variables are set on a clip or level
    };
    // Load event texts of "onLoadError".
    static constexpr const char* kUrlNotFound = "URLNotFound";
    static constexpr const char* kLoadNeverCompleted = "LoadNeverCompleted";
    // Data loads keep at most this many bytes.
    static constexpr uint32_t kMaxDataBytes = 64u << 20;

    LoaderTarget(MoviePlayer& player, Purpose purpose);
    ~LoaderTarget() override;
    LoaderTarget(const LoaderTarget&) = delete;
    LoaderTarget& operator=(const LoaderTarget&) = delete;

    // Setting up. The resolver makes or finds the clip load's movie when the first bytes
    // arrive, so that nothing replaces a clip's content before then.
    using Resolver = std::function<Movie*()>;
    void SetResolver(Resolver make) { resolve = std::move(make); }
    void SetLoadingVersion(int32_t version) { loadingVersion = version; }
    void SetExpectedLength(int32_t length) { expectedLength = length; }
    // The clip loader object whose listeners hear the load events, and the target text
    // the load-init event resolves.
    void SetClipLoader(ActionObject* loader, const std::string& targetText);
    // The object of a data load; reportsStatus: it hears "onHTTPStatus" first.
    void SetDataObject(ActionObject* object, bool reportsStatus);
    // The clip or level text of a variables load, resolved when the data is in.
    void SetVariablesTarget(const std::string& targetText, SecurityContext* requester);
    void SetHttpStatus(int32_t status) { httpStatus = status; }
    // A sound load: MPEG audio is sniffed, and a streaming one plays while it loads.
    void SetSoundLoad(bool streams) {
        soundLoad = true;
        soundStreams = streams;
    }
    // A sound object's load: the object hears "onLoad", the state its byte counts, and
    // MP3 data shows the object its ID3 tags.
    void SetSoundObject(ActionObject* sound, std::shared_ptr<SoundLoadState> state);
    // A load that waits for its security check: the bytes that arrive meanwhile are
    // held, and an end that arrives meanwhile waits too, until ResumeHeldLoad tells the
    // answer (refused: the load fails). The id names the load to the check's answer.
    void Hold(uint32_t id) {
        holdId = id;
        holding = true;
    }
    void ResumeHeldLoad(bool allowed);
    bool Holding() const { return holding; }
    uint32_t HoldId() const { return holdId; }
    bool Finished() const { return finished; }
    // The URL the host's log names the load by.
    void SetUrlText(const std::string& text) { urlText = text; }

    // The stream's side.
    void ProcessData(const uint8_t* data, int32_t length) override;
    void DeliverBuffer() override;
    void DeliverLoadedData(int success, int scriptVersion) override;

    // What the local reading asks.
    bool TakesMoreData() const;
    // The clip load's movie went away (its clip was removed or replaced).
    bool TargetGone() const;
    // The clip load's movie, once made.
    Movie* TargetMovie() const;
    // The movie refused its bytes (a bad header, past its cap) or the data passed its cap.
    bool Refused() const;

    uint32_t ContentKind() const { return contentKind; }
    int32_t BytesReceived() const { return bytesReceived; }
    int32_t BufferedLength() const { return int32_t(sniffBuffer.size()); }

private:
    bool ResolveTarget();
    void DeliverToMovie(const uint8_t* data, int32_t length);
    void BufferData(const uint8_t* data, int32_t length);
    // The buffered MPEG audio of a streaming sound, as movie tags to the movie.
    void ConvertStreamingSound(bool finished);
    void ReportProgress();
    // The clip loader's events, each with the target clip first.
    void Broadcast(const char* event, const ScriptValue* args, int32_t count);
    void SendStart();
    void SendComplete();
    void SendError();
    void FinishDataObject(bool success);
    void FinishVariables(bool success);
    void FinishSound(bool success);
    // Calls the object's handler with one value and runs what it pushed.
    void CallHandler(ActionObject* object, const char* name, const ScriptValue& value);
    // The MP3 bytes of a sound load, shown to the sound object; the end also shows the
    // file's last bytes, where a version 1 tag sits.
    void ShowId3(const uint8_t* data, int32_t length, bool last);
    void NoteSoundProgress();
    // One line of the host's load log: the event, the URL and what follows.
    void Note(const char* event, const std::string& rest = std::string());
    ActionObject* TargetClipObject() const;
    // The data load's bytes as text (FreeText) by the version's rules; null without data.
    char* NewLoadedText(int32_t version) const;

    MoviePlayer& player;
    Purpose purpose;
    Resolver resolve;
    MovieLifeHandle* target = nullptr;  // counted
    Movie* dataMovie = nullptr;         // owned: collects a data load's bytes
    uint32_t contentKind = kContentUnknown;
    int32_t bytesReceived = 0;
    int32_t expectedLength = -1;
    int32_t loadingVersion = 0;
    int32_t httpStatus = 0;
    std::vector<uint8_t> sniffBuffer;
    bool overCap = false;
    bool startSent = false;
    bool completeSent = false;
    bool finished = false;
    bool reportsStatus = false;
    bool soundLoad = false;
    bool soundStreams = false;
    std::unique_ptr<StreamSoundConverter> streamSound;
    std::shared_ptr<SoundLoadState> soundState;
    std::vector<uint8_t> soundTail;  // the last bytes of a streaming sound's file
    bool id3Started = false;
    // A held load's bytes and its end.
    uint32_t holdId = 0;
    bool holding = false;
    bool finishDeferred = false;
    int32_t deferredVersion = 0;
    std::vector<uint8_t> holdBuffer;
    std::string targetText;
    std::string urlText;
    SecurityContext* requester = nullptr;
    // The objects the events go to, held while the load goes on.
    struct Held {
        CountedObject* clipLoader;
        CountedObject* dataObject;
        CountedObject* soundObject;
    };
    Held held = {};
    RootRange root;
};
