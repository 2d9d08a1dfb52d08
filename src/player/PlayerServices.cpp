/*
 * Builds and tests small pieces of text for the player (the capabilities string, link targets,
 * slash paths, window names, settings URLs) and implements the collector-aware list and the
 * cleanup of the call record. The text helpers keep no state between calls. Each list method that
 * changes the vector ends with Rooted, because the storage or the length may have changed.
 */
#include "player/PlayerServices.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "foundation/TextHelpers.h"

namespace {

// Escapes spaces, and commas on request; other characters pass unchanged, so an '&' or '=' in the
// text still separates keys. Null appends nothing. With commas on, "WIN 9,0" becomes
// "WIN%209%2C0".
void AppendEscaped(std::string& out, const char* text, bool commas) {
    if (!text) return;
    for (const char* p = text; *p; p++) {
        if (*p == ' ')
            out += "%20";
        else if (commas && *p == ',')
            out += "%2C";
        else
            out += *p;
    }
}

const char* Bool(uint8_t flag) { return flag ? "t" : "f"; }

}  // namespace

void PlayerCapabilities::BuildServerText(const char* machinePart, std::string& out) const {
    std::string machine;
    // This part is a run of whole keys, so its commas stay, and it later follows the version with
    // no separator added.
    AppendEscaped(machine, machinePart, false);
    std::string version;
    AppendEscaped(version, versionText, true);
    // The order must match kFirstKeys entry for entry: the loop pairs flag and key by index, and
    // its bound of 12 is the length of both.
    const uint8_t first[] = {audio,   streamingAudio, streamingVideo, embeddedVideo, mp3,             audioEncoder,
                             videoEncoder, accessibility, printing,      screenPlayback, screenBroadcast, debugger};
    static const char* const kFirstKeys[] = {"A", "SA", "SV", "EV", "MP3", "AE", "VE", "ACC", "PR", "SP", "SB", "DEB"};
    out.clear();
    for (int i = 0; i < 12; i++) {
        if (i) out += '&';
        out += kFirstKeys[i];
        out += '=';
        out += Bool(first[i]);
    }
    out += "&V=" + version + machine;
    out += "&PT=";
    out += playerType ? playerType : "";
    out += std::string("&AVD=") + Bool(avHardwareDisabled) + "&LFD=" + Bool(localFileReadDisabled) + "&WD=" +
           Bool(windowlessDisabled) + "&TLS=" + Bool(tlsAvailable);
}

bool IsSameWindowTarget(const char* text) {
    return text && (!strcasecmp(text, "_self") || !strcasecmp(text, "_parent") || !strcasecmp(text, "_top"));
}

// Needs at least one slash and no dot or colon anywhere: "/a/b" passes, "a" has no slash, and
// "/a:b" fails at the colon.
bool IsSlashPath(const char16_t* text) {
    if (!text) return false;
    bool slash = false;
    for (const char16_t* p = text; *p; p++) {
        if (*p == u'.' || *p == u':') return false;
        if (*p == u'/') slash = true;
    }
    return slash;
}

// Bytes go lowest first, but within a byte the high digit leads: 0x1234ABCD gives
// "_kibraCDAB3412".
std::string MakeWindowName(uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string name = "_kibra";
    for (int i = 0; i < 4; i++) {
        uint8_t byte = uint8_t(value >> (8 * i));
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

CollectedList::CollectedList(GarbageCollector* collector) : root(collector, nullptr, 0) {
    items.reserve(kInitialCapacity);
}

void CollectedList::Append(void* item) {
    items.push_back(item);
    Rooted();
}

// Removes the first match only, so an item appended twice stays once. The others keep their order.
bool CollectedList::Remove(void* item) {
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i] != item) continue;
        items.erase(items.begin() + ptrdiff_t(i));
        Rooted();
        return true;
    }
    return false;
}

void CollectedList::Clear() {
    items.clear();
    Rooted();
}

// Swapping with an empty temporary gives the storage back too, which clear() alone would not do.
void CollectedList::Free() {
    std::vector<void*>().swap(items);
    Rooted();
}

ExternalCallRecord::~ExternalCallRecord() {
    for (ScriptValue& value : values) value.Release();
    FreeText(name);
    FreeText(text);
    name = text = nullptr;
    root.Clear();
}

std::string EscapeSettingsUrl(const std::string& url) {
    size_t kept = 0;
    for (const char* prefix : {"https:", "http:"}) {
        if (MatchPrefixNoCase(url.c_str(), prefix)) {
            kept = std::strlen(prefix);
            break;
        }
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = url.substr(0, kept);
    for (size_t i = kept; i < url.size(); i++) {
        // Unsigned, because a byte of 0x80 or above in a signed char would make c >> 4 a negative
        // index.
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
