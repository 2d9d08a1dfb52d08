/*
 * Opens addresses through commands kept in the registry, describes the platform to movies, merges
 * a movie's own items into a context menu and shows security warnings. An address goes from
 * LaunchBrowser, which picks a class, to OpenWithShellCommand, which reads that class's command,
 * and on to the process launcher as an argument vector. Menu items are numbered by
 * InsertCustomMenuItems and found again by RunCustomMenuItem, so both must count in the same way.
 * A warning may be shown at once or kept in a single slot until ShowHostDialog is called with
 * three nulls.
 */
#include "shell/WindowsMoviePlayer.h"

#include <cctype>
#include <cstring>

#include "platform/OsServices.h"
#include "platform/PlatformServices.h"
#include "platform/PlatformWindow.h"
#include "platform/PlayerDialogs.h"
#include "platform/SystemIdentity.h"
#include "system/CodePage.h"

namespace {

// The dialogs of a host that has none of its own.
PlayerDialogs& NoDialogs() {
    // One shared instance stands in for missing dialogs, so the dialogs pointer is never null and
    // callers need no check.
    static PlayerDialogs none;
    return none;
}

// The scheme must be given in lower case, since only the address is lowered. "MAILTO:x" matches
// "mailto", while "mailtos:x" fails because the character after six letters is not a colon.
bool StartsWithScheme(const std::string& address, const char* scheme) {
    const size_t n = std::strlen(scheme);
    if (address.size() <= n || address[n] != ':') return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
    return true;
}

// Splits a command line into words: blanks separate, double quotes group (and are
// dropped), a backslash keeps a following double quote.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Tracks whether a word has begun apart from its text, so that a pair of quotes with nothing
    // between them still yields an empty word.
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        // Tested before the plain quote, so an escaped quote neither opens nor closes a group. A
        // backslash before any other character is kept as ordinary text.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            word += '"';
            inWord = true;
            i++;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to end it; an unclosed quote simply runs to the end of
    // the line.
    if (inWord) words.push_back(word);
    return words;
}

constexpr const char* kSchemes[] = {"mailto", "news", "telnet"};
constexpr const char* kWebPageClass = "QvxWebPage";
constexpr const char* kOpenCommand = "xdg-open \"%1\"";

}  // namespace

int32_t ProcessLauncher::Start(const std::vector<std::string>& argv) {
    return SpawnDetachedProcess(argv);
}

// The template is split before the address goes in, which is why blanks or quotes in the address
// cannot create more arguments. With the template xdg-open "%1" and the address "news:a b", the
// result is two arguments: "xdg-open" and "news:a b".
std::vector<std::string> BuildShellCommandArgs(const std::string& commandTemplate, const std::string& address) {
    std::vector<std::string> args = SplitCommandLine(commandTemplate);
    // A template whose program would be the address itself runs nothing.
    if (args.empty() || args[0].empty() || args[0].find("%1") != std::string::npos ||
        args[0].find("%l") != std::string::npos)
        return std::vector<std::string>();
    bool placed = false;
    // The program itself is never replaced: only its arguments take the address.
    for (size_t a = 1; a < args.size(); a++) {
        std::string out;
        const std::string& in = args[a];
        // Scans the template's argument and never the inserted address, so a "%1" inside the
        // address is left as it is.
        for (size_t i = 0; i < in.size(); i++) {
            if (in[i] == '%' && i + 1 < in.size() && (in[i + 1] == '1' || in[i + 1] == 'l')) {
                out += address;
                placed = true;
                i++;
            } else {
                out += in[i];
            }
        }
        args[a] = out;
    }
    if (!placed) args.push_back(address);
    return args;
}

void SeedBrowserClasses(OsServices& os) {
    std::string existing;
    auto seed = [&](const std::string& key, const char* value) {
        // A value that can be read is kept, even an empty one, so a user's own choice of program
        // survives each start.
        if (!os.ReadRegistryString(OsServices::kClassesRoot, key, nullptr, &existing))
            os.WriteRegistryString(OsServices::kClassesRoot, key, nullptr, value);
    };
    seed(".htm", kWebPageClass);
    seed(std::string(kWebPageClass) + "\\shell\\open\\command", kOpenCommand);
    for (const char* scheme : kSchemes) seed(std::string(scheme) + "\\shell\\open\\command", kOpenCommand);
}

