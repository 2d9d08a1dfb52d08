// What the tick does with URL requests: the first engine's URL actions and requests
// queued directly, by URL kind, target, method and requesting context.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "foundation/CountedObject.h"
#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/TargetRef.h"
#include "support/PlayerFixtures.h"

namespace {

// Keeps, as lines, what the player asked of its host; the sandbox's answers are set by
// the test (the stand-in contexts are local with file access or remote).
class UrlRequestPlayer : public HeadlessMoviePlayer {
public:
    bool OpenUrlInBrowser(const char* url, const char* windowName, const uint8_t* postData, int32_t postLength,
                          const char* headers, SecurityContext* context) override {
        std::string line = std::string("browser ") + url + " " + windowName;
        // The posted bytes are taken by their length, so they need no terminator.
        if (postData) line += " post=" + std::string(reinterpret_cast<const char*>(postData), size_t(postLength));
        if (headers) line += std::string(" headers=") + headers;
        events.push_back(line);
        contexts.push_back(context);
        return true;
    }
    void SendHostCommand(const char* command, const char* argument, SecurityContext* context) override {
        // A null argument shows as "(none)", which keeps it apart from an empty one, shown as
        // nothing after the space.
        events.push_back(std::string("host ") + command + " " + (argument ? argument : "(none)"));
        contexts.push_back(context);
    }
    void PrintClip(Timeline* clip, uint32_t flags) override {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X", flags);
        PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
        // A null clip gives "none". A clip without an own object, or whose object has an empty
        // name, gives "root".
        std::string name = !clip ? "none" : own && !own->name.empty() ? own->name : "root";
        events.push_back("print " + name + " " + hex + " [" + loading.PrintTarget() + "]");
    }
    int32_t GetSandboxType(SecurityContext* context) const override {
        // The null test comes first so that a null context stays remote even while localContext is
        // itself null.
        return context && context == localContext ? kSandboxLocalWithFile : kSandboxRemote;
    }
    bool CheckNavigationUrl(const char* url, SecurityContext*, int32_t mode) override {
        // Navigation checks go into a list of their own, so events holds just the script checks
        // and what reached the host.
        navigations.push_back(std::string(url) + " " + std::to_string(mode));
        return allowNavigation;
    }
    bool CheckScriptAccess(SecurityContext*, bool sameWindow) override {
        // The question is recorded whatever the answer, so a refused request leaves the check line
        // with no browser line after it.
        events.push_back(sameWindow ? "script check same window" : "script check");
        return allowScript;
    }

    void HandleLoadRequest(LoadRequest& request) override {
        // The URL is noted before the base class acts, so the list shows the order of handling
        // even for requests that end up doing nothing.
        handled.push_back(request.Url());
        HeadlessMoviePlayer::HandleLoadRequest(request);
    }

