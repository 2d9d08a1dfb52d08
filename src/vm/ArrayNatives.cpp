/*
 * Implements the script array operations over whatever object the receiver is. Most natives read
 * the length once, then move elements through Has, Get, Set and Delete, which take the index as a
 * double and choose between a numeric index and a decimal name. Unshift and Splice first try to
 * edit a wholly dense array in one step; otherwise they move elements one by one and carry holes
 * along as deletes. Getters, conversions and callbacks can run script in between, so the loops
 * keep to the length they started with and look elements up afresh.
 */
#include "vm/ArrayNatives.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vm/MethodClosure.h"
#include "vm/NumberFormat.h"
#include "vm/ObjectNatives.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

// The first index that is a name rather than an array index.
constexpr double kFirstNamedIndex = 4294967295.0;

NameRef PublicName(VmRuntime* rt, VmString* name) { return ArrayNatives::PublicName(rt, name); }

// Where a search starts: a negative start counts from the length, one above it is the
// length; a start that stays negative finds nothing (a negative result).
double SearchStart(VmRuntime* rt, VmValue start, double length, double missing) {
    // With a length of 5, -2 starts at 3, 9 at 5, and -7 stays negative at -2. ToNumber may run
    // script, so the receiver can have changed since its length was read.
    double s = start == kVmUndefined ? missing : NumberToInteger(rt->ToNumber(start));
    if (s < 0) s += length;
    return s > length ? length : s;
}

NameRef LengthName(VmRuntime* rt) { return PublicName(rt, rt->Fixed(VmRuntime::kStrLength)); }

// The decimal name of an index past the array indices.
NameRef IndexName(VmRuntime* rt, double index) {
    // The first index to come here, 4294967295, becomes the public name "4294967295".
    char16_t text[kNumberTextMax];
    size_t n = NumberToString(index, kNumberShortest, 0, text);
    return PublicName(rt, rt->InternUtf16(text, n));
}

// Text made in collected memory: a throw while it grows (a toString that throws) leaves
// nothing behind that the collector does not take back.
class UnitBuilder {
public:
    explicit UnitBuilder(VmRuntime* runtime) : rt(runtime) {}
    void Append(const char16_t* units, uint32_t count) {
        if (count == 0) return;
        // length never passes capacity, so this subtraction cannot wrap, where length + count
        // could.
        if (count > capacity - length) Grow(count);
        std::memcpy(buffer + length, units, count * sizeof(char16_t));
        length += count;
    }
    void Append(VmString* s) {
        const char16_t* units = s->Chars();
        // Chars can give null although the string object exists; that is taken as a failed
        // allocation.
        if (!units) rt->ThrowOutOfMemory();
        Append(units, s->Length());
    }
    VmString* Finish() {
        // An empty text never got a buffer, so an empty literal takes its place. The buffer is
        // released before the null check, so a failed string does not leave it behind.
        VmString* s = rt->NewStringUtf16(buffer ? buffer : u"", length);
        if (buffer) rt->Heap().FreeObject(buffer);
        buffer = nullptr;
        if (!s) rt->ThrowOutOfMemory();
        return s;
    }

private:
    static constexpr uint32_t kMaxLength = 0x7FFFFFFF;
    void Grow(uint32_t count) {
        // Tested first so that length + count fits and the doubling, which stops at kMaxLength,
        // can reach it. With 60 units held in 64, adding 100 wants 160, and the capacity goes 64,
        // 128, 256.
        if (count > kMaxLength - length) rt->ThrowOutOfMemory();
        uint32_t wanted = length + count;
        uint32_t next = capacity < 64 ? 64 : capacity;
        while (next < wanted) next = next > kMaxLength / 2 ? kMaxLength : next * 2;
        auto* grown = static_cast<char16_t*>(rt->Heap().AllocArray(next, sizeof(char16_t), 0));
        if (!grown) rt->ThrowOutOfMemory();
        if (length) std::memcpy(grown, buffer, length * sizeof(char16_t));
        if (buffer) rt->Heap().FreeObject(buffer);
        buffer = grown;
        capacity = next;
    }
    VmRuntime* rt;
    char16_t* buffer = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
};

