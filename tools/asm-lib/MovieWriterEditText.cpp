// Edit-text definitions for the movie writer.
#include "asm-lib/MovieWriter.h"

namespace {

constexpr uint16_t kHasFont = 0x0001;
constexpr uint16_t kHasMaxLength = 0x0002;
constexpr uint16_t kHasTextColor = 0x0004;
constexpr uint16_t kHasText = 0x0080;
constexpr uint16_t kHasLayout = 0x2000;
constexpr uint16_t kHasFontClass = 0x8000;

void WriteText(TagWriter& w, const std::string& text) {
    w.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    w.WriteU8(0);
}

void WriteEditTextData(TagWriter& w, const EditTextSpec& spec) {
    w.WriteU16(spec.flags);
    if (spec.flags & kHasFont) {
        w.WriteU16(spec.fontId);
        w.WriteU16(spec.fontHeight);
    } else if (spec.flags & kHasFontClass) {
        WriteText(w, spec.fontClass);
        w.WriteU16(spec.fontHeight);
    }
    if (spec.flags & kHasTextColor)
        for (int shift = 24; shift >= 0; shift -= 8) w.WriteU8((spec.rgba >> shift) & 0xFF);
    if (spec.flags & kHasMaxLength) w.WriteU16(spec.maxLength);
    if (spec.flags & kHasLayout) {
        w.WriteU8(spec.alignment);
        w.WriteU16(spec.leftMargin);
        w.WriteU16(spec.rightMargin);
        w.WriteU16(uint16_t(spec.indent));
        w.WriteU16(uint16_t(spec.leading));
    }
    WriteText(w, spec.variable);
    if (spec.flags & kHasText) WriteText(w, spec.text);
}

}  // namespace

MovieWriter& MovieWriter::DefineEditText(uint16_t id, const Rect& bounds, const EditTextSpec& spec) {
    TagWriter& w = BeginTag(kTagCodeEditText, true);
    w.WriteU16(id);
    WriteRect(w, bounds);
    w.FlushBits();
    WriteEditTextData(w, spec);
    return EndTag();
}

std::vector<uint8_t> MovieWriter::EditTextData(const EditTextSpec& spec) {
    TagWriter w;
    WriteEditTextData(w, spec);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}
