// Sniffing of loaded bytes and the synthetic one-frame movies of pictures and sounds.

#include "player/LoaderContent.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/TagTable.h"
#include "movie/TagWriter.h"
#include "render/GifDecoder.h"
#include "render/ImageFile.h"
#include "render/JpegContext.h"
#include "render/PixelBuffer.h"
#include "render/PngDecoder.h"
#include "sound/MpegAudioHeader.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
// A JPEG's sides are capped at this many pixels.
constexpr int32_t kMaxJpegSide = 2880;
// Larger sides would not fit the rectangle's fields once given in twips.
constexpr int32_t kMaxWrappedSide = (1 << 30) / kTwipsPerPixel;
// The longest straight edge one record holds.
constexpr int32_t kMaxEdgeDelta = 65535;
// Gates the recognition of PNG and GIF as well as the smoothed fill.
constexpr int32_t kMinMovieVersionForImages = 8;
constexpr uint16_t kFrameRate12 = 0x0C00;  // 12.0 frames a second in 8.8 form
constexpr uint16_t kNoBitmap = 65535;
constexpr uint16_t kPictureId = 1;
constexpr uint16_t kShapeId = 2;
constexpr uint8_t kClippedBitmapFill = 0x41;
constexpr uint8_t kSmoothedClippedBitmapFill = 0x43;
constexpr uint8_t kPlaceHasCharacter = 0x02;
constexpr uint32_t kSecondEngineAttributes = 0x8;
// An end-of-image marker, then a start-of-image marker; WrapPicture puts them before the JPEG's
// own bytes.
constexpr uint8_t kJpegStartMarkers[4] = {0xFF, 0xD9, 0xFF, 0xD8};
constexpr int32_t kSoundCodecMpeg = 2;
constexpr int32_t kSoundSide = 20;  // twips: an event sound's movie is one pixel square

bool Sizes(const uint8_t* bytes, int32_t count, int32_t need) { return bytes && count >= need; }

// The header movie: signature, version, a length patched later, the frame rectangle,
// the rate and the frame count.
void WriteMovieHeader(TagWriter* out, int32_t loadingVersion, const Rect& frame, uint16_t frameCount) {
    // Three signature bytes and the version byte put the length at offset 4, where EndMovie
    // patches it.
    out->WriteBytes("XVQ", 3);
    out->WriteU8(uint32_t(WrappedMovieVersion(loadingVersion)));
    out->WriteU32(0);
    out->WriteRect(frame);
    out->WriteU16(kFrameRate12);
    out->WriteU16(frameCount);
}

void EndMovie(TagWriter* out) {
    out->BeginTag(kTagCodeEnd, false);
    out->EndTag();
    // Patched after the end tag is written, so the length covers the whole movie, header and end
    // tag included.
    out->PatchU32(4, uint32_t(out->Length()));
}

void ShowFrame(TagWriter* out) {
    out->BeginTag(kTagCodeShowFrame, false);
    out->EndTag();
}

// An axis-aligned edge of any length, in records the edge format can hold.
void WriteLongEdge(TagWriter* out, int32_t delta, bool vertical) {
    // Each pass writes at most 65535 twips and keeps the sign: a 4000-pixel side is 80000 twips
    // and becomes records of 65535 and 14465. A delta of 0 writes nothing.
    while (delta != 0) {
        const int32_t step = std::clamp(delta, -kMaxEdgeDelta, kMaxEdgeDelta);
        out->WriteStraightEdge(step, vertical);
        delta -= step;
    }
}

void WriteBitmapFill(TagWriter* out, uint8_t fillType, uint16_t bitmap) {
    out->WriteU8(fillType);
    out->WriteU16(bitmap);
    out->WriteTwipsScaleMatrix();
}

