#pragma once
// Trust files: lists of local paths whose content an administrator or the user trusts.
// A trust folder holds "KibraAuthor.cfg" (the author prompt mode) and the sub-folder
// "KibraPlayerTrust", whose every file is a list of paths, one a line, "#" starting a
// comment. Paths are kept in their canonical form: a POSIX path with links resolved, so
// that a link cannot make an untrusted file look trusted, or the reverse.

#include <cstddef>
#include <string>
#include <vector>

class OsServices;

inline constexpr const char* kAuthorConfigFileName = "KibraAuthor.cfg";
inline constexpr const char* kTrustListFolderName = "KibraPlayerTrust";
// The user's trust folder below the user's data folder.
inline constexpr const char* kUserTrustFolderName = "qvxplayer/#Security";

// The canonical form of a local path or "file:" URL: escapes decoded, "." and ".."
// resolved, links of the part that exists resolved. False for a text that is not an
// absolute local path, and for one that comes to "/" (a trust entry for the whole
// machine trusts nothing).
bool CanonicalTrustPath(const char* pathOrUrl, std::string* out);

class TrustedPathList {
public:
    // Adds every path of a trust list's text (UTF-8); lines that do not canonicalise
    // are dropped.
    void AddListText(const std::string& text);
    void Add(const std::string& canonicalPath) { paths.push_back(canonicalPath); }
    // The path equals an entry, or lies below one ("/a" covers "/a/b", not "/ab").
    bool Covers(const std::string& canonicalPath) const;
    void Clear() { paths.clear(); }
    const std::vector<std::string>& Paths() const { return paths; }

private:
    std::vector<std::string> paths;
};

// Whether the author file's bytes ask for the author prompt mode: a line
// "LocalSecurityPrompt = Author" (case ignored), comments skipped.
bool ParseAuthorPromptMode(const std::string& bytes);

// Reads one trust folder: its author file into authorPromptMode (left alone when the
// file is absent) and its lists into the list.
void ReadTrustFolder(OsServices& os, const std::string& folder, TrustedPathList& list, uint8_t* authorPromptMode);
