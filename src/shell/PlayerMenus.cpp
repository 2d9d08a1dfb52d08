/*
 * Builds the menu bar and the context menu as new lists of items, and sets enabled and checked
 * states in such lists from two records. A context menu goes through two passes:
 * ApplyContextMenuRecord pairs items with entries by position, so it needs the list just as
 * PlayerContextMenu built it, and ApplyMenuState then pairs by command identifier. The second pass
 * can grey an item but cannot enable one the first pass greyed. The command table also serves the
 * window procedure, which walks it to refresh the menu bar.
 */
#include "player/ContextMenu.h"
#include "player/PlayerServices.h"
#include "shell/PlayerCommands.h"
#include "shell/ProgramIdentity.h"

using namespace PlayerCommand;

// A row's position decides which words it reads: row i has its enabled word at 2i and its checked
// word at 2i + 1. kQualityHigh is row 4, so it reads words[8] and words[9]. Moving a row would
// make commands take each other's states.
const MenuStateCommand kMenuStateCommands[19] = {
    {kShowAll, true},      {kZoomIn, false},      {kZoomOut, false},      {kActualSize, true},
    {kQualityHigh, true},  {kQualityLow, true},   {kQualityMedium, true}, {kPlay, true},
    {kRewind, false},      {kForward, false},     {kBack, false},         {kLoop, true},
    {kSettings, false},    {kEditCut, false},     {kEditCopy, false},     {kEditPaste, false},
    {kEditClear, false},   {kEditSelectAll, false}, {kPrint, false},
};

// When this answers false, neither output has been written, so a caller must test the result
// before reading them.
bool MenuStateOf(const MenuState& state, uint32_t commandId, bool* enabled, bool* checked) {
    for (int i = 0; i < 19; i++) {
        if (kMenuStateCommands[i].commandId != commandId) continue;
        *enabled = state.words[2 * i] != 0;
        *checked = kMenuStateCommands[i].usesChecked && state.words[2 * i + 1] != 0;
        return true;
    }
    return false;
}

namespace {

// Makes the item able to carry a check mark; whether it is checked is set later from the records.
MenuItem Check(const char* text, uint32_t id, Accelerator accelerator = Accelerator()) {
    MenuItem item = MenuItem::Command(text, id, accelerator);
    item.checkable = true;
    return item;
}

// Both menus use this list. Its order need not match the record's, because ApplyContextMenuRecord
// looks up the popup's children by command, but their number must match the entries the popup
// stands for.
std::vector<MenuItem> QualityItems() {
    return {Check("&Low", kQualityLow), Check("&Medium", kQualityMedium), Check("&High", kQualityHigh)};
}

Accelerator Ctrl(char character) { return Accelerator::Character(char32_t(character), kModControl); }
Accelerator CtrlKey(uint32_t keyCode) { return Accelerator::Key(keyCode, kModControl); }

MenuItem About(uint32_t id) { return MenuItem::Command(std::string("&About ") + ProgramIdentity::kName, id); }

}  // namespace

std::vector<MenuItem> PlayerMenuBar() {
    return {
        MenuItem::Popup("&File", {MenuItem::Command("&Open...", kOpenFile, Ctrl('O')),
                                  MenuItem::Command("Open &Location...", kOpenLocation, Ctrl('L')),
                                  MenuItem::Command("&Close", kClose, Ctrl('W')), MenuItem::Separator(),
                                  MenuItem::Command("&Quit", kExit, Ctrl('Q'))}),
        MenuItem::Popup("&View", {MenuItem::Command("Zoom &In", kZoomIn, Ctrl('=')),
                                  MenuItem::Command("Zoom &Out", kZoomOut, Ctrl('-')),
                                  Check("&100%", kActualSize, Ctrl('1')), Check("Show &All", kShowAll),
                                  MenuItem::Separator(), MenuItem::Popup("&Quality", QualityItems())}),
        MenuItem::Popup("&Control", {Check("&Play", kPlay, Ctrl('P')), MenuItem::Command("&Rewind", kRewind),
                                     MenuItem::Command("Step &Forward", kForward, CtrlKey(KeyCodes::kRight)),
                                     MenuItem::Command("Step &Back", kBack, CtrlKey(KeyCodes::kLeft)),
                                     Check("&Loop", kLoop)}),
        MenuItem::Popup("&Help", {About(kAbout)}),
    };
}

