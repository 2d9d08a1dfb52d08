/*
 * Reads and replaces a field's text and moves its scroll position on behalf of the script natives.
 * Plain and HTML text both enter through ImportFieldText, which hands the HTML importer the
 * player's code page setting and the field's style sheet. A styled field keeps the source it was
 * given in styledSource, which is what scripts read back and what is imported again when the rules
 * change. The scroll functions update the layout before they ask for a limit or set a position.
 */
#include "builtins1/TextFieldText.h"

#include <cstring>

#include "builtins1/StyleSheetStore.h"
#include "player/MoviePlayer.h"
#include "text/HtmlExport.h"
#include "text/HtmlImport.h"
#include "text/PlacedTextField.h"

std::string FieldPlainText(const TextFieldEngine& field) { return GetPlainText(field, 0, field.TextLength(), "\r"); }

std::string FieldHtmlText(const TextFieldEngine& field) { return GetHtmlText(field); }

std::string FieldHtmlSource(const PlacedTextField& field) {
    return field.styleSheet ? field.styledSource : FieldHtmlText(field.engine);
}

void ImportFieldText(MoviePlayer& player, PlacedTextField& field, const std::string& text, bool compareFirst) {
    HtmlImportOptions options;
    options.useCodePage = player.engine.useCodePage;
    // Built here because the options only point at it, so it has to live until ImportHtml returns.
    ScriptStyleSheet rules(StyleSheetOfField(field));
    if (field.styleSheet) {
        options.styleSheet = &rules;
        options.styledSource = &field.styledSource;
    }
    ImportHtml(field.engine, text.c_str(), compareFirst, options);
}

void ReapplyFieldStyleSheet(MoviePlayer& player, PlacedTextField& field) {
    if (!field.styleSheet) return;
    // The import saves the source again.
    std::string source;
    // Moved out first, because the import writes styledSource while it reads the text passed in.
    source.swap(field.styledSource);
    if (source.empty()) source = GetHtmlRange(field.engine, 0, field.engine.TextLength());
    ImportFieldText(player, field, source, true);
}

void SetFieldPlainText(MoviePlayer& player, PlacedTextField& field, const std::string& text) {
    ImportFieldText(player, field, text, false);
    // The tick's refresh writes the variable of a field whose text changed.
    if (!field.engine.variableName.empty()) player.text.RefreshChangedTextFields();
}

// The engine's own scroll rules, on a current layout.
int32_t FieldMaxScroll(TextFieldEngine& field) {
    field.UpdateLayout();
    return field.GetMaxScroll();
}

int32_t FieldVisibleLines(TextFieldEngine& field) {
    field.UpdateLayout();
    return field.CountVisibleLines();
}

void SetFieldScroll(TextFieldEngine& field, int32_t line) {
    field.UpdateLayout();
    field.SetScroll(line);
}

int32_t FieldMaxHScroll(TextFieldEngine& field) {
    field.UpdateLayout();
    return field.GetMaxHScroll();
}

void SetFieldHScroll(TextFieldEngine& field, int32_t scroll) {
    field.UpdateLayout();
    field.SetHScroll(scroll);
}

void ReplaceFieldRange(PlacedTextField& placed, int32_t begin, int32_t end, const char* text, bool isSelection) {
    TextFieldEngine& field = placed.engine;
    const int32_t length = int32_t(std::strlen(text));
    if (isSelection) {
        // InsertText works on the current selection, so begin and end play no part here.
        field.InsertText(text, size_t(length), false);
        return;
    }
    // A replaced range keeps the selection the script had.
    const int32_t anchor = field.selectionAnchor, caret = field.selectionCaret;
    field.SetSelection(begin, end);
    field.InsertText(text, size_t(length), false);
    // The saved offsets go back as they were, not shifted by the change in length.
    field.SetSelection(anchor, caret);
}
