/*
 * Turns a pair of numbers, native id and method index, into a callable script function, and lets
 * scripts fill objects with such functions. The table maps ids to dispatchers;
 * MakeDispatcherFunction finds the row and stores dispatcher and index on a new function object,
 * from which a later call reaches the right method. The entry handler makes one function per call,
 * while the installer numbers a comma-separated list of names in order. The attribute dispatcher
 * walks the same kind of list to change the flags of existing properties.
 */
#include "builtins1/NativeTable.h"

#include <cstring>

#include "builtins1/ArrayNatives.h"
#include "builtins1/BitmapDataNatives.h"
#include "builtins1/BooleanNatives.h"
#include "builtins1/ButtonNatives.h"
#include "builtins1/ColorNatives.h"
#include "builtins1/ColorTransformNatives.h"
#include "builtins1/FilterNatives.h"
#include "builtins1/ConversionNatives.h"
#include "builtins1/DateNatives.h"
#include "builtins1/DrawingNatives.h"
#include "builtins1/GlobalFunctions.h"
#include "builtins1/HostCallNatives.h"
#include "builtins1/ImeNatives.h"
#include "builtins1/IntervalTimerNatives.h"
#include "builtins1/KeyNatives.h"
#include "builtins1/LoaderNatives.h"
#include "builtins1/MarkupTokenNatives.h"
#include "builtins1/MathNatives.h"
#include "builtins1/MouseNatives.h"
#include "builtins1/MovieClipNatives.h"
#include "builtins1/NumberNatives.h"
#include "builtins1/ObjectNatives.h"
#include "builtins1/SecurityNatives.h"
#include "builtins1/SelectionNatives.h"
#include "builtins1/SoundNatives.h"
#include "builtins1/StageNatives.h"
#include "builtins1/StringCase.h"
#include "builtins1/StyleSheetNatives.h"
#include "builtins1/TextFieldNatives.h"
#include "builtins1/TextFormatNatives.h"
#include "builtins1/TextSnapshotNatives.h"
#include "builtins1/StringNatives.h"
#include "builtins1/SystemNatives.h"
#include "builtins1/TransformNatives.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/PropertyEntry.h"

// Leaves the call's result untouched. An id mapped to it still yields a function object, so its
// names can be installed and calling them does nothing, whereas an id with no row yields no
// function.
void NativeUnbuiltDispatcher(NativeCall& call) { (void)call; }

// One row per id, so that each class changes only its own rows.
const NativeIdEntry NativeIdTable[kNativeIdCount] = {
    {1, NativeAttributeDispatcher},
    {2, ConstructorQueryDispatcher},
    {3, ConversionDispatcher},
    {4, NativeInstallerDispatcher},
    {5, MouseDispatcher},
    {9, UpdateAfterEventDispatcher},
    {11, NativeUnbuiltDispatcher},
    {12, SecurityDispatcher},
    {13, ImeDispatcher},
    {14, HostCallDispatcher},
    {15, UrlPermissionDispatcher},
    {100, GlobalFunctionsDispatcher},
    {101, ObjectDispatcher},
    {102, StringCaseDispatcher},
    {103, DateDispatcher},
    {104, TextFieldDispatcher},
    {105, ButtonDispatcher},
    {106, NumberDispatcher},
    {107, BooleanDispatcher},
    {110, TextFormatDispatcher},
    {111, NativeUnbuiltDispatcher},
    {112, ClipLoaderDispatcher},
    {113, StyleSheetDispatcher},
    {200, MathDispatcher},
    {250, IntervalTimerDispatcher},
    {251, StringDispatcher},
    {252, ArrayDispatcher},
    {253, NativeUnbuiltDispatcher},
    {300, MarkupTokenDispatcher},
    {301, VariableLoaderDispatcher},
    {400, NativeUnbuiltDispatcher},
    {500, SoundDispatcher},
    {600, SelectionDispatcher},
    {666, StageDispatcher},
    {667, NativeUnbuiltDispatcher},
    {700, ColorDispatcher},
    {800, KeyDispatcher},
    {900, MovieClipDispatcher},
    {901, DrawingDispatcher},
    {1066, ClipboardDispatcher},
    {1067, TextSnapshotDispatcher},
    {1100, BitmapDataDispatcher},
    {1101, DropShadowFilterDispatcher},
    {1102, BlurFilterDispatcher},
    {1103, GlowFilterDispatcher},
    {1105, ColorTransformDispatcher},
    {1106, TransformDispatcher},
    {1107, BevelFilterDispatcher},
    {1108, GradientFilterDispatcher},
    {1109, ConvolutionFilterDispatcher},
    {1110, ColorMatrixFilterDispatcher},
    {1111, DisplacementMapFilterDispatcher},
    {1112, FilterCloneDispatcher},
    {1999, FalseQueryDispatcher},
    {2100, NativeUnbuiltDispatcher},
    {2101, NativeUnbuiltDispatcher},
    {2102, NativeUnbuiltDispatcher},
    {2104, NativeUnbuiltDispatcher},
    {2106, NativeUnbuiltDispatcher},
    {2107, NativeUnbuiltDispatcher},
    {2150, NativeUnbuiltDispatcher},
    {2151, NativeUnbuiltDispatcher},
    {2198, PageContextQueryDispatcher},
    {2200, NativeUnbuiltDispatcher},
    {2201, NativeUnbuiltDispatcher},
    {2204, NativeUnbuiltDispatcher},
    {2205, NativeUnbuiltDispatcher},
    {2341, KeyedConnectionDispatcher},
};

