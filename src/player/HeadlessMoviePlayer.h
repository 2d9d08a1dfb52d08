#pragma once
// A player without a window, for tools and tests: its frame timer is a period that the
// caller runs on the player clock, its window a fixed client rectangle, and what it
// would show or send is counted.

#include <functional>
#include <string>
#include <vector>

#include "movie/MovieSoundHooks.h"
#include "platform/TestWindow.h"
#include "player/MoviePlayer.h"
#include "player/WindowKeys.h"

// The sounds the movies would start, by sound id, in order.
class RecordedSounds : public MovieSoundHooks {
public:
    void StartButtonSound(Definition& sound, const SoundInfo& info, int32_t version) override;
    void StopAllSounds() override { stopAllCount++; }
    void AttachStreamAudio(Timeline& clip, void* source) override { audioAttachments.push_back({&clip, source}); }
    std::vector<uint16_t> buttonSounds;
    int32_t stopAllCount = 0;
    struct AudioAttachment {
        const Timeline* clip;
        const void* source;
    };
    std::vector<AudioAttachment> audioAttachments;
};

// A base before the player's own, so that the recorder outlives every movie.
struct RecordedSoundsHolder {
    RecordedSounds sounds;
};

class HeadlessMoviePlayer : public RecordedSoundsHolder, public MoviePlayer {
public:
    HeadlessMoviePlayer(int32_t width = 550, int32_t height = 400) {
        SetClientSize(width, height);
        levels.SetSoundHooks(&sounds);
    }

    void SetClientSize(int32_t width, int32_t height) { client = PixelRect{0, 0, width, height}; }
    // Moves the test clock by the timer period and ticks, until ms have passed.
    void RunFor(TestPlayerClock& clock, uint32_t milliseconds);

    int StartFrameTimer(uint32_t frameMs, uint32_t caretMs) override;
    int StopFrameTimer() override;
    int GetClientRect(PixelRect& out) override {
        out = client;
        return 1;
    }
    // Only a player asked to draw has a drawable area (and so a stage bitmap); the others
    // show the background colour, which is all most tools and tests need.
    int GetDrawableRect(PixelRect& out) override {
        if (drawsStage) return GetClientRect(out);
        out = PixelRect();
        return 0;
    }
    int FillWindowColor(uint8_t r, uint8_t g, uint8_t b) override {
        lastFill = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        paints++;
        return 1;
    }
    void SendHostCommand(const char* command, const char* argument, SecurityContext*) override {
        hostCommands.push_back(std::string(command ? command : "") + (argument ? argument : ""));
    }
    void BroadcastStageResize() override {
        resizeBroadcasts++;
        MoviePlayer::BroadcastStageResize();
    }
    // The window's keyboard as its key messages tell it (the input tool's events); losing
    // the focus releases every key.
    bool IsKeyDown(int32_t virtualKey) const override { return keys.IsDown(virtualKey); }
    bool IsKeyToggled(int32_t virtualKey) const override { return keys.IsToggled(virtualKey); }
    WindowKeys keys;
    // A clipboard of its own in memory.
    ClipboardBackend* SystemClipboard() override { return &clipboard; }
    MemoryClipboard clipboard;
    // Full screen is a flag here; switching it tells the listeners and counts.
    // The cursor kinds the window program was asked for, in order.
    bool SetCursor(int32_t kind) override {
        cursorsSet.push_back(kind);
        return true;
    }
    std::vector<int32_t> cursorsSet;
    bool IsPlatformFullScreen() override { return fullScreen; }
    void SetPlatformFullScreen(bool on) override;
    bool IsFullScreenDisabled() const override { return fullScreenDisabled || MoviePlayer::IsFullScreenDisabled(); }
    bool fullScreen = false;
    bool fullScreenDisabled = false;
    int fullScreenSwitches = 0;
    // The settings domain's code and the hosting page, as a test sets them.
    bool IsSettingsDomain(SecurityContext* context) const override {
        return settingsDomain || MoviePlayer::IsSettingsDomain(context);
    }
    bool GetHostPageUrl(std::string* url) override {
        *url = hostPage;
        return !hostPage.empty();
    }
    bool HasSecurityContextFor(const std::string& url) const override {
        return url == contextUrl || MoviePlayer::HasSecurityContextFor(url);
    }
    bool settingsDomain = false;
    std::string hostPage, contextUrl;
    void InvalidateWindowRect(const PixelRect& r) override { shownRects.push_back(r); }
    int ShowHostDialog(const char* a, const char* b, const char* c) override {
        if (!a && !b && !c) deferredDialogsShown++;
        return 0;
    }
    void FinishPrintSession() override {
        printSessionsFinished++;
        MoviePlayer::FinishPrintSession();
    }
    bool RunningContextAllowsLocalHelper() const override { return allowLocalHelper; }
    // The window's right button at a window pixel: the context menu it would show there,
    // recorded (where in contextMenus, its items in contextMenuItems), then closed.
    void RightClick(int32_t x, int32_t y);

    // The action interpreter: traced texts go to the hook (when set) and are kept; the
    // slow-script question is answered with stopSlowScript and counted.
    void TraceText(const char* text) override {
        traces.push_back(text ? text : "");
        if (traceHook) traceHook(traces.back());
    }
    bool AskStopSlowScript() override {
        slowScriptQuestions++;
        return stopSlowScript;
    }
    std::function<void(const std::string&)> traceHook;
    std::vector<std::string> traces;
    // The loads' events, kept and handed to the hook when set.
    void NoteLoadEvent(const char* text) override {
        loadEvents.push_back(text ? text : "");
        if (loadEventHook) loadEventHook(loadEvents.back());
    }
    std::function<void(const std::string&)> loadEventHook;
    std::vector<std::string> loadEvents;
    bool stopSlowScript = false;
    int slowScriptQuestions = 0;

    PixelRect client;
    bool drawsStage = false;
    uint32_t timerPeriod = 0;  // 0 while no timer runs
    uint32_t caretPeriod = 0;
    int timerStarts = 0;
    int paints = 0;
    uint32_t lastFill = 0;  // 0xRRGGBB
    int resizeBroadcasts = 0;
    int deferredDialogsShown = 0;
    int printSessionsFinished = 0;
    bool allowLocalHelper = false;
    std::vector<std::string> hostCommands;
    std::vector<std::string> contextMenus;
    std::vector<std::vector<std::string>> contextMenuItems;  // DescribeContextMenu of each
    std::vector<PixelRect> shownRects;  // handed to the window, in order
};
