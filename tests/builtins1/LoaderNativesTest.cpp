// The loader classes as scripts use them: the requests the variable loader and the clip
// loader queue, and their events once local files load through the loaders.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "ScriptSnippets.h"
#include "asm-lib/ActionAssembler.h"
#include "builtins1/LoaderNatives.h"
#include "foundation/TextHelpers.h"
#include "player/LoadRequest.h"
#include "player/NativeCall.h"
#include "support/BitmapWriter.h"
#include "support/HolderMovie.h"
#include "support/PlayerFixtures.h"

namespace {

using namespace snippets;

// Keeps what the queued requests asked for, or lets the player carry them out.
class LoaderTestPlayer : public HeadlessMoviePlayer {
public:
    // Holds copies of the request's texts, so an entry stays valid after the player has disposed
    // of the LoadRequest it came from.
    struct Request {
        std::string url, target, body, headers;
        uint32_t flags;
        bool toObject;
        bool clipLoader;
        // Compares member by member, which lets a whole vector of requests be checked with one
        // EXPECT_EQ.
        bool operator==(const Request&) const = default;
        // GoogleTest finds this friend by argument lookup and uses it to print a mismatch as
        // readable fields instead of raw bytes.
        friend void PrintTo(const Request& r, std::ostream* os) {
            *os << "{" << r.url << " | " << r.target << " | " << r.body << " | " << r.headers << " | " << r.flags
                << (r.toObject ? " object" : "") << (r.clipLoader ? " clip loader" : "") << "}";
        }
    };
    // While intercept is set the request ends here: nothing is fetched and no load event follows,
    // so a test sees just what the script's call itself did.
    void HandleLoadRequest(LoadRequest& request) override {
        if (!intercept) {
            HeadlessMoviePlayer::HandleLoadRequest(request);
            return;
        }
        // The body is copied by its length, not up to a zero byte. No post data and an empty post
        // both become "", and the flags tell the two apart.
        const std::string body = request.PostData() ? std::string(reinterpret_cast<const char*>(request.PostData()),
                                                                  size_t(request.PostLength()))
                                                    : std::string();
        // Null texts become "" because building a std::string from a null pointer is undefined.
        // The loader pointer is tested before AsClipLoad for requests that come without a loader.
        requests.push_back({request.Url() ? request.Url() : "", request.Target() ? request.Target() : "", body,
                            request.Headers() ? request.Headers() : "", request.fields.flags,
                            request.TargetObject() != nullptr,
                            request.fields.loader && request.fields.loader->AsClipLoad()});
    }
    // Tests that need real loads and their events must clear this before they open the movie.
    bool intercept = true;
    std::vector<Request> requests;
};

// Fixture whose player, clock and traces last for one test. A test that runs several scripts
// shares them between its cases and has to clear the traces itself.
class LoaderNatives : public PlayerTest {
protected:
    // Binary mode keeps picture and movie bytes unchanged. The stream closes on return, so the
    // file is complete before a script asks for it.
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out << bytes;
    }
    // Runs the script as the first frame of a movie with a clip "holder", then lets the
    // player work for a while.
    std::vector<std::string> Run(const std::string& script, int version = 9, uint32_t ms = 400) {
        // Stop is appended directly, so a script that is not empty must end with a line break. It
        // also holds the movie on this frame, so the script is not run again.
        MovieWriter w = HolderMovie(version, script + "Stop\n");
        // The counter gives each run a file of its own: main1.qvx, then main2.qvx.
        player.Open(WriteMovie(w, "main" + std::to_string(++runs) + ".qvx").c_str(), true);
        player.RunActions(0);
        player.RunFor(clock, ms);
        // Returns what has been traced since the last clear, not just this run's part.
        return player.traces;
    }
    // A script, what it traces and the requests it queues.
    struct RequestCase {
        const char* name;
        std::string script;
        std::vector<std::string> traces;
        std::vector<LoaderTestPlayer::Request> requests;
    };
    // Plays each case in a new movie on the same player. The intercepting player must be left on,
    // or the requests would be carried out instead of recorded.
    void ExpectRequests(const std::vector<RequestCase>& cases) {
        for (const RequestCase& c : cases) {
            SCOPED_TRACE(c.name);
            player.traces.clear();
            player.requests.clear();
            EXPECT_EQ(Run(c.script), c.traces);
            // Compares count and order too, so a case with an empty list proves that the refused
            // call queued nothing.
            EXPECT_EQ(player.requests, c.requests);
        }
    }

