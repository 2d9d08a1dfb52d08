/*
 * Reads the proxy variables once into members and then answers from them for each URL. The
 * constructor splits the no_proxy list into host names, and ProxyFor takes the host out of the
 * URL, tests it against that list and picks the proxy by scheme. Hosts and list entries are both
 * lowered before they are stored or compared, so the matching is a plain byte comparison.
 */
#include "platform/ProxyService.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

std::string Lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Read(const ProxyService::Lookup& lookup, const char* name, const char* upperName) {
    const char* value = lookup(name);
    // A variable set to nothing counts as unset, so the upper-case name is asked next; a null
    // upperName rules that second lookup out.
    if ((!value || !*value) && upperName) value = lookup(upperName);
    return value ? std::string(value) : std::string();
}

bool HasPrefixIgnoringCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

ProxyService::ProxyService() : ProxyService([](const char* name) -> const char* { return std::getenv(name); }) {}

ProxyService::ProxyService(const Lookup& lookup) {
    // Upper-case HTTP_PROXY is not read: a web server's programs get it from a request header.
    httpProxy = Read(lookup, "http_proxy", nullptr);
    httpsProxy = Read(lookup, "https_proxy", "HTTPS_PROXY");
    allProxy = Read(lookup, "all_proxy", "ALL_PROXY");
    const std::string list = Read(lookup, "no_proxy", "NO_PROXY");
    size_t at = 0;
    // The bound is inclusive, so an empty list or a trailing comma gives one last empty entry,
    // which is dropped below. " a.com, .B.org" ends up as "a.com" and "b.org".
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(at, end - at);
        at = end + 1;
        while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front()))) entry.erase(0, 1);
        while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.back()))) entry.pop_back();
        while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (entry == "*") bypassAll = true;
        else if (!entry.empty()) bypassHosts.push_back(Lowered(entry));
    }
}

const ProxyService& ProxyService::ProcessDefault() {
    // Built on the first call and kept, so later changes to the environment are not seen.
    static const ProxyService service;
    return service;
}

std::string ProxyService::HostOf(const std::string& url) {
    size_t start = url.find("://");
    if (start == std::string::npos) return std::string();
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    // The last '@' ends the user part, so one inside a password does not cut it short.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 address has colons of its own and must be handled before the port is cut:
    // "[::1]:80" gives "::1", and a missing bracket gives no host.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : Lowered(authority.substr(1, close - 1));
    }
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.erase(colon);
    return Lowered(authority);
}

bool ProxyService::IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8 written as an address, never a name that merely begins with "127.".
    return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

bool ProxyService::Bypassed(const std::string& host) const {
    if (bypassAll || IsLoopbackHost(host)) return true;
    for (const std::string& entry : bypassHosts) {
        if (host == entry) return true;
        // The character before the suffix must be a dot: "b.org" covers "a.b.org" but not
        // "ab.org".
        if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
            host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

std::string ProxyService::ProxyFor(const std::string& url) const {
    const std::string host = HostOf(url);
    if (host.empty() || Bypassed(host)) return std::string();
    const std::string& own = HasPrefixIgnoringCase(url, "https://") ? httpsProxy
                             : HasPrefixIgnoringCase(url, "http://") ? httpProxy
                                                                     : allProxy;
    // Schemes other than http and https have already chosen allProxy; the other two fall back to
    // it when their own setting is empty.
    return own.empty() ? allProxy : own;
}
