/*
 * Collects tags in one growing TagWriter and, on request, puts the movie header and the 8-byte
 * file header in front of them. Header settings wait in fields until Finish or FinishPlain reads
 * them, so they can be set after the tags are written; the long-header switch is different and
 * acts only on tags begun later. The tag helpers go through BeginTag, which also counts show-frame
 * tags for the header, and close with EndTag; a caller who opens a tag directly must close it too.
 * No end tag is added on finishing, so End has to be called. The static Write functions encode
 * shared records into whichever TagWriter they are given.
 */
#include "asm-lib/MovieWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

// Bits of a signed field for all the values; 0 when they are all 0.
int FieldBits(std::initializer_list<int32_t> values) {
    // Zeros are skipped, so a group of zeros takes no bits after its count.
    int n = 0;
    for (int32_t v : values)
        if (v != 0) n = std::max(n, SignedBitLength(v));
    // The count itself is stored in 5 bits by rectangles and matrices, so 31 is the widest field
    // possible.
    return std::min(n, 31);
}

// The conversion gives two's complement: -2 becomes 0xFFFFFFFE, whose low 3 bits, 110, are the
// field for n = 3.
void WriteSigned(TagWriter& w, int32_t v, int n) { w.WriteBits(uint32_t(v), n); }

}  // namespace

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    // Values wrap to their low 8 bits, so -1 gives 0xFF.
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

MovieWriter::MovieWriter(int v) : version(v) { frameRect = Rect::FromPoints(0, 0, 11000, 8000); }

MovieWriter& MovieWriter::SetVersion(int v) {
    version = v;
    return *this;
}

MovieWriter& MovieWriter::SetCompressed(bool c) {
    compressed = c;
    return *this;
}

// Both x values come before both y values, the order WriteRect stores them in.
MovieWriter& MovieWriter::SetFrameRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    frameRect.xmin = xmin;
    frameRect.xmax = xmax;
    frameRect.ymin = ymin;
    frameRect.ymax = ymax;
    return *this;
}

MovieWriter& MovieWriter::SetFrameRect(const Rect& r) {
    frameRect = r;
    return *this;
}

// Adding 0.5 rounds to the nearest 1/256: 24 gives 6144 (0x1800), 29.97 gives 7672. The rate must
// be at least 0 and below 256 to fit 8.8.
MovieWriter& MovieWriter::SetFrameRate(double fps) { return SetFrameRateRaw(uint16_t(fps * 256.0 + 0.5)); }

MovieWriter& MovieWriter::SetFrameRateRaw(uint16_t rate88) {
    frameRate = rate88;
    return *this;
}

// Once set, the count wins over the counted show frames, even when it is 0.
MovieWriter& MovieWriter::SetFrameCount(uint16_t count) {
    frameCount = count;
    return *this;
}

MovieWriter& MovieWriter::SetLongTagHeaders(bool longForm) {
    longTags = longForm;
    return *this;
}

// A separate flag marks the override, so 0 can be forced as well. Only the header field changes,
// not the data.
MovieWriter& MovieWriter::SetTotalLengthField(uint32_t length) {
    totalLengthOverridden = true;
    totalLengthField = length;
    return *this;
}

TagWriter& MovieWriter::BeginTag(int code) { return BeginTag(code, longTags); }

// The returned writer is the shared one that Body gives. Counting here means a show-frame tag made
// through Tag is counted like one from ShowFrame.
TagWriter& MovieWriter::BeginTag(int code, bool longForm) {
    tags.BeginTag(code, longForm);
    if (code == kTagCodeShowFrame) showFrames++;
    return tags;
}

MovieWriter& MovieWriter::EndTag() {
    tags.EndTag();
    return *this;
}

MovieWriter& MovieWriter::Tag(int code, const std::vector<uint8_t>& body) { return Tag(code, body, longTags); }

MovieWriter& MovieWriter::Tag(int code, const std::vector<uint8_t>& body, bool longForm) {
    BeginTag(code, longForm);
    tags.WriteBytes(body.data(), int32_t(body.size()));
    return EndTag();
}

MovieWriter& MovieWriter::Tag(int code, const TagWriter& nested, bool longForm) {
    BeginTag(code, longForm);
    tags.WriteBytes(nested.Data(), nested.Length());
    return EndTag();
}

// These bytes bypass BeginTag, so a show-frame tag among them is not counted; use SetFrameCount
// when the header must include it.
MovieWriter& MovieWriter::Raw(const std::vector<uint8_t>& bytes) {
    tags.WriteBytes(bytes.data(), int32_t(bytes.size()));
    return *this;
}

