#pragma once
// Upper- and lower-case maps of single UTF-16 units (simple mappings of the Basic
// Multilingual Plane). The tables are generated at build time from the Unicode data.

#include <cstdint>

struct UnitCasePair {
    uint16_t unit;
    uint16_t mapped;
};

extern const UnitCasePair kUnitUpperPairs[];
extern const unsigned kUnitUpperPairsCount;
extern const UnitCasePair kUnitLowerPairs[];
extern const unsigned kUnitLowerPairsCount;

// A unit without an entry maps to itself.
char16_t UnitToUpper(char16_t unit);
char16_t UnitToLower(char16_t unit);