// The array whose elements are all in its dense vector, of the given length, when its new
// length stays below the named indices: splice and unshift edit that vector in place.
VmArray* WhollyDense(VmRuntime* rt, VmValue receiver, double length, double newLength) {
    VmArray* array = ArrayNatives::AsArray(rt, receiver);
    // A caller may have run script since it read the length; an array whose length has changed
    // goes the general way instead.
    if (!array || !array->IsWhollyDense() || array->Length() != length || newLength >= kFirstNamedIndex) return nullptr;
    return array;
}

VmValue NewArrayValue(VmRuntime* rt, uint32_t capacity) {
    return TagPointer(VmArray::New(rt, capacity), kTagObject);
}

class ArrayClass : public VmClass {
public:
    VmObject* NewInstance(VmRuntime* rt, TypeLayout* instanceType, VmObject* prototype) override {
        return VmArray::New(rt, 0, instanceType, prototype);
    }
    VmValue Construct(VmRuntime* rt, int argc, VmValue* argv) override {
        // The arguments first: the construction overwrites the receiver's word.
        bool length = argc == 1 && IsNumberValue(argv[1]);
        double n = length ? rt->ToNumber(argv[1]) : 0;
        // NaN fails the first test and 2.5 the last. 4294967295 is allowed: it is a valid length,
        // though no longer a valid index.
        if (length && !(n >= 0 && n <= kFirstNamedIndex && n == std::floor(n)))
            rt->ThrowError(ErrorClass::Range, kErrArrayLength);
        VmValue self = VmClass::Construct(rt, argc, argv);
        // A lone number is the length, so Array(3) has length 3 and no elements, while Array(3, 4)
        // and Array("3") hold their arguments.
        if (length) ArrayNatives::SetLength(rt, self, n);
        else
            for (int i = 0; i < argc; ++i) ArrayNatives::Set(rt, self, i, argv[1 + i]);
        return self;
    }
    VmValue Call(VmRuntime* rt, int argc, VmValue* argv) override { return Construct(rt, argc, argv); }
};

}  // namespace

VmClass* ArrayNatives::NewArrayClass(VmRuntime* rt, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(rt, staticLayout, 0)) ArrayClass();
    rt->InitInstance(cls, staticLayout, nullptr);
    return cls;
}

// Out of line because the header only forward-declares VmRuntime; the step test itself stays
// inline in Poll.
void ArrayNatives::PollNow(VmRuntime* rt) { rt->PollInterrupt(); }

NameRef ArrayNatives::PublicName(VmRuntime* rt, VmString* name) {
    if (!name) rt->ThrowOutOfMemory();
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = name;
    ref.ns = rt->PublicNamespace();
    return ref;
}

VmArray* ArrayNatives::AsArray(VmRuntime*, VmValue value) {
    if (!IsObjectValue(value)) return nullptr;
    auto* array = dynamic_cast<VmArray*>(PointerOf<VmObject>(value));
    // An array object without storage gives null, so callers treat it like any other object.
    return array && array->HasStorage() ? array : nullptr;
}

uint32_t ArrayNatives::LengthOf(VmRuntime* rt, VmValue receiver) {
    if (VmArray* array = AsArray(rt, receiver)) return array->Length();
    // A getter or a conversion may run script here. The wrap makes a length of -1 read as
    // 4294967295 and one of 4294967301 as 5.
    return rt->ToUint32(rt->GetPropertyOf(receiver, LengthName(rt)));
}

void ArrayNatives::SetLength(VmRuntime* rt, VmValue receiver, double length) {
    VmArray* array = AsArray(rt, receiver);
    // Admits lengths up to 4294967295, one more than the largest index. The cast needs a
    // non-negative whole number, which the natives pass; larger lengths go through the property.
    if (array && length < kFirstNamedIndex + 1) {
        array->SetLength(rt, static_cast<uint32_t>(length));
        return;
    }
    rt->SetPropertyOf(receiver, LengthName(rt), rt->DoubleToValue(length));
}

VmValue ArrayNatives::Get(VmRuntime* rt, VmValue receiver, double index) {
    if (index < kFirstNamedIndex) return rt->GetIndex(receiver, static_cast<uint32_t>(index));
    return rt->GetPropertyOf(receiver, IndexName(rt, index));
}