// Order and count must stay in step with the record: these 20 items stand for 22 entries, since
// the quality popup covers three. Zoom In uses kZoomInAtPoint here, so that it zooms at the
// clicked point, unlike the menu bar's kZoomIn.
std::vector<MenuItem> PlayerContextMenu() {
    // Command 0 has no row in the state table, so ApplyMenuState leaves this item as the context
    // menu record set it.
    MenuItem notLoaded = MenuItem::Command("Movie not loaded...", 0);
    notLoaded.enabled = false;
    return {MenuItem::Command("Zoom &In", kZoomInAtPoint),
            MenuItem::Command("Zoom &Out", kZoomOut),
            Check("&100%", kActualSize),
            Check("Show &All", kShowAll),
            MenuItem::Separator(),
            MenuItem::Popup("&Quality", QualityItems()),
            MenuItem::Separator(),
            Check("&Play", kPlay),
            Check("&Loop", kLoop),
            MenuItem::Separator(),
            MenuItem::Command("&Rewind", kRewind),
            MenuItem::Command("Step &Forward", kForward),
            MenuItem::Command("Step &Back", kBack),
            notLoaded,
            MenuItem::Separator(),
            MenuItem::Command("&Settings...", kSettings),
            MenuItem::Separator(),
            MenuItem::Command("&Print...", kPrint),
            MenuItem::Separator(),
            About(kContextAbout)};
}

namespace {

// The record's entry of each quality command.
int32_t QualityEntry(uint32_t commandId) {
    if (commandId == kQualityHigh) return ContextMenuRecord::kQualityHigh;
    if (commandId == kQualityMedium) return ContextMenuRecord::kQualityMedium;
    // Any other identifier lands here too, so call this with quality commands only.
    return ContextMenuRecord::kQualityLow;
}

}  // namespace

void ApplyContextMenuRecord(const ContextMenuRecord& record, std::vector<MenuItem>& items) {
    size_t at = 0;
    // The two positions move separately: entry goes on every round, while at stays put after an
    // erase because the next item has slid into its place. If the second entry is hidden, Zoom Out
    // goes and the third entry meets the 100% item, still at position 1.
    for (int32_t entry = ContextMenuRecord::kEditMenu + 1; entry < ContextMenuRecord::kItemCount && at < items.size();
         entry++) {
        const ContextMenuEntry& e = record.items[entry];
        MenuItem& item = items[at];
        // A popup stands for one entry per item in it.
        const int32_t entries = item.children.empty() ? 1 : int32_t(item.children.size());
        // For a popup, e is the first of its entries, and that one alone decides whether the whole
        // popup stays.
        if (!e.shown || (item.IsSeparator() && !e.enabled)) {
            items.erase(items.begin() + std::ptrdiff_t(at));
        } else if (entries > 1) {
            // Greyed when nothing in it is enabled.
            item.enabled = false;
            for (MenuItem& child : item.children) {
                const ContextMenuEntry& c = record.items[QualityEntry(child.commandId)];
                child.enabled = c.enabled;
                child.checked = c.checked;
                item.enabled = item.enabled || c.enabled;
            }
            at++;
        } else {
            item.enabled = e.enabled;
            item.checked = e.checked;
            at++;
        }
        // Skips the rest of a popup's entries, also when the popup was just erased: with three
        // children this adds 2 and the loop adds 1.
        entry += entries - 1;
    }
}

void ApplyMenuState(std::vector<MenuItem>& items, const MenuState& state) {
    for (MenuItem& item : items) {
        // A popup's own enabled state is left alone; only the items inside it are matched.
        if (!item.children.empty()) {
            ApplyMenuState(item.children, state);
            continue;
        }
        bool enabled, checked;
        // Zoom in at the click point shares zoom in's state.
        uint32_t id = item.commandId == kZoomInAtPoint ? kZoomIn : item.commandId;
        if (!MenuStateOf(state, id, &enabled, &checked)) continue;
        // What the menu record greyed stays grey.
        item.enabled = item.enabled && enabled;
        // Unlike the enabled state, the check mark is replaced outright, so the menu state record
        // has the last word on it.
        item.checked = checked;
    }
}
