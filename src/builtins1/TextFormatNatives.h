#pragma once
// Native 110, text formats: the constructor (0) takes up to fifteen properties; the
// accessors' getters are the odd indexes from 1 and their setters the even ones after
// them (font to letter spacing); 43 measures a text in the format (getTextExtent).
// The text field natives hand their formats to scripts through NewTextFormatValue.

#include <cstdint>

class ActionObject;
class MoviePlayer;
struct NativeCall;
struct ScriptValue;
struct TextFormatRecord;

constexpr unsigned kNativeTextFormat = 110;

enum TextFormatMethod : int32_t {
    kTextFormatConstruct = 0,
    kTextFormatFont = 1,
    kTextFormatSize = 3,
    kTextFormatColor = 5,
    kTextFormatUrl = 7,
    kTextFormatTarget = 9,
    kTextFormatBold = 11,
    kTextFormatItalic = 13,
    kTextFormatUnderline = 15,
    kTextFormatAlign = 17,
    kTextFormatLeftMargin = 19,
    kTextFormatRightMargin = 21,
    kTextFormatIndent = 23,
    kTextFormatLeading = 25,
    kTextFormatBlockIndent = 27,
    kTextFormatTabStops = 29,
    kTextFormatBullet = 31,
    kTextFormatDisplay = 33,
    kTextFormatKerning = 35,
    kTextFormatLetterSpacing = 37,
    kTextFormatGetTextExtent = 43,
};

void TextFormatDispatcher(NativeCall& call);

// The object becomes a text format: its kind, the prototype's accessors (once per
// prototype, the first construction deciding the list) and its own getTextExtent.
void InitTextFormatObject(MoviePlayer& player, ActionObject* object);
// The record of a text format object; null for anything else.
TextFormatRecord* TextFormatRecordOf(ActionObject* object);
// A new object of the global "TextFormat" class holding a copy of the record; false
// (and *out untouched) when memory ran out.
bool NewTextFormatValue(NativeCall& call, const TextFormatRecord& record, ScriptValue* out);
