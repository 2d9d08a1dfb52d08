#include "builtins1/BitmapSource.h"

namespace {

class NoBitmaps : public BitmapSource {
public:
    const Definition* BitmapOf(NativeCall&, const ScriptValue&) override { return nullptr; }
};

NoBitmaps noBitmaps;
BitmapSource* current = &noBitmaps;

}  // namespace

const Definition* FindScriptBitmap(NativeCall& call, const ScriptValue& value) { return current->BitmapOf(call, value); }

BitmapSource* SetBitmapSource(BitmapSource* source) {
    BitmapSource* previous = current == &noBitmaps ? nullptr : current;
    current = source ? source : &noBitmaps;
    return previous;
}
