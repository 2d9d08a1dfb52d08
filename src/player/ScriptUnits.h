#pragma once
// The units scripts speak in, against those of the display tree: script depths sit
// 16384 below display depths, and coordinates are pixels where the tree keeps twips
// (pixels become twips through GeometryObjects.h).

#include <cstdint>

#include "movie/SceneRoot.h"

// Script depth d is display depth d + kScriptDepthOffset.
constexpr int32_t kScriptDepthOffset = 0x4000;
// Display depths from here on are the player's own: scripts never get or give them.
constexpr int32_t kFirstReservedDepth = SceneRoot::kDuplicateDepthLimit;
// Clips that scripts may remove lie from kScriptDepthOffset up to, not including, this
// depth: lower for code up to version 8.
constexpr int32_t kRemovableDepthEndBelow9 = 0x104000;
constexpr int32_t kRemovableDepthEnd = 0x7EFFFFF0;

// The display depth of a script depth, in 64 bits so that no sum overflows.
inline int64_t DisplayDepthOf(int32_t scriptDepth) { return int64_t(scriptDepth) + kScriptDepthOffset; }
inline int32_t ScriptDepthOf(int32_t displayDepth) { return displayDepth - kScriptDepthOffset; }
// A display depth that scripts may name: not reserved (and not negative unless allowed).
inline bool IsScriptDisplayDepth(int64_t displayDepth, bool negativeAllowed) {
    return displayDepth < kFirstReservedDepth && (negativeAllowed || displayDepth >= 0);
}
// Whether code of that version may remove a clip at the display depth.
inline bool IsRemovableDepth(int32_t displayDepth, int32_t codeVersion) {
    return displayDepth >= kScriptDepthOffset &&
           displayDepth < (codeVersion < 9 ? kRemovableDepthEndBelow9 : kRemovableDepthEnd);
}

// Twips back to pixels.
inline double TwipsToPixels(int32_t twips) { return twips * 0.05; }
