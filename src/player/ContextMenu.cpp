/*
 * Builds the record of what a right click may show, and runs the custom item that is chosen from
 * it. Each build clears the single record first, then takes one of two paths: a text context only
 * marks the editing entry and may take script items, while any other click narrows the built-in
 * entries by the movie's state and then lets a script's menu object switch groups off and add
 * captions. Script menus need a main movie of version 7 or later. The returned reference points at
 * that shared record, so the next build or Clear changes what it shows.
 */
#include "player/ContextMenu.h"

#include "foundation/Point.h"
#include "foundation/TextHelpers.h"
#include "player/MoviePlayer.h"

namespace {

// Indexed by ContextMenuRecord::Item, so the order here must follow that enum exactly.
const char* const kBuiltInCaptions[ContextMenuRecord::kItemCount] = {
    "--edit on--", "Zoom In",  "Zoom Out", "100%",    "Show All", "--sep0--",  "High", "Med",
    "Low",         "--sep1--", "Play",     "Loop",    "--sep2--", "Rewind",    "Forward", "Back",
    "Movie Not Loaded...",     "--sep3--", "Settings...",         "--sep3a--", "Print", "--sep5--",
    "About Ormic Kibra Player 8...",
};

// Compared without regard to case; a caption may not begin any of them.
const char* const kReservedCaptions[] = {
    "Save",     "Zoom In", "Zoom Out", "100%",  "Show All", "Quality", "Play",   "Loop",
    "Rewind",   "Forward", "Back",     "Movie not loaded",  "Settings", "About", "Print",
    "Show Redraw Regions", "Debugger", "Undo",  "Cut",      "Copy",    "Paste",  "Delete",
    "Select All", "Open",  "Open in new window", "Copy link",
};

// Anywhere in a caption, in any case.
const char* const kReservedWords[] = {"Tarnovelle", "Kibra Player", "Settings", "Ormic"};

// The switches of "builtInItems" and the items each one enables.
struct BuiltInSwitch {
    const char* name;
    // Both ends are inclusive indexes into the record's items, so a switch can only cover
    // neighbours in the enum.
    int32_t first;
    int32_t last;
};
const BuiltInSwitch kBuiltInSwitches[] = {
    {"zoom", ContextMenuRecord::kZoomIn, ContextMenuRecord::kShowAll},
    {"quality", ContextMenuRecord::kQualityHigh, ContextMenuRecord::kQualityLow},
    {"play", ContextMenuRecord::kPlay, ContextMenuRecord::kPlay},
    {"loop", ContextMenuRecord::kLoop, ContextMenuRecord::kLoop},
    {"rewind", ContextMenuRecord::kRewind, ContextMenuRecord::kRewind},
    {"forward_back", ContextMenuRecord::kForward, ContextMenuRecord::kBack},
    {"print", ContextMenuRecord::kSeparator3a, ContextMenuRecord::kPrint},
};

// Takes an unsigned char because UTF-8 bytes from 0x80 up would be negative as a signed char and
// pass as blank.
bool IsBlank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

// The first `count` characters of UTF-8 text (whole sequences).
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        // Only lead bytes count, and the cut falls just before the lead byte that would be one too
        // many. With count 2, "aéb" is cut at byte 3, which leaves "aé" whole.
        if (!continuation && characters++ == count) return text.substr(0, i);
    }
    return text;
}

bool ContainsNoCase(const std::string& text, const char* word) {
    for (size_t i = 0; i < text.size(); i++)
        if (MatchPrefixNoCase(text.c_str() + i, word)) return true;
    return false;
}

bool MainMovieLoaded(const Movie* main) { return main && main->GetStatus() == 0 && main->IsMovieHeaderParsed(); }

}  // namespace

// The custom items go before the menu object that gave them. Every built-in entry returns to
// shown, enabled and unchecked, except the editing entry, which starts hidden.
void ContextMenu::Clear() {
    record.customItems.clear();
    record.menu.reset();
    for (int32_t i = 0; i < ContextMenuRecord::kItemCount; i++) record.items[i] = ContextMenuEntry{kBuiltInCaptions[i]};
    record.items[ContextMenuRecord::kEditMenu].shown = false;
}

void ContextMenu::SetShown(int32_t first, int32_t last, bool shown) {
    for (int32_t i = first; i <= last; i++) record.items[i].shown = shown;
}

// The states are ordered from least to most menu, and the code compares them with <= and >=, so
// their numeric order matters. A frame count of 0 or 1 gives the one-frame state.
int32_t ContextMenu::MenuStateOfMovie() const {
    const Movie* main = player.levels.MainMovie();
    if (!MainMovieLoaded(main)) return kNotLoadedState;
    if (!player.view.showMenu) return kReducedState;
    return main->GetFrameCount() <= 1 ? kOneFrameState : kFullState;
}

