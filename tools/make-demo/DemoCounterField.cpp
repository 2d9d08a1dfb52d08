/*
 * Writes a bordered, centred text field into the movie in three steps: the font, the field that
 * refers to it by id, and the placement. The field is bound to the variable "counter" and starts
 * with the text "0".
 */
#include "DemoCounterField.h"

#include "asm-lib/MovieWriter.h"

namespace {

// The definition's flag bits the field uses.
constexpr uint16_t kHasFont = 0x0001;
constexpr uint16_t kHasTextColor = 0x0004;
constexpr uint16_t kReadOnly = 0x0008;
constexpr uint16_t kHasText = 0x0080;
constexpr uint16_t kBorder = 0x0800;
constexpr uint16_t kNotSelectable = 0x1000;
constexpr uint16_t kHasLayout = 0x2000;
constexpr uint8_t kAlignCentre = 2;

// 120 x 28 pixels at (410, 150), in twips.
const Rect kBounds = Rect::Of(0, 2400, 0, 560);
// A pixel is 20 twips: 410 * 20 = 8200 and 150 * 20 = 3000.
constexpr int32_t kX = 8200, kY = 3000;

}  // namespace

void WriteDemoCounterField(MovieWriter& w) {
    FontEntry font;
    font.name = "_sans";
    w.DefineFont2(kDemoCounterFontId, font);
    EditTextRecord record;
    record.flags = kHasFont | kHasTextColor | kReadOnly | kHasText | kBorder | kNotSelectable | kHasLayout;
    record.fontId = kDemoCounterFontId;
    // 16 pixels, in twips.
    record.fontHeight = 320;
    record.rgba = 0x203060FF;
    record.alignment = kAlignCentre;
    record.variable = "counter";
    record.text = "0";
    w.DefineEditText(kDemoCounterFieldId, kBounds, record);
    w.PlaceObject(kDemoCounterFieldId, kDemoCounterDepth, Matrix::Fixed(0x10000, 0, 0, 0x10000, kX, kY));
}
