/*
 * Sorts an array without moving its elements until the end: the values are copied into a snapshot,
 * and a quicksort permutes a list of indexes into it. SortArray and SortArrayOn turn the script's
 * arguments into a comparator, fields and option bits, then call Run, which takes the snapshot,
 * sorts, reverses if asked, and either returns a result or writes the new order back. Since
 * comparisons read the snapshot, a comparator script that changes the array cannot disturb the
 * sort's own data. An abort or a raised out-of-memory flag ends the work before anything is
 * written.
 */
#include "builtins1/ArraySort.h"

#include <new>

#include "builtins1/ArrayNatives.h"
#include "foundation/NumberText.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

// As often as the interpreter asks the clock, counted in comparisons.
constexpr uint32_t kComparisonsPerTimeCheck = 65536;

// a's unit minus b's at the first difference, the terminating 0 taking part.
int CompareUnits(const char16_t* a, const char16_t* b) {
    // The loop ends at a's terminator or at the first difference, which b's terminator also is, so
    // neither text is read past its end. "ab" against "abc" gives 0 - 99 = -99.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return int(*a) - int(*b);
}

}  // namespace

// The call's this value is kept as caller and becomes the this of every comparator call.
ArraySorter::ArraySorter(NativeCall& call, ActionObject* array)
    : call(call), player(call.player), array(array), caller(call.thisValue) {}

ArraySorter::~ArraySorter() {
    GarbageCollector* collector = &player->collector;
    if (values) {
        // Each value slot is overwritten with undefined through the collector's release path
        // before the block itself is freed.
        for (int32_t i = 0; i < n; ++i) ScriptValue::ReleaseInCollected(collector, values, &values[i], ScriptValue());
        GarbageCollector::FreeCollected(values);
    }
    if (keys) GarbageCollector::FreeCollected(keys);
    if (fields) GarbageCollector::FreeCollected(fields);
}

bool ArraySorter::SetFieldCount(int32_t count) {
    // Set even when there are no fields: two objects then compare as equal, and other values fall
    // back to the sorter's own options.
    fieldMode = true;
    if (count <= 0) return true;
    if (!WithinArrayWalk(call, count)) return false;
    fields = static_cast<SortField*>(player->collector.Allocate(size_t(count) * sizeof(SortField), kGcPointers));
    if (!fields) {
        player->outOfMemory.Raise();
        return false;
    }
    // Cleared at once because SortArrayOn fills in the names one at a time, converting script
    // values in between.
    for (int32_t i = 0; i < count; ++i) fields[i] = SortField{nullptr, 0};
    fieldCount = count;
    return true;
}

ScriptString* ArraySorter::ElementName(int32_t i) { return player->script.InternInteger(i); }

// Copies the elements and prepares the index list. False means nothing was sorted, for an empty
// array as well as for one too long or a failed allocation; no flag is raised here.
bool ArraySorter::TakeSnapshot() {
    int32_t length = array->GetLength();
    // Too long to hold counts as a failed allocation: the array stays as it is.
    if (length <= 0 || length > kMaxSortLength || length > kMaxArrayWalk) return false;
    // Text keys are cached for the built-in comparison alone; a comparator gets the raw values,
    // and fields make their texts afresh. The null entries in keyUnits mean "not made yet".
    bool builtIn = !comparator && !fieldMode;
    bool numeric = builtIn && (options & kSortNumeric);
    order.reset(new (std::nothrow) int32_t[size_t(length)]);
    values = player->globals.NewValueArray(uint32_t(length));
    if (builtIn) {
        keys = player->globals.NewValueArray(uint32_t(length));
        keyUnits.reset(new (std::nothrow) const char16_t*[size_t(length)]());
    }
    if (numeric) numbers.reset(new (std::nothrow) NumberKey[size_t(length)]);
    if (!order || !values || (builtIn && (!keys || !keyUnits)) || (numeric && !numbers)) {
        order.reset();
        return false;
    }
    n = length;
    GarbageCollector* collector = &player->collector;
    for (int32_t i = 0; i < n; ++i) {
        // Digit names are the same under either case rule.
        PropertyEntry* entry = array->FindOwn(ElementName(i), true);
        // A missing element leaves its slot as NewValueArray made it.
        if (entry) ScriptValue::ReleaseInCollected(collector, values, &values[i], entry->value);
        order[i] = i;
        // Numbers are unpacked once here, so that numeric comparisons need not look at the values
        // again.
        if (numeric) {
            const ScriptValue& v = values[i].Effective();
            numbers[i] = NumberKey{v.GetNumber(), v.IsNumber()};
        }
    }
    runsSafe = RunsAreSafe();
    return true;
}

