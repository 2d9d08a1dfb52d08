/*
 * Checks how a URL text is split into kind, host, path and port, how it is resolved against a
 * base, and how file paths are turned into URLs and back. Url::SetRelative is the entry for most
 * cases: it parses the text, joined to the base where one applies, and fills the fields that the
 * other methods read. The free functions at the end handle plain texts, escapes and dot segments,
 * and mostly write into a StringBuffer given by the caller. Two parameterized suites run the parse
 * and resolve tables row by row; the other tests loop over small tables or follow one object
 * through several calls.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "foundation/TextHelpers.h"
#include "security/Url.h"

namespace {

// One text and the fields it must parse into. The port column also fixes the defaults: 80 for http
// and for local files, 443 for https and -1 for the rtmp family, which has no default here.
struct ParseCase {
    const char* text;
    int32_t kind;
    const char* host;
    const char* path;
    int32_t port;
};

// Cases show as their texts in test lists.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class UrlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, FillsKindHostPathAndPort) {
    const ParseCase& c = GetParam();
    Url url;
    url.SetRelative(c.text, nullptr, false);
    EXPECT_EQ(url.kind, c.kind);
    EXPECT_STREQ(url.host.Text(), c.host);
    EXPECT_STREQ(url.path.Text(), c.path);
    EXPECT_EQ(url.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlParse,
    ::testing::Values(
        ParseCase{"http://H:8080/dir/a.qvx?x=1", Url::kHttp, "H", "/dir/a.qvx?x=1", 8080},
        ParseCase{"http://example.com", Url::kHttp, "example.com", "", 80},
        ParseCase{"HTTP://Example.com/A", Url::kHttp, "Example.com", "/A", 80},
        // A path that begins with two slashes keeps the URL's own host.
        ParseCase{"http://h//x/y", Url::kHttp, "h", "//x/y", 80},
        ParseCase{"https://h/a", Url::kHttp, "h", "/a", 443},
        ParseCase{"https://h:8443/a", Url::kHttp, "h", "/a", 8443},
        ParseCase{"rtmp://media.h/app", Url::kRtmp, "media.h", "/app", -1},
        ParseCase{"rtmpt://h:81/app", Url::kRtmp, "h", "/app", 81},
        ParseCase{"rtmps://h/app", Url::kRtmp, "h", "/app", -1},
        ParseCase{"ftp://user:pw@files.h:2121/pub/x", Url::kFtp, "user:pw@files.h", "/pub/x", 2121},
        // A port too long for 32 bits saturates instead of wrapping.
        ParseCase{"http://h:99999999999999/", Url::kHttp, "h", "/", INT32_MAX},
        ParseCase{"file:///movies/a.qvx", Url::kLocalFile, "", "/movies/a.qvx", 80},
        ParseCase{"FILE://localhost/movies/a.qvx", Url::kLocalFile, "", "/movies/a.qvx", 80},
        ParseCase{"/movies/a.qvx", Url::kLocalFile, "", "/movies/a.qvx", 80},
        ParseCase{"file:///a%20b.qvx", Url::kLocalFile, "", "/a b.qvx", 80},
        // A broken escape cuts the path before the percent sign; so does an escaped NUL.
        ParseCase{"file:///a%zzb.qvx", Url::kLocalFile, "", "/a", 80},
        ParseCase{"file:///a%2", Url::kLocalFile, "", "/a", 80},
        ParseCase{"file:///a%00b", Url::kLocalFile, "", "/a", 80},
        // Four slashes keep a share; a bare machine name is on the local network.
        ParseCase{"file:////server/share/a.qvx", Url::kLocalFile, "", "//server/share/a.qvx", 80},
        ParseCase{"file:////files.example.com/share/a.qvx", Url::kRemoteShare, "files.example.com", "/share/a.qvx", 80},
        ParseCase{"file:////8.8.8.8/share/a", Url::kRemoteShare, "8.8.8.8", "/share/a", 80},
        ParseCase{"file:////192.168.1.4/share/a", Url::kLocalFile, "", "//192.168.1.4/share/a", 80},
        ParseCase{"file:////10.2.3.4/s", Url::kLocalFile, "", "//10.2.3.4/s", 80},
        ParseCase{"file:////172.20.0.1/s", Url::kLocalFile, "", "//172.20.0.1/s", 80},
        ParseCase{"file:////172.32.0.1/s", Url::kRemoteShare, "172.32.0.1", "/s", 80},
        ParseCase{"file:////", Url::kLocalFile, "", "//", 80},
        // Without a known scheme the whole text is the path.
        ParseCase{"movie.qvx", Url::kLocalFile, "", "movie.qvx", 80},
        ParseCase{"mailto:x@y", Url::kLocalFile, "", "mailto:x@y", 80},
        ParseCase{"", Url::kLocalFile, "", "", 80}));

// An ftp URL keeps the login in host and puts the bare machine name in ftpHost; GetHostName
// answers with the bare name.
TEST(Url, FtpHostDropsUserAndPort) {
    Url url;
    url.SetRelative("ftp://user:pw@files.h:2121/pub/x", nullptr, false);
    EXPECT_STREQ(url.ftpHost.Text(), "files.h");
    EXPECT_STREQ(url.GetHostName().Text(), "files.h");
    url.SetRelative("ftp://plain.h/x", nullptr, false);
    EXPECT_STREQ(url.ftpHost.Text(), "plain.h");
    // The object still carried "plain.h" from the ftp URL before it. For http the host name is
    // host itself, login included, so neither the old ftpHost nor the ftp rule may show through.
    url.SetRelative("http://user@h/x", nullptr, false);
    EXPECT_STREQ(url.GetHostName().Text(), "user@h");
}

// The stored text changes, not just the kind: a bare absolute path is rewritten as a file URL, so
// Text() doesn't give back what was passed in.
TEST(Url, AbsolutePathBecomesFileUrlText) {
    Url url;
    url.SetRelative("/tmp/a.qvx", nullptr, false);
    EXPECT_STREQ(url.Text(), "file:///tmp/a.qvx");
    EXPECT_TRUE(url.NamesLocation());
}

// A text whose scheme isn't known is treated as a path and takes its kind from the base, http
// here. Without a base the same sort of text is a local file, as the parse table shows.
TEST(Url, TextWithoutSchemeKeepsTheBaseKind) {
    Url base;
    base.SetRelative("http://h/dir/a.qvx", nullptr, false);
    Url url;
    url.SetRelative("mailto:x", &base, false);
    EXPECT_EQ(url.kind, Url::kHttp);
    EXPECT_STREQ(url.path.Text(), "mailto:x");
}

TEST(Url, NamesLocationByKind) {
    struct Case {
        const char* text;
        bool names;
    } cases[] = {
        {"file:///a.qvx", true}, {"/a.qvx", true},         {"//server/x", true}, {"movie.qvx", false},
        {"http://h/a", true},    {"http:///nohost", false}, {"C:\\x", true},      {"", false},
    };
    for (const Case& c : cases) {
        Url url;
        url.SetRelative(c.text, nullptr, false);
        EXPECT_EQ(url.NamesLocation(), c.names) << c.text;
    }
}

TEST(Url, AssignCopiesEveryFieldAndSelfAssignmentKeepsThem) {
    Url a;
    a.SetRelative("ftp://u@h:21/p", nullptr, false);
    // Set by hand to a value other than the cleared 0, so that the copy below shows whether this
    // field is carried over.
    a.converted = 1;
    Url b;
    b = a;
    EXPECT_STREQ(b.Text(), "ftp://u@h:21/p");
    EXPECT_STREQ(b.host.Text(), "u@h");
    EXPECT_STREQ(b.ftpHost.Text(), "h");
    EXPECT_STREQ(b.path.Text(), "/p");
    EXPECT_EQ(b.port, 21);
    EXPECT_EQ(b.kind, Url::kFtp);
    EXPECT_EQ(b.converted, 1);
    Url& same = b;
    // Here same is b itself. An assignment that emptied its target before reading the source would
    // lose the text.
    b = same;
    EXPECT_STREQ(b.Text(), "ftp://u@h:21/p");
    // Clearing puts the defaults back as well as emptying the texts: port 80, kind local file and
    // converted 0.
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.port, 80);
    EXPECT_EQ(b.kind, Url::kLocalFile);
    EXPECT_EQ(b.converted, 0);
}

TEST(Url, ResolvingAgainstItselfUsesTheOldText) {
    Url url;
    url.SetRelative("http://h/dir/a.qvx", nullptr, false);
    // The base is the object being written. Its old text has to be read before the new one is
    // stored, otherwise "b.qvx" would have no folder left to be joined to.
    url.SetRelative("b.qvx", &url, true);
    EXPECT_STREQ(url.Text(), "http://h/dir/b.qvx");
    EXPECT_STREQ(url.path.Text(), "/dir/b.qvx");
}

// GetHostText and GetPathText hand out a text that the caller releases with FreeText, or null when
// there is nothing to give. A local file has an empty host, hence the null.
TEST(Url, HostAndPathTextsAreNullWhenEmpty) {
    Url url;
    url.SetRelative("file:///a", nullptr, false);
    EXPECT_EQ(url.GetHostText(9), nullptr);
    char* p = url.GetPathText(9);
    // Stops the test on null before the text is compared and released.
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "/a");
    FreeText(p);
}

TEST(Url, CodePageConversionRoundTrips) {
    Url url;
    url.SetRelative("http://h/caf\xc3\xa9", nullptr, false);
    // The two UTF-8 bytes C3 A9 become the single byte E9. Called with false, the conversion
    // leaves converted at 0.
    url.ToSystemCodePage(false);
    EXPECT_STREQ(url.path.Text(), "/caf\xe9");
    EXPECT_EQ(url.converted, 0);
    // Converts path and full text together, so they stay in step, and the argument true leaves
    // converted at 1.
    url.ToUtf8(true);
    EXPECT_STREQ(url.path.Text(), "/caf\xc3\xa9");
    EXPECT_STREQ(url.Text(), "http://h/caf\xc3\xa9");
    EXPECT_EQ(url.converted, 1);
    // A later file version asks for the system code page form of a non-ASCII path.
    char* path = url.GetPathText(9);
    EXPECT_STREQ(path, "/caf\xe9");
    FreeText(path);
}

// One resolution. A null base means that none is passed at all, which is not the same as passing
// an empty Url.
struct ResolveCase {
    const char* base;
    const char* relative;
    const char* result;
};

void PrintTo(const ResolveCase& c, std::ostream* out) {
    *out << '"' << c.relative << "\" against \"" << (c.base ? c.base : "(none)") << '"';
}

class UrlResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(UrlResolve, AgainstTheBase) {
    const ResolveCase& c = GetParam();
    Url base;
    if (c.base) base.SetRelative(c.base, nullptr, false);
    Url url;
    url.SetRelative(c.relative, c.base ? &base : nullptr, true);
    EXPECT_STREQ(url.Text(), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlResolve,
    ::testing::Values(ResolveCase{"http://H/dir/a.qvx?q", "b.qvx", "http://H/dir/b.qvx"},
                      ResolveCase{"http://H/dir/a.qvx?q", "../b.qvx", "http://H/b.qvx"},
                      // Never above the host.
                      ResolveCase{"http://H/dir/a.qvx?q", "../../b.qvx", "http://H/b.qvx"},
                      ResolveCase{"http://H/dir/a.qvx?q", "/b.qvx", "http://H/b.qvx"},
                      ResolveCase{"http://H/dir/a.qvx", "ftp://x/y", "ftp://x/y"},
                      ResolveCase{"http://H/dir/a.qvx", "b.qvx?x=1", "http://H/dir/b.qvx?x=1"},
                      ResolveCase{"http://H/a/b/c/d.qvx", "../../e.qvx", "http://H/a/e.qvx"},
                      // A base that ends with its host gains the root slash.
                      ResolveCase{"http://H", "b.qvx", "http://H/b.qvx"},
                      ResolveCase{"http://H", "/b.qvx", "http://H/b.qvx"},
                      ResolveCase{"http://H/dir/", "sub/b.qvx", "http://H/dir/sub/b.qvx"},
                      ResolveCase{"file:///movies/a.qvx", "b.qvx", "file:///movies/b.qvx"},
                      ResolveCase{"file:///movies/a.qvx", "../b.qvx", "file:///b.qvx"},
                      ResolveCase{"http://H/a.qvx", "\\\\srv\\x", "\\\\srv\\x"},
                      // A base that names no place is joined with a slash.
                      ResolveCase{"dir", "b.qvx", "dir/b.qvx"},
                      ResolveCase{"dir", "sub/", "dirsub/"},
                      ResolveCase{nullptr, "b.qvx", "b.qvx"}));

// A path, the escape mode given to MakeFileUrl, and the URL text expected from it.
struct FileUrlCase {
    const char* path;
    int mode;
    const char* url;
};

// Mode 1 escapes characters such as a blank (%20) and a hyphen (%2D) but leaves slashes and
// non-ASCII bytes alone; mode 0 escapes nothing in its row. A relative path gets a slash so that
// it follows the empty authority. A text that already has a scheme comes back unchanged, even with
// a blank in it.
TEST(MakeFileUrl, EscapesByMode) {
    const FileUrlCase cases[] = {
        {"/movies/a.qvx", 1, "file:///movies/a.qvx"},
        {"/movies/a b-c.qvx", 1, "file:///movies/a%20b%2Dc.qvx"},
        {"/movies/a b.qvx", 0, "file:///movies/a b.qvx"},
        {"/caf\xc3\xa9", 1, "file:///caf\xc3\xa9"},
        {"//server/share/a", 1, "file:////server/share/a"},
        {"rel/a.qvx", 1, "file:///rel/a.qvx"},
        {"http://h/a b", 1, "http://h/a b"},
        {"FILE:///x", 1, "FILE:///x"},
        {"mhtml:x", 1, "mhtml:x"},
    };
    for (const FileUrlCase& c : cases) {
        StringBuffer out;
        MakeFileUrl(c.path, out, c.mode);
        EXPECT_STREQ(out.Text(), c.url) << c.path;
    }
}

// Escaping and parsing must undo each other. In "100% sure" the percent sign is followed by a
// blank and an "s", which is a broken escape; written as it stands, it would make the parser cut
// the path there, so the percent sign has to be escaped too.
TEST(MakeFileUrl, PathRoundTripsThroughTheParser) {
    const char* paths[] = {"/movies/a b.qvx", "/x/100% sure#1?.qvx", "/a;b=c&d"};
    for (const char* path : paths) {
        Url url;
        url.SetFromPath(path, 1);
        EXPECT_EQ(url.kind, Url::kLocalFile);
        EXPECT_STREQ(url.path.Text(), path);
        EXPECT_TRUE(url.host.IsEmpty());
    }
}

// Lowering and decoding are separate switches, so "%20" survives unless decode is set. A closing
// slash is dropped except where it is the whole path.
TEST(ToCanonicalLocalPath, DropsAuthorityAndTrailingSlash) {
    struct Case {
        const char* text;
        bool lower;
        bool decode;
        const char* result;
    } cases[] = {
        {"file:///Movies/A.qvx", false, false, "/Movies/A.qvx"},
        {"file:///Movies/A.qvx", true, false, "/movies/a.qvx"},
        {"file://localhost/Movies/", false, false, "/Movies"},
        {"file:///a%20b", false, true, "/a b"},
        {"file:///a%20b", false, false, "/a%20b"},
        {"/Plain/Path/", true, false, "/plain/path"},
        {"/", false, false, "/"},
    };
    for (const Case& c : cases) {
        StringBuffer out;
        EXPECT_TRUE(ToCanonicalLocalPath(c.text, out, c.lower, c.decode)) << c.text;
        EXPECT_STREQ(out.Text(), c.result) << c.text;
    }
    StringBuffer out;
    // An empty text gives no path and is reported as a failure, while "/" succeeds.
    EXPECT_FALSE(ToCanonicalLocalPath("", out, false, false));
}

// Both letter cases of %2e and %2f are decoded. Other escapes stay as written, and so does the
// cut-off "%2" at the end.
TEST(DecodeDotAndSlashEscapes, OnlyDotsAndSlashes) {
    StringBuffer out;
    DecodeDotAndSlashEscapes("a%2e%2E%2f%2Fb%20%2", out);
    EXPECT_STREQ(out.Text(), "a..//b%20%2");
}

// The answer follows the depth as the segments are read: a name adds one, ".." takes one away, "."
// changes nothing, and going below zero means climbing. "a/../../b" runs 1, 0, -1 and climbs;
// "a/..b/../.." runs 1, 2, 1, 0 and doesn't, since "..b" and "..." are ordinary names. The dots
// may also be written as %2e, %u002e or %c0%ae, and backslashes separate segments like slashes.
TEST(PathClimbsAboveRoot, DotSegmentsInEveryForm) {
    struct Case {
        const char* text;
        // Decides whether "?" ends the path. For "a?/../.." the scan stops at once when this is
        // true; when false, "a?" counts as a name and the two ".." then climb above the root.
        bool stopAtQuery;
        bool climbs;
    } cases[] = {
        {"a/../b", true, false},
        {"../b", true, true},
        {"a/../../b", true, true},
        {"a/./../b", true, false},
        {"./../b", true, true},
        {"a/%2e%2e/%2E%2E/b", true, true},
        {"a/%u002e%u002e/..", true, true},
        {"a/%c0%ae%c0%ae/x/..", true, false},
        {"a/%C0%AE%c0%ae/%c0%ae%c0%ae", true, true},
        {"a\\..\\..\\b", true, true},
        {"...", true, false},
        {"a/..b/../..", true, false},
        {"http://h/../x", true, true},
        {"http://h/a/../x", true, false},
        // The host is not a segment of the path.
        {"http://../x", true, false},
        {"a?/../..", true, false},
        {"a?/../..", false, true},
        {"", true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathClimbsAboveRoot(c.text, c.stopAtQuery), c.climbs) << c.text;
}

TEST(NormalizeUrlPath, RemovesDotSegmentsAfterTheHost) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"http://h/a/./b/../c", "http://h/a/c"},
        {"http://h/../../x", "http://h/x"},
        {"http://h/a/b/..", "http://h/a/"},
        {"http://h/a/?x=/../y", "http://h/a/?x=/../y"},
        {"http://h/a/../b?q=1", "http://h/b?q=1"},
        {"http://h", "http://h"},
    };
    for (const Case& c : cases) {
        StringBuffer out;
        EXPECT_TRUE(NormalizeUrlPath(c.text, out)) << c.text;
        EXPECT_STREQ(out.Text(), c.result) << c.text;
    }
    StringBuffer out;
    // Without a scheme there is no host to start from, so the call fails.
    EXPECT_FALSE(NormalizeUrlPath("/no/scheme", out));
}

TEST(NormalizeUrlPath, FailsPastNinetyNineSegments) {
    auto withSegments = [](int count) {
        std::string text = "http://h";  // the host is the first segment
        // Starts at 1 because the host already counts as a segment: withSegments(99) is the host
        // and 98 times "/s".
        for (int i = 1; i < count; i++) text += "/s";
        return text;
    };
    StringBuffer out;
    EXPECT_TRUE(NormalizeUrlPath(withSegments(99).c_str(), out));
    EXPECT_STREQ(out.Text(), withSegments(99).c_str());
    // One segment over the limit fails outright instead of cutting the text short. The buffer
    // still held the result of the call before, so the emptiness checked next shows that a failure
    // clears it.
    EXPECT_FALSE(NormalizeUrlPath(withSegments(100).c_str(), out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(IsPrivateIpv4Address, OnlyTheThreePrivateRanges) {
    struct Case {
        const char* host;
        bool isPrivate;
    } cases[] = {
        {"10.0.0.1", true},       {"10.255.255.255", true}, {"172.16.0.0", true},   {"172.31.255.1", true},
        {"172.15.0.1", false},    {"172.32.0.1", false},    {"192.168.0.1", true},  {"192.169.0.1", false},
        {"8.8.8.8", false},       {"10.0.0", false},        {"10.0.0.1.5", false},  {"10.0.0.256", false},
        {"10.0.0.0001", false},   {"10.a.0.1", false},      {"", false},            {"10.0.0.1 ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPrivateIpv4Address(c.host), c.isPrivate) << c.host;
}

}  // namespace
