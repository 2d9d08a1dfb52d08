/*
 * Table-driven checks of how a proxy is chosen for a URL from environment variables. A map plays
 * the environment and reaches the service as a lookup function, so the real process environment
 * has no part in the results. The tables cover which variable serves which scheme, which hosts are
 * reached directly, and how the host is cut out of a URL. An empty result string means no proxy.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/ProxyService.h"

namespace {

// The lambda owns a copy of the map, so the c_str() pointers it returns do not depend on the
// caller's temporary. An absent name gives nullptr, but a variable set to "" gives an empty
// string.
ProxyService WithEnvironment(const std::map<std::string, std::string>& variables) {
    return ProxyService([variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

TEST(ProxyService, ChoosesByScheme) {
    struct Case {
        std::map<std::string, std::string> environment;
        const char* url;
        const char* proxy;
    };
    // The scheme's own variable beats all_proxy and lower case beats upper. An empty http_proxy
    // counts as unset, so the last row falls through to all:9.
    const Case cases[] = {
        {{}, "http://example.org/a", ""},
        {{{"http_proxy", "p:8080"}}, "http://example.org/a", "p:8080"},
        {{{"http_proxy", "p:8080"}}, "https://example.org/a", ""},
        // Upper case is not read for plain http.
        {{{"HTTP_PROXY", "p:8080"}}, "http://example.org/a", ""},
        {{{"HTTPS_PROXY", "s:3128"}}, "https://example.org/a", "s:3128"},
        {{{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:2"}}, "HTTPS://example.org/", "lower:1"},
        {{{"ALL_PROXY", "all:9"}}, "http://example.org/a", "all:9"},
        {{{"all_proxy", "all:9"}, {"http_proxy", "own:1"}}, "http://example.org/a", "own:1"},
        {{{"all_proxy", "all:9"}}, "ftp://example.org/a", "all:9"},
        {{{"http_proxy", ""}, {"all_proxy", "all:9"}}, "http://example.org/", "all:9"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithEnvironment(c.environment).ProxyFor(c.url), c.proxy) << c.url;
}

TEST(ProxyService, HostsReachedDirectly) {
    // Blanks around an entry and a leading dot make no difference: " .intra.example " matches
    // intra.example itself and a.b.intra.example. A match must start at a label boundary, so
    // xintra.example goes through the proxy.
    const std::map<std::string, std::string> base = {{"http_proxy", "p:1"}, {"no_proxy", " .intra.example , other.test,10.1.2.3"}};
    struct Case {
        const char* url;
        bool direct;
    };
    const Case cases[] = {
        {"http://intra.example/", true},
        {"http://a.b.intra.example:81/x", true},
        {"http://INTRA.example/", true},
        {"http://xintra.example/", false},
        {"http://other.test/", true},
        {"http://sub.other.test/", true},
        {"http://other.testing/", false},
        {"http://10.1.2.3/", true},
        {"http://10.1.2.30/", false},
        {"http://user:pw@other.test/", true},
        {"http://other.test@elsewhere.org/", false},
        // Loopback is always direct, never a name that only looks like it.
        {"http://127.0.0.1:8000/", true},
        {"http://127.9.9.9/", true},
        {"http://localhost/", true},
        {"http://[::1]:80/", true},
        {"http://127.evil.example/", false},
        {"http://localhost.evil.example/", false},
        {"http://example.org/", false},
    };
    const ProxyService service = WithEnvironment(base);
    for (const Case& c : cases) EXPECT_EQ(service.ProxyFor(c.url).empty(), c.direct) << c.url;
    // The upper-case name is read here, unlike HTTP_PROXY.
    EXPECT_EQ(WithEnvironment({{"http_proxy", "p:1"}, {"NO_PROXY", "*"}}).ProxyFor("http://example.org/"), "");
}

TEST(ProxyService, HostOfUrl) {
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"http://Example.ORG/a", "example.org"}, {"https://h:443", "h"}, {"http://[::1]:80/", "::1"},
        {"http://u@h/p?q#f", "h"},               {"no scheme", ""},     {"http://[::1/", ""},
        {"http://h?x=/y", "h"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProxyService::HostOf(c.url), c.host) << c.url;
}

}  // namespace