// Writes out only as the last step, so an unknown id or a failed allocation leaves it as it was;
// the installer passes in fresh values and takes undefined to mean that no function was made.
void MakeDispatcherFunction(MoviePlayer* player, uint32_t nativeId, int32_t methodIndex, bool withPrototype,
                            ScriptValue* out) {
    // Every entry is looked at; the ids are unique, so at most one matches.
    for (const NativeIdEntry& entry : NativeIdTable) {
        if (entry.id != nativeId) continue;
        ActionObject* function = player->globals.NewScriptObject(0);
        if (!function) return;
        ScriptValue functionValue;
        functionValue.SetObjectPointer(function);
        // Function and prototype refer to each other through "prototype" and "constructor", both
        // kept out of enumeration and protected from deletion. The installer asks for neither, as
        // its functions are plain methods or accessors.
        if (withPrototype) {
            ActionObject* prototype = player->globals.NewScriptObject(0);
            if (!prototype) return;
            player->globals.AttachNamedClassByCString(prototype, "Object", false);
            ScriptValue prototypeValue;
            prototypeValue.SetObjectPointer(prototype);
            prototype->SetPropertyByText("constructor", functionValue, kAttrDontEnum | kAttrDontDelete);
            function->SetPropertyByText("prototype", prototypeValue, kAttrDontEnum | kAttrDontDelete);
        }
        // CallNativeFunction reads this data word back as methodIndex: a function made for id 900
        // with index 12 reaches the movie clip dispatcher as kClipPlay.
        if (!function->SetNativeHandler(entry.dispatcher) || !function->SetNativeData(uint32_t(methodIndex))) return;
        player->globals.AttachNamedClassByCString(function, "Function", true);
        // No reference is counted, as for values on the action stack.
        out->CopyConstruct(functionValue);
    }
}

// The player finds the table through this registration; the library's link options pull
// this file into every program that links the built-in classes.
constexpr NativeClasses kBuiltinClasses{NativeEntryHandler, MakeDispatcherFunction};
extern "C" bool QvxBuiltinClassesLinked;
// Registration runs as this variable's initialiser, with no explicit call; the address handed over
// is that of a static object, so it stays valid.
bool QvxBuiltinClassesLinked = NativeClasses::Register(&kBuiltinClasses);

void NativeEntryHandler(NativeCall& call) {
    // Exactly two arguments, id and method index, are accepted. Only the entry numbered
    // kEntryConstructor gives the new function a prototype.
    if (call.argc != 2) return;
    uint32_t nativeId = uint32_t(call.ArgInt(0, 0));
    int32_t methodIndex = call.ArgInt(1, 0);
    MakeDispatcherFunction(call.player, nativeId, methodIndex, call.methodIndex == int32_t(kEntryConstructor),
                           &call.result);
}

