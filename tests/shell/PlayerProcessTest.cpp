// The qvxplayer program as a process: started with a movie, it ends with exit status 0
// when its window is closed or it is sent Ctrl+Q. The test finds the program's window
// by its process id and talks to it as the window system would.

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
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

class PlayerProcessTest : public PlayerTest {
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
        }
        if (display) XCloseDisplay(display);
    }

    // Starts the program on a movie and waits (at most 20 s) for its window.
    Window StartPlayer() {
        MovieWriter w = PlainMovie(3, 12);
        const std::string movie = WriteMovie(w, "plain.qvx");
        // The environment is made before the fork: the child only execs. Core input
        // events, so that the keys this test sends are read; the settings go to the
        // test's folder, not the user's.
        std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "XDG_CONFIG_HOME=" + folder};
        for (const char* name : {"DISPLAY", "HOME", "PATH", "ASAN_OPTIONS", "XAUTHORITY"})
            if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(QVX_PLAYER_PATH), const_cast<char*>(movie.c_str()), nullptr};
        child = fork();
        if (child == 0) {
            // An orphan must not hold the test runner's output open.
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execve(QVX_PLAYER_PATH, argv, envp.data());
            _exit(127);
        }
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
    pid_t child = 0;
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

}  // namespace

#endif
