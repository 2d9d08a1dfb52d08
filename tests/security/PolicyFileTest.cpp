/*
 * Checks the rules by which a policy file decides, without fetching or parsing a document. The
 * first tests run tables through free functions that match domains, read port lists, judge hosts
 * and socket URLs and name a target's default file. The last two build PolicyFile objects by hand
 * and keep two questions apart: Covers tells whether a file speaks for a target, Allows whether
 * its rules grant a requester.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/PolicyFile.h"

namespace {

// The match has a direction: "*" is a wildcard only on the rule's side, so a requester named "*"
// passes the rule "*" and no narrower one. A "*." rule takes the bare domain as well as names at
// any depth below it, and case is ignored.
TEST(PolicyRules, DomainsMatchExactlyBySuffixOrAll) {
    struct Case {
        const char* rule;
        const char* requester;
        bool matches;
    } cases[] = {
        {"*", "a.example.com", true},
        {"*", "*", true},
        {"a.example.com", "*", false},
        {"*.example.com", "*", false},
        {"a.example.com", "A.Example.COM", true},
        {"a.example.com", "b.example.com", false},
        {"*.example.com", "example.com", true},
        {"*.example.com", "www.example.com", true},
        {"*.example.com", "deep.www.EXAMPLE.com", true},
        {"*.example.com", "badexample.com", false},  // the suffix's letters alone are not enough
        {"*.example.com", "example.com.evil", false},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.10", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolicyDomainMatches(c.rule, c.requester), c.matches) << c.rule << " / " << c.requester;
}

// One bad item spoils the whole list: "80," is refused although 80 alone is good. A space after a
// comma is accepted; signs, reversed ranges and ports outside 1 to 65535 are not.
TEST(PolicyRules, PortListsAndRanges) {
    struct Case {
        const char* text;
        // A user port trims the list without making it invalid: in "80,1000-2000" the 80 falls out
        // and 1000 rises to 1024.
        bool userPort;  // the file was served on port 1024 or above
        // Rows that are not valid expect no ranges, so items read before the error must not be
        // left in the output.
        bool valid;
        std::vector<std::pair<int32_t, int32_t>> ranges;  // {0, 0} for "*"
    } cases[] = {
        {"*", false, true, {{0, 0}}},
        {"80", false, true, {{80, 80}}},
        {"80,443", false, true, {{80, 80}, {443, 443}}},
        {"80, 443", false, true, {{80, 80}, {443, 443}}},
        {"1000-2000", false, true, {{1000, 2000}}},
        {"80,1000-2000", true, true, {{1024, 2000}}},  // served on a user port: 1024 to 2000 only
        {"5000-6000", true, true, {{5000, 6000}}},
        {"1-65535", false, true, {{1, 65535}}},
        {"0", false, false, {}},
        {"65536", false, false, {}},
        {"2000-1000", false, false, {}},
        {"80,", false, false, {}},
        {"", false, false, {}},
        {"+80", false, false, {}},
        {"80-", false, false, {}},
        {"a", false, false, {}},
        {"**", false, false, {}},
        {"-5", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<PortRange> ranges;
        EXPECT_EQ(ParsePolicyPorts(c.text, c.userPort, ranges), c.valid);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i
        // and could read past the end of the shorter one.
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (size_t i = 0; i < ranges.size(); i++) {
            // A first value of 0 can mark "*" because port 0 is refused, as the row "0" shows, so
            // no real range starts there.
            EXPECT_EQ(ranges[i].any, c.ranges[i].first == 0);
            if (!ranges[i].any) {
                EXPECT_EQ(ranges[i].low, c.ranges[i].first);
                EXPECT_EQ(ranges[i].high, c.ranges[i].second);
            }
        }
    }
}

TEST(PolicyRules, HostsAndSocketUrls) {
    struct HostCase {
        const char* host;
        bool valid;
    } hosts[] = {
        {"example.com", true}, {"a-b.example.com", true}, {"localhost", true}, {"192.168.0.1", true},
        {"1.2.3", false},      {"1.2.3.256", false},      {"123", false},      {"a..b", false},
        {".a", false},         {"a.", false},             {"", false},         {"a_b.com", false},
        {"a b", false},        {"-", true},               {"2-1", true},
    };
    for (const HostCase& c : hosts) EXPECT_EQ(IsValidPolicyHost(c.host), c.valid) << c.host;

    // The port is required, in plain digits from 1 to 65535, and nothing may follow it, not even a
    // path. The scheme ignores case.
    struct SocketCase {
        const char* url;
        bool valid;
        const char* host;
        int32_t port;
    } sockets[] = {
        {"xmlsocket://example.com:843", true, "example.com", 843},
        {"XMLSOCKET://127.0.0.1:5000", true, "127.0.0.1", 5000},
        {"xmlsocket://example.com:65535", true, "example.com", 65535},
        {"xmlsocket://example.com:0", false, "", 0},
        {"xmlsocket://example.com:65536", false, "", 0},
        {"xmlsocket://example.com:+80", false, "", 0},
        {"xmlsocket://example.com", false, "", 0},
        {"xmlsocket://example.com:80/x", false, "", 0},
        {"xmlsocket://:80", false, "", 0},
        {"http://example.com:80", false, "", 0},
    };
    for (const SocketCase& c : sockets) {
        std::string host;
        int32_t port = 0;
        EXPECT_EQ(ParseSocketUrl(c.url, host, port), c.valid) << c.url;
        // Host and port are compared only for accepted URLs; the "" and 0 in the other rows are
        // fillers.
        if (c.valid) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(PolicyRules, DefaultFileOfATarget) {
    struct Case {
        const char* target;
        // For a socket target, true makes the socket itself the source, so its URL comes back
        // unchanged. False turns to the web server of the same host over http and drops the
        // socket's port 5000.
        bool socketMaster;
        const char* url;
    } cases[] = {
        {"http://example.com/a/b.txt", false, "http://example.com/crossdomain.xml"},
        {"https://example.com/a?x=/y", false, "https://example.com/crossdomain.xml"},
        {"http://user@example.com:8080/a", false, "http://example.com:8080/crossdomain.xml"},
        {"xmlsocket://example.com:5000", false, "http://example.com/crossdomain.xml"},
        {"xmlsocket://example.com:5000", true, "xmlsocket://example.com:5000"},
        {"no scheme", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultPolicyUrl(c.target, c.socketMaster), c.url) << c.target;
}

// A URL file governs its folder and below, after escapes and dot segments are resolved;
// for socket targets it speaks for the socket's host. A socket file governs the sockets
// of its own host.
TEST(PolicyRules, WhatAFileCovers) {
    PolicyFile root("http://example.com/crossdomain.xml", false);
    PolicyFile folder("http://example.com/data/policy.xml", false);
    PolicyFile socket("xmlsocket://example.com:843", true);
    // The scope is the URL up to its last slash. That closing slash keeps "/database/x" out of
    // "/data/", while the target "/data" without a slash still counts as inside.
    EXPECT_EQ(root.scope, "http://example.com/");
    EXPECT_EQ(folder.scope, "http://example.com/data/");
    struct Case {
        const char* target;
        // Whether each of the three files covers the target. "/other/%2e%2e/data/x" becomes
        // "/data/x", so the folder file covers it, while "/data/../x.txt" becomes "/x.txt" and
        // leaves the folder. For sockets only the host counts: the file on port 843 covers ports
        // 5000 and 80, and of the URL files the root one does, the folder one does not.
        bool root, folder, socket;
    } cases[] = {
        {"http://example.com/x.txt", true, false, false},
        {"HTTP://EXAMPLE.COM/data/x.txt", true, true, false},
        {"http://example.com/data", true, true, false},
        {"http://example.com/database/x", true, false, false},
        {"http://example.com/data/../x.txt", true, false, false},
        {"http://example.com/other/%2e%2e/data/x", true, true, false},
        {"http://example.com/data%2fx", true, true, false},
        {"http://example.com.evil.net/data/x", false, false, false},
        {"http://other.com/data/x", false, false, false},
        // A climb above the root stops there, as the request itself will.
        {"http://example.com/../../x", true, false, false},
        {"http://example.com/data/../../data/x", true, true, false},
        {"xmlsocket://example.com:5000", true, false, true},
        {"xmlsocket://EXAMPLE.com:80", true, false, true},
        {"xmlsocket://other.com:5000", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(root.Covers(c.target), c.root);
        EXPECT_EQ(folder.Covers(c.target), c.folder);
        EXPECT_EQ(socket.Covers(c.target), c.socket);
    }
}

// Socket requests need a socket file, and one served on a user port never grants the
// system's ports; "secure" rules decide for plain requesters reading secure data.
TEST(PolicyRules, WhatAFileAllows) {
    // The rules are put in directly, without Parse, so the ranges below are exactly what Allows
    // works with.
    PolicyFile userPort("xmlsocket://example.com:1024", true);
    AllowRule rule;
    rule.domain = "*.client.org";
    rule.ports = {PortRange{false, 1024, 2000}};
    userPort.rules.push_back(rule);
    PolicyFile systemPort("xmlsocket://example.com:843", true);
    // Changes the ports for the second file only, since push_back stored a copy in the first. Port
    // 5500 falls in the second range, and 443 in the gap between the two.
    rule.ports = {PortRange{false, 80, 80}, PortRange{false, 5000, 6000}};
    systemPort.rules.push_back(rule);
    PolicyFile web("https://example.com/crossdomain.xml", false);
    // The fields are the domain, allowInsecure and the ports; a URL file's rules carry no ports.
    AllowRule secure{"www.client.org", false, {}};
    AllowRule insecure{"plain.client.org", true, {}};
    web.rules = {secure, insecure};

    struct Case {
        const PolicyFile* file;
        const char* domain;
        bool insecure;
        int32_t port;
        bool allowed;
    } cases[] = {
        {&userPort, "www.client.org", false, 1500, true},
        {&userPort, "www.client.org", false, 2001, false},
        {&userPort, "www.client.org", false, 80, false},
        {&userPort, "www.other.org", false, 1500, false},
        {&systemPort, "a.client.org", false, 80, true},
        {&systemPort, "a.client.org", false, 5500, true},
        {&systemPort, "a.client.org", false, 443, false},
        {&web, "www.client.org", false, 0, true},
        {&web, "www.client.org", true, 0, false},
        {&web, "plain.client.org", true, 0, true},
        {&web, "www.client.org", false, 5000, false},  // a URL file is no socket file
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.file->Allows(c.domain, c.insecure, c.port), c.allowed)
            << c.file->url << " " << c.domain << " " << c.insecure << " " << c.port;
}

}  // namespace
