#pragma once
// The bitmap a script value shows, for the natives that draw with bitmaps (bitmap fills):
// a bitmap-data object, or a clip that shows a bitmap. The bitmap-data classes answer
// through a source installed here; the default source knows no bitmaps, so until one is
// installed such calls find none and do nothing. A source keeps each bitmap it answers
// alive while drawings use it.

struct Definition;
struct NativeCall;
struct ScriptValue;

class BitmapSource {
public:
    virtual ~BitmapSource() = default;
    // The bitmap character the value shows, or null.
    virtual const Definition* BitmapOf(NativeCall& call, const ScriptValue& value) = 0;
};

const Definition* FindScriptBitmap(NativeCall& call, const ScriptValue& value);
// Installs the source (null: the default); answers the one it replaces.
BitmapSource* SetBitmapSource(BitmapSource* source);
