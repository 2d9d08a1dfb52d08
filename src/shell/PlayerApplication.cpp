#include "shell/PlayerApplication.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "foundation/FpuStateGuard.h"
#include "platform/DibSurface.h"
#include "platform/OsServices.h"
#include "platform/RegistryStore.h"
#include "platform/TimerHost.h"
#include "platform/sdl/SdlWaveOut.h"
#include "player/PlayerSound.h"
#include "player/UrlStream.h"
#include "security/CoreGlobals.h"
#include "sound/AudioMixer.h"
#include "shell/CommandLine.h"
#include "shell/PlayerCommands.h"

using namespace PlayerCommand;

namespace {

PlayerApplication* gApplication = nullptr;

constexpr const char* kAboutDescription =
    "Plays QVX movies: vector shapes, bitmaps, text and sound arranged in frames.";

std::string AboutText() {
    return std::string(ProgramIdentity::kName) + " " + ProgramIdentity::kVersion + "\n\n" + kAboutDescription;
}

}  // namespace

PlayerApplication::PlayerApplication(PlatformWindow& window, OsServices& os, TimerHost& multimediaTimers,
                                     TimerHost& windowTimerHost)
    : StandaloneMoviePlayer(&window, &os),
      window(window),
      windowProc(*this, window, multimediaTimers, windowTimerHost) {
    windowProc.SetContextMenuItems(this);
    view.SetQuality(kQualityHigh);
    gApplication = this;
}

PlayerApplication::~PlayerApplication() {
    AttachWindow(false);
    if (gApplication == this) gApplication = nullptr;
}

PlayerApplication* PlayerApplication::Current() { return gApplication; }

bool PlayerApplication::InitInstance(const std::string& argument) {
    if (!window.Create(kTitle, kDefaultClientWidth, kDefaultClientHeight)) return false;
    windowExists = true;
    window.SetMenuBar(PlayerMenuBar());
    window.SetAcceptsDroppedFiles(true);
    AttachWindow(true);
    FpuStateGuard guard;
    // Shown before the movie opens, so that a message about it has its window.
    window.Show();
    if (!argument.empty()) {
        // Started from a terminal or a script, the caller learns why the movie did not open.
        messagesToStderr = true;
        OpenMovie(MovieLocationOf(argument, *GetOsServices()));
        messagesToStderr = false;
    }
    windowProc.UpdateMenuStates();
    UpdateFileMenu();
    return true;
}

void PlayerApplication::InsertInto(std::vector<MenuItem>& menu) {
    shownMenuItems = customMenuItems;
    for (CustomMenuItem& item : CustomMenuItemsOf(contextMenu)) shownMenuItems.push_back(item);
    InsertCustomMenuItems(menu, shownMenuItems);
}

int32_t PlayerApplication::RunMessageLoop() { return window.RunMessageLoop(); }

void PlayerApplication::AttachWindow(bool attach) {
    if (attach == attached) return;
    attached = attach;
    if (attach) {
        windowProc.SetPrevious(this);
        window.SetHandler(&windowProc);
        int32_t w, h;
        window.GetClientSize(&w, &h);
        window.Invalidate(0, 0, w, h);
        timing.RestartTiming();
    } else {
        StopFrameTimer();
        window.SetHandler(nullptr);
    }
}

void PlayerApplication::SetTrapAllKeys(bool trap) {
    windowProc.trapAllKeys = trap;
    window.SetAcceleratorsEnabled(!trap);
}

void PlayerApplication::DestroyFrameWindow() {
    if (!windowExists) return;
    windowExists = false;
    AttachWindow(false);
    window.Destroy();
    window.Queue().PostQuit(0);
}

void PlayerApplication::InvalidateWindowRect(const PixelRect& rect) {
    if (rect.IsEmpty()) return;
    // During a paint the stage bitmap is up to date there and goes to the window at
    // once; otherwise the window is asked for a paint, which draws the stage first.
    const DibSurface* stage = view.StageBitmap();
    if (windowProc.Painting()) {
        if (stage) window.DrawSurface(*stage, rect.left, rect.top, rect.Width(), rect.Height());
    } else {
        window.Invalidate(rect.left, rect.top, rect.Width(), rect.Height());
    }
}

void PlayerApplication::ShowMessage(const std::string& text) {
    // Before the box, which waits for the user.
    if (messagesToStderr) std::fprintf(stderr, "%s: %s\n", ProgramIdentity::kCommand, text.c_str());
    window.ShowMessageBox(text, kTitle, MessageBoxKind::Ok);
}

void PlayerApplication::FitWindowToStage() {
    Movie* main = levels.MainMovie();
    if (!main || !main->IsMovieHeaderParsed() || main->GetStatus() != Movie::kStatusOk) return;
    const Rect& frame = main->GetFrameRect();
    const int64_t w = (int64_t(frame.xmax) - frame.xmin) / 20;
    const int64_t h = (int64_t(frame.ymax) - frame.ymin) / 20;
    // A stage no monitor could show keeps the window as it is.
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return;
    SetClientSize(int32_t(w), int32_t(h));
}

