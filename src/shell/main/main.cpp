// qvxplayer [MOVIE | URL]: plays a movie in its window until the window closes.

#include <cstdio>

#include "platform/gtk/GtkPlatformWindow.h"
#include "shell/CommandLine.h"
#include "shell/PlayerApplication.h"

int main(int argc, char** argv) {
    if (!GtkPlatformWindow::InitDisplay()) {
        std::fprintf(stderr, "qvxplayer: cannot open the display\n");
        return 1;
    }
    GtkPlatformWindow window;
    return RunPlayerProgram(window, CommandLineArgument(argc, argv));
}
