#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "security/PolicyFileManager.h"
#include "security/PolicySocket.h"
#include "security/UrlPolicy.h"
#include "support/LoopbackHttpServer.h"

namespace {

using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackPolicyServer;
using qvx::test::LoopbackResponse;

std::string Policy(const std::string& rules) { return "<cross-domain-policy>" + rules + "</cross-domain-policy>"; }

std::string Rule(const std::string& domain, const std::string& extra = "") {
    return "<allow-access-from domain=\"" + domain + "\"" + extra + "/>";
}

// Records each check's answer; -1 while none came.
struct Answers {
    std::vector<int> got;

    std::unique_ptr<SecurityCheck> Check(const std::string& requester, const std::string& target,
                                         int32_t sandbox = kSandboxRemote, int32_t kind = SecurityCheck::kKindExact) {
        auto check = std::make_unique<SecurityCheck>();
        check->sandboxType = sandbox;
        check->requesterUrl = requester;
        check->targetUrl = target;
        check->kind = kind;
        const size_t index = got.size();
        got.push_back(-1);
        check->done = [this, index](bool allowed) { got[index] = allowed ? 1 : 0; };
        return check;
    }
};

// Fetches URL files by hand: the test delivers what each URL answers.
struct HandLoader : PolicyFileLoader {
    std::vector<std::string> asked;
    bool LoadPolicyUrl(const std::string& url) override {
        asked.push_back(url);
        return true;
    }
};

void Deliver(PolicyFileManager& manager, const std::string& url, const std::string& text, bool ok = true) {
    manager.Deliver(url, ok, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Services the manager as the frames would until `done` holds or the time runs out.
template <typename Done>
void ServiceUntil(PolicyFileManager& manager, Done done, uint32_t& nowMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        manager.Service(nowMs);
        nowMs += 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What is decided without any file: the settings page, local movies with file access and
// trusted ones, texts without a scheme, the requester's own domain; a bad socket URL is
// refused. None of them fetches anything.
TEST(PolicyFileManager, DecisionsThatNeedNoFile) {
    HandLoader loader;
    PolicyFileManager manager(&loader);
    Answers answers;
    struct Case {
        const char* requester;
        const char* target;
        int32_t sandbox;
        bool settings;
        int result;
    } cases[] = {
        {"http://a.com/m.qvx", "http://b.com/x", kSandboxLocalWithFile, false, SecurityCheck::kAllowed},
        {"http://a.com/m.qvx", "http://b.com/x", kSandboxLocalTrusted, false, SecurityCheck::kAllowed},
        {"http://a.com/m.qvx", "http://b.com/x", kSandboxRemote, true, SecurityCheck::kAllowed},
        {"http://a.com/m.qvx", "relative/x.txt", kSandboxRemote, false, SecurityCheck::kAllowed},
        {"http://a.com/m.qvx", "http://A.com:8080/data/x", kSandboxRemote, false, SecurityCheck::kAllowed},
        {"http://a.com/m.qvx", "xmlsocket://a.com:5000", kSandboxRemote, false, SecurityCheck::kAllowed},
        {"file:///m.qvx", "file:///data.txt", kSandboxLocalWithNetwork, false, SecurityCheck::kAllowed},
        {"http://a.com/m.qvx", "xmlsocket://a.com", kSandboxRemote, false, SecurityCheck::kRefused},
        {"http://a.com/m.qvx", "xmlsocket://a..com:5000", kSandboxRemote, false, SecurityCheck::kRefused},
        {"http://a.com/m.qvx", "mailto:x@a.com", kSandboxRemote, false, SecurityCheck::kRefused},
    };
    for (const Case& c : cases) {
        auto check = answers.Check(c.requester, c.target, c.sandbox);
        check->settingsDomain = c.settings;
        EXPECT_EQ(manager.CheckPolicy(std::move(check)), c.result) << c.target;
        EXPECT_EQ(answers.got.back(), c.result == SecurityCheck::kAllowed ? 1 : 0) << c.target;
    }
    EXPECT_EQ(manager.FileCount(), 0u);
    manager.Service(0);
    EXPECT_TRUE(loader.asked.empty());
}

// Other domains wait for the target's default file, fetched once for all of them; its
// rules then decide each in order: exact names, "*." suffixes, "*", and the secure
// attribute for plain requesters reading secure data.
TEST(PolicyFileManager, DefaultFileDecidesWaitingChecks) {
    HandLoader loader;
    PolicyFileManager manager(&loader);
    Answers answers;
    const std::string document =
        Policy(Rule("www.friend.org") + Rule("*.family.org") + Rule("plain.org", " secure=\"false\""));
    struct Case {
        const char* requester;
        const char* target;
        int answer;
    } cases[] = {
        {"http://www.friend.org/m.qvx", "http://data.net/a.txt", 1},
        {"http://friend.org/m.qvx", "http://data.net/a.txt", 0},
        {"http://deep.sub.family.org/m.qvx", "http://data.net/b/c.txt", 1},
        {"http://family.org/m.qvx", "http://data.net/a.txt", 1},
        {"http://myfamily.org/m.qvx", "http://data.net/a.txt", 0},
        {"http://stranger.org/m.qvx", "http://data.net/a.txt", 0},
        {"http://www.friend.org/m.qvx", "https://data.net/a.txt", 0},  // plain reading secure: rule not secure="false"
        {"https://www.friend.org/m.qvx", "https://data.net/a.txt", 1},
        {"http://plain.org/m.qvx", "https://data.net/a.txt", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.CheckPolicy(answers.Check(c.requester, c.target)), SecurityCheck::kUndecided) << c.requester;
    EXPECT_EQ(manager.WaitingChecks(), std::size(cases));
    manager.Service(0);
    manager.Service(1);  // started once
    EXPECT_EQ(loader.asked, (std::vector<std::string>{"http://data.net/crossdomain.xml", "https://data.net/crossdomain.xml"}));
    Deliver(manager, "HTTP://DATA.NET/crossdomain.xml", document);
    Deliver(manager, "https://data.net/crossdomain.xml", document);
    EXPECT_EQ(manager.WaitingChecks(), 0u);
    for (const Case& c : cases) EXPECT_EQ(answers.got[size_t(&c - cases)], c.answer) << c.requester << " " << c.target;

    // Known now: later checks are decided at once, a synchronous one too.
    EXPECT_EQ(manager.CheckPolicy(answers.Check("http://www.friend.org/", "http://data.net/z")), SecurityCheck::kAllowed);
    EXPECT_EQ(manager.CheckDataAccessByPolicy(kSandboxRemote, false, "http://stranger.org/", "http://data.net/z"),
              SecurityCheck::kRefused);
    EXPECT_EQ(manager.CheckDataAccessByPolicy(kSandboxRemote, false, "http://stranger.org/", "http://other.net/z"),
              SecurityCheck::kUndecided);
    EXPECT_EQ(manager.FileCount(), 2u);
}

// A file that fails or is no policy refuses nothing by itself: the checks go on to the
// other files and to the default. A file a movie registered governs only its folder.
TEST(PolicyFileManager, FailedAndRegisteredFiles) {
    HandLoader loader;
    PolicyFileManager manager(&loader);
    Answers answers;
    EXPECT_TRUE(manager.LoadPolicyFile("http://data.net/feeds/policy.xml", kSandboxRemote, false));
    EXPECT_TRUE(manager.LoadPolicyFile("HTTP://data.net/feeds/policy.xml", kSandboxRemote, false));
    EXPECT_FALSE(manager.LoadPolicyFile("file:///etc/policy.xml", kSandboxRemote, false));
    EXPECT_FALSE(manager.LoadPolicyFile("xmlsocket://data.net", kSandboxRemote, false));
    EXPECT_TRUE(manager.LoadPolicyFile("xmlsocket://data.net:843", kSandboxRemote, false));
    EXPECT_EQ(manager.FileCount(), 2u);

    manager.CheckPolicy(answers.Check("http://www.friend.org/", "http://data.net/feeds/a.xml"));
    manager.CheckPolicy(answers.Check("http://www.friend.org/", "http://data.net/other/b.xml"));
    manager.Service(0);
    ASSERT_EQ(loader.asked.size(), 2u);
    EXPECT_EQ(loader.asked[0], "http://data.net/feeds/policy.xml");
    EXPECT_EQ(loader.asked[1], "http://data.net/crossdomain.xml");
    // The registered file is no policy: the first check moves on to the default file.
    Deliver(manager, "http://data.net/feeds/policy.xml", "<html>not found</html>");
    EXPECT_EQ(manager.Find("http://data.net/feeds/policy.xml")->state, PolicyFile::kFailed);
    EXPECT_EQ(answers.got, (std::vector<int>{-1, -1}));
    Deliver(manager, "http://data.net/crossdomain.xml", "", false);
    EXPECT_EQ(answers.got, (std::vector<int>{0, 0}));

    // A registered file that answers governs its folder only.
    HandLoader loader2;
    PolicyFileManager second(&loader2);
    Answers more;
    second.LoadPolicyFile("http://data.net/feeds/policy.xml", kSandboxRemote, false);
    second.CheckPolicy(more.Check("http://www.friend.org/", "http://data.net/feeds/a.xml"));
    second.CheckPolicy(more.Check("http://www.friend.org/", "http://data.net/other/b.xml"));
    second.Service(0);
    Deliver(second, "http://data.net/feeds/policy.xml", Policy(Rule("*")));
    EXPECT_EQ(more.got, (std::vector<int>{1, -1}));
    Deliver(second, "http://data.net/crossdomain.xml", Policy(Rule("nobody.org")));
    EXPECT_EQ(more.got, (std::vector<int>{1, 0}));
}

// The manager fetches URL files itself over HTTP: a redirect within the host is
// followed, one to another host fails the file, and a status other than 200 fails it.
TEST(PolicyFileManager, FetchesUrlFilesOverHttp) {
    LoopbackHttpServer server;
    server.Route("/crossdomain.xml", LoopbackResponse::Redirect(302, "/real-policy.xml"));
    server.Route("/real-policy.xml", LoopbackResponse::Ok(Policy(Rule("www.friend.org")), "text/xml"));
    server.Route("/away/policy.xml", LoopbackResponse::Redirect(302, "http://example.invalid/policy.xml"));
    server.Route("/gone/policy.xml", LoopbackResponse::Status(404));
    PolicyFileManager manager;
    Answers answers;
    manager.CheckPolicy(answers.Check("http://www.friend.org/m.qvx", server.Url("/data/x.txt")));
    manager.CheckPolicy(answers.Check("http://stranger.org/m.qvx", server.Url("/data/x.txt")));
    uint32_t now = 0;
    ServiceUntil(manager, [&] { return manager.WaitingChecks() == 0; }, now);
    EXPECT_EQ(answers.got, (std::vector<int>{1, 0}));
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/real-policy.xml");

    for (const char* path : {"/away/policy.xml", "/gone/policy.xml"}) {
        const std::string url = server.Url(path);
        ASSERT_TRUE(manager.LoadPolicyFile(url, kSandboxRemote, false));
        ServiceUntil(manager, [&] { return manager.Find(url)->state >= PolicyFile::kFailed; }, now);
        EXPECT_EQ(manager.Find(url)->state, PolicyFile::kFailed) << path;
    }
    EXPECT_EQ(server.RequestCount(), 4u);
}

// Socket policy files: the exact request bytes, the document up to its zero byte or
// the peer's close, the receive limit, and the ports of the rules.
TEST(PolicyFileManager, SocketFilesByTheirAnswers) {
    const std::string allow = Policy(Rule("www.friend.org", " to-ports=\"*\""));
    struct Case {
        const char* name;
        std::string reply;
        int answer;
    } cases[] = {
        {"ended by a zero byte", allow + std::string(1, '\0') + "ignored", 1},
        {"ended by the close", allow, 1},
        {"other requester", Policy(Rule("www.other.org", " to-ports=\"*\"")) + std::string(1, '\0'), 0},
        {"rule without ports", Policy(Rule("www.friend.org")) + std::string(1, '\0'), 0},
        {"nothing", "", 0},
        {"too long", allow + std::string(size_t(PolicyFile::kMaxSocketFileBytes), ' '), 0},
        {"just fits", allow + std::string(size_t(PolicyFile::kMaxSocketFileBytes) - allow.size() - 1, ' ') +
                          std::string(1, '\0'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPolicyServer server;
        server.SetReply(c.reply);
        PolicyFileManager manager;
        Answers answers;
        auto check = answers.Check("http://www.friend.org/m.qvx", server.SocketUrl());
        check->socketMaster = true;
        EXPECT_EQ(manager.CheckPolicy(std::move(check)), SecurityCheck::kUndecided);
        uint32_t now = 0;
        ServiceUntil(manager, [&] { return answers.got[0] != -1; }, now);
        EXPECT_EQ(answers.got[0], c.answer);
        EXPECT_EQ(manager.SocketFetches(), 0);
        EXPECT_EQ(server.Received(), (std::vector<std::string>{std::string("<policy-file-request/>") + '\0'}));
        EXPECT_EQ(server.Received()[0].size(), 23u);
    }
}

// At most two socket fetches run at once; the third waits for a free one.
TEST(PolicyFileManager, ThirdSocketFetchWaits) {
    LoopbackPolicyServer servers[3] = {LoopbackPolicyServer(1), LoopbackPolicyServer(2), LoopbackPolicyServer(3)};
    for (LoopbackPolicyServer& s : servers) s.SetReply(Policy(Rule("*", " to-ports=\"*\"")) + '\0', true);
    PolicyFileManager manager;
    Answers answers;
    for (LoopbackPolicyServer& s : servers) {
        ASSERT_TRUE(s.Listening()) << s.Host();
        auto check = answers.Check("http://www.friend.org/", s.SocketUrl());
        check->socketMaster = true;
        manager.CheckPolicy(std::move(check));
    }
    uint32_t now = 0;
    ServiceUntil(manager, [&] { return servers[0].ConnectionCount() + servers[1].ConnectionCount() == 2; }, now);
    for (int i = 0; i < 20; i++) manager.Service(now++);
    EXPECT_EQ(manager.SocketFetches(), 2);
    EXPECT_EQ(manager.File(2)->state, PolicyFile::kNotRequested);
    EXPECT_EQ(servers[2].ConnectionCount(), 0u);
    servers[1].Release();
    ServiceUntil(manager, [&] { return answers.got[1] != -1; }, now);
    EXPECT_EQ(answers.got, (std::vector<int>{-1, 1, -1}));
    manager.Service(now++);
    EXPECT_EQ(manager.File(2)->state, PolicyFile::kRequested);
    EXPECT_EQ(manager.SocketFetches(), 2);
    servers[0].Release();
    servers[2].Release();
    ServiceUntil(manager, [&] { return manager.WaitingChecks() == 0; }, now);
    EXPECT_EQ(answers.got, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(manager.SocketFetches(), 0);
}

// A socket target below 1024 is never granted by a URL file, and only a socket file
// served on a system port grants it; a fetch that never ends fails at its time limit.
TEST(PolicyFileManager, LowPortsAndStuckFetches) {
    HandLoader loader;
    PolicyFileManager manager(&loader);
    Answers answers;
    manager.CheckPolicy(answers.Check("http://www.friend.org/", "xmlsocket://data.net:5000"));
    EXPECT_EQ(answers.got[0], -1);
    manager.Service(0);
    ASSERT_EQ(loader.asked, std::vector<std::string>{"http://data.net/crossdomain.xml"});
    Deliver(manager, loader.asked[0], Policy(Rule("*")));
    EXPECT_EQ(answers.got[0], 1);
    // Low port, not from its own port: refused without a fetch.
    EXPECT_EQ(manager.CheckPolicy(answers.Check("http://www.friend.org/", "xmlsocket://data.net:80")),
              SecurityCheck::kRefused);

    LoopbackPolicyServer stuck;
    stuck.SetReply("never", true);
    PolicyFileManager second;
    Answers waiting;
    auto check = waiting.Check("http://www.friend.org/", stuck.SocketUrl());
    check->socketMaster = true;
    second.CheckPolicy(std::move(check));
    uint32_t now = 0;
    ServiceUntil(second, [&] { return stuck.ConnectionCount() == 1; }, now);
    second.Service(now + PolicySocket::kFetchTimeoutMs + 1);
    EXPECT_EQ(waiting.got[0], 0);
    EXPECT_EQ(second.SocketFetches(), 0);
}

}  // namespace