const ContextMenuRecord& ContextMenu::BuildContextMenu(bool textContext, int32_t x, int32_t y) {
    Clear();
    Movie* main = player.levels.MainMovie();
    const bool scriptMenus = main && main->GetVersion() >= 7;
    if (textContext) {
        record.items[ContextMenuRecord::kEditMenu].shown = true;
        // The full state is passed whatever the movie's real state, so the state test in
        // ApplyScriptMenu does not stop a text menu.
        if (scriptMenus) ApplyScriptMenu(kFullState, true, nullptr);
        return record;
    }
    const int32_t state = MenuStateOfMovie();
    ApplyMovieState(state);
    if (scriptMenus && state >= kOneFrameState) {
        // The mouse-over state is brought to the point first, so that what the menu
        // names is what is under it.
        player.input.HandleMouseMove(x, y, true);
        ApplyScriptMenu(state, false, player.scene.HitTestObjects(Point{x, y}));
    }
    return record;
}

// The restrictions add up as the state falls. One frame hides the playback group; the reduced
// state also hides zoom, quality and Print; not loaded also hides Settings. In state 0 that leaves
// the disabled "Movie Not Loaded..." entry, the last separator and the About entry.
void ContextMenu::ApplyMovieState(int32_t state) {
    using R = ContextMenuRecord;
    Movie* main = player.levels.MainMovie();
    // A negative result means that the label is absent, so printing stays enabled only without it.
    record.items[R::kPrint].enabled = MainMovieLoaded(main) && main->FindFrameLabel(kNoPrintLabel, 0, false) < 0;
    if (state == kNotLoadedState) {
        record.items[R::kNotLoaded].enabled = false;
        SetShown(R::kSettings, R::kSeparator3a, false);
    } else {
        record.items[R::kNotLoaded].shown = false;
    }
    if (state <= kOneFrameState) SetShown(R::kSeparator1, R::kBack, false);
    if (state <= kReducedState) {
        SetShown(R::kZoomIn, R::kQualityLow, false);
        SetShown(R::kSeparator3, R::kSeparator3, false);
        SetShown(R::kPrint, R::kPrint, false);
    }
    if (state == kReducedState) record.items[R::kSeparator5].shown = false;
    // No settings panel exists to show.
    record.items[R::kSettings].enabled = false;
}

void ContextMenu::ApplyScriptMenu(int32_t state, bool textContext, PlacedObject* under) {
    Movie* main = player.levels.MainMovie();
    if (state <= kReducedState || !scripts || !main) return;
    PlacedObject* levelZero = main->GetOwnObject();
    if (textContext) {
        // No text field can hold the focus yet: level 0's menu applies.
        if (levelZero) ApplyMenuObject(scripts->MenuOf(levelZero), nullptr, true);
        return;
    }
    // The nearest object with a menu wins, and menus further up the chain are not merged in.
    for (PlacedObject* owner = under; owner; owner = owner->parent) {
        if (std::unique_ptr<ScriptMenuObject> menu = scripts->MenuOf(owner)) {
            ApplyMenuObject(std::move(menu), under, false);
            return;
        }
    }
    // Before version 8, a click on an object whose chain has no menu gets no script menu at all;
    // level 0 serves only clicks on nothing. From version 8 it serves both.
    if (under && main->GetVersion() < 8) return;
    if (levelZero) ApplyMenuObject(scripts->MenuOf(levelZero), under, false);
}

void ContextMenu::ApplyMenuObject(std::unique_ptr<ScriptMenuObject> menu, PlacedObject* clicked, bool textContext) {
    if (!menu) return;
    // Called before anything is read from the menu, so changes that the call makes to the items
    // show up in this same build.
    menu->CallOnSelect();
    if (!textContext && menu->HasBuiltInItems()) ApplyBuiltInItems(*menu);
    TakeCustomItems(*menu, clicked);
    record.menu = std::move(menu);
}

