// The program's argument (quotes, URLs against paths, paths made absolute) and the
// shared record it prepares.

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/OsServices.h"
#include "security/CoreGlobals.h"
#include "shell/PlayerApplication.h"
#include "shell/CommandLine.h"

namespace {

TEST(CommandLine, ArgumentLosesItsQuotes) {
    struct Case {
        std::vector<const char*> argv;
        const char* expected;
    };
    for (const Case& c : {Case{{"qvxplayer"}, ""}, Case{{"qvxplayer", "a.qvx"}, "a.qvx"},
                          Case{{"qvxplayer", "\"my movie.qvx\""}, "my movie.qvx"},
                          Case{{"qvxplayer", "\"unclosed.qvx"}, "unclosed.qvx"}, Case{{"qvxplayer", "\""}, ""},
                          Case{{"qvxplayer", "one.qvx", "two.qvx"}, "one.qvx"}}) {
        EXPECT_EQ(CommandLineArgument(int(c.argv.size()), c.argv.data()), c.expected);
    }
}

TEST(CommandLine, UrlOnlyWithASchemeOfTwoOrMoreCharacters) {
    struct Case {
        const char* text;
        bool url;
    };
    for (const Case& c : {Case{"http://example.com/a.qvx", true}, Case{"ab:/y", true}, Case{"file:///tmp/a.qvx", true},
                          Case{"svn+ssh://h/p", true}, Case{"x-y.z:rest", true}, Case{"x:/y", false},
                          Case{"c:movie.qvx", false}, Case{"/home/u/a:b.qvx", false}, Case{"a b:c", false},
                          Case{"1ab:c", false}, Case{"movie.qvx", false}, Case{":x", false}, Case{"", false}}) {
        EXPECT_EQ(IsUrlArgument(c.text), c.url) << c.text;
    }
}

TEST(CommandLine, PathsBecomeAbsoluteAndUrlsStayAsGiven) {
    OsServices os("/tmp");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct Case {
        std::string argument;
        std::string expected;
    };
    for (const Case& c : {Case{"movie.qvx", here + "/movie.qvx"}, Case{"c:movie.qvx", here + "/c:movie.qvx"},
                          Case{"/abs/m.qvx", "/abs/m.qvx"}, Case{"ab:/y", "ab:/y"},
                          Case{"http://h/a b.qvx", "http://h/a b.qvx"}, Case{"", ""}}) {
        EXPECT_EQ(MovieLocationOf(c.argument, os), c.expected) << c.argument;
    }
}

// The program keeps local movies in the local sandboxes, and no movie can change that;
// a projector leaves the choice open.
TEST(PlayerStartup, FixesLocalSandboxesUnlessAProjector) {
    for (bool projector : {false, true}) {
        SCOPED_TRACE(projector);
        CoreGlobals globals;
        LocalTrustFlags* flags = globals.GetTrustFlags();
        ASSERT_NE(flags, nullptr);
        flags->Set(0);
        PreparePlayerGlobals(globals, projector);
        EXPECT_EQ(globals.UseCount(), 1);
        EXPECT_EQ(flags->enforceLocalSandbox, projector ? 0 : 1);
        EXPECT_EQ(flags->isFixed, projector ? 0 : 1);
        flags->Set(0);
        EXPECT_EQ(flags->enforceLocalSandbox, projector ? 0 : 1);  // fixed only for the program
        globals.Release();
    }
}

}  // namespace
