#pragma once
// The styles of a script style sheet. The sheet object keeps two hidden members, made
// on first use: "_css", each style as scripts gave it (a copy of its properties), and
// "_styles", an object of the storage kind holding the text format of each style.
// Both are keyed by the selector in lower case. Fields styled by the sheet look the
// rules up in "_styles".

#include <string>

#include "text/StyleFormat.h"
#include "text/StyleSheetRules.h"

class ActionObject;
class MoviePlayer;
struct NativeCall;
struct PlacedTextField;
struct ScriptValue;

// A style: its properties with each value's text.
StyleProperties PropertiesOfStyle(MoviePlayer& player, ActionObject* style);

// The style stored under the selector, or removed when style is null. False when memory
// ran out.
bool StoreSheetStyle(NativeCall& call, ActionObject* sheet, const std::string& selector, ActionObject* style);
// A new copy of the style as scripts gave it; null when there is none.
ActionObject* CopyOfSheetStyle(NativeCall& call, ActionObject* sheet, const std::string& selector);
// A new array of the sheet's selectors in the order they were first set.
ActionObject* SheetSelectors(NativeCall& call, ActionObject* sheet);
// Every style removed.
void ClearSheetStyles(ActionObject* sheet);

// The rules of a sheet as the fields it styles see them.
class ScriptStyleSheet : public StyleSheetRules {
public:
    explicit ScriptStyleSheet(ActionObject* sheet) : sheet(sheet) {}
    const TextFormatRecord* FindRule(const std::string& selector) const override;

private:
    ActionObject* sheet;
};

// The sheet object a field keeps, or null. The field's script object holds the
// reference that keeps it alive.
ActionObject* StyleSheetOfField(const PlacedTextField& field);
