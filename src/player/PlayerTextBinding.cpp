// Fields bound to a script variable: the field shows the variable's text, and text the
// field gets otherwise is written back to the variable at the next tick.
#include <algorithm>

#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "player/MoviePlayer.h"
#include "player/PlayerText.h"
#include "text/HtmlExport.h"
#include "text/HtmlImport.h"
#include "text/PlacedTextField.h"

Timeline* PlayerText::BindingBase(const PlacedTextField& field) const {
    const PlacedObject* object = field.object;
    if (!player || !object || field.engine.variableName.empty()) return nullptr;
    // The variable lives in the clip that holds the field (a field of version 6 and
    // later has a timeline of its own for its script object).
    Timeline* base = object->parent ? object->parent->timeline : object->timeline;
    Movie* movie = base ? base->GetMovie() : nullptr;
    if (!movie || player->RunsSecondEngineCode(*movie)) return nullptr;
    return base;
}

bool PlayerText::ReadVariable(const PlacedTextField& field, std::string* out) const {
    Timeline* base = BindingBase(field);
    if (!base) return false;
    char* text = player->globals.GetVariableText(field.engine.variableName.c_str(), base);
    if (!text) return false;
    *out = text;
    FreeText(text);
    return true;
}

std::string PlayerText::VariableText(const PlacedTextField& field) { return GetHtmlText(field.engine); }

void PlayerText::ShowText(PlacedTextField& field, const std::string& text) {
    field.agreedVariable = text;
    HtmlImportOptions options;
    options.useCodePage = player && player->engine.useCodePage;
    // Compare first: a text the field shows already changes nothing.
    const uint32_t layouts = field.engine.LayoutCount();
    const std::string before = field.engine.TextUtf8();
    ImportHtml(field.engine, text.c_str(), true, options);
    field.agreedText = VariableText(field);
    if (field.object && (field.engine.TextUtf8() != before || field.engine.LayoutCount() != layouts))
        field.object->Invalidate(PlacedObject::kChanged);
}

void PlayerText::SyncFromVariable(void* field) {
    if (!field) return;
    PlacedTextField& placed = *static_cast<PlacedTextField*>(field);
    Timeline* base = BindingBase(placed);
    if (!base) return;
    std::string value;
    if (ReadVariable(placed, &value)) {
        ShowText(placed, value);
    } else {
        // A variable that does not exist yet takes the field's first text.
        placed.agreedText = placed.agreedVariable = VariableText(placed);
        if (!placed.engine.initialText.empty())
            player->script.SetVariableText(base, placed.engine.variableName.c_str(), placed.agreedText.c_str());
    }
    TakeFocusMemory(placed);
}

void PlayerText::RefreshChangedTextFields() {
    if (refreshing || !player) return;
    refreshing = true;
    // Writing a variable may run script that removes fields: each is looked up again.
    const std::vector<PlacedTextField*> snapshot = fields;
    for (PlacedTextField* field : snapshot) {
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) continue;
        Timeline* base = BindingBase(*field);
        if (!base) continue;
        if (VariableText(*field) != field->agreedText) {
            WriteBoundVariable(*field);
            continue;
        }
        std::string value;
        if (ReadVariable(*field, &value) && value != field->agreedVariable) ShowText(*field, value);
    }
    refreshing = false;
    // What a frame move remembered of a focused field is taken during the move or not.
    ForgetFocusMemory();
}

size_t PlayerText::BoundFieldCount() const {
    return size_t(std::count_if(fields.begin(), fields.end(),
                                [this](const PlacedTextField* f) { return BindingBase(*f) != nullptr; }));
}

void PlayerText::WriteBoundVariable(PlacedTextField& field) {
    Timeline* base = BindingBase(field);
    if (!base) return;
    field.agreedText = field.agreedVariable = VariableText(field);
    // Compare first: a variable that holds the text already is not written again, so
    // its watchers and the fields bound to it hear nothing.
    std::string value;
    if (ReadVariable(field, &value) && value == field.agreedText) return;
    player->script.SetVariableText(base, field.engine.variableName.c_str(), field.agreedText.c_str());
}

int32_t PlayerText::RefreshBoundFields(const char* name, Timeline* base) {
    if (!player || !name || !*name) return 0;
    const char* variable = nullptr;
    Timeline* target = player->script.SplitVariablePath(name, base, &variable);
    if (!target || !variable) return 0;
    const std::string wanted = variable;
    const bool caseSensitive = player->CurrentScriptRules().CaseSensitive();
    int32_t changed = 0;
    const std::vector<PlacedTextField*> snapshot = fields;
    for (PlacedTextField* field : snapshot) {
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) continue;
        Timeline* fieldBase = BindingBase(*field);
        const char* own = nullptr;
        Timeline* fieldTarget =
            fieldBase ? player->script.SplitVariablePath(field->engine.variableName.c_str(), fieldBase, &own) : nullptr;
        if (fieldTarget != target || !own || !TextEquals(own, wanted.c_str(), caseSensitive)) continue;
        std::string value;
        if (!ReadVariable(*field, &value)) continue;
        const std::string before = field->engine.TextUtf8();
        ShowText(*field, value);
        if (field->engine.TextUtf8() != before) ++changed;
    }
    return changed;
}
