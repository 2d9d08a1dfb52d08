#pragma once
// Setting a field's text from the HTML subset its HTML text property takes: p, br, sbr,
// tab, a, font, b, i, u, li, textformat, img and span, with the markup tokenizer's
// entities and tolerance. Tags map to changes of the field's current character and
// paragraph formats; text goes in with them, so the formats land in the field's tables.
// A field with a style sheet also takes the sheet's rules: of tags (p, body, li, a,
// a:link and tags of the sheet's own), and of class attributes (".name").

#include <string>

class StyleSheetRules;
class TextFieldEngine;

struct HtmlImportOptions {
    // The player's code-page switch: numeric references name code-page bytes.
    bool useCodePage = false;
    // The field's style sheet, with the place the field keeps the HTML source it was
    // given while styled; both or neither. A styled field always reads HTML.
    const StyleSheetRules* styleSheet = nullptr;
    std::string* styledSource = nullptr;
};

// Replaces the whole text. `text` is UTF-8 from file version 6, code-page bytes below.
// With compareFirst (the callers that deliver HTML text: the property, the bound
// variable, the initial text) an HTML field reads it as HTML, and a text equal to the
// field's current one changes nothing but the current format's URL; without it, or in
// a field that is not an HTML field, the text goes in as plain text.
void ImportHtml(TextFieldEngine& field, const char* text, bool compareFirst, const HtmlImportOptions& options = {});
