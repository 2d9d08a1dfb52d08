#pragma once
// Native 500, the sound class: the sound record behind each sound object, the pan,
// volume and transform of the sounds it controls, the ID3 tags gathered from its MP3
// data, and the script object they are read through.
#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>

#include "player/LoaderSound.h"
#include "sound/Id3Collector.h"

class ActionObject;
class MoviePlayer;
class SoundObjectLink;
class Definition;
class Timeline;
struct NativeCall;

enum SoundMethod : int32_t {
    kSoundGetPan = 0,
    kSoundGetTransform = 1,
    kSoundGetVolume = 2,
    kSoundSetPan = 3,
    kSoundSetTransform = 4,
    kSoundSetVolume = 5,
    kSoundStop = 6,
    kSoundAttach = 7,
    kSoundStart = 8,
    kSoundDuration = 9,
    kSoundPosition = 11,
    kSoundLoad = 13,
    kSoundLoadedBytes = 14,
    kSoundTotalBytes = 15,
    kSoundOtherDomains = 16,
    kSoundConstruct = 17,
    kSoundGetCheckPolicyFile = 18,
    kSoundSetCheckPolicyFile = 19,
    kSoundId3 = 32,
};

// The native data of a sound object (kind 9).
struct SoundRecord {
    SoundRecord() = default;
    ~SoundRecord();
    SoundRecord(const SoundRecord&) = delete;
    SoundRecord& operator=(const SoundRecord&) = delete;

    std::string targetPath;
    int32_t attachedId = -1;
    std::string linkageName;  // of the attached character, which starts find again
    int32_t privateLevel = -1;
    Id3Collector id3;  // the version 1 block and the version 2 buffer of loaded data
    ActionObject* peer = nullptr;  // the second engine's receiver of the ID3 event
    uint8_t flag = 1;
    uint8_t checkPolicyFile = 0;
    // Made by the first start; the channels hold it after the object has gone.
    SoundObjectLink* link = nullptr;
    // The sound file the object loaded or loads, shared with its loader.
    std::shared_ptr<SoundLoadState> load;
};

// The record of a sound object; null for any other object.
SoundRecord* SoundRecordOf(ActionObject* object);

// A new plain object with the tags' values and, when there are comment frames, their
// array under "COMM"; texts are made by the rule of the script version. Null when
// memory runs out.
ActionObject* NewId3Object(MoviePlayer& player, const Id3Tags& tags, int version);

// One block of the sound's MP3 data from the loader (phases of Id3Collector); calls the
// object's "onID3" when the tags are there. False when the object is not a sound.
bool DeliverSoundId3(MoviePlayer& player, ActionObject* sound, const uint8_t* block, size_t length, int phase);

void SoundDispatcher(NativeCall& call);

// Loading sound files (SoundNativesLoad.cpp): index 13 loads the URL into the object's
// private movie; 14 and 15 read its byte counts. The "id3" getter and the "duration" and
// "position" accessors go on the prototype once, for attached and loaded sounds alike.
void DefineSoundAccessors(NativeCall& call, ActionObject* self);
void LoadSoundFile(NativeCall& call, ActionObject* self, SoundRecord& record);
void LoadedSoundBytes(NativeCall& call, const SoundRecord& record, bool total);
// The loaded event sound (and its private movie), once its first frame ran; null
// without one.
Definition* LoadedSoundOf(const SoundRecord& record, Timeline** movieOut);
