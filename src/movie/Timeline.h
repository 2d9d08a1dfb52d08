#pragma once
// The frame cursor of a movie or a sprite instance: the reader over its tags, the
// current frame, and flags for playing, looping and seeking. All tag processing goes
// through ProcessTag; frames are reached only by running tags forward, and a backward
// jump rebuilds the display list from the first frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movie/ClipActions.h"
#include "movie/TagReader.h"

struct Definition;
class Movie;
class MoviePlayerHooks;
class MovieSoundHooks;
class PlacedObject;
class SceneRoot;
class WeakTimeline;

// Scenes and frame labels of the scene-and-label tag.
struct SceneTable {
    struct Scene {
        uint32_t offset = 0;
        int32_t length = 0;
        std::string name;
    };
    struct Label {
        uint32_t frame = 0;
        std::string name;
    };
    std::vector<Scene> scenes;
    std::vector<Label> labels;
};

// Position after the header of the first end tag of a tag stream; 0 (and the abort
// flag) on a bad position.
int32_t SkipToEndTag(const uint8_t* data, int32_t length, MoviePlayerHooks& player);

// Told as a timeline goes, so that whoever keeps its address never reads it afterwards.
// The owner tells whose watcher it is (the one who made it).
class TimelineWatcher {
public:
    virtual void TimelineGone(Timeline* timeline) = 0;
    const void* Owner() const { return owner; }

protected:
    ~TimelineWatcher() = default;
    const void* owner = nullptr;
};

class Timeline {
public:
    static constexpr uint16_t kLoop = 0x01;
    static constexpr uint16_t kPlaying = 0x02;
    static constexpr uint16_t kPlayRequested = 0x04;
    static constexpr uint16_t kLoadSent = 0x08;
    static constexpr uint16_t kEndSeen = 0x10;
    static constexpr uint16_t kSkipStep = 0x20;
    static constexpr uint16_t kSilent = 0x40;
    static constexpr uint16_t kNavigated = 0x80;
    static constexpr uint16_t kFrozen = 0x200;

    static constexpr int16_t kStatusTagless = 2;
    static constexpr int16_t kStatusAborting = -5;

    // ProcessTag results besides the status.
    static constexpr int kTagDone = 0;
    static constexpr int kTagWait = 1;
    static constexpr int kTagEnd = 2;
    static constexpr int kTagBadPosition = -1;

    explicit Timeline(Movie* owner);
    virtual ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Whether a timeline exists at the address now. Safe for any address, a freed
    // timeline's too: every timeline is in a table by address from its constructor to
    // its destructor (one that did not fit for want of memory counts as gone). Timelines
    // are made, asked about and destroyed on their player's thread.
    static bool Exists(const Timeline* address);

    void Reset();
    void AttachToScene(SceneRoot* scene);
    // A sprite instance's stream: the character's tag stream inside the movie buffer.
    void BindSprite(Definition* sprite, PlacedObject* object, int32_t objectDepth);
    // The timeline of a button, edit text or video: no tags (status 2).
    void MakeTagless(PlacedObject* object, int32_t objectDepth);

    int ProcessTag();
    int AdvanceToFrame(int32_t target);
    int GotoFrame(int32_t target, bool rebuild);
    void StepFrame(int32_t count, bool replay);
    void GotoAndStop(int32_t frame);
    void Play(bool restartAtEnd);
    // Stops playing and the clip's stream sound.
    void Stop();
    int32_t FindFrameLabel(const char* name, int32_t fromFrame, bool caseSensitive);
    // Runs the clip's construct handlers at once (through the player), when it has any.
    void RunConstructEvent();
    // The character exported under the linkage name by the timeline's movie, else by the
    // movie whose script rules it follows; null when neither has it.
    Definition* FindExportedCharacter(const char* name) const;
    PlacedObject* DuplicateClip(Timeline* clip, const char* newName, int32_t newDepth, void* initObject);
    void UnloadChildClip(Timeline* clip, bool keep);

