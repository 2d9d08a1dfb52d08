/*
 * Checks the texts, flags and small tables through which the player describes itself and deals
 * with its surroundings: the capabilities text, window targets, menu words, URLs, known names,
 * embedding modes and repaint regions. Where a player is needed, a test or a case builds its own,
 * changes a few settings, and compares the exact result. The connection tests use real loopback
 * sockets: a listener takes a free port, and a helper thread can accept on it and play one
 * exchange. That thread must be joined before the test reads what it received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "player/LocalHelperConnection.h"
#include "player/UrlStream.h"
#include "security/UrlPolicy.h"
#include "support/PlayerFixtures.h"

namespace {

TEST(Capabilities, DefaultRecordGivesTheServerText) {
    PlayerCapabilities caps;
    std::string text;
    // A null machine part adds nothing, so "&PT=" follows the version directly.
    caps.BuildServerText(nullptr, text);
    EXPECT_EQ(text,
              "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=f&V=WIN%209%2C0%2C45%2C0"
              "&PT=StandAlone&AVD=f&LFD=f&WD=f&TLS=f");
}

TEST(Capabilities, MachinePartFollowsTheVersionWithSpacesEscaped) {
    PlayerCapabilities caps;
    caps.accessibility = 1;
    caps.tlsAvailable = 1;
    caps.playerType = "PlugIn";
    std::string text;
    // The machine part is inserted between the version and "&PT=". Its space becomes %20, while
    // the comma in "en,x" stays as it is.
    caps.BuildServerText("&OS=Linux 6&L=en,x", text);
    EXPECT_NE(text.find("&ACC=t&"), std::string::npos);
    // Commas are escaped only in the version.
    EXPECT_NE(text.find("&V=WIN%209%2C0%2C45%2C0&OS=Linux%206&L=en,x&PT=PlugIn&"), std::string::npos) << text;
    // Six is the length of "&TLS=t", so this checks that the flag closes the text.
    EXPECT_EQ(text.substr(text.size() - 6), "&TLS=t");
}

TEST(Capabilities, PlayerRebuildsItsText) {
    HeadlessMoviePlayer player;
    player.globals.RebuildCapabilitiesText();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(player.globals.CapabilitiesText().rfind("A=t&SA=t&", 0), 0u);
    EXPECT_NE(player.globals.CapabilitiesText().find("&PT=StandAlone&"), std::string::npos);
}

// A platform that answers its part of the text for the version it is asked about.
class PlatformPartPlayer : public HeadlessMoviePlayer {
public:
    // The part brings its own leading "&" and has its spaces unescaped; the caller's side is
    // expected to escape them.
    void FormatPlatformCapabilities(std::string& out, int32_t) override { out = "&M=Test Maker&OS=Some OS"; }
};

TEST(Capabilities, PlayerTextCarriesThePlatformPartEscaped) {
    PlatformPartPlayer player;
    player.globals.RebuildCapabilitiesText();
    // Starting the pattern at the version's last "%2C0" proves that the platform part comes right
    // after it, and ending it at "&PT=" proves that nothing slips in behind.
    EXPECT_NE(player.globals.CapabilitiesText().find("%2C0&M=Test%20Maker&OS=Some%20OS&PT="), std::string::npos)
        << player.globals.CapabilitiesText();
}

TEST(PlayerTargets, WindowNamesAreKeptPerTargetWithoutCase) {
    HeadlessMoviePlayer player;
    std::string a, b, c;
    player.loading.GetWindowName(a, "Results");
    player.loading.GetWindowName(b, "rESULTS");
    player.loading.GetWindowName(c, "other");
    // Asking again in another case must give the first name back, so a target keeps one window
    // name for the life of the player.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The 14 characters are the 6 of "_kibra" and 8 hexadecimal digits; the search below starts at
    // index 6 to check that the digits are upper case.
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(a.rfind("_kibra", 0), 0u);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF", 6), std::string::npos);
}

TEST(PlayerTargets, WindowNameWritesBytesLowestFirst) {
    // The bytes 78, 56, 34 and 12 are written from the low end. Zero bytes are kept, so the name
    // has the same length for a small value such as 0xAB.
    EXPECT_EQ(MakeWindowName(0x12345678u), "_kibra78563412");
    EXPECT_EQ(MakeWindowName(0x000000ABu), "_kibraAB000000");
}

TEST(PlayerTargets, TextHelpers) {
    EXPECT_TRUE(IsSameWindowTarget("_SELF"));
    EXPECT_TRUE(IsSameWindowTarget("_parent"));
    EXPECT_TRUE(IsSameWindowTarget("_Top"));
    EXPECT_FALSE(IsSameWindowTarget("_blank"));
    EXPECT_FALSE(IsSameWindowTarget(nullptr));

    // In the cases that hold, a dot or underscore stands before the colon. A hyphen isn't enough
    // ("my-scheme:z"), nor is a dot that follows "?" or "=", and a slash or space before the colon
    // also gives false.
    struct {
        const char* text;
        bool expected;
    } colon[] = {{"javascript:x", false}, {"a_b:1", true},  {"x/y:z", false}, {"host.name:80", true},
                 {"mailto:", false},      {"abc", false},   {"a b:c", false}, {"?a.b:c", false},
                 {"my-scheme:z", false},  {"a=b.c:d", false}};
    for (const auto& c : colon) EXPECT_EQ(HasNonSchemeColon(c.text), c.expected) << c.text;

    EXPECT_TRUE(IsSlashPath(u"/a/b"));
    // A slash somewhere in the text isn't enough: this one and "a:/b" both contain one and are
    // still refused.
    EXPECT_FALSE(IsSlashPath(u"_level0/a.b"));
    EXPECT_FALSE(IsSlashPath(u"abc"));
    EXPECT_FALSE(IsSlashPath(u"a:/b"));
}

using MenuStates = PlayerTest;

TEST_F(MenuStates, EmptyPlayerSetsOnlyTheQualityAndPlayingWords) {
    HeadlessMoviePlayer player;
    MenuState m;
    player.view.UpdateMenuState(m);
    // Every word is compared, zeros included, so a word that becomes set without a movie fails
    // here too.
    for (int i = 0; i < MenuState::kWords; i++) {
        // Quality HIGH checks word 9; word 15 is the playing bit, which needs no movie.
        int expected = (i == 8 || i == 10 || i == 12 || i == 9 || i == 15) ? 1 : 0;
        EXPECT_EQ(m.words[i], expected) << "word " << i;
    }
}

TEST_F(MenuStates, LoadedMovieWords) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(5, 12)).c_str(), true);
    // Low quality is what turns word 9 off; the empty player above has it on at its default
    // quality.
    player.view.SetQuality(PlayerView::kQualityLow);
    player.timing.Tick(true);  // to frame 1
    MenuState m;
    player.view.UpdateMenuState(m);
    EXPECT_EQ(m.words[0], 1);
    EXPECT_EQ(m.words[1], 1);  // not zoomed, scaled
    EXPECT_EQ(m.words[4], 0);
    EXPECT_EQ(m.words[7], 0);
    EXPECT_EQ(m.words[9], 0);
    EXPECT_EQ(m.words[11], 1);
    EXPECT_EQ(m.words[14], 1);
    EXPECT_EQ(m.words[16], 1);
    EXPECT_EQ(m.words[36], 1);  // no "!#p" label
    // The menu state is a snapshot, so it has to be updated after each view change. The same
    // record is reused, which means the update must also clear words: word 1 goes from 1 to 0 here
    // while word 4 goes the other way.
    player.view.Zoom(0x8000, nullptr);
    player.view.UpdateMenuState(m);
    EXPECT_EQ(m.words[1], 0);
    EXPECT_EQ(m.words[4], 1);
    // Showing the actual size is a third state of the view: word 7 comes on, yet word 1 stays off.
    player.view.ShowActualSize();
    player.view.UpdateMenuState(m);
    EXPECT_EQ(m.words[7], 1);
    EXPECT_EQ(m.words[1], 0);
}

TEST_F(MenuStates, PrintLabelClearsWord36) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    // The label follows the first ShowFrame and so belongs to the second frame. No tick is made,
    // so the label counts before playback reaches it.
    w.ShowFrame().FrameLabel("!#p").ShowFrame().End();
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    MenuState m;
    player.view.UpdateMenuState(m);
    EXPECT_EQ(m.words[0], 1);
    EXPECT_EQ(m.words[36], 0);
}

// A listening socket on 127.0.0.1 and an ephemeral port.
struct Listener {
    // The zeroed address leaves the port at 0, which lets the system choose a free one;
    // getsockname then reads it back. If a step fails, port stays 0, and the tests assert on that
    // before they go on. Once listen succeeds, the system completes connections by itself, so a
    // client can connect though nobody calls accept.
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    // Owned by the listener; -1 means that no socket was opened and there is nothing to close.
    int fd = -1;
    int32_t port = 0;
};

TEST(KeyedConnections, RefusedUnlessTheContextIsLocal) {
    Listener l;
    ASSERT_GT(l.port, 0);
    HeadlessMoviePlayer player;
    // A listener is waiting on this port, so the refusal comes from the permission, which is left
    // at its default, and not from a missing peer.
    EXPECT_FALSE(player.registries.AddKeyedConnection(l.port));
    EXPECT_EQ(player.registries.KeyedConnectionCount(), 0);
}

TEST(KeyedConnections, AddFindRemove) {
    Listener l;
    ASSERT_GT(l.port, 0);
    HeadlessMoviePlayer player;
    player.allowLocalHelper = true;
    // The port number is also the key under which the connection is found and removed.
    ASSERT_TRUE(player.registries.AddKeyedConnection(l.port));
    EXPECT_FALSE(player.registries.AddKeyedConnection(l.port));  // a key once only
    EXPECT_EQ(player.registries.KeyedConnectionCount(), 1);
    ASSERT_NE(player.registries.FindKeyedObject(l.port), nullptr);
    EXPECT_TRUE(player.registries.FindKeyedObject(l.port)->IsConnected());
    EXPECT_TRUE(player.registries.RemoveKeyedObject(l.port));
    EXPECT_EQ(player.registries.FindKeyedObject(l.port), nullptr);
    // Removing a key that is already gone answers false and does nothing more.
    EXPECT_FALSE(player.registries.RemoveKeyedObject(l.port));
}

TEST(KeyedConnections, PortsOutsideTheRangeAreNotTried) {
    HeadlessMoviePlayer player;
    // The permission is given, so it can't be the cause of the refusals below. 1023 and 65536 lie
    // just outside 1024 to 65535.
    player.allowLocalHelper = true;
    EXPECT_FALSE(player.registries.AddKeyedConnection(1023));
    EXPECT_FALSE(player.registries.AddKeyedConnection(65536));
    EXPECT_FALSE(player.registries.AddKeyedConnection(-1));
    LocalHelperConnection c;
    EXPECT_FALSE(c.Connect("127.0.0.1", 1023));
    EXPECT_FALSE(c.Connect("127.0.0.1", 65536));
    // Another address is refused even with a port in range, and so is the name "localhost": the
    // host is expected as the literal 127.0.0.1.
    EXPECT_FALSE(c.Connect("10.0.0.1", 8080));
    EXPECT_FALSE(c.Connect("localhost", 8080));
    EXPECT_FALSE(c.IsConnected());
}

TEST(UrlStreamPaths, LocalPathsOnly) {
    EXPECT_EQ(UrlStream::LocalPathOf("/tmp/a.qvx"), "/tmp/a.qvx");
    EXPECT_EQ(UrlStream::LocalPathOf("file:///tmp/a.qvx"), "/tmp/a.qvx");
    // The scheme matches in any case, and the host may be empty or "localhost". Another host or
    // scheme gives an empty path.
    EXPECT_EQ(UrlStream::LocalPathOf("FILE://localhost/tmp/a"), "/tmp/a");
    EXPECT_EQ(UrlStream::LocalPathOf("file://otherhost/tmp/a"), "");
    EXPECT_EQ(UrlStream::LocalPathOf("http://x/a.qvx"), "");
    // A colon after a slash is part of the file name and doesn't begin a scheme.
    EXPECT_EQ(UrlStream::LocalPathOf("/home/u/a:b.qvx"), "/home/u/a:b.qvx");
    EXPECT_EQ(UrlStream::LocalPathOf("a:b"), "a:b");  // one letter is no scheme
}

}  // namespace

namespace {

struct BaseUrlCase {
    const char* base;  // null: none
    const char* text;
    const char* resolved;
    const char* againstBase;  // ResolveAgainstBase
};

TEST(BaseUrl, ResolvesAgainstTheBaseTextOrTheMovieUrl) {
    const BaseUrlCase cases[] = {
        // Without a base text: the movie's URL is the base; alone the text is parsed.
        {nullptr, "b.qvx", "http://h/dir/b.qvx", "b.qvx"},
        {nullptr, "/img/x.png", "http://h/img/x.png", "file:///img/x.png"},
        {nullptr, "ftp://x/y", "ftp://x/y", "ftp://x/y"},
        // "." names the movie's own URL.
        {".", "../b.qvx", "http://h/b.qvx", "http://h/b.qvx"},
        {"http://other/base/", "b.qvx", "http://other/base/b.qvx", "http://other/base/b.qvx"},
        {"http://other/base/index.html?x", "sub/b.qvx", "http://other/base/sub/b.qvx", "http://other/base/sub/b.qvx"},
    };
    for (const BaseUrlCase& c : cases) {
        HeadlessMoviePlayer player;
        // The movie URL as a network movie would have it.
        player.Open("http://h/dir/a.qvx?q=1", true);
        // The cases with a null base and with "." resolve against this URL, so the test stops if
        // it isn't in place.
        ASSERT_STREQ(player.loading.GetMovieUrl().Text(), "http://h/dir/a.qvx?q=1");
        player.loading.SetBaseUrlText(c.base);
        Url out;
        EXPECT_STREQ(player.loading.ResolveUrlInto(out, c.text).Text(), c.resolved) << c.text;
        // The same Url takes the second result, so each call must replace what the one before left
        // in it.
        player.loading.ResolveAgainstBase(out, c.text);
        EXPECT_STREQ(out.Text(), c.againstBase) << c.text;
    }
}

TEST(BaseUrl, ClearingTheBaseReturnsToTheMovieUrl) {
    HeadlessMoviePlayer player;
    player.Open("http://h/dir/a.qvx", true);
    player.loading.SetBaseUrlText("http://other/");
    EXPECT_TRUE(player.loading.HasBaseUrl());
    // The base was set through the loading part and is cleared through the player; both must act
    // on the same state.
    player.ClearBaseUrl();
    EXPECT_FALSE(player.loading.HasBaseUrl());
    Url out;
    player.loading.ResolveUrl(out, "b.qvx");
    EXPECT_STREQ(out.Text(), "http://h/dir/b.qvx");
    EXPECT_EQ(out.kind, Url::kHttp);
}

TEST(KnownNames, ClipEventNamesAreFoundByTheirInternedString) {
    HeadlessMoviePlayer player;
    struct Case {
        const char* text;
        int32_t index;
    } cases[] = {{"onLoad", 0}, {"onEnterFrame", 1}, {"onDragOut", 16}, {"onConstruct", 18}, {"onLoadInit", 25},
                 {"onload", -1}, {"onSoundComplete", -1}, {"", 17}};
    for (const Case& c : cases) {
        // The lookup takes an interned string, not plain text, so each case is interned first.
        // Case matters: "onLoad" has index 0 and "onload" has none.
        uint32_t value = player.interns.InternText(c.text, 9);
        EXPECT_EQ(player.knownNames.FindClipEvent(InternTable::StringOf(value)), c.index) << c.text;
    }
    EXPECT_EQ(player.knownNames.FindClipEvent(nullptr), -1);
    // The names stay interned through collections: the same string comes back.
    uint32_t before = player.knownNames.Value(KnownNames::kNamePrototype);
    player.collector.Collect();
    EXPECT_EQ(player.interns.InternText("prototype", 9), before);
    EXPECT_EQ(player.knownNames.Value(KnownNames::kNameVersion), player.interns.InternText("$version", 9));
}

}  // namespace

namespace {

TEST(EmbeddingModes, TextsOfTheScriptAccessAndNetworkingModes) {
    HeadlessMoviePlayer player;
    EXPECT_STREQ(player.loading.GetScriptAccessText(), "");
    EXPECT_STREQ(player.loading.GetNetworkingModeText(), "all");
    EXPECT_FALSE(player.loading.IsFullScreenAllowed());
    // The values 4 and -1 lie outside the named modes and read as the empty text, like mode 0.
    // Networking mode 3 below reads as "none", the same as mode 2.
    const char* const access[] = {"", "always", "never", "sameDomain", "", ""};
    const int32_t accessModes[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; i++) {
        player.loading.SetScriptAccessMode(accessModes[i]);
        EXPECT_STREQ(player.loading.GetScriptAccessText(), access[i]) << accessModes[i];
    }
    const char* const networking[] = {"all", "internal", "none", "none"};
    for (int32_t mode = 0; mode < 4; mode++) {
        player.loading.SetNetworkingMode(mode);
        EXPECT_STREQ(player.loading.GetNetworkingModeText(), networking[mode]) << mode;
    }
}

}  // namespace

namespace {

TEST(RedrawRegions, TheWindowRepaintsEachCollectedRegionOnce) {
    HeadlessMoviePlayer player;
    player.scene.AddRedrawRegion(Rect::FromPoints(10, 20, 30, 40));
    player.scene.AddRedrawRegion(Rect::FromPoints(100, 100, 150, 120));
    player.view.InvalidateRedrawRegions();
    ASSERT_EQ(player.shownRects.size(), 2u);
    std::vector<std::vector<int32_t>> shown;
    // The rectangles become plain number lists so that they can be sorted and compared; sorting
    // keeps the check free of the order in which regions are repainted.
    for (const PixelRect& r : player.shownRects) shown.push_back({r.left, r.top, r.right, r.bottom});
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::vector<int32_t>>{{10, 20, 30, 40}, {100, 100, 150, 120}}));
    // They were cleared: nothing more to repaint.
    player.view.InvalidateRedrawRegions();
    // The shown rectangles add up over calls, so a count still at 2 means the second call
    // repainted nothing.
    EXPECT_EQ(player.shownRects.size(), 2u);
}

}  // namespace

namespace {

// A helper service that answers one exchange as told.
struct HelperPeer {
    // A complete reply, no reply at all, and a reply cut off by closing before its zero byte.
    enum Mode { kReply, kSilent, kCloseMidway };
    explicit HelperPeer(Mode m) : mode(m) {
        // The thread starts in the constructor's body, when the listener and the other members it
        // uses already exist.
        thread = std::thread([this] {
            int fd = accept(listener.fd, nullptr, nullptr);
            if (fd < 0) return;
            // The request is read byte by byte up to its zero byte, which isn't stored, or until
            // the client closes.
            char c;
            while (recv(fd, &c, 1, 0) == 1 && c) received += c;
            // The length is given because the text has a zero byte inside; "ng" after it must not
            // show up in the reply. MSG_NOSIGNAL turns a send to a closed connection into an error
            // instead of a signal that would end the test process.
            if (mode == kReply) send(fd, "po\0ng", 5, MSG_NOSIGNAL);  // the zero byte ends the reply
            if (mode == kCloseMidway) send(fd, "half", 4, MSG_NOSIGNAL);
            if (mode == kSilent) {
                // Holds the connection open until the test is done with it.
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            close(fd);
        });
    }
    // Destroying a thread that is still joinable would terminate the program, so it is joined here
    // even when a test leaves early.
    ~HelperPeer() { Finish(); }
    // Lets a silent peer go and waits for it.
    void Finish() {
        done = true;
        // The check allows a second call: the test finishes the peer itself, and the destructor
        // does so again.
        if (thread.joinable()) thread.join();
    }
    Listener listener;
    Mode mode;
    // Written by the thread without a lock, so it may be read only after Finish has joined it.
    std::string received;
    // Set by the test's thread and polled by the silent peer, hence atomic.
    std::atomic<bool> done{false};
    std::thread thread;
};

TEST(KeyedConnections, ExchangeEndsAtTheZeroByteAndNeverWaitsPastItsLimit) {
    struct Case {
        HelperPeer::Mode mode;
        bool ok;
        const char* reply;
    } cases[] = {{HelperPeer::kReply, true, "po"}, {HelperPeer::kSilent, false, ""}, {HelperPeer::kCloseMidway, false, ""}};
    for (const Case& c : cases) {
        HelperPeer peer(c.mode);
        ASSERT_GT(peer.listener.port, 0);
        LocalHelperConnection connection;
        ASSERT_TRUE(connection.Connect("127.0.0.1", peer.listener.port));
        // The old text shows that a failed exchange empties the reply: neither "stale" nor the
        // partial "half" may remain.
        std::string reply = "stale";
        EXPECT_EQ(connection.Exchange("ping", 200, &reply), c.ok) << c.mode;
        EXPECT_EQ(reply, c.reply) << c.mode;
        connection.Close();
        // Joining comes before the next check, which reads what the peer's thread wrote.
        peer.Finish();
        EXPECT_EQ(peer.received, "ping") << c.mode;
    }
    // Without a connection the exchange fails as well, and it still clears the reply.
    LocalHelperConnection unconnected;
    std::string reply = "stale";
    EXPECT_FALSE(unconnected.Exchange("ping", 10, &reply));
    EXPECT_EQ(reply, "");
}

}  // namespace
