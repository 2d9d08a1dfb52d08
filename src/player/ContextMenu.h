#pragma once
// The context menu as the shell asks for it on a right click: which built-in items are
// shown and enabled by the movie's state, and which items a script's menu object adds
// (found on the clicked object or its ancestors, else on level 0), each custom caption
// checked before it is shown.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/ScriptMenu.h"

class MoviePlayer;
class PlacedObject;

struct ContextMenuEntry {
    const char* caption = "";
    bool shown = true;
    bool enabled = true;
    bool checked = false;
    // Captions that start with "--" are separators.
    bool IsSeparator() const { return caption[0] == '-' && caption[1] == '-'; }
};

struct CustomContextItem {
    std::string caption;  // UTF-8, as checked
    bool separatorBefore = false;
    bool enabled = true;
    bool visible = true;
    std::unique_ptr<ScriptMenuItem> item;
};

struct ContextMenuRecord {
    // The built-in items by index.
    enum Item {
        kEditMenu = 0,  // shown: the text-editing menu instead
        kZoomIn, kZoomOut, kActualSize, kShowAll,
        kSeparator0,
        kQualityHigh, kQualityMedium, kQualityLow,
        kSeparator1,
        kPlay, kLoop,
        kSeparator2,
        kRewind, kForward, kBack,
        kNotLoaded,
        kSeparator3,
        kSettings,
        kSeparator3a,
        kPrint,
        kSeparator5,
        kAbout,
        kItemCount
    };
    static constexpr int32_t kMaxCustomItems = 15;

    ContextMenuEntry items[kItemCount];
    std::vector<CustomContextItem> customItems;
    // The menu object that gave the custom items, held while they are.
    std::unique_ptr<ScriptMenuObject> menu;
};

// The record's visible items, one text each: first the custom items ("custom: " and
// the caption), then the shown built-in ones (their captions as stored, separators
// too); " (disabled)", " (checked)" and, for a custom item, " (separator before)" follow
// where they hold.
std::vector<std::string> DescribeContextMenu(const ContextMenuRecord& record);

class ContextMenu {
public:
    static constexpr size_t kMaxCaptionCharacters = 100;
    // The frame label that takes printing away from a movie.
    static constexpr const char* kNoPrintLabel = "!#p";

    explicit ContextMenu(MoviePlayer& owner) : player(owner) { Clear(); }
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    // The record for a right click at (x, y), window pixels. A text context (a focused
    // text field under the click, or selectable text under the mouse) asks for the
    // editing menu.
    const ContextMenuRecord& BuildContextMenu(bool textContext, int32_t x, int32_t y);
    const ContextMenuRecord& Record() const { return record; }
    // The chosen custom item's select function, then the queued actions.
    void RunCustomItem(const ScriptMenuItem* item);
    // The menu closed: the script objects it held go, every item back as it was.
    void Clear();

    // The menu objects of scripts come from here; none without a source.
    void SetScriptMenuSource(ScriptMenuSource* source) { scripts = source; }

    // Menu states (the movie's state as the menu sees it).
    static constexpr int32_t kNotLoadedState = 0;
    static constexpr int32_t kReducedState = 1;
    static constexpr int32_t kOneFrameState = 2;
    static constexpr int32_t kFullState = 3;
    int32_t MenuStateOfMovie() const;

    // Finds the menu object for the object under the point (null: nothing) on its
    // chain, else on level 0, and applies it.
    void ApplyScriptMenu(int32_t state, bool textContext, PlacedObject* under);
    void ApplyMenuObject(std::unique_ptr<ScriptMenuObject> menu, PlacedObject* clicked, bool textContext);

    // A custom caption cleaned, or false when it may not be shown.
    bool ValidateCustomCaption(const std::string& caption, std::string* out) const;
    // Whether the caption (any case) begins one of the built-in captions, or is "Print"
    // or "Settings" directly followed by '.'.
    static bool IsReservedCaption(const std::string& caption);
    static std::string StripAmpersands(const std::string& text);

private:
    void ApplyMovieState(int32_t state);
    void ApplyBuiltInItems(ScriptMenuObject& menu);
    void TakeCustomItems(ScriptMenuObject& menu, PlacedObject* clicked);
    bool IsCaptionInRecord(const std::string& caption) const;
    void SetShown(int32_t first, int32_t last, bool shown);

    MoviePlayer& player;
    ContextMenuRecord record;
    ScriptMenuSource* scripts = nullptr;
};