MovieWriter& MovieWriter::ShowFrame() {
    BeginTag(kTagCodeShowFrame);
    return EndTag();
}

MovieWriter& MovieWriter::End() {
    BeginTag(kTagCodeEnd);
    return EndTag();
}

MovieWriter& MovieWriter::FileAttributes(uint32_t flags) {
    BeginTag(kTagCodeFileAttributes).WriteU32(flags);
    return EndTag();
}

MovieWriter& MovieWriter::BackgroundColor(uint8_t red, uint8_t green, uint8_t blue) {
    TagWriter& w = BeginTag(kTagCodeBackgroundColor);
    w.WriteU8(red);
    w.WriteU8(green);
    w.WriteU8(blue);
    return EndTag();
}

MovieWriter& MovieWriter::RectangleShape(uint16_t id, const Rect& bounds, uint8_t red, uint8_t green,
                                         uint8_t blue) {
    TagWriter& w = BeginTag(kTagCodeShape);
    w.WriteU16(id);
    WriteRect(w, bounds);
    w.WriteU8(1);  // one fill style: solid
    w.WriteU8(0x00);
    w.WriteU8(red);
    w.WriteU8(green);
    w.WriteU8(blue);
    w.WriteU8(0);  // no line styles
    // These widths govern the style change below: a fill index takes 1 bit, and a line index would
    // take none.
    w.WriteBits(1, 4);  // fill index bits
    w.WriteBits(0, 4);  // line index bits
    // Style change: move to the top-left corner and take fill 1 on the right.
    int moveBits = FieldBits({bounds.xmin, bounds.ymin});
    // A corner at 0, 0 gives a width of 0; the move is then written with 1-bit zero fields.
    if (moveBits == 0) moveBits = 1;
    w.WriteBits(0, 1);        // not an edge
    w.WriteBits(0b00101, 5);  // fill style 1 and move to
    w.WriteBits(uint32_t(moveBits), 5);
    WriteSigned(w, bounds.xmin, moveBits);
    WriteSigned(w, bounds.ymin, moveBits);
    w.WriteBits(1, 1);  // fill style 1 index
    // The four edges add up to zero and close the outline. For bounds 0..2000 by 0..1000 they are
    // +2000 in x, +1000 in y, -2000 in x and -1000 in y.
    int32_t width = bounds.xmax - bounds.xmin, height = bounds.ymax - bounds.ymin;
    w.WriteStraightEdge(width, false);
    w.WriteStraightEdge(height, true);
    w.WriteStraightEdge(-width, false);
    w.WriteStraightEdge(-height, true);
    // A zero edge bit followed by five zero flags; a style change has at least one of those flags
    // set.
    w.WriteBits(0, 6);  // end of shape
    w.FlushBits();
    return EndTag();
}

MovieWriter& MovieWriter::PlaceObject(uint16_t id, uint16_t depth, const Matrix& matrix) {
    TagWriter& w = BeginTag(kTagCodePlace2);
    // The depth goes before the id here, while RemoveObject writes the id first.
    w.WriteU8(0x02 | 0x04);  // has character, has matrix
    w.WriteU16(depth);
    w.WriteU16(id);
    WriteMatrix(w, matrix);
    return EndTag();
}

// No character id is written: the object is found by its depth alone.
MovieWriter& MovieWriter::MoveObject(uint16_t depth, const Matrix& matrix) {
    TagWriter& w = BeginTag(kTagCodePlace2);
    w.WriteU8(0x01 | 0x04);  // move, has matrix
    w.WriteU16(depth);
    WriteMatrix(w, matrix);
    return EndTag();
}

