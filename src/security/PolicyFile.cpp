/*
 * Decides from a policy document whether a requester may reach a target. The constructor derives
 * the scope, host and port from the file's URL; Parse then feeds the tokenizer's tags through
 * TakeElement, which checks the nesting, and hands the attributes of each rule tag to AddRule.
 * Covers answers for the target and Allows for the requester, and neither calls the other, so a
 * caller needs both answers. Before Parse the rule list is empty and admits nobody. Socket files
 * and URL files share the parser but differ in scope and in their use of ports.
 */
#include "security/PolicyFile.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "foundation/StringBuffer.h"
#include "foundation/XmlTokenizer.h"
#include "security/PolicySocket.h"
#include "security/SecurityCheck.h"
#include "security/Url.h"

namespace {

constexpr const char* kSocketScheme = "xmlsocket://";
// Must stay the length of kSocketScheme, since ParseSocketUrl cuts that many characters off the
// front.
constexpr size_t kSocketSchemeLength = 12;
constexpr const char* kDefaultFileName = "/crossdomain.xml";
constexpr int32_t kMaxPort = 65535;
// Policy documents are read by the rules of script version 6: UTF-8, lone white space
// between markup dropped.
constexpr int kPolicyScriptVersion = 6;
constexpr const char* kRootElement = "cross-domain-policy";
constexpr const char* kRuleElement = "allow-access-from";

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A port written in digits only, 1 to 65535; 0 otherwise.
int32_t ParsePort(const std::string& text) {
    // The length limit keeps the number small enough for the conversion: "99999" still converts
    // and fails the range test. Leading zeros count towards it, so "00080" is 80 but "000080" is
    // refused.
    if (!AllDigits(text) || text.size() > 5) return 0;
    const int32_t port = int32_t(std::strtol(text.c_str(), nullptr, 10));
    return port >= 1 && port <= kMaxPort ? port : 0;
}

bool IsDottedIpv4(const std::string& host) {
    int parts = 0;
    size_t at = 0;
    while (at <= host.size()) {
        size_t dot = host.find('.', at);
        if (dot == std::string::npos) dot = host.size();
        const std::string part = host.substr(at, dot - at);
        if (!AllDigits(part) || part.size() > 3 || std::atoi(part.c_str()) > 255) return false;
        parts++;
        at = dot + 1;
    }
    return parts == 4;
}

// "scheme://authority" of a URL, without a user part; empty without "://".
std::string SchemeAndHost(const std::string& url) {
    const size_t marker = url.find("://");
    if (marker == std::string::npos) return std::string();
    const size_t start = marker + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    return url.substr(0, start) + authority;
}

// The URL as coverage compares it: escapes of "." and "/" decoded, dot segments
// removed; false when the path cannot be normalised.
bool NormalizedForCoverage(const std::string& url, std::string& out) {
    StringBuffer decoded;
    // Decoding comes first, so that an escaped ".." segment is removed like a plain one instead of
    // surviving into the comparison.
    DecodeDotAndSlashEscapes(url.c_str(), decoded);
    StringBuffer normalized;
    if (!NormalizeUrlPath(decoded.Text() ? decoded.Text() : "", normalized)) return false;
    out = normalized.Text() ? normalized.Text() : "";
    return true;
}

// The folder a URL file governs: its normalised URL, without query and fragment, up to
// and including the last "/" of its path ("/" added after a bare host). Empty when the
// URL cannot be normalised, so the file covers nothing.
std::string UrlScope(const std::string& url) {
    std::string normalized;
    if (!NormalizedForCoverage(url, normalized)) return std::string();
    normalized.erase(std::min(normalized.find_first_of("?#"), normalized.size()));
    const size_t pathStart = normalized.find('/', normalized.find("://") + 3);
    if (pathStart == std::string::npos) return normalized + "/";
    return normalized.substr(0, normalized.rfind('/') + 1);
}

}  // namespace

