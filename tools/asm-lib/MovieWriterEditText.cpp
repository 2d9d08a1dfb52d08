// Edit-text definitions for the movie writer.
#include "asm-lib/MovieWriter.h"

namespace {

// Each bit announces an optional field of the edit-text record. WriteEditTextData tests these bits
// alone, so a field that is filled in without its bit is not written.
constexpr uint16_t kHasFont = 0x0001;
constexpr uint16_t kHasMaxLength = 0x0002;
constexpr uint16_t kHasTextColor = 0x0004;
constexpr uint16_t kHasText = 0x0080;
constexpr uint16_t kHasLayout = 0x2000;
constexpr uint16_t kHasFontClass = 0x8000;

// Writes the bytes followed by a zero, which ends the string for a reader; a zero byte inside the
// text would end it early.
void WriteText(TagWriter& w, const std::string& text) {
    w.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    w.WriteU8(0);
}

// The flags word goes out unchanged before the fields it announces, and the field order below is
// the order a reader expects.
void WriteEditTextData(TagWriter& w, const EditTextRecord& record) {
    w.WriteU16(record.flags);
    if (record.flags & kHasFont) {
        w.WriteU16(record.fontId);
        // The id form wins when both font bits are set; the class name is then left out.
        w.WriteU16(record.fontHeight);
    } else if (record.flags & kHasFontClass) {
        WriteText(w, record.fontClass);
        w.WriteU16(record.fontHeight);
    }
    // Color bytes go from the highest down, so 0x11223344 is written as 11 22 33 44.
    if (record.flags & kHasTextColor)
        for (int shift = 24; shift >= 0; shift -= 8) w.WriteU8((record.rgba >> shift) & 0xFF);
    if (record.flags & kHasMaxLength) w.WriteU16(record.maxLength);
    if (record.flags & kHasLayout) {
        w.WriteU8(record.alignment);
        w.WriteU16(record.leftMargin);
        w.WriteU16(record.rightMargin);
        // The casts keep the bit pattern of negative values: -20 becomes 0xFFEC.
        w.WriteU16(uint16_t(record.indent));
        w.WriteU16(uint16_t(record.leading));
    }
    WriteText(w, record.variable);
    if (record.flags & kHasText) WriteText(w, record.text);
}

}  // namespace

MovieWriter& MovieWriter::DefineEditText(uint16_t id, const Rect& bounds, const EditTextRecord& record) {
    TagWriter& w = BeginTag(kTagCodeEditText, true);
    w.WriteU16(id);
    WriteRect(w, bounds);
    // The rectangle is packed in bits, so the rest of its last byte is closed before whole bytes
    // follow.
    w.FlushBits();
    WriteEditTextData(w, record);
    return EndTag();
}

// Takes the part after the rectangle as finished bytes and copies them unchecked, for content that
// EditTextRecord cannot express.
MovieWriter& MovieWriter::DefineEditTextBytes(uint16_t id, const Rect& bounds, const uint8_t* data, size_t length) {
    TagWriter& w = BeginTag(kTagCodeEditText, true);
    w.WriteU16(id);
    WriteRect(w, bounds);
    w.FlushBits();
    for (size_t i = 0; i < length; ++i) w.WriteU8(data[i]);
    return EndTag();
}

// Gives the bytes that DefineEditText writes after the rectangle, without id or bounds, which is
// the form DefineEditTextBytes takes.
std::vector<uint8_t> MovieWriter::EditTextData(const EditTextRecord& record) {
    TagWriter w;
    WriteEditTextData(w, record);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}