// The flags alone decide what is written, so a field filled in without its flag is dropped. Flags
// above 0xff need third set, because only then does the second flags byte tell a reader that their
// fields follow.
MovieWriter& MovieWriter::Place(const PlaceRecord& p) {
    TagWriter& w = BeginTag(p.third ? kTagCodePlace3 : kTagCodePlace2);
    w.WriteU8(p.flags & 0xff);
    if (p.third) w.WriteU8((p.flags >> 8) & 0xff);
    w.WriteU16(p.depth);
    if (p.flags & 0x800) w.WriteString(p.className.c_str());
    // A class name takes the place of the id, even when the character flag is set.
    if ((p.flags & 0x02) && !(p.flags & 0x800)) w.WriteU16(p.id);
    if (p.flags & 0x04) WriteMatrix(w, p.matrix);
    if (p.flags & 0x08) WriteColorTransform(w, p.colorTransform, true);
    if (p.flags & 0x10) w.WriteU16(p.ratio);
    if (p.flags & 0x20) w.WriteString(p.name.c_str());
    if (p.flags & 0x40) w.WriteU16(p.clipDepth);
    if (p.flags & 0x100) w.WriteBytes(p.filters.data(), int32_t(p.filters.size()));
    if (p.flags & 0x200) w.WriteU8(p.blendMode);
    if (p.flags & 0x400) w.WriteU8(p.cacheAsBitmap);
    // Clip actions come last, although their flag is lower than those of the filters, blend mode
    // and bitmap cache.
    if (p.flags & 0x80) w.WriteBytes(p.clipActions.data(), int32_t(p.clipActions.size()));
    return EndTag();
}

MovieWriter& MovieWriter::RemoveObject(uint16_t id, uint16_t depth) {
    TagWriter& w = BeginTag(kTagCodeRemove);
    w.WriteU16(id);
    w.WriteU16(depth);
    return EndTag();
}

MovieWriter& MovieWriter::RemoveObject2(uint16_t depth) {
    BeginTag(kTagCodeRemove2).WriteU16(depth);
    return EndTag();
}

// Only the tags of inner are copied; its rectangle, rate and SetFrameCount value are ignored. Call
// End on inner first, since no end tag is added here. A negative frames asks for the count of its
// show-frame tags.
MovieWriter& MovieWriter::DefineSprite(uint16_t id, const MovieWriter& inner, int frames) {
    TagWriter& w = BeginTag(kTagCodeSprite);
    w.WriteU16(id);
    w.WriteU16(uint32_t(frames >= 0 ? frames : inner.ShowFramesWritten()));
    w.WriteBytes(inner.Tags().Data(), inner.Tags().Length());
    return EndTag();
}

// The name is passed as a C string, so it ends at its first zero byte.
MovieWriter& MovieWriter::FrameLabel(const std::string& name) {
    BeginTag(kTagCodeFrameLabel).WriteString(name.c_str());
    return EndTag();
}

MovieWriter& MovieWriter::DoAction(const std::vector<uint8_t>& actions) {
    BeginTag(kTagCodeDoAction).WriteBytes(actions.data(), int32_t(actions.size()));
    return EndTag();
}

MovieWriter& MovieWriter::InitAction(uint16_t spriteId, const std::vector<uint8_t>& actions) {
    TagWriter& w = BeginTag(kTagCodeInitActions);
    w.WriteU16(spriteId);
    w.WriteBytes(actions.data(), int32_t(actions.size()));
    return EndTag();
}

MovieWriter& MovieWriter::Export(const std::vector<std::pair<uint16_t, std::string>>& entries) {
    TagWriter& w = BeginTag(kTagCodeExport);
    w.WriteU16(uint32_t(entries.size()));
    for (const auto& e : entries) {
        w.WriteU16(e.first);
        w.WriteString(e.second.c_str());
    }
    return EndTag();
}

MovieWriter& MovieWriter::Import(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& entries,
                                 int code, uint8_t loadFlag) {
    TagWriter& w = BeginTag(code);
    w.WriteString(url.c_str());
    // Only the second import form has these two bytes between the URL and the entry count.
    if (code == kTagCodeImport2) {
        w.WriteU8(loadFlag);
        w.WriteU8(0);
    }
    w.WriteU16(uint32_t(entries.size()));
    for (const auto& e : entries) {
        w.WriteU16(e.first);
        w.WriteString(e.second.c_str());
    }
    return EndTag();
}

MovieWriter& MovieWriter::Scenes(const std::vector<std::pair<uint32_t, std::string>>& scenes,
                                 const std::vector<std::pair<uint32_t, std::string>>& labels) {
    TagWriter& w = BeginTag(kTagCodeSceneAndFrameLabels);
    w.WriteEncodedU32(uint32_t(scenes.size()));
    for (const auto& s : scenes) {
        w.WriteEncodedU32(s.first);
        w.WriteString(s.second.c_str());
    }
    w.WriteEncodedU32(uint32_t(labels.size()));
    for (const auto& l : labels) {
        w.WriteEncodedU32(l.first);
        w.WriteString(l.second.c_str());
    }
    return EndTag();
}

