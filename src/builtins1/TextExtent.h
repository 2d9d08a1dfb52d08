#pragma once
// getTextExtent of a text format: the size a text takes in the format, measured in a
// field that exists only for the call.

struct NativeCall;
struct TextFormatRecord;

// (text[, width]): a new object with "width" and "height", and from version 7
// "textFieldWidth", "textFieldHeight", "ascent" and "descent".
void GetTextExtent(NativeCall& call, const TextFormatRecord& record);