    LoaderTestPlayer player;
    int runs = 0;
};

// Leaves the new object in register 1, where SetX and the handler snippets expect to find it.
const std::string kNewLoadVars = New("LoadVars") + Store(1);
// The value is assembler source, so a text needs quotes of its own: "\"a b\"" gives the line Push
// "x" "a b".
std::string SetX(const std::string& value) { return Reg(1) + "Push \"x\" " + value + "\nSetMember\n"; }

// The expected flags add up from the form of the call: the GET cases contain 0x01 and the posts
// 0x02, those without a window add 0x40, and those that load into an object add 0x80. A posting
// sendAndLoad is therefore 0x80 + 0x40 + 0x02 = 0xC2, and a plain load 0xC0.
TEST_F(LoaderNatives, TheVariableLoaderQueuesItsRequestsInTheirForms) {
    // The type expected for a post when the script sets none, or sets one that is ignored.
    const std::string kForm = "application/x-www-form-urlencoded";
    // The space in the value shows the form encoding: x is sent as x=a+b, in the URL for GET and
    // in the body for a post.
    const std::string vars = kNewLoadVars + SetX("\"a b\"");
    // The headers text starts with the bare content type, followed by "Name: value" lines. In the
    // four-pair case Content-Type replaces that first part, Host is dropped, and x-a matches X-A
    // without regard to case: the first spelling stays with the last value, giving "X-A: 2". In
    // the odd case X-B falls out because 7 is not a text, and X-D because it has no partner.
    ExpectRequests({
        {"a load sends no variables", vars + Call(Reg(1), "load", "\"data.txt\"") + kTrace, {"true"},
         {{"data.txt", "", "", "", 0xC0, true, false}}},
        {"a load needs a URL", vars + Call(Reg(1), "load") + kTrace, {"false"}, {}},
        {"GET adds a second question mark", vars + Call(Reg(1), "send", "\"http://h/p?q=1\" \"_blank\" \"get\"") + kTrace,
         {"true"}, {{"http://h/p?q=1?x=a+b", "_blank", "", "", 0x01, false, false}}},
        {"any other method posts", vars + Call(Reg(1), "send", "\"http://h/p\" \"w\" \"PUT\"") + kTrace, {"true"},
         {{"http://h/p", "w", "x=a+b", kForm, 0x02, false, false}}},
        {"a send without a window stays in the player", vars + Call(Reg(1), "send", "\"http://h/p\"") + kTrace,
         {"true"}, {{"http://h/p", "", "x=a+b", kForm, 0x42, false, false}}},
        {"a null window stays in the player", vars + Call(Reg(1), "send", "\"http://h/p\" null") + kTrace, {"true"},
         {{"http://h/p", "", "x=a+b", kForm, 0x42, false, false}}},
        {"send and load", vars + New("LoadVars") + Store(2) + Call(Reg(1), "sendAndLoad", "\"u\" r2 \"GET\"") + kTrace,
         {"true"}, {{"u?x=a+b", "", "", "", 0xC1, true, false}}},
        {"send and load posts", vars + New("LoadVars") + Store(2) + Call(Reg(1), "sendAndLoad", "\"u\" r2") + kTrace,
         {"true"}, {{"u", "", "x=a+b", kForm, 0xC2, true, false}}},
        {"send and load needs an object", vars + Call(Reg(1), "sendAndLoad", "\"u\" 5") + kTrace, {"false"}, {}},
        // The content type is a variable like any other: it is sent too.
        {"the content type", vars + Reg(1) + "Push \"contentType\" \"text/plain\"\nSetMember\n" +
                                 Call(Reg(1), "send", "\"u\" \"w\"") + kTrace,
         {"true"}, {{"u", "w", "x=a+b&contentType=text%2Fplain", "text/plain", 0x02, false, false}}},
        {"a content type with a tab is ignored", vars + Reg(1) + "Push \"contentType\" \"text/\\tplain\"\nSetMember\n" +
                                                     Call(Reg(1), "send", "\"u\" \"w\"") + kTrace,
         {"true"}, {{"u", "w", "x=a+b&contentType=text%2F%09plain", kForm, 0x02, false, false}}},
        {"four custom header pairs",
         vars + Reg(1) + "Push \"_customHeaders\"\n" +
             Array("\"X-A\" \"1\" \"x-a\" \"2\" \"Host\" \"h\" \"Content-Type\" \"text/xml\"") + "SetMember\n" +
             Call(Reg(1), "send", "\"u\" \"w\"") + kTrace,
         {"true"}, {{"u", "w", "x=a+b", "text/xml\r\nX-A: 2", 0x02, false, false}}},
        {"an odd last element and pairs that are not texts",
         vars + Reg(1) + "Push \"_customHeaders\"\n" + Array("\"X-B\" 7 \"X-C\" \"c\" \"X-D\"") + "SetMember\n" +
             Call(Reg(1), "send", "\"u\" \"w\"") + kTrace,
         {"true"}, {{"u", "w", "x=a+b", kForm + "\r\nX-C: c", 0x02, false, false}}},
    });
}