// Whether the comparison of this sort is a total preorder of the snapshot, so that an
// ordered or reversed run can be finished without partitioning it: the built-in one on
// values whose texts cannot change, numbers compared all as numbers or none.
bool ArraySorter::RunsAreSafe() {
    // Objects are refused because their text is made anew for every comparison and may differ. NaN
    // compares equal to everything, which breaks transitivity. So does mixing: under the numeric
    // option 9 < 10 as numbers, 10 < "5" as texts and "5" < 9 as texts, a circle. Without that
    // option all go by text, and any mix of numbers and other non-objects is fine.
    if (comparator || fieldMode) return false;
    bool numeric = (options & kSortNumeric) != 0;
    int32_t numbers = 0;
    for (int32_t i = 0; i < n; ++i) {
        const ScriptValue& v = values[i].Effective();
        if (v.IsObject()) return false;
        if (v.IsNumber()) {
            if (numeric && IsNaNDouble(v.GetNumber())) return false;
            ++numbers;
        }
    }
    return !numeric || numbers == 0 || numbers == n;
}

bool ArraySorter::Stopped() const { return player->IsAborting() || player->outOfMemory.IsRaised(); }

void ArraySorter::Swap(int32_t a, int32_t b) {
    int32_t t = order[a];
    order[a] = order[b];
    order[b] = t;
}

// Partitions positions lo..hi around the first element. For values 2, 3, 1 the scans stop at 3 and
// 1 and exchange them, then cross with j on the 1; exchanging that with the pivot gives 1, 2, 3.
// Elements equal to the pivot stay on the right side. Order is changed by swaps alone, so it
// remains a permutation even when the sort is stopped halfway.
void ArraySorter::QuickSort(int32_t lo, int32_t hi) {
    while (lo < hi && !Stopped()) {
        if (hi == lo + 1) {
            if (CompareAt(lo, hi) > 0) Swap(lo, hi);
            return;
        }
        if (runsSafe && FinishRun(lo, hi)) return;
        // An index into the snapshot, not a position, so it still names the same value while order
        // is rearranged.
        int32_t pivot = order[lo];
        int32_t i = lo + 1;
        int32_t j = hi;
        // The bounds i < j and j > lo keep the scans inside the range even when a comparator gives
        // contradictory answers.
        for (;;) {
            while (i < j && Compare(pivot, order[i]) > 0) ++i;
            // NaN counts as not greater than 0.
            while (j > lo && !(Compare(pivot, order[j]) > 0)) --j;
            if (i >= j || Stopped()) break;
            Swap(i, j);
        }
        // j now stands on the last element less than the pivot, or on lo itself when there is
        // none.
        if (j != lo) Swap(lo, j);
        // The smaller side by recursion, the larger by the loop: depth stays below log2 n.
        if (j - lo < hi - j) {
            QuickSort(lo, j - 1);
            lo = j + 1;
        } else {
            QuickSort(j + 1, hi);
            hi = j - 1;
        }
    }
}

