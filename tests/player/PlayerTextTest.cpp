#include "player/PlayerText.h"

#include <gtest/gtest.h>

#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "support/PlayerFixtures.h"
#include "text/TextField.h"

namespace {

constexpr uint16_t kFieldId = 1;
constexpr uint16_t kEmbeddedFonts = 0x0100;
constexpr uint16_t kHasText = 0x0080;
constexpr uint16_t kNotSelectable = 0x1000;

class PlayerTextTest : public PlayerTest {
protected:
    // A movie whose first frame places an edit text at depth 1 and whose second
    // removes it. The fields use embedded fonts: no device font is asked for.
    PlacedObject* Start(uint16_t flags, int version = 8) {
        EditTextSpec spec;
        spec.flags = static_cast<uint16_t>(flags | kEmbeddedFonts | kHasText);
        spec.variable = "score";
        spec.text = "caf\xC3\xA9";
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), spec);
        w.PlaceObject(kFieldId, 1, Matrix()).ShowFrame();
        w.RemoveObject2(1).ShowFrame().End();
        player.levels.SetTextHooks(&PlayerText::Shared());
        player.Open(WriteMovie(w).c_str(), true);
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        return root ? root->ChildAtDepth(1) : nullptr;
    }

    HeadlessMoviePlayer player;
};

TEST_F(PlayerTextTest, PlacedEditTextGetsAFieldFromItsDefinition) {
    PlacedObject* object = Start(0);
    ASSERT_NE(object, nullptr);
    void* field = object->Extra().textField;
    ASSERT_NE(field, nullptr);
    TextFieldEngine* engine = PlayerText::EngineOf(field);
    EXPECT_EQ(engine->GetFileVersion(), 8);
    EXPECT_EQ(engine->TextLength(), 4) << "the initial text, as UTF-16 units";
    EXPECT_STREQ(PlayerText::Shared().VariableName(field), "score");
    EXPECT_EQ(PlayerText::Shared().FieldFlags(field), PlayerText::kHandlesMouse);
    PlayerText::Shared().SetSelection(field, 1, 99);
    int32_t anchor = -1, caret = -1;
    ASSERT_TRUE(PlayerText::Shared().GetSelection(field, &anchor, &caret));
    EXPECT_EQ(anchor, 1);
    EXPECT_EQ(caret, 4) << "the selection stays inside the text";
}

TEST_F(PlayerTextTest, NotSelectableFieldLeavesTheMouseAlone) {
    PlacedObject* object = Start(kNotSelectable);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(PlayerText::Shared().FieldFlags(object->Extra().textField), 0u);
}

TEST_F(PlayerTextTest, HooksWithoutAFieldAnswerNothing) {
    PlayerText& text = PlayerText::Shared();
    int32_t anchor = 0, caret = 0;
    EXPECT_FALSE(text.GetSelection(nullptr, &anchor, &caret));
    EXPECT_EQ(text.FieldFlags(nullptr), 0u);
    EXPECT_STREQ(text.VariableName(nullptr), "");
    text.DestroyTextField(nullptr);
}

}  // namespace