// The request is intercepted and never finishes, so the three values are those that the load call
// sets at once.
TEST_F(LoaderNatives, ALoadResetsTheCountsOfItsTarget) {
    // Setting "loaded" to true first makes the traced false prove that load reset it.
    const std::string script = kNewLoadVars + Reg(1) + "Push \"loaded\" true\nSetMember\n" +
                               Call(Reg(1), "load", "\"data.txt\"") + "Pop\n" + Reg(1) + Member("loaded") + kTrace +
                               Call(Reg(1), "getBytesLoaded") + kTrace + Call(Reg(1), "getBytesTotal") + kTrace;
    EXPECT_EQ(Run(script), (std::vector<std::string>{"false", "0", "undefined"}));
}

TEST_F(LoaderNatives, DecodeAndTheTextForm) {
    const std::string script = kNewLoadVars + Call(Reg(1), "decode", "\"a=1&b=two+words&=x&c=%41\"") + "Pop\n" +
                               Reg(1) + Member("b") + kTrace + Reg(1) + Member("c") + kTrace +
                               Call(Reg(1), "toString") + kTrace;
    // The pair without a name, "=x", is dropped. The text form encodes the decoded values afresh,
    // so %41 comes back as a plain A and the space as a plus sign.
    EXPECT_EQ(Run(script), (std::vector<std::string>{"two words", "A", "a=1&b=two+words&c=A"}));
}

// Data loads through the loaders: onData gets the text (undefined when the file is
// missing) and the library's onData decodes it and calls onLoad.
TEST_F(LoaderNatives, LoadedVariablesReachTheObject) {
    player.intercept = false;
    WriteFile("vars.txt", "name=Ann+Lee&count=3");
    // Traces the success flag and then the object's own "name", which shows whether the variables
    // were decoded before onLoad ran.
    const std::string onLoad = Reg(1) + "Push \"onLoad\"\nDefineFunction (ok) {\nPush \"ok\"\nGetVariable\nTrace\n"
                                        "Push \"this\"\nGetVariable\nPush \"name\"\nGetMember\nTrace\n}\nSetMember\n";
    struct Case {
        const char* file;
        std::vector<std::string> traces;
    } cases[] = {
        {"vars.txt", {"true", "Ann Lee"}},
        {"absent.txt", {"false", "undefined"}},
    };
    // Each case creates a new LoadVars, so the missing file's "undefined" cannot be hidden by the
    // name that the first case loaded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        player.traces.clear();
        EXPECT_EQ(Run(kNewLoadVars + onLoad + Call(Reg(1), "load", "\"" + std::string(c.file) + "\"") + "Pop\n"),
                  c.traces);
    }
}

