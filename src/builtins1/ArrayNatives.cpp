/*
 * Runs the script-visible array methods: ArrayDispatcher picks one by method index, and each
 * leaves its answer in call.result. Elements are ordinary properties named by decimal index, so
 * the methods read through ElementOf and write through StoreElement or the object's own element
 * calls, keeping "length" in step. The methods that copy or shift elements first pass their
 * element count to WithinArrayWalk; a refusal raises the out-of-memory flag and ends the call
 * before the array is changed. Returning early without setting call.result is how a method
 * declines bad or empty input.
 */
#include "builtins1/ArrayNatives.h"

#include "builtins1/ArraySort.h"
#include "builtins1/StringNatives.h"
#include "foundation/NumberText.h"
#include "player/ActionObject.h"
#include "player/InternTable.h"
#include "player/KnownNames.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

// The count is 64-bit so that callers can add an int32 length and an argument count without
// overflow. Exactly kMaxArrayWalk elements still pass.
bool WithinArrayWalk(NativeCall& call, int64_t count) {
    if (count <= kMaxArrayWalk) return true;
    call.player->outOfMemory.Raise();
    return false;
}

void HideLength(MoviePlayer* player, ActionObject* object) {
    PropertyEntry* length = object->FindOwn(InternTable::StringOf(player->knownNames.Value(KnownNames::kNameLength)),
                                            true);
    // The flag is added to the attributes the property already has; an object without its own
    // "length" is left alone.
    if (length) object->SetAttributes(length, length->Attributes() | kAttrDontEnum);
}

ActionObject* NewHiddenLengthArray(MoviePlayer* player) {
    ActionObject* array = player->globals.NewArray(0);
    if (array) HideLength(player, array);
    return array;
}

ScriptValue ElementOf(MoviePlayer* player, ActionObject* array, int32_t i) {
    // Digit names are the same under either case rule.
    PropertyEntry* entry = i >= 0 && i < array->GetLength() ? array->FindOwn(player->script.InternInteger(i), true)
                                                            : nullptr;
    // A hole and an index outside 0..length-1 both read as undefined, so a caller must read an
    // element before it shortens the array past it.
    return entry ? entry->value : ScriptValue();
}

void StoreElement(MoviePlayer* player, ActionObject* array, int32_t i, const ScriptValue& value) {
    array->SetProperty(player->script.InternInteger(i), value, 0);
}