// The shape that shows the picture, and its placement at depth 1.
void WritePictureShape(TagWriter* out, const Rect& frame, int32_t loadingVersion) {
    const uint8_t fillType =
        loadingVersion >= kMinMovieVersionForImages ? kSmoothedClippedBitmapFill : kClippedBitmapFill;
    out->BeginTag(kTagCodeShape, true);
    out->WriteU16(kShapeId);
    out->WriteRect(frame);
    out->WriteU8(2);
    // Fill styles count from 1, so this one without a bitmap is style 1 and the picture's is style
    // 2; swapping them would break the index written below.
    WriteBitmapFill(out, fillType, kNoBitmap);
    WriteBitmapFill(out, fillType, kPictureId);
    out->WriteU8(0);  // no line styles
    constexpr int kFillBits = 2;
    // Two bits for a fill index are enough for style 2; a line index gets zero bits, since there
    // are no line styles.
    out->WriteBits(kFillBits, 4);
    out->WriteBits(0, 4);
    // A style change: fill 1 is the picture's fill, from the origin.
    out->WriteBits(0, 1);  // not an edge
    out->WriteBits(0b00101, 5);  // fill style 1 and a move
    out->WriteBits(1, 5);
    out->WriteBits(0, 1);
    out->WriteBits(0, 1);
    out->WriteBits(2, kFillBits);
    // Right, down, left and up by matching lengths, so the outline closes at the origin; 10 by 5
    // pixels gives 200, 100, -200 and -100.
    WriteLongEdge(out, frame.xmax, false);
    WriteLongEdge(out, frame.ymax, true);
    WriteLongEdge(out, -frame.xmax, false);
    WriteLongEdge(out, -frame.ymax, true);
    out->WriteBits(0, 6);  // end of the shape
    out->FlushBits();
    out->EndTag();
    out->BeginTag(kTagCodePlace2, false);
    out->WriteU8(kPlaceHasCharacter);
    out->WriteU16(1);
    out->WriteU16(kShapeId);
    out->EndTag();
}

bool WrapPicture(uint32_t kind, const uint8_t* bytes, int32_t count, int32_t loadingVersion, bool secondEngine,
                 TagWriter* out) {
    int32_t width = 0, height = 0;
    // Read before anything is written, so an unreadable header leaves the writer empty.
    if (!ReadPictureSize(kind, bytes, count, &width, &height)) return false;
    const Rect frame = Rect::Of(0, width * kTwipsPerPixel, 0, height * kTwipsPerPixel);
    WriteMovieHeader(out, loadingVersion, frame, 1);
    if (secondEngine) {
        out->BeginTag(kTagCodeFileAttributes, false);
        out->WriteU32(kSecondEngineAttributes);
        out->EndTag();
    }
    out->BeginTag(kTagCodeBitmap2, true);
    out->WriteU16(kPictureId);
    if (kind == kContentJpeg) out->WriteBytes(kJpegStartMarkers, 4);
    out->WriteBytes(bytes, count);
    out->EndTag();
    // A second-engine movie places the bitmap itself; otherwise a shape filled with it is defined
    // and placed.
    if (secondEngine) {
        out->BeginTag(kTagCodePlaceBitmap, true);
        out->WriteU16(1);
        out->WriteU16(1);
        out->WriteRect(frame);
        out->EndTag();
    } else {
        WritePictureShape(out, frame, loadingVersion);
    }
    ShowFrame(out);
    EndMovie(out);
    return !out->Failed();
}

// The 2-bit rate index of a sound format by the first frame's version and rate.
uint32_t SoundRateIndex(const MpegAudioHeaderInfo& h) {
    if (h.version == 1) return h.sampleRate == 22050 ? 2 : 3;
    if (h.version == 2) {
        if (h.sampleRate == 11025) return 1;
        if (h.sampleRate == 12000) return 2;
        return 3;
    }
    return 3;
}

bool WrapEventSound(const uint8_t* bytes, int32_t count, int32_t loadingVersion, TagWriter* out) {
    // Bytes ahead of the first accepted frame are left out of the sound: with that frame at 10 in
    // 1000 bytes, 990 bytes are counted and written.
    const int32_t first = FindFirstMpegFrame(bytes, count);
    if (first < 0) return false;
    MpegAudioHeaderInfo h;
    // Also fills h, which the rate and channel bits below read, so it must run before them.
    const int64_t samples = MpegAudioCountSamples(bytes + first, count - first, &h);
    WriteMovieHeader(out, loadingVersion, Rect::Of(0, kSoundSide, 0, kSoundSide), 1);
    out->BeginTag(kTagCodeSound, true);
    out->WriteU16(kPictureId);
    out->WriteBits(kSoundCodecMpeg, 4);
    out->WriteBits(SoundRateIndex(h), 2);
    out->WriteBits(1, 1);
    out->WriteBits(h.channels == 1 ? 0 : 1, 1);
    out->FlushBits();
    out->WriteU32(uint32_t(std::min<int64_t>(samples, UINT32_MAX)));
    out->WriteU16(0);
    out->WriteBytes(bytes + first, count - first);
    out->EndTag();
    EndMovie(out);
    return !out->Failed();
}

}  // namespace

bool SniffMovie(const uint8_t* bytes, int32_t count) { return SniffMovieData(bytes, count); }

bool SniffPng(const uint8_t* bytes, int32_t count) {
    return Sizes(bytes, count, 8) && SniffImageFile(bytes, count) == ImageFileKind::kPng;
}

bool SniffGif(const uint8_t* bytes, int32_t count) {
    return Sizes(bytes, count, 6) && SniffImageFile(bytes, count) == ImageFileKind::kGif;
}