// A socket URL that does not parse leaves the host empty and the port 0. Such a file covers no
// target, because the host of a parsed socket target is not empty.
PolicyFile::PolicyFile(std::string fileUrl, bool socketFile) : url(std::move(fileUrl)), isSocket(socketFile) {
    if (isSocket) {
        ParseSocketUrl(url, host, port);
        scope = std::string(kSocketScheme) + host;
    } else {
        scope = UrlScope(url);
        Url parsed;
        parsed.SetRelative(url.c_str(), nullptr, false);
        port = parsed.port;
        host = parsed.host.Text() ? parsed.host.Text() : "";
    }
}

// Defined here because the header only declares PolicySocket, and deleting it through the
// unique_ptr needs the full type.
PolicyFile::~PolicyFile() = default;

namespace {

// A byte-order mark followed only by blanks, tabs and line ends.
bool IsByteOrderMarkText(const char* text) {
    // Unsigned bytes, because a plain char may be negative and would then not equal 0xEF. The
    // tests stop at the first mismatch, so a short text is not read past its zero byte.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    else if ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))
        p += 2;
    else
        return false;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    return *p == 0;
}

// A missing attribute reads as empty text; `present` tells it apart from one written empty.
std::string AttributeText(const XmlToken& token, const char* name, bool* present = nullptr) {
    const char* value = token.FindAttribute(name);
    if (present) *present = value != nullptr;
    return value ? value : "";
}

// Where the parse is in the document's nesting.
struct PolicyNesting {
    // Stays set after the root closes and becomes the result of Parse.
    bool rootSeen = false;
    bool rootOpen = false;
    bool rootClosed = false;
    bool ruleOpen = false;
    std::vector<std::string> skipped;  // names of the skipped elements still open
};

// One element tag; false when it makes the document malformed. `rule` is set for an
// "allow-access-from" start tag, whose attributes the caller takes.
bool TakeElement(const XmlToken& token, const std::string& name, PolicyNesting& at, bool& rule) {
    rule = false;
    const bool empty = token.IsEmptyElement();
    // Inside an unknown element the names are only matched up, so an "allow-access-from" nested
    // there grants nothing. With "a" and then "b" open, "/b" is taken and "/a" is malformed.
    if (!at.skipped.empty()) {
        if (name[0] != '/') {
            if (!empty) at.skipped.push_back(name);
            return true;
        }
        // A skipped element's end tag must carry its name.
        if (name.compare(1, std::string::npos, at.skipped.back()) != 0) return false;
        at.skipped.pop_back();
        return true;
    }
    if (!at.rootSeen) {
        if (name != kRootElement) return false;
        at.rootSeen = true;
        // A root written as an empty tag opens and closes at once; any element tag after it is
        // malformed.
        at.rootOpen = !empty;
        at.rootClosed = empty;
        return true;
    }
    if (at.rootClosed) return false;
    if (name == kRootElement) return false;
    if (name == kRuleElement) {
        if (at.ruleOpen) return false;
        rule = true;
        at.ruleOpen = !empty;
        return true;
    }
    if (name == std::string("/") + kRuleElement) {
        if (!at.ruleOpen) return false;
        at.ruleOpen = false;
        return true;
    }
    if (name == std::string("/") + kRootElement) {
        if (at.ruleOpen) return false;
        at.rootOpen = false;
        at.rootClosed = true;
        return true;
    }
    // Any other end tag closes nothing that is open.
    if (name[0] == '/') return false;
    if (!empty) at.skipped.push_back(name);
    return true;
}

}  // namespace

