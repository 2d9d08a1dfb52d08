// Edit-text definitions from fuzz input laid out at a fuzzed width and paragraph
// format, then drawn. Re-flow only moves characters between lines: the text read back
// must be the text set, and every line but the last that does not end a paragraph
// must hold characters. The same definition is then placed on a player's stage at a
// fuzzed matrix, beside the test font, as itself or as a clip layer, and the stage is
// drawn twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "support/TestFont.h"
#include "text/DeviceFontContext.h"
#include "text/TextField.h"
#include "text/TextFieldDraw.h"

namespace {

// Advances by code so that widths vary: 0 for controls, up to 310 twips.
class FuzzFont : public FontContext {
public:
    void GetMetrics(const TextStyle& format, int, int32_t* ascent, int32_t* descent) override {
        *ascent = format.SizeMagnitude() * 3 / 4;
        *descent = format.SizeMagnitude() / 4;
    }
    int32_t MeasureRun(const TextStyle&, const uint16_t* units, int32_t count, int) override {
        int32_t width = 0;
        for (int32_t i = 0; i < count; ++i) width += units[i] < 32 ? 0 : 10 + units[i] % 301;
        return width;
    }
};

bool FontByAnyId(void*, uint16_t id, TextFieldEngine::FontInfo* out) {
    out->name = "_sans";
    out->languageCode = uint8_t(id % 4);
    out->formatFlags = id & 0x43;
    return true;
}

constexpr int32_t kStageWidth = 64;
constexpr int32_t kStageHeight = 48;
constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 2;
constexpr uint16_t kCoverId = 3;

class StagePlayer final : public HeadlessMoviePlayer {
public:
    StagePlayer() : HeadlessMoviePlayer(kStageWidth, kStageHeight) { drawsStage = true; }
    void Receive(const std::vector<uint8_t>& file) {
        DeliverToLevelZero(file.data(), int32_t(file.size()));
        if (Movie* main = levels.MainMovie(); main && !CheckAbort()) main->NotifyStreamClosed();
    }
};

// The field at a matrix of the input's bytes (scale, skew, a move within the stage).
void PlayOnStage(int version, int32_t width, const uint8_t* m, const std::vector<uint8_t>& definition) {
    MovieWriter w(version);
    w.SetFrameRect(0, kStageWidth * 20, 0, kStageHeight * 20).SetFrameRate(12);
    w.DefineFont2(kFontId, MakeTestFont("Blocks"));
    w.DefineEditTextBytes(kFieldId, Rect::Of(0, width, 0, 2000), definition.data(), definition.size());
    const Matrix matrix = Matrix::Fixed(int32_t(int8_t(m[0])) << 11, int32_t(int8_t(m[1])) << 10,
                                        int32_t(int8_t(m[2])) << 10, int32_t(int8_t(m[3])) << 11, m[4] * 5, m[5] * 4);
    // An odd last byte makes the field a clip layer over a rectangle.
    const bool clipLayer = m[5] & 1;
    w.RectangleShape(kCoverId, Rect::Of(0, kStageWidth * 20, 0, kStageHeight * 20), 0, 160, 64);
    PlaceRecord field;
    field.flags = 0x02 | 0x04 | (clipLayer ? 0x40 : 0);
    field.id = kFieldId;
    field.depth = 1;
    field.clipDepth = clipLayer ? 2 : 0;
    field.matrix = matrix;
    w.Place(field);
    if (clipLayer) w.PlaceObject(kCoverId, 2, Matrix());
    w.ShowFrame().ShowFrame().End();
    StagePlayer player;
    player.Receive(w.Finish());
    player.view.UpdateScreen();
    player.timing.Tick(false);
    player.view.UpdateScreen();
}

}  // namespace

// fontconfig and FreeType keep their configuration and faces for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libfreetype.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const int version = 4 + data[0] % 7;
    const bool device = data[0] & 0x80;
    const int32_t width = 1 + (data[1] | data[2] << 8) % 8000;
    ParagraphStyle paragraph;
    paragraph.alignment = data[3] % 4;
    paragraph.leftMargin = int8_t(data[4]) * 10;
    paragraph.indent = int8_t(data[5]) * 10;
    paragraph.bullet = data[6] & 1;
    paragraph.blockIndent = (data[6] >> 1) * 10;
    if (data[7] & 1) paragraph.tabStops = {int32_t(data[7]), int32_t(data[7]) * 2};
    std::vector<uint8_t> definition(data + 8, data + size);

    TextFieldEngine field(version, Rect::Of(0, width, 0, 2000), definition.data(), definition.size(), FontByAnyId,
                          nullptr);
    FuzzFont font;
    DeviceFontContext deviceFont(field);
    if (device) {
        field.SetFontContext(&deviceFont);
        field.SetLayoutScale(0.05, 0.05);
    } else {
        field.SetFontContext(&font);
        field.SetFlags(field.Flags() | TextFieldEngine::kEmbeddedFonts);
    }
    field.currentParagraph = paragraph;
    field.UpdateLayout();
    const std::string text = field.initialText;
    field.SetTextUtf8(text);
    const std::vector<uint16_t> before = field.Units();
    field.SetBounds(Rect::Of(0, width / 2 + 1, 0, 2000));
    field.UpdateLayout();
    if (field.Units() != before) __builtin_trap();
    for (int32_t i = 0; i + 1 < field.LineCount(); ++i)
        if (field.Line(i).chars.empty()) __builtin_trap();
    field.GetTextWidth();
    field.GetTextHeight();
    field.SetAutoSize(1 + data[3] % 3);
    field.ApplyAutoSize();
    if (device) {
        std::vector<uint32_t> pixels(64 * 32, 0);
        field.selectionAnchor = data[4] % (field.TextLength() + 1);
        field.selectionCaret = data[5] % (field.TextLength() + 1);
        TextDrawState state;
        state.focused = data[6] & 2;
        state.caretOn = data[6] & 4;
        DrawTextField(field, deviceFont, {pixels.data(), 64, 32, 64}, state);
    }
    PlayOnStage(version, width, data + 1, definition);
    return 0;
}