void ArrayNatives::Set(VmRuntime* rt, VmValue receiver, double index, VmValue value) {
    if (index < kFirstNamedIndex) rt->SetIndex(receiver, static_cast<uint32_t>(index), value);
    else rt->SetPropertyOf(receiver, IndexName(rt, index), value);
}

bool ArrayNatives::Has(VmRuntime* rt, VmValue receiver, double index) {
    // Relies on the dense part having no holes: what lies below DenseCount is present without a
    // lookup.
    if (VmArray* array = AsArray(rt, receiver); array && index < array->DenseCount()) return true;
    if (!IsObjectValue(receiver)) return false;
    VmValue name = index < kFirstNamedIndex ? rt->UintToValue(static_cast<uint32_t>(index))
                                            : rt->StringValue(IndexName(rt, index).name);
    // Only own properties count, so an element that comes from the prototype is a hole to the
    // natives that move or copy elements.
    return ObjectNatives::HasOwnProperty(rt, receiver, name) == kVmTrue;
}

void ArrayNatives::Delete(VmRuntime* rt, VmValue receiver, double index) {
    if (VmArray* array = AsArray(rt, receiver); array && index < kFirstNamedIndex) {
        array->DeleteIndex(rt, static_cast<uint32_t>(index));
        return;
    }
    // Other objects delete by name even for small indices: index 3 goes as "3".
    rt->DeletePropertyOf(receiver, IndexName(rt, index));
}

double ArrayNatives::RelativePosition(VmRuntime* rt, VmValue position, double length) {
    double p = IsIntegerValue(position) ? IntegerPayload(position) : NumberToInteger(rt->ToNumber(position));
    // With a length of 5, -2 gives 3, -9 gives 0 and 9 gives 5. Splice and Slice count on this
    // range when they subtract positions and cast the result.
    if (p < 0) return p + length < 0 ? 0 : p + length;
    return p > length ? length : p;
}

VmValue ArrayNatives::NewFrom(VmRuntime* rt, int count, const VmValue* values) {
    return TagPointer(VmArray::NewFrom(rt, values, static_cast<uint32_t>(count)), kTagObject);
}

VmValue ArrayNatives::Push(VmRuntime* rt, VmValue receiver, int count, const VmValue* values) {
    // Held as a double so that appends past the last index do not wrap: from a length of
    // 4294967294, the second value goes under the name "4294967295".
    double length = LengthOf(rt, receiver);
    for (int i = 0; i < count; ++i) Set(rt, receiver, length + i, values[i]);
    double result = length + count;
    // An array's own length already followed its appends (up to the largest index).
    if (!AsArray(rt, receiver) || result >= kFirstNamedIndex) SetLength(rt, receiver, result);
    return rt->DoubleToValue(result);
}

VmValue ArrayNatives::Pop(VmRuntime* rt, VmValue receiver) {
    uint32_t length = LengthOf(rt, receiver);
    if (length == 0) {
        // Written even though nothing is removed, so that an object without a length property gets
        // one.
        SetLength(rt, receiver, 0);
        return kVmUndefined;
    }
    VmValue last = Get(rt, receiver, length - 1);
    // Lowering the length of a plain object does not remove its elements, so the last one is
    // deleted explicitly. It has been read before that, since it is the result.
    Delete(rt, receiver, length - 1);
    SetLength(rt, receiver, length - 1);
    return last;
}

VmValue ArrayNatives::Unshift(VmRuntime* rt, VmValue receiver, int count, const VmValue* values) {
    uint32_t length = LengthOf(rt, receiver);
    if (count <= 0) return rt->UintToValue(length);
    if (VmArray* array = WhollyDense(rt, receiver, length, length + double(count))) {
        array->SpliceDense(rt, 0, 0, values, static_cast<uint32_t>(count));
        return rt->UintToValue(array->Length());
    }
    // Every element moves up by the count, the last first; 64-bit sums, so that an index
    // past the array indices becomes a name instead of wrapping round.
    for (uint32_t k = length, step = 0; k > 0; --k, ++step) {
        Poll(rt, step);
        double from = k - 1;
        double to = from + count;
        // With two elements and one new value, 1 goes to 2 and then 0 to 1; going upward would
        // overwrite element 1 before it was read. A hole moves as a delete, because the target may
        // still hold an older element.
        if (Has(rt, receiver, from)) Set(rt, receiver, to, Get(rt, receiver, from));
        else Delete(rt, receiver, to);
    }
    for (int i = 0; i < count; ++i) Set(rt, receiver, i, values[i]);
    double result = double(length) + count;
    SetLength(rt, receiver, result);
    return rt->DoubleToValue(result);
}

