#include "builtins1/StringSearch.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Up to this pattern length a direct comparison at each place is as fast as building
// the search's table.
constexpr int32_t kDirectPatternUnits = 16;

bool At(const char16_t* text, int32_t p, const char16_t* pattern, int32_t m) {
    return text[p] == pattern[0] && std::memcmp(text + p, pattern, size_t(m) * sizeof(char16_t)) == 0;
}

// The first i where pattern(0..m-1) equals text(i..i+m-1), i + m <= n; -1 for none, -2
// when the table could not be made. text and pattern map an index to a unit.
template <class Text, class Pattern>
int32_t SearchOnce(Text text, int32_t n, Pattern pattern, int32_t m) {
    std::unique_ptr<int32_t[]> border(new (std::nothrow) int32_t[size_t(m)]);
    if (!border) return -2;
    // border[q]: the longest proper prefix of pattern(0..q) that is also its suffix.
    border[0] = 0;
    for (int32_t q = 1, k = 0; q < m; ++q) {
        while (k > 0 && pattern(k) != pattern(q)) k = border[k - 1];
        if (pattern(k) == pattern(q)) ++k;
        border[q] = k;
    }
    for (int32_t i = 0, q = 0; i < n; ++i) {
        while (q > 0 && pattern(q) != text(i)) q = border[q - 1];
        if (pattern(q) == text(i)) ++q;
        if (q == m) return i - m + 1;
    }
    return -1;
}

}  // namespace

int32_t FindUnits(const char16_t* text, int32_t from, int32_t last, const char16_t* pattern, int32_t m) {
    if (from > last) return -1;
    if (m == 0) return from;
    if (m > kDirectPatternUnits) {
        const char16_t* base = text + from;
        int32_t found = SearchOnce([base](int32_t i) { return base[i]; }, last + m - from,
                                   [pattern](int32_t j) { return pattern[j]; }, m);
        if (found != -2) return found < 0 ? -1 : from + found;
    }
    for (int32_t p = from; p <= last; ++p)
        if (At(text, p, pattern, m)) return p;
    return -1;
}

int32_t FindLastUnits(const char16_t* text, int32_t start, const char16_t* pattern, int32_t m) {
    if (start < 0) return -1;
    if (m == 0) return start;
    if (m > kDirectPatternUnits) {
        // The same search over both read backwards from the last unit a match may use.
        const char16_t* end = text + start + m - 1;
        const char16_t* patternEnd = pattern + m - 1;
        int32_t found = SearchOnce([end](int32_t i) { return *(end - i); }, start + m,
                                   [patternEnd](int32_t j) { return *(patternEnd - j); }, m);
        if (found != -2) return found < 0 ? -1 : start - found;
    }
    for (int32_t p = start; p >= 0; --p)
        if (At(text, p, pattern, m)) return p;
    return -1;
}
