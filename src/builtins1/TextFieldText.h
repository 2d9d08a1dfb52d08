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
// The whole text replaced: an HTML field reads HTML when compareFirst is on (the
// callers that deliver HTML text), every other case takes the text as it is.
void ImportFieldText(MoviePlayer& player, PlacedTextField& field, const std::string& text, bool compareFirst);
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

// The characters begin..end (clamped) replaced by the text in the format of new text.
// The selection ends after the new text for a replaced selection, else it is kept.
void ReplaceFieldRange(PlacedTextField& field, int32_t begin, int32_t end, const char* text, bool isSelection);