VmValue ArrayNatives::Shift(VmRuntime* rt, VmValue receiver) {
    uint32_t length = LengthOf(rt, receiver);
    if (length == 0) {
        SetLength(rt, receiver, 0);
        return kVmUndefined;
    }
    VmValue first = Get(rt, receiver, 0);
    // Goes upward, the opposite of Unshift, as each target lies just below its source: 1 goes to
    // 0, then 2 to 1. The last slot is left over and is deleted after the loop.
    for (uint32_t k = 1; k < length; ++k) {
        Poll(rt, k);
        if (Has(rt, receiver, k)) Set(rt, receiver, k - 1, Get(rt, receiver, k));
        else Delete(rt, receiver, k - 1);
    }
    Delete(rt, receiver, length - 1);
    SetLength(rt, receiver, length - 1);
    return first;
}

VmValue ArrayNatives::Splice(VmRuntime* rt, VmValue receiver, int count, const VmValue* args) {
    if (count < 1 || !IsObjectValue(receiver)) return kVmNull;
    double length = LengthOf(rt, receiver);
    double start = RelativePosition(rt, args[0], length);
    // With a start alone, everything from there to the end is removed.
    double deleted = length - start;
    if (count >= 2) {
        double asked = IsIntegerValue(args[1]) ? IntegerPayload(args[1]) : NumberToInteger(rt->ToNumber(args[1]));
        // The count is limited to what lies after the start: with a length of 6 and a start of 4,
        // asking for 5 removes 2.
        deleted = asked < 0 ? 0 : (asked > length - start ? length - start : asked);
    }
    uint32_t inserted = count > 2 ? static_cast<uint32_t>(count - 2) : 0;
    // The conversions above ran script code: the array must still be as long as it was.
    if (VmArray* array = WhollyDense(rt, receiver, length, length - deleted + inserted)) {
        auto first = static_cast<uint32_t>(start), taken = static_cast<uint32_t>(deleted);
        // The removed elements are taken before SpliceDense overwrites their slots.
        VmArray* removed = VmArray::NewFrom(rt, array->DenseElements() + first, taken);
        array->SpliceDense(rt, first, taken, args + 2, inserted);
        return TagPointer(removed, kTagObject);
    }
    // The general path also copies first, since the moves below write over the removed range.
    // Holes are left out of the copy, and the length set afterwards counts those at its end.
    VmValue removed = NewArrayValue(rt, static_cast<uint32_t>(deleted));
    for (double k = 0; k < deleted; ++k) {
        Poll(rt, static_cast<uint32_t>(k));
        if (Has(rt, receiver, start + k)) rt->SetIndex(removed, static_cast<uint32_t>(k), Get(rt, receiver, start + k));
    }
    SetLength(rt, removed, deleted);
    uint32_t step = 0;
    if (inserted < deleted) {
        // The tail moves down, lowest first. With a length of 5 and a start of 1, removing two and
        // inserting one moves 3 to 2 and 4 to 3; the next loop deletes the leftover index 4, and
        // the length becomes 4.
        for (double k = start; k < length - deleted; ++k) {
            Poll(rt, ++step);
            double from = k + deleted, to = k + inserted;
            if (Has(rt, receiver, from)) Set(rt, receiver, to, Get(rt, receiver, from));
            else Delete(rt, receiver, to);
        }
        for (double k = length; k > length - deleted + inserted; --k) {
            Poll(rt, ++step);
            Delete(rt, receiver, k - 1);
        }
    } else if (inserted > deleted) {
        // The tail moves up, highest first, so that no source is overwritten before it is read.
        // With a length of 5 and a start of 1, removing one and inserting two moves 4 to 5, 3 to 4
        // and 2 to 3, which frees 1 and 2 for the new values.
        for (double k = length - deleted; k > start; --k) {
            Poll(rt, ++step);
            double from = k + deleted - 1, to = k + inserted - 1;
            if (Has(rt, receiver, from)) Set(rt, receiver, to, Get(rt, receiver, from));
            else Delete(rt, receiver, to);
        }
    }
    // When as many values are inserted as removed, no tail has moved and the new values just
    // replace the old ones.
    for (uint32_t i = 0; i < inserted; ++i) Set(rt, receiver, start + i, args[2 + i]);
    SetLength(rt, receiver, length - deleted + inserted);
    return removed;
}