void PlayerApplication::OpenMovie(const std::string& location) {
    if (location.empty()) return;
    FpuStateGuard guard;
    const std::string path = UrlStream::LocalPathOf(location);
    struct stat info;
    if (!path.empty() && stat(path.c_str(), &info) != 0) {
        ShowMessage("The movie \"" + location + "\" cannot be opened: there is no such file.");
        return;
    }
    if (!path.empty() && S_ISDIR(info.st_mode)) {
        ShowMessage("\"" + location + "\" is a folder, not a movie.");
        return;
    }
    // The last movie's stage colour goes (a script's stays), as the shell opens a movie.
    scene.InvalidateStage();
    Open(location.c_str(), true);
    Movie* main = levels.MainMovie();
    if (UrlStream::IsNetworkUrl(location)) {
        // A movie from the network arrives over the ticks; the window keeps its size.
    } else if (path.empty()) {
        ShowMessage("The movie \"" + location + "\" cannot be opened: only http, https and local movies can be played.");
    } else if (!main || !main->IsMovieHeaderParsed() || main->GetStatus() != Movie::kStatusOk) {
        Reset();
        FillWindowColor(255, 255, 255);
        ShowMessage("\"" + location + "\" is not a QVX movie, or it is damaged.");
    } else {
        FitWindowToStage();
        PixelRect client;
        GetClientRect(client);
        window.Invalidate(0, 0, client.Width(), client.Height());
    }
    windowProc.UpdateMenuStates();
    UpdateFileMenu();
}

bool PlayerApplication::BrowseForMovie(std::string* path) {
    return window.ChooseFileToOpen("Open a movie", {FileFilter{"QVX movies", "*.qvx"}, FileFilter{"All files", "*"}},
                                   path);
}

void PlayerApplication::UpdateFileMenu() {
    Movie* main = levels.MainMovie();
    const bool loaded = main && main->GetStatus() == Movie::kStatusOk && main->IsMovieHeaderParsed() &&
                        main->GetFramesLoaded() >= main->GetFrameCount();
    window.SetMenuItemState(kOpenFile, !isProjector, false);
    window.SetMenuItemState(kOpenLocation, !isProjector, false);
    window.SetMenuItemState(kClose, !isProjector && loaded, false);
}

void PlayerApplication::RunFrameCommand(uint32_t id) {
    switch (id) {
    case kOpenFile: {
        std::string path;
        if (!isProjector && BrowseForMovie(&path)) OpenMovie(path);
        break;
    }
    case kOpenLocation: {
        std::string text;
        // Opened as typed: a URL or a path, relative or absolute.
        if (!isProjector && window.AskLocation("Open Location", "Enter the address or the path of a movie:", &text))
            OpenMovie(text);
        break;
    }
    case kExit: DestroyFrameWindow(); break;
    case kAbout:
    case kContextAbout: window.ShowAbout(std::string("About ") + kTitle, AboutText()); break;
    case kFullScreen: SetFullScreen(!fullScreen); break;
    case kLeaveFullScreen: SetFullScreen(false); break;
    case kClose:
        if (isProjector) {
            DestroyFrameWindow();
        } else {
            Reset();
            FillWindowColor(255, 255, 255);
            windowProc.UpdateMenuStates();
            UpdateFileMenu();
        }
        break;
    default: break;
    }
}

intptr_t PlayerApplication::FrameWindowProc(const Message& m) {
    switch (m.id) {
    case WindowMessage::kClose:
    case WindowMessage::kDestroy: DestroyFrameWindow(); return 0;
    case WindowMessage::kCommand: RunFrameCommand(m.wParam); return 0;
    case WindowMessage::kMenuSelect: UpdateFileMenu(); return 0;
    case WindowMessage::kDropFiles:
        if (!isProjector && !m.paths.empty()) OpenMovie(m.paths.front());
        return 0;
    default: return 0;
    }
}

void PreparePlayerGlobals(CoreGlobals& globals, bool isProjector) {
    globals.Acquire();
    LocalTrustFlags* flags = globals.GetTrustFlags();
    if (!flags) return;
    // A program that carries its own movie trusts local content until the first sandbox
    // decision fixes the switch; the plain player fixes the local sandboxes at once.
    flags->Set(isProjector ? 0 : 1);
    if (!isProjector) flags->isFixed = 1;
}

