/*
 * Changes the case of one UTF-16 unit, by arithmetic for ASCII and by table search for the rest.
 */
#include "foundation/UnitCase.h"

namespace {

// Binary search over the half-open range [lo, hi); the pairs must be sorted by ascending `unit`,
// or entries would be missed. A count of 0 returns the unit unchanged.
char16_t LookUp(const UnitCasePair* pairs, unsigned count, char16_t unit) {
    unsigned lo = 0;
    unsigned hi = count;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (pairs[mid].unit < unit) {
            lo = mid + 1;
        } else if (pairs[mid].unit > unit) {
            hi = mid;
        } else {
            return pairs[mid].mapped;
        }
    }
    return unit;
}

}  // namespace

char16_t UnitToUpper(char16_t unit) {
    if (unit < 0x80) return (unit >= 'a' && unit <= 'z') ? unit - 0x20 : unit;
    return LookUp(kUnitUpperPairs, kUnitUpperPairsCount, unit);
}

char16_t UnitToLower(char16_t unit) {
    if (unit < 0x80) return (unit >= 'A' && unit <= 'Z') ? unit + 0x20 : unit;
    return LookUp(kUnitLowerPairs, kUnitLowerPairsCount, unit);
}