    Movie* GetMovie() const { return movie; }
    bool IsMovieRoot() const;
    int32_t Version() const;
    MoviePlayerHooks& Player() const;
    MovieSoundHooks& Sound() const;
    int32_t Available() const;
    int32_t GetCurrentFrame() const { return currentFrame; }
    int32_t GetFrameCount() const { return frameCount; }
    int32_t GetFirstTagPosition() const { return firstTagPosition; }
    int16_t GetStatus() const { return status; }
    uint16_t GetFlags() const { return flags; }
    const char* GetLabel() const { return labelPosition; }
    PlacedObject* GetOwnObject() const { return ownObject; }
    SceneRoot* GetScene() const { return scene; }
    int32_t GetBaseOffset() const { return baseOffset; }
    const SceneTable* GetSceneTable() const { return sceneTable.get(); }
    bool IsSilent() const { return (flags & kSilent) != 0; }

    TagReader reader;
    uint16_t flags = 0;
    ClipActions clipActions;
    // The events the clip's script object handles, as the player last worked them out.
    uint32_t handlerMask = 0;
    PlacedObject* ownObject = nullptr;
    int32_t depth = 0;
    // The removal pass queued this clip's unload event already.
    bool unloadQueued = false;
    // At most one; told from the destructor.
    TimelineWatcher* watcher = nullptr;
    // The first of the handles that the destructor clears (WeakTimeline).
    WeakTimeline* weakHandles = nullptr;
    // Tells a new timeline from an old one at a reused address.
    const uint64_t serial;
    // Where the scene's list of stepped timelines holds this one (the scene's to keep).
    int32_t sceneSlot = -1;

protected:
    void HandOverCode();
    // The tag handlers, one for each tag of the definition and control kinds of the tag
    // table; each reads the open tag from the reader.
    using TagHandler = void (*)(Timeline& timeline, int code);
    static TagHandler HandlerOf(int code);

    // Control tags.
    void ShowFrameTag();
    void PlaceTag();
    void PlaceTag2(int code);
    void RemoveTag();
    void RemoveTag2();
    void BackgroundColorTag();
    void DoActionTag();
    void StartSoundTag();
    void StartSound2Tag();
    void StreamSoundHeadTag(int code);
    void StreamSoundBlockTag();
    void FrameLabelTag();
    void InitActionsTag();
    void VideoFrameTag();
    void TabIndexTag();
    // Whether the movie's security context runs second-engine code.
    bool RunsSecondEngineCode() const;

    // Definition tags.
    void EndTag();
    void FreeCharacterTag();
    void JpegTablesTag();
    Definition* ButtonOfTag();
    void ButtonSoundsTag();
    void ButtonColorTransformsTag();
    void ImportTag(int code);
    void ScriptLimitsTag();
    void TextSettingsTag();
    void ScalingGridTag();
    void BinaryDataTag(int code);
    void DefineShape(int code);
    void DefineBitmap(int code);
    void DefineButton(int code);
    void DefineFont(int code);
    void DefineFont2(int code);
    void DefineFontInfo(int code);
    void DefineText(int code, int32_t kind);
    void DefineSound();
    void DefineSprite();
    void DefineMorphShape(int code);
    void DefineVideo();
    void DefineExport();
    void DefineImport(int code);
    void DefineAlignZones();
    void DefineScenes();
    void PlaceBitmap();
    // A record for a definition tag's id; null when the head was damaged or the id taken.
    Definition* NewDefinition(uint16_t id, int32_t kind, int code);
    void RegisterFontName(Definition* font, const uint8_t* nameBytes, int32_t nameLength, uint32_t style);
    int32_t RestLength() const { return reader.tagEnd - reader.position; }
    const uint8_t* Here() const { return reader.data + reader.position; }

    int16_t status = 0;
    Movie* movie;
    Movie* scriptRuleMovie = nullptr;
    int32_t firstTagPosition = 0;
    int32_t available = 0;
    int32_t baseOffset = 0;
    int32_t currentFrame = -1;
    int32_t frameCount = 0;
    const char* labelPosition = nullptr;
    SceneRoot* scene = nullptr;
    int32_t codeTagPosition = -1;
    std::vector<int32_t> handledCodeTags;
    std::unique_ptr<SceneTable> sceneTable;
};
