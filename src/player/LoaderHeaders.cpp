#include "player/LoaderHeaders.h"

#include <cstdint>
#include <strings.h>

namespace {

constexpr const char* kContentTypeName = "Content-type";

// Header names a script may not set.
constexpr const char* kDeniedNames[] = {
    "Accept-Ranges", "Age", "Allow", "Allowed", "Connection", "Content-Length", "Content-Location",
    "Content-Range", "ETag", "Host", "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate",
    "Proxy-Authorization", "Public", "Range", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding",
    "Upgrade", "URI", "Vary", "Via", "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT", "DELETE",
    "OPTIONS", "TRACE", "x-kibra-version", "Accept-Charset", "Accept-Encoding", "Date", "Expect", "Keep-Alive",
    "User-Agent",
};

// A byte below 0x20 (0x80 and above count as below) or 0x7F.
bool IsControlByte(char c) {
    const auto b = static_cast<int8_t>(c);
    return b < 0x20 || b == 0x7F;
}

bool HasControlByte(const std::string& text) {
    for (char c : text)
        if (IsControlByte(c)) return true;
    return false;
}

struct Header {
    std::string name;
    std::string value;
};

// Adds a pair the rules allow: a name already in the list (case ignored) takes the new
// value in its place; a new name goes to the front.
void AddRequestHeader(std::vector<Header>& list, const std::string& name, const std::string& value) {
    if (name.empty() || value.empty() || HasControlByte(value) || !IsAllowedHeaderName(name)) return;
    for (Header& h : list) {
        if (strcasecmp(h.name.c_str(), name.c_str()) == 0) {
            h.value = value;
            return;
        }
    }
    list.insert(list.begin(), Header{name, value});
}

}  // namespace

bool IsAllowedHeaderName(const std::string& given) {
    std::string name = given;
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (name.empty()) return false;
    for (char c : name)
        if (IsControlByte(c) || c == ' ') return false;
    for (const char* denied : kDeniedNames)
        if (strcasecmp(name.c_str(), denied) == 0) return false;
    return true;
}

std::string BuildRequestHeaders(const std::string* contentType, const HeaderPairs& pairs) {
    std::vector<Header> list;
    for (const auto& [name, value] : pairs) AddRequestHeader(list, name, value);
    std::string type = kDefaultPostContentType;
    if (contentType && !contentType->empty() && !HasControlByte(*contentType)) type = *contentType;
    std::string lines;
    for (const Header& h : list) {
        if (strcasecmp(h.name.c_str(), kContentTypeName) == 0) {
            type = h.value;
            continue;
        }
        lines += "\r\n" + h.name + ": " + h.value;
    }
    return type + lines;
}
