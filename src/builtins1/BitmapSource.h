#pragma once
// The bitmap a script value shows, for the natives that draw with bitmaps (attached
// bitmaps, bitmap fills): a bitmap-data object, or a clip that shows a bitmap. A clip
// shows the first bitmap among its children in depth order: a script bitmap attached to
// it, or a library bitmap its timeline places. Tests may install a source of their own
// that names library bitmap characters instead; until then none is named that way.

#include "render/BitmapData.h"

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

// The script bitmap the clip the value names shows: its attached script bitmap, or a
// new one holding the pixels of the library bitmap it places. A counted reference for
// the caller, or null when the value names no clip that shows a bitmap.
BitmapData* ShownBitmapOf(NativeCall& call, const ScriptValue& value);
// A new script bitmap holding a library bitmap character's pixels (decoded for the
// call and freed again when they were not decoded before); null for other characters.
BitmapData* CopyOfLibraryBitmap(const Definition* character);