int32_t RunPlayerProgram(PlatformWindow& window, const std::string& argument) {
    CoreGlobals globals;
    PreparePlayerGlobals(globals, false);
    // The settings store writes through OS services of its own, with the same checks.
    OsServices settingsFiles;
    const std::string root = settingsFiles.SettingsRoot();
    // A settings folder the player may not write in is not read either (it starts empty).
    const bool usable = !root.empty() && settingsFiles.EnsureFolder(root);
    if (root.empty()) {
        std::fprintf(stderr, "%s: the settings are not kept: neither XDG_CONFIG_HOME nor HOME names a folder\n",
                     ProgramIdentity::kCommand);
    } else if (!usable) {
        std::fprintf(stderr, "%s: the settings are not kept: %s is not a folder the player may write in\n",
                     ProgramIdentity::kCommand, root.c_str());
    }
    FileRegistryStore settings(usable ? root + "/" + FileRegistryStore::kFileName : std::string(), settingsFiles);
    OsServices os(std::string(), &settings);
    ThreadTimerHost& timers = ThreadTimerHost::Shared();
    int32_t exitCode = 0;
    {
        // The sound output: a device that cannot open leaves the player silent and running.
        SdlWaveOut device(globals.GetSoundLock(), timers);
        AudioMixer mixer(globals.GetSoundLock(), device, timers);
        mixer.Init();
        std::unique_ptr<PlayerSound> sound;  // outlives the player's movies
        PlayerApplication application(window, os, timers, timers);
        sound = std::make_unique<PlayerSound>(application, mixer);
        application.levels.SetSoundHooks(sound.get());
        if (application.InitInstance(argument)) exitCode = application.RunMessageLoop();
    }
    globals.Release();
    return exitCode;
}

namespace {

int64_t IntersectionArea(const ScreenRect& a, const ScreenRect& b) {
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

bool PlayerApplication::FindMonitorRect() {
    const std::vector<ScreenRect> monitors = window.MonitorRects();
    if (monitors.empty()) return false;
    int64_t best = 0;
    if (monitors.size() > 1) {
        for (const ScreenRect& monitor : monitors) {
            const int64_t area = IntersectionArea(monitor, savedClientRect);
            if (area > best) {
                best = area;
                monitorRect = monitor;
            }
        }
    }
    // One monitor, or a window that none of them shows: the primary one.
    if (monitorRect.IsEmpty()) monitorRect = monitors.front();
    return !monitorRect.IsEmpty();
}

void PlayerApplication::ShowMenuBar(bool show) {
    if (!windowExists) return;
    if (!show) {
        if (!savedMenu) {
            savedMenu = true;
            window.ShowMenuBar(false);
        }
        if (fullScreen) menuShown = false;
        return;
    }
    // A full-screen window has no caption for the menu: it comes back when full screen ends.
    if (fullScreen) {
        menuShown = true;
        return;
    }
    if (savedMenu) {
        savedMenu = false;
        window.ShowMenuBar(true);
    }
}

void PlayerApplication::SetFullScreen(bool on) {
    if (!windowExists || fullScreen == on) return;
    if (on) {
        savedStyle = window.GetStyle();
        savedWindowRect = window.GetWindowRect();
        savedClientRect = window.GetClientScreenRect();
        window.SetStyle(savedStyle & WindowStyle::kVisible);
        menuShown = !savedMenu;
        ShowMenuBar(false);
        monitorRect = ScreenRect();
        if (FindMonitorRect()) window.MoveWindow(monitorRect);
        window.SetFullScreen(true);
        resizedForFullScreen = true;
        fullScreen = true;
    } else {
        window.SetFullScreen(false);
        window.SetStyle((savedStyle & ~WindowStyle::kVisible) | (window.GetStyle() & WindowStyle::kVisible));
        // Out of full screen first, so that showing the menu puts it back at once.
        fullScreen = false;
        ShowMenuBar(menuShown);
        window.MoveWindow(savedWindowRect);
        if (resizedForFullScreen) {
            // The menu bar may take another height than before: the client area is what counts.
            int32_t w, h;
            window.GetClientSize(&w, &h);
            if (w != savedClientRect.Width() || h != savedClientRect.Height())
                window.SetClientSize(savedClientRect.Width(), savedClientRect.Height());
            resizedForFullScreen = false;
        }
        int32_t w, h;
        window.GetClientSize(&w, &h);
        window.Invalidate(0, 0, w, h);
    }
    view.UpdateViewScale(2);
    BroadcastFullScreen(on);
}

void PlayerApplication::SetClientSize(int32_t width, int32_t height) {
    if (!windowExists || width < 1 || height < 1) return;
    if (fullScreen) {
        savedWindowRect.right += width - savedClientRect.Width();
        savedWindowRect.bottom += height - savedClientRect.Height();
        savedClientRect.right = savedClientRect.left + width;
        savedClientRect.bottom = savedClientRect.top + height;
        resizedForFullScreen = true;
        return;
    }
    int32_t w, h;
    window.GetClientSize(&w, &h);
    // The window layer sizes the client area itself, whatever its frame and menu bar take.
    if (w != width || h != height) window.SetClientSize(width, height);
}

void SetApplicationFullScreen(bool on) {
    if (PlayerApplication* app = PlayerApplication::Current()) app->SetFullScreen(on);
}

bool IsApplicationFullScreen() {
    PlayerApplication* app = PlayerApplication::Current();
    return app && app->fullScreen;
}