namespace {

ActionObject* NewResultArray(NativeCall& call) {
    ActionObject* array = NewHiddenLengthArray(call.player);
    // The array is the call's result before it is filled, so a method that stops later has already
    // handed it over.
    if (array) call.result.SetObject(array);
    return array;
}

// Called as a constructor it fills the object in this; called as a function it makes a new array
// and returns it. A single number is a length, so 3.7 gives length 3 and no elements, while the
// text "3" becomes element 0.
void Construct(NativeCall& call) {
    ActionObject* array = nullptr;
    if (call.constructorFlag)
        array = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    else
        array = NewResultArray(call);
    if (!array) return;
    array->SetKind(ActionObject::kKindArray);
    if (call.argc == 1 && call.argv[0].IsNumber()) {
        array->SetLength(DoubleToInt32(TruncateToInteger(call.argv[0].GetNumber())));
    } else {
        if (call.argc == 0) array->SetLength(0);
        for (int32_t i = 0; i < call.argc; ++i) array->PushElement(call.argv[i]);
    }
    // Comes last because HideLength does nothing until the object has its own "length".
    HideLength(call.player, array);
}

void Push(NativeCall& call, ActionObject* self) {
    if (!WithinArrayWalk(call, int64_t(self->GetLength()) + call.argc)) return;
    for (int32_t i = 0; i < call.argc; ++i) self->PushElement(call.argv[i]);
    call.SetResultNumber(self->GetLength());
}

void Pop(NativeCall& call, ActionObject* self) {
    int32_t n = self->GetLength();
    if (n <= 0) return;
    // Read before the length is cut: afterwards index n - 1 would be out of range for ElementOf
    // and give undefined.
    call.result = ElementOf(call.player, self, n - 1);
    self->SetLength(n - 1);
}

// Array arguments are spread one level deep and others are appended whole. For [1,2] with
// arguments 3 and [4,[5]] the first pass counts 2 + 1 + 2 = 5, and the inner [5] stays one
// element. Holes come out as stored undefined values.
void Concat(NativeCall& call, ActionObject* self) {
    int64_t total = self->GetLength();
    for (int32_t i = 0; i < call.argc; ++i) {
        ActionObject* part = call.argv[i].IsObject() ? call.argv[i].GetObject() : nullptr;
        total += part && part->GetKind() == ActionObject::kKindArray ? part->GetLength() : 1;
    }
    if (!WithinArrayWalk(call, total)) return;
    ActionObject* made = NewResultArray(call);
    if (!made) return;
    int32_t count = 0;
    auto appendAll = [&](ActionObject* from) {
        int32_t n = from->GetLength();
        for (int32_t i = 0; i < n; ++i) StoreElement(call.player, made, count++, ElementOf(call.player, from, i));
    };
    appendAll(self);
    for (int32_t i = 0; i < call.argc; ++i) {
        ActionObject* part = call.argv[i].IsObject() ? call.argv[i].GetObject() : nullptr;
        if (part && part->GetKind() == ActionObject::kKindArray)
            appendAll(part);
        else
            StoreElement(call.player, made, count++, call.argv[i]);
    }
    made->SetLength(count);
}

void Shift(NativeCall& call, ActionObject* self) {
    int32_t n = self->GetLength();
    if (n <= 0 || !WithinArrayWalk(call, n)) return;
    call.result = ElementOf(call.player, self, 0);
    // Ascending order matters: each element is read before the next step overwrites it.
    for (int32_t i = 1; i < n; ++i) self->CopyElement(i - 1, i);
    self->SetLength(n - 1);
}

void Unshift(NativeCall& call, ActionObject* self) {
    int32_t n = self->GetLength();
    if (call.argc > 0) {
        if (!WithinArrayWalk(call, int64_t(n) + call.argc)) return;
        // Moves from the top down, since the targets lie above the sources. With n = 3 and two
        // arguments, 2 goes to 4, 1 to 3 and 0 to 2, which frees 0 and 1 for the arguments.
        for (int32_t i = n - 1; i >= 0; --i) self->CopyElement(i + call.argc, i);
        for (int32_t i = 0; i < call.argc; ++i) StoreElement(call.player, self, i, call.argv[i]);
        self->SetLength(n + call.argc);
    }
    call.SetResultNumber(self->GetLength());
}

// Elements start..end-1 of the array stored into made from index at on.
int32_t CopyRange(MoviePlayer* player, ActionObject* from, int32_t start, int32_t end, ActionObject* made,
                  int32_t at) {
    // Returns the next free index in made, so that ranges can be chained as Splice does.
    for (int32_t i = start; i < end; ++i) StoreElement(player, made, at++, ElementOf(player, from, i));
    return at;
}

void Slice(NativeCall& call, ActionObject* self) {
    int32_t n = self->GetLength();
    int32_t start = ArgGiven(call, 0) ? SliceIndex(ArgInt32(call, 0), n) : 0;
    int32_t end = ArgGiven(call, 1) ? SliceIndex(ArgInt32(call, 1), n) : n;
    // Crossed bounds, such as start 3 and end 1, give an empty array.
    if (end < start) end = start;
    if (!WithinArrayWalk(call, int64_t(end) - start)) return;
    ActionObject* made = NewResultArray(call);
    if (!made) return;
    made->SetLength(CopyRange(call.player, self, start, end, made, 0));
}

// Builds the removed elements and the new contents in two separate arrays before self is touched.
// With n = 5, start 1, count 2 and one inserted value, removed takes elements 1 and 2, kept takes
// 0, the new value, 3 and 4, and self ends with length 4.
void Splice(NativeCall& call, ActionObject* self) {
    if (!ArgGiven(call, 0)) return;
    int32_t n = self->GetLength();
    int32_t start = SliceIndex(ArgInt32(call, 0), n);
    // Without a second argument everything from start on is removed. An explicit undefined or a
    // negative count makes the call do nothing, and a larger count is cut to what is there.
    int32_t count = n - start;
    if (call.HasArg(1)) {
        if (call.argv[1].IsUndefined()) return;
        int32_t asked = ArgInt32(call, 1);
        if (asked < 0) return;
        if (asked < count) count = asked;
    }
    int32_t inserted = call.argc > 2 ? call.argc - 2 : 0;
    if (!WithinArrayWalk(call, int64_t(n) + inserted)) return;
    ActionObject* removed = NewResultArray(call);
    ActionObject* kept = NewHiddenLengthArray(call.player);
    if (!removed || !kept) return;
    removed->SetLength(CopyRange(call.player, self, start, start + count, removed, 0));
    int32_t m = CopyRange(call.player, self, 0, start, kept, 0);
    for (int32_t i = 0; i < inserted; ++i) StoreElement(call.player, kept, m++, call.argv[2 + i]);
    m = CopyRange(call.player, self, start + count, n, kept, m);
    // Self can be emptied here because kept already holds all that goes back into it.
    self->SetLength(0);
    self->SetLength(CopyRange(call.player, kept, 0, m, self, 0));
}

// Serves both join and toString; the latter passes false, so its arguments are ignored and the
// separator is a comma.
void Join(NativeCall& call, ActionObject* self, bool separatorArgument) {
    MoviePlayer* player = call.player;
    ScriptStringRef separator = separatorArgument && call.HasArg(0)
                                    ? ArgString(call, 0)
                                    : ScriptStringRef::FromText(player->strings, ",", player->CurrentScriptRules().RunningVersion());
    int32_t n = self->GetLength();
    if (n <= 0) {
        SetResultString(call, ScriptStringRef(player->strings.EmptyString()));
        return;
    }
    // The separators alone may pass the length cap: then no element is looked at.
    if (!WithinArrayWalk(call, n)) return;
    if (int64_t(n - 1) * separator.Length() > ScriptString::kMaxLength) {
        player->outOfMemory.Raise();
        return;
    }
    Utf16Builder text(0);
    for (int32_t i = 0; i < n; ++i) {
        ScriptStringRef element;
        player->script.ValueToScriptString(&element, ElementOf(call.player, self, i));
        bool fits = (i == 0 || text.AppendString(separator.Get())) && text.AppendString(element.Get());
        // The flag is tested besides the appends, so a failure flagged while an element was turned
        // into text also ends the join, with no partial text returned.
        if (!fits || player->outOfMemory.IsRaised()) {
            player->outOfMemory.Raise();
            return;
        }
    }
    SetResultString(call,
                    ScriptStringRef::FromUtf16N(player->strings, text.Units(), text.Length(), player->CurrentScriptRules().RunningVersion()));
}

void Reverse(NativeCall& call, ActionObject* self) {
    int32_t n = self->GetLength();
    if (!WithinArrayWalk(call, n)) return;
    // Both ends are read before either is written. For n = 5 it exchanges 0 with 4 and 1 with 3,
    // leaving 2 alone; a hole that takes part becomes a stored undefined.
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        ScriptValue low = ElementOf(call.player, self, i);
        ScriptValue high = ElementOf(call.player, self, j);
        StoreElement(call.player, self, i, high);
        StoreElement(call.player, self, j, low);
    }
    call.result = call.thisValue;
}

}  // namespace

void ArrayDispatcher(NativeCall& call) {
    // Handled before this is resolved, because a plain function call makes its own array and needs
    // no object there.
    if (call.methodIndex == kArrayConstructor) {
        Construct(call);
        return;
    }
    ActionObject* self = call.thisValue.ResolveObject();
    if (!self) return;
    switch (call.methodIndex) {
        case kArrayPush: Push(call, self); return;
        case kArrayPop: Pop(call, self); return;
        case kArrayConcat: Concat(call, self); return;
        case kArrayShift: Shift(call, self); return;
        case kArrayUnshift: Unshift(call, self); return;
        case kArraySlice: Slice(call, self); return;
        case kArrayJoin: Join(call, self, true); return;
        case kArraySplice: Splice(call, self); return;
        case kArrayToString: Join(call, self, false); return;
        case kArraySort: SortArray(call, self); return;
        case kArrayReverse: Reverse(call, self); return;
        case kArraySortOn: SortArrayOn(call, self); return;
        default: return;
    }
}
