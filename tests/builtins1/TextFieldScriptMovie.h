#pragma once
// The movie the text field and text format cases run in: the test font "Blocks" as
// character 1 and an edit text "e" at depth 1 in it (embedded fonts, 20 pixels high,
// the text "BOI" in a 100 x 20 pixel box), then the case's script. Snippets build the
// expressions: a field made by script "f", its properties read and stored.

#include <gtest/gtest.h>

#include <string>

#include "ClipMovie.h"
#include "ScriptSnippets.h"
#include "asm-lib/MovieWriter.h"
#include "support/InterpreterTest.h"
#include "support/ScriptCases.h"
#include "support/TestFont.h"

namespace fieldmovie {

constexpr uint16_t kFontId = 1, kFieldId = 2;
constexpr uint16_t kHasFont = 0x1, kHasText = 0x80, kEmbedded = 0x100;
constexpr uint16_t kFieldHeightTwips = 400;

inline MovieWriter FieldMovie(const std::string& script, int version) {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DefineFont2(kFontId, MakeTestFont());
    EditTextRecord record;
    record.flags = kHasFont | kHasText | kEmbedded;
    record.fontId = kFontId;
    record.fontHeight = kFieldHeightTwips;
    record.text = "BOI";
    w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), record);
    w.Place(clipmovie::Named(kFieldId, 1, "e", Matrix()));
    w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame().ShowFrame().End();
    return w;
}

inline std::string Var(const std::string& name) { return "Push \"" + name + "\"\nGetVariable\n"; }
// _root.createTextField(name, depth, x, y, width, height), its result dropped.
inline std::string Make(const std::string& name = "f", const std::string& rest = "1 10 20 200 100") {
    return snippets::Call(Var("_root"), "createTextField", "\"" + name + "\" " + rest) + "Pop\n";
}
// trace(target.name).
inline std::string Get(const std::string& target, const std::string& name) {
    return Var(target) + snippets::Member(name) + snippets::kTrace;
}
// target.name = value (an assembler item).
inline std::string Set(const std::string& target, const std::string& name, const std::string& value) {
    return Var(target) + "Push \"" + name + "\" " + value + "\nSetMember\n";
}
// trace(target.method(arguments)).
inline std::string Traced(const std::string& target, const std::string& method, const std::string& args = "") {
    return snippets::Call(Var(target), method, args) + snippets::kTrace;
}
inline std::string Dropped(const std::string& target, const std::string& method, const std::string& args = "") {
    return snippets::Call(Var(target), method, args) + "Pop\n";
}
// The value on top stored in the variable.
inline std::string Into(const std::string& name) {
    return "StoreRegister r0\nPop\nPush \"" + name + "\" r0\nSetVariable\n";
}

class FieldCases : public InterpreterTest, public ::testing::WithParamInterface<TraceCase> {
protected:
    void RunCase(const TraceCase& c) {
        player.Open(WriteMovie(FieldMovie(c.source, c.version)).c_str(), true);
        player.RunActions(0);
        EXPECT_EQ(player.traces, c.traces) << "version " << c.version;
        EXPECT_FALSE(player.IsAborting());
        EXPECT_EQ(player.actionStack.Count(), 0u);
    }
};

}  // namespace fieldmovie