bool SniffMpegAudio(const uint8_t* bytes, int32_t count) { return FindFirstMpegFrame(bytes, count) >= 0; }

int32_t FindFirstMpegFrame(const uint8_t* bytes, int32_t count) {
    // Four bytes make one frame header, the least the search can use. A RIFF container is refused
    // outright, even if it holds MPEG frames.
    if (!Sizes(bytes, count, 4) || CompareNoCaseN(reinterpret_cast<const char*>(bytes), "RIFF", 4) == 0) return -1;
    MpegAudioHeaderInfo h, next;
    for (int32_t at = 0; at + 4 <= count; at++) {
        if (bytes[at] != 0xFF || !ParseMpegAudioHeader(bytes + at, &h)) continue;
        // Widened so that adding the frame length cannot overflow. For a 417-byte frame at 0, a
        // count of 417 is accepted at once, 421 or more needs a valid header at 417, and 418 to
        // 420 is rejected at this position because the next header would be incomplete.
        const int64_t end = int64_t(at) + h.FrameBytes();
        if (end == count) return at;
        if (end + 4 <= count && ParseMpegAudioHeader(bytes + end, &next)) return at;
    }
    return -1;
}

uint32_t SniffContentKind(const uint8_t* bytes, int32_t count, const SniffRules& rules) {
    // The order decides: a movie or a JPEG is recognised even when raw data was asked for, and
    // whatever the loading version.
    if (SniffMovie(bytes, count)) return kContentMovie;
    if (Sizes(bytes, count, 2) && bytes[0] == 0xFF && bytes[1] == 0xD8) return kContentJpeg;
    // Version 0, no loading movie, fails this test too, so PNG and GIF bytes then fall through to
    // the later rules.
    if (rules.loadingVersion >= kMinMovieVersionForImages) {
        if (SniffPng(bytes, count)) return kContentPng;
        if (SniffGif(bytes, count)) return kContentGif;
    }
    if (rules.rawData) return kContentRaw;
    // The frame search may scan the whole buffer, so it runs only for sound loads that matched
    // nothing above.
    if (rules.soundLoad && SniffMpegAudio(bytes, count))
        return rules.soundStreams ? kContentStreamSound : kContentEventSound;
    return kContentUnknown;
}

int32_t WrappedMovieVersion(int32_t loadingVersion) {
    if (loadingVersion <= 0 || loadingVersion >= 8) return 8;
    return loadingVersion == 7 ? 7 : 6;
}

bool ReadPictureSize(uint32_t kind, const uint8_t* bytes, int32_t count, int32_t* width, int32_t* height) {
    if (!bytes || count <= 0) return false;
    // The decoders take a pixel buffer although only headers are read here; it is declared outside
    // the branches so that it outlives them.
    PixelBuffer scratch;
    int32_t w = 0, h = 0;
    if (kind == kContentJpeg) {
        JpegContext context;
        JpegStream stream{bytes, count, 0};
        bool badHuffman = false;
        if (!context.Open(&stream, &badHuffman)) return false;
        // Each side is capped by itself, so 4000 by 1000 becomes 2880 by 1000 and the proportions
        // change.
        w = std::min(context.Width(), kMaxJpegSide);
        h = std::min(context.Height(), kMaxJpegSide);
    } else if (kind == kContentPng) {
        PngDecoder png(bytes, uint32_t(count), &scratch);
        if (!png.ReadHeader()) return false;
        w = png.Width();
        h = png.Height();
    } else if (kind == kContentGif) {
        GifDecoder gif(bytes, uint32_t(count), &scratch);
        if (!gif.ReadHeader()) return false;
        w = gif.ScreenWidth();
        h = gif.ScreenHeight();
    } else {
        return false;
    }
    // Checked before the sides are given in twips.
    if (w <= 0 || h <= 0 || w > kMaxWrappedSide || h > kMaxWrappedSide) return false;
    *width = w;
    *height = h;
    // The results are stored only after the checks, so on false the caller's values are untouched.
    // The largest accepted side, 53687091, gives 1073741820 twips, just under 2 to the 30th.
    return true;
}

bool WrapContent(uint32_t kind, const uint8_t* bytes, int32_t count, int32_t loadingVersion, bool secondEngine,
                 TagWriter* out) {
    // EndMovie patches offset 4 of the writer, so the movie must start at the writer's beginning.
    assert(out && out->Length() == 0);
    if (!bytes || count <= 0) return false;
    if (IsImageContent(kind)) return WrapPicture(kind, bytes, count, loadingVersion, secondEngine, out);
    if (kind == kContentEventSound) return WrapEventSound(bytes, count, loadingVersion, out);
    return false;
}