// The flags byte is built from the states and the optional parts: states 0x07 with a blend mode
// give 0x27. Each record needs a nonzero flags byte, because a 0 there is what ends the list.
void MovieWriter::WriteButtonRecords(TagWriter& w, const std::vector<ButtonRecordEntry>& records, bool second) {
    for (const ButtonRecordEntry& r : records) {
        uint8_t flags = r.states;
        if (!r.filters.empty()) flags |= 0x10;
        if (r.blendMode) flags |= 0x20;
        w.WriteU8(flags);
        w.WriteU16(r.id);
        w.WriteU16(r.depth);
        WriteMatrix(w, r.matrix);
        if (second) WriteColorTransform(w, r.colorTransform, true);
        if (!r.filters.empty()) w.WriteBytes(r.filters.data(), int32_t(r.filters.size()));
        if (r.blendMode) w.WriteU8(r.blendMode);
    }
    w.WriteU8(0);
}

MovieWriter& MovieWriter::DefineButton(uint16_t id, const std::vector<ButtonRecordEntry>& records,
                                       const std::vector<uint8_t>& actions) {
    TagWriter& w = BeginTag(kTagCodeButton);
    w.WriteU16(id);
    WriteButtonRecords(w, records, false);
    w.WriteBytes(actions.data(), int32_t(actions.size()));
    return EndTag();
}

MovieWriter& MovieWriter::DefineButton2(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordEntry>& records,
                                  const std::vector<ButtonConditionEntry>& conditions) {
    // The records are built apart first, because the offset written ahead of them depends on their
    // length.
    TagWriter body;
    WriteButtonRecords(body, records, true);
    TagWriter& w = BeginTag(kTagCodeButton2);
    w.WriteU16(id);
    w.WriteU8(trackAsMenu ? 1 : 0);
    // The offset counts from its own field; 0 without condition records.
    constexpr int32_t kOffsetField = 2, kConditionHead = 4;
    // With 20 bytes of records the offset is 22: the field's own 2 bytes plus the records.
    w.WriteU16(conditions.empty() ? 0 : uint32_t(kOffsetField + body.Length()));
    w.WriteBytes(body.Data(), body.Length());
    for (size_t i = 0; i < conditions.size(); i++) {
        const ButtonConditionEntry& c = conditions[i];
        bool last = i + 1 == conditions.size();
        // The size covers this field, the transitions word and the actions, so 10 action bytes
        // give 14. A size of 0 marks the last record.
        w.WriteU16(last ? 0 : uint32_t(kConditionHead + c.actions.size()));
        // Transitions fill the low 9 bits and the key code the upper 7: key 13 with no transitions
        // gives 0x1A00.
        w.WriteU16(uint32_t(c.transitions & 0x1ff) | uint32_t(c.keyCode & 0x7f) << 9);
        w.WriteBytes(c.actions.data(), int32_t(c.actions.size()));
    }
    return EndTag();
}

// No count is written, so the number of transforms must match the button's records, in the same
// order.
MovieWriter& MovieWriter::ButtonColorTransforms(uint16_t id, const std::vector<ColorTransform>& transforms) {
    TagWriter& w = BeginTag(kTagCodeButtonColorTransforms);
    w.WriteU16(id);
    for (const ColorTransform& cx : transforms) WriteColorTransform(w, cx, false);
    return EndTag();
}

MovieWriter& MovieWriter::ButtonSounds(uint16_t id, const std::vector<ButtonSoundEntry>& slots) {
    constexpr size_t kSlots = 4;
    TagWriter& w = BeginTag(kTagCodeButtonSounds);
    w.WriteU16(id);
    // Exactly four slots go out: entries past the fourth are ignored, and an empty slot is just a
    // zero id without sound info.
    for (size_t i = 0; i < kSlots; i++) {
        uint16_t sound = i < slots.size() ? slots[i].id : 0;
        w.WriteU16(sound);
        if (sound) WriteSoundInfo(w, slots[i].info);
    }
    return EndTag();
}

