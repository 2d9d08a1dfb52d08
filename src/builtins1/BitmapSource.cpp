/*
 * Turns a script value into a bitmap that drawing natives can use. One route asks a replaceable
 * source object for a library character; the other looks up the clip the value names and takes the
 * first bitmap among its children. That bitmap is either shared with an added reference or copied
 * from library pixels.
 */
#include "builtins1/BitmapSource.h"

#include "movie/BitmapInstance.h"
#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "render/PixelBuffer.h"

namespace {

class NoBitmaps : public BitmapSource {
public:
    const Definition* BitmapOf(NativeCall&, const ScriptValue&) override { return nullptr; }
};

NoBitmaps noBitmaps;
// Is never null, so FindScriptBitmap calls it without a check.
BitmapSource* current = &noBitmaps;

// The first bitmap instance among the object's children, in depth order.
const Definition* FirstShownBitmap(const PlacedObject* object) {
    for (const PlacedObject* c = object->firstChild; c; c = c->nextSibling)
        if (c->character && c->character->kind == kKindBitmapInstance) return c->character;
    return nullptr;
}

}  // namespace

const Definition* FindScriptBitmap(NativeCall& call, const ScriptValue& value) { return current->BitmapOf(call, value); }

BitmapSource* SetBitmapSource(BitmapSource* source) {
    // The default is reported as null, so handing the answer back to this function restores the
    // earlier state.
    BitmapSource* previous = current == &noBitmaps ? nullptr : current;
    current = source ? source : &noBitmaps;
    return previous;
}

BitmapData* CopyOfLibraryBitmap(const Definition* character) {
    if (!character || character->kind != kKindBitmap) return nullptr;
    const PixelBuffer* before = character->bitmap.decoded.image;
    // Must be read before DecodeBitmap, or pixels that were already decoded would be freed below.
    const bool wasDecoded = before && before->HasPixels();
    PixelBuffer* pixels = character->DecodeBitmap();
    BitmapData* bitmap = pixels ? BitmapData::FromPixelBuffer(nullptr, pixels) : nullptr;
    if (!wasDecoded) character->FreeDecodedBitmap();
    if (bitmap && !bitmap->IsValid()) {
        bitmap->Release(nullptr);
        bitmap = nullptr;
    }
    return bitmap;
}

BitmapData* ShownBitmapOf(NativeCall& call, const ScriptValue& value) {
    Timeline* clip = call.player->ClipOfValue(value);
    const PlacedObject* object = clip ? clip->GetOwnObject() : nullptr;
    const Definition* shown = object ? FirstShownBitmap(object) : nullptr;
    if (!shown) return nullptr;
    if (shown->bitmapData) {
        BitmapData* data = shown->bitmapData->Data();
        if (!data || !data->IsValid()) return nullptr;
        // The clip keeps its own reference; this one belongs to the caller, as does the new bitmap
        // returned below.
        data->AddUser(nullptr);
        return data;
    }
    // A copy, so that the new use never outlives the pixels of a movie that goes.
    return CopyOfLibraryBitmap(shown->bitmapSource);
}
