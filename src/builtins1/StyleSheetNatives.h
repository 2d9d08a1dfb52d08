#pragma once
// Native 113, style sheet helpers: the constructor (0) marks a style sheet object; 100
// redraws every field that uses this style sheet; 101 parses a style text into a new
// object of rules (null when malformed); 102 maps a font family list; 103 reads a
// colour text ("#" and six hexadecimal digits, else null). The class's own methods
// follow from 200: setStyle, getStyle, getStyleNames, clear, transform and parseCSS
// (StyleSheetStore.h keeps the styles); 206 reads the text a load brought into the
// sheet and tells its onLoad.

#include <cstdint>

struct NativeCall;

constexpr unsigned kNativeStyleSheet = 113;

enum StyleSheetMethod : int32_t {
    kStyleSheetConstruct = 0,
    kStyleSheetUpdate = 100,
    kStyleSheetParse = 101,
    kStyleSheetFontFamilies = 102,
    kStyleSheetColor = 103,
    kStyleSheetSetStyle = 200,
    kStyleSheetGetStyle = 201,
    kStyleSheetGetStyleNames = 202,
    kStyleSheetClear = 203,
    kStyleSheetTransform = 204,
    kStyleSheetParseCss = 205,
    kStyleSheetLoadedText = 206,  // a load's onData: `this` is the loader
};

void StyleSheetDispatcher(NativeCall& call);
