#pragma once
// Array sort and sortOn: a snapshot of the elements, a permutation of their indexes
// sorted in place by the quicksort whose pivot is the first element of a range, and the
// option bits. The order of elements that compare equal is the one that quicksort
// gives, so it is kept exactly; only its depth is bounded (recursion into the smaller
// side, a loop over the larger), and a range that is already in order, or strictly in
// reverse order, is finished in one pass with the order the partitioning would give.

#include <cstdint>
#include <memory>

#include "player/ScriptValue.h"

class ActionObject;
class MoviePlayer;
class ScriptString;
struct NativeCall;

// Sort option bits; others are ignored.
enum SortOption : int32_t {
    kSortCaseInsensitive = 1,
    kSortDescending = 2,
    kSortUnique = 4,
    kSortReturnIndexes = 8,
    kSortNumeric = 16,
};

// The longest array a sort takes; a longer one is left as it is.
constexpr int32_t kMaxSortLength = (int32_t(1) << 30) - 16385;

// One field of sortOn: an interned name and its options (the descending bit negates
// the field's comparison).
struct SortField {
    ScriptString* name;
    int32_t options;
};
static_assert(sizeof(SortField) == 8, "fields are 8-byte entries");

class ArraySorter {
public:
    ArraySorter(NativeCall& call, ActionObject* array);
    ~ArraySorter();
    ArraySorter(const ArraySorter&) = delete;
    ArraySorter& operator=(const ArraySorter&) = delete;

    void SetComparator(ActionObject* function) { comparator = function; }
    void SetOptions(int32_t bits) { options = bits; }
    // Field mode with count fields of options 0; false when memory runs out.
    bool SetFieldCount(int32_t count);
    SortField* Fields() { return fields; }

    // The sort's steps after the arguments: snapshot, quicksort, reversal, then the
    // unique check, the index array or the permutation applied, as the result.
    void Run(bool reverse);

private:
    bool TakeSnapshot();
    void QuickSort(int32_t lo, int32_t hi);
    // Finishes an ordered or strictly reversed range at once; false for any other.
    bool FinishRun(int32_t lo, int32_t hi);
    bool RunsAreSafe();
    void Swap(int32_t a, int32_t b);
    double CompareAt(int32_t p, int32_t q) { return Compare(order[p], order[q]); }
    // cmp of snapshot entries a and b.
    double Compare(int32_t a, int32_t b);
    double CallComparator(int32_t a, int32_t b);
    double CompareFields(const ScriptValue& a, const ScriptValue& b);
    double CompareValues(const ScriptValue& a, const ScriptValue& b, int32_t bits, int32_t keyA, int32_t keyB);
    // The units of the text a value compares by (upper-cased for the case-insensitive
    // bit): cached per snapshot entry (key >= 0) for values whose text cannot change
    // during the sort. *held keeps an uncached text alive for the caller.
    const char16_t* TextUnits(const ScriptValue& value, int32_t bits, int32_t key, ScriptString** held);
    ScriptString* ElementName(int32_t i);
    void ApplyOrder();
    bool HasEqualNeighbours();
    void Finish();
    bool Stopped() const;

    NativeCall& call;
    MoviePlayer* player;
    ActionObject* array;
    ScriptValue caller;
    ActionObject* comparator = nullptr;
    int32_t options = 0;
    bool fieldMode = false;
    int32_t fieldCount = 0;
    SortField* fields = nullptr;  // collected
    ScriptValue* values = nullptr;  // collected: the snapshot, counted
    ScriptValue* keys = nullptr;    // collected: cached texts
    std::unique_ptr<const char16_t*[]> keyUnits;  // their units
    // A numeric sort's numbers, read once.
    struct NumberKey {
        double value;
        bool isNumber;
    };
    std::unique_ptr<NumberKey[]> numbers;
    std::unique_ptr<int32_t[]> order;
    int32_t n = 0;
    uint32_t comparisons = 0;
    bool runsSafe = false;
};

// Native 252 index 10: (comparator or options, options).
void SortArray(NativeCall& call, ActionObject* array);
// Native 252 index 12: (field name or array of names, options or array of options).
void SortArrayOn(NativeCall& call, ActionObject* array);
