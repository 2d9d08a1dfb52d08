// A field's anti-aliasing settings as its definition's settings tag gives them, read
// and changed by script.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ClipMovie.h"
#include "ScriptSnippets.h"
#include "asm-lib/MovieWriter.h"
#include "support/InterpreterTest.h"
#include "support/TestFont.h"

namespace {

constexpr uint16_t kFontId = 1, kFieldId = 2;
// There is no text flag, so the field stays empty; the cases read nothing but its settings.
constexpr uint16_t kHasFont = 0x1, kEmbedded = 0x100;

struct Settings {
    // 0 reads as normal and 1 as advanced. The 3 of the Unset cases is neither, and then the
    // movie's version decides: advanced in 8, normal in 7.
    uint8_t antiAlias;
    // 0 reads as none, 1 as pixel and 2 as subpixel; the 7 of the Unset cases reads as pixel, like
    // a field without the tag.
    uint8_t gridFit;
    float thickness;
    float sharpness;
};

// The field "e" of character 2 at depth 1, its settings tag when given, and a script
// that traces e's four settings, then the case's own lines.
std::string Trace(const std::string& name) {
    return "Push \"e\"\nGetVariable\nPush \"" + name + "\"\nGetMember\nTrace\n";
}
// This order gives the first four entries of each case's expected traces.
const std::string kTraceAll = Trace("antiAliasType") + Trace("gridFitType") + Trace("thickness") + Trace("sharpness");

MovieWriter SettingsMovie(const std::optional<Settings>& settings, int version, const std::string& more = "") {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DefineFont2(kFontId, MakeTestFont());
    EditTextRecord record;
    record.flags = kHasFont | kEmbedded;
    record.fontId = kFontId;
    w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), record);
    // The tag refers to the field by its character id, so it follows the definition, and it comes
    // before the placement, whose object is to start with these values. Without settings no tag is
    // written.
    if (settings) w.TextSettings(kFieldId, settings->antiAlias, settings->gridFit, settings->thickness,
                                 settings->sharpness);
    w.Place(clipmovie::Named(kFieldId, 1, "e", Matrix()));
    w.DoAction(ActionAssembler::AssembleOrDie(kTraceAll + more)).ShowFrame().End();
    return w;
}

struct SettingsCase {
    const char* name;
    std::optional<Settings> settings;
    int version;
    std::vector<std::string> traces;
    // Runs after the four reads, so its traces come fifth and later and the first four still show
    // the tag's values.
    const char* more = "";
};

// The script's setter limits what the tag does not: a thickness of 300 reads back as 200, while
// 500 from a tag stays 500.
const std::string kSetByScript = "Push \"e\"\nGetVariable\nPush \"gridFitType\" \"none\"\nSetMember\n"
                                 "Push \"e\"\nGetVariable\nPush \"thickness\" 300\nSetMember\n" +
                                 Trace("gridFitType") + Trace("thickness");

const SettingsCase kCases[] = {
    {"AdvancedSubpixel", Settings{1, 2, 50.5f, -100}, 8, {"advanced", "subpixel", "50.5", "-100"}},
    {"NormalWithoutFitting", Settings{0, 0, 0, 0}, 8, {"normal", "none", "0", "0"}},
    {"UnsetFromVersionEight", Settings{3, 7, 0, 0}, 8, {"advanced", "pixel", "0", "0"}},
    {"UnsetBeforeVersionEight", Settings{3, 7, 0, 0}, 7, {"normal", "pixel", "0", "0"}},
    {"TagValuesAreNotClamped", Settings{1, 1, 500, -900}, 9, {"advanced", "pixel", "500", "-900"}},
    {"NoTag", std::nullopt, 8, {"normal", "pixel", "0", "0"}},
    {"ScriptsChangeWhatTheTagGave", Settings{1, 2, 10, 0}, 9,
     {"advanced", "subpixel", "10", "0", "none", "200"}, snippets::Keep(kSetByScript)},
};

class TextRenderSettingsTag : public InterpreterTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(TextRenderSettingsTag, FieldsStartWithTheirTagsSettings) {
    const SettingsCase& c = GetParam();
    player.Open(WriteMovie(SettingsMovie(c.settings, c.version, c.more)).c_str(), true);
    player.RunActions(0);
    EXPECT_EQ(player.traces, c.traces);
    EXPECT_FALSE(player.IsAborting());
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TextRenderSettingsTag, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

}  // namespace