// A clip given by name or by reference is queued under its path, "/holder", and a level as
// "_level" and its number, so 1 becomes "_level1".
TEST_F(LoaderNatives, TheClipLoaderQueuesLoadsIntoClipsAndLevels) {
    const std::string loader = New("MovieClipLoader") + Store(1);
    // An unload is queued as an empty URL without the clip loader attached. The last case borrows
    // loadClip for a plain object: it yields undefined, not the false of a bad argument, and
    // queues nothing.
    ExpectRequests({
        {"into a named clip", loader + Call(Reg(1), "loadClip", "\"a.jpg\" \"holder\"") + kTrace, {"true"},
         {{"a.jpg", "/holder", "", "", 0x40, false, true}}},
        {"into a clip reference", loader + "Push \"holder\"\nGetVariable\n" + Store(2) +
                                      Call(Reg(1), "loadClip", "\"a.jpg\" r2") + kTrace,
         {"true"}, {{"a.jpg", "/holder", "", "", 0x40, false, true}}},
        {"into a level by number", loader + Call(Reg(1), "loadClip", "\"a.qvx\" 1") + kTrace, {"true"},
         {{"a.qvx", "_level1", "", "", 0x40, false, true}}},
        {"into a level by name", loader + Call(Reg(1), "loadClip", "\"a.qvx\" \"_level3\"") + kTrace, {"true"},
         {{"a.qvx", "_level3", "", "", 0x40, false, true}}},
        {"a target that is not there", loader + Call(Reg(1), "loadClip", "\"a.jpg\" \"absent\"") + kTrace, {"false"},
         {}},
        {"the URL must be a string", loader + Call(Reg(1), "loadClip", "5 \"holder\"") + kTrace, {"false"}, {}},
        {"unload", loader + Call(Reg(1), "unloadClip", "\"holder\"") + kTrace, {"true"},
         {{"", "/holder", "", "", 0x40, false, false}}},
        {"not a clip loader", loader + New("Object") + Store(2) + Reg(2) + "Push \"f\"\n" +
                                  Static("MovieClipLoader", "prototype") + Member("loadClip") + "SetMember\n" +
                                  Call(Reg(2), "f", "\"a.jpg\" \"holder\"") + kTrace,
         {"undefined"}, {}},
    });
}

// A listener that traces each event's name and arguments but the target clip.
const std::string kTracingListener =
    New("Object") + Store(2) +
    [] {
        // The listener is built in register 2 and stays there for addListener, so a script that
        // uses this snippet must keep r2 free.
        std::string s;
        // These events share one body that adds the second argument to the name. An event that
        // passes just the clip therefore ends in "undefined", while onLoadComplete shows its 0.
        for (const char* event : {"onLoadStart", "onLoadComplete", "onLoadInit"})
            s += Reg(2) + "Push \"" + event + "\"\nDefineFunction (target, a) {\nPush \"" + event +
                 "\"\nPush \"a\"\nGetVariable\nAdd\nTrace\n}\nSetMember\n";
        // Status is declared but not traced, so the expected text for a missing file ends with the
        // error name.
        s += Reg(2) + "Push \"onLoadError\"\nDefineFunction (target, text, status) {\nPush \"onLoadError \"\n"
                      "Push \"text\"\nGetVariable\nAdd\nTrace\n}\nSetMember\n";
        s += Reg(2) + "Push \"onLoadProgress\"\nDefineFunction (target, loaded, total) {\nPush \"progress \"\n"
                      "Push \"loaded\"\nGetVariable\nAdd\nPush \"/\"\nAdd\nPush \"total\"\nGetVariable\nAdd\nTrace\n}"
                      "\nSetMember\n";
        return s;
    }();

