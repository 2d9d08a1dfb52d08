#pragma once
// A view over the static texts of one clip, made for the scripts that read, search and
// select them: the texts of the clip's static-text children in tab order as one text,
// with character ranges that cut along the children. The view keeps the clip's path
// from the scene's root (depths, or names where the objects have them), never a pointer
// to it, and finds the clip and its texts again for every operation: a view whose clip
// is gone answers as if empty.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Point.h"

class PlacedObject;
class SceneRoot;
struct Definition;

// One character as the run information shows it.
struct StaticGlyphInfo {
    int32_t indexInRun = 0;
    bool selected = false;
    std::string font;  // the font's name bytes
    uint32_t argb = 0;
    int32_t height = 0;  // twips
    // The glyph's matrix in the clip's space with the text height taken out.
    double a = 0, b = 0, c = 0, d = 0;
    int32_t tx = 0, ty = 0;  // twips
    // The corners of the glyph's cell in the clip's space (twips), for fonts with layout
    // data: top left, top right, bottom right, bottom left.
    bool hasCorners = false;
    Point corners[4];
};

class StaticTextView {
public:
    static constexpr int32_t kMaxLevels = 32;
    static constexpr char16_t kLineFeed = 0x0A;

    struct Run {
        int32_t count = 0;
        int32_t depth = 0;
        int32_t sortKey = 0;  // the child's tab index
        std::string name;     // with a view by name; empty: found by depth
    };

    // Null unless the object is a clip with a timeline, in a scene, at most kMaxLevels
    // below the scene's root, with at least one static text whose characters all decode.
    // Every selection of the texts is cleared.
    static std::unique_ptr<StaticTextView> Create(PlacedObject* clip, bool byName);

    // 0 once the clip is gone.
    int32_t GetCount() const { return ResolveClip() ? count : 0; }
    const std::u16string& Text() const { return text; }
    const std::vector<Run>& Runs() const { return runs; }

    // Ranges are inclusive: start and end are ordered and clamped to 0..count - 1.
    bool GetText(int32_t start, int32_t end, bool lineBreaks, std::u16string* out) const;
    bool GetSelected(int32_t start, int32_t end) const;
    void SetSelected(int32_t start, int32_t end, bool selected) const;
    // The selected characters of every text, in run order.
    bool GetSelectedText(bool lineBreaks, std::u16string* out) const;
    // The first index at or after start where the text begins, or -1.
    int32_t FindText(int32_t start, const std::u16string& needle, bool caseSensitive) const;
    // The character under a point of the clip (twips), else the nearest within the
    // distance (negative: none), else -1.
    int32_t HitTestTextNearPos(Point point, int64_t distance) const;
    bool GetTextRunInfo(int32_t start, int32_t end, std::vector<StaticGlyphInfo>* out) const;
    // 0xAARRGGBB for every text, made to show.
    void SetSelectColor(uint32_t argb) const;

private:
    StaticTextView() = default;
    // The clip found again from its path, or null.
    PlacedObject* ResolveClip() const;
    // The run's static text under the clip, or null.
    PlacedObject* RunObject(PlacedObject* clip, const Run& run) const;
    // Calls visit(object, run, first, last, offset) for each run's part of the range, in
    // run order, with first and last relative to the run and the run's offset in the
    // view. False when the clip is gone or the view is empty.
    template <typename Visit>
    bool ForEachPart(int32_t start, int32_t end, Visit visit) const;

    SceneRoot* scene = nullptr;
    bool byName = false;
    bool caseSensitive = true;
    std::vector<int32_t> pathDepths;
    std::vector<std::string> pathNames;
    std::vector<Run> runs;
    int32_t count = 0;
    std::u16string text;
};
