// qvxplayer [OPTION]... [MOVIE | URL]: plays a movie in its window until the window closes.

#include <cstdio>

#include "platform/OsServices.h"
#include "platform/gtk/GtkPlatformWindow.h"
#include "security/CoreGlobals.h"
#include "shell/CommandLine.h"
#include "shell/PlayerApplication.h"

// Help, version and refused arguments are answered before the display is opened, so they work in a
// terminal without one. The window is constructed only after InitDisplay succeeds; a failure there
// exits with 1. For kPlay the request's text goes on to the player, whose result becomes the exit
// code.
int main(int argc, char** argv) {
    InitMemory();
    const CommandLineRequest request = ParseCommandLine(argc, argv);
    switch (request.action) {
    case CommandLineRequest::kShowHelp: std::fputs(UsageText(OsServices().SettingsRoot()).c_str(), stdout); return 0;
    case CommandLineRequest::kShowVersion: std::fputs(VersionText().c_str(), stdout); return 0;
    case CommandLineRequest::kRefuse:
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return CommandLineRequest::kUsageExitCode;
    case CommandLineRequest::kPlay: break;
    }
    if (!GtkPlatformWindow::InitDisplay()) {
        std::fprintf(stderr, "qvxplayer: cannot open the display\n");
        return 1;
    }
    GtkPlatformWindow window;
    return RunPlayerProgram(window, request.text);
}