TEST_F(LoaderNatives, ListenersHearTheLoadEventsInOrder) {
    player.intercept = false;
    // A 16 x 8 picture with one sample per pixel takes 16 * 8 = 128 bytes of input.
    const std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(16, 8, 1, std::vector<uint8_t>(128, 0x40));
    WriteFile("pic.jpg", std::string(jpeg.begin(), jpeg.end()));
    // The local file arrives in one piece, so a single progress event is expected, with both
    // counts equal to the file's size.
    const std::string size = std::to_string(jpeg.size());
    // The listener is added before loadClip is called, so that the first events already find it.
    const std::string start = New("MovieClipLoader") + Store(1) + kTracingListener +
                              Call(Reg(1), "addListener", "r2") + "Pop\n";
    struct Case {
        const char* file;
        std::vector<std::string> traces;
    } cases[] = {
        {"pic.jpg",
         {"onLoadStartundefined", "progress " + size + "/" + size, "onLoadComplete0", "onLoadInitundefined"}},
        {"absent.jpg", {"onLoadError URLNotFound"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        player.traces.clear();
        // A missing file reports the error alone: the comparison is exact, so a start or progress
        // event before it would fail the test.
        EXPECT_EQ(Run(start + Call(Reg(1), "loadClip", "\"" + std::string(c.file) + "\" \"holder\"") + "Pop\n"),
                  c.traces);
    }
}

// getProgress reads the loaded clip's counts; a target that is not there gives an empty
// object, a value of another type nothing.
TEST_F(LoaderNatives, ProgressReadsTheLoadedClipsCounts) {
    player.intercept = false;
    MovieWriter child(8);
    child.SetFrameRect(0, 2000, 0, 1000);
    // Each ShowFrame closes a frame, and End must come before Finish hands out the bytes.
    child.ShowFrame().ShowFrame().End();
    const std::vector<uint8_t> bytes = child.Finish();
    WriteFile("child.qvx", std::string(bytes.begin(), bytes.end()));
    const std::string size = std::to_string(bytes.size());
    // Expects the clip loader in r1 and overwrites r2 with the result. Reading the two members
    // separately lets an empty object show up as two "undefined" traces.
    auto progress = [&](const std::string& target) {
        return Call(Reg(1), "getProgress", target) + Store(2) + Reg(2) + Member("bytesLoaded") + kTrace + Reg(2) +
               Member("bytesTotal") + kTrace;
    };
    // Frame 1 loads.
    MovieWriter w = HolderMovie(9, New("MovieClipLoader") + "StoreRegister r1\nPush \"mcl\"\nSwap\nSetVariable\n" +
                                       Call(Reg(1), "loadClip", "\"child.qvx\" \"holder\"") + "Pop\n",
                                0);
    // The request is carried out at the end of the first tick: frame 3 asks.
    w.ShowFrame().ShowFrame();
    // The loader is fetched again through the variable "mcl", so this script does not depend on
    // what frame 1 left in the registers. Stop keeps the movie from coming round and tracing a
    // second time.
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"mcl\"\nGetVariable\n" + Store(1) + progress("\"holder\"") +
                                              progress("\"absent\"") + Call(Reg(1), "getProgress", "true") + kTrace +
                                              "Stop\n"));
    w.ShowFrame().End();
    // Opened by hand, as Run would put the whole script into the first frame.
    player.Open(WriteMovie(w, "progress.qvx").c_str(), true);
    player.RunActions(0);
    player.RunFor(clock, 400);
    // Two counts for the loaded clip, two missing members of the empty object for "absent", and
    // one undefined result for the value true.
    EXPECT_EQ(player.traces, (std::vector<std::string>{size, size, "undefined", "undefined", "undefined"}));
}

