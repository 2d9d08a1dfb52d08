#pragma once
// A cross-domain policy file: the folder it governs, where it is fetched from (a
// network URL, or "xmlsocket://host:port"), its state, and the "allow-access-from"
// rules it grants once parsed. The rules name requester domains (exact, "*." suffixes,
// "*"), may admit plain "http:" requesters into "https:" data (secure="false"), and in
// socket files carry the ports they open.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct SecurityCheck;
class PolicySocket;


struct PortRange {
    bool any = false;  // "*"
    int32_t low = 0;
    int32_t high = 0;
};

struct AllowRule {
    std::string domain;
    bool allowInsecure = false;
    std::vector<PortRange> ports;
};

class PolicyFile {
public:
    enum State : int32_t {
        kNotRequested = 0,
        kRequested = 1,
        kFailed = 2,
        kLoaded = 3,
    };
    // What a socket fetch keeps: it grows in steps, and a document longer than the cap
    // without its zero byte fails.
    static constexpr int32_t kSocketBufferStep = 1000;
    static constexpr int32_t kMaxSocketFileBytes = 20480;
    // The cap on a policy file fetched by URL.
    static constexpr int64_t kMaxUrlFileBytes = 1024 * 1024;
    // Ports below this are the system's: files served above it never grant them.
    static constexpr int32_t kFirstUserPort = 1024;

    // A file for a network URL or an "xmlsocket://host:port" URL (host and port are
    // taken from it).
    PolicyFile(std::string url, bool isSocket);
    ~PolicyFile();
    PolicyFile(const PolicyFile&) = delete;
    PolicyFile& operator=(const PolicyFile&) = delete;

    // Parses a document (the bytes up to a zero byte, if any); state becomes kLoaded.
    // True when the root element was seen: a document malformed after its root began
    // still counts, with no rules.
    bool Parse(const uint8_t* data, size_t length);
    // Whether the file governs the target URL (a network URL or a socket URL).
    bool Covers(const std::string& target) const;
    // Whether a rule admits the requester domain (port 0: not a socket request).
    bool Allows(const std::string& domain, bool insecure, int32_t port) const;
    // The rules alone: domain, secure attribute and, for port not 0, the port ranges.
    bool RulesMatch(const std::string& domain, bool insecure, int32_t port) const;

    std::string scope;  // for socket files "xmlsocket://host" (any port of the host)
    std::string url;
    bool isSocket = false;
    std::string host;
    int32_t port = 0;
    State state = kNotRequested;
    std::deque<SecurityCheck*> waiting;
    std::vector<AllowRule> rules;
    std::unique_ptr<PolicySocket> socket;

private:
    // One "allow-access-from" element's attributes; false when the rule is dropped.
    bool AddRule(const std::string& domain, const std::string& secure, const std::string& toPorts, bool hasPorts);
};

// Where the default policy file of a target lives: for a socket URL the socket itself
// when the check's socket-master flag is set, else "http://" host "/crossdomain.xml";
// for another URL its scheme and host followed by "/crossdomain.xml".
std::string DefaultPolicyUrl(const std::string& target, bool socketMaster);
// A host by the policy rules: a domain name of letters, digits, "-" and "." holding a
// letter or "-", without empty labels; or a dotted IPv4 address.
bool IsValidPolicyHost(const std::string& host);
// "xmlsocket://" host ":" port with a valid host and a port 1 to 65535 in digits only.
bool ParseSocketUrl(const std::string& url, std::string& host, int32_t& port);
// A "to-ports" value: "*" or a comma-separated list of ports and low-high ranges, each
// 1 to 65535; from a file served on a user port, ranges are cut to start at 1024 and
// ranges wholly below it dropped. False when the text is not valid.
bool ParsePolicyPorts(const std::string& text, bool servedOnUserPort, std::vector<PortRange>& out);
// Whether a rule's domain admits the requester domain (both compared ignoring case).
bool PolicyDomainMatches(const std::string& rule, const std::string& requester);
