#pragma once
// The selection a static text shows: one byte per character (non-zero = selected) and
// the colour the selected cells are filled with. A text with no characters recorded
// shows no selection at all.

#include <cstdint>
#include <vector>

struct StaticTextSelection {
    // Opaque yellow, as 0xAARRGGBB, until a script sets another.
    static constexpr uint32_t kDefaultColour = 0xFFFFFF00;
    // Selected cells are grown by this many twips on every side.
    static constexpr int32_t kCellMargin = 32;

    uint32_t colour = kDefaultColour;
    std::vector<uint8_t> selected;

    bool Shows() const { return !selected.empty(); }
    bool IsSelected(int32_t index) const {
        return index >= 0 && index < int32_t(selected.size()) && selected[size_t(index)] != 0;
    }
    // The colour as the paints take it (red in the low byte).
    uint32_t PaintRgba() const {
        return (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu) | ((colour & 0xFFu) << 16);
    }
};
