// Bitmap characters: their pixels decoded from the tag bytes on first use, the movie's
// shared JPEG tables, and the paints of bitmap fills in shapes.

#include <new>

#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/ShapeParser.h"
#include "movie/TagReader.h"
#include "movie/TagTable.h"
#include "render/BitmapDecoder.h"
#include "render/BitmapFill.h"
#include "render/PixelBuffer.h"
#include "render/RasterPaint.h"

// The decoder sits below the movie model and names the bitmap tags itself.
static_assert(kTagJpegSharedTables == kTagCodeBitmap && kTagLossless == kTagCodeLosslessBitmap &&
              kTagJpeg == kTagCodeBitmap2 && kTagJpegWithAlpha == kTagCodeBitmap3 &&
              kTagLosslessWithAlpha == kTagCodeLosslessBitmap2 && kTagJpegTables == kTagCodeJpegTables);

namespace {

// Matches the decoder's callback shape; the context is the Movie that DecodeBitmap puts into
// room.context, so the cast holds only for that pointer.
void FreeMovieBitmaps(void* movie) { static_cast<Movie*>(movie)->FreeDecodedBitmaps(); }

// Answers true when the movie has no budget at all, so that decoding goes on unbudgeted instead of
// failing.
bool MakeBudgetRoom(void* movie, uint64_t bytes) {
    DecodedBitmapBudget* budget = static_cast<Movie*>(movie)->BitmapBudget();
    return !budget || budget->MakeRoom(bytes);
}

}  // namespace

// Decodes the bitmap if needed, since the size is taken from the pixels; a 10 x 5 image gives
// 0..200 by 0..100 twips. An image that cannot be decoded leaves the default rectangle.
Rect Definition::DecodedBitmapBounds() const {
    constexpr int32_t kTwipsPerPixel = 20;
    Rect r;
    const PixelBuffer* image = DecodeBitmap();
    if (image && image->HasPixels()) r = Rect::Of(0, image->width * kTwipsPerPixel, 0, image->height * kTwipsPerPixel);
    return r;
}

// Though const, this fills the cache in bitmap.decoded: pixels already there are returned at once,
// otherwise the tag is decoded into the same buffer. Null means no pixels now; since nothing
// records a failure, the next call tries again.
PixelBuffer* Definition::DecodeBitmap() const {
    if (kind != kKindBitmap) return nullptr;
    DecodedBitmapBudget::Entry& place = bitmap.decoded;
    if (place.image && (place.image->external || place.image->HasPixels())) {
        DecodedBitmapBudget::Touch(&place);
        return place.image;
    }
    // Pixels shown from elsewhere (a script bitmap) have no tag to decode.
    if (!data) return nullptr;
    // FreeDecodedBitmap drops the pixels but leaves the PixelBuffer object, so a later decode
    // refills it and its address stays the same.
    if (!place.image) place.image = new (std::nothrow) PixelBuffer;
    PixelBuffer* image = place.image;
    if (!image) return nullptr;
    // The entry leaves the budget before its pixels go and returns only after a successful decode,
    // so a failed one is not counted.
    DecodedBitmapBudget::Remove(&place);
    image->Free();
    TagReader reader;
    reader.Init(data, 0, dataLength);
    // A negative dataLength stands for an unknown length, and the header is then read without a
    // bound.
    int code = reader.ReadTagHeader(dataLength < 0 ? TagReader::kUnbounded : dataLength);
    if (code < 0) {
        // The tag was read once when it was defined: unreadable now means damage.
        if (owner) owner->Player().SetAbortFlag();
        return nullptr;
    }
    reader.ReadU16();  // the character id
    if (reader.HasError()) return nullptr;
    const int32_t bodyStart = reader.position;
    const int32_t bodyLength = reader.tagEnd - bodyStart;
    const Movie* movie = owner;
    BitmapDecodeRoom room;
    // A definition without an owner decodes with the default room, without shared JPEG tables, and
    // has no player to abort.
    if (owner) {
        room.makeRoom = FreeMovieBitmaps;
        room.makeRoomFor = MakeBudgetRoom;
        room.context = owner;
    }
    BitmapDecodeResult r = DecodeBitmapTag(code, data + bodyStart, bodyLength, movie ? movie->jpegTables : nullptr,
                                           movie ? movie->jpegTablesLength : 0, image, room);
    // Only an abort result stops the player; other failures just give null and the bitmap is not
    // drawn.
    if (r == BitmapDecodeResult::kAbort && owner) owner->Player().SetAbortFlag();
    if (r != BitmapDecodeResult::kDecoded || !image->HasPixels()) return nullptr;
    if (DecodedBitmapBudget* budget = owner ? owner->BitmapBudget() : nullptr) budget->Add(&place);
    return image;
}

