/*
 * Runs a real SecurityContextTable on a fake environment and checks which sandbox a URL gets,
 * which context a lookup returns, and whether one context may script or read another. A test sets
 * the environment first, then builds the table on it and asks, because the first decision fixes
 * the trust switch and contexts stay in the table. Lookups hand back raw pointers that the tests
 * compare: an equal pointer means a reused context, a different one a new context. Table rows
 * carry a name that is printed on failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/CoreGlobals.h"
#include "security/SecurityContextTable.h"
#include "security/SecurityEnvironment.h"
#include "security/UrlPolicy.h"

namespace {

// An environment whose trust answers and question a test sets.
class TestEnvironment : public SecurityEnvironment {
public:
    // Starts with the switch at 1, under which an ordinary local file lands in
    // kSandboxLocalWithFile; at 0 the same file would be kSandboxLocalTrusted. The member flags is
    // already built when this body runs.
    TestEnvironment() : SecurityEnvironment(nullptr) { flags.Set(1); }
    // Hands out the member itself, so a test sees the fixed mark the table leaves on it and can
    // still call Set after the table exists.
    LocalTrustFlags* TrustFlags() override { return &flags; }
    // Compares the whole string, so trusting one file says nothing about its neighbours. The null
    // check is needed because comparing a std::string with a null pointer is undefined.
    bool IsTrustedByFiles(const char* url) override { return trustedUrl == (url ? url : ""); }
    bool IsTrustedByUserSettings(const char* url) override { return userTrustedUrl == (url ? url : ""); }
    bool AllowsUserLocalTrust() const override { return allowUser; }
    bool IsRestricted() const override { return restricted; }
    int32_t LocalFileLegacyAction() const override { return legacyAction; }
    bool IsAuthorPromptMode() override { return authorMode; }
    bool PromptAllowed() const override { return promptAllowed; }
    // Records the question before answering, so tests can check both how often the user was asked
    // and the exact wording.
    int32_t AskLocalAccess(const std::string& requester, const std::string& target) override {
        questions.push_back(requester + " -> " + target);
        return answer;
    }
    void OpenLocalSecuritySettings(const std::string& path, bool) override { settingsOpened.push_back(path); }

    LocalTrustFlags flags;
    std::string trustedUrl;
    std::string userTrustedUrl;
    bool allowUser = true;
    bool restricted = false;
    // Unset is the state in which neither legacy rule applies; the rows switch it to kTriSetOn or
    // kTriOff to try each one.
    int32_t legacyAction = kTriUnset;
    bool authorMode = false;
    bool promptAllowed = true;
    // Given to every question. With 2 instead of 1 the table goes on to call
    // OpenLocalSecuritySettings, which the last test relies on.
    int32_t answer = 1;
    std::vector<std::string> questions;
    std::vector<std::string> settingsOpened;
};

// Lives at namespace scope so that the setup lambdas can use it without capturing it.
constexpr const char* kLocal = "file:///movies/a.qvx";

// The rows show the order of precedence. A remote origin stays remote whatever the trust switch
// says; for local files trust wins over the request, and only then does the request choose between
// file and network.
TEST(SandboxDecision, TypeByOriginAndSettings) {
    struct Case {
        const char* name;
        const char* url;
        int32_t version;
        // For the same version 8 local file, 1 gives kSandboxLocalWithFile and 2 gives
        // kSandboxLocalWithNetwork.
        int32_t requested;
        // A plain function pointer, so a row's lambda may not capture anything; it gets all it
        // needs through the environment argument.
        void (*setUp)(TestEnvironment&);
        int32_t expected;
    };
    auto none = [](TestEnvironment&) {};
    const Case cases[] = {
        {"remote", "http://a.example/m.qvx", 9, 1, none, kSandboxRemote},
        {"remote share", "file:////files.example/s/m.qvx", 9, 1, none, kSandboxRemote},
        {"local", kLocal, 8, 1, none, kSandboxLocalWithFile},
        {"local asking for the network", kLocal, 8, 2, none, kSandboxLocalWithNetwork},
        {"local in the trust files", kLocal, 8, 1, [](TestEnvironment& e) { e.trustedUrl = kLocal; },
         kSandboxLocalTrusted},
        {"trusted beats the network request", kLocal, 8, 2, [](TestEnvironment& e) { e.trustedUrl = kLocal; },
         kSandboxLocalTrusted},
        {"user trust", kLocal, 8, 1, [](TestEnvironment& e) { e.userTrustedUrl = kLocal; }, kSandboxLocalTrusted},
        {"user trust not allowed", kLocal, 8, 1,
         [](TestEnvironment& e) {
             e.userTrustedUrl = kLocal;
             // The user's entry is still there, but without this permission it is ignored and the
             // file falls back to the file sandbox.
             e.allowUser = false;
         },
         kSandboxLocalWithFile},
        {"user trust while restricted", kLocal, 8, 1,
         [](TestEnvironment& e) {
             e.userTrustedUrl = kLocal;
             // Restriction alone cancels the user's trust: allowUser keeps its default of true
             // here.
             e.restricted = true;
         },
         kSandboxLocalWithFile},
        {"legacy allow, version 7", kLocal, 7, 1, [](TestEnvironment& e) { e.legacyAction = kTriSetOn; },
         kSandboxLocalTrusted},
        {"legacy allow, version 8", kLocal, 8, 1, [](TestEnvironment& e) { e.legacyAction = kTriSetOn; },
         kSandboxLocalWithFile},
        {"legacy deny, version 6", kLocal, 6, 1, [](TestEnvironment& e) { e.legacyAction = kTriOff; },
         kSandboxLocalWithFile},
        {"a program that carries its movie", kLocal, 9, 1, [](TestEnvironment& e) { e.flags.enforceLocalSandbox = 0; },
         kSandboxLocalTrusted},
        {"remote, local content trusted", "http://a.example/m.qvx", 9, 1,
         [](TestEnvironment& e) { e.flags.enforceLocalSandbox = 0; }, kSandboxRemote},
    };
    for (const Case& c : cases) {
        // New for each row, since the switch stays fixed once decided and most rows ask for the
        // same local URL.
        TestEnvironment environment;
        // Must come before the lookup, which reads these settings and fixes the switch.
        c.setUp(environment);
        SecurityContextTable table(environment);
        SecurityContext* context = table.FindOrCreateWithVersion(c.url, c.version, false, c.requested);
        // The next line dereferences the context, so a null has to stop the test here; the
        // remaining rows are then not run.
        ASSERT_NE(context, nullptr) << c.name;
        EXPECT_EQ(context->GetSandboxType(), c.expected) << c.name;
        EXPECT_EQ(environment.flags.isFixed, 1) << c.name;
    }
}

// Even a lookup for a remote movie, whose own result does not depend on the switch, is enough to
// fix it for local movies asked about later.
TEST(SandboxDecision, TheFirstDecisionFixesTheTrustSwitch) {
    TestEnvironment environment;
    // Drops the Set(1) made by the constructor, so that 0 is the first value this object is given.
    environment.flags = LocalTrustFlags();
    environment.flags.Set(0);  // a program that carries its own movie, not fixed
    SecurityContextTable table(environment);
    table.FindOrCreateWithVersion("http://a.example/m.qvx", 9, false, 1);
    // Has no effect on the answer: had the 1 been taken, the local movie below would be
    // kSandboxLocalWithFile instead of trusted.
    environment.flags.Set(1);  // too late
    EXPECT_EQ(table.FindOrCreateWithVersion(kLocal, 9, false, 1)->GetSandboxType(), kSandboxLocalTrusted);
}

// URL, version and engine together identify a context, so one URL can have several contexts side
// by side.
TEST(SecurityContextTable, LookupsFindTheSameContextAndRefuseAMixedRequest) {
    TestEnvironment environment;
    SecurityContextTable table(environment);
    SecurityContext* a = table.FindOrCreateWithVersion("http://a.example/m.qvx", 9, false, 1);
    EXPECT_EQ(table.FindOrCreateWithVersion("http://a.example/m.qvx", 9, false, 1), a);
    EXPECT_NE(table.FindOrCreateWithVersion("http://a.example/m.qvx", 8, false, 1), a);  // another version
    EXPECT_NE(table.FindOrCreateWithVersion("http://a.example/m.qvx", 9, true, 1), a);   // the second engine
    // With version 0 and request 0 the lookup matches on the URL and returns the first context,
    // although version 8 and second engine contexts for that URL exist by now.
    EXPECT_EQ(table.FindOrCreate("http://a.example/m.qvx", 0, false, false, 0), a);     // a look only
    // Such a look creates nothing, so callers must be ready for null when the URL is unknown.
    EXPECT_EQ(table.FindOrCreate("http://nowhere.example/", 0, false, false, 0), nullptr);

    SecurityContext* local = table.FindOrCreateWithVersion(kLocal, 9, false, 1);
    // The file already has a context with file access, so asking for the network at the same URL
    // and version yields null instead of a second context with other rights.
    EXPECT_EQ(table.FindOrCreateWithVersion(kLocal, 9, false, 2), nullptr);  // must not be loaded
    SecurityContext* network = table.FindOrCreateWithVersion("file:///movies/n.qvx", 9, false, 2);
    EXPECT_EQ(network->GetSandboxType(), kSandboxLocalWithNetwork);
    // The opposite order is not refused: with a network context present, the plain request gets a
    // new context of its own.
    SecurityContext* plain = table.FindOrCreateWithVersion("file:///movies/n.qvx", 9, false, 1);
    EXPECT_NE(plain, network);  // a plain request passes the network context over
    EXPECT_EQ(plain->GetSandboxType(), kSandboxLocalWithFile);
    EXPECT_EQ(plain->newerDomain, local->newerDomain);  // all local content of a type shares one domain
}

// The context is upgraded in place, so pointers taken while it was provisional stay good and see
// the real version and sandbox.
TEST(SecurityContextTable, AProvisionalContextIsUpgradedOnce) {
    TestEnvironment environment;
    SecurityContextTable table(environment);
    SecurityContext* page = table.FindOrCreateProvisional(kLocal);
    EXPECT_TRUE(page->isProvisional);
    // The version is only a guess until a movie reports its own; here it becomes 9 in the upgrade.
    EXPECT_EQ(page->version, SecurityContextTable::kGuessedVersion);
    EXPECT_EQ(table.FindOrCreateProvisional(kLocal), page);
    // Passes the second engine and the network request, both unlike the provisional state, so each
    // field checked below shows that it was taken over.
    SecurityContext* movie = table.FindOrCreateWithVersion(kLocal, 9, true, 2);
    EXPECT_EQ(movie, page);
    EXPECT_FALSE(movie->isProvisional);
    EXPECT_EQ(movie->version, 9);
    EXPECT_TRUE(movie->isSecondEngineMovie);
    EXPECT_EQ(movie->exactSettings, 1);
    EXPECT_EQ(movie->GetSandboxType(), kSandboxLocalWithNetwork);  // the network request moved it
    // Once upgraded, the context still answers provisional lookups, so the page does not end up
    // with a second one for the same file.
    EXPECT_EQ(table.FindOrCreateProvisional(kLocal), movie);        // a provisional lookup takes the real one
}

// Everything below the settings page base maps to one privileged context, so the test is mainly
// about which URLs count as below it.
TEST(SecurityContextTable, TheSettingsPageContext) {
    TestEnvironment environment;
    SecurityContextTable table(environment);
    std::string base = environment.SettingsPageBase();
    SecurityContext* settings = table.FindOrCreateDefault((base + "panel.qvx").c_str());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings, table.GetSettingsContext());
    EXPECT_TRUE(settings->GetDomainFlag());
    // Another file, in a subfolder and with a version given, still yields the same object: under
    // the base the usual lookup by URL and version does not apply.
    EXPECT_EQ(table.FindOrCreateWithVersion((base + "a/b.qvx").c_str(), 9, false, 1), settings);

    // Climbing out of the page base, plainly or through escaped dots, gets no privilege.
    for (std::string climbing : {base + "../x.qvx", base + "%2e%2e/x.qvx", base + "a/../../x.qvx"}) {
        // A climbing URL is not refused, it just gets an ordinary context. In a/../../x.qvx the
        // first .. cancels a and the second leaves the base.
        SecurityContext* context = table.FindOrCreateWithVersion(climbing.c_str(), 9, false, 1);
        ASSERT_NE(context, nullptr) << climbing;
        EXPECT_FALSE(context->GetDomainFlag()) << climbing;
        EXPECT_FALSE(context->CanAccess(settings)) << climbing;
    }
    // A resolved dot segment that stays inside still counts.
    EXPECT_EQ(table.FindOrCreateWithVersion((base + "a/./b.qvx").c_str(), 9, false, 1), settings);
    // Prefix, not case-insensitive.
    std::string upper = base;
    // Changes a single letter's case, so a comparison that ignored case would wrongly hand out the
    // privileged context.
    upper[0] = 'H';
    EXPECT_NE(table.FindOrCreateWithVersion((upper + "p.qvx").c_str(), 9, false, 1), settings);

    SecurityContext* remote = table.FindOrCreateWithVersion("http://a.example/m.qvx", 9, false, 1);
    // The privilege runs one way: the settings page reaches a remote movie, but that movie cannot
    // reach back.
    EXPECT_TRUE(settings->CanAccess(remote));
    EXPECT_FALSE(remote->CanAccess(settings));
}

// Scripting access by origin, version, grant and sandbox.
struct AccessCase {
    const char* name;
    const char* fromUrl;
    int32_t fromVersion;
    int32_t fromRequest;
    const char* toUrl;
    int32_t toVersion;
    int32_t toRequest;
    std::vector<std::string> grants;  // allowDomain of the target movie
    // Matters for an http movie asking into https: the grant a.example is not enough by itself
    // there and works only when this is true.
    bool insecure;                    // through allowInsecureDomain
    bool allowed;
};

TEST(SecurityContext, ScriptingAccessBetweenMovies) {
    // Local rows depend on the sandbox as well. Two files with file access reach each other, while
    // a file and a network sandbox stay apart in both directions even when the target grants "*".
    const AccessCase cases[] = {
        {"same host, versions 8 and 9", "http://www.a.example/1.qvx", 8, 1, "http://www.a.example/2.qvx", 9, 1, {},
         false, true},
        {"version 6, hosts of one domain", "http://www.a.example/1.qvx", 6, 1, "http://cdn.a.example/2.qvx", 6, 1, {},
         false, true},
        {"version 7, hosts of one domain", "http://www.a.example/1.qvx", 7, 1, "http://cdn.a.example/2.qvx", 7, 1, {},
         false, false},
        {"version 7, granted", "http://www.a.example/1.qvx", 7, 1, "http://cdn.a.example/2.qvx", 7, 1,
         {"www.a.example"}, false, true},
        {"version 9, granted by host", "http://b.example/1.qvx", 9, 1, "http://a.example/2.qvx", 9, 1, {"b.example"},
         false, true},
        {"version 9, granted another host", "http://b.example/1.qvx", 9, 1, "http://a.example/2.qvx", 9, 1,
         {"c.example"}, false, false},
        {"version 9, granted any", "http://b.example/1.qvx", 9, 1, "http://a.example/2.qvx", 9, 1, {"*"}, false, true},
        {"two old movies", "http://b.example/1.qvx", 5, 1, "http://a.example/2.qvx", 5, 1, {}, false, true},
        {"old and new", "http://b.example/1.qvx", 5, 1, "http://a.example/2.qvx", 6, 1, {}, false, false},
        {"http into https, allowDomain", "http://a.example/1.qvx", 9, 1, "https://a.example/2.qvx", 9, 1,
         {"a.example"}, false, false},
        {"http into https, allowInsecureDomain", "http://a.example/1.qvx", 9, 1, "https://a.example/2.qvx", 9, 1,
         {"a.example"}, true, true},
        {"https into http, same host", "https://a.example/1.qvx", 9, 1, "http://a.example/2.qvx", 9, 1, {}, false,
         true},
        {"local with file into local with file", kLocal, 9, 1, "file:///other/b.qvx", 9, 1, {}, false, true},
        {"local with file into local with network", kLocal, 9, 1, "file:///other/b.qvx", 9, 2, {"*"}, false, false},
        {"local with network into local with file", kLocal, 9, 2, "file:///other/b.qvx", 9, 1, {"*"}, false, false},
        {"local with file into remote", kLocal, 9, 1, "http://a.example/2.qvx", 9, 1, {"*"}, false, false},
        {"remote into local with file, even with \"*\"", "http://a.example/1.qvx", 9, 1, kLocal, 9, 1, {"*"}, false,
         false},
        {"remote into local with network, \"*\"", "http://a.example/1.qvx", 9, 1, kLocal, 9, 2, {"*"}, false, true},
        {"remote into local with network", "http://a.example/1.qvx", 9, 1, kLocal, 9, 2, {}, false, false},
        {"local with network into remote, \"*\"", kLocal, 9, 2, "http://a.example/2.qvx", 9, 1, {"*"}, false, true},
    };
    for (const AccessCase& c : cases) {
        TestEnvironment environment;
        SecurityContextTable table(environment);
        SecurityContext* from = table.FindOrCreateWithVersion(c.fromUrl, c.fromVersion, false, c.fromRequest);
        // A row must not name the same local file twice, first with request 1 and then with 2, as
        // this lookup would return null and end the test.
        SecurityContext* to = table.FindOrCreateWithVersion(c.toUrl, c.toVersion, false, c.toRequest);
        ASSERT_TRUE(from && to) << c.name;
        // Rows without grants skip the call, so they check what is allowed by default.
        if (!c.grants.empty()) {
            // Success means only that the grant was recorded. A local movie with file access
            // accepts "*" and a remote movie is still refused.
            EXPECT_TRUE(table.AllowDomains(to, c.grants, c.insecure)) << c.name;
        }
        EXPECT_EQ(from->CanAccess(to), c.allowed) << c.name;
    }
}

// The steps build on each other: dynamic numbers count up per call, and access to the other movie
// is checked before and after its grant.
TEST(SecurityContext, DerivedContexts) {
    TestEnvironment environment;
    SecurityContextTable table(environment);
    SecurityContext* movie = table.FindOrCreateWithVersion("http://www.a.example/dir/m.qvx", 9, false, 1);
    SecurityContext* other = table.FindOrCreateWithVersion("http://b.example/o.qvx", 9, false, 1);

    SecurityContext* dynamic = table.MakeDynamic(movie, false);
    EXPECT_STREQ(dynamic->originUrl.Text(), "http://www.a.example/dir/m.qvx/[[DYNAMIC]]/0");
    // The second dynamic context of the same movie gets suffix 1 after 0, which keeps the URLs
    // distinct.
    EXPECT_STREQ(table.MakeDynamic(movie, false)->originUrl.Text(), "http://www.a.example/dir/m.qvx/[[DYNAMIC]]/1");
    EXPECT_TRUE(dynamic->CanAccess(movie));
    EXPECT_TRUE(movie->CanAccess(dynamic));
    EXPECT_FALSE(dynamic->CanAccess(other));
    // The grant names the parent's host and not the dynamic context, yet it opens access for that
    // context too.
    table.AllowDomains(other, {"www.a.example"}, false);
    EXPECT_TRUE(dynamic->CanAccess(other));  // it decides as its parent does

    SecurityContext* imported = table.MakeImported(movie, "http://lib.example/shared/lib.qvx");
    ASSERT_NE(imported, nullptr);
    EXPECT_STREQ(imported->originUrl.Text(), "http://www.a.example/[[IMPORT]]/shared/lib.qvx");
    EXPECT_TRUE(imported->useSubstituteUrl);
    // The library's real address is kept apart as the effective URL, while access is decided by
    // the importer's domain.
    EXPECT_STREQ(imported->GetEffectiveUrl().Text(), "http://lib.example/shared/lib.qvx");
    EXPECT_TRUE(imported->CanAccess(movie));  // it is the importer's domain

    SecurityContext* clone = table.Clone(movie);
    EXPECT_TRUE(clone->isClone);
    EXPECT_EQ(clone->cloneSource, movie);
    // Both point to one domain object, so a change to that domain through either is seen by both.
    EXPECT_EQ(clone->newerDomain, movie->newerDomain);
    EXPECT_EQ(table.FindOrCreateWithVersion("http://www.a.example/dir/m.qvx", 9, false, 1), movie);  // clones skipped

    SecurityContext* content = table.FindOrCreateForContent("http://c.example/img.jpg", 0);
    EXPECT_TRUE(content->isLoadedContent);
    // Loaded content is passive: the movie may reach it, but it may not reach the movie.
    EXPECT_TRUE(movie->CanAccess(content));
    EXPECT_FALSE(content->CanAccess(movie));
    EXPECT_EQ(table.FindOrCreateForContent("http://c.example/img.jpg", 0), content);

    // A fixed answer overrides the normal decision. The movie could access this content a moment
    // ago and now cannot, and CheckDataAccess returns the stored 5 unchanged.
    content->hasFixedDataAnswer = true;
    content->fixedDataAnswer = 5;
    EXPECT_FALSE(movie->CanAccess(content));
    EXPECT_EQ(movie->CheckDataAccess(content), 5);
}

TEST(SecurityContext, SchemeAndHostPattern) {
    struct {
        const char* url;
        const char* match;  // null: none
    } const cases[] = {
        {"http://a.example/x/y.qvx", "http://a.example/"},
        {"file:///movies/a.qvx", "file:///movies/"},
        {"rtmp://h/x", "rtmp://h/"},
        {"a:b/", nullptr},  // too short
        {"http://a.example", nullptr},
        {"no scheme/x", nullptr},
    };
    for (const auto& c : cases) {
        std::string out;
        bool found = MatchSchemeAndHost(c.url, &out);
        EXPECT_EQ(found, c.match != nullptr) << c.url;
        // Compares only on a match, because a null expectation cannot be compared with a
        // std::string.
        if (c.match) {
            EXPECT_EQ(out, c.match) << c.url;
        }
    }
}

// CheckDataAccess returns a code rather than a bool, so a refusal can say why: local data refused
// to a network sandbox has its own code.
TEST(SecurityContext, DataAccessAndNames) {
    TestEnvironment environment;
    SecurityContextTable table(environment);
    SecurityContext* network = table.FindOrCreateWithVersion(kLocal, 9, false, 2);
    SecurityContext* localContent = table.FindOrCreateForContent("file:///pictures/p.jpg", 0);
    EXPECT_EQ(network->CheckDataAccess(localContent), SecurityContext::kDataLocalRefused);
    // A null target is a valid question and is answered with a plain refusal.
    EXPECT_EQ(network->CheckDataAccess(nullptr), SecurityContext::kDataRefused);

    SecurityContext* remote = table.FindOrCreateWithVersion("http://www.a.example/m.qvx", 8, false, 1);
    SecurityContext* sameHost = table.FindOrCreateForContent("http://www.a.example/d.txt", 0);
    // Differs from the movie only by host, which is enough to turn the answer from allowed to
    // refused.
    SecurityContext* otherHost = table.FindOrCreateForContent("http://b.example/d.txt", 0);
    EXPECT_EQ(remote->CheckDataAccess(sameHost), SecurityContext::kDataAllowed);
    EXPECT_EQ(remote->CheckDataAccess(otherHost), SecurityContext::kDataRefused);

    EXPECT_EQ(network->GetDomainName(false), "local");
    EXPECT_EQ(network->GetHostUrl(true), "localhost");
    EXPECT_EQ(remote->GetDomainName(true), "www.a.example");
    EXPECT_EQ(remote->GetDomainName(false), "www.a.example");  // version 8: exact settings
    EXPECT_EQ(remote->exactSettingsFixed, 1);
    SecurityContext* old = table.FindOrCreateWithVersion("http://www.a.example/old.qvx", 6, false, 1);
    EXPECT_EQ(old->GetDomainName(false), "a.example");
    EXPECT_EQ(old->GetHostUrl(false), "a.example");
    EXPECT_TRUE(table.FindOrCreateWithVersion("HTTPS://s.example/", 9, false, 1)->IsHttpsOrigin());
}

// What a dialog's caption names: the domain the movie decides by, local files as
// "localhost"; imported code names the movie it came from.
TEST(SecurityContext, HostForDialogNamesTheDecidingDomain) {
    TestEnvironment environment;
    SecurityContextTable table(environment);
    // Made before the table because the imported and dynamic rows are derived from it.
    SecurityContext* importer = table.FindOrCreateWithVersion("http://www.a.example/m.qvx", 9, false, 1);
    struct {
        const char* name;
        // The contexts are created while the array is filled and all live in one table, so the
        // table has to outlive the loop.
        SecurityContext* context;
        const char* expected;
    } const cases[] = {
        {"no context", nullptr, ""},
        {"local file", table.FindOrCreateWithVersion(kLocal, 9, false, 1), "localhost"},
        {"newer remote movie", importer, "www.a.example"},
        {"older remote movie", table.FindOrCreateWithVersion("http://www.b.example/old.qvx", 6, false, 1),
         "b.example"},
        {"imported code", table.MakeImported(importer, "http://lib.c.example/shared/lib.qvx"), "lib.c.example"},
        {"dynamic code", table.MakeDynamic(importer, false), "www.a.example"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostForDialog(c.context), c.expected) << c.name;
}

// Whether a refused local access leads to a question depends on version, legacy setting, author
// mode and permission. Version 7 asks by default, version 9 only in author mode.
TEST(SecurityContext, TheLocalAccessQuestionIsAskedAtMostOnce) {
    struct {
        const char* name;
        int32_t version;
        int32_t legacy;
        bool author;
        bool promptAllowed;
        size_t questions;
        // Done does not imply that the user was asked: a legacy deny settles the matter with no
        // question at all.
        int32_t finalState;
    } const cases[] = {
        {"old movies", 7, kTriUnset, false, true, 1, SecurityContextTable::kPromptDone},
        {"old movies, legacy deny", 7, kTriOff, false, true, 0, SecurityContextTable::kPromptDone},
        {"new movies", 9, kTriUnset, false, true, 0, SecurityContextTable::kPromptNotAsked},
        {"new movies, author mode", 9, kTriUnset, true, true, 1, SecurityContextTable::kPromptDone},
        {"prompts not allowed", 7, kTriUnset, false, false, 0, SecurityContextTable::kPromptNotAsked},
    };
    for (const auto& c : cases) {
        TestEnvironment environment;
        environment.legacyAction = c.legacy;
        environment.authorMode = c.author;
        environment.promptAllowed = c.promptAllowed;
        SecurityContextTable table(environment);
        SecurityContext* local = table.FindOrCreateWithVersion(kLocal, c.version, false, 1);
        SecurityContext* remote = table.FindOrCreateWithVersion("http://a.example/r.qvx", c.version, false, 1);
        EXPECT_FALSE(local->CanAccess(remote)) << c.name;
        // Repeated on purpose: without a remembered state this second refusal would ask again and
        // the count would be 2.
        EXPECT_FALSE(local->CanAccess(remote)) << c.name;
        EXPECT_EQ(environment.questions.size(), c.questions) << c.name;
        EXPECT_EQ(table.PromptStateNow(), c.finalState) << c.name;
        // Guards the index below, since some rows expect an empty list.
        if (c.questions) {
            // The local file appears as a plain path, while the remote URL is percent-encoded,
            // with : as %3A and / as %2F.
            EXPECT_EQ(environment.questions[0], "/movies/a.qvx -> http%3A%2F%2Fa.example%2Fr.qvx") << c.name;
        }
    }
    TestEnvironment environment;
    environment.answer = 2;  // the user chose the settings
    SecurityContextTable table(environment);
    // Asks directly, without contexts. The target text goes into the question as given, with its
    // angle brackets not encoded.
    table.AskAboutLocalAccess(kLocal, "<unknown>", false, 6, 6);
    EXPECT_EQ(environment.questions, std::vector<std::string>{"/movies/a.qvx -> <unknown>"});
    // Answer 2 opens the settings with the same bare path the question showed, not the file URL
    // passed in.
    EXPECT_EQ(environment.settingsOpened, std::vector<std::string>{"/movies/a.qvx"});
}

}  // namespace