WindowsMoviePlayer::WindowsMoviePlayer() : dialogs(&NoDialogs()) {}

WindowsMoviePlayer::~WindowsMoviePlayer() = default;

void WindowsMoviePlayer::SetDialogs(PlayerDialogs* d) { dialogs = d ? d : &NoDialogs(); }

// The data joins the address as a query after "?". Mail, news and terminal addresses go straight
// to their scheme's class; anything else takes the class named under ".htm", and opens nothing if
// that name is missing or empty.
bool WindowsMoviePlayer::LaunchBrowser(const char* url, const char* data, OsServices& os) {
    if (!url) return false;
    std::string address = url;
    if (data) address += std::string("?") + data;
    // No address begins with "-"; the browser program would read one as an option.
    if (address.empty() || address[0] == '-') return false;
    for (const char* scheme : kSchemes)
        if (StartsWithScheme(address, scheme)) return OpenWithShellCommand(os, scheme, address);
    std::string pageClass;
    if (!os.ReadRegistryString(OsServices::kClassesRoot, ".htm", nullptr, &pageClass) || pageClass.empty())
        return false;
    // No page-opening service takes requests here, so the class's command opens it.
    return OpenWithShellCommand(os, pageClass, address);
}

bool WindowsMoviePlayer::OpenWithShellCommand(OsServices& os, const std::string& className,
                                              const std::string& address) {
    std::string command;
    if (!os.ReadRegistryString(OsServices::kClassesRoot, className + "\\shell\\open\\command", nullptr, &command))
        return false;
    // An empty vector means the template named no usable program, and nothing is launched. True
    // says only that the process started, not that a page opened.
    const std::vector<std::string> argv = BuildShellCommandArgs(command, address);
    return !argv.empty() && processLauncher->Launch(argv);
}

// Leaves 0 by 0 when there is no window, so the capabilities then report that size.
void WindowsMoviePlayer::GetScreenSize(int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    if (PlatformWindow* w = GetWindow()) w->GetMonitorSize(width, height);
}

bool WindowsMoviePlayer::FillPlatformCapabilities(PlatformCapabilities& out, int32_t movieVersion) {
    out = PlatformCapabilities();
    out.manufacturer = movieVersion <= 8 ? "Tarnovelle Windows" : "Ormic Windows";
    GetScreenSize(&out.screenResolutionX, &out.screenResolutionY);
    out.os = GetOsName();
    out.language = GetPlayerLanguageCode(movieVersion);
    // Double-byte text support is what the system code page says here.
    out.hasIme = CodePageIsMultiByte(SystemAnsiCodePage());
    return true;
}

// Builds one string of "&NAME=value" pairs; only the screen size, system, language and IME flag
// vary. A 1920 by 1080 screen gives "R=1920x1080".
void WindowsMoviePlayer::FormatPlatformCapabilities(std::string& out, int32_t movieVersion) {
    PlatformCapabilities caps;
    FillPlatformCapabilities(caps, movieVersion);
    out = "&M=Ormic Windows&R=" + std::to_string(caps.screenResolutionX) + "x" +
          std::to_string(caps.screenResolutionY) + "&DP=72&COL=color&AR=1.0&OS=" + caps.os + "&L=" + caps.language +
          "&IME=" + (caps.hasIme ? "t" : "f");
}

void WindowsMoviePlayer::InsertCustomMenuItems(std::vector<MenuItem>& menu, std::vector<CustomMenuItem>& items) {
    // Both the row where the next entry goes and the number its id is made from.
    size_t position = 0;
    for (CustomMenuItem& item : items) {
        if (!item.visible || item.caption.empty()) continue;
        // The window system's menus take UTF-8 as it is.
        item.menuCaption = item.caption;
        // The id is fixed before any separator is added. For items A, B with a separator before
        // it, and C, the ids are 20059, 20060 and 20062: B takes 1, then its separator and itself
        // move the count to 3.
        MenuItem entry = MenuItem::Command(item.menuCaption, kFirstCustomMenuId + uint32_t(position));
        entry.enabled = item.enabled;
        menu.insert(menu.begin() + std::ptrdiff_t(position), entry);
        // Inserting at the same row pushes the new entry down by one, which puts the separator
        // above it. The first shown item gets none, as nothing stands above it.
        if (item.separatorBefore && position != 0) {
            menu.insert(menu.begin() + std::ptrdiff_t(position), MenuItem::Separator());
            position++;
        }
        position++;
    }
    // Parts the movie's items from the rest of the menu; left out when no item was shown.
    if (position) menu.insert(menu.begin() + std::ptrdiff_t(position), MenuItem::Separator());
}

