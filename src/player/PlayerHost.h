#pragma once
// What the player asks of the window and the shell around it: timers, rectangles,
// painting, dialogs, the cursor, the browser, printing and the platform's capabilities.
// The defaults answer for a player without a window; the shells override them.

#include <cstdint>
#include <string>

#include "platform/PlatformCapabilities.h"
#include "player/PixelRect.h"

class ClipboardBackend;
class PlacedObject;
class SecurityContext;
class Timeline;
struct PrintContext;

class PlayerHost {
public:
    virtual ~PlayerHost() = default;

    virtual bool IsShellMenuCaption(const char*) { return false; }
    virtual void* GetPlatformPlayer() { return nullptr; }
    virtual int StartFrameTimer(uint32_t /*frameMs*/, uint32_t /*caretMs*/) { return 0; }
    virtual int StopFrameTimer() { return 0; }
    virtual int GetClientRect(PixelRect& out) {
        out = PixelRect();
        return 0;
    }
    virtual int GetDrawableRect(PixelRect& out) {
        out = PixelRect();
        return 0;
    }
    virtual int ShowHostDialog(const char* /*a*/, const char* /*b*/, const char* /*c*/) { return 0; }
    virtual int FillWindowColor(uint8_t /*r*/, uint8_t /*g*/, uint8_t /*b*/) { return 0; }
    virtual uint32_t DoubleClickTime() const { return 500; }
    virtual int BeginStagePaint() { return 1; }
    virtual int EndStagePaint() { return 1; }
    virtual void InvalidateWindowRect(const PixelRect&) {}
    // "onResize" to the stage class; no script classes exist yet.
    virtual void BroadcastStageResize() {}
    // The shell's host-command handler (a "QXCommand:" URL), with the requester's
    // context: what a command may do depends on its sandbox.
    virtual void SendHostCommand(const char* /*command*/, const char* /*argument*/, SecurityContext* /*context*/) {}
    // Whether the running security context may reach a local helper service; no
    // security contexts exist yet, so nothing may.
    virtual bool RunningContextAllowsLocalHelper() const { return false; }
    // A load's progress for the host's log ("start URL", "complete URL 200", ...).
    virtual void NoteLoadEvent(const char* /*text*/) {}

    // What the sandbox decides about a context. No security contexts exist yet, so
    // every context is remote and every check refuses.
    static constexpr int32_t kSandboxRemote = 0;
    static constexpr int32_t kSandboxLocalWithFile = 1;
    static constexpr int32_t kSandboxLocalWithNetwork = 2;
    static constexpr int32_t kSandboxLocalTrusted = 3;
    static bool IsLocalSandbox(int32_t type) { return type >= kSandboxLocalWithFile && type <= kSandboxLocalTrusted; }
    virtual int32_t GetSandboxType(SecurityContext* /*context*/) const { return kSandboxRemote; }
    // May the context navigate to the URL (for a data load, or any other request)?
    static constexpr int32_t kNavigateForData = 1;
    static constexpr int32_t kNavigateOther = 2;
    virtual bool CheckNavigationUrl(const char* /*url*/, SecurityContext* /*context*/, int32_t /*mode*/) {
        return false;
    }
    // May the context run script in the host page (a script or data URL, or a same-window
    // target)?
    virtual bool CheckScriptAccess(SecurityContext* /*context*/, bool /*sameWindow*/) { return false; }
    // Printing arrives with its own subsystem; a print request ends here until then.
    virtual void PrintClip(Timeline* /*clip*/, uint32_t /*printFlags*/) {}
    // The root display object a security context names; none until contexts exist.
    virtual PlacedObject* RootOfContext(SecurityContext*) { return nullptr; }
    // The hook to a program that hosts the player: a notification (no answer asked) or
    // a call whose answer is true with its text. The standalone player has no host:
    // nothing answers.
    virtual bool CallHostHook(const char* /*request*/, std::string* /*answer*/) { return false; }
    // What the Trace action shows; the player discards it.
    virtual void TraceText(const char*) {}

    // The host's browser, dialogs and cursor: the standalone player answers these.
    virtual bool OpenUrlInBrowser(const char* /*url*/, const char* /*windowName*/, const uint8_t* /*postData*/,
                                  int32_t /*postLength*/, const char* /*headers*/, SecurityContext* /*context*/) {
        return false;
    }
    // True when the user chose to stop the slow script.
    virtual bool AskStopSlowScript() { return false; }
    // Kinds 0-4: hidden, arrow, hand, button, I-beam.
    virtual bool SetCursor(int32_t /*kind*/) { return false; }
    virtual bool ShowPrintDialog(PrintContext&) { return false; }
    virtual void EndPrintJob(PrintContext&) {}
    virtual int ShowErrorBox() { return 0; }
    // The platform's capabilities: its part of the query text ("&M=...", empty without a
    // platform) and the values of the capabilities object (false without a platform).
    virtual void FormatPlatformCapabilities(std::string& out, int32_t /*movieVersion*/) { out.clear(); }
    virtual bool FillPlatformCapabilities(PlatformCapabilities&, int32_t /*movieVersion*/) { return false; }
    // Empty when the resource does not exist.
    virtual std::string LoadStringResource(int32_t /*id*/) { return std::string(); }

    // The keyboard as the window's key messages told it: whether the key of a window key
    // code is down, whether a lock key is on. Without a window nothing is.
    virtual bool IsKeyDown(int32_t /*virtualKey*/) const { return false; }
    virtual bool IsKeyToggled(int32_t /*virtualKey*/) const { return false; }
    // The system clipboard the scripts write; null without one.
    virtual ClipboardBackend* SystemClipboard() { return nullptr; }
    // The window's full screen: whether it is on, and the switch (which tells the
    // listeners of "Stage").
    virtual bool IsPlatformFullScreen() { return false; }
    virtual void SetPlatformFullScreen(bool /*on*/) {}
    // The administrator's switch that ignores scripts asking for full screen; off until
    // the administrator's settings are read.
    virtual bool IsFullScreenDisabled() const { return false; }
    // The input method of the window. Without one it is never enabled, nothing can be
    // set and the conversion mode reads "UNKNOWN".
    virtual bool IsImeEnabled() { return false; }
    virtual bool SetImeEnabled(bool /*on*/) { return false; }
    virtual std::string GetImeConversionMode() { return "UNKNOWN"; }
    virtual bool SetImeConversionMode(const char* /*mode*/) { return false; }
    virtual bool SetImeComposition(const char* /*utf8*/) { return false; }
    virtual bool ConvertImeComposition() { return false; }
    // The URL of a page that hosts the player; false when there is none.
    virtual bool GetHostPageUrl(std::string* /*url*/) { return false; }
    // Whether the context is one of the settings domain's, and whether a URL has a
    // security context in the player's table; neither until security contexts exist.
    virtual bool IsSettingsDomain(SecurityContext* /*context*/) const { return false; }
    virtual bool HasSecurityContextFor(const std::string& /*url*/) const { return false; }
};
