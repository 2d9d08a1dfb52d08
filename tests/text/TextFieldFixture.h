#pragma once
// A field over a measurer with fixed advances, so layout results are exact: 'i' 50
// twips, 'W' 200, every other unit 100; ascent 4/5 and descent 1/5 of the size.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "text/FontContext.h"
#include "text/TextField.h"

namespace qvx::test {

class FixedWidthFont : public FontContext {
public:
    void GetMetrics(const TextStyle& format, int, int32_t* ascent, int32_t* descent) override {
        ++metricsCalls;
        *ascent = format.SizeMagnitude() * 4 / 5;
        *descent = format.SizeMagnitude() / 5;
    }
    int32_t MeasureRun(const TextStyle&, const uint16_t* units, int32_t count, int) override {
        int32_t width = 0;
        for (int32_t i = 0; i < count; ++i) width += Advance(units[i]);
        return width;
    }
    static int32_t Advance(uint16_t unit) { return unit == 'i' ? 50 : unit == 'W' ? 200 : 100; }
    int metricsCalls = 0;
};

// The bytes of an edit-text definition after its id and bounds.
struct EditTextDefinition : EditTextSpec {
    EditTextDefinition() { rgba = 0; }
    std::vector<uint8_t> Bytes() const { return MovieWriter::EditTextData(*this); }
};

// A field whose text area is `width` twips wide (bounds inset by 40), laid out.
struct FieldUnderTest {
    FixedWidthFont font;
    std::unique_ptr<TextFieldEngine> field;

    FieldUnderTest(int version, int32_t width, uint32_t flags, const std::string& text,
                   const ParagraphStyle* paragraph = nullptr, int32_t height = 4000) {
        EditTextDefinition d;
        d.flags = static_cast<uint16_t>(flags | TextFieldEngine::kEmbeddedFonts);
        std::vector<uint8_t> bytes = d.Bytes();
        field = std::make_unique<TextFieldEngine>(version, Rect::Of(0, width + 80, 0, height + 80), bytes.data(),
                                                  bytes.size());
        field->SetFontContext(&font);
        if (paragraph) field->currentParagraph = *paragraph;
        field->UpdateLayout();
        field->SetTextUtf8(text);
    }

    // The lines as UTF-8 texts, terminators shown as "|".
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < field->LineCount(); ++i) {
            std::u16string units;
            for (const TextChar& c : field->Line(i).chars) units.push_back(IsParagraphEnd(c.code) ? u'|' : char16_t(c.code));
            std::string utf8;
            for (char16_t u : units) {
                if (u < 0x80) {
                    utf8.push_back(char(u));
                } else if (u < 0x800) {
                    utf8.push_back(char(0xC0 | u >> 6));
                    utf8.push_back(char(0x80 | (u & 0x3F)));
                } else {
                    utf8.push_back(char(0xE0 | u >> 12));
                    utf8.push_back(char(0x80 | (u >> 6 & 0x3F)));
                    utf8.push_back(char(0x80 | (u & 0x3F)));
                }
            }
            out.push_back(utf8);
        }
        return out;
    }
};

}  // namespace qvx::test
