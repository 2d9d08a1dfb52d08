/*
 * Answers the movie core's questions to its host with one top-level window and the OS services:
 * message boxes, the print dialog, the cursor, the clipboard and pages for the system browser.
 * Strings and menus come from tables built into the program, and the check on script menu captions
 * reads those same menus. Host commands arrive as text in HandleHostCommand, which sets the view
 * itself and leaves the frame window to virtual hooks that do nothing until a derived class
 * overrides them. The window and service pointers are borrowed and may be null; operations that
 * need them then report failure or fall back.
 */
#include "shell/StandaloneMoviePlayer.h"

#include <strings.h>

#include <algorithm>

#include "foundation/Encodings.h"
#include "foundation/FpuStateGuard.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "platform/DibSurface.h"
#include "platform/OsServices.h"
#include "platform/PlatformWindow.h"
#include "platform/PlayerDialogs.h"
#include "shell/PlayerCommands.h"
#include "system/CodePage.h"

namespace {

struct StringResource {
    int32_t id;
    const char* text;
};

// Ids are matched by a linear search, so the order of entries is free, but with a duplicate id the
// first entry wins.
constexpr StringResource kStrings[] = {
    {StandaloneMoviePlayer::kSlowScriptText,
     "A script in this movie is causing the player to run slowly. If it continues to run, your computer may "
     "become unresponsive. Do you want to stop the script?"},
    {StandaloneMoviePlayer::kSlowScriptCaption, "Kibra Player"},
    {StandaloneMoviePlayer::kErrorText, "The player could not go on because of an error in this movie."},
    {StandaloneMoviePlayer::kErrorCaption, "Kibra Player"},
    {StandaloneMoviePlayer::kSecurityWarningCaption, "Kibra Player Security"},
};

// The longest string a resource read returns (its buffer holds 512 with the terminator).
constexpr size_t kMaxResourceChars = 511;

// Limits count bytes, not characters, so a longer UTF-8 text could be cut inside a character.
std::string Truncated(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

// Only the item's text loses its "&" marks; the caption is compared as given. "Cu&t" becomes "Cut"
// and matches "cut". An item with no text left, such as one with an empty caption, matches
// nothing, not even an empty caption.
bool SameCaption(const std::string& item, const char* caption) {
    std::string stripped;
    for (char c : item)
        if (c != '&') stripped += c;
    return !stripped.empty() && strcasecmp(stripped.c_str(), caption) == 0;
}

}  // namespace

std::string LoadPlayerString(int32_t id) {
    for (const StringResource& s : kStrings)
        if (s.id == id) return Truncated(s.text, kMaxResourceChars);
    return std::string();
}

// The single outer popup has an empty caption and only carries the list, so callers must look at
// its children for the real items.
std::vector<MenuItem> LoadPlayerMenu(int32_t id) {
    using namespace PlayerCommand;
    // The standard menu is the one the window shows, so the reserved captions are its own.
    if (id == StandaloneMoviePlayer::kContextMenu) return {MenuItem::Popup("", PlayerContextMenu())};
    if (id == StandaloneMoviePlayer::kEditContextMenu) {
        return {MenuItem::Popup("", {MenuItem::Command("Cu&t", kEditCut), MenuItem::Command("&Copy", kEditCopy),
                                     MenuItem::Command("&Paste", kEditPaste), MenuItem::Command("&Delete", kEditClear),
                                     MenuItem::Separator(), MenuItem::Command("Select &All", kEditSelectAll)})};
    }
    return std::vector<MenuItem>();
}

bool MenuHasItemCaption(const std::vector<MenuItem>& items, const char* caption) {
    if (!caption) return false;
    for (const MenuItem& item : items)
        if (SameCaption(item.text, caption)) return true;
    return false;
}

// Without OS services the registry classes are not seeded, and later browser and "exec" requests
// are turned down as well.
StandaloneMoviePlayer::StandaloneMoviePlayer(PlatformWindow* window, OsServices* os) : window(window), os(os) {
    ResetRelativeBase();
    if (os) SeedBrowserClasses(*os);
}

StandaloneMoviePlayer::~StandaloneMoviePlayer() {
    // Closing: the window may already be going, so the teardown draws and asks nothing.
    window = nullptr;
    // The core's teardown runs script and sound code that expects the player's FPU state.
    FpuStateGuard guard;
    // Reset runs here rather than in a base destructor because virtual calls still reach this
    // class's overrides now. With the window null, AskStopSlowScript answers false and
    // GetClientRect answers 0.
    Reset();
}

// The table's address serves only as a non-null token for the program's resources; callers get no
// type to read it by.
const void* StandaloneMoviePlayer::GetInstance() const { return kStrings; }

std::string StandaloneMoviePlayer::LoadStringResource(int32_t id) { return LoadPlayerString(id); }

// Builds both menus afresh on each call, and looks only at the children of each one's outer popup.
// A null caption is never reserved.
bool StandaloneMoviePlayer::IsReservedMenuCaption(const char* caption) {
    for (int32_t menu : {kEditContextMenu, kContextMenu}) {
        const std::vector<MenuItem> loaded = LoadPlayerMenu(menu);
        if (!loaded.empty() && MenuHasItemCaption(loaded.front().children, caption)) return true;
    }
    return false;
}

bool StandaloneMoviePlayer::OpenUrlInBrowser(const char* url, const char* windowName, const uint8_t* postData,
                                             int32_t postLength, const char* headers, SecurityContext* context) {
    (void)windowName;  // the system browser decides where the page opens
    (void)headers;
    (void)context;
    if (!url || !os) return false;
    // Programs here take their arguments in UTF-8: the texts of version 6 and later movies
    // already are; older movies' texts are in the system code page.
    std::string address = url;
    // The converted text is a separate allocation: it is copied into address and must be released
    // with FreeText. A failed conversion opens nothing.
    if (GetScriptVersion() < 6) {
        char* converted = NewUtf8FromCodePage(url, SystemAnsiCodePage());
        if (!converted) return false;
        address = converted;
        FreeText(converted);
    }
    std::string data;
    const bool hasData = postData && postLength > 0;
    if (hasData) data.assign(reinterpret_cast<const char*>(postData), size_t(postLength));
    // The pause must be lifted on both outcomes, so keep any early return out of the lines between
    // the two calls.
    timing.SetModalPause(true);
    const bool launched = LaunchBrowser(address.c_str(), hasData ? data.c_str() : nullptr, *os);
    timing.SetModalPause(false);
    return launched;
}

// A command without the prefix, or with an unknown word after it, answers false and changes
// nothing. "exec" answers true whether or not a program started, since RunHostProgram reports no
// result.
bool StandaloneMoviePlayer::HandleHostCommand(const char* command, const char* argument, SecurityContext* context) {
    const char* word = MatchPrefixNoCase(command, PlayerLoading::kHostCommandPrefix);
    if (!word) return false;
    const bool value = ParseBooleanText(argument);
    if (!strcasecmp(word, "quit")) {
        DestroyFrameWindow();
    } else if (!strcasecmp(word, "fullscreen")) {
        SetFullScreen(value);
    } else if (!strcasecmp(word, "allowscale")) {
        // Only the scale bits are replaced; the other bits of the view mode carry over. True
        // selects kShowAll and false kNoScale, and the scale is then recomputed for the new mode.
        const uint32_t mode = view.GetViewMode() & ~PlayerView::kScaleModeMask;
        view.SetViewMode(mode | (value ? PlayerView::kShowAll : PlayerView::kNoScale));
        view.UpdateViewScale(2);
    } else if (!strcasecmp(word, "exec")) {
        RunHostProgram(argument, context);
    } else if (!strcasecmp(word, "showmenu")) {
        view.showMenu = value;
        ShowMenuBar(value);
    } else if (!strcasecmp(word, "trapallkeys")) {
        SetTrapAllKeys(value);
    } else {
        return false;
    }
    return true;
}

void StandaloneMoviePlayer::RunHostProgram(const char* name, SecurityContext* context) {
    // A remote movie could start whatever was placed there: only local ones may.
    if (!IsLocalSandbox(GetSandboxType(context)) || !os) return;
    std::string program;
    if (!os->GetModulePath(&program)) return;
    // Keeps the path up to and including the last slash: "/opt/app/player" gives
    // "/opt/app/qxcommand". With no slash, rfind's npos plus 1 wraps to 0, leaving just the
    // relative folder name.
    const std::string folder = program.substr(0, program.rfind('/') + 1) + kHostProgramFolder;
    std::string path;
    if (OsServices::FindProgramInFolder(folder, name ? name : "", &path)) os->RunProgram(path);
}

uint32_t StandaloneMoviePlayer::DoubleClickTime() const {
    return window ? window->DoubleClickTime() : MoviePlayer::DoubleClickTime();
}

int StandaloneMoviePlayer::GetClientRect(PixelRect& out) {
    out = PixelRect();
    if (!window) return 0;
    window->GetClientSize(&out.right, &out.bottom);
    return 1;
}

// Without a window nobody can be asked, so the script is left running. Any answer but Yes also
// lets it go on.
bool StandaloneMoviePlayer::AskStopSlowScript() {
    if (!window) return false;
    const std::string text = Truncated(LoadStringResource(kSlowScriptText), 512);
    const std::string caption = Truncated(LoadStringResource(kSlowScriptCaption), 256);
    const bool stop = window->ShowMessageBox(text, caption, MessageBoxKind::YesNo) == MessageBoxAnswer::Yes;
    // The box covered the stage.
    if (const DibSurface* stage = view.StageBitmap()) window->DrawSurface(*stage, 0, 0, stage->width, stage->height);
    return stop;
}

// Returns 1 once the box was shown and 0 when there is no window or the box failed.
int StandaloneMoviePlayer::ShowErrorBox() {
    if (!window) return 0;
    const std::string text = Truncated(LoadStringResource(kErrorText), 512);
    const std::string caption = Truncated(LoadStringResource(kErrorCaption), 256);
    return window->ShowMessageBox(text, caption, MessageBoxKind::Ok) == MessageBoxAnswer::Failed ? 0 : 1;
}

// Paints through a temporary surface of the client area's size; an empty area or a surface without
// pixels gives 0 and draws nothing.
int StandaloneMoviePlayer::FillWindowColor(uint8_t r, uint8_t g, uint8_t b) {
    PixelRect client;
    if (!GetClientRect(client) || client.IsEmpty()) return 0;
    DibSurface fill(nullptr, client.Width(), client.Height());
    if (!fill.bits) return 0;
    // Packs the colour as 0x00RRGGBB: r=255, g=128, b=0 gives 0x00FF8000.
    const uint32_t pixel = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    for (int32_t y = 0; y < fill.height; y++) {
        // Rows are found by rowBytes rather than by width, as a row may take more bytes than its
        // pixels.
        uint32_t* row = reinterpret_cast<uint32_t*>(fill.bits + size_t(y) * size_t(fill.rowBytes));
        std::fill(row, row + fill.width, pixel);
    }
    return window->DrawSurface(fill, 0, 0, fill.width, fill.height) ? 1 : 0;
}

ClipboardBackend* StandaloneMoviePlayer::SystemClipboard() { return window ? &window->Clipboard() : nullptr; }

// The range check comes before the cast, so only values 0 to 4 become a CursorKind.
bool StandaloneMoviePlayer::SetCursor(int32_t kind) {
    // Every system here has the hand cursor, so kind 2 is always the system's.
    if (kind < 0 || kind > 4 || !window) return false;
    window->SetCursor(static_cast<CursorKind>(kind));
    return true;
}

bool StandaloneMoviePlayer::ShowPrintDialog(PrintContext& job) {
    PrintDialogRequest request;
    request.returnPrinter = true;
    request.noPageNumbers = job.noPageNumbers != 0;
    // The job's first and last pages are both the allowed range and the preselected one, so the
    // dialog opens with the whole job chosen.
    request.fromPage = request.minPage = uint16_t(job.firstPage);
    request.toPage = request.maxPage = uint16_t(job.lastPage);
    request.copies = 1;
    if (!Dialogs().RunPrintDialog(window, request)) return false;
    // The job is written only after the dialog is accepted; a cancelled dialog leaves it as it
    // was.
    job.fromPage = request.fromPage;
    job.toPage = request.toPage;
    job.noPageNumbers = request.noPageNumbers ? 1 : 0;
    job.printer = request.printer;
    return true;
}
