/*
 * Assembles a movie for button tests: shapes and sounds first, then the buttons that use them,
 * then the placements and frames. Each action traces its own text, so a test can tell from the
 * output which button and transition ran. ColumnOf serves the placing here as well as callers that
 * need the same positions.
 */
#include "support/ButtonScene.h"

#include "asm-lib/ActionAssembler.h"

namespace {

constexpr int32_t kTwips = 20;
constexpr int32_t kSide = 40 * kTwips;

std::vector<uint8_t> TraceCode(const std::string& text) {
    // The text is put between quotes in the assembler source, so it must not contain a quote
    // itself.
    return ActionAssembler::AssembleOrDie("Push \"" + text + "\"\nTrace\nEnd");
}

std::vector<ButtonConditionEntry> TraceEachTransition(const std::string& prefix) {
    std::vector<ButtonConditionEntry> conditions;
    for (int k = 0; k < 9; k++) {
        ButtonConditionEntry c;
        // One bit per entry: k = 3 gives 0x0008 and, with prefix A, traces "A3".
        c.transitions = uint16_t(1 << k);
        c.actions = TraceCode(prefix + std::to_string(k));
        conditions.push_back(c);
    }
    return conditions;
}

void Rectangle(MovieWriter& w, uint16_t id, const Rect& bounds, uint32_t argb) {
    w.RectangleShape(id, bounds, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

}  // namespace

int32_t ButtonScene::ColumnOf(uint16_t depth) {
    switch (depth) {
    case kDepthA: return 0;
    case kDepthB: return kColumn;
    case kDepthMenu: return 2 * kColumn;
    case kDepthMenu2: return 3 * kColumn;
    // Takes in kDepthRelease, at 200 pixels, and any other depth.
    default: return 4 * kColumn;
    }
}

MovieWriter ButtonScene::Write(int version, int frames) {
    MovieWriter w(version);
    w.SetFrameRect(0, 300 * kTwips, 0, 80 * kTwips);
    const Rect square = Rect::Of(0, kSide, 0, kSide);
    Rectangle(w, 1, square, kUpColour);
    Rectangle(w, 2, square, kOverColour);
    Rectangle(w, 3, square, kDownColour);
    // Starts 5 pixels below the square and is 10 high.
    Rectangle(w, 4, Rect::Of(0, kSide, kSide + 100, kSide + 300), kBarColour);
    // Reaches 30 pixels below the square, so the bar and the gap above it belong to the hit area.
    Rectangle(w, 5, Rect::Of(0, kSide, 0, kSide + 600), 0xFF000000);
    for (uint16_t id = kFirstSound; id < kFirstSound + 4; id++)
        w.Tag(kTagCodeSound, Bytes({id & 0xff, id >> 8, 0x00, 1, 0, 0, 0, 0x80}));
    // Flags 1, 2 and 4 show a shape in one state each.
    const std::vector<ButtonRecordEntry> records = {ButtonRecordEntry::Of(0x01, 1, 1), ButtonRecordEntry::Of(0x02, 2, 2),
                                                   ButtonRecordEntry::Of(0x04, 3, 3), ButtonRecordEntry::Of(0x0f, 4, 4),
                                                   ButtonRecordEntry::Of(0x08, 5, 5)};
    w.DefineButton2(kButton, false, records, TraceEachTransition("A"));
    std::vector<ButtonSoundEntry> sounds;
    for (uint16_t i = 0; i < 4; i++) sounds.push_back({uint16_t(kFirstSound + i), SoundInfo()});
    w.ButtonSounds(kButton, sounds);
    w.DefineButton2(kMenuButton, true, records, TraceEachTransition("M"));
    w.DefineButton(kReleaseButton, records, TraceCode("release"));
    const std::pair<uint16_t, uint16_t> placed[] = {{kButton, kDepthA},
                                                    {kButton, kDepthB},
                                                    {kMenuButton, kDepthMenu},
                                                    {kMenuButton, kDepthMenu2},
                                                    {kReleaseButton, kDepthRelease}};
    // Scale is 16.16 fixed point, so 0x10000 is 1. Positions become twips: column 50 is 1000.
    for (const auto& [id, depth] : placed)
        w.PlaceObject(id, depth, Matrix::Fixed(0x10000, 0, 0, 0x10000, ColumnOf(depth) * kTwips, kRowY * kTwips));
    for (int i = 0; i < frames; i++) w.ShowFrame();
    w.End();
    return w;
}
