// The program's argument (quotes, URLs against paths, paths made absolute) and the
// shared record it prepares.

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/OsServices.h"
#include "security/CoreGlobals.h"
#include "shell/PlayerApplication.h"
#include "shell/CommandLine.h"

namespace {

// Checks how the player turns its command line into something to open, and how it prepares the
// shared trust flags before a movie runs. The first three tests are tables of cases: one parses
// whole argument lists into an action and a text, one tells URLs from paths, and one turns the
// movie argument into a location, where that URL test decides what is left as given. The last test
// builds a fresh record for each combination and needs no window or movie.
TEST(CommandLine, OneMovieAndTheUsualOptions) {
    using R = CommandLineRequest;
    struct Case {
        std::vector<const char*> arguments;  // after the program name
        R::Action action;
        const char* text;  // the movie, or a part of the message
    };
    // Help wins even after a movie name, and the movie is then dropped from the text. A lone "-"
    // is a movie, and "--" ends the options, so the "--help" after it is a file name. An opening
    // quote is removed even when no closing one follows.
    const Case kCases[] = {
        {{}, R::kPlay, ""},
        {{"a.qvx"}, R::kPlay, "a.qvx"},
        {{"\"my movie.qvx\""}, R::kPlay, "my movie.qvx"},
        {{"\"unclosed.qvx"}, R::kPlay, "unclosed.qvx"},
        {{"\""}, R::kPlay, ""},
        {{"-"}, R::kPlay, "-"},
        {{"--help"}, R::kShowHelp, ""},
        {{"-h"}, R::kShowHelp, ""},
        {{"a.qvx", "--help"}, R::kShowHelp, ""},
        {{"--version"}, R::kShowVersion, ""},
        {{"--bogus"}, R::kRefuse, "unknown option '--bogus'"},
        {{"-x", "a.qvx"}, R::kRefuse, "unknown option '-x'"},
        {{"--help=x"}, R::kRefuse, "unknown option '--help=x'"},
        {{"one.qvx", "two.qvx"}, R::kRefuse, "'two.qvx' is one argument too many"},
        {{"--", "-dash.qvx"}, R::kPlay, "-dash.qvx"},
        {{"--", "--help"}, R::kPlay, "--help"},
        {{"--", "a.qvx", "b.qvx"}, R::kRefuse, "'b.qvx' is one argument too many"},
    };
    for (const Case& c : kCases) {
        std::vector<const char*> argv = {"qvxplayer"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The count includes the program name, so an empty case passes 1. The array has no closing
        // null pointer, so the count alone bounds it.
        const R request = ParseCommandLine(int(argv.size()), argv.data());
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(request.action, c.action);
        if (c.action == R::kRefuse) {
            EXPECT_NE(request.text.find(c.text), std::string::npos) << request.text;
            EXPECT_NE(request.text.find("--help"), std::string::npos) << "points to the help";
        } else {
            EXPECT_EQ(request.text, c.text);
        }
    }
}

TEST(CommandLine, UrlOnlyWithASchemeOfTwoOrMoreCharacters) {
    struct Case {
        const char* text;
        bool url;
    };
    // A colon is not enough: "x:/y" has a one-character scheme, "1ab:c" starts with a digit, and
    // in "/home/u/a:b.qvx" a slash comes before the colon. "ab:/y" passes without a double slash.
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
    // Stops here on failure, since cwd would hold no usable string.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct Case {
        std::string argument;
        std::string expected;
    };
    // "c:movie.qvx" is no URL, so it is joined to the current directory like any file name. An
    // empty argument stays empty and does not become the directory itself.
    for (const Case& c : {Case{"movie.qvx", here + "/movie.qvx"}, Case{"c:movie.qvx", here + "/c:movie.qvx"},
                          Case{"/abs/m.qvx", "/abs/m.qvx"}, Case{"ab:/y", "ab:/y"},
                          Case{"http://h/a b.qvx", "http://h/a b.qvx"}, Case{"", ""}}) {
        EXPECT_EQ(MovieLocationOf(c.argument, os), c.expected) << c.argument;
    }
}

// The program keeps local movies in the local sandboxes, and no movie can change that;
// a projector leaves the choice open.
TEST(PlayerStartup, FixesLocalSandboxesUnlessAProjector) {
    for (bool projector : {false, true})
    for (bool setBefore : {false, true}) {
        SCOPED_TRACE(testing::Message() << "projector " << projector << ", set before " << setBefore);
        CoreGlobals globals;
        LocalTrustFlags* flags = globals.GetTrustFlags();
        ASSERT_NE(flags, nullptr);
        // An earlier Set(0) must not keep the program from ending with 1.
        if (setBefore) flags->Set(0);
        PreparePlayerGlobals(globals, projector);
        // Preparing leaves exactly one use of the record, which the Release below gives back.
        EXPECT_EQ(globals.UseCount(), 1);
        EXPECT_EQ(flags->enforceLocalSandbox, projector ? 0 : 1);
        EXPECT_EQ(flags->isFixed, projector ? 0 : 1);
        flags->Set(0);
        EXPECT_EQ(flags->enforceLocalSandbox, projector ? 0 : 1);  // fixed only for the program
        globals.Release();
    }
}

}  // namespace