    std::vector<std::string> handled;  // the URLs of the requests, in queue order
    std::vector<std::string> events;
    std::vector<SecurityContext*> contexts;
    std::vector<std::string> navigations;
    SecurityContext* localContext = nullptr;
    bool allowNavigation = true;
    // Script access is refused unless a case asks for it, while navigation is allowed by default.
    bool allowScript = false;
};

// A typical test opens a movie with OpenWithScript, which leaves the script's requests in the
// queue, then calls Process to handle them and read the outcome. Tests that need a certain
// context, flag or target clip build requests with NewRequest and queue them themselves.
class UrlRequests : public PlayerTest {
protected:
    // A movie with a clip "holder" and one frame whose actions run the script.
    void OpenWithScript(const std::string& script, int version = 9) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        MovieWriter empty(version);
        empty.ShowFrame();
        w.DefineSprite(1, empty);
        PlaceRecord holder;  // at depth 1
        holder.flags = 0x2 | 0x20;
        holder.id = 1;
        holder.name = "holder";
        w.Place(holder);
        // An empty script adds no action block, so the queue starts empty for tests that queue
        // their own requests.
        if (!script.empty()) w.DoAction(ActionAssembler::AssembleOrDie(script));
        w.ShowFrame().End();
        player.Open(WriteMovie(w, "main.qvx").c_str(), true);
        // The frame's actions run here but their requests are not yet handled, so a test can still
        // count the queue before Process.
        player.RunActions(0);
    }
    // Handles what is queued and lets loaded movies arrive; answers the events and the
    // movies now loaded into levels and into the holder.
    std::vector<std::string> Process() {
        player.loading.ProcessLoadRequests(false);
        // Loads need time to arrive; without this run the levels and the holder would be looked at
        // too early.
        player.RunFor(clock, 200);
        // The events are copied, not cleared, so a test that calls Process twice sees the earlier
        // ones again.
        std::vector<std::string> out = player.events;
        // Levels 1 to 4 are the ones reported; a case that loads into a level has to use one of
        // these for its movie to show up.
        for (int32_t level = 1; level < 5; level++)
            if (Movie* movie = player.FindLevel(level))
                out.push_back("level " + std::to_string(level) + " " + Name(movie->GetUrl()));
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        PlacedObject* holder = root ? root->ChildAtDepth(1) : nullptr;
        Timeline* own = holder ? holder->OwnTimeline() : nullptr;
        if (!holder) out.push_back("holder gone");
        // Until something is loaded into it, the holder's timeline belongs to the main movie. A
        // different movie there means that a load has replaced its content.
        if (own && own->GetMovie() && own->GetMovie() != player.levels.MainMovie())
            out.push_back("holder " + Name(own->GetMovie()->GetUrl()));
        return out;
    }
    // The file name of a URL in the fixture's folder, else the URL.
    std::string Name(const std::string& url) {
        const std::string prefix = "file://" + folder + "/";
        // A file in the fixture's folder is cut to its name, for example "child.qvx", so
        // expectations do not depend on where the folder is. A URL shorter than the prefix simply
        // compares unequal.
        return url.compare(0, prefix.size(), prefix) == 0 ? url.substr(prefix.size()) : url;
    }
    // The request belongs to the player's collector, and the tests hand it to QueueLoadRequest
    // without deleting it. A null target means that the request has none, which differs from an
    // empty target.
    LoadRequest* NewRequest(const char* url, const char* target, SecurityContext* context, uint32_t flags = 0) {
        LoadRequest* request = new LoadRequest(&player.collector);
        request->SetUrl(url);
        request->SetTarget(target);
        request->fields.context = context;
        request->fields.flags = flags;
        return request;
    }
    SecurityContext* NewContext() {
        // Behind the pointer is a bare counted object. The overrides above only compare its
        // address or pass it on, so it can tell one context from another but carries no data of
        // its own.
        return reinterpret_cast<SecurityContext*>(new (&player.collector) CountedObject());
    }

    UrlRequestPlayer player;
};

// The members with defaults are those that few cases change, so a row can stop after its expected
// actions. The actions are compared in order and in full; an empty list means that nothing reached
// the host and nothing was loaded.
struct ActionCase {
    const char* name;
    const char* script;
    std::vector<std::string> actions;
    bool allowScript = false;
    int32_t networkingMode = 0;
    int32_t queued = 1;  // the action queues nothing for a clip it cannot find
};

