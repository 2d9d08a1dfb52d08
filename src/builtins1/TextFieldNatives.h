#pragma once
// Native 104, text fields. The constructor (0) marks a field's object and gives the
// prototype thirty accessors, getters at the odd indexes from 1 ("scroll") to 59
// ("styleSheet") with their setters after them; 100 to 107 are the field's methods
// (replaceSel, the formats of ranges and of new text, removal, depth, replaceText);
// 200 creates a field in a clip and 201 lists the device fonts; 300 to 309 are the
// anti-aliasing settings and filters.

#include <cstdint>
#include <string>

class ActionObject;
class MoviePlayer;
class PlacedObject;
class Timeline;
struct NativeCall;
struct PlacedTextField;

constexpr unsigned kNativeTextField = 104;

enum TextFieldMethod : int32_t {
    kTextFieldConstruct = 0,
    kTextFieldScroll = 1,
    kTextFieldMaxScroll = 3,
    kTextFieldBorderColor = 5,
    kTextFieldBackgroundColor = 7,
    kTextFieldTextColor = 9,
    kTextFieldTabIndex = 11,
    kTextFieldAutoSize = 13,
    kTextFieldText = 15,
    kTextFieldType = 17,
    kTextFieldHtmlText = 19,
    kTextFieldVariable = 21,
    kTextFieldHScroll = 23,
    kTextFieldMaxHScroll = 25,
    kTextFieldMaxChars = 27,
    kTextFieldEmbedFonts = 29,
    kTextFieldHtml = 31,
    kTextFieldBorder = 33,
    kTextFieldBackground = 35,
    kTextFieldWordWrap = 37,
    kTextFieldPassword = 39,
    kTextFieldMultiline = 41,
    kTextFieldSelectable = 43,
    kTextFieldLength = 45,
    kTextFieldBottomScroll = 47,
    kTextFieldTextWidth = 49,
    kTextFieldTextHeight = 51,
    kTextFieldRestrict = 53,
    kTextFieldCondenseWhite = 55,
    kTextFieldMouseWheelEnabled = 57,
    kTextFieldStyleSheet = 59,
    kTextFieldReplaceSel = 100,
    kTextFieldGetTextFormat = 101,
    kTextFieldSetTextFormat = 102,
    kTextFieldRemove = 103,
    kTextFieldGetNewTextFormat = 104,
    kTextFieldSetNewTextFormat = 105,
    kTextFieldGetDepth = 106,
    kTextFieldReplaceText = 107,
    kTextFieldCreateInClip = 200,
    kTextFieldFontList = 201,
    kTextFieldGridFitType = 300,
    kTextFieldSetGridFitType = 301,
    kTextFieldAntiAliasType = 302,
    kTextFieldSetAntiAliasType = 303,
    kTextFieldThickness = 304,
    kTextFieldSetThickness = 305,
    kTextFieldSharpness = 306,
    kTextFieldSetSharpness = 307,
    kTextFieldFilters = 308,
    kTextFieldSetFilters = 309,
};

void TextFieldDispatcher(NativeCall& call);

// Places a field of the definition that script-made fields share at a display depth
// of the clip, in place of what was there; null when it cannot be placed.
PlacedObject* PlaceScriptTextField(MoviePlayer& player, Timeline* clip, const std::string& name, int32_t depth);

// Every field on the stage that uses the style sheet object imports its HTML again
// with the sheet's rules, and is redrawn.
void ReapplyStyleSheetInFields(MoviePlayer& player, const ActionObject* sheet);
// The field of a placed edit text that the player's text engine made; null otherwise.
PlacedTextField* PlacedFieldOf(PlacedObject* object);