bool PolicyFile::Parse(const uint8_t* data, size_t length) {
    // Set before the outcome is known, so a malformed document also ends as kLoaded; the return
    // value tells whether it counts. Null data is read as an empty document and gives false.
    state = kLoaded;
    rules.clear();
    // The document ends at its zero byte.
    const std::string text(reinterpret_cast<const char*>(data), data ? length : 0);
    XmlTokenizer tokenizer;
    tokenizer.Init(text.c_str(), kPolicyScriptVersion, false, false, true);
    XmlToken token;
    PolicyNesting at;
    bool malformed = false;
    bool first = true;
    int status;
    while (!malformed && (status = tokenizer.NextToken(&token)) == kXmlStatusOk) {
        const bool wasFirst = first;
        first = false;
        const char* name = token.Text() ? token.Text() : "";
        switch (token.Type()) {
            case kXmlTokenText:
                // Text is tolerated in two places: inside a skipped element, and as a byte-order
                // mark in the very first token.
                malformed = !(wasFirst && IsByteOrderMarkText(name)) && at.skipped.empty();
                break;
            case kXmlTokenCData: malformed = at.skipped.empty(); break;
            case kXmlTokenDeclaration:
            // Both belong before the root element; after it, or inside a skipped element, they
            // make the document malformed.
            case kXmlTokenDocType: malformed = at.rootSeen || !at.skipped.empty(); break;
            case kXmlTokenElement: {
                bool rule = false;
                malformed = !TakeElement(token, name, at, rule);
                if (rule) {
                    bool hasPorts = false;
                    const std::string toPorts = AttributeText(token, "to-ports", &hasPorts);
                    // The result is ignored on purpose of the rule's own validity: a rule with a
                    // bad domain or port list is dropped, while the document and its other rules
                    // stand.
                    AddRule(AttributeText(token, "domain"), AttributeText(token, "secure"), toPorts, hasPorts);
                }
                break;
            }
            default: malformed = true;
        }
    }
    if (!malformed && status != kXmlStatusEndOfInput) malformed = true;
    // A document cut off with elements still open is malformed even when the tokenizer reached its
    // end without an error.
    if (at.rootOpen || at.ruleOpen || !at.skipped.empty()) malformed = true;
    token.Clear();
    // A malformed document keeps none of its rules, but one whose root began still counts.
    if (malformed) rules.clear();
    return at.rootSeen;
}

bool PolicyFile::Covers(const std::string& target) const {
    std::string host;
    int32_t socketPort = 0;
    const bool socketTarget = ParseSocketUrl(target, host, socketPort);
    // A socket file governs the sockets of its host; which ports, its rules say.
    if (isSocket) return socketTarget && EqualsNoCase(host, this->host);
    // Needed because an empty scope would be a prefix of any target.
    if (scope.empty()) return false;
    std::string normalized;
    // A URL file judges a socket target as the root of its host, without the port, so only a file
    // whose scope is that host's root folder covers it.
    if (!NormalizedForCoverage(socketTarget ? "http://" + host : target, normalized)) return false;
    return StartsWithNoCase(normalized + "/", scope);
}

bool PolicyFile::Allows(const std::string& domain, bool insecure, int32_t requestPort) const {
    // A URL file grants no socket. A socket file served on port 5000 cannot grant port 80, whereas
    // one served on port 843 goes on to its rules for either range.
    if (requestPort != 0 && (!isSocket || (requestPort < kFirstUserPort && port >= kFirstUserPort))) return false;
    return RulesMatch(domain, insecure, requestPort);
}

bool PolicyFile::RulesMatch(const std::string& domain, bool insecure, int32_t requestPort) const {
    for (const AllowRule& rule : rules) {
        if (insecure && !rule.allowInsecure) continue;
        if (!PolicyDomainMatches(rule.domain, domain)) continue;
        if (requestPort == 0) return true;
        // A rule that matches the domain but not the port does not end the search; a later rule
        // may still open the port.
        for (const PortRange& range : rule.ports)
            if (range.any || (requestPort >= range.low && requestPort <= range.high)) return true;
    }
    return false;
}

