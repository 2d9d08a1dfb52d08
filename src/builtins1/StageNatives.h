#pragma once
// Native 666, Stage: the scale mode (1 read, 2 write), the alignment (3, 4), the stage's
// width (5) and height (7) in pixels, the show-menu flag (9, 10) and the display state
// (11, 12); the even indexes 6 and 8 and index 0 do nothing.

#include <cstdint>
#include <string>

struct NativeCall;

constexpr unsigned kNativeStage = 666;

// The scale mode of a text, letter case ignored; any other text is show-all.
uint32_t StageScaleModeOf(const char* text);
// The text of a stored scale mode; empty for a value that is none.
const char* StageScaleModeText(uint32_t mode);
// The alignment bits a text names: L, T, R and B in either case; other characters count
// for nothing.
uint32_t StageAlignOf(const char* text);
// "L", "T", "R", "B" in that order for the bits that are set.
std::string StageAlignText(uint32_t viewMode);

void StageDispatcher(NativeCall& call);
