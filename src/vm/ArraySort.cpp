/*
 * Sorts an array-like receiver by a script function, by the text or number of its elements, or by
 * named fields. A SortJob copies elements and keys into vectors, places undefined elements and
 * holes after the rest, and quicksorts a vector of positions rather than the values. Finish turns
 * that order into the written-back receiver, a list of indices, or 0 when a unique sort finds
 * equals. A Comparator holds the chosen kind and direction, though keys that are all numbers can
 * bypass it. Comparisons can run script and throw, so RunSort wraps the reading and finishing and
 * frees the job's vectors either way.
 */
#include "vm/ArraySort.h"

#include <algorithm>
#include <cmath>

#include "foundation/Assert.h"
#include "foundation/UnitCase.h"
#include "vm/ArrayNatives.h"
#include "vm/NumberFormat.h"
#include "vm/TryFrame.h"
#include "vm/VmArray.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

// Enough for a 32-bit count: the part worked on is at most half of the range it came from while
// the larger one waits, so the waiting ranges grow only with the logarithm of the count.
constexpr int kRangeStackRoom = 32;

// Partition walks these values in ascending order, so their order here is the order of the groups
// in the result.
enum ElementKind : uint8_t { kDefined, kUndefined, kHole };

NameRef PublicName(VmRuntime* rt, VmString* name) { return ArrayNatives::PublicName(rt, name); }

