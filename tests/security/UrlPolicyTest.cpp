/*
 * Pins down, mostly in tables, the decisions about which URLs a movie may use and whether it may
 * call its host. Check resolves a text against a network base and passes both the raw text and the
 * resolved URL to CheckUrlScheme, since some verdicts come from the scheme as written and others
 * from where the URL ends up. The domain tests cover the reduction and comparison of hosts in a
 * looser and an exact form. HostCheck builds a request that passes the early gates, and the tests
 * then change single fields before DecideHostCall to show which one turns the answer. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/Url.h"
#include "security/UrlPolicy.h"

namespace {

// One row of the scheme table: the inputs to Check, then the verdict and the value that the asks
// output must hold afterwards.
struct SchemeCase {
    const char* text;
    int32_t sandbox;
    int32_t mode;
    int32_t expected;
    bool asks;
};

// Runs one scheme check as if a movie at a fixed http address had named the text. The verdict is
// returned and asks is filled by CheckUrlScheme; the last two switches are off unless a test sets
// them.
int32_t Check(const char* text, int32_t sandbox, int32_t mode, bool* asks, bool networkingOff = false,
              bool settings = false) {
    Url base;
    base.SetRelative("http://host.example/dir/movie.qvx", nullptr, false);
    Url resolved;
    resolved.SetRelative(text, &base, true);
    SchemeCheck check;
    // The raw text goes in beside the resolved URL because schemes such as "shell:" or "telnet:"
    // are judged as written, while "b.qvx" has no scheme of its own and can only be judged once
    // resolved.
    check.text = text;
    check.resolved = &resolved;
    check.sandboxType = sandbox;
    check.mode = mode;
    check.networkingOff = networkingOff;
    check.settingsDomain = settings;
    return CheckUrlScheme(check, asks);
}

TEST(UrlPolicy, SchemeChecksBySandbox) {
    const int32_t R = kSandboxRemote, F = kSandboxLocalWithFile, N = kSandboxLocalWithNetwork,
                  T = kSandboxLocalTrusted;
    const SchemeCase cases[] = {
        // always blocked, in any case, for every sandbox
        {"SHELL:open", R, 1, kSchemeBlocked, false},
        {"shell:open", T, 1, kSchemeBlocked, false},
        {"Local:x", F, 2, kSchemeBlocked, false},
        {"vshelp:x", N, 1, kSchemeBlocked, false},
        // a scheme with a character outside letters, digits and "-"
        {"java\tscript:x", R, 1, kSchemeBlocked, false},
        {"a.b:c", T, 1, kSchemeBlocked, false},
        {"my-scheme:x", R, 1, kSchemeAllowed, false},
        {"a b:c", R, 2, kSchemeAllowed, false},  // a blank stops the scan without a verdict
        {"dir/a.qvx", R, 1, kSchemeAllowed, false},
        // local help schemes
        {"ms-its:help.chm", R, 1, kSchemeLocalRefused, false},
        {"ms-its:help.chm", N, 2, kSchemeLocalRefused, false},
        {"ms-its:help.chm", T, 1, kSchemeAllowed, false},
        {"RES:x", R, 2, kSchemeLocalRefused, false},
        // network service schemes
        {"telnet:host", R, 1, kSchemeAllowed, false},
        {"telnet:host", F, 1, kSchemeNetworkRefused, false},
        {"POP3:host", F, 3, kSchemeNetworkRefused, false},
        // by the resolved URL
        {"http://other.example/a.qvx", F, 1, kSchemeNetworkRefused, true},
        {"file:///movies/a.qvx", F, 1, kSchemeAllowed, false},
        {"file:///movies/a.qvx", R, 1, kSchemeLocalRefused, false},
        {"file:///movies/a.qvx", R, 2, kSchemeLocalRefused, false},
        {"file:///movies/a.qvx", N, 1, kSchemeLocalRefused, false},
        {"file:///movies/a.qvx", N, 2, kSchemeAllowed, false},
        {"file:///movies/a.qvx", N, 3, kSchemeAllowed, false},
        {"file:///movies/a.qvx", N, 0, kSchemeRefused, false},
        {"file:///movies/a.qvx", T, 1, kSchemeAllowed, false},
        {"http://other.example/a.qvx", N, 1, kSchemeAllowed, false},
        {"http://other.example/a.qvx", R, 1, kSchemeAllowed, false},
        {"b.qvx", F, 1, kSchemeNetworkRefused, true},  // resolved against a network base
        {"mailto:a@b", F, 1, kSchemeAllowed, false},   // names no location
    };
    for (const SchemeCase& c : cases) {
        // Starts as true so that a row expecting false also proves that the check writes its
        // output; a path that left it untouched would fail here.
        bool asks = true;
        EXPECT_EQ(Check(c.text, c.sandbox, c.mode, &asks), c.expected) << c.text << " sandbox " << c.sandbox;
        EXPECT_EQ(asks, c.asks) << c.text << " sandbox " << c.sandbox;
    }
}

TEST(UrlPolicy, NetworkingSwitchedOffRefusesAllButTheSettingsDomain) {
    bool asks = false;
    EXPECT_EQ(Check("http://a.example/", kSandboxRemote, 1, &asks, true), kSchemeNetworkingOff);
    // This scheme is blocked even for a trusted movie while networking is on, so the answer
    // kSchemeNetworkingOff shows that the networking switch is tested before the list of blocked
    // schemes.
    EXPECT_EQ(Check("shell:x", kSandboxLocalTrusted, 1, &asks, true), kSchemeNetworkingOff);
    EXPECT_EQ(Check("http://a.example/", kSandboxRemote, 1, &asks, true, true), kSchemeAllowed);
}

TEST(UrlPolicy, DomainReduction) {
    struct {
        const char* url;
        const char* legacy;
        const char* exact;
    } const cases[] = {
        {"http://www.studio.example:8080/dir/a.qvx", "studio.example", "www.studio.example"},
        {"https://a.b.studio.example/", "b.studio.example", "a.b.studio.example"},
        {"HTTP://Studio.Example./x", "Studio.Example", "Studio.Example"},
        {"http://203.0.113.9:81/x", "203.0.113.9", "203.0.113.9"},
        {"http://a%2eb.c.example/", "a%2eb.c.example", "a%2eb.c.example"},
        {"rtmp://media.studio.example/live", "studio.example", "media.studio.example"},
        {"xmlsocket://chat.studio.example:9000", "studio.example", "chat.studio.example"},
        {"ftp://user@files.studio.example/", "studio.example", "user@files.studio.example"},
        {"file:////files.studio.example/share/a.qvx", "studio.example", "files.studio.example"},
        {"localhost", "localhost", "localhost"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReduceUrlToDomain(c.url, false), c.legacy) << c.url;
        EXPECT_EQ(ReduceUrlToDomain(c.url, true), c.exact) << c.url;
    }
}

// SameUrlDomain and DomainMatch differ for local files: two of them count as the same domain, yet
// DomainMatch refuses them, so one can't stand in for the other. Letter case, scheme and port play
// no part in either, and a share written with four slashes compares by its server name. Two empty
// texts are not the same domain, even though they are equal.
TEST(UrlPolicy, DomainComparisons) {
    struct {
        const char* a;
        const char* b;
        bool exact;
        bool same;
        bool match;  // DomainMatch(a, b)
    } const cases[] = {
        {"http://www.studio.example/a", "http://cdn.studio.example/b", false, true, true},
        {"http://www.studio.example/a", "http://cdn.studio.example/b", true, false, false},
        {"http://WWW.studio.example/a", "https://www.studio.example:443/", true, true, true},
        {"http://a.example/", "http://b.example/", false, false, false},
        {"file:///movies/a.qvx", "file:///movies/b.qvx", false, true, false},  // local files match no domain
        {"file:////files.studio.example/s/a", "http://files.studio.example/", true, true, true},
        {"", "", true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameUrlDomain(c.a, c.b, c.exact), c.same) << c.a << " " << c.b;
        EXPECT_EQ(DomainMatch(c.a, c.b, c.exact), c.match) << c.a << " " << c.b;
    }
}

TEST(UrlPolicy, ScriptAndDataUrlsAndNetworkPrefixes) {
    struct {
        const char* text;
        bool scriptOrData;
    } const cases[] = {
        {"javascript:alert(1)", true}, {"JavaScript:x", true},   {"java\tscript:x", true}, {"vb script:x", true},
        {"DATA:text/html,x", true},    {"data-x:y", true},       {"http://a/javascript:", false},
        {"script", false},             {"mailto:a@b", false},    {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsScriptOrDataUrl(c.text), c.scriptOrData) << c.text;
    EXPECT_FALSE(IsScriptOrDataUrl(nullptr));

    for (const char* network : {"http://a", "HTTPS://a", "ftp://a", "rtmp://a"})
        EXPECT_TRUE(UrlSchemeTable::MatchesAnyPrefixNoCase(network)) << network;
    for (const char* other : {"rtmpt://a", "file:///a", "http:/a", "", "xmlsocket://a"})
        EXPECT_FALSE(UrlSchemeTable::MatchesAnyPrefixNoCase(other)) << other;
}

// Builds a request that the gates before the table let through, unless the setting is "never". The
// caller picks the two sandbox types, the setting and the mode, and can overwrite single fields
// afterwards.
HostCallCheck HostCheck(int32_t movieType, int32_t hostType, int32_t setting, int32_t mode) {
    HostCallCheck c;
    c.hasContext = true;
    // Version 9 matters only when the access setting is not given, because the default then
    // depends on the version.
    c.version = 9;
    c.sandboxType = movieType;
    c.accessSetting = setting;
    c.hostState = kHostKnown;
    c.hostHasContext = true;
    c.hostSandboxType = hostType;
    // The addresses follow the sandbox types but differ from each other in every pairing, so a
    // same-origin rule can't decide a table row by accident. Tests of that rule copy one address
    // over the other.
    c.movieUrl = movieType == kSandboxRemote ? "http://movie.example/a.qvx" : "file:///movies/a.qvx";
    c.hostUrl = hostType == kSandboxRemote ? "http://page.example/" : "file:///pages/index.html";
    c.mode = mode;
    return c;
}

// Rows read movie type, host type, setting, then the three answers, all in mode 0. A refusal may
// still ask for local access: a local-with-file movie facing a remote host is refused under both
// settings and asks both times. A remote movie with a local-with-file host asks only under
// "always", and that is the one row in which the URLs are to be exchanged.
TEST(UrlPolicy, HostCallTableForDifferentUrls) {
    const int32_t R = kSandboxRemote, F = kSandboxLocalWithFile, N = kSandboxLocalWithNetwork,
                  T = kSandboxLocalTrusted;
    const int32_t S = kHostAccessSameDomain, A = kHostAccessAlways;
    struct {
        int32_t movie, host, setting;
        bool allowed, asks, exchanged;
    } const cases[] = {
        {F, F, S, false, true, false}, {F, F, A, false, true, false}, {F, T, S, false, false, false},
        {F, T, A, true, false, false}, {F, R, S, false, true, false}, {F, R, A, false, true, false},
        {N, F, S, false, false, false}, {N, F, A, false, false, false}, {N, T, S, false, false, false},
        {N, T, A, true, false, false}, {N, R, S, false, false, false}, {N, R, A, true, false, false},
        {R, F, S, false, false, false}, {R, F, A, false, true, true},   {R, T, S, false, false, false},
        {R, T, A, true, false, false},
        {F, N, A, false, false, false},  // a host that is local with network: no
        {T, R, S, true, false, false},   // a local-trusted movie always may
        {R, R, A, true, false, false},   // both remote, "always"
        {R, R, S, false, false, false},  // both remote, other domains
    };
    for (const auto& c : cases) {
        HostCallAnswer answer = DecideHostCall(HostCheck(c.movie, c.host, c.setting, 0));
        EXPECT_EQ(answer.allowed, c.allowed) << c.movie << "/" << c.host << "/" << c.setting;
        EXPECT_EQ(answer.askLocalAccess, c.asks) << c.movie << "/" << c.host << "/" << c.setting;
        EXPECT_EQ(answer.exchangeUrls, c.exchanged) << c.movie << "/" << c.host << "/" << c.setting;
    }
}

TEST(UrlPolicy, HostCallGatesBeforeTheTable) {
    // A request left at its defaults is refused.
    HostCallCheck none;
    EXPECT_FALSE(DecideHostCall(none).allowed);

    // The settings domain wins over the setting "never", so this gate has to come before the one
    // that reads the setting.
    HostCallCheck settings = HostCheck(kSandboxRemote, kSandboxRemote, kHostAccessNever, 0);
    settings.settingsDomain = true;
    EXPECT_TRUE(DecideHostCall(settings).allowed);

    // With full access and a trusted movie the table would say yes, so the refusal can only come
    // from the networking mode.
    HostCallCheck restricted = HostCheck(kSandboxLocalTrusted, kSandboxRemote, kHostAccessAlways, 0);
    restricted.networkingMode = 1;
    EXPECT_FALSE(DecideHostCall(restricted).allowed);

    // "Never" binds even a local-trusted movie, which the table otherwise lets through.
    HostCallCheck never = HostCheck(kSandboxLocalTrusted, kSandboxRemote, kHostAccessNever, 0);
    EXPECT_FALSE(DecideHostCall(never).allowed);

    // Not given: "sameDomain" from version 8 on, else "always".
    HostCallCheck oldMovie = HostCheck(kSandboxRemote, kSandboxRemote, kHostAccessNotGiven, 0);
    // Version 7 falls back to "always", which two remote sides pass. Version 8 falls back to
    // "sameDomain", and movie.example and page.example are different domains, so the same request
    // is refused.
    oldMovie.version = 7;
    EXPECT_TRUE(DecideHostCall(oldMovie).allowed);
    oldMovie.version = 8;
    EXPECT_FALSE(DecideHostCall(oldMovie).allowed);

    // Remote to remote under "always" is allowed in the table, so the refusal comes from the host
    // state alone.
    HostCallCheck refused = HostCheck(kSandboxRemote, kSandboxRemote, kHostAccessAlways, 0);
    refused.hostState = kHostRefused;
    EXPECT_FALSE(DecideHostCall(refused).allowed);

    // When the host has no URL, the movie's own type decides: a local-with-file movie is refused
    // but asks for local access, and a remote movie under "always" is allowed.
    HostCallCheck noUrl = HostCheck(kSandboxLocalWithFile, kSandboxRemote, kHostAccessAlways, 0);
    noUrl.hostState = kHostNoUrl;
    EXPECT_FALSE(DecideHostCall(noUrl).allowed);
    EXPECT_TRUE(DecideHostCall(noUrl).askLocalAccess);
    noUrl.sandboxType = kSandboxRemote;
    EXPECT_TRUE(DecideHostCall(noUrl).allowed);

    // A known host URL is not enough; the host must have a security context as well.
    HostCallCheck noHostContext = HostCheck(kSandboxRemote, kSandboxRemote, kHostAccessAlways, 0);
    noHostContext.hostHasContext = false;
    EXPECT_FALSE(DecideHostCall(noHostContext).allowed);
}

TEST(UrlPolicy, HostCallsOfTheSameOriginAndOfBothRemote) {
    // Equal URLs don't suffice for a local-with-file movie in mode 0. Mode 2 allows the same
    // request, whereas the remote pair below passes in mode 0 already.
    HostCallCheck same = HostCheck(kSandboxLocalWithFile, kSandboxLocalWithFile, kHostAccessSameDomain, 0);
    same.hostUrl = same.movieUrl;
    EXPECT_FALSE(DecideHostCall(same).allowed);
    same.mode = 2;
    EXPECT_TRUE(DecideHostCall(same).allowed);
    HostCallCheck sameRemote = HostCheck(kSandboxRemote, kSandboxRemote, kHostAccessSameDomain, 0);
    sameRemote.hostUrl = sameRemote.movieUrl;
    EXPECT_TRUE(DecideHostCall(sameRemote).allowed);

    // Only one address changes at a time from here on, so each flip of the answer has a single
    // cause. The host name is the same in the first three steps, which leaves the scheme to decide
    // them.
    HostCallCheck remote = HostCheck(kSandboxRemote, kSandboxRemote, kHostAccessSameDomain, 0);
    remote.movieUrl = "http://www.studio.example/a.qvx";
    remote.hostUrl = "http://www.studio.example/page.html";
    EXPECT_TRUE(DecideHostCall(remote).allowed);
    remote.hostUrl = "https://www.studio.example/page.html";  // an https page takes only an https movie
    EXPECT_FALSE(DecideHostCall(remote).allowed);
    remote.movieUrl = "https://www.studio.example/a.qvx";
    EXPECT_TRUE(DecideHostCall(remote).allowed);
    // Both names reduce to studio.example in the looser form, so a refusal here shows that this
    // rule compares whole host names.
    remote.hostUrl = "https://cdn.studio.example/page.html";  // exact hosts
    EXPECT_FALSE(DecideHostCall(remote).allowed);

    // Mode 1 decides by the setting and the two types.
    HostCallCheck modeOne = HostCheck(kSandboxLocalWithFile, kSandboxRemote, kHostAccessSameDomain, 1);
    EXPECT_FALSE(DecideHostCall(modeOne).allowed);
    // Only the type changes; hostUrl still names the web page built for a remote host. The request
    // is allowed all the same, so mode 1 doesn't compare the URLs.
    modeOne.hostSandboxType = kSandboxLocalWithFile;
    EXPECT_TRUE(DecideHostCall(modeOne).allowed);
    // Under "always" mode 1 lets a local-with-file movie reach a remote host, a pairing that mode
    // 0 refuses.
    modeOne.accessSetting = kHostAccessAlways;
    modeOne.hostSandboxType = kSandboxRemote;
    EXPECT_TRUE(DecideHostCall(modeOne).allowed);
}

}  // namespace
