#pragma once
// Script menu objects as a test describes them, in place of the script classes: menus
// held by chosen display objects, their switches and custom items, and a log of what the
// context menu asked of them.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/ScriptMenu.h"

// What the fake script objects were asked to do, in order.
using ScriptMenuLog = std::vector<std::string>;

// One element of "customItems".
struct FakeMenuElement {
    std::string caption;
    bool separatorBefore = false;
    bool enabled = true;
    bool visible = true;
};

struct FakeMenuContent {
    std::string owner;  // named in the log
    bool hasBuiltInItems = false;
    std::map<std::string, bool> builtInItems;  // the boolean switches only
    // nullopt: an element the script classes skip (not an object, no string caption or
    // no function).
    std::vector<std::optional<FakeMenuElement>> customItems;
};

class FakeScriptMenuSource final : public ScriptMenuSource {
public:
    std::unique_ptr<ScriptMenuObject> MenuOf(PlacedObject* object) override;

    // The name a clicked object goes by in the log ("nothing" for none).
    std::string NameOf(const PlacedObject* object) const {
        if (!object) return "nothing";
        auto it = names.find(object);
        return it == names.end() ? "?" : it->second;
    }

    std::map<const PlacedObject*, FakeMenuContent> menus;
    std::map<const PlacedObject*, std::string> names;
    ScriptMenuLog log;
};

class FakeScriptMenuItem final : public ScriptMenuItem {
public:
    FakeScriptMenuItem(ScriptMenuLog& log, std::string text) : log(log), text(std::move(text)) {}
    void Select() override { log.push_back("select " + text); }

private:
    ScriptMenuLog& log;
    std::string text;
};

class FakeScriptMenu final : public ScriptMenuObject {
public:
    FakeScriptMenu(FakeScriptMenuSource& source, const FakeMenuContent& content) : source(source), content(content) {}
    void CallOnSelect() override { source.log.push_back("onSelect " + content.owner); }
    bool HasBuiltInItems() override { return content.hasBuiltInItems; }
    bool GetBuiltInItem(const char* name, bool* on) override {
        auto it = content.builtInItems.find(name);
        if (it == content.builtInItems.end()) return false;
        *on = it->second;
        return true;
    }
    int32_t CustomItemCount() override { return int32_t(content.customItems.size()); }
    bool GetCustomItem(int32_t index, PlacedObject* clicked, ScriptMenuItemFields* out) override {
        const std::optional<FakeMenuElement>& e = content.customItems[size_t(index)];
        if (!e) return false;
        out->caption = e->caption;
        out->separatorBefore = e->separatorBefore;
        out->enabled = e->enabled;
        out->visible = e->visible;
        out->item = std::make_unique<FakeScriptMenuItem>(source.log, e->caption + " on " + source.NameOf(clicked));
        return true;
    }

private:
    FakeScriptMenuSource& source;
    FakeMenuContent content;
};

inline std::unique_ptr<ScriptMenuObject> FakeScriptMenuSource::MenuOf(PlacedObject* object) {
    auto it = menus.find(object);
    if (it == menus.end()) return nullptr;
    return std::make_unique<FakeScriptMenu>(*this, it->second);
}
