#pragma once
// The rules that the conversions, lookups and paths of the first engine follow, and the
// pieces of the conversions that need no player. The player's own operations
// (MoviePlayer::ToNumberFull, ValueToCString, ToPrimitive, Equals, LessThan, ...) are
// declared in MoviePlayer.h and defined in ValueConversion.cpp.

#include <cstdint>
#include <vector>

#include "foundation/FileVersion.h"
#include "foundation/GarbageCollector.h"

class ScriptString;

// What the running code decides: the file version of the code that runs (0 when no code
// runs), whether it follows the pre-5 rules, and the version of the scope movie, whose
// case rule names follow.
struct ScriptRules {
    int32_t codeVersion = 0;
    bool oldRules = false;
    int32_t scopeVersion = 0;

    bool CodeRuns() const { return codeVersion != 0; }
    bool OldRules() const { return oldRules; }
    // Names compare exactly from version 7 of the scope movie on.
    bool CaseSensitive() const { return HasCaseSensitiveNames(scopeVersion); }
    // The version flags of the running frame; all of them hold while no code runs.
    bool AtLeast(int32_t version) const { return !CodeRuns() || codeVersion >= version; }
};

// Hints of MoviePlayer::ToPrimitive.
enum PrimitiveHint : int { kHintDefault = 0, kHintNumber = 1, kHintString = 2 };

// The result of MoviePlayer::LessThan when either side is not a number.
constexpr int kCompareUndefined = -1;

// A text as a number by the rules: below version 6 a decimal number (strict unless the
// pre-5 rules run), from 6 also [sign]0x hex and [sign]0 octal. Unreadable text gives
// NaN, or 0 while pre-5 code runs and strict is not asked.
double TextToNumber(const char* text, const ScriptRules& rules, bool strict);

// The interned texts of small non-negative integers, held weakly: an entry whose string
// the collector did not mark is cleared when marking finishes.
class IntegerNameCache : public CollectorHook {
public:
    static constexpr uint32_t kFirstCapacity = 100;
    static constexpr int32_t kLargestCached = 999999;

    explicit IntegerNameCache(GarbageCollector* collector);

    // The cached string of n, or null. Grows first to trunc(capacity x 5 / 4) when n lies
    // at or beyond the capacity but below that and within kLargestCached.
    ScriptString* Find(int32_t n);
    // Keeps the string for n when n fits the capacity.
    void Store(int32_t n, ScriptString* string);
    uint32_t Capacity() const { return uint32_t(entries.size()); }

    void MarkingFinished() override;

private:
    std::vector<ScriptString*> entries;
};