// Under a total preorder the partitioning leaves a non-descending range as it is (the
// pivot is its least element every time), and turns a strictly descending one around
// (the pivot is the greatest, goes to the end, and the least comes to the front).
bool ArraySorter::FinishRun(int32_t lo, int32_t hi) {
    // Needs at least two elements; QuickSort sends ranges of three or more. The first pair sets
    // the direction and the loop checks the others: 3, 2, 1 is turned around, while 3, 3, 1 starts
    // as non-descending and fails at its second pair. Nothing is swapped until the whole range has
    // passed.
    bool descending = CompareAt(lo, lo + 1) > 0;
    for (int32_t k = lo + 1; k < hi; ++k) {
        double c = CompareAt(k, k + 1);
        if (descending ? !(c > 0) : c > 0) return false;
    }
    if (descending)
        for (int32_t a = lo, b = hi; a < b; ++a, --b) Swap(a, b);
    return true;
}

// Takes snapshot indexes, not positions in order. A result above 0 means that a belongs after b.
double ArraySorter::Compare(int32_t a, int32_t b) {
    // A comparator that runs no script (a native one) never meets the interpreter's time
    // check, and the pivot rule can make a sort quadratic: the sort asks itself.
    if (++comparisons % kComparisonsPerTimeCheck == 0) player->CheckScriptTimeout();
    if (comparator) return CallComparator(a, b);
    if (fieldMode) return CompareFields(values[a], values[b]);
    // The descending bit is not looked at here. SortArray strips it from the options, and Run
    // reverses the finished order instead.
    if (numbers && numbers[a].isNumber && numbers[b].isNumber) {
        double x = numbers[a].value;
        double y = numbers[b].value;
        return x > y ? 1 : y > x ? -1 : 0;
    }
    return CompareValues(values[a], values[b], options, a, b);
}

double ArraySorter::CallComparator(int32_t a, int32_t b) {
    // Once the sort is stopped no more script is run. The 0 returned lets the scans in QuickSort
    // run out quickly.
    if (Stopped()) return 0;
    ScriptValue args[2] = {values[a], values[b]};
    ScriptValue out;
    player->script.CallAndGetResult(comparator, caller, args, 2, &out);
    // The script's answer may convert to NaN, which the scans treat as not greater.
    return player->script.ToNumber(out);
}

// Fields are tried in order and the first difference decides. A field missing from both objects is
// skipped; missing from one, it compares as undefined. If either value is not an object, the two
// are compared whole under the first field's options. The keys of -1 keep these texts out of the
// cache.
double ArraySorter::CompareFields(const ScriptValue& a, const ScriptValue& b) {
    if (!a.IsObject() || !b.IsObject()) {
        return CompareValues(a, b, fieldCount > 0 ? fields[0].options : options, -1, -1);
    }
    for (int32_t k = 0; k < fieldCount; ++k) {
        PropertyEntry* pa = a.GetObject()->FindSlotCurrentCase(fields[k].name);
        PropertyEntry* pb = b.GetObject()->FindSlotCurrentCase(fields[k].name);
        if (!pa && !pb) continue;
        double c = CompareValues(pa ? pa->value : ScriptValue(), pb ? pb->value : ScriptValue(), fields[k].options,
                                 -1, -1);
        if (c != 0) return c;
    }
    return 0;
}

double ArraySorter::CompareValues(const ScriptValue& a, const ScriptValue& b, int32_t bits, int32_t keyA,
                                  int32_t keyB) {
    double result;
    // Both must be numbers and the numeric bit set. Otherwise texts are compared, and 10 sorts
    // before 9 because '1' - '9' is -8.
    if ((bits & kSortNumeric) && a.IsNumber() && b.IsNumber()) {
        double x = a.GetNumber();
        double y = b.GetNumber();
        result = x > y ? 1 : y > x ? -1 : 0;
    } else {
        // The first text is held while the second is made: making it may collect.
        ScriptString* heldA = nullptr;
        ScriptString* heldB = nullptr;
        const char16_t* unitsA = TextUnits(a, bits, keyA, &heldA);
        const char16_t* unitsB = TextUnits(b, bits, keyB, &heldB);
        result = CompareUnits(unitsA, unitsB);
    }
    return (bits & kSortDescending) ? -result : result;
}