int Sign(double d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

int CompareStrings(VmRuntime* rt, VmValue a, VmValue b, bool caseless) {
    // Values that are not strings are compared by their text, so 10 comes before 9. An object's
    // toString may run script at each comparison.
    VmString* x = IsStringValue(a) ? PointerOf<VmString>(a) : rt->ToString(a);
    VmString* y = IsStringValue(b) ? PointerOf<VmString>(b) : rt->ToString(b);
    if (!caseless) return VmString::Compare(x, y);
    const char16_t* xu = x->Chars();
    const char16_t* yu = y->Chars();
    if (!xu || !yu) rt->ThrowOutOfMemory();
    uint32_t n = std::min(x->Length(), y->Length());
    // Units are lowered one at a time, without building lowered strings. When one text begins the
    // other, the shorter comes first.
    for (uint32_t i = 0; i < n; ++i) {
        char16_t p = UnitToLower(xu[i]), q = UnitToLower(yu[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return x->Length() < y->Length() ? -1 : (x->Length() > y->Length() ? 1 : 0);
}

// NaN after every number; two NaNs are equal.
int CompareNumbers(VmRuntime* rt, VmValue a, VmValue b) {
    // The subtraction is done in doubles, so integers far apart cannot overflow it.
    if (IsIntegerValue(a) && IsIntegerValue(b)) return Sign(double(IntegerPayload(a)) - IntegerPayload(b));
    double x = rt->ToNumber(a), y = rt->ToNumber(b);
    bool xn = std::isnan(x), yn = std::isnan(y);
    if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The fields of a sort by fields, with their options.
struct SortFields {
    VmString** names = nullptr;
    int32_t* options = nullptr;
    int count = 0;
};

class Comparator {
public:
    // kFunction needs the function member and kFields the fields member; both are set after
    // construction and must be there before the first Compare.
    enum Kind { kString, kCaseless, kNumeric, kFunction, kFields };

    Comparator(VmRuntime* runtime, VmValue array, Kind how, bool down) : rt(runtime), receiver(array), kind(how), descending(down) {}
    static Kind ForOptions(int32_t options) {
        // Numeric wins when both bits are set.
        if (options & kSortNumeric) return kNumeric;
        return (options & kSortCaseInsensitive) ? kCaseless : kString;
    }

    int Compare(VmValue a, VmValue b) {
        ArrayNatives::Poll(rt, ++steps);
        // Descending swaps the arguments instead of negating the result, so a script function
        // receives the pair turned round.
        return descending ? Plain(b, a) : Plain(a, b);
    }

    bool IsNumeric() const { return kind == kNumeric; }

    VmObject* function = nullptr;
    const SortFields* fields = nullptr;

private:
    int Plain(VmValue a, VmValue b) {
        switch (kind) {
            case kString: return CompareStrings(rt, a, b, false);
            case kCaseless: return CompareStrings(rt, a, b, true);
            case kNumeric: return CompareNumbers(rt, a, b);
            case kFunction: return CallFunction(a, b);
            default: return CompareFields(a, b);
        }
    }
    int CallFunction(VmValue a, VmValue b) {
        VmValue argv[3] = {receiver, a, b};
        VmValue r = function->Call(rt, 2, argv);
        // Only the sign of the answer counts, and NaN means equal.
        if (IsIntegerValue(r)) return Sign(IntegerPayload(r));
        double d = NumberToInteger(rt->ToNumber(r));
        return std::isnan(d) ? 0 : Sign(d);
    }
    int CompareFields(VmValue a, VmValue b);

    VmRuntime* rt;
    VmValue receiver;
    Kind kind;
    bool descending;
    uint32_t steps = 0;
};

int Comparator::CompareFields(VmValue a, VmValue b) {
    // With the global options' descending bit applied by Compare.
    bool ao = IsObjectValue(a), bo = IsObjectValue(b);
    // Values that are not objects have no fields to compare: they equal one another and come after
    // objects, unless the global descending bit has swapped the pair.
    if (!ao || !bo) return ao == bo ? 0 : (ao ? -1 : 1);
    for (int f = 0; f < fields->count; ++f) {
        NameRef name = PublicName(rt, fields->names[f]);
        VmValue x = rt->GetPropertyOf(a, name), y = rt->GetPropertyOf(b, name);
        int result;
        if (x == kVmUndefined && y == kVmUndefined) {
            VmValue key = rt->StringValue(fields->names[f]);
            // When both read as undefined, an object that has the field still goes before one that
            // lacks it.
            bool xh = rt->HasPropertyIn(key, a) == kVmTrue, yh = rt->HasPropertyIn(key, b) == kVmTrue;
            result = xh == yh ? 0 : (xh ? -1 : 1);
        } else if (x == kVmUndefined || y == kVmUndefined) {
            result = x == kVmUndefined ? 1 : -1;
        } else if (fields->options[f] & kSortNumeric) {
            result = CompareNumbers(rt, x, y);
        } else {
            result = CompareStrings(rt, x, y, (fields->options[f] & kSortCaseInsensitive) != 0);
        }
        if (result) {
            // The field's own descending bit decides; Compare already applied the global one.
            bool fieldDown = (fields->options[f] & kSortDescending) != 0;
            // Take a global descending bit and an ascending field, with 1 in the first element and
            // 2 in the second. Compare has swapped them, so the result is 1; the bits differ, and
            // -1 puts the element with 1 first, as ascending order wants.
            return fieldDown != descending ? -result : result;
        }
    }
    return 0;
}

// One sort: the vectors in collected memory, freed at the end or when a throw passes.
class SortJob {
public:
    SortJob(VmRuntime* runtime, VmValue array, uint32_t count) : rt(runtime), receiver(array), n(count) {}
    void Free() {
        VmHeap& heap = rt->Heap();
        if (order) heap.FreeObject(order);
        if (elements) heap.FreeObject(elements);
        // In a plain sort keys and elements are the same block, which must not be freed twice.
        if (keys && keys != elements) heap.FreeObject(keys);
        if (kinds) heap.FreeObject(kinds);
        if (numbers) heap.FreeObject(numbers);
        numbers = nullptr;
        order = nullptr;
        elements = nullptr;
        keys = nullptr;
        kinds = nullptr;
    }
    // Reads the elements (and, for a sort by one field, that field of each); `field`
    // is null for a plain sort.
    void Read(VmString* field, bool checkNumbers);
    VmValue Finish(Comparator& compare, int32_t options);

private:
    // compare(i, j) compares the elements at positions i and j of the order.
    template <typename Compare>
    void Quicksort(Compare&& compare, uint32_t count);
    void Partition();
    // Numbers sorted as numbers: read once as doubles when every key is a number word.
    bool ReadNumbers();
    int CompareAt(Comparator& compare, uint32_t i, uint32_t j) { return compare.Compare(keys[order[i]], keys[order[j]]); }
    // Only positions change places. Keys, elements, kinds and numbers stay at their original
    // index, so order[i] leads to all of them throughout the sort.
    void Swap(uint32_t i, uint32_t j) { std::swap(order[i], order[j]); }

    VmRuntime* rt;
    VmValue receiver;
    uint32_t n;
    uint32_t defined = 0;    // sorted ones come first
    uint32_t undefined = 0;  // then the undefined ones, then the holes
    // These pointers are volatile because they are assigned after RunSort has saved its jump
    // context, and Free must see the current values when a throw returns there.
    uint32_t* volatile order = nullptr;
    VmValue* volatile elements = nullptr;
    VmValue* volatile keys = nullptr;
    uint8_t* volatile kinds = nullptr;
    double* volatile numbers = nullptr;
};

void SortJob::Read(VmString* field, bool checkNumbers) {
    VmHeap& heap = rt->Heap();
    order = static_cast<uint32_t*>(heap.AllocArray(n, sizeof(uint32_t), 0));
    // Value vectors are scanned blocks, since script that runs during the sort may drop the
    // receiver's own references to these values.
    elements = static_cast<VmValue*>(heap.AllocArray(n, sizeof(VmValue), kVmBlockScanned));
    keys = field ? static_cast<VmValue*>(heap.AllocArray(n, sizeof(VmValue), kVmBlockScanned)) : elements;
    kinds = static_cast<uint8_t*>(heap.AllocArray(n, 1, 0));
    if (!order || !elements || !keys || !kinds) rt->ThrowOutOfMemory();
    for (uint32_t i = 0; i < n; ++i) {
        ArrayNatives::Poll(rt, i + 1);
        order[i] = i;
        // Has tells a hole from a stored undefined; both have kVmUndefined as their element here.
        bool present = ArrayNatives::Has(rt, receiver, i);
        VmValue element = present ? ArrayNatives::Get(rt, receiver, i) : kVmUndefined;
        VmHeap::Store(elements[i], element);
        VmValue key = element;
        if (field) {
            // The field is read once for each element, so a getter is not called again by the
            // comparisons. A value that is no object counts as lacking the field.
            key = IsObjectValue(element) ? rt->GetPropertyOf(element, PublicName(rt, field)) : kVmUndefined;
            VmHeap::Store(keys[i], key);
        }
        kinds[i] = !present ? kHole : (key == kVmUndefined ? kUndefined : kDefined);
        // A sort by one field leaves elements without it to the end, as undefined ones.
        bool checked = checkNumbers && (!field || kinds[i] == kDefined);
        if (checked && !IsNumberValue(key) && std::isnan(rt->ToNumber(key)))
            rt->ThrowError(ErrorClass::Type, kErrCoerce, "element", "Number");
    }
    Partition();
}

// Defined elements first, then undefined ones, then holes, each in their order.
void SortJob::Partition() {
    uint32_t next = 0;
    for (int kind = kDefined; kind <= kHole; ++kind) {
        uint32_t before = next;
        // The kinds hole, defined, undefined, defined give the order 1, 3, 2, 0, with defined at 2
        // and undefined at 1.
        for (uint32_t i = 0; i < n; ++i)
            if (kinds[i] == kind) order[next++] = i;
        if (kind == kDefined) defined = next - before;
        if (kind == kUndefined) undefined = next - before;
    }
}

bool SortJob::ReadNumbers() {
    // One key that is not a number word, such as numeric text, sends the whole sort through the
    // Comparator.
    for (uint32_t i = 0; i < defined; ++i)
        if (!IsNumberValue(keys[order[i]])) return false;
    numbers = static_cast<double*>(rt->Heap().AllocArray(n, sizeof(double), 0));
    // A failed allocation is no error here, since the Comparator path needs no such vector.
    if (!numbers) return false;
    // Stored by original position, not by place in the order, so that swaps leave the vector
    // valid.
    for (uint32_t i = 0; i < defined; ++i) numbers[order[i]] = rt->ToNumber(keys[order[i]]);
    return true;
}

// An iterative quicksort over order[0, count): the middle element is the pivot, the larger
// part waits on the stack while the smaller one goes on.
template <typename Compare>
void SortJob::Quicksort(Compare&& compare, uint32_t count) {
    if (count < 2) return;
    struct Range { uint32_t lo, hi; };
    Range stack[kRangeStackRoom];
    int depth = 0;
    stack[depth++] = {0, count - 1};
    while (depth > 0) {
        Range r = stack[--depth];
        uint32_t lo = r.lo, hi = r.hi;
        while (hi > lo) {
            if (hi - lo == 1) {
                if (compare(lo, hi) > 0) Swap(lo, hi);
                break;
            }
            // Three elements take at most three comparisons: 3, 2, 1 becomes 2, 3, 1, then 2, 1,
            // 3, then 1, 2, 3.
            if (hi - lo == 2) {
                if (compare(lo, lo + 1) > 0) Swap(lo, lo + 1);
                if (compare(lo + 1, hi) > 0) {
                    Swap(lo + 1, hi);
                    if (compare(lo, lo + 1) > 0) Swap(lo, lo + 1);
                }
                break;
            }
            // The middle element splits already sorted input evenly. As pivot it waits at lo while
            // the rest is divided. Swaps over such distances do not keep equal elements in their
            // original order.
            Swap(lo, lo + (hi - lo) / 2);
            uint32_t i = lo + 1, j = hi;
            // The tests of i against j keep both scans inside the range even when a script
            // function contradicts itself. With consistent answers, j ends at the last position
            // not above the pivot, and the pivot is swapped there. That position belongs to
            // neither part, so each round shrinks the range and the loop ends whatever the
            // function answers.
            for (;;) {
                while (i <= j && compare(i, lo) <= 0) ++i;
                while (j >= i && compare(j, lo) >= 0) --j;
                if (i >= j) break;
                Swap(i, j);
                ++i;
                --j;
            }
            Swap(lo, j);
            // [lo, j - 1] and [j + 1, hi]: the larger waits.
            bool leftLarger = j - lo > hi - j;
            QVX_ASSERT(depth < kRangeStackRoom);
            if (leftLarger) {
                if (j > lo) stack[depth++] = {lo, j - 1};
                lo = j + 1;
            } else {
                if (hi > j) stack[depth++] = {j + 1, hi};
                // Without this, j - 1 would wrap to 4294967295 when lo and j are both 0.
                if (j == lo) break;
                hi = j - 1;
            }
        }
    }
}

VmValue SortJob::Finish(Comparator& compare, int32_t options) {
    if (compare.IsNumeric() && ReadNumbers()) {
        // NaN after every number, two NaNs equal; descending swaps the pair.
        bool down = (options & kSortDescending) != 0;
        uint32_t steps = 0;
        Quicksort([&](uint32_t i, uint32_t j) {
            ArrayNatives::Poll(rt, ++steps);
            double x = numbers[order[down ? j : i]], y = numbers[order[down ? i : j]];
            if (x < y) return -1;
            if (x > y) return 1;
            bool xn = x != x, yn = y != y;
            return xn == yn ? 0 : (xn ? 1 : -1);
        }, defined);
    } else {
        Quicksort([&](uint32_t i, uint32_t j) { return CompareAt(compare, i, j); }, defined);
    }
    if (options & kSortUnique) {
        // Sorting has brought equal elements together, so comparing neighbours is enough. The scan
        // runs over undefined elements and holes too, and a match returns 0 before anything is
        // written back.
        for (uint32_t i = 0; i + 1 < n; ++i)
            if (CompareAt(compare, i, i + 1) == 0) return MakeIntegerWord(0);
    }
    if (options & kSortReturnIndices) {
        // Sorting b, a gives 1, 0: each entry is the original index of the element that belongs
        // there. The elements are not written back.
        VmArray* indices = VmArray::New(rt, n);
        VmValue result = TagPointer(indices, kTagObject);
        for (uint32_t i = 0; i < n; ++i) rt->SetIndex(result, i, rt->UintToValue(order[i]));
        return result;
    }
    for (uint32_t i = 0; i < n; ++i) {
        ArrayNatives::Poll(rt, i + 1);
        // Values come from the copied vector, so writing one slot cannot destroy an element still
        // to be placed. For b, hole, a the receiver becomes a, b, and slot 2 is deleted.
        if (i < defined + undefined) ArrayNatives::Set(rt, receiver, i, elements[order[i]]);
        else ArrayNatives::Delete(rt, receiver, i);
    }
    return receiver;
}

// Runs the job inside a try frame that frees its vectors when a throw passes through.
template <typename Work>
VmValue RunSort(VmRuntime* rt, SortJob& job, Work&& work) {
    TryFrame frame;
    frame.Enter(rt);
    // The first return is null and lets the work run; a throw inside it comes back here with the
    // exception. The frame is left before the rethrow, so that the exception goes on to the frame
    // outside.
    if (ExceptionRecord* caught = frame.SaveJumpContext()) {
        frame.RestoreForCatch();
        job.Free();
        frame.Leave();
        rt->Rethrow(caught);
    }
    VmValue result = work();
    frame.Leave();
    job.Free();
    return result;
}

[[noreturn]] void ThrowArgument(VmRuntime* rt, const char* type) {
    rt->ThrowError(ErrorClass::Type, kErrCoerce, "argument", type);
}

}  // namespace

VmValue ArraySort::Sort(VmRuntime* rt, VmValue receiver, int count, const VmValue* args) {
    if (!IsObjectValue(receiver)) return kVmUndefined;
    VmObject* function = nullptr;
    int32_t options = 0;
    if (count >= 1 && IsObjectValue(args[0])) {
        function = PointerOf<VmObject>(rt->Coerce(args[0], rt->Core(kCoreFunction)));
        if (count >= 2) {
            if (!IsNumberValue(args[1])) ThrowArgument(rt, "Number");
            options = rt->ToInt32(args[1]);
        }
    } else if (count >= 1) {
        if (!IsNumberValue(args[0])) ThrowArgument(rt, "Function");
        options = rt->ToInt32(args[0]);
    }
    uint32_t length = ArrayNatives::LengthOf(rt, receiver);
    // A length at or above the limit is treated like an empty receiver, which comes back unsorted
    // and without an error.
    if (length == 0 || length >= kMaxSortLength) return receiver;
    // A numeric or caseless bit sets the compare function aside, while the descending bit works
    // together with it.
    Comparator::Kind kind = function && !(options & (kSortNumeric | kSortCaseInsensitive)) ? Comparator::kFunction
                                                                                          : Comparator::ForOptions(options);
    Comparator compare(rt, receiver, kind, (options & kSortDescending) != 0);
    compare.function = function;
    SortJob job(rt, receiver, length);
    return RunSort(rt, job, [&] {
        job.Read(nullptr, kind == Comparator::kNumeric);
        return job.Finish(compare, options);
    });
}

VmValue ArraySort::SortOn(VmRuntime* rt, VmValue receiver, VmValue namesValue, VmValue optionsValue) {
    if (!IsObjectValue(receiver)) return kVmUndefined;
    SortFields fields;
    VmHeap& heap = rt->Heap();
    // Anything but an array counts as a single name. An empty list of names leaves the receiver
    // unsorted.
    uint32_t count = ArrayNatives::AsArray(rt, namesValue) ? ArrayNatives::LengthOf(rt, namesValue) : 1;
    if (count == 0 || count >= kMaxSortLength) return receiver;
    // Kept on the stack while the sort runs: collected memory the stack scan keeps.
    auto** volatile names = static_cast<VmString**>(heap.AllocArray(count, sizeof(VmString*), kVmBlockScanned));
    // RunSort does not free these two vectors: an early return or a throw leaves them to the
    // collector, and the frees at the end only give them back sooner.
    auto* volatile options = static_cast<int32_t*>(heap.AllocArray(count, sizeof(int32_t), 0));
    if (!names || !options) rt->ThrowOutOfMemory();
    for (uint32_t f = 0; f < count; ++f) {
        VmValue name = count == 1 && !ArrayNatives::AsArray(rt, namesValue) ? namesValue : rt->GetIndex(namesValue, f);
        VmString* interned = rt->ToInternedString(name);
        if (!interned) rt->ThrowOutOfMemory();
        VmHeap::Store(names[f], interned);
    }
    bool optionsArray = ArrayNatives::AsArray(rt, optionsValue) != nullptr;
    // An options array must match the names in length; otherwise it is ignored as a whole and each
    // field gets 0. A single value applies to all fields.
    bool matching = optionsArray && ArrayNatives::LengthOf(rt, optionsValue) == count;
    for (uint32_t f = 0; f < count; ++f) {
        if (optionsArray) options[f] = matching ? rt->ToInt32(rt->GetIndex(optionsValue, f)) : 0;
        else options[f] = optionsValue == kVmUndefined ? 0 : rt->ToInt32(optionsValue);
    }
    fields.names = names;
    fields.options = options;
    fields.count = static_cast<int>(count);
    // The first field's options also govern the whole sort: its descending, unique and
    // return-indices bits are the ones the Comparator and Finish act on.
    int32_t global = options[0];
    uint32_t length = ArrayNatives::LengthOf(rt, receiver);
    if (length == 0 || length >= kMaxSortLength) return receiver;
    bool one = count == 1;
    // One field is sorted like plain elements, on the keys that Read collects. Several fields are
    // fetched anew from both objects at each comparison.
    Comparator compare(rt, receiver, one ? Comparator::ForOptions(global) : Comparator::kFields,
                       (global & kSortDescending) != 0);
    compare.fields = &fields;
    SortJob job(rt, receiver, length);
    VmValue result = RunSort(rt, job, [&] {
        // With several fields no key field is passed, so the keys are the elements themselves, and
        // numeric fields are not checked for conversion beforehand.
        job.Read(one ? names[0] : nullptr, one && (global & kSortNumeric));
        return job.Finish(compare, global);
    });
    heap.FreeObject(names);
    heap.FreeObject(options);
    return result;
}

}  // namespace qvx