// The flags decide which fields follow, in this fixed order. Keep envelopeCount within
// kMaxEnvelopePoints so that the count byte agrees with the points written.
void MovieWriter::WriteSoundInfo(TagWriter& w, const SoundInfo& info) {
    w.WriteU8(info.flags);
    if (info.flags & SoundInfo::kHasInPoint) w.WriteU32(info.inPoint);
    if (info.flags & SoundInfo::kHasOutPoint) w.WriteU32(info.outPoint);
    if (info.flags & SoundInfo::kHasLoops) w.WriteU16(info.loopCount);
    if (info.flags & SoundInfo::kHasEnvelope) {
        w.WriteU8(info.envelopeCount);
        for (int i = 0; i < info.envelopeCount && i < SoundInfo::kMaxEnvelopePoints; i++) {
            w.WriteU32(info.envelope[i].position);
            w.WriteU16(info.envelope[i].leftLevel);
            w.WriteU16(info.envelope[i].rightLevel);
        }
    }
}

// The version has to be passed in, as this is static, and must match the file's, since it sets the
// mask width. A mask of 0 ends the list, so a record must have at least one event.
std::vector<uint8_t> MovieWriter::ClipActionData(int v, const std::vector<ClipActionRecord>& records) {
    TagWriter w;
    auto mask = [&](uint32_t m) {
        if (v >= 6)
            w.WriteU32(m);
        else
            w.WriteU16(m & 0xffff);
    };
    // The union of all the records' events goes ahead of them.
    uint32_t all = 0;
    for (const auto& r : records) all |= r.events;
    w.WriteU16(0);
    mask(all);
    for (const auto& r : records) {
        mask(r.events);
        bool key = (r.events & 0x20000) != 0;
        // The length includes the key code byte: 5 action bytes with a key press give 6.
        w.WriteU32(uint32_t(r.actions.size() + (key ? 1 : 0)));
        if (key) w.WriteU8(r.keyCode);
        w.WriteBytes(r.actions.data(), int32_t(r.actions.size()));
    }
    mask(0);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}

// One width serves all four values. For 0, 11000, 0, 8000 it is 15 bits, as 11000 needs 14 and a
// sign; 5 + 4 * 15 = 65 bits then pad to 9 bytes.
void MovieWriter::WriteRect(TagWriter& w, const Rect& r) {
    w.FlushBits();
    int n = FieldBits({r.xmin, r.xmax, r.ymin, r.ymax});
    w.WriteBits(uint32_t(n), 5);
    for (int32_t v : {r.xmin, r.xmax, r.ymin, r.ymax}) WriteSigned(w, v, n);
    w.FlushBits();
}

void MovieWriter::WriteMatrix(TagWriter& w, const Matrix& source) {
    // Work on a copy, so the caller's matrix keeps its form. After ToFixed a scale of 1 is
    // 0x10000.
    Matrix m = source;
    m.ToFixed();
    w.FlushBits();
    bool hasScale = m.a != 0x10000 || m.d != 0x10000;
    w.WriteBits(hasScale, 1);
    if (hasScale) {
        // Scales that are both 0 would give a width of 0; 1 is the least written here. A scale of
        // 1.5 is 0x18000 and takes 18 bits.
        int n = std::max(FieldBits({m.a, m.d}), 1);
        w.WriteBits(uint32_t(n), 5);
        WriteSigned(w, m.a, n);
        WriteSigned(w, m.d, n);
    }
    bool hasRotate = m.b != 0 || m.c != 0;
    w.WriteBits(hasRotate, 1);
    if (hasRotate) {
        int n = FieldBits({m.b, m.c});
        w.WriteBits(uint32_t(n), 5);
        WriteSigned(w, m.b, n);
        WriteSigned(w, m.c, n);
    }
    // The translation has no presence bit, so its width is always written. An identity matrix is
    // thus two 0 bits and a 5-bit 0, padded to a single byte.
    int n = FieldBits({m.tx, m.ty});
    w.WriteBits(uint32_t(n), 5);
    WriteSigned(w, m.tx, n);
    WriteSigned(w, m.ty, n);
    w.FlushBits();
}