TEST_F(UrlRequests, UrlActionsPrintSendHostCommandsOpenWindowsOrLoadByUrlAndTarget) {
    // The cases name this file by a relative URL, so it has to lie in the folder that the main
    // movie is opened from.
    WriteMovie(PlainMovie(3, 12), "child.qvx");
    // URL kinds are matched in any letter case. The print flags add up: 0x01 for a plain print,
    // 0x08 more for #bMax (0x09), 0x20 more for a bitmap (0x21), and 0x10 on top of that for
    // #bframe (0x31). The posted case switches to the holder first, so the variable sent is the
    // holder's own n.
    const ActionCase cases[] = {
        {"new window", "GetUrl \"http://a/b\" \"_blank\"", {"browser http://a/b _blank"}},
        {"named window", "GetUrl \"http://a/b\" \"side\"", {"browser http://a/b side"}},
        {"no window", "GetUrl \"http://a/b\" \"\"", {"browser http://a/b "}},
        {"same window needs script access", "GetUrl \"http://a/b\" \"_self\"", {"script check same window"}},
        {"same window with script access",
         "GetUrl \"http://a/b\" \"_TOP\"",
         {"script check same window", "browser http://a/b _TOP"},
         true},
        {"script scheme", "GetUrl \"java script:go()\" \"_blank\"", {"script check"}},
        {"data scheme", "GetUrl \"DATA:text/plain,x\" \"_blank\"", {"script check"}},
        {"script scheme allowed",
         "GetUrl \"vbscript:go\" \"w\"",
         {"script check", "browser vbscript:go w"},
         true},
        {"networking restricted", "GetUrl \"http://a/b\" \"_blank\"", {}, false, 1},
        {"networking off", "GetUrl \"http://a/b\" \"_blank\"", {}, false, 2},
        {"posted variables",
         "Push \"holder\"\nSetTargetByValue\nPush \"n\" 1\nSetVariable\nPush \"http://a/b\" \"_blank\"\n"
         "GetUrlByValue Post",
         {"browser http://a/b _blank post=n=1"}},
        {"function link without a clip", "GetUrl \"vlfunction:trace,x\" \"_blank\"", {}},
        {"host command", "GetUrl \"QXCommand:fullscreen\" \"true\"", {"host QXCommand:fullscreen true"}},
        {"host command in any case", "GetUrl \"qxcommand:Quit\" \"\"", {"host qxcommand:Quit "}},
        {"unknown host command is not loaded", "GetUrl \"QXCommand:child.qvx\" \"_level1\"",
         {"host QXCommand:child.qvx _level1"}},
        {"print a clip", "GetUrl \"Print:\" \"holder\"", {"print holder 0x01 [/holder]"}},
        {"print level 0 by the max rule", "GetUrl \"PRINT:#bMax\" \"_level0\"", {"print root 0x09 []"}},
        {"print as bitmap, no such clip", "GetUrl \"PrintAsBitmap:\" \"absent\"", {"print none 0x21 [absent]"}},
        {"print as bitmap by the frame rule", "GetUrl \"printasbitmap:#BFRAME\" \"/\"", {"print root 0x31 []"}},
        {"level name loads a movie", "GetUrl \"child.qvx\" \"_level2\"", {"level 2 child.qvx"}},
        {"clip load into a level", "Push \"child.qvx\" \"_level3\"\nGetUrlByValue LoadClip", {"level 3 child.qvx"}},
        {"clip load into a clip", "Push \"child.qvx\" \"holder\"\nGetUrlByValue LoadClip", {"holder child.qvx"}},
        {"empty URL unloads the clip", "Push \"\" \"holder\"\nGetUrlByValue LoadClip", {"holder gone"}},
        {"no such clip", "Push \"child.qvx\" \"absent\"\nGetUrlByValue LoadClip", {}, false, 0, 0},
        {"network movies wait for the loaders", "GetUrl \"http://a/child.qvx\" \"_level1\"", {}},
        {"variables wait for the loaders", "Push \"vars.txt\" \"holder\"\nGetUrlByValue LoadVariables", {}},
        {"reserved level", "GetUrl \"child.qvx\" \"_level15999\"", {}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        player.events.clear();
        player.allowScript = c.allowScript;
        // The mode stays in the player from one case to the next, so it is set every time, back to
        // 0 as well.
        player.loading.SetNetworkingMode(c.networkingMode);
        OpenWithScript(c.script);
        // Counting before Process shows where a request stops. With networking restricted one
        // request is still queued and is dropped when handled, whereas a clip load for an absent
        // clip never enters the queue.
        EXPECT_EQ(player.loading.QueuedLoadRequestCount(), c.queued);
        EXPECT_EQ(Process(), c.actions);
        // Requests of the URL actions carry the movie's own context, and reach the host
        // with it.
        SecurityContext* own = player.levels.MainMovie()->GetSecurityContext();
        EXPECT_NE(own, nullptr);
        for (SecurityContext* asked : player.contexts) EXPECT_EQ(asked, own);
    }
}

TEST_F(UrlRequests, EmptyUrlRemovesTheLevelItNames) {
    WriteMovie(PlainMovie(3, 12), "child.qvx");
    OpenWithScript("GetUrl \"child.qvx\" \"_level2\"\nGetUrl \"child.qvx\" \"_level3\"");
    EXPECT_EQ(Process(), (std::vector<std::string>{"level 2 child.qvx", "level 3 child.qvx"}));
    // An empty URL is an unload: level 2 goes, and level 3, loaded by the same script, must stay.
    player.loading.QueueLoadRequest(NewRequest("", "_level2", nullptr));
    EXPECT_EQ(Process(), (std::vector<std::string>{"level 3 child.qvx"}));
}

TEST_F(UrlRequests, LongestUrlIsLoadedAndOneMoreCharacterIsNot) {
    OpenWithScript("");
    // A path of the longest length: the name fills the URL up to the limit.
    const std::string prefix = "file://" + folder + "/";
    const size_t limit = PlayerLoading::kMaxLoadUrlChars;
    // The same steps run for both lengths. The 4 taken off below is the length of ".qvx", so
    // prefix, name and extension together come to exactly the length wanted.
    for (size_t length : {limit, limit + 1}) {
        // Folders every 200 characters: a file system takes no longer names.
        std::string name(length - prefix.size() - 4, 'n');
        // Slashes go in at 200, 401, 602 and so on, which leaves 200 characters between them. The
        // bound keeps a slash from being the last character, since the file name would then be
        // nothing but the extension.
        for (size_t i = 200; i + 1 < name.size(); i += 201) {
            name[i] = '/';
            std::filesystem::create_directories(folder + "/" + name.substr(0, i));
        }
        const std::string relative = name + ".qvx";
        // Guards the arithmetic above: a URL off by one would test the wrong side of the limit.
        ASSERT_EQ(prefix.size() + relative.size(), length);
        WriteMovie(PlainMovie(2, 12), relative);
        player.loading.QueueLoadRequest(NewRequest((prefix + relative).c_str(), "_level1", nullptr));
        player.loading.ProcessLoadRequests(false);
        Movie* loaded = player.FindLevel(1);
        // The file exists for both lengths, so a missing level on the second pass comes from the
        // length of the URL and not from a missing file.
        EXPECT_EQ(loaded != nullptr, length == limit) << length;
        // Level 1 must be empty again before the next pass, or the movie of the first would be
        // taken for a successful load.
        player.levels.RemoveLevel(1);
    }
}

struct ContextCase {
    const char* name;
    const char* url;
    const char* target;
    uint32_t flags;
    bool local;
    bool navigationAllowed;
    std::vector<std::string> actions;  // "<window>" stands for the player's name of the target
    const char* navigation;            // the check asked, or null
};

TEST_F(UrlRequests, RequestsWithAContextPassItsNavigationCheckAndItsSandboxNamesWindows) {
    OpenWithScript("");
    SecurityContext* local = NewContext();
    SecurityContext* remote = NewContext();
    player.localContext = local;
    // The navigation check comes first, so a refusal also stops host commands. Its mode is 1 for
    // data loads, including those marked by the 0x1000 flag, and 2 for the rest. A local context
    // has an ordinary window name such as "side" replaced by the player's own, but "_Blank" passes
    // unchanged and "_parent" still needs script access.
    const ContextCase cases[] = {
        {"remote, named window", "http://a/b", "side", 0, false, true, {"browser http://a/b side"}, "http://a/b 2"},
        {"local, named window", "http://a/b", "side", 0, true, true, {"browser http://a/b <window>"}, "http://a/b 2"},
        {"local, new window", "http://a/b", "_Blank", 0, true, true, {"browser http://a/b _Blank"}, "http://a/b 2"},
        {"local, same window", "http://a/b", "_parent", 0, true, true, {"script check same window"}, "http://a/b 2"},
        {"navigation refused", "http://a/b", "side", 0, false, false, {}, "http://a/b 2"},
        {"host command refused with the navigation", "QXCommand:quit", "", 0, true, false, {}, "QXCommand:quit 2"},
        {"host command with its context", "QXCommand:exec", "tool", 0, false, true, {"host QXCommand:exec tool"},
         "QXCommand:exec 2"},
        {"data load is checked as one", "vars.txt", "_level0", LoadRequest::kDataLoad, true, true, {},
         "vars.txt 1"},
        {"loader class load is checked as a data load", "a.txt", "x", 0x1000, true, true, {}, "a.txt 1"},
        {"no target, no request", "http://a/b", nullptr, 0, true, true, {}, nullptr},
        {"never a window", "http://a/b", "side", LoadRequest::kNeverBrowserWindow, true, true, {}, "http://a/b 2"},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The three lists grow over the life of the player, so each is emptied to hold this
        // request's entries alone.
        player.events.clear();
        player.contexts.clear();
        player.navigations.clear();
        player.allowNavigation = c.navigationAllowed;
        SecurityContext* context = c.local ? local : remote;
        player.loading.QueueLoadRequest(NewRequest(c.url, c.target, context, c.flags));
        player.loading.ProcessLoadRequests(false);
        std::vector<std::string> expected = c.actions;
        for (std::string& line : expected) {
            const size_t at = line.find("<window>");
            if (at == std::string::npos) continue;
            std::string window;
            // The player is asked for the name, so the test does not depend on how the name is
            // formed.
            player.loading.GetWindowName(window, c.target);
            // Without this, a player that returned the target unchanged would pass the local case
            // too.
            EXPECT_NE(window, c.target);
            // 8 is the length of "<window>".
            line.replace(at, 8, window);
        }
        EXPECT_EQ(player.events, expected);
        for (SecurityContext* asked : player.contexts) EXPECT_EQ(asked, context);
        // A null navigation demands that no check was asked at all, which is how a request without
        // a target is told from one that was checked and then ignored.
        EXPECT_EQ(player.navigations, c.navigation ? std::vector<std::string>{c.navigation}
                                                   : std::vector<std::string>{});
    }
}

// Requests are queued in the order a, c, b, d, e, where a and b share the case's target and c and
// d share "other". In version 9, b takes the place of a and d that of c, giving b, d, e. In
// version 8 nothing is replaced unless the target is marked as a clip path; only a and b carry
// that flag, so the result is b, c, d, e.
TEST_F(UrlRequests, NewerRequestForTheSameTargetOfARootlessContextTakesTheOlderPlace) {
    struct Case {
        const char* name;
        int version;
        const char* target;
        uint32_t flags;
        bool withContext;
        std::vector<std::string> handled;
    } cases[] = {
        {"version 9", 9, "side", 0, true, {"http://b/", "http://d/", "http://e/"}},
        {"version 8", 8, "side", 0, true, {"http://a/", "http://c/", "http://b/", "http://d/", "http://e/"}},
        {"version 8 clip path", 8, "side", LoadRequest::kTargetIsClipPath, true, {"http://b/", "http://c/", "http://d/", "http://e/"}},
        {"a clip the code reaches", 9, "holder", 0, true, {"http://a/", "http://d/", "http://b/", "http://e/"}},
        {"no context", 9, "side", 0, false, {"http://a/", "http://c/", "http://b/", "http://d/", "http://e/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWithScript("", c.version);
        // Earlier cases leave their URLs in the list, so it is emptied before this case queues
        // anything.
        player.handled.clear();
        // The stand-in contexts have no root clip.
        SecurityContext* context = c.withContext ? NewContext() : nullptr;
        player.loading.QueueLoadRequest(NewRequest("http://a/", c.target, context, c.flags));
        // This request lies between the two for the case's target, so the handled order shows
        // whether b took the place of a or was merely put at the end after a was dropped.
        player.loading.QueueLoadRequest(NewRequest("http://c/", "other", context));
        player.loading.QueueLoadRequest(NewRequest("http://b/", c.target, context, c.flags));
        // The last one replaces the second (when any replaces).
        player.loading.QueueLoadRequest(NewRequest("http://d/", "other", context));
        // Appended after whichever request is last now.
        player.loading.QueueLoadRequest(NewRequest("http://e/", "last", context));
        player.loading.ProcessLoadRequests(false);
        EXPECT_EQ(player.handled, c.handled);
    }
}

TEST_F(UrlRequests, FunctionLinksCallTheirFunctionInTheTargetClip) {
    // Running the frame defines the function in the main clip, and it has to be there before any
    // link is handled. It traces its one parameter, so the traces show exactly what was passed.
    OpenWithScript("DefineFunction show (a) {\n  Push \"a\"\n  GetVariable\n  Trace\n}");
    ActionObject* rootObject = player.GetClipObject(player.levels.MainMovie());
    ASSERT_NE(rootObject, nullptr);
    // The text after the first comma is passed as a single argument, so "show,a,b" traces "a,b". A
    // comma with nothing after it passes an empty string, while no comma leaves the parameter
    // undefined. An unknown function or a request without a target clip calls nothing.
    struct Case {
        const char* url;
        bool targetClip;
        std::vector<std::string> traces;
    } cases[] = {
        {"vlfunction:show,a,b", true, {"a,b"}},
        {"VLFunction:show,", true, {""}},
        {"vlfunction:show", true, {"undefined"}},
        {"vlfunction:absent,x", true, {}},
        {"vlfunction:show,x", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        player.traces.clear();
        LoadRequest* request = NewRequest(c.url, nullptr, nullptr);
        // The clip is given as a reference and not by name, since these requests have no target
        // string.
        if (c.targetClip) request->fields.targetClip = rootObject->GetTargetRef();
        const uint32_t depth = player.actionStack.Count();
        player.loading.QueueLoadRequest(request);
        player.loading.ProcessLoadRequests(false);
        EXPECT_EQ(player.traces, c.traces);
        // The action stack must be as deep as before, also when the function is absent, or each
        // link would leave entries behind for later scripts.
        EXPECT_EQ(player.actionStack.Count(), depth);
        // Events are not cleared between the cases, so this holds for all links handled so far:
        // none of them went on to the browser or the host.
        EXPECT_TRUE(player.events.empty());
    }
}

}  // namespace