namespace {

// Splits a comma-separated list in place, calling f(name) for each piece (empty pieces
// included, as the list has them).
template <class F>
void ForEachListedName(char* list, F f) {
    // "a,,b" gives "a", "" and "b", and an empty list gives one empty piece. The pieces point into
    // the list itself, so they last only as long as its buffer.
    char* start = list;
    for (char* p = list;; ++p) {
        if (*p == ',' || *p == 0) {
            // Read before the next statement, which makes a comma and the final terminator look
            // alike.
            bool last = *p == 0;
            *p = 0;
            f(start);
            if (last) return;
            start = p + 1;
        }
    }
}

// A listed name's leading version digit, removed from the name, as its flags.
uint32_t TakeVersionDigit(char*& name) {
    uint32_t flags = 0;
    // Just one digit is taken: "7foo" becomes "foo" with the version 7 flag, while a name starting
    // with any character but 6, 7 or 8 is left whole, without flags.
    switch (name[0]) {
        case '6': flags = kInstallHiddenBelow6; break;
        case '7': flags = kInstallHiddenBelow7; break;
        case '8': flags = kInstallHiddenBelow8; break;
        default: return 0;
    }
    ++name;
    return flags;
}

// The accessor bit is the object model's own bookkeeping, never a script's to change.
constexpr uint32_t kScriptAttributeMask = ~uint32_t(kAttrHasAccessor);

void ChangeAttributes(ActionObject* object, PropertyEntry* entry, uint32_t set, uint32_t clear) {
    // Clearing comes first, so a bit in both masks ends up set: attributes 7 with clear 3 and set
    // 1 become 4, then 5.
    object->SetAttributes(entry, (entry->Attributes() & ~clear) | set);
}

}  // namespace

// The arguments are the target object, the native id, the name list and an optional first index, 0
// when absent. Method 0 installs plain functions and method 1 getter and setter pairs; under
// another method number nothing is installed.
void NativeInstallerDispatcher(NativeCall& call) {
    if (call.argc < 3) return;
    ActionObject* target = call.ArgObject(0);
    if (!target) return;
    uint32_t nativeId = uint32_t(call.ArgInt(1, 0));
    char* list = call.NewArgText(2);
    if (!list) return;
    int32_t index = call.ArgInt(3, 0);
    bool accessors = call.methodIndex == 1;
    if (call.methodIndex == 0 || accessors) {
        ForEachListedName(list, [&](char* name) {
            uint32_t flags = TakeVersionDigit(name);
            // An empty name takes its index but names nothing.
            if (!*name) {
                // This lets a list leave gaps in the numbering: from index 12, "a,,b" gives a 12
                // and b 14.
                index += accessors ? 2 : 1;
                return;
            }
            // A property uses two indexes, getter first: from 200 the first name gets 200 and 201,
            // as kClipTabIndex and kClipSetTabIndex are numbered, and the second starts at 202.
            if (accessors) {
                ScriptValue getter, setter;
                MakeDispatcherFunction(call.player, nativeId, index, false, &getter);
                MakeDispatcherFunction(call.player, nativeId, index + 1, false, &setter);
                // The property is added only if both halves were made; the index moves on either
                // way, so later names keep their numbers.
                if (!getter.IsUndefined() && !setter.IsUndefined()) {
                    ScriptString* interned =
                        InternTable::StringOf(call.player->interns.InternText(name, call.player->GetScriptVersion()));
                    target->AddAccessor(interned, getter, setter, flags);
                }
                index += 2;
            } else {
                ScriptValue function;
                MakeDispatcherFunction(call.player, nativeId, index, false, &function);
                if (!function.IsUndefined()) target->SetPropertyByText(name, function, flags);
                index += 1;
            }
        });
    }
    FreeText(list);
}

// The arguments are the object, a name list or null, the bits to set and, optionally, the bits to
// clear.
void NativeAttributeDispatcher(NativeCall& call) {
    if (call.methodIndex != 0 || call.argc < 3) return;
    ActionObject* object = call.ArgObject(0);
    if (!object) return;
    uint32_t set = uint32_t(call.ArgInt(2, 0));
    uint32_t clear = uint32_t(call.ArgInt(3, 0));
    // Tested on the values as passed, before the mask below takes a bit away. Only the low 16 bits
    // count, so a set of 0x10000 with no clear also lands here.
    if ((set & 0xFFFF) == 0 && (clear & 0xFFFF) == 0) {
        // Both low halves empty: the call stands for "length = 0" instead.
        ScriptValue zero;
        zero.SetInt32(0, ScriptHeap{&call.player->collector, &call.player->outOfMemory});
        object->SetPropertyByText("length", zero, 0);
        return;
    }
    set &= kScriptAttributeMask;
    clear &= kScriptAttributeMask;
    // Null selects the properties the iterator yields, with no list needed; a value that is
    // neither null nor a string gives no list below and changes nothing.
    if (call.argv[1].IsNull()) {
        PropertyIterator it(object, false);
        while (PropertyEntry* entry = it.NextEntry()) ChangeAttributes(object, entry, set, clear);
        return;
    }
    char* list = call.NewArgText(1);
    if (!list) return;
    ForEachListedName(list, [&](char* name) {
        // Names are looked up as written, with no version digit taken off, and one that finds no
        // entry is passed over.
        if (PropertyEntry* entry = object->FindSlotByText(name)) ChangeAttributes(object, entry, set, clear);
    });
    FreeText(list);
}
