/*
 * Joins the static texts of a clip into one text with a single range of character indexes. Create
 * records the path to the clip and the sorted runs, and clears the selections; counts and text
 * stay as they were then. Later calls find the clip again from its path, and most go through
 * ForEachPart, which cuts a range into pieces local to each run. Selection bytes and colour live
 * in the placed objects, not in the view, so views of the same clip share them.
 */
#include "movie/StaticTextView.h"

#include <algorithm>
#include <new>

#include "foundation/Encodings.h"
#include "movie/Definition.h"
#include "movie/FontRecord.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/StaticText.h"
#include "movie/StaticTextSelection.h"

namespace {

// Names compare by case from this file version on.
constexpr int32_t kCaseSensitiveVersion = 7;
constexpr double kEmUnits = 1024.0;

bool IsStaticText(const PlacedObject* o) { return o && o->character && o->character->kind == kKindStaticText; }
// Filters for the search by name: a step of the path may be any child, but a run has to be a
// static text.
bool AcceptStaticText(PlacedObject* o, void*) { return IsStaticText(o); }
bool AcceptAny(PlacedObject*, void*) { return true; }

// The object's selection record, made for `count` characters when it has none.
StaticTextSelection& SelectionOf(PlacedObject* o, int32_t count) {
    StaticTextSelection& s = o->WritableTextSelection();
    // Resizing keeps the bytes already there and adds new ones as unselected. Once sized for at
    // least one character, the record counts as showing, even with nothing selected.
    if (int32_t(s.selected.size()) != count) s.selected.resize(size_t(count), 0);
    return s;
}

}  // namespace

