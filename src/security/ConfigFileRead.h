#pragma once
// Reading the administrator's files whole: the bytes as they are, or the text converted
// to UTF-8 by its byte-order mark. A file above kMaxConfigFileBytes counts as
// unreadable, so that a huge file cannot take the player's memory.

#include <cstddef>
#include <string>

class OsServices;

inline constexpr size_t kMaxConfigFileBytes = 1024 * 1024;

// False when the file cannot be opened, its size is unknown or too large, or fewer
// bytes arrive than its size.
bool ReadWholeFile(OsServices& os, const std::string& path, std::string* out);
// EF BB BF: UTF-8; FF FE and FE FF: UTF-16 of that order; anything else is taken as
// UTF-8 when it is valid UTF-8, else as text of the system code page.
bool ReadTextFileAsUtf8(OsServices& os, const std::string& path, std::string* out);
// The same conversion of bytes already read.
std::string ConfigBytesToUtf8(const std::string& bytes);
