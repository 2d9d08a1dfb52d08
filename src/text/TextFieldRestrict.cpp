// The restrict set: which UTF-16 units a field's insertions take, one bit each.
#include "text/TextField.h"

#include "foundation/Encodings.h"

namespace {

constexpr size_t kRestrictWords = 65536 / 64;

void SetBit(std::vector<uint64_t>& map, uint16_t unit, bool on) {
    const uint64_t bit = uint64_t(1) << (unit & 63);
    if (on) map[unit >> 6] |= bit;
    else map[unit >> 6] &= ~bit;
}

// A leading ^ fills the map and is then read again by the loop, which turns adding off, so "^a-z"
// takes everything but a to z. Each later ^ switches back and forth: "A-Z^Q" takes A to Z without
// Q.
std::vector<uint64_t> BuildRestrictMap(const std::string& text) {
    std::vector<char16_t> units(text.size() + 1);
    const size_t count = Utf8ToUtf16(text.data(), text.size(), units.data(), units.size());
    std::vector<uint64_t> map(kRestrictWords, 0);
    size_t i = 0;
    if (count && units[0] == u'^') {
        map.assign(kRestrictWords, ~uint64_t(0));
    }
    bool adding = true;
    bool haveLiteral = false;  // a literal that may start a range
    uint16_t previous = 0;
    while (i < count) {
        char16_t u = units[i++];
        if (u == u'^') {
            adding = !adding;
            continue;
        }
        if (u == u'-' && i < count) {
            char16_t end = units[i++];
            if (end == u'\\' && i < count) end = units[i++];
            const uint16_t start = haveLiteral ? previous : 0;
            // With no literal before the hyphen the range starts at 0, and a reversed range
            // changes nothing. The counter is 32 bits wide so that a range ending at 0xFFFF can
            // finish.
            for (uint32_t c = start; c <= end && start <= end; ++c) SetBit(map, uint16_t(c), adding);
            haveLiteral = false;  // a range's end never starts another
            continue;
        }
        if (u == u'\\' && i < count) u = units[i++];
        SetBit(map, u, adding);
        previous = u;
        haveLiteral = true;
    }
    return map;
}

}  // namespace

void TextFieldEngine::SetRestrict(const std::string& text) {
    if (!text.empty()) {
        restrictText = text;
        restrictSet = true;
    } else if (fileVersion < 9) {
        restrictText.clear();
    } else {
        restrictText.clear();
        restrictSet = true;
    }
    restrictMap.clear();
    if (!restrictText.empty()) restrictMap = BuildRestrictMap(restrictText);
}

// An empty map with restrictSet on refuses every unit, which is how an empty text acts from
// version 9. Unit 65 is looked up in word 1, bit 1.
bool TextFieldEngine::IsCharAllowed(uint16_t code) const {
    if (!restrictSet) return true;
    if (restrictMap.empty()) return false;
    return (restrictMap[code >> 6] >> (code & 63)) & 1;
}
