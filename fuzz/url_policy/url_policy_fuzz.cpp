// Random pairs of URLs through the URL policy: the scheme gate for every sandbox and
// mode, domain reduction and comparison, and the host-call decision.
//
// Input: the bytes up to the first NUL are the requesting movie's URL, the bytes after
// it the target (or the host page's URL).

#include <cstddef>
#include <cstdint>
#include <string>

#include "security/Url.h"
#include "security/UrlPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string first = input.substr(0, nul);
    std::string second = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    second = second.substr(0, second.find('\0'));

    Url base;
    base.SetRelative(first.c_str(), nullptr, false);
    Url target;
    target.SetRelative(second.c_str(), &base, true);
    for (int32_t sandbox = kSandboxRemote; sandbox <= kSandboxLocalTrusted; sandbox++) {
        for (int32_t mode = 0; mode <= kSchemeModeOther; mode++) {
            SchemeCheck check;
            check.text = second.c_str();
            check.resolved = &target;
            check.sandboxType = sandbox;
            check.mode = mode;
            bool asks = false;
            (void)CheckUrlScheme(check, &asks);
        }
    }
    for (bool exact : {false, true}) {
        (void)ReduceUrlToDomain(first.c_str(), exact);
        (void)SameUrlDomain(first.c_str(), second.c_str(), exact);
        (void)DomainMatch(second.c_str(), first.c_str(), exact);
    }
    (void)IsScriptOrDataUrl(second.c_str());
    HostCallCheck host;
    host.hasContext = true;
    host.hostState = kHostKnown;
    host.hostHasContext = true;
    host.movieUrl = first;
    host.hostUrl = second;
    for (int32_t setting = kHostAccessNotGiven; setting <= kHostAccessSameDomain; setting++) {
        host.accessSetting = setting;
        host.sandboxType = int32_t(size % 4);
        host.hostSandboxType = int32_t(first.size() % 4);
        (void)DecideHostCall(host);
    }
    return 0;
}
