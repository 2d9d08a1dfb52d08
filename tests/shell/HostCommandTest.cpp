// The host commands a movie sends: what each does to the program's window and view, how
// the command and its argument are read, and which programs "exec" may start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "foundation/CountedObject.h"
#include "player/LoadRequest.h"
#include "ShellFixtures.h"

namespace {

// What the program's window and view show of the commands.
struct ShellState {
    bool fullScreen;
    bool menuBarShown;
    bool showMenu;
    // True only when both halves of trapping agree: the window procedure takes all keys and the
    // window's accelerators are off. A trap that took only half effect reads as false.
    bool keysTrapped;
    uint32_t viewMode;
    bool operator==(const ShellState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShellState& s) {
    return out << "{fullScreen " << s.fullScreen << ", menu bar " << s.menuBarShown << ", show menu " << s.showMenu
               << ", keys trapped " << s.keysTrapped << ", view mode " << s.viewMode << "}";
}

class HostCommandTest : public ShellTest {
protected:
    ShellState Now() {
        return ShellState{W().fullScreen, W().IsMenuBarShown(), app->view.showMenu,
                          app->WindowProc().trapAllKeys && !W().acceleratorsEnabled, app->view.GetViewMode()};
    }
    // A movie whose first frame runs the script.
    std::string WriteScriptMovie(const std::string& script) {
        MovieWriter w(9);
        // The frame is in twips, 20 to a pixel: 4000 by 3000 is a stage of 200 by 150 pixels.
        w.SetFrameRect(0, 4000, 0, 3000).SetFrameRate(10);
        w.DoAction(ActionAssembler::AssembleOrDie(script));
        w.ShowFrame().ShowFrame().End();
        return WriteMovie(w, "commands.qvx");
    }
};

// One step of a sequence run on a single program: "after" is the state left by this step and all
// those before it.
struct CommandStep {
    const char* command;
    const char* argument;
    bool handled;
    ShellState after;
};

constexpr uint32_t kTop = PlayerView::kAlignTop;
constexpr uint32_t kNoScale = PlayerView::kNoScale;

TEST_F(HostCommandTest, EachCommandChangesTheProgramAndUnknownOnesAreNotHandled) {
    Start("");
    // The alignment stays whatever the scaling commands do.
    app->view.SetViewMode(kTop);
    // "TRUE", "1", "Yes" and "2" count as true, while "on", "no", "false" and a null argument
    // count as false, so the second step leaves full screen. Letter case is ignored in the prefix
    // and the name, but the name must match whole: "fullscreen2" and "full screen" are not handled
    // and leave the state as it was. Full screen hides the menu bar without clearing showMenu.
    const CommandStep steps[] = {
        {"QXCommand:FullScreen", "TRUE", true, {true, false, true, false, kTop}},
        {"qxcommand:fullscreen", "on", true, {false, true, true, false, kTop}},
        {"QXCOMMAND:FULLSCREEN", "1", true, {true, false, true, false, kTop}},
        {"QXCommand:fullscreen", nullptr, true, {false, true, true, false, kTop}},
        {"QXCommand:showmenu", "false", true, {false, false, false, false, kTop}},
        {"QXCommand:ShowMenu", "Yes", true, {false, true, true, false, kTop}},
        {"QXCommand:trapallkeys", "true", true, {false, true, true, true, kTop}},
        {"QXCommand:TrapAllKeys", "no", true, {false, true, true, false, kTop}},
        {"QXCommand:allowscale", "false", true, {false, true, true, false, kTop | kNoScale}},
        {"QXCommand:allowScale", "2", true, {false, true, true, false, kTop}},
        {"QXCommand:full screen", "true", false, {false, true, true, false, kTop}},
        {"QXCommand:fullscreen2", "true", false, {false, true, true, false, kTop}},
        {"QXCommand:", "true", false, {false, true, true, false, kTop}},
        {"Command:fullscreen", "true", false, {false, true, true, false, kTop}},
        {"QXCommand fullscreen", "true", false, {false, true, true, false, kTop}},
        {nullptr, "true", false, {false, true, true, false, kTop}},
    };
    for (const CommandStep& step : steps) {
        SCOPED_TRACE(std::string(step.command ? step.command : "(null)") + " " + (step.argument ? step.argument : ""));
        EXPECT_EQ(app->HandleHostCommand(step.command, step.argument, nullptr), step.handled);
        Pump();
        EXPECT_EQ(Now(), step.after);
    }
    EXPECT_TRUE(W().created);
}

TEST_F(HostCommandTest, AMoviesHostCommandsReachTheProgram) {
    Start(WriteScriptMovie("GetUrl \"QXCommand:fullscreen\" \"true\"\nGetUrl \"QXCommand:showmenu\" \"false\"\n"
                           "GetUrl \"QXCommand:trapallkeys\" \"true\"\nGetUrl \"QXCommand:allowscale\" \"false\""));
    ASSERT_TRUE(HasMovie());
    RunFor(300);
    // This test sets no alignment, so kNoScale stands alone in the view mode, where the steps
    // above had kTop beside it.
    EXPECT_EQ(Now(), (ShellState{true, false, false, true, kNoScale}));
    // Shown again only once full screen ends, and then not: the movie hid it.
    app->SetFullScreen(false);
    EXPECT_FALSE(W().IsMenuBarShown());
}

TEST_F(HostCommandTest, WithoutScalingAResizedWindowShowsTheMovieAtItsOwnSize) {
    struct Case {
        const char* allowScale;
        // Scaled, a stage 4000 twips wide in a window of 400 pixels gives 400 / 4000 = 2/20;
        // unscaled it stays at 200 / 4000 = 1/20. The height gives the same with 300 and 3000.
        double pixelsPerTwip;  // once the window is twice the stage's size
    } cases[] = {{"false", 1.0 / 20}, {"true", 2.0 / 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowScale);
        Restart();
        // The command is pushed first and its argument last, and GetUrlByValue takes both from the
        // stack; the other tests have them fixed in the action.
        Start(WriteScriptMovie("Push \"QXCommand:allowscale\" \"" + std::string(c.allowScale) +
                               "\"\nGetUrlByValue 0"));
        RunFor(300);
        W().SetClientSize(400, 300);
        RunFor(100);
        // The view's matrix is fixed point.
        EXPECT_NEAR(app->view.GetViewTransform().scaleX, c.pixelsPerTwip, 1e-6);
        EXPECT_NEAR(app->view.GetViewTransform().scaleY, c.pixelsPerTwip, 1e-6);
    }
}

TEST_F(HostCommandTest, AMoviesQuitEndsTheProgram) {
    Start(WriteScriptMovie("GetUrl \"QXCommand:quit\" \"\""));
    ASSERT_TRUE(HasMovie());
    ASSERT_TRUE(W().created);
    bool running = true;
    // At most 60 rounds of 5 ms, 300 ms in all or three frames at 10 a second. The loop is written
    // out because it has to stop at the first Pump that answers false.
    for (int i = 0; i < 60 && running; i++) {
        clock.Advance(5);
        timers.Advance(5);
        running = Pump();
    }
    EXPECT_FALSE(running) << "the quit message ends the loop";
    EXPECT_FALSE(W().created);
    EXPECT_EQ(exitCode, 0);
}

// The program's file and the folder beside it; the runs are kept instead of started.
class RecordingOs : public OsServices {
public:
    explicit RecordingOs(const std::string& folder) : OsServices(folder + "/config") {}
    bool GetModulePath(std::string* path) override {
        *path = programPath;
        return true;
    }
    // Answers true as if the program had started, and keeps the path as the player passed it, so a
    // test sees the resolved path and not the movie's name for it.
    bool RunProgram(const std::string& path) override {
        runs.push_back(path);
        return true;
    }
    std::string programPath;
    std::vector<std::string> runs;
};

// A standalone player whose stand-in contexts have the sandbox types the test gives.
class SandboxedPlayer : public StandaloneMoviePlayer {
public:
    using StandaloneMoviePlayer::StandaloneMoviePlayer;
    // Looks the context up by its address. One that is not in the list, as null is not, counts as
    // remote, the type that may start nothing.
    int32_t GetSandboxType(SecurityContext* context) const override {
        for (const auto& entry : sandboxes)
            if (entry.first == context) return entry.second;
        return kSandboxRemote;
    }
    // Lets every address through, so that a refused exec comes from the rules for exec and not
    // from this check.
    bool CheckNavigationUrl(const char*, SecurityContext*, int32_t) override { return true; }
    std::vector<std::pair<SecurityContext*, int32_t>> sandboxes;
};

class ExecTest : public PlayerTest {
protected:
    // The body runs after the members below are built, so os and player exist already. Both script
    // files are really there: "../beside.sh" must be refused for where it lies and not because it
    // is missing.
    ExecTest() {
        const std::string bin = folder + "/bin";
        tools = bin + "/" + StandaloneMoviePlayer::kHostProgramFolder;
        std::filesystem::create_directories(tools);
        os.programPath = bin + "/qvxplayer";
        for (const std::string& file : {tools + "/tool.sh", bin + "/beside.sh"}) std::ofstream(file) << "#!/bin/sh\n";
        // A name inside the folder whose file lies outside it: the name has no path in it to
        // object to, so refusing it takes resolving the link.
        std::filesystem::create_symlink(bin + "/beside.sh", tools + "/out.sh");
        window.Create("player", 64, 48);
        // Types 0 to 3 are added in order, so contexts[type] is the context of that type and the
        // kSandbox constants can serve as indexes.
        for (int32_t type = 0; type <= 3; type++) {
            // The object is only a distinct address for GetSandboxType to compare; no security
            // data may be read from it.
            contexts.push_back(reinterpret_cast<SecurityContext*>(new (&player.collector) CountedObject()));
            player.sandboxes.emplace_back(contexts.back(), type);
        }
    }
    std::string tools;
    RecordingOs os{folder};
    TestWindow window;
    SandboxedPlayer player{&window, &os};
    std::vector<SecurityContext*> contexts;  // by sandbox type
};

struct ExecCase {
    const char* name;
    int32_t sandbox;  // -1: no context
    bool runs;
};

TEST_F(ExecTest, OnlyLocalMoviesStartProgramsAndOnlyFromTheFolderBesideTheProgram) {
    // The first five rows keep a good name and vary the sandbox; the rest keep the trusted sandbox
    // and vary the name, so each refusal points at one cause.
    const ExecCase cases[] = {
        {"tool.sh", PlayerHost::kSandboxLocalWithFile, true},
        {"tool.sh", PlayerHost::kSandboxLocalWithNetwork, true},
        {"tool.sh", PlayerHost::kSandboxLocalTrusted, true},
        {"tool.sh", PlayerHost::kSandboxRemote, false},
        {"tool.sh", -1, false},
        {"../beside.sh", PlayerHost::kSandboxLocalTrusted, false},
        {"..", PlayerHost::kSandboxLocalTrusted, false},
        {nullptr, PlayerHost::kSandboxLocalTrusted, false},
        {"", PlayerHost::kSandboxLocalTrusted, false},
        {"/bin/sh", PlayerHost::kSandboxLocalTrusted, false},
        {"out.sh", PlayerHost::kSandboxLocalTrusted, false},
        {"tool .sh", PlayerHost::kSandboxLocalTrusted, false},
        {"missing.sh", PlayerHost::kSandboxLocalTrusted, false},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " from sandbox " + std::to_string(c.sandbox));
        os.runs.clear();
        SecurityContext* context = c.sandbox < 0 ? nullptr : contexts[size_t(c.sandbox)];
        // True says only that the command was recognised, so whether the program ran has to be
        // read from os.runs.
        EXPECT_TRUE(player.HandleHostCommand("QXCommand:Exec", c.name, context)) << "a refused exec is handled";
        // The player passes the path with its links resolved, so the expected one is made
        // canonical too; the test's folder may itself lie behind a link.
        const std::string real = std::filesystem::canonical(tools).string() + "/tool.sh";
        EXPECT_EQ(os.runs, c.runs ? std::vector<std::string>{real} : std::vector<std::string>{});
    }
}

TEST_F(ExecTest, TheRequestersContextReachesTheDecision) {
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    struct Case {
        SecurityContext* context;
        bool runs;
    } cases[] = {{contexts[PlayerHost::kSandboxLocalWithFile], true},
                 {contexts[PlayerHost::kSandboxRemote], false},
                 {nullptr, false}};
    for (const Case& c : cases) {
        os.runs.clear();
        LoadRequest* request = new LoadRequest(&player.collector);
        request->SetUrl("qxcommand:exec");
        request->SetTarget("tool.sh");
        request->fields.context = c.context;
        ASSERT_TRUE(player.loading.QueueLoadRequest(request));
        player.loading.ProcessLoadRequests(false);
        EXPECT_EQ(os.runs.size(), c.runs ? 1u : 0u);
    }
}

// Through a movie's own getURL: the sandbox its origin gives it decides, with no
// stand-in contexts in the way. A movie loaded into a level of a local player runs in
// its own context, so a remote one may not start programs whoever opened the player.
TEST_F(ExecTest, AMoviesOriginDecidesWhetherItsExecRuns) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    // Stop keeps the movie on its first frame, so exec is asked for once and the count below can
    // be exactly one.
    w.DoAction(ActionAssembler::AssembleOrDie("GetUrl \"QXCommand:exec\" \"tool.sh\"\nStop")).ShowFrame().End();
    const std::string movie = WriteMovie(w, "exec.qvx");
    // A main movie without exec, so any run in the level cases comes from level 1.
    MovieWriter keeper(9);
    keeper.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    keeper.DoAction(ActionAssembler::AssembleOrDie("Stop")).ShowFrame().End();
    const std::string main = WriteMovie(keeper, "main.qvx");
    struct {
        const char* origin;  // null: the file itself
        bool inLevelOne;     // loaded into level 1 of a player that opened a local movie
        bool runs;
    } const cases[] = {
        {nullptr, false, true},
        {"file:///elsewhere/exec.qvx", false, true},
        {"http://www.example.org/exec.qvx", false, false},
        {"https://www.example.org/exec.qvx", false, false},
        {nullptr, true, true},
        {"http://www.example.org/exec.qvx", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.origin ? c.origin : "own file") + (c.inLevelOne ? " in level 1" : ""));
        os.runs.clear();
        TestWindow own;
        own.Create("player", 64, 48);
        StandaloneMoviePlayer plain{&own, &os};
        if (c.inLevelOne) {
            plain.Open(main.c_str(), true);
            // The joined string is a temporary, so the text from its c_str() lives only until the
            // end of this call.
            plain.LoadLevelAs(1, movie.c_str(), c.origin ? c.origin : ("file://" + movie).c_str());
        } else if (c.origin) {
            plain.OpenAs(movie.c_str(), c.origin);
        } else {
            plain.Open(movie.c_str(), true);
        }
        plain.RunActions(0);
        // Frames a tenth of a second apart: a loaded movie's first frame runs too.
        for (int tick = 0; tick < 4; tick++) {
            // A frame at 12 a second lasts about 83 ms, so each step of 100 ms is long enough for
            // one.
            clock.Advance(100);
            plain.timing.Tick(true);
        }
        plain.loading.ProcessLoadRequests(false);
        EXPECT_EQ(os.runs.size(), c.runs ? 1u : 0u);
    }
}

}  // namespace
