#include "platform/TextMeasurer.h"

#include <algorithm>
#include <vector>

namespace {

// Offsets where whole characters begin, and the text's end.
std::vector<size_t> CharacterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i++)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::string TextMeasurer::EllipsizeToWidth(const std::string& text, char separator, int32_t width,
                                           EllipsizeMode mode) {
    if (TextWidth(text) <= width) return text;
    const std::string ellipsis = kEllipsis;
    if (TextWidth(ellipsis) > width) return std::string();
    const std::vector<size_t> starts = CharacterStarts(text);

    // The shortest cut of the front that fits: "..." and the rest from that character.
    auto fitEnd = [&](size_t from) {
        for (size_t s : starts) {
            if (s < from) continue;
            std::string candidate = ellipsis + text.substr(s);
            if (TextWidth(candidate) <= width) return candidate;
        }
        return ellipsis;
    };

    if (mode == EllipsizeMode::Domain) {
        // Whole labels go first; only the last label is ever cut inside.
        for (size_t i = 0; i < text.size(); i++) {
            if (text[i] != separator) continue;
            std::string candidate = ellipsis + text.substr(i + 1);
            if (TextWidth(candidate) <= width) return candidate;
        }
        const size_t last = text.rfind(separator);
        return fitEnd(last == std::string::npos ? 0 : last + 1);
    }

    // Keep the last part whole, with as much of the front as fits before it.
    const size_t last = text.rfind(separator);
    if (last != std::string::npos && last > 0) {
        const std::string tail = text.substr(last);
        if (TextWidth(ellipsis + tail) <= width) {
            size_t keep = 0;
            for (size_t s : starts) {
                if (s >= last) break;
                if (TextWidth(text.substr(0, s) + ellipsis + tail) > width) break;
                keep = s;
            }
            return text.substr(0, keep) + ellipsis + tail;
        }
    }
    return fitEnd(last == std::string::npos ? 0 : last);
}

DialogPlacement PlaceDialogOverOwner(int32_t w, int32_t h, int32_t ownerX, int32_t ownerY, int32_t ownerW,
                                     int32_t ownerH, int32_t screenWidth, int32_t bottom) {
    DialogPlacement p;
    if (ownerW > w + 10 && ownerH > h + 10) {
        p.x = ownerX + (ownerW - w) / 2;
        p.y = ownerY + (ownerH - h) / 2;
    } else {
        p.x = ownerX + ownerW / 2;
        p.y = ownerY + ownerH / 2;
    }
    // The lower limit wins over the upper one on a screen smaller than the dialog.
    p.x = std::max(std::min(p.x, screenWidth - w - 10), 10);
    p.y = std::max(std::min(p.y, bottom - h - 10), 10);
    return p;
}
