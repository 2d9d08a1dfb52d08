#pragma once
// A field's text written out as plain text and as the HTML subset that HTML import reads.
// Texts are UTF-8 from file version 6 and code-page bytes below it (a unit above 0xFF as
// its high byte, then its low byte).

#include <cstdint>
#include <string>

class TextFieldEngine;

// The characters of [from, to): each line feed becomes `separator` ("\r\n" when null),
// carriage returns are dropped.
std::string GetPlainText(const TextFieldEngine& field, int32_t from, int32_t to, const char* separator = nullptr);

// The HTML of [from, to). Every element written is closed, so the result is balanced
// whatever the nesting of FONT elements.
std::string GetHtmlRange(const TextFieldEngine& field, int32_t from, int32_t to);

// Appends `text` with the five markup characters written as entities.
void AppendEscapedHtml(std::string& out, const std::string& text);

// The HTML text property: the HTML of the whole text for an HTML field, else the plain
// text with "\r" between paragraphs.
std::string GetHtmlText(const TextFieldEngine& field);
