/*
 * Moves filters between a display object and script, cloning them in both directions. Reading
 * fills a local list from the object, then builds one script object per filter and puts a clone
 * inside it. Writing clones the filters out of the script array into a new shared set, encodes
 * that set and hands it to the object.
 */
#include "builtins1/FilterArrays.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "builtins1/FilterNatives.h"
#include "builtins1/GeometryObjects.h"
#include "movie/ObjectFilters.h"
#include "movie/PlacedObject.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "render/Filter.h"

void FilterListToScriptArray(NativeCall& call, const FilterList& list) {
    ActionObject* array = call.player->globals.NewArray(0);
    if (!array) return;
    call.result.SetObjectPointer(array);
    for (const FilterEffect* f = list.first; f; f = f->next) {
        ScriptValue element;
        NewGeometryObject(call, f->ScriptClassName(), nullptr, 0, &element);
        ActionObject* object = element.IsObject() ? element.GetObject() : nullptr;
        FilterEffect* made = object ? ScriptFilterOf(element) : nullptr;
        FilterEffect* copy = made ? f->Clone() : nullptr;
        if (copy) {
            // The object's default filter gives way to a copy of the list's.
            delete made;
            // The data word and the kind are all that change here, since the constructor's Attach
            // has already installed the finalizer that will delete the copy.
            object->SetNativeData(uint32_t(uintptr_t(copy)));
            object->SetKind(uint8_t(ActionObject::kKindFirstFilter + static_cast<int32_t>(copy->FilterType())));
        } else {
            element.SetUndefined();
        }
        array->PushElement(element);
    }
}

void FilterListFromScriptArray(NativeCall& call, FilterList* list) {
    // Clearing comes first, so a missing or non-object argument yields an empty list, and
    // SetFiltersFromArray then stores an empty set.
    list->Clear();
    ActionObject* array = call.HasArg(0) && call.argv[0].IsObject() ? call.argv[0].GetObject() : nullptr;
    if (!array) return;
    const int32_t length = array->GetLength();
    for (int32_t i = 0; i < length; i++) {
        ScriptValue element;
        if (!array->GetElement(i, &element)) continue;
        const FilterEffect* f = ScriptFilterOf(element);
        if (FilterEffect* copy = f ? f->Clone() : nullptr) list->Append(copy);
    }
}

void GetFiltersArray(NativeCall& call, const PlacedObject& object) {
    FilterList list;
    ReadObjectFilters(object, &list);
    FilterListToScriptArray(call, list);
}

void SetFiltersFromArray(NativeCall& call, PlacedObject& object) {
    auto set = std::make_shared<ScriptFilterSet>();
    FilterListFromScriptArray(call, &set->list);
    // The bytes are made from the finished list, so this step has to follow the array's
    // conversion.
    set->list.WriteToBytes(&set->encoded);
    object.SetScriptFilters(std::move(set));
}