// Returns zero-terminated units. On a fresh conversion *held receives the string they belong to,
// and the caller keeps it while it reads them; on a cache hit *held stays null, because keys holds
// that string.
const char16_t* ArraySorter::TextUnits(const ScriptValue& value, int32_t bits, int32_t key, ScriptString** held) {
    bool cached = key >= 0 && keyUnits;
    if (cached && keyUnits[key]) return keyUnits[key];
    ScriptStringRef text;
    player->script.ValueToScriptString(&text, value);
    if (bits & kSortCaseInsensitive) text = text.ToUpperCase(player->strings);
    *held = text.Get() ? text.Get() : player->strings.EmptyString();
    const char16_t* units = ScriptStringRef(*held).Units(player->strings);
    // An object's text is not cached, since converting it again may give another one. For other
    // values the string goes into keys before its units are published, so a cached pointer has an
    // owner. The text is already upper-cased when the options ask for that.
    if (cached && !value.Effective().IsObject()) {
        ScriptValue v;
        v.SetStringObject(*held);
        ScriptValue::ReleaseInCollected(&player->collector, keys, &keys[key], v);
        keyUnits[key] = units;
    }
    return units;
}

// Looks for equal neighbours in the sorted order by the built-in or field comparison. The
// comparator is set aside for this, so uniqueness is judged on the values themselves and not on
// what a script returns, and is put back afterwards.
bool ArraySorter::HasEqualNeighbours() {
    ActionObject* saved = comparator;
    comparator = nullptr;
    bool equal = false;
    for (int32_t i = 0; i + 1 < n && !equal; ++i) equal = CompareAt(i, i + 1) == 0;
    comparator = saved;
    return equal;
}

void ArraySorter::Run(bool reverse) {
    bool ready = TakeSnapshot();
    if (ready) QuickSort(0, n - 1);
    // Leaves before call.result or the array is touched, so a stopped sort changes neither.
    if (Stopped()) return;
    if (ready && reverse)
        for (int32_t a = 0, b = n - 1; a < b; ++a, --b) Swap(a, b);
    // With the unique option a duplicate makes the call return 0 and leaves the array unsorted.
    if ((options & kSortUnique) && ready && HasEqualNeighbours()) {
        call.SetResultNumber(0);
        return;
    }
    // Returns the permutation and leaves the array alone: 30, 10, 20 gives 1, 2, 0.
    if (options & kSortReturnIndexes) {
        ActionObject* indexes = NewHiddenLengthArray(player);
        if (!indexes) return;
        call.result.SetObject(indexes);
        for (int32_t i = 0; i < n; ++i) {
            ScriptValue v;
            v.SetInt32(order[i], ScriptHeap{&player->collector, &player->outOfMemory});
            StoreElement(player, indexes, i, v);
        }
        indexes->SetLength(n);
        return;
    }
    ApplyOrder();
    call.result = call.thisValue;
}

// Only the positions that change are written. While the array still has the length the
// sort began with and nothing watches its properties, each store is a plain one: no
// length needs raising and no script runs in between.
void ArraySorter::ApplyOrder() {
    bool plainStores = array->GetKind() == ActionObject::kKindArray && array->GetLength() == n &&
                       !(array->Flags() & ActionObject::kFlagAccessors);
    // The kind is switched for the loop so that the stores skip an array's length handling; it
    // must be set back below, or the object would stop being an array.
    if (plainStores) array->SetKind(ActionObject::kKindPlain);
    for (int32_t i = 0; i < n; ++i) {
        // Reading from the snapshot means that an element overwritten early is still available for
        // a later position.
        if (order[i] == i) continue;
        if (plainStores)
            array->SetProperty(ElementName(i), values[order[i]], 0);
        else
            StoreElement(player, array, i, values[order[i]]);
    }
    if (plainStores) array->SetKind(ActionObject::kKindArray);
}

