#pragma once
// The program's command line: at most one movie (a path or a URL) and the usual options.

#include <string>

class OsServices;

// What the command line asks for. Options may stand anywhere before "--", which ends
// them, so that a movie whose name begins with "-" can be given after it.
struct CommandLineRequest {
    enum Action { kPlay, kShowHelp, kShowVersion, kRefuse };
    // The exit code of a command line that is refused.
    static constexpr int kUsageExitCode = 2;

    Action action = kPlay;
    // kPlay: the movie (a leading double quote dropped, and with it a closing quote at
    // the end), empty when none. kRefuse: the message saying why.
    std::string text;
};

CommandLineRequest ParseCommandLine(int argc, const char* const* argv);

// The --help text: the argument, the options, the keys of the menus and where the
// settings are kept (the folder named by `settingsFolder`).
std::string UsageText(const std::string& settingsFolder);
// The --version text.
std::string VersionText();

// A URL only when the text before its first colon is a scheme of two or more
// characters: a letter, then letters, digits, "+", "-" or ".". "c:movie.qvx" and
// "/home/u/a:b.qvx" are paths.
bool IsUrlArgument(const std::string& argument);

// What the player opens for the argument: a URL unchanged, a path made absolute (left
// as given when that fails).
std::string MovieLocationOf(const std::string& argument, OsServices& os);
