#pragma once
// Native 900, the methods and native properties of movie clips: attaching library
// symbols, depths, coordinate conversion, hit tests, bounds, loading progress, timeline
// control, duplication and removal, dragging, masks, audio, tab order, the lock-root
// switch, and the cached-bitmap, filter and blend properties. Every operation works on
// the clip `this` names and does nothing when it names no live clip.

#include <cstdint>

struct Definition;
struct NativeCall;
class Timeline;

constexpr unsigned kNativeMovieClip = 900;

enum MovieClipMethod : int32_t {
    kClipAttachMovie = 0,
    kClipSwapDepths = 1,
    kClipLocalToGlobal = 2,
    kClipGlobalToLocal = 3,
    kClipHitTest = 4,
    kClipGetBounds = 5,
    kClipGetBytesTotal = 6,
    kClipGetBytesLoaded = 7,
    kClipAttachAudio = 8,
    kClipGetDepth = 10,
    kClipSetMask = 11,
    kClipPlay = 12,
    kClipStop = 13,
    kClipNextFrame = 14,
    kClipPrevFrame = 15,
    kClipGotoAndPlay = 16,
    kClipGotoAndStop = 17,
    kClipDuplicate = 18,
    kClipRemove = 19,
    kClipStartDrag = 20,
    kClipStopDrag = 21,
    kClipNextHighestDepth = 22,
    kClipInstanceAtDepth = 23,
    kClipFileVersion = 24,
    kClipAttachBitmap = 25,
    kClipGetRect = 26,
    kClipTabIndex = 200,
    kClipSetTabIndex = 201,
    kClipLockRoot = 300,
    kClipSetLockRoot = 301,
    kClipCacheAsBitmap = 401,
    kClipSetCacheAsBitmap = 402,
    kClipOpaqueBackground = 403,
    kClipSetOpaqueBackground = 404,
    kClipScrollRect = 405,
    kClipSetScrollRect = 406,
    kClipFilters = 417,
    kClipSetFilters = 418,
    kClipTransform = 419,
    kClipSetTransform = 420,
    kClipBlendMode = 500,
    kClipSetBlendMode = 501,
    kClipSetForceSmoothing = 503,
};

void MovieClipDispatcher(NativeCall& call);

// The routine behind attaching a library symbol and creating an empty clip: args are
// the instance name, the script depth and an optional init object, from `first` on in
// the call's arguments; the definition is the symbol's (null: the movie's empty clip).
// The result is the new clip for code of version 6 or later.
void PlaceClipFromScript(NativeCall& call, Timeline& parent, Definition* character, int32_t first);

// The pixel snapping an attached bitmap gets from its text, compared in lower case:
// "never" 0, "always" 1, anything else (and no text) "auto", 2.
int32_t PixelSnappingOf(const char* text);