namespace {

// Restores the types that CustomMenuItemsOf erased, so it may only be paired with the two pointers
// set there.
void RunScriptMenuItem(void* menu, void* item) {
    static_cast<ContextMenu*>(menu)->RunCustomItem(static_cast<const ScriptMenuItem*>(item));
}

}  // namespace

// Hidden items are copied too, and left for the insertion and the lookup to pass over. The entries
// hold plain pointers to the menu and its script items, so both must stay alive until the choice
// has been run.
std::vector<CustomMenuItem> WindowsMoviePlayer::CustomMenuItemsOf(ContextMenu& menu) {
    std::vector<CustomMenuItem> items;
    for (const CustomContextItem& c : menu.Record().customItems) {
        CustomMenuItem item;
        item.caption = c.caption;
        item.visible = c.visible;
        item.enabled = c.enabled;
        item.separatorBefore = c.separatorBefore;
        item.callback = &RunScriptMenuItem;
        item.menuObject = &menu;
        item.itemObject = c.item.get();
        items.push_back(item);
    }
    return items;
}

bool WindowsMoviePlayer::RunCustomMenuItem(const std::vector<CustomMenuItem>& items, int32_t position) {
    if (position < 0) return false;
    int32_t at = 0;
    // Counted exactly as the insertion placed them.
    for (const CustomMenuItem& item : items) {
        if (!item.visible || item.caption.empty()) continue;
        if (at == position) {
            // The item's engine decides which handler runs. A handler or object that is not set
            // means nothing runs, yet the position still counts as found.
            if (!item.secondEngine) {
                if (item.callback) item.callback(item.menuObject, item.itemObject);
            } else if (item.ownerObject && item.targetObject && item.dispatch) {
                item.dispatch(item.ownerObject, item.targetObject);
            }
            return true;
        }
        // Comes after the comparison because the insertion numbers an item before counting its
        // separator. With A, B after a separator, and C, position 1 is B, 3 is C and 2 matches
        // nothing.
        if (item.separatorBefore && at != 0) at++;
        at++;
    }
    return false;
}

int WindowsMoviePlayer::ShowSecurityWarning(const char* path, const char* other, bool otherIsPath) {
    SecurityWarningRequest request;
    request.caption = LoadStringResource(108);
    request.path = path ? path : "";
    request.other = other ? other : "";
    request.otherIsPath = otherIsPath;
    const int32_t answer = dialogs->RunSecurityWarning(GetWindow(), request);
    // Every answer other than the settings choice counts as going on.
    return answer == PlayerDialogs::kWarningSettings ? PlayerDialogs::kWarningSettings
                                                     : PlayerDialogs::kWarningContinue;
}

int WindowsMoviePlayer::ShowHostDialog(const char* path, const char* other, const char* otherIsPath) {
    if (path || other || otherIsPath) return ShowSecurityWarning(path, other, otherIsPath != nullptr);
    if (!deferredWarning.pending) return 0;
    // Copied and cleared before the dialog runs, so a call made while it is open does not show the
    // same warning again, and a warning deferred meanwhile is kept.
    DeferredWarning warning = deferredWarning;
    deferredWarning = DeferredWarning();
    return ShowSecurityWarning(warning.path.c_str(), warning.other.c_str(), warning.otherIsPath);
}

// There is one slot: a second warning deferred before the first is shown replaces it. The texts
// are copied, so the caller's pointers need not last.
void WindowsMoviePlayer::DeferSecurityWarning(const char* path, const char* other, bool otherIsPath) {
    deferredWarning.pending = true;
    deferredWarning.path = path ? path : "";
    deferredWarning.other = other ? other : "";
    deferredWarning.otherIsPath = otherIsPath;
    timing.DeferHostDialog();
}