VmValue ArrayNatives::IndexOf(VmRuntime* rt, VmValue receiver, VmValue value, VmValue startValue) {
    if (!IsObjectValue(receiver)) return MakeIntegerWord(-1);
    double length = LengthOf(rt, receiver);
    double start = SearchStart(rt, startValue, length, 0);
    if (start < 0) return MakeIntegerWord(-1);
    uint32_t step = 0;
    for (double i = start; i < length; ++i) {
        Poll(rt, ++step);
        // Has is not asked, so a hole is compared as whatever Get returns for it.
        if (rt->StrictEquals(Get(rt, receiver, i), value) == kVmTrue) return rt->DoubleToValue(i);
    }
    return MakeIntegerWord(-1);
}

VmValue ArrayNatives::LastIndexOf(VmRuntime* rt, VmValue receiver, VmValue value, VmValue startValue) {
    if (!IsObjectValue(receiver)) return MakeIntegerWord(-1);
    double length = LengthOf(rt, receiver);
    double start = SearchStart(rt, startValue, length, length);
    if (start < 0) return MakeIntegerWord(-1);
    // The default start and one past the end both begin at the last element. For an empty receiver
    // this gives -1 and the loop does not run.
    if (start == length) start = length - 1;
    uint32_t step = 0;
    // A double can go below 0 and end the loop, which an unsigned index could not.
    for (double i = start; i >= 0; --i) {
        Poll(rt, ++step);
        if (rt->StrictEquals(Get(rt, receiver, i), value) == kVmTrue) return rt->DoubleToValue(i);
    }
    return MakeIntegerWord(-1);
}

VmValue ArrayNatives::Iterate(VmRuntime* rt, Iteration kind, VmValue receiver, VmValue callback, VmValue thisObject) {
    bool collects = kind == kFilter || kind == kMap;
    // A null callback or a receiver that is no object gives what an empty array would: true for
    // every, false for some, an empty array for filter and map.
    if (!IsObjectValue(receiver) || IsNullValue(callback)) {
        if (collects) return NewArrayValue(rt, 0);
        if (kind == kForEach) return kVmUndefined;
        return MakeBooleanWord(kind == kEvery);
    }
    if (!IsObjectValue(callback)) rt->ThrowError(ErrorClass::Type, kErrNotAFunction, "callback");
    VmObject* function = PointerOf<VmObject>(callback);
    if (kind != kMap && dynamic_cast<MethodClosure*>(function) && !IsNullValue(thisObject) &&
        thisObject != kVmUndefined)
        rt->ThrowError(ErrorClass::Type, kErrBoundCallback);
    VmValue result = collects ? NewArrayValue(rt, 0) : kVmUndefined;
    uint32_t collected = 0;
    // Read once, so elements that the callback appends are not visited, and the indices of those
    // it removes are still passed to it.
    uint32_t length = LengthOf(rt, receiver);
    for (uint32_t i = 0; i < length; ++i) {
        Poll(rt, i + 1);
        VmValue element = Get(rt, receiver, i);
        // Slot 0 is the receiver of the call, so four words carry three arguments.
        VmValue argv[4] = {thisObject, element, rt->UintToValue(i), receiver};
        VmValue answer = function->Call(rt, 3, argv);
        switch (kind) {
            // Answers are compared with the true word itself: a truthy answer such as 1 ends every
            // with false and does not count for some or filter.
            case kEvery: if (answer != kVmTrue) return kVmFalse; break;
            case kSome: if (answer == kVmTrue) return kVmTrue; break;
            // Filter packs its results: if only elements 1 and 4 pass, they land at 0 and 1. What
            // is stored is the element read before the call, even if the callback has replaced it
            // since.
            case kFilter: if (answer == kVmTrue) rt->SetIndex(result, collected++, element); break;
            case kMap: rt->SetIndex(result, collected++, answer); break;
            case kForEach: break;
        }
    }
    if (kind == kEvery) return kVmTrue;
    if (kind == kSome) return kVmFalse;
    return result;
}