// Pixels owned elsewhere and pixels locked by a user stay, without any sign to the caller. A later
// DecodeBitmap brings freed pixels back from the tag.
void Definition::FreeDecodedBitmap() const {
    PixelBuffer* image = bitmap.decoded.image;
    if (!image || image->external || image->lockCount > 0) return;
    DecodedBitmapBudget::Remove(&bitmap.decoded);
    image->Free();
}

// The first usable tables win and later ones are ignored. The pointer is kept, not a copy, so the
// tag bytes must outlive every decode that uses them.
void Movie::LoadJpegTables(const uint8_t* tagData, int32_t length) {
    if (jpegTables) return;
    if (!JpegTablesUsable(tagData, length)) return;
    jpegTables = tagData;
    jpegTablesLength = length;
}

// The player's shared budget comes first; the movie's own is made on first need. The result is
// null when that allocation fails, so callers must check it.
DecodedBitmapBudget* Movie::BitmapBudget() {
    if (DecodedBitmapBudget* shared = Player().DecodedBitmaps()) return shared;
    if (!ownBitmapBudget) ownBitmapBudget.reset(new (std::nothrow) DecodedBitmapBudget);
    return ownBitmapBudget.get();
}

void Movie::FreeDecodedBitmaps() {
    ForEachDefinition([](Definition* d) {
        if (d->kind == kKindBitmap) d->FreeDecodedBitmap();
    });
}

// Decodes the character before touching the paint, so a missing or undecodable bitmap returns
// false with the paint unchanged.
bool MakeBitmapFillPaint(RasterPaint* paint, const Definition* character, const Matrix& rasterToBitmap,
                         uint8_t fillType, const ColorTransform& cx) {
    PixelBuffer* image = character ? character->DecodeBitmap() : nullptr;
    if (!image) return false;
    // The kind has to be set first, because kindData is then read as a BitmapFill.
    paint->SetKind(RasterPaint::kBitmap);
    BitmapFill* fill = static_cast<BitmapFill*>(paint->kindData);
    if (!fill) return false;
    fill->Hold(&character->bitmap.decoded);
    fill->matrix = rasterToBitmap;
    fill->fillFlags = uint8_t(fillType & (BitmapFill::kClipped | BitmapFill::kNotSmoothed));
    fill->colourTransform = cx;
    // A multiplier of 256 leaves alpha as it is. An opaque image with multiplier 128, or with a
    // negative offset, must blend with what lies below; a positive offset alone cannot make it
    // fade.
    const bool fades = cx.alphaMultiplier < 256 || cx.alphaOffset < 0;
    paint->blend = image->hasAlpha || fades ? RasterPaint::kTranslucent : RasterPaint::kOpaque;
    paint->colour.Set(0, 0, 0, 255);
    paint->prepared = 0;
    return true;
}

const Definition* FindMovieCharacter(void* movie, uint16_t id) {
    return movie ? static_cast<const Movie*>(movie)->FindDefinition(id) : nullptr;
}

// The context must be the owning Movie, as FindMovieCharacter casts it back to one. Without a
// shape it is null, and each lookup then finds nothing.
void UseMovieBitmaps(ShapeParser* parser, const Definition* shape) {
    parser->findCharacter = FindMovieCharacter;
    parser->findContext = shape ? shape->owner : nullptr;
    parser->makeBitmapPaint = MakeBitmapFillPaint;
}
