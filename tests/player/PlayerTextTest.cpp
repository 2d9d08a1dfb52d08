/*
 * Writes small movies with MovieWriter, opens them in a headless player and checks what happens to
 * the edit text field at depth 1. One fixture installs PlayerText::Shared() as the text hooks and
 * asks that object about the field; the other leaves the player's own hooks in place and steps
 * frames with the clock and Tick. In both, a test reaches the engine through the textField pointer
 * kept in the placed object's Extra(). The bound-field tests follow text both ways between a
 * script variable and the field, so the order of script, refresh and write-back within a tick is
 * what they pin down.
 */
#include "player/PlayerText.h"

#include <gtest/gtest.h>

#include "asm-lib/ActionAssembler.h"
#include "foundation/TextHelpers.h"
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
        EditTextRecord record;
        record.flags = static_cast<uint16_t>(flags | kEmbeddedFonts | kHasText);
        record.variable = "score";
        // The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so five bytes become a
        // length of 4 and a byte count would show up as a wrong result.
        record.text = "caf\xC3\xA9";
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), record);
        w.PlaceObject(kFieldId, 1, Matrix()).ShowFrame();
        w.RemoveObject2(1).ShowFrame().End();
        // The hooks must be in place before Open: frame 1 places the field during Open, and the
        // child is looked up right after it with no tick between.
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
    // The text has four units, so an end of 99 is cut to 4 while the start of 1 is kept. The -1
    // starting values show that GetSelection wrote both results.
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

TEST_F(PlayerTextTest, InvalidationLaysTheFieldOutAgainByVersion) {
    // From version 8 a relayout request lays the field out even when the object is already marked
    // changed. At version 6 an earlier kChanged mark swallows the request, which is the one row
    // that expects no layout.
    const struct {
        int version;
        bool markedFirst;
        bool laidOut;
    } cases[] = {{8, false, true}, {8, true, true}, {6, false, true}, {6, true, false}};
    for (const auto& c : cases) {
        // The same player opens a new movie for each case, so the object and its engine are
        // fetched again; pointers from the previous round must not be carried over.
        PlacedObject* object = Start(0, c.version);
        ASSERT_NE(object, nullptr);
        TextFieldEngine* engine = PlayerText::EngineOf(object->Extra().textField);
        ASSERT_NE(engine, nullptr);
        // Placing the field may leave these marks set, and then the rows that are not marked first
        // would test the wrong state.
        object->flags &= ~(PlacedObject::kChanged | PlacedObject::kTextRelayout);
        if (c.markedFirst) object->Invalidate(PlacedObject::kChanged);
        // Counted after the optional kChanged mark, so the difference below belongs to the
        // relayout request alone.
        const uint32_t layouts = engine->LayoutCount();
        // A start of -1 tells an answer of 0 apart from a result that was never written.
        int32_t result = -1;
        object->Invalidate(PlacedObject::kTextRelayout, &result);
        EXPECT_EQ(result, c.laidOut ? 1 : 0) << c.version << " " << c.markedFirst;
        EXPECT_EQ(engine->LayoutCount(), layouts + (c.laidOut ? 1 : 0)) << c.version << " " << c.markedFirst;
        result = -1;
        object->flags &= ~(PlacedObject::kChanged | PlacedObject::kTextRelayout);
        object->Invalidate(PlacedObject::kChanged, &result);
        EXPECT_EQ(result, 0) << "an unchanged area lays nothing out";
    }
}

// A field bound to "score" of the main timeline, placed in frame 1; each frame's script
// (when given) runs in that frame. The player's own text hooks serve it.
class BoundFieldTest : public PlayerTest {
protected:
    // Returns the field's engine after frame 1 and one tick, or null when no object was placed.
    // The field is placed before the first script, and an empty string gives a frame without a
    // script. One empty frame is added at the end, so three scripts make a movie of four frames.
    TextFieldEngine* Start(const std::vector<std::string>& frameScripts, const std::string& initialText = "") {
        EditTextRecord record;
        // The text flag is set only when there is text, so the default case defines a field with
        // no initial text at all.
        record.flags = static_cast<uint16_t>(kEmbeddedFonts | (initialText.empty() ? 0 : kHasText));
        record.variable = "score";
        record.text = initialText;
        MovieWriter w(8);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(10);
        w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), record);
        w.PlaceObject(kFieldId, 1, Matrix());
        for (const std::string& script : frameScripts) {
            if (!script.empty()) w.DoAction(ActionAssembler::AssembleOrDie(script));
            w.ShowFrame();
        }
        w.ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        player.timing.Tick(true);
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        PlacedObject* object = root ? root->ChildAtDepth(1) : nullptr;
        return object ? PlayerText::EngineOf(object->Extra().textField) : nullptr;
    }
    // The next frame and its tick.
    void NextFrame() {
        // At the 10 frames a second set in Start, a frame lasts 1000 / 10 = 100 ms, so one advance
        // makes exactly one frame due.
        clock.Advance(100);
        player.timing.Tick(true);
    }
    std::string Score() {
        char* text = player.globals.GetVariableText("score", player.levels.MainMovie());
        std::string value = text ? text : "<none>";
        FreeText(text);
        return value;
    }

    HeadlessMoviePlayer player;
};