bool PolicyFile::AddRule(const std::string& domain, const std::string& secure, const std::string& toPorts,
                         bool hasPorts) {
    AllowRule rule;
    // The part after "*." must be a valid host by itself. A bare "*." is too short to count as a
    // wildcard and then fails as a host because of its "*".
    const bool wildcardSuffix = domain.size() > 2 && domain.compare(0, 2, "*.") == 0;
    if (domain != "*" && !IsValidPolicyHost(wildcardSuffix ? domain.substr(2) : domain)) return false;
    rule.domain = domain;
    // Any other value, or none, leaves the rule closed to insecure requesters.
    rule.allowInsecure = EqualsNoCase(secure, "false");
    // In socket files a missing or invalid "to-ports" drops the rule; in URL files the attribute
    // is ignored. A list whose ranges were all cut away is still valid, and the rule is kept with
    // no port to match.
    if (isSocket && (!hasPorts || !ParsePolicyPorts(toPorts, port >= kFirstUserPort, rule.ports))) return false;
    rules.push_back(std::move(rule));
    return true;
}

std::string DefaultPolicyUrl(const std::string& target, bool socketMaster) {
    std::string host;
    int32_t port = 0;
    if (ParseSocketUrl(target, host, port)) return socketMaster ? target : "http://" + host + kDefaultFileName;
    const std::string origin = SchemeAndHost(target);
    return origin.empty() ? std::string() : origin + kDefaultFileName;
}

bool IsValidPolicyHost(const std::string& host) {
    if (host.empty()) return false;
    // Tested first, since an address has no letter or dash and would fail the name rules below.
    // Digit-only names that are not addresses, such as "1.2.3", are refused there.
    if (IsDottedIpv4(host)) return true;
    bool letterOrDash = false;
    size_t labelLength = 0;
    for (char c : host) {
        if (c == '.') {
            if (labelLength == 0) return false;
            labelLength = 0;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        letterOrDash |= c == '-' || std::isalpha(static_cast<unsigned char>(c));
        labelLength++;
    }
    // The length is 0 here after a trailing dot, which makes the last label empty.
    return labelLength > 0 && letterOrDash;
}

bool ParseSocketUrl(const std::string& url, std::string& host, int32_t& port) {
    if (!StartsWithNoCase(url, kSocketScheme)) return false;
    const std::string rest = url.substr(kSocketSchemeLength);
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string hostPart = rest.substr(0, colon);
    const int32_t portPart = ParsePort(rest.substr(colon + 1));
    if (!portPart || !IsValidPolicyHost(hostPart)) return false;
    host = hostPart;
    port = portPart;
    return true;
}

bool ParsePolicyPorts(const std::string& text, bool servedOnUserPort, std::vector<PortRange>& out) {
    out.clear();
    if (text == "*") {
        out.push_back(PortRange{true, 0, 0});
        return true;
    }
    size_t at = 0;
    // Runs once more at the text's end, so empty text or a trailing comma yields an empty item and
    // fails the whole list.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(at, comma - at);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.erase(0, 1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
        const size_t dash = item.find('-');
        PortRange range;
        range.low = ParsePort(item.substr(0, dash));
        // A single port is a range of one. In "10-20-30" the upper part is "20-30", which is not a
        // number, so the list fails.
        range.high = dash == std::string::npos ? range.low : ParsePort(item.substr(dash + 1));
        if (!range.low || !range.high || range.high < range.low) {
            out.clear();
            return false;
        }
        // Served on a user port, "800-2000" becomes 1024 to 2000, while "80-90" becomes 1024 to 90
        // and is dropped by the next test.
        if (servedOnUserPort && range.low < PolicyFile::kFirstUserPort) range.low = PolicyFile::kFirstUserPort;
        if (range.low <= range.high) out.push_back(range);
        at = comma + 1;
    }
    return true;
}

bool PolicyDomainMatches(const std::string& rule, const std::string& requester) {
    if (rule == "*") return true;
    // A requester given as "*" is admitted by the "*" rule alone, not by a rule that names a
    // domain.
    if (requester == "*") return false;
    if (rule.size() > 2 && rule.compare(0, 2, "*.") == 0) {
        const std::string suffix = rule.substr(2);
        // "*.a.com" admits "a.com" itself and "x.a.com"; the dot put before the suffix keeps
        // "xa.com" out.
        return EqualsNoCase(requester, suffix) || EndsWithNoCase(requester, "." + suffix);
    }
    return EqualsNoCase(rule, requester);
}