namespace {

int32_t TruncatedInt(const ScriptValue& v) { return DoubleToInt32(TruncateToInteger(v.GetNumber())); }

ActionObject* ArrayArgument(const ScriptValue& v) {
    ActionObject* object = v.IsObject() ? v.GetObject() : nullptr;
    return object && object->GetKind() == ActionObject::kKindArray ? object : nullptr;
}

}  // namespace

// The first argument is a comparator if it is an object and option bits if it is a number;
// undefined is passed over, and any other type ends the call without sorting. A number as second
// argument replaces the bits.
void SortArray(NativeCall& call, ActionObject* array) {
    ArraySorter sorter(call, array);
    int32_t bits = 0;
    if (call.HasArg(0) && !call.argv[0].IsUndefined()) {
        const ScriptValue& first = call.argv[0];
        if (first.IsObject())
            sorter.SetComparator(first.GetObject());
        else if (first.IsNumber())
            bits = TruncatedInt(first);
        else
            return;
    }
    if (call.HasArg(1) && call.argv[1].IsNumber()) bits = TruncatedInt(call.argv[1]);
    // Descending is taken out of the comparison and done by reversing the sorted order, which
    // works for a comparator too.
    sorter.SetOptions(bits & ~kSortDescending);
    sorter.Run((bits & kSortDescending) != 0);
}

// Accepts one field name or an array of names, with options as one number or as an array with one
// entry per field. An object that is not an array gives no fields at all.
void SortArrayOn(NativeCall& call, ActionObject* array) {
    if (call.argc == 0) return;
    ArraySorter sorter(call, array);
    ScriptRuntime& script = call.player->script;
    const ScriptValue& first = call.argv[0];
    bool reverse = false;
    int32_t bits = 0;
    if (first.IsObject()) {
        ActionObject* names = ArrayArgument(first);
        int32_t m = names ? names->GetLength() : 0;
        if (!sorter.SetFieldCount(m)) return;
        SortField* fields = sorter.Fields();
        for (int32_t k = 0; k < m; ++k) {
            ScriptValue name;
            names->GetElement(k, &name);
            fields[k].name = script.ToInternedName(name);
        }
        if (names && call.HasArg(1)) {
            const ScriptValue& second = call.argv[1];
            ActionObject* perField = ArrayArgument(second);
            // An option array of another length is ignored, and the fields keep their options of
            // 0.
            if (perField && perField->GetLength() == m) {
                for (int32_t k = 0; k < m; ++k) {
                    ScriptValue v;
                    perField->GetElement(k, &v);
                    fields[k].options = script.ToInt32(v);
                }
                // The first field also supplies the options for the whole sort, such as unique or
                // returning indexes. Its descending bit is dropped here because the field
                // comparison already applies it, field by field.
                bits = m > 0 ? fields[0].options & ~kSortDescending : 0;
            } else if (!second.IsObject()) {
                int32_t given = script.ToInt32(second);
                // One number covers all fields, so descending becomes a single reversal at the end
                // and is stripped from the fields; leaving it in would turn the order around
                // twice.
                reverse = (given & kSortDescending) != 0;
                bits = given & ~kSortDescending;
                for (int32_t k = 0; k < m; ++k) fields[k].options = bits;
            }
        }
    } else {
        if (!sorter.SetFieldCount(1)) return;
        sorter.Fields()[0].name = script.ToInternedName(first);
        // With a single name the options count just when they are a number, whereas the array form
        // above converts any value that is not an object.
        if (call.HasArg(1) && call.argv[1].IsNumber()) {
            int32_t given = TruncatedInt(call.argv[1]);
            reverse = (given & kSortDescending) != 0;
            bits = given & ~kSortDescending;
            sorter.Fields()[0].options = bits;
        }
    }
    sorter.SetOptions(bits);
    sorter.Run(reverse);
}
