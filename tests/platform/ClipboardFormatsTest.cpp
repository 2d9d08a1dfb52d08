/*
 * Runs ClipboardFormats over an in-memory clipboard, so that a test can plant a format on the
 * board and read it through the class, or set text through the class and inspect the board. The
 * version number passed with the text decides its encoding: UTF-8 from version 6, system code page
 * bytes before. The expected bytes count on a system code page that has \xE9 for e acute, as 1252
 * does. The last test checks the conversion functions by themselves.
 */
#include <gtest/gtest.h>

#include "platform/ClipboardFormats.h"
#include "platform/CodePageText.h"
#include "platform/TestWindow.h"

TEST(ClipboardFormats, CarriageReturnsAreDroppedOnReading) {
    MemoryClipboard board;
    ClipboardFormats clip(board);
    board.Set(ClipboardBackend::kUnicodeText, "a\r\nb");
    EXPECT_EQ(clip.GetPlainText(8), "a\nb");
    // Removes the Unicode text, so that the next reads have to use the system code page form.
    board.Empty();
    board.Set(ClipboardBackend::kAnsiText, "c\r\nd\r");
    // A carriage return is dropped with or without a line feed after it: the lone one at the end
    // goes too.
    EXPECT_EQ(clip.GetPlainText(5), "c\nd");
    EXPECT_EQ(clip.GetPlainText(8), "c\nd");
}

TEST(ClipboardFormats, ScriptVersionChoosesTheForm) {
    MemoryClipboard board;
    ClipboardFormats clip(board);
    // From version 6: Unicode text, and the system code page form beside it.
    clip.SetPlainText("caf\xC3\xA9", 6);
    std::string bytes;
    ASSERT_TRUE(board.Get(ClipboardBackend::kUnicodeText, &bytes));
    EXPECT_EQ(bytes, "caf\xC3\xA9");
    ASSERT_TRUE(board.Get(ClipboardBackend::kAnsiText, &bytes));
    EXPECT_EQ(bytes, "caf\xE9");
    // Before 6: the bytes as they are, and only that form.
    clip.SetPlainText("caf\xE9", 5);
    // The Unicode form left by the version-6 call has to be gone, or readers could be given
    // outdated text.
    EXPECT_FALSE(board.Has(ClipboardBackend::kUnicodeText));
    EXPECT_EQ(clip.GetPlainText(5), "caf\xE9");
    // A version-8 reader of system text gets it converted to UTF-8.
    EXPECT_EQ(clip.GetPlainText(8), "caf\xC3\xA9");
}

TEST(ClipboardFormats, EmptyTextLeavesTheClipboardAlone) {
    MemoryClipboard board;
    ClipboardFormats clip(board);
    clip.SetPlainText("keep", 8);
    // Setting empty text is not a way to clear the clipboard: the earlier text stays.
    clip.SetPlainText("", 8);
    EXPECT_EQ(clip.GetPlainText(8), "keep");
    board.Empty();
    EXPECT_FALSE(clip.HasText());
    EXPECT_EQ(clip.GetPlainText(8), "");
}

TEST(ClipboardFormats, RichTextGoesBesideThePlainText) {
    MemoryClipboard board;
    ClipboardFormats clip(board);
    clip.SetPlainAndRichText("plain", "<p>rich</p>");
    std::string rich;
    EXPECT_TRUE(clip.GetRichText(&rich));
    EXPECT_EQ(rich, "<p>rich</p>");
    EXPECT_EQ(clip.GetPlainText(8), "plain");
    // Rich text alone still counts as text.
    board.Empty();
    board.Set(ClipboardBackend::kRichText, "r");
    EXPECT_TRUE(clip.HasText());
}

TEST(ClipboardFormats, RichTextStaysOnlyWhileThePlainTextDoes) {
    MemoryClipboard board;
    ClipboardFormats clip(board);
    // The rich form is remembered beside the plain text it came with and given out only while the
    // board still holds that text. Carriage returns do not count in the comparison: this text has
    // one, and the third step matches without it.
    clip.SetPlainAndRichText("a\r\nb", "<p>r</p>");
    EXPECT_FALSE(board.Has(ClipboardBackend::kRichText)) << "other programs see the plain text only";
    struct Step {
        const char* what;
        const char* systemText;  // null: the clipboard as we left it
        bool richGiven;
    } steps[] = {
        {"as we left it", nullptr, true},
        {"another program's text", "other", false},
        {"our plain text again", "a\nb", true},
    };
    // The steps share one object and their order matters: the mismatch in the second must withhold
    // the rich form without forgetting it, or the third would fail.
    for (const Step& s : steps) {
        if (s.systemText) {
            board.Empty();
            board.Set(ClipboardBackend::kUnicodeText, s.systemText);
        }
        std::string rich;
        EXPECT_EQ(clip.GetRichText(&rich), s.richGiven) << s.what;
        if (s.richGiven) {
            EXPECT_EQ(rich, "<p>r</p>") << s.what;
        }
    }
    // The text equals the remembered one, so only the call itself can be what drops the rich form.
    clip.SetPlainText("a\nb", 8);
    std::string rich;
    EXPECT_FALSE(clip.GetRichText(&rich)) << "plain text put alone forgets the rich form";
}

TEST(CodePageText, ConversionsFallBackToTheSystemCodePage) {
    EXPECT_EQ(NewAnsiFromUtf8(""), "");
    EXPECT_EQ(NewAnsiFromUtf8("plain"), "plain");
    EXPECT_EQ(NewAnsiFromUtf8("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(WideToCodePage(u"\u00E9", 1252), "\xE9");
    EXPECT_EQ(WideToCodePage(u"\u00E9", -1), "\xE9");
    EXPECT_EQ(WideToCodePage(u"\u00E9", 999999), "\xE9");  // unknown: the system's
    // In code page 932 these two bytes form a single character.
    EXPECT_EQ(CodePageToWide("\x82\xA0", 932), u"\u3042");
    EXPECT_EQ(CodePageToWide("\xE9", -5), u"\u00E9");
}
