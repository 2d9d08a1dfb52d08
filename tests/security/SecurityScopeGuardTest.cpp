// The scope guard switches the two running contexts for a scope and puts back what it
// found, however the scope ends and however scopes nest.
#include <gtest/gtest.h>

#include "security/SandboxDomain.h"
#include "security/SecurityContext.h"
#include "security/SecurityScopeGuard.h"

namespace {

class TestScopeHost : public SecurityScopeHost {
public:
    SecurityContext* ActiveContext() const override { return active; }
    SecurityContext* SecondaryScopeContext() const override { return secondary; }
    void SetActiveContext(SecurityContext* context) override { active = context; }
    void SetSecondaryScopeContext(SecurityContext* context) override { secondary = context; }
    bool InSpecialScopeState() const override { return special; }
    SecurityContext* active = nullptr;
    SecurityContext* secondary = nullptr;
    bool special = false;
};

class ScopeGuard : public ::testing::Test {
public:  // the case tables name the contexts by member
    // A context of the domain at the version.
    SecurityContext& Make(SecurityContext& context, SandboxDomain& domain, int32_t version) {
        context.version = version;
        context.newerDomain = &domain;
        context.olderDomain = &domain;
        return context;
    }
    TestScopeHost host;
    SandboxDomain here{0, "http://a.example/m.qvx", true};
    SandboxDomain there{0, "http://b.example/m.qvx", true};
    SecurityContext outer, inner, clone, loaded;
};

TEST_F(ScopeGuard, SwitchesAndRestores) {
    struct {
        const char* name;
        bool outerActive;      // `outer` runs when the guard is made
        int32_t outerVersion;
        SecurityContext ScopeGuard::*entered;  // null: a null context
        bool cloneOfHere;      // the entered clone shares the outer domain
        bool special;
        bool switched;
        SecurityContext ScopeGuard::*activeInside;
        SecurityContext ScopeGuard::*secondaryInside;
    } const cases[] = {
        {"null context", true, 9, nullptr, false, false, false, &ScopeGuard::outer, &ScopeGuard::outer},
        {"into a context", false, 9, &ScopeGuard::inner, false, false, true, &ScopeGuard::inner, &ScopeGuard::inner},
        {"over another", true, 9, &ScopeGuard::inner, false, false, true, &ScopeGuard::inner, &ScopeGuard::inner},
        {"the active one", true, 9, &ScopeGuard::outer, false, false, false, &ScopeGuard::outer, &ScopeGuard::outer},
        {"loaded content over one", true, 9, &ScopeGuard::loaded, false, false, false, &ScopeGuard::outer,
         &ScopeGuard::outer},
        {"loaded content alone", false, 9, &ScopeGuard::loaded, false, false, true, &ScopeGuard::loaded,
         &ScopeGuard::loaded},
        {"clone, newer", true, 7, &ScopeGuard::clone, true, false, false, &ScopeGuard::outer, &ScopeGuard::outer},
        {"clone, older", true, 6, &ScopeGuard::clone, true, false, true, &ScopeGuard::clone, &ScopeGuard::outer},
        {"clone, special state", true, 7, &ScopeGuard::clone, true, true, true, &ScopeGuard::clone,
         &ScopeGuard::clone},
        {"clone of another domain", true, 7, &ScopeGuard::clone, false, false, true, &ScopeGuard::clone,
         &ScopeGuard::clone},
    };
    for (const auto& c : cases) {
        Make(outer, here, c.outerVersion);
        Make(inner, there, 9);
        Make(clone, c.cloneOfHere ? here : there, 9);
        clone.isClone = true;
        Make(loaded, there, 5);
        loaded.isLoadedContent = true;
        host.special = c.special;
        host.active = c.outerActive ? &outer : nullptr;
        host.secondary = host.active;
        SecurityContext* before = host.active;
        {
            SecurityScopeGuard guard(host, c.entered ? &(this->*c.entered) : nullptr);
            EXPECT_EQ(guard.Switched(), c.switched) << c.name;
            SecurityContext* expectedActive = c.outerActive || c.switched ? &(this->*c.activeInside) : nullptr;
            SecurityContext* expectedSecondary = c.outerActive || c.switched ? &(this->*c.secondaryInside) : nullptr;
            EXPECT_EQ(host.active, expectedActive) << c.name;
            EXPECT_EQ(host.secondary, expectedSecondary) << c.name;
        }
        EXPECT_EQ(host.active, before) << c.name;
        EXPECT_EQ(host.secondary, before) << c.name;
    }
}

// Script stops by returning from deep inside its scopes; each guard puts back what it found.
bool RunNested(TestScopeHost& host, SecurityContext* outer, SecurityContext* inner) {
    SecurityScopeGuard first(host, outer);
    {
        SecurityScopeGuard second(host, inner);
        if (host.active != inner) return false;
    }
    if (host.active != outer || host.secondary != outer) return false;
    SecurityScopeGuard third(host, inner);
    return host.active == inner && host.secondary == inner;
}

TEST_F(ScopeGuard, NestedScopesUnwindInOrder) {
    Make(outer, here, 9);
    Make(inner, there, 9);
    EXPECT_TRUE(RunNested(host, &outer, &inner));
    EXPECT_EQ(host.active, nullptr);
    EXPECT_EQ(host.secondary, nullptr);
}

TEST_F(ScopeGuard, ScopePassesLastOnlyForTheScope) {
    Make(outer, here, 9);
    Make(inner, there, 9);
    host.active = host.secondary = &outer;
    {
        SecurityScopeGuard guard(host, &inner);
        guard.SetScopePasses();
        EXPECT_TRUE(inner.scopePass);
    }
    EXPECT_FALSE(inner.scopePass);
    // A guard that did not switch sets none: the scope is not its own.
    {
        SecurityScopeGuard guard(host, &outer);
        guard.SetScopePasses();
        EXPECT_FALSE(outer.scopePass);
    }
}

}  // namespace

