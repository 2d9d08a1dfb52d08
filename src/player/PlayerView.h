#pragma once
// The view of the stage in the window: scale mode and zoom, quality (chosen, or adapted
// to the frame times), and the stage bitmap that takes what changed and shows it.

#include <cstdint>
#include <memory>

#include "foundation/Rect.h"
#include "player/PixelRect.h"
#include "player/ViewTransform.h"
#include "render/StageUpdate.h"

class DibSurface;
class MoviePlayer;
class StageDraw;
struct MenuState;
struct Point;

class PlayerView {
public:
    static constexpr int kQualityLow = 0;
    static constexpr int kQualityMedium = 1;
    static constexpr int kQualityHigh = 2;
    static constexpr uint32_t kScaleModeMask = 0x0F;
    static constexpr uint32_t kShowAll = 0;
    static constexpr uint32_t kNoScale = 3;
    static constexpr uint32_t kAlignLeft = 0x10;
    static constexpr uint32_t kAlignRight = 0x20;
    static constexpr uint32_t kAlignTop = 0x40;
    static constexpr uint32_t kAlignBottom = 0x80;

    explicit PlayerView(MoviePlayer& owner);
    ~PlayerView();
    PlayerView(const PlayerView&) = delete;
    PlayerView& operator=(const PlayerView&) = delete;

    // Screen: the stage bitmap takes what changed, the window gets those rectangles.
    void UpdateScreen();
    // A script asked for a redraw after the event it handles; an interval timer's call
    // redraws at once.
    bool updateAfterEventPending = false;
    bool PaintRect(const PixelRect& rect);
    // Makes the stage bitmap the drawable rectangle's size (remade when that changes);
    // with `render` it repaints what changed into it.
    bool EnsureStageBitmap(bool render);
    // Null until a paint made one (or while the drawable rectangle is empty).
    const DibSurface* StageBitmap() const;
    // Drops the stage bitmap; the next paint makes a new one, drawn whole.
    void FreeOffscreenBitmap();
    // The window is asked to repaint the collected redraw regions (at most four), which
    // are then cleared.
    void InvalidateRedrawRegions();
    // The commands of the window's menu that apply now, and their checks.
    void UpdateMenuState(MenuState& out);

    // Scale modes and zoom.
    void UpdateViewScale(int redraw);
    void CheckStageResize();
    void ShowActualSize();
    void ShowAll();
    void Zoom(int32_t factor, const Point* windowPoint);
    void SetZoomRect(int32_t w, int32_t h, int32_t cx, int32_t cy);
    void SetViewMode(uint32_t mode) { viewMode = mode; }
    uint32_t GetViewMode() const { return viewMode; }
    // The show-menu flag: off, the menus offer only what every movie has (the host
    // command "showmenu" sets it).
    bool showMenu = true;
    const Rect& GetZoomRect() const { return zoomRect; }
    int32_t StageWidth() const { return stageWidth; }
    int32_t StageHeight() const { return stageHeight; }
    const ViewTransform& GetViewTransform() const { return transform; }

    // Quality.
    void SetQuality(int q);
    void SetQualityByName(const char* text);
    const char* GetQualityName() const;
    void SetAutoQuality(bool on) { autoQuality = on; }
    void SetBestQuality(bool best) { bestQuality = best; }
    int GetQuality() const { return quality; }
    int32_t FramesSinceQualityChange() const { return framesSinceQualityChange; }
    // With automatic quality, a frame that took longer than its interval counts as slow,
    // one under a quarter of it as fast; a third of the sampled frames decide a change.
    void AdaptQuality(uint32_t tickStart);

private:
    friend class MoviePlayer;
    friend class ScriptRuntime;
    // Copies a rectangle of the stage bitmap to the window (through its invalidation).
    void ShowStageRect(const PixelRect& rect);

    MoviePlayer& player;
    int quality = kQualityHigh;
    bool autoQuality = false;
    bool bestQuality = false;
    int32_t framesSinceQualityChange = 1000;
    int32_t slowCount = 0;
    int32_t fastCount = 0;
    int32_t sampledFrames = 0;

    uint32_t viewMode = 0;
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    Rect zoomRect;
    ViewTransform transform;

    std::unique_ptr<StageDraw> stageDraw;
    PixelRect drawableRect;
    // Rectangles of the bitmap redrawn but not yet shown in the window.
    DirtyRegion unshown;
};
