#pragma once
// The command identifiers of the player's menu bar, accelerators and context menu. The
// numbers are fixed: movies, host commands and the menu state record refer to them.

#include <cstdint>
#include <vector>

#include "platform/PlatformWindow.h"

struct ContextMenuRecord;
struct MenuState;

namespace PlayerCommand {
// The frame window's commands.
constexpr uint32_t kOpenFile = 20001;  // the file chooser, which the location dialog's browse button opens
constexpr uint32_t kOpenLocation = 20002;
constexpr uint32_t kExit = 20007;
constexpr uint32_t kAbout = 20017;
constexpr uint32_t kCreateProjector = 20047;
constexpr uint32_t kFullScreen = 20048;
constexpr uint32_t kLeaveFullScreen = 20050;
constexpr uint32_t kClose = 20051;
constexpr uint32_t kRecentFirst = 20092;
constexpr uint32_t kRecentLast = 20100;
constexpr uint32_t kRecentSeparator = 20101;
// The player window's commands (menu bar and context menu).
constexpr uint32_t kRewind = 20025;
constexpr uint32_t kZoomOut = 20030;
constexpr uint32_t kZoomIn = 20033;
constexpr uint32_t kShowAll = 20034;
constexpr uint32_t kQualityLow = 20035;
constexpr uint32_t kQualityMedium = 20036;
constexpr uint32_t kQualityHigh = 20037;
constexpr uint32_t kPlay = 20039;
constexpr uint32_t kForward = 20040;
constexpr uint32_t kBack = 20041;
constexpr uint32_t kZoomInAtPoint = 20042;
constexpr uint32_t kLoop = 20043;
constexpr uint32_t kContextAbout = 20044;
constexpr uint32_t kActualSize = 20046;
constexpr uint32_t kPrint = 20054;
constexpr uint32_t kSettings = 20058;
constexpr uint32_t kCustomFirst = 20059;
constexpr uint32_t kCustomLast = 20088;
constexpr uint32_t kEditClear = 57632;
constexpr uint32_t kEditCopy = 57634;
constexpr uint32_t kEditCut = 57635;
constexpr uint32_t kEditPaste = 57637;
constexpr uint32_t kEditSelectAll = 57642;
constexpr uint32_t kOpenLink = 57645;
constexpr uint32_t kCopyLink = 57647;
}  // namespace PlayerCommand

// The commands whose states the menu state record gives, pair by pair (enabled word,
// checked word), in the record's order.
struct MenuStateCommand {
    uint32_t commandId;
    bool usesChecked;
};
extern const MenuStateCommand kMenuStateCommands[19];

// The enabled and checked states of one command from the record; false when the record
// does not hold the command.
bool MenuStateOf(const MenuState& state, uint32_t commandId, bool* enabled, bool* checked);

// The menu bar with its accelerators (Ctrl+O, Ctrl+L, Ctrl+W, Ctrl+Q ...).
std::vector<MenuItem> PlayerMenuBar();
// The standard context menu: the view, quality and control commands, the settings,
// printing and About, one item for each entry of the context menu record after the
// first (the quality popup for three).
std::vector<MenuItem> PlayerContextMenu();
// Walks the standard context menu against the record's entries: a hidden entry (or a
// separator it disables) takes its item out, a shown one sets the item's enabled and
// checked state.
void ApplyContextMenuRecord(const ContextMenuRecord& record, std::vector<MenuItem>& items);
// Sets each item's checked state from the record and greys the items it does not
// enable (items the record does not hold keep theirs).
void ApplyMenuState(std::vector<MenuItem>& items, const MenuState& state);
