/*
 * Checks local trust from the bottom up: first path matching, path cleaning and the two text
 * parsers on plain strings, then the answers of CoreGlobals from real files in a temporary folder.
 * The fixture redirects the security locations into that folder before each test and ends the
 * redirection afterwards. Because CoreGlobals reads the files once per first acquisition, most
 * tests ask through a helper that acquires a new object for every question.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/SecurityLocations.h"
#include "platform/TempFolder.h"
#include "security/CoreGlobals.h"
#include "security/TrustFiles.h"

namespace {

// An entry matches at a path separator and with exact case. /movies2/a.qvx starts with the same
// characters as /movies but is not covered.
TEST(TrustFiles, AnEntryCoversItselfAndWhatLiesBelowIt) {
    TrustedPathList list;
    list.Add("/movies");
    struct {
        const char* path;
        bool covered;
    } const cases[] = {
        {"/movies", true}, {"/movies/a.qvx", true}, {"/movies/sub/b.qvx", true},
        {"/movies2/a.qvx", false}, {"/Movies/a.qvx", false}, {"/movie", false}, {"/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(list.Covers(c.path), c.covered) << c.path;
}

// Dot segments are resolved and cannot climb above the root, so /../../no becomes /no. Whatever
// reduces to the root itself is refused, since as an entry it would cover the whole disk.
TEST(TrustFiles, CanonicalPathsOfEntriesAndQuestions) {
    struct {
        const char* text;
        const char* canonical;  // null: refused
    } const cases[] = {
        {"/no/such/place/a.qvx", "/no/such/place/a.qvx"},
        {"file:///no/such/a%20b.qvx", "/no/such/a b.qvx"},
        {"file://localhost/no/such/a.qvx", "/no/such/a.qvx"},
        {"/no/such/./x/../a.qvx", "/no/such/a.qvx"},
        {"/no/such/", "/no/such"},
        {"/../../no", "/no"},
        {"/", nullptr},
        {"/..", nullptr},
        {"file:///", nullptr},
        {"relative/a.qvx", nullptr},
        {"", nullptr},
        {"http://host/a.qvx", nullptr},
    };
    for (const auto& c : cases) {
        std::string out;
        bool ok = CanonicalTrustPath(c.text, &out);
        EXPECT_EQ(ok, c.canonical != nullptr) << c.text;
        if (c.canonical) {
            EXPECT_EQ(out, c.canonical) << c.text;
        }
    }
}

TEST(TrustFiles, ListLinesCommentsAndBlanks) {
    TrustedPathList list;
    // Of these lines two survive: the spaces around the first path and the trailing comment on the
    // second are cut, while comments, blanks, the root and the relative path add nothing.
    list.AddListText("# the studio's movies\r\n  /no/such/studio  \n\n/no/such/b # and b\n#/no/such/c\n/\nrel\n");
    ASSERT_EQ(list.Paths().size(), 2u);
    EXPECT_TRUE(list.Covers("/no/such/studio/x.qvx"));
    EXPECT_TRUE(list.Covers("/no/such/b"));
    EXPECT_FALSE(list.Covers("/no/such/c"));
    EXPECT_FALSE(list.Covers("/etc/passwd"));  // the "/" line trusts nothing
}

// Key and value ignore case and allow spaces around the equals sign, but the sign itself is
// required.
TEST(TrustFiles, AuthorPromptMode) {
    struct {
        const char* text;
        bool author;
    } const cases[] = {
        {"LocalSecurityPrompt=Author\n", true},
        {"localsecurityprompt  =  author\n", true},
        {"# LocalSecurityPrompt=Author\n", false},
        {"LocalSecurityPrompt=User\n", false},
        {"LocalSecurityPrompt Author\n", false},
        {"other=1\r\n\tLocalSecurityPrompt=Author", true},  // indented, as keys of the configuration may be
        {"my LocalSecurityPrompt=Author", false},           // the line must begin with the key
        {"x\nLocalSecurityPrompt=Author # always", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseAuthorPromptMode(c.text), c.author) << c.text;
}

// Trust as the core globals answer it, from folders a test names.
class TrustFolders : public ::testing::Test {
protected:
    void SetUp() override {
        SecurityLocations where{root.Path() + "/etc", root.Path() + "/data"};
        // Has to be in place before a test acquires the globals, which look for their files there.
        OverrideSecurityLocations(&where);
        movies = root.Path() + "/movies";
        root.WriteFile("movies/a.qvx", "x");
        root.WriteFile("movies2/a.qvx", "x");
        root.WriteFile("elsewhere/c.qvx", "x");
    }
    // Ends the redirection, so later tests in this process do not look into this test's folder.
    void TearDown() override { OverrideSecurityLocations(nullptr); }
    void WriteAdminList(const std::string& name, const std::string& text) {
        root.WriteFile("etc/Tarnovel/Kibra/KibraPlayerTrust/" + name, text);
    }
    void WriteUserList(const std::string& name, const std::string& text) {
        root.WriteFile("data/qvxplayer/#Security/KibraPlayerTrust/" + name, text);
    }
    // An empty config writes nothing, but it does not remove a file that an earlier call in the
    // same test wrote.
    int32_t Trust(const std::string& config, const std::string& url) {
        if (!config.empty()) root.WriteFile("etc/Tarnovel/Kibra/qpt.cfg", config);
        // A new object per question, so lists written between two calls are taken into account.
        CoreGlobals globals;
        globals.Acquire();
        int32_t answer = globals.IsTrustedLocalPath(url.c_str());
        globals.Release();
        return answer;
    }
    TempFolder root;
    std::string movies;
};

TEST_F(TrustFolders, AdminEntriesTrustTheirFolder) {
    WriteAdminList("studio.cfg", movies + "\n");
    EXPECT_EQ(Trust("", movies + "/a.qvx"), CoreGlobals::kTrustedLocalPath);
    EXPECT_EQ(Trust("", "file://" + movies + "/a.qvx"), CoreGlobals::kTrustedLocalPath);
    EXPECT_EQ(Trust("", root.Path() + "/movies2/a.qvx"), 0);
    // The target file exists, so the 0 comes from where the path leads and not from a missing
    // file. The next line hides the same climb behind escaped dots.
    EXPECT_EQ(Trust("", movies + "/../elsewhere/c.qvx"), 0);
    EXPECT_EQ(Trust("", "file://" + movies + "/%2e%2e/elsewhere/c.qvx"), 0);
}

TEST_F(TrustFolders, LinksAreResolvedOnBothSides) {
    // An entry through a link trusts where the link leads; a question through a link is
    // answered for where it leads.
    ASSERT_EQ(symlink(movies.c_str(), (root.Path() + "/shortcut").c_str()), 0);
    // Puts a way out inside the trusted folder: movies/escape/c.qvx lies below movies by name but
    // leads to elsewhere, so it must not be trusted.
    ASSERT_EQ(symlink((root.Path() + "/elsewhere").c_str(), (movies + "/escape").c_str()), 0);
    WriteAdminList("studio.cfg", root.Path() + "/shortcut\n");
    EXPECT_EQ(Trust("", movies + "/a.qvx"), CoreGlobals::kTrustedLocalPath);
    EXPECT_EQ(Trust("", root.Path() + "/shortcut/a.qvx"), CoreGlobals::kTrustedLocalPath);
    EXPECT_EQ(Trust("", movies + "/escape/c.qvx"), 0);
}

TEST_F(TrustFolders, UserEntriesCountUnlessTheAdministratorForbids) {
    WriteUserList("mine.cfg", movies + "\n");
    EXPECT_EQ(Trust("", movies + "/a.qvx"), CoreGlobals::kTrustedLocalPath);
    EXPECT_EQ(Trust("AllowUserLocalTrust=false\n", movies + "/a.qvx"), 0);
    // The configuration still forbids user trust, so the answer can change only through this
    // administrator entry for the same folder.
    WriteAdminList("studio.cfg", movies + "\n");
    EXPECT_EQ(Trust("AllowUserLocalTrust=false\n", movies + "/a.qvx"), CoreGlobals::kTrustedLocalPath);
}

TEST_F(TrustFolders, EveryListFileCountsInAnyEncoding) {
    std::string second = root.Path() + "/elsewhere";
    std::string utf16 = "\xFF\xFE";
    // Builds UTF-16 little endian by hand after the byte order mark, adding a zero byte to each
    // character. This holds only while the temporary path is plain ASCII.
    for (char c : second + "\r\n") utf16 += c, utf16 += '\0';
    WriteAdminList("a.cfg", movies + "\n");
    WriteAdminList("b.cfg", utf16);
    EXPECT_EQ(Trust("", movies + "/a.qvx"), CoreGlobals::kTrustedLocalPath);
    EXPECT_EQ(Trust("", second + "/c.qvx"), CoreGlobals::kTrustedLocalPath);
    // The path part equals a trusted file, but an http URL is never a local path.
    EXPECT_EQ(Trust("", "http://host" + movies + "/a.qvx"), 0);
    EXPECT_EQ(Trust("", ""), 0);
}

TEST_F(TrustFolders, TheFilesAreReadOnceAndTheAuthorModeComesFromThem) {
    root.WriteFile("etc/Tarnovel/Kibra/KibraAuthor.cfg", "LocalSecurityPrompt = Author\n");
    CoreGlobals globals;
    globals.Acquire();
    EXPECT_TRUE(globals.IsAuthorPromptMode());
    // This first question loads the lists, which are still empty, and that result is kept until
    // the release.
    EXPECT_EQ(globals.IsTrustedLocalPath((movies + "/a.qvx").c_str()), 0);
    WriteAdminList("late.cfg", movies + "\n");  // after the first question: not read
    EXPECT_EQ(globals.IsTrustedLocalPath((movies + "/a.qvx").c_str()), 0);
    globals.Release();
    globals.Acquire();  // a new first acquisition reads them again
    EXPECT_EQ(globals.IsTrustedLocalPath((movies + "/a.qvx").c_str()), CoreGlobals::kTrustedLocalPath);
    globals.Release();
}

}  // namespace