VmValue ArrayNatives::Join(VmRuntime* rt, VmValue receiver, VmValue separatorValue) {
    uint32_t length = LengthOf(rt, receiver);
    VmString* separator = separatorValue == kVmUndefined ? rt->OneChar(u',') : rt->ToString(separatorValue);
    if (!separator) rt->ThrowOutOfMemory();
    UnitBuilder text(rt);
    VmArray* array = AsArray(rt, receiver);
    for (uint32_t i = 0; i < length; ++i) {
        Poll(rt, i + 1);
        if (i) text.Append(separator);
        VmValue element;
        // Own elements of an array are taken directly; a missing one, or any other receiver, goes
        // through Get. The lookup is made anew for each index because a toString called below may
        // change the array.
        if (!array || !array->GetOwnIndex(i, &element)) element = Get(rt, receiver, i);
        // Only the text is skipped, as the separator is already in: 1, null, 3 joins to "1,,3".
        if (element == kVmUndefined || IsNullValue(element)) continue;
        text.Append(IsStringValue(element) ? PointerOf<VmString>(element) : rt->ToString(element));
    }
    return rt->StringValue(text.Finish());
}

VmValue ArrayNatives::ToString(VmRuntime* rt, VmValue receiver) { return Join(rt, receiver, kVmUndefined); }

VmValue ArrayNatives::Reverse(VmRuntime* rt, VmValue receiver) {
    uint32_t length = LengthOf(rt, receiver);
    // Swaps from the outside inwards: a length of 5 pairs 0 with 4 and 1 with 3, and leaves 2
    // alone.
    for (uint32_t lower = 0, step = 0; lower < length / 2; ++lower) {
        Poll(rt, ++step);
        uint32_t upper = length - 1 - lower;
        bool hasLower = Has(rt, receiver, lower), hasUpper = Has(rt, receiver, upper);
        // Both sides are read before either is written. A hole changes places like a value, by a
        // delete on the other side.
        VmValue lowerValue = hasLower ? Get(rt, receiver, lower) : kVmUndefined;
        VmValue upperValue = hasUpper ? Get(rt, receiver, upper) : kVmUndefined;
        if (hasUpper) Set(rt, receiver, lower, upperValue);
        else Delete(rt, receiver, lower);
        if (hasLower) Set(rt, receiver, upper, lowerValue);
        else Delete(rt, receiver, upper);
    }
    return receiver;
}

VmValue ArrayNatives::Concat(VmRuntime* rt, VmValue receiver, int count, const VmValue* values) {
    VmValue result = NewArrayValue(rt, 0);
    double n = 0;
    uint32_t step = 0;
    auto add = [&](VmValue item) {
        // A receiver that is no array is added whole, as one element, just like such a value among
        // the arguments.
        if (!AsArray(rt, item)) {
            Set(rt, result, n++, item);
            return;
        }
        uint32_t length = LengthOf(rt, item);
        // n advances over holes too, so gaps keep their place, and the final SetLength counts
        // those at the end.
        for (uint32_t k = 0; k < length; ++k, ++n) {
            Poll(rt, ++step);
            if (Has(rt, item, k)) Set(rt, result, n, Get(rt, item, k));
        }
    };
    add(receiver);
    for (int i = 0; i < count; ++i) add(values[i]);
    SetLength(rt, result, n);
    return result;
}

VmValue ArrayNatives::Slice(VmRuntime* rt, VmValue receiver, VmValue startValue, VmValue endValue) {
    double length = LengthOf(rt, receiver);
    double start = RelativePosition(rt, startValue, length);
    // With a length of 5, a start of -3 and an end of -1 become 2 and 4, so elements 2 and 3 are
    // copied. An end at or before the start gives an empty array.
    double end = endValue == kVmUndefined ? length : RelativePosition(rt, endValue, length);
    VmValue result = NewArrayValue(rt, end > start ? static_cast<uint32_t>(end - start) : 0);
    double n = 0;
    for (double k = start; k < end; ++k, ++n) {
        Poll(rt, static_cast<uint32_t>(n) + 1);
        if (Has(rt, receiver, k)) Set(rt, result, n, Get(rt, receiver, k));
    }
    // Needed when the last positions were holes, for which no Set has extended the result.
    SetLength(rt, result, n);
    return result;
}

}  // namespace qvx
