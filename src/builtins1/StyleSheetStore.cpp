/*
 * Keeps a sheet's styles in two objects hung on the sheet itself, one with the styles as given and
 * one with the text formats made from them. Storing or removing a style works on both under the
 * same key, so that scripts reading a style back and fields looking up a rule see the same set.
 * Readers pass no player and so only look the members up, while the storing path passes one and
 * makes them when needed. The styles go in and out as copies, so no script holds the stored object
 * through these functions.
 */
#include "builtins1/StyleSheetStore.h"

#include "builtins1/ArrayNatives.h"
#include "builtins1/TextFormatNatives.h"
#include "foundation/Assert.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "text/PlacedTextField.h"

namespace {

constexpr const char* kStylesAsGiven = "_css";
constexpr const char* kStyleFormats = "_styles";

// One of the sheet's own hidden members, of its kind; made when asked to.
ActionObject* SheetMember(MoviePlayer* player, ActionObject* sheet, const char* name, uint8_t kind) {
    // A member of another kind, such as a value a script put under the same name, counts as
    // absent. Without a player the answer is then null; with one, a new member is stored over it.
    PropertyEntry* entry = sheet->FindSlotByText(name);
    if (entry && entry->value.IsObject() && entry->value.GetObject()->GetKind() == kind)
        return entry->value.GetObject();
    if (!player) return nullptr;
    ActionObject* member = player->globals.NewScriptObject(0);
    if (!member) return nullptr;
    member->SetKind(kind);
    ScriptValue value;
    value.SetObjectPointer(member);
    // The attribute keeps the member out of a script's enumeration of the sheet. A refused store
    // gives null, so callers never fill an object that the sheet does not hold.
    return sheet->SetPropertyByText(name, value, kAttrDontEnum) ? member : nullptr;
}

ActionObject* StylesAsGiven(MoviePlayer* player, ActionObject* sheet) {
    return SheetMember(player, sheet, kStylesAsGiven, ActionObject::kKindPlain);
}

ActionObject* StyleFormats(MoviePlayer* player, ActionObject* sheet) {
    return SheetMember(player, sheet, kStyleFormats, ActionObject::kKindStyleStorage);
}

// The object stored under a key of a member; null when there is none.
ActionObject* ObjectAt(ActionObject* member, const std::string& key) {
    PropertyEntry* entry = member ? member->FindSlotByText(key.c_str()) : nullptr;
    return entry && entry->value.IsObject() ? entry->value.GetObject() : nullptr;
}

void Remove(MoviePlayer& player, ActionObject* member, const std::string& key) {
    if (!member) return;
    // Deleting needs the interned name; when it can't be made, nothing is removed.
    if (ScriptString* name = player.script.Intern(key.c_str())) member->DeleteProperty(name);
}

// The one test of what counts as a style property or a selector: holes, hidden properties and
// accessors do not.
bool IsEnumerable(const PropertyEntry& entry) {
    return !entry.IsHole() && !(entry.Attributes() & (kAttrDontEnum | kAttrHasAccessor));
}

// A plain object with the style's own enumerable properties.
ActionObject* CopyOfStyle(MoviePlayer& player, ActionObject* style) {
    ActionObject* copy = player.globals.NewScriptObject(0);
    if (!copy) return nullptr;
    for (uint32_t i = 0; i < style->EntryCount(); ++i) {
        const PropertyEntry& entry = *style->EntryAt(i);
        // A property that can't be stored gives up the whole copy, so a caller gets a complete
        // style or null.
        if (IsEnumerable(entry) && !copy->SetProperty(entry.Name(), entry.value, 0)) return nullptr;
    }
    return copy;
}

}  // namespace

StyleProperties PropertiesOfStyle(MoviePlayer& player, ActionObject* style) {
    StyleProperties properties;
    // A null style gives an empty list.
    for (uint32_t i = 0; style && i < style->EntryCount(); ++i) {
        const PropertyEntry& entry = *style->EntryAt(i);
        if (!IsEnumerable(entry)) continue;
        char* name = entry.Name()->NewTextCopy();
        char* value = player.script.ValueToCString(entry.value);
        // Either text may be null when it could not be made; such a property is skipped, and both
        // are freed in any case.
        if (name && value) properties.emplace_back(name, value);
        FreeText(name);
        FreeText(value);
    }
    return properties;
}

bool StoreSheetStyle(NativeCall& call, ActionObject* sheet, const std::string& selector, ActionObject* style) {
    MoviePlayer& player = *call.player;
    // Every reader forms its key by the same function, so selectors that differ only in case share
    // one style.
    const std::string key = StyleSelectorKey(selector);
    ActionObject* given = StylesAsGiven(&player, sheet);
    // Both members are made here if need be, even when the call is about to remove a style.
    ActionObject* formats = StyleFormats(&player, sheet);
    if (!given || !formats) return false;
    if (!style) {
        Remove(player, given, key);
        Remove(player, formats, key);
        return true;
    }
    ActionObject* copy = CopyOfStyle(player, style);
    ScriptValue format;
    // The format is made from the copy, not from the caller's object, so it matches the style that
    // is kept. Copy and format are both ready before the first store, so a failure while making
    // them leaves the sheet's styles as they were.
    if (!copy || !NewTextFormatValue(call, TextFormatOfStyle(PropertiesOfStyle(player, copy)), &format)) return false;
    ScriptValue value;
    value.SetObjectPointer(copy);
    return given->SetPropertyByText(key.c_str(), value, 0) && formats->SetPropertyByText(key.c_str(), format, 0);
}

ActionObject* CopyOfSheetStyle(NativeCall& call, ActionObject* sheet, const std::string& selector) {
    ActionObject* style = ObjectAt(StylesAsGiven(nullptr, sheet), StyleSelectorKey(selector));
    return style ? CopyOfStyle(*call.player, style) : nullptr;
}

ActionObject* SheetSelectors(NativeCall& call, ActionObject* sheet) {
    MoviePlayer& player = *call.player;
    // A sheet that has no styles yet still gives an array, an empty one; null means the array
    // could not be made.
    ActionObject* names = player.globals.NewArray(0);
    ActionObject* given = StylesAsGiven(nullptr, sheet);
    int32_t count = 0;
    for (uint32_t i = 0; names && given && i < given->EntryCount(); ++i) {
        const PropertyEntry& entry = *given->EntryAt(i);
        // Skipped entries do not advance count, so the array has no gaps.
        if (!IsEnumerable(entry)) continue;
        ScriptValue name;
        name.SetStringObject(entry.Name());
        StoreElement(&player, names, count++, name);
    }
    return names;
}

void ClearSheetStyles(ActionObject* sheet) {
    // The two member objects stay on the sheet, emptied, and the next store uses them again.
    if (ActionObject* given = StylesAsGiven(nullptr, sheet)) given->ClearProperties();
    if (ActionObject* formats = StyleFormats(nullptr, sheet)) formats->ClearProperties();
}

const TextFormatRecord* ScriptStyleSheet::FindRule(const std::string& selector) const {
    // Reads only the member of the storage kind, so an object of another kind put under that name
    // is not taken for the sheet's formats.
    return TextFormatRecordOf(ObjectAt(StyleFormats(nullptr, sheet), StyleSelectorKey(selector)));
}

// The field keeps the sheet as an untyped pointer, so whatever is stored there must be an
// ActionObject for this cast to hold.
ActionObject* StyleSheetOfField(const PlacedTextField& field) {
    return static_cast<ActionObject*>(const_cast<void*>(field.styleSheet));
}
