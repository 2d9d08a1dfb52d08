#pragma once
// A style's properties as a text format: what a style sheet rule does to the text it
// styles. Names are the script forms the style text gives ("fontSize"), values texts
// as written; a value that does not read as its property wants leaves it undefined.

#include <string>
#include <utility>
#include <vector>

#include "text/TextFormatRecord.h"

using StyleProperties = std::vector<std::pair<std::string, std::string>>;

// The format of a style: color, display, fontFamily, fontSize, fontStyle, fontWeight,
// kerning, leading, letterSpacing, marginLeft, marginRight, textAlign, textDecoration
// and textIndent; other names are ignored.
TextFormatRecord TextFormatOfStyle(const StyleProperties& properties);

// The key a selector is stored and looked up under: its ASCII letters in lower case.
std::string StyleSelectorKey(const std::string& selector);
