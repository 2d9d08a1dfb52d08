#pragma once
// The pieces of the first engine's conversions that need no player. The player's own
// operations (ScriptRuntime::ToNumberFull, ValueToCString, ToPrimitive, Equals, LessThan,
// ...) are declared in ScriptRuntime.h and defined in ValueConversion.cpp.

#include <cstdint>
#include <vector>

#include "foundation/FileVersion.h"
#include "foundation/GarbageCollector.h"
#include "player/ScriptRules.h"

class ScriptString;

// Hints of ScriptRuntime::ToPrimitive.
enum PrimitiveHint : int { kHintDefault = 0, kHintNumber = 1, kHintString = 2 };

// The result of ScriptRuntime::LessThan when either side is not a number.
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
