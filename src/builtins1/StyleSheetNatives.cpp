/*
 * Serves the script calls of the style sheet class from one dispatcher, which turns `this` into an
 * object and picks a handler by method index. Some handlers only convert their argument: style
 * text to rule objects, a font list, a colour, or a style to a text format. The others work on the
 * styles kept with the sheet object through the functions of the style store. Handlers that change
 * those styles then reapply the sheet, since the fields using it follow its styles only after that
 * step.
 */
#include "builtins1/StyleSheetNatives.h"

#include <string>
#include <vector>

#include "builtins1/StyleSheetStore.h"
#include "builtins1/TextFieldNatives.h"
#include "builtins1/TextFormatNatives.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "text/StyleText.h"

namespace {

// Parsed values and mapped names are texts by the version-7 rules.
constexpr int kStyleTextVersion = 7;

// Copies the first argument's text into out and frees the engine's buffer, so callers have nothing
// to release. On false, out is left as it was.
bool ArgText(const NativeCall& call, std::string* out) {
    char* text = call.NewArgText(0);
    if (!text) return false;
    *out = text;
    FreeText(text);
    return true;
}

// Makes an empty object and hangs it in rules under the selector before its properties are filled
// in. A selector that comes twice gets a second object, which takes the place of the first; their
// declarations are not merged.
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
    // The result object is made only once the text has parsed, so a malformed text and a failed
    // allocation both end in the null result below.
    ActionObject* result = ParseStyleText(text, call.RunningVersion(), &rules)
                               ? call.player->globals.NewScriptObject(0)
                               : nullptr;
    if (!result) {
        call.result.SetNull();
        return;
    }
    for (const StyleRule& rule : rules) {
        for (const std::string& selector : rule.selectors) {
            // Each selector gets an object of its own, so for a rule such as "a, b" a script can
            // change the style of one without touching the other.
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

// No argument, or an argument whose text can't be had, gives null.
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
    // The conditions run in order: the argument must exist before its text is taken, and the text
    // must be a colour before the number is set.
    if (call.argc >= 1 && ArgText(call, &text) && ParseColorText(text, &color)) call.SetResultNumber(color);
    else call.result.SetNull();
}

// ---- the class's methods ----

// setStyle(name, style): a copy of the style, or none for a style that is not an
// object; the fields the sheet styles follow.
void SetStyle(NativeCall& call, ActionObject* self) {
    std::string name;
    if (call.argc < 1 || !ArgText(call, &name)) return;
    // A missing second argument and a value that is not an object both become null, which the
    // store takes as a request to remove the style.
    ActionObject* style = call.HasArg(1) && call.argv[1].IsObject() ? call.argv[1].GetObject() : nullptr;
    // A refused store (a member the script made read-only) or a lack of memory, which
    // the allocation has reported, leaves the fields as they are.
    if (!StoreSheetStyle(call, self, name, style)) return;
    ReapplyStyleSheetInFields(*call.player, self);
}

void GetStyle(NativeCall& call, ActionObject* self) {
    std::string name;
    // The script gets a copy, so changing it does nothing to the sheet until it is passed to
    // setStyle.
    ActionObject* copy = call.argc >= 1 && ArgText(call, &name) ? CopyOfSheetStyle(call, self, name) : nullptr;
    if (copy) call.result.SetObjectPointer(copy);
    else call.result.SetNull();
}

void GetStyleNames(NativeCall& call, ActionObject* self) {
    // When the array could not be made, the result is left unset; a sheet without styles still
    // gives an empty array.
    if (ActionObject* names = SheetSelectors(call, self)) call.result.SetObjectPointer(names);
}

void Clear(NativeCall& call, ActionObject* self) {
    // The styles must go before the fields are reapplied, or the fields would be styled by the old
    // rules again.
    ClearSheetStyles(self);
    ReapplyStyleSheetInFields(*call.player, self);
}

// transform(style): the text format of a style; null for anything but an object.
void Transform(NativeCall& call) {
    ActionObject* style = call.HasArg(0) && call.argv[0].IsObject() ? call.argv[0].GetObject() : nullptr;
    // The format is written straight into the call's result; null replaces it when there is no
    // style object or the format could not be made.
    if (!style || !NewTextFormatValue(call, TextFormatOfStyle(PropertiesOfStyle(*call.player, style)),
                                      &call.result))
        call.result.SetNull();
}

// The styles of a style text set in the sheet: every selector's, a later rule for a
// selector replacing an earlier one. A faulty text changes nothing.
bool ReadStyleText(NativeCall& call, ActionObject* sheet, const std::string& text) {
    std::vector<StyleRule> rules;
    // The whole text is parsed before the sheet is touched, which is what keeps a malformed text
    // from changing any style.
    if (!ParseStyleText(text, call.RunningVersion(), &rules)) return false;
    MoviePlayer& player = *call.player;
    for (const StyleRule& rule : rules) {
        ActionObject* style = player.globals.NewScriptObject(0);
        for (const auto& [name, value] : rule.declarations) {
            ScriptValue v;
            v.SetString(player.strings, value.c_str(), kStyleTextVersion);
            // One property that can't be set drops the whole style, and the selector loop below
            // then stops with false rather than store a partial style.
            if (!style || !style->SetPropertyByText(name.c_str(), v, 0)) style = nullptr;
        }
        for (const std::string& selector : rule.selectors) {
            // One object can serve all selectors of the rule, because the store keeps a copy for
            // each.
            if (!style || !StoreSheetStyle(call, sheet, selector, style)) return false;
        }
    }
    // Done once after the last rule, so the fields are not redone for every selector.
    ReapplyStyleSheetInFields(player, sheet);
    return true;
}

void ParseCss(NativeCall& call, ActionObject* self) {
    std::string text;
    call.result.SetBoolean(call.argc >= 1 && ArgText(call, &text) && ReadStyleText(call, self, text));
}

// The loader's onData(text): no text fails the load; the sheet's onLoad hears whether
// the text came and read as style text.
void LoadedText(NativeCall& call, ActionObject* loader) {
    MoviePlayer& player = *call.player;
    ScriptValue sheet;
    // The loader carries its sheet in "_styleSheet"; without an object there, nothing is read and
    // no onLoad is called.
    if (!player.script.GetMemberByText(loader, "_styleSheet", &sheet) || !sheet.IsObject()) return;
    std::string text;
    // Undefined is tested before the text is taken, so a load that brought nothing counts as
    // failed instead of being read as style text.
    const bool ok = call.argc >= 1 && !call.argv[0].IsUndefined() && ArgText(call, &text) &&
                    ReadStyleText(call, sheet.GetObject(), text);
    ScriptValue onLoad, success, ignored;
    success.SetBoolean(ok);
    // onLoad is looked up after the text was read, so by the time it runs the new styles are in
    // the sheet and its fields have been reapplied.
    if (player.script.GetMemberByText(sheet.GetObject(), "onLoad", &onLoad) && onLoad.IsObject())
        player.script.CallAndGetResult(onLoad.GetObject(), sheet, &success, 1, &ignored);
}

}  // namespace

void StyleSheetDispatcher(NativeCall& call) {
    // Every index needs an object here, even the helpers that make no use of it; without one the
    // result stays untouched.
    ActionObject* self = call.player->script.ToObject(call.thisValue);
    if (!self) return;
    switch (call.methodIndex) {
        // Only the kind is set; the hidden members that hold styles are made by the first store.
        case kStyleSheetConstruct: self->SetKind(ActionObject::kKindStyleSheet); break;
        case kStyleSheetUpdate: ReapplyStyleSheetInFields(*call.player, self); break;
        case kStyleSheetParse: Parse(call); break;
        case kStyleSheetFontFamilies: FontFamilies(call); break;
        case kStyleSheetColor: Color(call); break;
        case kStyleSheetSetStyle: SetStyle(call, self); break;
        case kStyleSheetGetStyle: GetStyle(call, self); break;
        case kStyleSheetGetStyleNames: GetStyleNames(call, self); break;
        case kStyleSheetClear: Clear(call, self); break;
        case kStyleSheetTransform: Transform(call); break;
        case kStyleSheetParseCss: ParseCss(call, self); break;
        // Here self is the loader, not the sheet; the handler finds the sheet through it.
        case kStyleSheetLoadedText: LoadedText(call, self); break;
        default: break;
    }
}
