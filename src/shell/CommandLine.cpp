/*
 * Sorts the program's arguments into one request (play, help, version or refuse) and builds the
 * texts printed for help and version. ParseCommandLine separates options from movies and keeps the
 * movie text with its quotes trimmed. That text later passes through MovieLocationOf, which asks
 * IsUrlArgument whether to leave it alone or make it an absolute path. Nothing is kept between
 * calls.
 */
#include "shell/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/OsServices.h"
#include "player/PlayerServices.h"
#include "shell/PlayerCommands.h"
#include "shell/ProgramIdentity.h"

namespace {

// A closing quote goes only when an opening one was dropped: "a.qvx" in quotes becomes a.qvx,
// while a name that merely ends with a quote is unchanged. A lone quote gives the empty string,
// hence the second empty test.
std::string WithoutQuotes(std::string argument) {
    if (!argument.empty() && argument[0] == '"') {
        argument.erase(0, 1);
        if (!argument.empty() && argument.back() == '"') argument.pop_back();
    }
    return argument;
}

CommandLineRequest Refuse(const std::string& why) {
    CommandLineRequest request;
    request.action = CommandLineRequest::kRefuse;
    request.text = std::string(ProgramIdentity::kCommand) + ": " + why + "\nTry '" + ProgramIdentity::kCommand +
                   " --help' for more information.";
    return request;
}

// A lone "-" counts as a movie, not an option. For an empty argument the first test fails before
// the second character is read.
bool IsOption(const char* argument) { return argument[0] == '-' && argument[1] != 0; }

struct KeyLine {
    std::string keys;
    std::string command;
};

// "&" marks the next character as the menu mnemonic and is dropped, so "&Open" reads "Open" and
// "&&" reads "&". An "&" at the very end has nothing to mark and is kept.
std::string MenuText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&' && i + 1 < text.size()) i++;
        out.push_back(text[i]);
    }
    return out;
}

// Walks the menus depth first, building names such as "File > Open". An item with children
// contributes only its children, and a leaf without an accelerator is left out.
void CollectKeys(const std::vector<MenuItem>& items, const std::string& path, std::vector<KeyLine>* lines) {
    for (const MenuItem& item : items) {
        const std::string name = path.empty() ? MenuText(item.text) : path + " > " + MenuText(item.text);
        if (!item.children.empty()) CollectKeys(item.children, name, lines);
        else if (item.accelerator.IsSet()) lines->push_back(KeyLine{item.accelerator.Text(), name});
    }
}

}  // namespace

// The first help, version or unknown option decides at once: "--help --bogus" shows help, "--bogus
// --help" is refused. Surplus movies are counted only after the loop, so "a b --help" still shows
// help.
CommandLineRequest ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> movies;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (!argument) continue;
        if (optionsEnded || !IsOption(argument)) {
            movies.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            return CommandLineRequest{CommandLineRequest::kShowHelp, std::string()};
        } else if (std::strcmp(argument, "--version") == 0) {
            return CommandLineRequest{CommandLineRequest::kShowVersion, std::string()};
        } else {
            return Refuse(std::string("unknown option '") + argument + "'");
        }
    }
    if (movies.size() > 1)
        return Refuse("one movie at a time: '" + movies[1] + "' is one argument too many");
    CommandLineRequest request;
    if (!movies.empty()) request.text = WithoutQuotes(movies.front());
    return request;
}

std::string UsageText(const std::string& settingsFolder) {
    const std::string command = ProgramIdentity::kCommand;
    std::string text = "Usage: " + command + " [OPTION]... [MOVIE]\n" + "Plays a QVX movie in a window (" +
                       ProgramIdentity::kName + ").\n\n" +
                       "MOVIE is the path of a movie file or a URL (a scheme of two or more characters\n"
                       "before a colon, such as file:///home/me/movie.qvx); only movies on this computer\n"
                       "can be played. Without MOVIE the window opens empty: File > Open chooses one.\n\n"
                       "Options:\n"
                       "  -h, --help     print this text and exit\n"
                       "      --version  print the version and exit\n"
                       "      --         end of the options: what follows is the movie, even when it\n"
                       "                 begins with \"-\"\n\n"
                       "Keys:\n";
    std::vector<KeyLine> keys;
    CollectKeys(PlayerMenuBar(), std::string(), &keys);
    size_t width = 0;
    // The widest key text is found first so that the commands line up. With "F5" and "Ctrl+O" the
    // width is 6, giving 6 blanks after "F5" and 2 after "Ctrl+O"; the unsigned subtraction cannot
    // wrap because width is the maximum.
    for (const KeyLine& k : keys) width = std::max(width, k.keys.size());
    for (const KeyLine& k : keys) text += "  " + k.keys + std::string(width - k.keys.size() + 2, ' ') + k.command + "\n";
    text += "\n";
    if (settingsFolder.empty()) {
        text += "Settings are not kept: neither XDG_CONFIG_HOME nor HOME names a folder.\n";
    } else {
        const std::string name = OsServices::kSettingsFolderName;
        text += "Settings are kept in " + settingsFolder + "\n($XDG_CONFIG_HOME/" + name + ", or ~/.config/" + name +
                " when XDG_CONFIG_HOME is not set).\n";
    }
    return text;
}

std::string VersionText() {
    // A default-constructed record supplies the version text and player type, so no running player
    // is needed.
    const PlayerCapabilities capabilities;
    return std::string(ProgramIdentity::kName) + " " + ProgramIdentity::kVersion + " (" + ProgramIdentity::kCommand +
           ")\nPlayer version " + capabilities.versionText + ", " + capabilities.playerType + "\n";
}

bool IsUrlArgument(const std::string& argument) {
    size_t colon = argument.find(':');
    // A colon at index 1 is a drive letter and one at index 0 has no scheme before it. Passing
    // this test also guarantees that argument[0] exists.
    if (colon == std::string::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(argument[0]))) return false;
    for (size_t i = 1; i < colon; i++) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        unsigned char c = static_cast<unsigned char>(argument[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string MovieLocationOf(const std::string& argument, OsServices& os) {
    // The empty argument returns early so that "no movie" stays empty and is never resolved to a
    // path.
    if (argument.empty() || IsUrlArgument(argument)) return argument;
    std::string full;
    return os.GetFullPath(argument, &full) ? full : argument;
}