// A peer on 127.0.0.1 that answers the first zero-ended text with "got " and the text,
// then closes the connection.
class AnsweringPeer {
public:
    // Binds to port 0, so the system picks a free one and tests running side by side do not
    // collide. If a step fails, port stays 0, and the test checks for that.
    AnsweringPeer() {
        listening = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The order matters: getsockname can report the chosen port only after bind, and its
        // result is used only when the whole chain succeeded.
        if (listening >= 0 && bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            listen(listening, 2) == 0 && getsockname(listening, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        // Serves a single connection off the test's thread, because the exchange blocks the caller
        // until the reply is there. Without a working socket accept fails and the thread ends at
        // once.
        worker = std::thread([this] {
            const int fd = accept(listening, nullptr, nullptr);
            if (fd < 0) return;
            std::string text;
            // Reads byte by byte up to the zero, and also stops when the connection ends or fails.
            for (char c; read(fd, &c, 1) == 1 && c != 0;) text += c;
            // The write sends size() + 1 bytes, so that the reply carries its ending zero as well.
            const std::string reply = "got " + text;
            (void)!write(fd, reply.c_str(), reply.size() + 1);
            close(fd);
        });
    }
    // The shutdown wakes an accept that is still waiting, which on Linux a close alone does not
    // do. Without it the join could hang when nobody connected.
    ~AnsweringPeer() {
        shutdown(listening, SHUT_RDWR);
        close(listening);
        worker.join();
    }
    int listening = -1;
    int32_t port = 0;
    std::thread worker;
};

TEST_F(LoaderNatives, KeyedConnectionsExchangeZeroEndedTexts) {
    AnsweringPeer peer;
    ASSERT_GT(peer.port, 0);
    player.allowLocalHelper = true;
    // The native calls below come from the test and not from a script, so a movie that just stops
    // is opened first.
    Run("");
    // Calls one method by its index: 5 opens a connection under a key, 19 sends a text and returns
    // the answer. The result is copied before its C text is freed, and a null text reads as "".
    auto call = [&](int32_t index, std::vector<ScriptValue> args) {
        ScriptValue none;
        ScriptValue out = NativeCall::Run(&player, KeyedConnectionDispatcher, index, none, nullptr, args.data(),
                                          int32_t(args.size()), false);
        char* text = player.script.ValueToCString(out);
        std::string result = text ? text : "";
        FreeText(text);
        return result;
    };
    auto number = [&](double n) {
        ScriptValue v;
        v.SetNumber(n, player.ObjectHost().Heap());
        return v;
    };
    auto text = [&](const char* t) {
        ScriptValue v;
        v.SetString(player.strings, t, 9);
        return v;
    };
    // With port 40000 the key is 40000.75 and must reach 40000; rounding would try 40001, where
    // the peer does not listen.
    const double key = peer.port + 0.75;  // truncated toward zero
    // 80 is refused although the local helper is allowed, and 70000 lies above 65535, the highest
    // port number.
    EXPECT_EQ(call(5, {number(80)}), "false");
    EXPECT_EQ(call(5, {number(70000)}), "false");
    EXPECT_EQ(call(19, {number(key), text("hello")}), "");  // not open yet
    EXPECT_EQ(call(5, {number(key)}), "true");
    EXPECT_EQ(call(5, {number(key)}), "false");  // the key is in use
    EXPECT_EQ(call(19, {number(key)}), "");       // no text
    // The peer answers one text only, so this reply also shows that the calls above sent nothing.
    EXPECT_EQ(call(19, {number(key), text("hello")}), "got hello");
    // The peer closed: the exchange fails and the connection is gone.
    EXPECT_EQ(call(19, {number(key), text("again")}), "");
    // The failed exchange has already removed the connection, so the key is no longer known here.
    EXPECT_EQ(call(1, {number(key)}), "false");
    EXPECT_EQ(player.registries.KeyedConnectionCount(), 0);
}

// The probe asks the sandbox and answers through the object's handlers: allowed URLs
// reach "onResolveSuccess", refused ones "onResolveFailure", each with the URL.
TEST_F(LoaderNatives, ThePermissionProbeAnswersThroughTheObjectsHandlers) {
    std::string handlers = New("Object") + Store(1);
    for (const char* name : {"onResolveSuccess", "onResolveFailure"})
        handlers += Reg(1) + "Push \"" + name + "\"\nDefineFunction (u) {\nPush \"" + name +
                    " \"\nPush \"u\"\nGetVariable\nAdd\nTrace\n}\nSetMember\n";
    // Leaves the object in a variable of the main movie, from where the test can fetch it and call
    // the native on it directly.
    Run(handlers + "Push \"probe\"\n" + Reg(1) + "SetVariable\n");
    ScriptValue probe;
    ASSERT_TRUE(player.script.GetVariable(player.levels.MainMovie(), "probe", &probe, nullptr, nullptr));
    ASSERT_TRUE(probe.IsObject());
    // Checked here so that an object without a context fails clearly, and not as a missing trace
    // further down.
    ASSERT_NE(probe.GetObject()->GetSecurityContext(), nullptr);
    struct Case {
        const char* url;
        std::string trace;
    } cases[] = {
        // The movie is a local one with file access: files it may read, the network not.
        {"data.txt", "onResolveSuccess data.txt"},
        {"http://h.example/a.txt", "onResolveFailure http://h.example/a.txt"},
    };
    for (const Case& c : cases) {
        player.traces.clear();
        ScriptValue url;
        url.SetString(player.strings, c.url, 9);
        // The handler runs inside this call: the traces are compared right after it, without a
        // tick of the player.
        NativeCall::Run(&player, UrlPermissionDispatcher, 0, probe, nullptr, &url, 1, false);
        EXPECT_EQ(player.traces, std::vector<std::string>{c.trace}) << c.url;
    }
    // Anything but a string URL, or another method index, gets no answer.
    player.traces.clear();
    ScriptValue number;
    number.SetNumber(5, player.ObjectHost().Heap());
    NativeCall::Run(&player, UrlPermissionDispatcher, 0, probe, nullptr, &number, 1, false);
    ScriptValue url;
    url.SetString(player.strings, "a.txt", 9);
    // The URL is a relative one like the allowed "data.txt", so the silence comes from the index 1
    // and not from the sandbox.
    NativeCall::Run(&player, UrlPermissionDispatcher, 1, probe, nullptr, &url, 1, false);
    EXPECT_TRUE(player.traces.empty());
}

}  // namespace
