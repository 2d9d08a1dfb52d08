/*
 * Checks that opening an address in the browser starts the right program with the address as a
 * single argument, whatever characters it holds. The first tests call BuildShellCommandArgs
 * directly, which turns a command template and an address into an argument list. The BrowserLaunch
 * fixture then drives WindowsMoviePlayer::LaunchBrowser, which takes the command from an in-memory
 * registry and hands the list to a launcher that only records it. The last tests use the real
 * launcher and start processes, so they wait for results by polling. Seeding has to come before a
 * launch, since a store without browser classes opens nothing.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/OsServices.h"
#include "platform/RegistryStore.h"
#include "shell/WindowsMoviePlayer.h"

namespace {

using Args = std::vector<std::string>;

// Addresses a movie could hand the browser launch to break out of its one argument.
const char* const kHostileAddresses[] = {
    "http://example.test/a b c",
    "http://example.test/\" --new-window \"file:///etc/passwd",
    "http://example.test/';rm -rf ~;'",
    "http://example.test/x;touch /tmp/qvx-pwned",
    "http://example.test/$(touch /tmp/qvx-pwned)",
    "http://example.test/`id`",
    "http://example.test/a\tb\nc",
    "http://example.test/|cat&&echo>out",
    "http://example.test/\\\"quoted\\\"",
    "http://example.test/%1%l/%20",
};

// The template is split at blanks outside quotes, and only then does the address replace %1 or %l,
// so blanks in the address can't split anything. With "browser --url=%1 -x" and "u" the parts are
// "browser", "--url=%1" and "-x", and the middle one becomes "--url=u". A template without a
// placeholder gets the address as an extra last argument; %2 is no placeholder and stays. Quotes
// group and vanish, an escaped quote is kept, and an empty pair still makes an argument.
TEST(BuildShellCommandArgs, TemplatesSplitBeforeTheAddressGoesIn) {
    struct Case {
        const char* command;
        const char* address;
        Args expected;
    };
    const Case cases[] = {
        {"xdg-open \"%1\"", "http://a.test/", {"xdg-open", "http://a.test/"}},
        {"xdg-open %1", "http://a.test/", {"xdg-open", "http://a.test/"}},
        {"browser", "http://a.test/", {"browser", "http://a.test/"}},
        {"browser -new", "http://a.test/", {"browser", "-new", "http://a.test/"}},
        {"browser --url=%1 -x", "u", {"browser", "--url=u", "-x"}},
        {"browser %l \"%1\"", "u", {"browser", "u", "u"}},
        {"\"/opt/my browser/run\" -remote \"open(%1)\"", "u", {"/opt/my browser/run", "-remote", "open(u)"}},
        {"  browser   \t -a  ", "u", {"browser", "-a", "u"}},
        {"browser \"say \\\"%1\\\"\"", "u", {"browser", "say \"u\""}},
        {"browser \"\"", "u", {"browser", "", "u"}},
        {"browser %2", "u", {"browser", "%2", "u"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildShellCommandArgs(c.command, c.address), c.expected) << c.command;
}

TEST(BuildShellCommandArgs, HostileAddressStaysOneArgumentWhateverItHolds) {
    // The four templates cover a quoted placeholder, a bare one, none at all, and one with
    // arguments on both sides.
    const char* const templates[] = {"xdg-open \"%1\"", "xdg-open %1", "xdg-open", "browser -a %1 -b"};
    for (const char* command : templates) {
        for (const char* address : kHostileAddresses) {
            const Args args = BuildShellCommandArgs(command, address);
            int holding = 0;
            // Counts the arguments equal to the whole address by content; each match adds one. A
            // split, altered or repeated address gives a count other than 1.
            for (const std::string& a : args) holding += a == address;
            EXPECT_EQ(holding, 1) << command << " / " << address;
            // Nothing of the address leaks into another argument.
            EXPECT_EQ(args.size(), BuildShellCommandArgs(command, "plain").size()) << command << " / " << address;
        }
    }
}

// An empty list means that nothing is to be started. A placeholder in the place of the program
// counts as no program, because otherwise the address itself would choose what runs.
TEST(BuildShellCommandArgs, TemplatesThatNameNoProgramRunNothing) {
    for (const char* command : {"", "   ", "\"\" %1", "%1", "\"%1\" -x", "%l"})
        EXPECT_TRUE(BuildShellCommandArgs(command, "http://a.test/").empty()) << '"' << command << '"';
}

// Records what would have been started.
class RecordingLauncher : public ProcessLauncher {
public:
    // Records the call even when it is told to fail, so a test can tell a launch that was tried
    // and failed from one that was never tried.
    bool Launch(const std::vector<std::string>& argv) override {
        launched.push_back(argv);
        return succeed;
    }
    std::vector<Args> launched;
    bool succeed = true;
};

// Gives each test its own seeded registry and a player wired to the recording launcher. Tests
// change single commands on top of that before they launch.
class BrowserLaunch : public ::testing::Test {
protected:
    BrowserLaunch() {
        player.SetProcessLauncher(&launcher);
        SeedBrowserClasses(os);
    }
    // Stores the open command of a class under the classes root, replacing a seeded one. A failed
    // ASSERT in here leaves only this helper; the calling test goes on with its failure recorded.
    void SetCommand(const std::string& className, const std::string& command) {
        ASSERT_TRUE(os.WriteRegistryString(OsServices::kClassesRoot, className + "\\shell\\open\\command", nullptr,
                                           command));
    }

    // The order of these members matters. They are built from top to bottom, so the registry
    // exists before os takes its address, and they are destroyed in reverse, so the player goes
    // before the launcher it points to.
    MemoryRegistryStore registry;
    OsServices os{"/nonexistent/qvx-browser-test", &registry};
    RecordingLauncher launcher;
    WindowsMoviePlayer player;
};

TEST_F(BrowserLaunch, WebPageOpensThroughTheSeededCommand) {
    EXPECT_TRUE(player.LaunchBrowser("http://a.test/page", nullptr, os));
    // Stops the test before the first element is read from an empty list.
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0], (Args{"xdg-open", "http://a.test/page"}));
}

// The blank in the data stays as it is, since the joined text never passes through the template
// split.
TEST_F(BrowserLaunch, DataFollowsAQuestionMarkInTheSameArgument) {
    EXPECT_TRUE(player.LaunchBrowser("http://a.test/form", "a=1&b=two words", os));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0], (Args{"xdg-open", "http://a.test/form?a=1&b=two words"}));
}

TEST_F(BrowserLaunch, HostileAddressesReachTheBrowserAsOneArgument) {
    for (const char* address : kHostileAddresses) {
        // Emptied in each round so that the size check counts the launches of this address alone.
        launcher.launched.clear();
        EXPECT_TRUE(player.LaunchBrowser(address, nullptr, os)) << address;
        ASSERT_EQ(launcher.launched.size(), 1u) << address;
        EXPECT_EQ(launcher.launched[0], (Args{"xdg-open", address}));
    }
}

// The class is chosen by the scheme at the very start, in any letter case, with the colon directly
// after it. "mailtox:" and a bare "mailto" fall through to the web page command, as does an http
// address that merely contains "mailto:". The URL is passed on in its own letter case, and
// "reader", which has no placeholder, gets it at the end.
TEST_F(BrowserLaunch, SchemesOpenThroughTheirOwnClassOnlyWhenFollowedByAColon) {
    SetCommand("mailto", "mailer --compose %1");
    SetCommand("news", "reader");
    SetCommand("telnet", "term -e %1");
    struct Case {
        const char* url;
        Args expected;
    };
    const Case cases[] = {
        {"mailto:me@a.test", {"mailer", "--compose", "mailto:me@a.test"}},
        {"MAILTO:me@a.test", {"mailer", "--compose", "MAILTO:me@a.test"}},
        {"News:comp.lang", {"reader", "News:comp.lang"}},
        {"telnet:host", {"term", "-e", "telnet:host"}},
        {"mailtox:me@a.test", {"xdg-open", "mailtox:me@a.test"}},
        {"mailto", {"xdg-open", "mailto"}},
        {"http://a.test/mailto:x", {"xdg-open", "http://a.test/mailto:x"}},
    };
    for (const Case& c : cases) {
        launcher.launched.clear();
        EXPECT_TRUE(player.LaunchBrowser(c.url, nullptr, os)) << c.url;
        ASSERT_EQ(launcher.launched.size(), 1u) << c.url;
        EXPECT_EQ(launcher.launched[0], c.expected) << c.url;
    }
}

TEST_F(BrowserLaunch, MissingClassOrCommandOrFailedStartAnswersFalse) {
    // Without a URL nothing is started, even though there is data to send.
    EXPECT_FALSE(player.LaunchBrowser(nullptr, "data", os));
    EXPECT_TRUE(launcher.launched.empty());

    // This store is never seeded, so neither the page class nor the mailto class can be found.
    MemoryRegistryStore empty;
    OsServices bare("/nonexistent/qvx-browser-test", &empty);
    EXPECT_FALSE(player.LaunchBrowser("http://a.test/", nullptr, bare));
    EXPECT_FALSE(player.LaunchBrowser("mailto:me@a.test", nullptr, bare));
    // A page class whose command is missing.
    ASSERT_TRUE(bare.WriteRegistryString(OsServices::kClassesRoot, ".htm", nullptr, "NoSuchClass"));
    // The page command is found in two steps: ".htm" names a class, and that class holds the
    // command. Here the first step succeeds and the second finds nothing.
    EXPECT_FALSE(player.LaunchBrowser("http://a.test/", nullptr, bare));
    EXPECT_TRUE(launcher.launched.empty());

    // A launcher that reports failure makes the whole call answer false. The single record shows
    // that it was tried once and not repeated.
    launcher.succeed = false;
    EXPECT_FALSE(player.LaunchBrowser("http://a.test/", nullptr, os));
    EXPECT_EQ(launcher.launched.size(), 1u);
}

TEST_F(BrowserLaunch, AddressesThatWouldBeReadAsOptionsOpenNothing) {
    // A browser would read a leading dash as the start of an option, so such an address is turned
    // away before the launcher is reached; the empty address is too.
    for (const char* url : {"--help", "-x", "--manual http://a.test/", ""})
        EXPECT_FALSE(player.LaunchBrowser(url, nullptr, os)) << url;
    EXPECT_TRUE(launcher.launched.empty());
    // A dash later in the address is ordinary.
    EXPECT_TRUE(player.LaunchBrowser("http://a.test/-x", "--y", os));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0], (Args{"xdg-open", "http://a.test/-x?--y"}));
}

TEST_F(BrowserLaunch, SeedingKeepsCommandsAlreadyStored) {
    // The fixture has already seeded the store, so these calls replace seeded values, and the
    // second seeding below must leave them alone. The custom page class is reached through ".htm",
    // which shows that this link is kept as well.
    SetCommand("mailto", "my-mailer %1");
    ASSERT_TRUE(os.WriteRegistryString(OsServices::kClassesRoot, ".htm", nullptr, "MyPages"));
    SetCommand("MyPages", "my-browser");
    SeedBrowserClasses(os);
    EXPECT_TRUE(player.LaunchBrowser("mailto:x", nullptr, os));
    EXPECT_TRUE(player.LaunchBrowser("http://a.test/", nullptr, os));
    ASSERT_EQ(launcher.launched.size(), 2u);
    EXPECT_EQ(launcher.launched[0], (Args{"my-mailer", "mailto:x"}));
    EXPECT_EQ(launcher.launched[1], (Args{"my-browser", "http://a.test/"}));
}

// The real launcher: a program that writes out the arguments it got. Were a shell to
// read the address, the command inside it would create the marker file.
TEST(BrowserLaunchProcess, RealLaunchPassesTheAddressUnreadByAnyShell) {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folderTemplate[] = "/tmp/qvx-browser-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string out = folder + "/args";
    const std::string marker = folder + "/pwned";
    // Holds three forms that a shell would act on: a command after a semicolon, a $( )
    // substitution and backquotes. Each would create the marker file, so a single check covers all
    // three.
    const std::string address = "http://a.test/x;touch " + marker + " $(touch " + marker + ") `touch " + marker + "`";

    MemoryRegistryStore registry;
    OsServices os("/nonexistent/qvx-browser-test", &registry);
    SeedBrowserClasses(os);
    // The stand-in browser is a shell script of ours; the address arrives as its $1.
    ASSERT_TRUE(os.WriteRegistryString(OsServices::kClassesRoot, "QvxWebPage\\shell\\open\\command", nullptr,
                                       "/bin/sh -c \"printf '%s|' \\\"$@\\\" > " + out + ".part && mv " + out +
                                           ".part " + out + "\" browser %1"));
    // No launcher is set on this player, so the call starts a real process.
    WindowsMoviePlayer player;
    ASSERT_TRUE(player.LaunchBrowser(address.c_str(), nullptr, os));

    std::string got;
    // The browser runs on its own after LaunchBrowser returns, so its output is polled for, with
    // up to 500 waits of 10 ms, about five seconds. The script writes to a ".part" file and
    // renames it when done, so once the file can be opened its content is complete.
    for (int i = 0; i < 500 && got.empty(); i++) {
        std::ifstream in(out);
        if (in) {
            std::stringstream s;
            s << in.rdbuf();
            got = s.str();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // printf repeats its format for each argument and so puts a bar after each one. One bar at the
    // very end therefore means one argument; an address split in two would show a bar in the
    // middle.
    EXPECT_EQ(got, address + "|");
    struct stat st;
    // stat fails when the marker doesn't exist, which is the outcome wanted.
    EXPECT_NE(stat(marker.c_str(), &st), 0) << "the address was run as a command";
    // rmdir removes only an empty folder, so the files go first. Unlinking the marker simply fails
    // when it was never made.
    unlink(out.c_str());
    unlink(marker.c_str());
    rmdir(folder.c_str());
}

// Start returns while the program is still running, so the finished child has to be collected
// later by the launcher's side; the test itself never waits for it.
TEST(BrowserLaunchProcess, AFinishedBrowserProcessIsCollected) {
    const int32_t pid = ProcessLauncher::Start({"true"});
    ASSERT_GT(pid, 0);
    // A child nobody collects stays a zombie, which still answers a null signal.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; i++) {
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH means that it is
        // gone entirely, while any other error would not prove that it was collected.
        gone = kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST(BrowserLaunchProcess, AMissingBrowserProgramIsAFailedLaunch) {
    MemoryRegistryStore registry;
    OsServices os("/nonexistent/qvx-browser-test", &registry);
    SeedBrowserClasses(os);
    ASSERT_TRUE(os.WriteRegistryString(OsServices::kClassesRoot, "QvxWebPage\\shell\\open\\command", nullptr,
                                       "qvx-no-such-browser-program %1"));
    WindowsMoviePlayer player;
    // The command is well formed and only its program can't be found, so the failure to start has
    // to travel back from the launcher to the caller.
    EXPECT_FALSE(player.LaunchBrowser("http://a.test/", nullptr, os));
    // Start reports the same failure as -1, where a successful start gives a pid above 0.
    EXPECT_EQ(ProcessLauncher::Start({"/nonexistent/qvx-browser"}), -1);
}

}  // namespace
