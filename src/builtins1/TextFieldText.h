#pragma once
// What the text field natives ask of a field beyond its records: its text as scripts
// read and write it, its scroll limits, and replacing a range of its text.

#include <cstdint>
#include <string>

class MoviePlayer;
class TextFieldEngine;
struct PlacedTextField;

// The text with every paragraph end read as a carriage return.
std::string FieldPlainText(const TextFieldEngine& field);
// The HTML text property: the HTML of an HTML field, else the plain text.
std::string FieldHtmlText(const TextFieldEngine& field);
// The HTML text property of a placed field: the source it was given while styled by a
// style sheet, else FieldHtmlText.
std::string FieldHtmlSource(const PlacedTextField& field);
// The whole text replaced: an HTML field reads HTML when compareFirst is on (the
// callers that deliver HTML text), every other case takes the text as it is. A field
// with a style sheet always reads HTML, styled by the sheet's rules.
void ImportFieldText(MoviePlayer& player, PlacedTextField& field, const std::string& text, bool compareFirst);
// A field with a style sheet imports its source again with the sheet's rules as they
// are now (its HTML when it has no source yet).
void ReapplyFieldStyleSheet(MoviePlayer& player, PlacedTextField& field);
// The text property: the text as it is, and a bound variable takes it at once.
void SetFieldPlainText(MoviePlayer& player, PlacedTextField& field, const std::string& text);

// The index of the topmost line that can be scrolled to, the lines shown from the
// scroll line (at least 1), and the scroll set within its limits.
int32_t FieldMaxScroll(TextFieldEngine& field);
int32_t FieldVisibleLines(TextFieldEngine& field);
void SetFieldScroll(TextFieldEngine& field, int32_t line);
// The horizontal limit in layout units and the scroll set within it.
int32_t FieldMaxHScroll(TextFieldEngine& field);
void SetFieldHScroll(TextFieldEngine& field, int32_t scroll);

// The characters begin..end replaced through the field's insertion path (restrict and
// maximum characters apply). A replaced selection leaves the caret after the new text;
// a replaced range restores the selection the script had.
void ReplaceFieldRange(PlacedTextField& field, int32_t begin, int32_t end, const char* text, bool isSelection);
