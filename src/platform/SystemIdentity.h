#pragma once
// What the player reports about the system: its name and the user's language, as the
// two-letter codes the capabilities and the settings pages use.

#include <cstdint>
#include <string>

// The path checks of the OS services always apply here.
inline bool IsNtFamily() { return true; }
// The system's name ("Linux" and its release, from uname).
std::string GetOsName();
// A language id (primary language in the low 10 bits, sublanguage above) to its code:
// "zh-CN", "zh-TW", "cs", "da", "de", "en", ... or "xu" for any other language.
const char* LanguageCodeFromLangId(uint16_t langId);
// The user's language as such an id, from the locale settings (LC_ALL, LC_MESSAGES,
// LANG); 0 when they name none.
uint16_t UserLanguageId();
// The code for the movie's version (the user's language either way here); empty for 0.
std::string GetPlayerLanguageCode(int32_t movieVersion);
// One of the languages the settings pages exist in, else "en".
std::string GetSettingsLanguageCode();
