/*
 * Reads the trusted local paths listed in a folder's files and tells whether a path falls under
 * one. ReadTrustFolder passes each list to AddListText, which splits it into lines and stores
 * every usable one in the form CanonicalTrustPath gives. Covers compares plain text, so the path
 * it is asked about must have been through CanonicalTrustPath too. The same line reader serves the
 * author prompt setting.
 */
#include "security/TrustFiles.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "platform/OsServices.h"
#include "security/ConfigFileRead.h"
#include "security/Url.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsLine(char c) { return c == '\r' || c == '\n'; }

// The lines of a text, each cut at its "#" and trimmed of blanks.
std::vector<std::string> ListLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size() && text[i]) {
        size_t end = i;
        while (end < text.size() && text[end] && !EndsLine(text[end])) end++;
        // The search may run into later lines; a "#" beyond this line's end does not count.
        size_t stop = text.find('#', i);
        if (stop == std::string::npos || stop > end) stop = end;
        size_t start = i;
        while (start < stop && IsBlank(text[start])) start++;
        while (stop > start && IsBlank(text[stop - 1])) stop--;
        lines.push_back(text.substr(start, stop - start));
        // Steps over one end character, so "a\r\nb" gives "a", "" and "b"; callers have to pass
        // over empty lines.
        i = end + 1;
    }
    return lines;
}

// "." and ".." resolved in the components, never above the root.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        if (part == "..") {
            // "/a/../../b" gives just "b": a ".." with nothing left to remove is dropped.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    return parts;
}

std::string Joined(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t k = 0; k < count; k++) out += "/" + parts[k];
    return out.empty() ? "/" : out;
}

// The longest existing leading part resolved through its links, the rest appended.
std::string ResolveLinks(const std::vector<std::string>& parts) {
    // If "/a" links to "/x" and "/a/new/f" does not exist, the loop backs up to "/a" and returns
    // "/x/new/f". Paths can thus be listed before they are created.
    for (size_t count = parts.size();; count--) {
        char resolved[PATH_MAX];
        if (realpath(Joined(parts, count).c_str(), resolved)) {
            std::string out = resolved;
            for (size_t k = count; k < parts.size(); k++) out += (out == "/" ? "" : "/") + parts[k];
            return out;
        }
        // Leaves before the unsigned count could wrap below zero.
        if (count == 0) return Joined(parts, parts.size());
    }
}

}  // namespace

// On failure the output is empty. A path that reduces to the root, such as "/a/..", is refused.
bool CanonicalTrustPath(const char* pathOrUrl, std::string* out) {
    out->clear();
    StringBuffer local;
    if (!pathOrUrl || !ToCanonicalLocalPath(pathOrUrl, local, false, true)) return false;
    std::string path = local.Text() ? local.Text() : "";
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    std::string canonical = ResolveLinks(Components(path));
    if (canonical == "/") return false;
    *out = canonical;
    return true;
}

void TrustedPathList::AddListText(const std::string& text) {
    for (const std::string& line : ListLines(text)) {
        std::string canonical;
        if (!line.empty() && CanonicalTrustPath(line.c_str(), &canonical)) Add(canonical);
    }
}

bool TrustedPathList::Covers(const std::string& path) const {
    for (const std::string& entry : paths) {
        if (path == entry) return true;
        // The slash test keeps to whole components: "/a/b" covers "/a/b/c" but not "/a/bc".
        if (entry.size() < path.size() && path.compare(0, entry.size(), entry) == 0 && path[entry.size()] == '/')
            return true;
    }
    return false;
}

// Accepts "LocalSecurityPrompt = Author" in either case, with or without blanks around the sign. A
// line with another value does not end the search.
bool ParseAuthorPromptMode(const std::string& bytes) {
    for (const std::string& line : ListLines(bytes)) {
        const char* p = MatchPrefixNoCase(line.c_str(), "LocalSecurityPrompt");
        if (!p) continue;
        while (IsBlank(*p)) p++;
        if (*p++ != '=') continue;
        while (IsBlank(*p)) p++;
        if (MatchPrefixNoCase(p, "Author")) return true;
    }
    return false;
}

void ReadTrustFolder(OsServices& os, const std::string& folder, TrustedPathList& list, uint8_t* authorPromptMode) {
    if (folder.empty()) return;
    std::string author;
    // The caller's flag is written only when the file could be read; otherwise it keeps its
    // earlier value.
    if (ReadWholeFile(os, folder + "/" + kAuthorConfigFileName, &author))
        *authorPromptMode = ParseAuthorPromptMode(author) ? 1 : 0;
    std::string lists = folder + "/" + kTrustListFolderName;
    int32_t kind = 0;
    std::string name;
    FolderEnumerator* entries = os.OpenFolder(lists, &kind, &name);
    if (!entries) return;
    // OpenFolder has already delivered the first entry, so it is handled before the next is
    // fetched.
    do {
        std::string text;
        if (kind == FolderEnumerator::kFile && ReadTextFileAsUtf8(os, lists + "/" + name, &text)) list.AddListText(text);
    } while (os.NextFolderEntry(entries, &kind, &name));
    os.CloseFolder(entries);
}
