// Arbitrary bytes as a policy document: parsed as a URL file or a socket file, its
// rules asked, and delivered to a manager whose checks wait on it, which must all be
// answered.
//
// Input: the first byte's low bit makes it a socket file (served on port 843, or 5000
// with the next bit); the rest is the document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "security/PolicyFileManager.h"
#include "security/UrlPolicy.h"

namespace {

struct HandLoader : PolicyFileLoader {
    bool LoadPolicyUrl(const std::string&) override { return true; }
};

bool ValidRuleDomain(const std::string& domain) {
    if (domain == "*") return true;
    if (domain.size() > 2 && domain.compare(0, 2, "*.") == 0) return IsValidPolicyHost(domain.substr(2));
    return IsValidPolicyHost(domain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool socket = data[0] & 1;
    const std::string url = socket ? ((data[0] & 2) ? "xmlsocket://data.net:5000" : "xmlsocket://data.net:843")
                                   : "http://data.net/crossdomain.xml";
    PolicyFile file(url, socket);
    const bool seen = file.Parse(data + 1, size - 1);
    if (!seen && !file.rules.empty()) __builtin_trap();
    for (const AllowRule& rule : file.rules) {
        if (!ValidRuleDomain(rule.domain)) __builtin_trap();
        for (const PortRange& range : rule.ports)
            if (!range.any && (range.low < 1 || range.high > 65535 || range.low > range.high)) __builtin_trap();
        (void)file.Allows(rule.domain, !rule.allowInsecure, socket ? 5000 : 0);
    }
    (void)file.Allows("www.friend.org", true, 80);

    HandLoader loader;
    PolicyFileManager manager(&loader);
    int answered = 0;
    for (const char* target : {"http://data.net/a/b.txt", "https://data.net/c", "xmlsocket://data.net:5000"}) {
        auto check = std::make_unique<SecurityCheck>();
        check->requesterUrl = "http://www.friend.org/m.qvx";
        check->targetUrl = target;
        check->done = [&answered](bool) { answered++; };
        manager.CheckPolicy(std::move(check));
    }
    manager.Service(0);
    for (size_t i = 0; i < manager.FileCount(); i++) {
        const PolicyFile* known = manager.File(i);
        if (!known->isSocket) manager.Deliver(known->url, true, data + 1, size - 1);
    }
    if (answered != 3) __builtin_trap();
    return 0;
}
