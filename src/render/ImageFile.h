#pragma once
// PNG and GIF files inside bitmap tags and loaded on their own: recognised by their
// signatures and decoded into premultiplied 32-bit buffers.

#include <cstdint>

#include "render/BitmapDecoder.h"

class PixelBuffer;

enum class ImageFileKind { kPng, kGif, kOther };

ImageFileKind SniffImageFile(const uint8_t* data, int32_t length);

// Decodes a PNG or GIF file into the empty buffer. A GIF keeps the pixels decoded before
// a fault in its data; a PNG that fails keeps none.
BitmapDecodeResult DecodeImageFile(ImageFileKind kind, const uint8_t* data, int32_t length, PixelBuffer* out,
                                   const BitmapDecodeRoom& room);