std::unique_ptr<StaticTextView> StaticTextView::Create(PlacedObject* clip, bool byName) {
    if (!clip || !clip->OwnTimeline() || !clip->scene) return nullptr;
    std::unique_ptr<StaticTextView> view(new (std::nothrow) StaticTextView);
    if (!view) return nullptr;
    view->scene = clip->scene;
    view->byName = byName;
    view->caseSensitive = clip->GetFileVersion() >= kCaseSensitiveVersion;
    // Climbs from the clip to the root, which is not recorded itself, so the root's own path is
    // empty. Running out of parents means the clip does not hang under this scene.
    for (const PlacedObject* o = clip; o != &clip->scene->root; o = o->parent) {
        if (!o || int32_t(view->pathDepths.size()) >= kMaxLevels) return nullptr;
        view->pathDepths.push_back(o->depth);
        view->pathNames.push_back(o->hasName ? o->name : std::string());
    }
    // The path was gathered from the clip upwards, but ResolveClip descends: a clip at depth 5
    // inside one at depth 2 is gathered as 5, 2 and kept as 2, 5.
    std::reverse(view->pathDepths.begin(), view->pathDepths.end());
    std::reverse(view->pathNames.begin(), view->pathNames.end());
    struct Part {
        Run run;
        std::u16string text;
    };
    std::vector<Part> parts;
    for (PlacedObject* child = clip->firstChild; child; child = child->nextSibling) {
        if (!IsStaticText(child)) continue;
        Part part{Run{StaticText::CharacterCount(child->character), child->depth, child->Extra().tabIndex,
                      child->hasName ? child->name : std::string()},
                  std::u16string()};
        // One text that is damaged or does not decode fails the whole view.
        if (part.run.count < 0 ||
            !StaticText::ExtractText(child->character, 0, part.run.count, u"", &part.text, nullptr)) {
            return nullptr;
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) return nullptr;
    // Ascending by tab index, equal keys in child order.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const Part& x, const Part& y) { return x.run.sortKey < y.run.sortKey; });
    for (Part& part : parts) {
        // The order of the runs fixes the indexes: each run starts where the counts before it end,
        // and the text is joined in the same order.
        view->runs.push_back(part.run);
        view->text += part.text;
        view->count += part.run.count;
    }
    // Comes after the last failure exit, so a failed Create leaves the selections alone. Only
    // texts with a selected character are written and invalidated.
    for (const Run& run : view->runs) {
        if (PlacedObject* o = view->RunObject(clip, run)) {
            const std::vector<uint8_t>& shown = o->Extra().textSelection.selected;
            if (std::any_of(shown.begin(), shown.end(), [](uint8_t b) { return b != 0; })) {
                std::vector<uint8_t>& selected = o->WritableTextSelection().selected;
                std::fill(selected.begin(), selected.end(), 0);
                o->Invalidate(PlacedObject::kChanged);
            }
        }
    }
    return view;
}

// A level without a name is found by depth even in a view by name. The path is all that is
// compared, so another clip now in the same place is taken as the clip. The scene is a plain
// pointer and must outlive the view.
PlacedObject* StaticTextView::ResolveClip() const {
    PlacedObject* o = &scene->root;
    for (size_t i = 0; o && i < pathDepths.size(); i++) {
        o = byName && !pathNames[i].empty() ? o->FindNamedChild(pathNames[i].c_str(), caseSensitive, AcceptAny, nullptr)
                                            : o->ChildAtDepth(pathDepths[i]);
    }
    return o && o->OwnTimeline() ? o : nullptr;
}

PlacedObject* StaticTextView::RunObject(PlacedObject* clip, const Run& run) const {
    PlacedObject* o = byName && !run.name.empty()
                          ? clip->FindNamedChild(run.name.c_str(), caseSensitive, AcceptStaticText, nullptr)
                          : clip->ChildAtDepth(run.depth);
    // A search by depth can give a child of another kind, so the kind is tested here for both
    // ways.
    return IsStaticText(o) ? o : nullptr;
}

// With runs of 5 and 3 characters, the range 3 to 6 visits the first run with 3 to 4 at offset 0
// and the second with 0 to 1 at offset 5.
template <typename Visit>
bool StaticTextView::ForEachPart(int32_t start, int32_t end, Visit visit) const {
    if (count <= 0) return false;
    PlacedObject* clip = ResolveClip();
    if (!clip) return false;
    // Done before the clamping, so the range keeps at least one character: with a count of 8,
    // start 10 and end 2 both become 7.
    if (end < start) end = start;
    start = std::clamp(start, 0, count - 1);
    end = std::clamp(end, 0, count - 1);
    int32_t at = 0;
    for (const Run& run : runs) {
        int32_t first = std::max(start, at), last = std::min(end, at + run.count - 1);
        if (first <= last) {
            // A run whose text is gone is skipped, yet its count is still added below, so later
            // runs keep their indexes. An empty run has last below first and is not visited.
            if (PlacedObject* o = RunObject(clip, run)) visit(o, run, first - at, last - at, at);
        }
        at += run.count;
    }
    return true;
}

bool StaticTextView::GetText(int32_t start, int32_t end, bool lineBreaks, std::u16string* out) const {
    out->clear();
    const std::u16string lineBreak = lineBreaks ? std::u16string(1, kLineFeed) : std::u16string();
    const PlacedObject* previous = nullptr;
    bool ok = true;
    bool any = ForEachPart(start, end, [&](PlacedObject* o, const Run&, int32_t first, int32_t last, int32_t) {
        std::u16string part;
        // The range here is inclusive while ExtractText excludes its end, hence the plus one.
        if (!StaticText::ExtractText(o->character, first, last + 1, lineBreak, &part, nullptr)) {
            ok = false;
            // Leaves only this visit: the other parts are still added, but the answer becomes
            // false.
            return;
        }
        // A break goes between two texts that both gave a part, never before the first. Breaks
        // inside a text come from ExtractText.
        if (lineBreaks && previous && previous != o) out->push_back(kLineFeed);
        previous = o;
        *out += part;
    });
    return any && ok;
}

bool StaticTextView::GetSelected(int32_t start, int32_t end) const {
    bool selected = false;
    ForEachPart(start, end, [&](PlacedObject* o, const Run&, int32_t first, int32_t last, int32_t) {
        // True as soon as one character in the range is selected. A text with no selection record
        // yet reads as unselected.
        for (int32_t i = first; i <= last && !selected; i++) selected = o->Extra().textSelection.IsSelected(i);
    });
    return selected;
}

void StaticTextView::SetSelected(int32_t start, int32_t end, bool selected) const {
    ForEachPart(start, end, [&](PlacedObject* o, const Run& run, int32_t first, int32_t last, int32_t) {
        // Must be read before SelectionOf resizes the record. A new size counts as a change even
        // if no byte flips, because the text then begins to show a selection.
        bool changed = int32_t(o->Extra().textSelection.selected.size()) != run.count;
        StaticTextSelection& s = SelectionOf(o, run.count);
        for (int32_t i = first; i <= last; i++) {
            changed = changed || (s.selected[size_t(i)] != 0) != selected;
            s.selected[size_t(i)] = selected ? 1 : 0;
        }
        if (changed) o->Invalidate(PlacedObject::kChanged);
    });
}

bool StaticTextView::GetSelectedText(bool lineBreaks, std::u16string* out) const {
    out->clear();
    const std::u16string lineBreak = lineBreaks ? std::u16string(1, kLineFeed) : std::u16string();
    const PlacedObject* previous = nullptr;
    bool ok = true;
    bool any = ForEachPart(0, count - 1, [&](PlacedObject* o, const Run&, int32_t first, int32_t last, int32_t) {
        const StaticTextSelection& s = o->Extra().textSelection;
        for (int32_t i = first; i <= last && ok; i++) {
            if (!s.IsSelected(i)) continue;
            // Each stretch of selected characters is extracted in one call: bytes 0, 1, 1, 0, 1
            // give [1, 3) and [4, 5). Stretches of the same text are joined with nothing between
            // them.
            int32_t j = i;
            while (j + 1 <= last && s.IsSelected(j + 1)) j++;
            std::u16string part;
            ok = StaticText::ExtractText(o->character, i, j + 1, lineBreak, &part, nullptr);
            if (lineBreaks && previous && previous != o) out->push_back(kLineFeed);
            previous = o;
            *out += part;
            i = j;
        }
    });
    return any && ok;
}

int32_t StaticTextView::FindText(int32_t start, const std::u16string& needle, bool caseSensitiveSearch) const {
    // The search runs on the text kept by the view; the clip is looked up only to learn whether it
    // still exists.
    if (!ResolveClip()) return -1;
    if (start < 0) start = 0;
    if (start > count) return -1;
    std::u16string hay = text, what = needle;
    if (!caseSensitiveSearch) {
        // Both strings are copies, so the view's own text keeps its case.
        WideToLowerInPlace(hay.data());
        WideToLowerInPlace(what.data());
    }
    size_t at = hay.find(what, size_t(start));
    return at == std::u16string::npos ? -1 : int32_t(at);
}

int32_t StaticTextView::HitTestTextNearPos(Point point, int64_t distance) const {
    // Shared by all the runs, so a later text replaces the result only with a better one. The base
    // turns a glyph's index into an index of the view, and with no match the index stays -1.
    StaticText::NearestGlyph best;
    ForEachPart(0, count - 1, [&](PlacedObject* o, const Run&, int32_t, int32_t, int32_t base) {
        StaticText::HitTestNearPoint(o->character, o->matrix, point, distance, base, &best);
    });
    return best.index;
}

namespace {

// The range is inclusive and counted from the start of this text, like a glyph's overall index.
struct InfoWalk {
    const PlacedObject* object;
    int32_t first, last;
    std::vector<StaticGlyphInfo>* out;
};

bool AddGlyphInfo(void* user, const StaticGlyph& g) {
    InfoWalk& w = *static_cast<InfoWalk*>(user);
    // Indexes rise along the walk, so the first glyph past the range ends it, while those before
    // the range are passed over.
    if (g.overall > w.last) return false;
    if (g.overall < w.first) return true;
    StaticGlyphInfo info;
    info.indexInRun = g.indexInRun;
    info.selected = w.object->Extra().textSelection.IsSelected(g.overall);
    info.font = FontRecord(g.font).Name();
    info.argb = (g.rgba & 0xFF00FF00u) | ((g.rgba >> 16) & 0xFFu) | ((g.rgba & 0xFFu) << 16);
    info.height = g.height;
    // Cancels the text height in the scale: at height 240 a scale of 240 / 1024 times 1024 / 240
    // gives 1. A height of zero or less gives a zero matrix instead of a division by zero.
    double unscale = g.height > 0 ? kEmUnits / g.height : 0;
    info.a = g.matrix.GetA() * unscale;
    info.b = g.matrix.GetB() * unscale;
    info.c = g.matrix.GetC() * unscale;
    info.d = g.matrix.GetD() * unscale;
    info.tx = g.matrix.tx;
    info.ty = g.matrix.ty;
    Rect cell;
    if (StaticText::GetGlyphCell(g.font, g.index, &cell)) {
        info.hasCorners = true;
        const Point corners[4] = {{cell.xmin, cell.ymin}, {cell.xmax, cell.ymin}, {cell.xmax, cell.ymax},
                                  {cell.xmin, cell.ymax}};
        // The cell is in font units, so it takes the glyph's full matrix, not the one with the
        // height removed.
        for (int i = 0; i < 4; i++) g.matrix.TransformPoint(corners[i], &info.corners[i]);
    }
    w.out->push_back(std::move(info));
    return true;
}

}  // namespace

bool StaticTextView::GetTextRunInfo(int32_t start, int32_t end, std::vector<StaticGlyphInfo>* out) const {
    out->clear();
    return ForEachPart(start, end, [&](PlacedObject* o, const Run&, int32_t first, int32_t last, int32_t) {
        InfoWalk walk{o, first, last, out};
        // AddGlyphInfo stops the walk when the range ends before the text does, so a stopped walk
        // is normal here and its answer is not used.
        StaticText::ForEachGlyph(o->character, o->matrix, AddGlyphInfo, &walk);
    });
}

void StaticTextView::SetSelectColor(uint32_t argb) const {
    ForEachPart(0, count - 1, [&](PlacedObject* o, const Run& run, int32_t, int32_t, int32_t) {
        // Makes the record if there is none, so the colour is in place before anything is
        // selected. Characters already selected stay so.
        SelectionOf(o, run.count).colour = argb;
        o->Invalidate(PlacedObject::kChanged);
    });
    scene->redraw = true;
}
