#pragma once
// A script's menu object as the context menu reads it. The script classes implement
// these over their objects: the menu found in a display object's "menu" property (read
// inside that object's security scope), its "onSelect", "builtInItems" and
// "customItems". Each answer stays valid until the context menu lets it go.

#include <cstdint>
#include <memory>
#include <string>

class PlacedObject;

// One element of "customItems", held while the menu is shown.
class ScriptMenuItem {
public:
    virtual ~ScriptMenuItem() = default;
    // Calls the element's "onSelect" with the clicked object's script value and the
    // element.
    virtual void Select() = 0;
};

// What an element of "customItems" gives: its caption (UTF-8) and its booleans.
struct ScriptMenuItemFields {
    std::string caption;
    bool separatorBefore = false;
    bool enabled = true;
    bool visible = true;
    std::unique_ptr<ScriptMenuItem> item;
};

class ScriptMenuObject {
public:
    virtual ~ScriptMenuObject() = default;
    // When the menu's "onSelect" is a function: called with the owner's script object
    // and the menu, nested, its result dropped.
    virtual void CallOnSelect() = 0;
    // Whether "builtInItems" is an object.
    virtual bool HasBuiltInItems() = 0;
    // The named boolean of "builtInItems"; false when it is not a boolean.
    virtual bool GetBuiltInItem(const char* name, bool* on) = 0;
    // The "length" of "customItems"; 0 when it is not an object.
    virtual int32_t CustomItemCount() = 0;
    // Element `index`: false when it is skipped (not an object, its "caption" not a
    // string or its "onSelect" not a function). The item selects with `clicked` (null:
    // nothing was under the point).
    virtual bool GetCustomItem(int32_t index, PlacedObject* clicked, ScriptMenuItemFields* out) = 0;
};

class ScriptMenuSource {
public:
    virtual ~ScriptMenuSource() = default;
    // The object in the display object's "menu" property, or null.
    virtual std::unique_ptr<ScriptMenuObject> MenuOf(PlacedObject* object) = 0;
};