// A multiplier of 256 means unchanged. Without alpha, the alpha values affect neither the presence
// bits nor the width.
void MovieWriter::WriteColorTransform(TagWriter& w, const ColorTransform& cx, bool withAlpha) {
    w.FlushBits();
    bool hasMult = cx.redMultiplier != 256 || cx.greenMultiplier != 256 || cx.blueMultiplier != 256 ||
                   (withAlpha && cx.alphaMultiplier != 256);
    bool hasAdd = cx.redOffset != 0 || cx.greenOffset != 0 || cx.blueOffset != 0 || (withAlpha && cx.alphaOffset != 0);
    // Multipliers and offsets share one width, taken over the groups that are present: a red
    // multiplier of 128 beside 256 for the others gives 10 bits.
    int n = 0;
    if (hasMult) {
        n = std::max(n, FieldBits({cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier}));
        if (withAlpha) n = std::max(n, FieldBits({cx.alphaMultiplier}));
    }
    if (hasAdd) {
        n = std::max(n, FieldBits({cx.redOffset, cx.greenOffset, cx.blueOffset}));
        if (withAlpha) n = std::max(n, FieldBits({cx.alphaOffset}));
    }
    n = std::min(n, 15);  // the 4-bit count
    // The offsets have the higher presence bit, yet the multipliers are written first.
    w.WriteBits((hasAdd ? 2u : 0u) | (hasMult ? 1u : 0u), 2);
    w.WriteBits(uint32_t(n), 4);
    if (hasMult) {
        WriteSigned(w, cx.redMultiplier, n);
        WriteSigned(w, cx.greenMultiplier, n);
        WriteSigned(w, cx.blueMultiplier, n);
        if (withAlpha) WriteSigned(w, cx.alphaMultiplier, n);
    }
    if (hasAdd) {
        WriteSigned(w, cx.redOffset, n);
        WriteSigned(w, cx.greenOffset, n);
        WriteSigned(w, cx.blueOffset, n);
        if (withAlpha) WriteSigned(w, cx.alphaOffset, n);
    }
    w.FlushBits();
}

// Red is in the low byte here: 0xFF402010 is written as 10 20 40 FF. EditTextRecord::rgba has the
// opposite order, so its value cannot be passed as it is.
void MovieWriter::WriteColor(TagWriter& w, uint32_t rgba, bool withAlpha) {
    w.WriteU8(rgba & 0xff);
    w.WriteU8((rgba >> 8) & 0xff);
    w.WriteU8((rgba >> 16) & 0xff);
    if (withAlpha) w.WriteU8(rgba >> 24);
}

// The file header is 8 bytes, and the rate and frame count take 2 each. The default rectangle
// packs to 9 bytes, giving 21. A later change of rectangle can move this offset, and CurrentOffset
// with it.
int32_t MovieWriter::FirstTagOffset() const {
    TagWriter head;
    WriteRect(head, frameRect);
    return 8 + head.Length() + 4;
}

std::vector<uint8_t> MovieWriter::MovieBody() const {
    TagWriter head;
    WriteRect(head, frameRect);
    head.WriteU16(frameRate);
    head.WriteU16(uint32_t(frameCount >= 0 ? frameCount : showFrames));
    std::vector<uint8_t> body(head.Data(), head.Data() + head.Length());
    body.insert(body.end(), tags.Data(), tags.Data() + tags.Length());
    return body;
}

std::vector<uint8_t> MovieWriter::FinishPlain() const {
    std::vector<uint8_t> body = MovieBody();
    // The length counts the 8 header bytes as well and is stored low byte first: 300 becomes 2C 01
    // 00 00.
    uint32_t total = totalLengthOverridden ? totalLengthField : uint32_t(8 + body.size());
    const uint8_t header[8] = {'X', 'V', 'Q', uint8_t(version), uint8_t(total), uint8_t(total >> 8),
                               uint8_t(total >> 16), uint8_t(total >> 24)};
    std::vector<uint8_t> file(8 + body.size());
    std::copy(header, header + 8, file.begin());
    std::copy(body.begin(), body.end(), file.begin() + 8);
    return file;
}

std::vector<uint8_t> MovieWriter::Finish() const {
    std::vector<uint8_t> file = FinishPlain();
    if (!compressed) return file;
    // compressBound gives the worst case, so the buffer is large enough for any content.
    uLongf packedSize = compressBound(uLong(file.size() - 8));
    std::vector<uint8_t> packed(8 + packedSize);
    // The header stays uncompressed and only its first byte changes; its length field still gives
    // the unpacked size.
    std::copy(file.begin(), file.begin() + 8, packed.begin());
    packed[0] = 'C';
    compress2(packed.data() + 8, &packedSize, file.data() + 8, uLong(file.size() - 8), Z_DEFAULT_COMPRESSION);
    // compress2 has replaced packedSize with the size actually used, so the spare room is cut off.
    packed.resize(8 + packedSize);
    return packed;
}

bool MovieWriter::WriteFile(const std::string& path) const {
    std::vector<uint8_t> file = Finish();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that it runs even after a short write; it can also report buffered
    // data that failed to reach the disk. On failure a partial file may remain.
    return std::fclose(f) == 0 && ok;
}
