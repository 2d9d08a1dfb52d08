/*
 * Makes and frees an image as one zero-filled block: the object first, then the extra words, then
 * the pixels.
 */
#include "text/GlyphImage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Assert.h"

GlyphImage* GlyphImage::Create(uint16_t format, uint16_t width, uint16_t height, uint16_t extraWords) {
    // The sizes are added in 64 bits, since four bytes for each of 65535 by 65535 pixels would
    // overflow 32.
    uint64_t pixelBytes = uint64_t(format ? 4 : 1) * width * height;
    uint64_t total = sizeof(GlyphImage) + uint64_t(extraWords) * 4 + pixelBytes;
    if (total > 0x7fffffff) return nullptr;
    void* block = std::calloc(1, size_t(total));
    if (!block) return nullptr;
    GlyphImage* image = new (block) GlyphImage;
    image->format = format;
    image->width = width;
    image->height = height;
    image->extraWords = extraWords;
    uint8_t* after = static_cast<uint8_t*>(block) + sizeof(GlyphImage);
    image->extra = extraWords ? reinterpret_cast<uint32_t*>(after) : nullptr;
    image->pixels = after + extraWords * 4;
    return image;
}

void GlyphImage::Release() {
    QVX_ASSERT(refCount > 0);
    if (--refCount > 0) return;
    // The object was built by placement new in a calloc block, so it is destroyed by hand and
    // freed, not deleted.
    this->~GlyphImage();
    std::free(this);
}

uint32_t GlyphImage::ChargedBytes() const {
    return BytesPerPixel() * width * height + kHeaderCharge + 4u * extraWords;
}
