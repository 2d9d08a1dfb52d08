#pragma once
// File versions: the newest one this player knows, and the version rules that many places
// keep. A movie's version (or the version of the code that runs) selects the rule.

#include <cstdint>

// The version assumed where there is no movie to ask.
constexpr int32_t kNewestFileVersion = 9;

// Texts are UTF-8 (UTF-16 strings) from version 6; below, bytes of the system code page.
constexpr bool HasUnicodeText(int32_t fileVersion) { return fileVersion >= 6; }

// Names (variables, members, classes, frame labels, levels) are case-sensitive from 7.
constexpr bool HasCaseSensitiveNames(int32_t fileVersion) { return fileVersion >= 7; }

// New matrices take the float form from version 8.
constexpr bool HasFloatMatrices(int32_t fileVersion) { return fileVersion >= 8; }
