#include "builtins1/StyleSheetNatives.h"

#include <string>
#include <vector>

#include "builtins1/TextFieldNatives.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "text/StyleText.h"

namespace {

// Parsed values and mapped names are texts by the version-7 rules.
constexpr int kStyleTextVersion = 7;

bool ArgText(const NativeCall& call, std::string* out) {
    char* text = call.NewArgText(0);
    if (!text) return false;
    *out = text;
    FreeText(text);
    return true;
}

ActionObject* ObjectOfRule(NativeCall& call, ActionObject* rules, const std::string& selector) {
    ActionObject* object = call.player->globals.NewScriptObject(0);
    if (!object) return nullptr;
    ScriptValue value;
    value.SetObjectPointer(object);
    rules->SetPropertyByText(selector.c_str(), value, 0);
    return object;
}

void Parse(NativeCall& call) {
    if (call.argc < 1) {
        call.result.SetNull();
        return;
    }
    std::string text;
    if (!ArgText(call, &text)) return;
    std::vector<StyleRule> rules;
    ActionObject* result = ParseStyleText(text, call.RunningVersion(), &rules)
                               ? call.player->globals.NewScriptObject(0)
                               : nullptr;
    if (!result) {
        call.result.SetNull();
        return;
    }
    for (const StyleRule& rule : rules) {
        for (const std::string& selector : rule.selectors) {
            ActionObject* object = ObjectOfRule(call, result, selector);
            if (!object) return;
            for (const auto& [name, value] : rule.declarations) {
                ScriptValue v;
                v.SetString(call.player->strings, value.c_str(), kStyleTextVersion);
                object->SetPropertyByText(name.c_str(), v, 0);
            }
        }
    }
    call.result.SetObjectPointer(result);
}

void FontFamilies(NativeCall& call) {
    std::string text;
    if (call.argc < 1 || !ArgText(call, &text)) {
        call.result.SetNull();
        return;
    }
    call.result.SetString(call.player->strings, MapFontFamilies(text).c_str(), kStyleTextVersion);
}

void Color(NativeCall& call) {
    std::string text;
    uint32_t color = 0;
    if (call.argc >= 1 && ArgText(call, &text) && ParseColorText(text, &color)) call.SetResultNumber(color);
    else call.result.SetNull();
}

}  // namespace

void StyleSheetDispatcher(NativeCall& call) {
    ActionObject* self = call.player->script.ToObject(call.thisValue);
    if (!self) return;
    switch (call.methodIndex) {
        case kStyleSheetConstruct: self->SetKind(ActionObject::kKindStyleSheet); break;
        case kStyleSheetUpdate: RedrawFieldsWithStyleSheet(*call.player, self); break;
        case kStyleSheetParse: Parse(call); break;
        case kStyleSheetFontFamilies: FontFamilies(call); break;
        case kStyleSheetColor: Color(call); break;
        default: break;
    }
}
