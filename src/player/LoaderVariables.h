#pragma once
// URL-encoded variables ("a=1&b=two+words&c=%41"): the decoding of names and values and
// the split into pairs, as loads and scripts deliver them to objects.

#include <cstddef>
#include <functional>
#include <string>

class ActionObject;

// Whether the text asks for its values in the system code page: "useCodepage", any one
// character, then "true", case ignored. Looked for unless the caller insists on UTF-8
// and the text holds no '%'.
bool UrlVariablesUseCodePage(const char* text, size_t length, bool insistUtf8);

// Decodes URL-encoded text: UTF-8 sequences are copied whole, '+' gives a blank, '%'
// with two hexadecimal digits a byte; a run of such bytes is taken from the system code
// page when codePage is set, else kept as UTF-8.
std::string UrlDecodeToUtf8(const char* text, size_t length, bool codePage);

// Splits the text at '&' and each part at its first '=', decodes both sides and hands
// each pair with a name to `set`, in order.
using UrlVariableSink = std::function<void(const std::string& name, const std::string& value)>;
void DecodeUrlVariables(const char* text, size_t length, bool insistUtf8, const UrlVariableSink& set);

// The same onto an object: one string property per pair (a later pair of the same name
// wins).
void DecodeUrlVariablesInto(ActionObject* target, const char* text, bool insistUtf8);
