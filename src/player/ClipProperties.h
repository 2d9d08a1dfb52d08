#pragma once
// The 22 clip properties of the first engine by number and name, and the quality names.
// Reads and writes are MoviePlayer operations (ClipProperties.cpp).

#include <cstdint>

enum ClipPropertyIndex : int32_t {
    kClipPropX = 0,
    kClipPropY = 1,
    kClipPropXScale = 2,
    kClipPropYScale = 3,
    kClipPropCurrentFrame = 4,
    kClipPropTotalFrames = 5,
    kClipPropAlpha = 6,
    kClipPropVisible = 7,
    kClipPropWidth = 8,
    kClipPropHeight = 9,
    kClipPropRotation = 10,
    kClipPropTarget = 11,
    kClipPropFramesLoaded = 12,
    kClipPropName = 13,
    kClipPropDropTarget = 14,
    kClipPropUrl = 15,
    kClipPropHighQuality = 16,
    kClipPropFocusRect = 17,
    kClipPropSoundBufTime = 18,
    kClipPropQuality = 19,
    kClipPropXMouse = 20,
    kClipPropYMouse = 21,
    kClipPropertyCount = 22,
};

// "_x" ... "_ymouse" by index; null outside 0..21.
const char* ClipPropertyName(int32_t index);
// The index of a property name (letter case ignored unless caseSensitive), or -1; a name
// whose first character is not '_' is -1 at once.
int32_t ClipPropertyIndexOf(const char* name, bool caseSensitive);

// A quality setting by name ("LOW", "MEDIUM", "HIGH", "AUTOLOW", "AUTOMEDIUM",
// "AUTOHIGH", "BEST", any letter case); false for an unknown name.
struct QualitySetting {
    int quality = 0;
    bool autoQuality = false;
    bool best = false;
};
bool QualityByName(const char* name, QualitySetting* out);
// "LOW", "MEDIUM", "HIGH" or "BEST".
const char* QualityName(int quality, bool best);