void ContextMenu::ApplyBuiltInItems(ScriptMenuObject& menu) {
    using R = ContextMenuRecord;
    ContextMenuEntry* items = record.items;
    for (const BuiltInSwitch& s : kBuiltInSwitches) {
        bool on;
        // A switch that the menu doesn't give leaves its group as it was. Items are disabled here,
        // not hidden.
        if (!menu.GetBuiltInItem(s.name, &on)) continue;
        for (int32_t i = s.first; i <= s.last; i++) items[i].enabled = on;
    }
    // A separator stays only between groups that are on.
    const bool zoom = items[R::kZoomIn].enabled, quality = items[R::kQualityHigh].enabled;
    const bool play = items[R::kPlay].enabled, loop = items[R::kLoop].enabled;
    const bool rewind = items[R::kRewind].enabled, forwardBack = items[R::kForward].enabled;
    // With zoom off, quality and play on, and the rest off, separators 1 and 3 stay enabled while
    // 0 and 2 do not.
    items[R::kSeparator0].enabled = zoom && quality;
    items[R::kSeparator1].enabled = (play || loop) && (zoom || quality);
    items[R::kSeparator2].enabled = (rewind || forwardBack) && (zoom || quality || play || loop);
    items[R::kSeparator3].enabled = zoom || quality || play || loop || rewind || forwardBack;
}

void ContextMenu::TakeCustomItems(ScriptMenuObject& menu, PlacedObject* clicked) {
    const int32_t count = menu.CustomItemCount();
    // The limit counts accepted items, so refused captions use up none of the 15 places.
    for (int32_t i = 0; i < count && int32_t(record.customItems.size()) < ContextMenuRecord::kMaxCustomItems; i++) {
        ScriptMenuItemFields fields;
        if (!menu.GetCustomItem(i, clicked, &fields) || !fields.item) continue;
        CustomContextItem item;
        if (!ValidateCustomCaption(fields.caption, &item.caption)) continue;
        item.separatorBefore = fields.separatorBefore;
        item.enabled = fields.enabled;
        item.visible = fields.visible;
        item.item = std::move(fields.item);
        record.customItems.push_back(std::move(item));
    }
}

void ContextMenu::RunCustomItem(const ScriptMenuItem* chosen) {
    for (CustomContextItem& c : record.customItems) {
        // Matched by identity; a pointer that is not in the current record does nothing.
        if (c.item.get() != chosen) continue;
        c.item->Select();
        player.RunActions();
        player.view.UpdateScreen();
        // Leaves the loop at once, since the actions just run may have changed the list it walks.
        return;
    }
}

// Blanks are trimmed first, then the text is cut to 100 characters, then ampersands go, so
// ampersands count towards the 100. The output is written only on success.
bool ContextMenu::ValidateCustomCaption(const std::string& caption, std::string* out) const {
    size_t begin = 0, end = caption.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(caption[begin]))) begin++;
    while (end > begin && IsBlank(static_cast<unsigned char>(caption[end - 1]))) end--;
    if (begin == end) return false;
    const std::string cleaned = StripAmpersands(FirstCharacters(caption.substr(begin, end - begin), kMaxCaptionCharacters));
    if (player.IsShellMenuCaption(cleaned.c_str()) || IsReservedCaption(cleaned) || IsCaptionInRecord(cleaned))
        return false;
    for (const char* word : kReservedWords)
        if (ContainsNoCase(cleaned, word)) return false;
    *out = cleaned;
    return true;
}

// Hidden built-in entries count too, so "Med" is refused even when quality isn't shown. Among
// equal custom captions the first one taken stays.
bool ContextMenu::IsCaptionInRecord(const std::string& caption) const {
    for (const ContextMenuEntry& item : record.items)
        if (TextEqualsNoCase(item.caption, caption.c_str())) return true;
    for (const CustomContextItem& item : record.customItems)
        if (TextEqualsNoCase(item.caption.c_str(), caption.c_str())) return true;
    return false;
}

bool ContextMenu::IsReservedCaption(const std::string& caption) {
    // The caption is the prefix here, not the reserved text: "Zoom" is refused because it begins
    // "Zoom In", while "Play now" passes this loop.
    for (const char* reserved : kReservedCaptions)
        if (MatchPrefixNoCase(reserved, caption.c_str())) return true;
    return MatchPrefixNoCase(caption.c_str(), "Print.") || MatchPrefixNoCase(caption.c_str(), "Settings.");
}

// Removes every ampersand, doubled ones included. Going byte by byte cannot split a character, as
// bytes of multi-byte UTF-8 sequences are never '&'.
std::string ContextMenu::StripAmpersands(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '&') out.push_back(c);
    return out;
}

std::vector<std::string> DescribeContextMenu(const ContextMenuRecord& record) {
    std::vector<std::string> out;
    for (const CustomContextItem& item : record.customItems) {
        // A hidden custom item takes its separator mark with it.
        if (!item.visible) continue;
        out.push_back("custom: " + item.caption + (item.enabled ? "" : " (disabled)") +
                      (item.separatorBefore ? " (separator before)" : ""));
    }
    for (const ContextMenuEntry& item : record.items) {
        if (!item.shown) continue;
        out.push_back(std::string(item.caption) + (item.enabled ? "" : " (disabled)") + (item.checked ? " (checked)" : ""));
    }
    return out;
}