#include <string>
#include <vector>

#include "security/CoreGlobals.h"
#include "security/SecurityContextTable.h"
#include "security/SecurityEnvironment.h"
#include "security/UrlPolicy.h"

namespace {

// Questions are allowed while the host's prompt byte says so, and counted.
class PromptEnvironment : public SecurityEnvironment {
public:
    explicit PromptEnvironment(SecurityScopeHost& host) : SecurityEnvironment(nullptr), host(host) { flags.Set(1); }
    LocalTrustFlags* TrustFlags() override { return &flags; }
    bool PromptAllowed() const override { return host.permissions.promptAllowed != 0; }
    int32_t AskLocalAccess(const std::string& requester, const std::string& target) override {
        questions.push_back(requester + " -> " + target);
        return 1;
    }
    SecurityScopeHost& host;
    LocalTrustFlags flags;
    std::vector<std::string> questions;
};

// A movie whose own version is not known yet (provisional, local with file access)
// reaches a movie of its own domain only under a scope pass; without one it is refused,
// and the user is asked unless the prompt byte is cleared for the scope. The question is
// put at most once, so each case has a table of its own.
TEST(ScopePasses, ProvisionalLocalAccessNeedsAPassAndAsksOnlyWhenAllowed) {
    struct Case {
        const char* name;
        bool pass;
        bool promptCleared;
        bool allowed;
        size_t questions;
    };
    const Case cases[] = {
        {"no pass", false, false, false, 1},
        {"no pass, prompt cleared", false, true, false, 0},
        {"scope pass", true, false, true, 0},
        {"scope pass, prompt cleared", true, true, true, 0},
    };
    for (const Case& c : cases) {
        TestScopeHost host;
        PromptEnvironment environment(host);
        SecurityContextTable table(environment);
        SecurityContext* page = table.FindOrCreateProvisional("file:///movies/page.qvx");
        SecurityContext* movie = table.FindOrCreateWithVersion("file:///movies/other.qvx", 7, false, SecurityContextTable::kRequestLocal);
        ASSERT_TRUE(page && movie) << c.name;
        ASSERT_TRUE(page->isProvisional) << c.name;
        ASSERT_EQ(page->GetSandboxType(), kSandboxLocalWithFile) << c.name;
        {
            SecurityScopeGuard guard(host, page);
            if (c.pass) guard.SetScopePasses();
            PromptFlagScope prompt(host, c.promptCleared ? 0 : host.permissions.promptAllowed);
            EXPECT_EQ(page->CanAccess(movie), c.allowed) << c.name;
        }
        EXPECT_EQ(environment.questions.size(), c.questions) << c.name;
        // Out of the scopes: no pass, and the byte back as it was.
        EXPECT_FALSE(page->scopePass) << c.name;
        EXPECT_EQ(host.permissions.promptAllowed, 1) << c.name;
        EXPECT_FALSE(page->CanAccess(movie)) << c.name;
        EXPECT_EQ(environment.questions.size(), size_t(1)) << c.name;
    }
}

// The small scopes set their value for the scope and put back what they found, nested too.
TEST(ScopePasses, SmallScopesRestoreWhatTheyFound) {
    TestScopeHost host;
    SecurityContext running;
    host.active = &running;
    host.permissions.first = 7;
    {
        PlayerFlagScope first(host, 0);
        PromptFlagScope prompt(host, 0);
        ActiveContextClearScope cleared(host);
        EXPECT_EQ(host.permissions.first, 0);
        EXPECT_EQ(host.permissions.promptAllowed, 0);
        EXPECT_EQ(host.active, nullptr);
        {
            PromptFlagScope again(host, 1);
            PlayerFlagScope other(host, 3);
            EXPECT_EQ(host.permissions.promptAllowed, 1);
            EXPECT_EQ(host.permissions.first, 3);
        }
        EXPECT_EQ(host.permissions.promptAllowed, 0);
        EXPECT_EQ(host.permissions.first, 0);
    }
    EXPECT_EQ(host.permissions.first, 7);
    EXPECT_EQ(host.permissions.promptAllowed, 1);
    EXPECT_EQ(host.active, &running);
    EXPECT_EQ(host.secondary, nullptr);
}

}  // namespace