TEST_F(BoundFieldTest, FieldFollowsItsVariableAtEachTick) {
    // Open plays frame 1 and the tick in Start moves on to the empty second frame, so a single
    // NextFrame reaches the third script.
    TextFieldEngine* field = Start({"Push \"score\" 7\nSetVariable", "", "Push \"score\" \"eight\"\nSetVariable"});
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(player.text.BoundFieldCount(), 1u);
    EXPECT_EQ(field->TextUtf8(), "7") << "frame 1's script set it before the tick's refresh";
    NextFrame();
    EXPECT_EQ(field->TextUtf8(), "eight");
}

TEST_F(BoundFieldTest, VariableFollowsTheFieldsText) {
    TextFieldEngine* field = Start({"Push \"score\" 1\nSetVariable", ""});
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->TextUtf8(), "1");
    // The edit has to reach the variable before the refresh reads it; with the opposite order the
    // tick would put "1" back into the field and lose the typed text.
    field->SetTextUtf8("typed");
    EXPECT_EQ(Score(), "1") << "the variable is written at the tick";
    NextFrame();
    EXPECT_EQ(Score(), "typed");
    EXPECT_EQ(field->TextUtf8(), "typed") << "the old value does not come back";
}

TEST_F(BoundFieldTest, InitialTextGoesIntoAVariableThatHasNone) {
    // The empty script leaves "score" undefined, so the field's own text is what creates the
    // variable.
    TextFieldEngine* field = Start({""}, "caf\xC3\xA9");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Score(), "caf\xC3\xA9");
    EXPECT_EQ(field->TextUtf8(), "caf\xC3\xA9");
}

TEST_F(BoundFieldTest, AVariableThatExistsWinsOverTheInitialText) {
    // The script of the frame before the field's runs first.
    MovieWriter w(8);
    EditTextRecord record;
    record.flags = static_cast<uint16_t>(kEmbeddedFonts | kHasText);
    record.variable = "score";
    record.text = "initial";
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(10);
    // The variable is set in frame 1 and the field placed in frame 2, so binding finds an existing
    // value and must drop "initial".
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"score\" \"kept\"\nSetVariable")).ShowFrame();
    w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), record);
    w.PlaceObject(kFieldId, 1, Matrix()).ShowFrame().ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    player.timing.Tick(true);
    // The first tick reaches the frame that places the field; this one gives the bound field a
    // further refresh, after which both sides must still hold "kept".
    NextFrame();
    PlacedObject* object = player.levels.MainMovie()->GetOwnObject()->ChildAtDepth(1);
    ASSERT_NE(object, nullptr);
    TextFieldEngine* field = PlayerText::EngineOf(object->Extra().textField);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->TextUtf8(), "kept");
    EXPECT_EQ(Score(), "kept");
}

TEST_F(BoundFieldTest, RemovedFieldLeavesTheRefresh) {
    EditTextRecord record;
    record.flags = kEmbeddedFonts;
    record.variable = "score";
    MovieWriter w(8);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(10);
    w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), record);
    w.PlaceObject(kFieldId, 1, Matrix()).ShowFrame();
    // Removal and store share a frame. A field still bound at the end of that tick could write its
    // own empty text over the 2.
    w.RemoveObject2(1).DoAction(ActionAssembler::AssembleOrDie("Push \"score\" 2\nSetVariable")).ShowFrame();
    w.ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    EXPECT_EQ(player.text.BoundFieldCount(), 1u);
    player.timing.Tick(true);
    EXPECT_EQ(player.text.BoundFieldCount(), 0u);
    EXPECT_EQ(Score(), "2") << "the field that went writes nothing back";
}

TEST_F(PlayerTextTest, HooksWithoutAFieldAnswerNothing) {
    PlayerText& text = PlayerText::Shared();
    int32_t anchor = 0, caret = 0;
    EXPECT_FALSE(text.GetSelection(nullptr, &anchor, &caret));
    EXPECT_EQ(text.FieldFlags(nullptr), 0u);
    EXPECT_STREQ(text.VariableName(nullptr), "");
    // There is nothing to check afterwards: the test passes if destroying a null field simply
    // returns.
    text.DestroyTextField(nullptr);
}

}  // namespace
