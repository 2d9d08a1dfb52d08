// The qvxplayer program as a process: started with a movie, it ends with exit status 0
// when its window is closed or it is sent Ctrl+Q; a movie it cannot open is also reported
// on stderr; its options answer without a window. The test finds the program's window
// by its process id and talks to it as the window system would. Nothing the program
// prints may be a warning of the window system's libraries.

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/PlayerFixtures.h"

#if defined(QVX_PLAYER_PATH)

namespace {

// The top-level window whose _NET_WM_PID is the process; 0 when there is none yet.
Window FindWindowOf(Display* display, Window parent, pid_t pid, Atom pidAtom) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
        }
        if (data) XFree(data);
        if (!found) found = FindWindowOf(display, children[i], pid, pidAtom);
    }
    if (children) XFree(children);
    return found;
}

// Windows of other tests come and go while this one walks the tree: their errors are
// not this test's (Xlib's own handler would end the process).
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the window system's libraries print when they are misused or miss a part.
bool HasWindowWarnings(const std::string& text) {
    return std::regex_search(text, std::regex("(Gtk|Gdk|GLib|GLib-GObject)-(WARNING|CRITICAL)"));
}

// The program as a child process, its output in files of the folder.
class PlayerProgram : public PlayerTest {
protected:
    ~PlayerProgram() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    // Starts the program with the arguments. The environment is made before the fork:
    // the child only execs. The settings go to the test's folder, not the user's.
    void Start(const std::vector<std::string>& arguments, bool withDisplay) {
        std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "XDG_CONFIG_HOME=" + folder};
        for (const char* name : {"DISPLAY", "HOME", "PATH", "ASAN_OPTIONS", "XAUTHORITY"})
            if (const char* value = getenv(name); value && (withDisplay || std::string(name) != "DISPLAY"))
                env.push_back(std::string(name) + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {QVX_PLAYER_PATH};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outPath = folder + "/stdout.txt", errPath = folder + "/stderr.txt";
        child = fork();
        if (child == 0) {
            // The output goes to files, so an orphan cannot hold the test runner's open.
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) dup2(out, 1);
            if (err >= 0) dup2(err, 2);
            execve(QVX_PLAYER_PATH, argv.data(), envp.data());
            _exit(127);
        }
    }

    // The exit status once the program has ended (at most 20 s), -1 when it did not.
    int WaitForExit() {
        for (int i = 0; i < 400 && child > 0; i++) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    std::string Stdout() const { return ReadWhole(folder + "/stdout.txt"); }
    std::string Stderr() const { return ReadWhole(folder + "/stderr.txt"); }

    pid_t child = 0;
};

class PlayerProcessTest : public PlayerProgram {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (!display) GTEST_SKIP() << "no display";
        XSetErrorHandler(IgnoreXErrors);
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            child = 0;
        }
        if (display) XCloseDisplay(display);
        const std::string printed = Stderr();
        EXPECT_FALSE(HasWindowWarnings(printed)) << printed;
    }

    // Starts the program on a movie and waits (at most 20 s) for its window.
    Window StartPlayer() {
        MovieWriter w = PlainMovie(3, 12);
        return StartPlayer(WriteMovie(w, "plain.qvx"));
    }
    Window StartPlayer(const std::string& movie) {
        Start({movie}, true);
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        for (int i = 0; i < 400; i++) {
            if (Window found = FindWindowOf(display, DefaultRootWindow(display), child, pidAtom)) return found;
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = 0;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // Sends the events (again each second: the first ones may come before the program
    // reads its window's input) until the program ends; its exit status, or -1 when it
    // did not end within 20 s.
    int SendUntilExit(const std::function<void()>& send) {
        for (int i = 0; i < 400; i++) {
            if (i % 20 == 0) {
                send();
                XFlush(display);
            }
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    Display* display = nullptr;
};

TEST_F(PlayerProcessTest, ClosingTheWindowEndsTheProgramWithZero) {
    Window window = StartPlayer();
    ASSERT_NE(window, 0u);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    EXPECT_EQ(SendUntilExit([&] { XSendEvent(display, window, False, NoEventMask, &e); }), 0);
}

TEST_F(PlayerProcessTest, CtrlQEndsTheProgramWithZero) {
    Window window = StartPlayer();
    ASSERT_NE(window, 0u);
    XEvent e = {};
    e.xkey.type = KeyPress;
    e.xkey.display = display;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.time = CurrentTime;
    e.xkey.state = ControlMask;
    e.xkey.keycode = XKeysymToKeycode(display, XK_q);
    e.xkey.same_screen = True;
    EXPECT_EQ(SendUntilExit([&] {
                  e.xkey.type = KeyPress;
                  XSendEvent(display, window, True, KeyPressMask, &e);
                  e.xkey.type = KeyRelease;
                  XSendEvent(display, window, True, KeyReleaseMask, &e);
              }),
              0);
}

TEST_F(PlayerProcessTest, AMovieThatCannotBeOpenedIsAlsoReportedOnStderr) {
    const std::string missing = folder + "/missing.qvx";
    // The window stays, with the message in its dialog; the same text is on stderr first.
    ASSERT_NE(StartPlayer(missing), 0u);
    const std::string expected = "qvxplayer: The movie \"" + missing + "\" cannot be opened: there is no such file.\n";
    std::string printed;
    for (int i = 0; i < 400 && printed.find(expected) == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        printed = Stderr();
    }
    EXPECT_NE(printed.find(expected), std::string::npos) << printed;
}

// The options answer at once, without a window: the program is started with no display.
TEST_F(PlayerProgram, OptionsAnswerWithTheirExitCodesAndNoWindow) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> inStdout;
        std::vector<std::string> inStderr;  // empty: nothing at all
    };
    const std::string settings = folder + "/qvxplayer";
    const std::vector<std::string> help = {"Usage: qvxplayer [OPTION]... [MOVIE]", "a URL", "Ctrl+-      View > Zoom Out",
                                           "Ctrl+=      View > Zoom In", "Ctrl+Q      File > Quit",
                                           "Settings are kept in " + settings + "\n"};
    const Case kCases[] = {
        {{"--help"}, 0, help, {}},
        {{"-h"}, 0, help, {}},
        {{"movie.qvx", "--help"}, 0, help, {}},
        {{"--version"}, 0, {"Kibra Player 9.0.45 (qvxplayer)\nPlayer version WIN 9,0,45,0, StandAlone\n"}, {}},
        {{"--bogus"}, 2, {}, {"qvxplayer: unknown option '--bogus'\n", "--help"}},
        {{"one.qvx", "two.qvx"}, 2, {}, {"qvxplayer: one movie at a time: 'two.qvx' is one argument too many\n"}},
        // After "--" a movie may begin with "-": the program goes on to its window.
        {{"--", "-dash.qvx"}, 1, {}, {"qvxplayer: cannot open the display\n"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        Start(c.arguments, false);
        EXPECT_EQ(WaitForExit(), c.exitCode);
        const std::string out = Stdout(), err = Stderr();
        for (const std::string& part : c.inStdout) EXPECT_NE(out.find(part), std::string::npos) << out;
        for (const std::string& part : c.inStderr) EXPECT_NE(err.find(part), std::string::npos) << err;
        if (c.inStdout.empty()) {
            EXPECT_EQ(out, "");
        }
        if (c.inStderr.empty()) {
            EXPECT_EQ(err, "");
        }
    }
}

}  // namespace

#endif
