// The program's argument: quotes, URLs against paths, paths made absolute.

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/OsServices.h"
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

}  // namespace
