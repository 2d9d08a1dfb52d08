/*
 * Checks conversions between UTF-8, UTF-16 and code page text, together with case mapping,
 * encoding names and byte order mark detection. Results that the converters allocate go through
 * two small helpers that copy and free them, so the expectations compare plain strings and a null
 * result reads as "<null>". Byte literals are written as hex escapes to keep the inputs
 * independent of the source file's encoding. The system code page and the locale source are
 * process-wide, so whatever changes them has to put them back before the next test runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "foundation/UnitCase.h"
#include "system/CodePage.h"

namespace {

// Takes ownership of the text and copies it before freeing. Because null becomes "<null>", an
// expected "" also proves that the converter returned real, empty text.
std::string Take(char* text) {
    std::string s = text ? text : "<null>";
    FreeText(text);
    return s;
}

std::u16string TakeUnits(char16_t* units) {
    std::u16string s = units ? units : u"<null>";
    FreeText(units);
    return s;
}

// TearDown runs even when an ASSERT leaves a test early, so a switch to the Japanese code page
// can't leak into later tests.
class SystemCodePage : public ::testing::Test {
protected:
    void TearDown() override { SetSystemAnsiCodePage(kCodePageWestern); }
};

}  // namespace

// The return value is the number of bytes consumed, also for malformed input: in C3 41 the second
// byte is no continuation, yet both bytes are taken and 'A' is lost in the 0xFFFD. A four-byte
// sequence gives one 0xFFFD, since its code point doesn't fit a single unit. A sequence cut by the
// terminator stops before the NUL, so a caller's loop still finds the end.
TEST(Encodings, DecodeUtf8Char) {
    struct Case {
        const char* bytes;
        char16_t unit;
        int length;
    } cases[] = {
        {"A", u'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xC3\x41", 0xFFFD, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xE2\x82\x41", 0xFFFD, 3},
        {"\xF0\x9F\x98\x80", 0xFFFD, 4},
        {"\x80", 0x80, 1},             // a stray continuation byte stands alone
        {"\xE2\x82", 0xFFFD, 2},       // the terminator cuts the sequence
    };
    for (const Case& c : cases) {
        char16_t unit = 0;
        EXPECT_EQ(DecodeUtf8Char(c.bytes, &unit), c.length) << c.bytes;
        EXPECT_EQ(unit, c.unit) << c.bytes;
    }
}

// A length of 0 covers two outcomes, told apart by the unit: 0xFFFD for a sequence cut by the end,
// 0 when no bytes are left. A loop has to stop on 0, because the position would not advance.
TEST(Encodings, DecodeBoundedStopsBeforeTheEnd) {
    const char bytes[] = "\xE2\x82\xAC";
    // Starts at a value that no expectation uses, so each check proves that the call wrote the
    // unit.
    char16_t unit = 1;
    EXPECT_EQ(DecodeUtf8CharBounded(bytes, bytes + 2, &unit), 0);
    EXPECT_EQ(unit, 0xFFFD);
    EXPECT_EQ(DecodeUtf8CharBounded(bytes + 3, bytes + 3, &unit), 0);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(DecodeUtf8CharBounded(bytes, bytes + 3, &unit), 3);
    EXPECT_EQ(unit, 0x20AC);
}

// The cases sit on the size boundaries: 0x7F takes one byte, 0x80 and 0x7FF take two. A lone
// surrogate such as 0xD800 is encoded as three bytes of its own, without looking for a partner.
TEST(Encodings, EncodeUtf8Unit) {
    struct Case {
        char16_t unit;
        const char* bytes;
    } cases[] = {{0x20AC, "\xE2\x82\xAC"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0xD800, "\xED\xA0\x80"}};
    for (const Case& c : cases) {
        char out[4] = {};
        int n = EncodeUtf8Unit(c.unit, out, out + 3);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << std::hex << static_cast<int>(c.unit);
        // One byte less room than the unit needs gives 0, the signal that it did not fit.
        EXPECT_EQ(EncodeUtf8Unit(c.unit, out, out + n - 1), 0);
    }
}

// A last sequence cut by the length depends on the mode: converting "ab\xC3" writes a 0 unit for
// it and counts 3, while measuring the same bytes with a null output gives 0.
TEST(Encodings, Utf8ToUtf16CountsAndCutsTheLastSequence) {
    const char bytes[] = "ab\xC3";
    char16_t out[8];
    // Fills the units with 0x5555, so the 0 found in out[2] must come from the conversion.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(Utf8ToUtf16(bytes, 3, out, 8), 3u);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], u'b');
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(Utf8ToUtf16(bytes, 3, nullptr, 0), 0u);
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9", 3, nullptr, 0), 2u);
    // A full output gives a NUL at the start and 0.
    EXPECT_EQ(Utf8ToUtf16("abc", 3, out, 2), 0u);
    EXPECT_EQ(out[0], 0);
}

TEST(Encodings, Utf16ToUtf8SizesAndOverflow) {
    const char16_t units[] = {u'a', 0xE9, 0x20AC};
    // A null output only measures: 1 + 2 + 3 bytes, with no terminator counted.
    EXPECT_EQ(Utf16ToUtf8(units, 3, nullptr, 0), 6u);
    char out[8];
    EXPECT_EQ(Utf16ToUtf8(units, 3, out, 8), 6u);
    EXPECT_EQ(std::string(out, 6), "a\xC3\xA9\xE2\x82\xAC");
    // Five bytes would hold the first two characters but not the whole euro sign. The result is 0
    // and an empty string, not a shortened text.
    EXPECT_EQ(Utf16ToUtf8(units, 3, out, 5), 0u);
    EXPECT_EQ(out[0], 0);
}

// Unlike the caller-buffer form, a cut last sequence is dropped here, so "ab\xC3" gives two units.
// Null input gives null, while empty input gives allocated empty text.
TEST(Encodings, NewUtf16FromUtf8KeepsStrayContinuationBytes) {
    EXPECT_EQ(TakeUnits(NewUtf16FromUtf8("a\x80\xC3\xA9z")), std::u16string(u"a\x0080\x00E9z"));
    EXPECT_EQ(TakeUnits(NewUtf16FromUtf8("")), u"");
    EXPECT_EQ(TakeUnits(NewUtf16FromUtf8("ab\xC3")), u"ab");
    EXPECT_EQ(NewUtf16FromUtf8(nullptr), nullptr);
    // A long ASCII head before multi-byte text still decodes to the end.
    std::string longText(300, 'x');
    // 303 bytes in, 301 units out: the euro sign's three bytes become one unit.
    longText += "\xE2\x82\xAC";
    std::u16string expected(300, u'x');
    expected += u'\x20AC';
    EXPECT_EQ(TakeUnits(NewUtf16FromUtf8(longText.c_str())), expected);
}

TEST(Encodings, NewUtf8FromUtf16InBothByteOrders) {
    EXPECT_EQ(Take(NewUtf8FromUtf16(u"a\x00E9", false)), "a\xC3\xA9");
    // 'a' is 0x0061, so it reads as 0x6100 in the other byte order; the terminator is 0 in both.
    const char16_t swapped[] = {0x6100, 0xE900, 0};
    EXPECT_EQ(Take(NewUtf8FromUtf16(swapped, true)), "a\xC3\xA9");
    EXPECT_EQ(Take(NewUtf8FromUtf16(nullptr, false)), "");
}

TEST(Encodings, DetectBom) {
    struct Case {
        const char* bytes;
        size_t length;
        int id;
    } cases[] = {
        {"\xFF\xFE\x41\x00", 4, kEncodingUtf16LittleEndian},
        {"\xFE\xFF\x00\x41", 4, kEncodingUtf16BigEndian},
        {"\xEF\xBB\xBFx", 4, kEncodingUtf8},
        {"\xEF\xBB", 2, kEncodingSystemCodePage},
        {"ab", 2, kEncodingSystemCodePage},
        {"\0\xFE", 2, kEncodingSystemCodePage},
        {"", 0, kEncodingSystemCodePage},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectBom(c.bytes, c.length), c.id) << c.length;
        // The overload without a length relies on the terminator, so it can only be compared where
        // no zero byte lies inside the input. This leaves out both UTF-16 cases and "\0\xFE".
        if (std::strlen(c.bytes) == c.length) {
            EXPECT_EQ(DetectBom(c.bytes), c.id);
        }
    }
}

TEST(Encodings, NewUtf8FromEncodingOfEachId) {
    EXPECT_EQ(Take(NewUtf8FromEncoding("\x80", kEncodingCodePage1252)), "\xE2\x82\xAC");
    EXPECT_EQ(Take(NewUtf8FromEncoding("\x82\xA0", kEncodingCodePage932)), "\xE3\x81\x82");  // hiragana a
    EXPECT_EQ(Take(NewUtf8FromEncoding("\xC3\xA9", kEncodingUtf8)), "\xC3\xA9");
    // UTF-16 text has zero bytes inside it, which would end a C string after 'a', so the byte
    // count is passed along.
    const char le[] = {'a', 0, '\xE9', 0, 0, 0};
    EXPECT_EQ(Take(NewUtf8FromEncodingN(le, sizeof le, kEncodingUtf16LittleEndian)), "a\xC3\xA9");
    const char be[] = {0, 'a', 0, '\xE9', 0, 0};
    EXPECT_EQ(Take(NewUtf8FromEncodingN(be, sizeof be, kEncodingUtf16BigEndian)), "a\xC3\xA9");
    // An odd byte count drops the half unit instead of reading past it.
    const char odd[] = {'a', 0, 'b'};
    EXPECT_EQ(Take(NewUtf8FromEncodingN(odd, sizeof odd, kEncodingUtf16LittleEndian)), "a");
    // An unknown id and null text both give empty text, not null.
    EXPECT_EQ(Take(NewUtf8FromEncoding("x", 99)), "");
    EXPECT_EQ(Take(NewUtf8FromEncoding(nullptr, kEncodingUtf8)), "");
}

TEST_F(SystemCodePage, CodePage1252RoundTripsEveryDefinedByte) {
    std::string all;
    // Starts at 1 because a zero byte would end the string; 250 bytes remain after the skips.
    for (int b = 1; b < 256; ++b) {
        // Five bytes are undefined in 1252.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        all += static_cast<char>(b);
    }
    char* utf8 = NewUtf8FromCodePage(all.c_str(), kCodePageWestern);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(Take(NewCodePageTextFromUtf8(utf8, kCodePageWestern)), all);
    FreeText(utf8);
    // The replacement depends on the direction: an undefined byte becomes U+FFFD, while a
    // character that the code page lacks becomes '?'.
    EXPECT_EQ(Take(NewUtf8FromCodePage("\x81", kCodePageWestern)), "\xEF\xBF\xBD");  // U+FFFD
    EXPECT_EQ(Take(NewCodePageTextFromUtf8("\xE3\x81\x82", kCodePageWestern)), "?");
}

TEST_F(SystemCodePage, CodePage932RoundTripsDoubleByteText) {
    // "日本語 abc" in Shift-JIS.
    const char sjis[] = "\x93\xFA\x96\x7B\x8C\xEA abc";
    char* utf8 = NewUtf8FromCodePage(sjis, kCodePageJapanese);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc");
    EXPECT_EQ(Take(NewCodePageTextFromUtf8(utf8, kCodePageJapanese)), sjis);
    FreeText(utf8);
    EXPECT_TRUE(CodePageIsMultiByte(kCodePageJapanese));
    EXPECT_FALSE(CodePageIsMultiByte(kCodePageWestern));
    // Lead bytes form two ranges, starting at 0x81 and 0xE0, with the single-byte katakana between
    // them.
    EXPECT_TRUE(CodePageIsLeadByte(kCodePageJapanese, 0x81));
    EXPECT_TRUE(CodePageIsLeadByte(kCodePageJapanese, 0xE0));
    EXPECT_FALSE(CodePageIsLeadByte(kCodePageJapanese, 0xA1));  // half-width katakana
    EXPECT_FALSE(CodePageIsLeadByte(kCodePageJapanese, 'a'));
    // A lead byte at the end has no character.
    EXPECT_EQ(Take(NewUtf8FromCodePage("a\x93", kCodePageJapanese)), "a\xEF\xBF\xBD");
}

// With the flag set, version 5 text keeps its code page bytes and version 6 text is converted to
// UTF-8; with it clear, version 6 text is taken as UTF-8 already. TextForVersion goes the other
// way, from UTF-8 to the code page for version 5.
TEST_F(SystemCodePage, MovieTextFollowsVersionAndSwitch) {
    SetSystemAnsiCodePage(kCodePageWestern);
    EXPECT_EQ(Take(NewUtf8ForMovie("caf\xE9", 5, true)), "caf\xE9");
    EXPECT_EQ(Take(NewUtf8ForMovie("caf\xE9", 6, true)), "caf\xC3\xA9");
    EXPECT_EQ(Take(NewUtf8ForMovie("caf\xC3\xA9", 6, false)), "caf\xC3\xA9");
    EXPECT_EQ(Take(NewUtf8ForMovie(nullptr, 6, false)), "");
    EXPECT_EQ(Take(TextForVersion("caf\xC3\xA9", 5)), "caf\xE9");
    EXPECT_EQ(Take(TextForVersion("caf\xC3\xA9", 6)), "caf\xC3\xA9");
    EXPECT_EQ(TextForVersion(nullptr, 6), nullptr);
    SetSystemAnsiCodePage(kCodePageJapanese);
    EXPECT_EQ(Take(NewUtf8FromEncoding("\x82\xA0", kEncodingSystemCodePage)), "\xE3\x81\x82");
    // With no locale source set, the locale id follows the system code page.
    EXPECT_EQ(Take(NewUtf8FromEncoding("\x82\xA0", kEncodingLocaleCodePage)), "\xE3\x81\x82");
}

TEST(Encodings, StepBackOverContinuationBytes) {
    // The literal is split because 'b' is a hex digit and would be read as part of the \xA9
    // escape.
    const char text[] = "a\xC3\xA9" "b";
    EXPECT_EQ(Utf8StepBack(text + 4, 1, text), text + 3);
    // Steps count characters: from offset 4 to 'b' at 3, then over A9 to the lead byte C3 at 1.
    // Going past the start gives null.
    EXPECT_EQ(Utf8StepBack(text + 4, 2, text), text + 1);
    EXPECT_EQ(Utf8StepBack(text + 4, 3, text), text);
    EXPECT_EQ(Utf8StepBack(text + 4, 4, text), nullptr);
}

TEST(Encodings, WideTextRoutines) {
    EXPECT_EQ(WideStrLen(u"abc"), 3u);
    char16_t copy[4];
    WideCopy(copy, u"xyz");
    EXPECT_EQ(std::u16string(copy), u"xyz");
    EXPECT_LT(WideCompare(u"ab", u"ac"), 0);
    EXPECT_EQ(WideCompare(u"ab", u"ab"), 0);
    EXPECT_GT(WideCompare(u"\xFFFF", u"a"), 0);  // units compare unsigned
    EXPECT_EQ(WideCompareN(u"abX", u"abY", 2), 0);
    EXPECT_EQ(WideCompareNoCaseN(u"\x00C9t\x00C9", u"\x00E9T\x00E9", 3), 0);
    EXPECT_NE(WideCompareNoCaseN(u"ab", u"AC", 2), 0);
    EXPECT_EQ(WideCompareNoCaseN(u"File", u"FILM", 3), 0);
    // Both sigmas meet in one upper unit, so lowering afterwards gives two small ones and not the
    // original text.
    char16_t text[] = u"Stra\x00DF" u"e \x03A3\x03C3 \x0430";
    WideToUpperInPlace(text);
    EXPECT_EQ(std::u16string(text), u"STRA\x00DF" u"E \x03A3\x03A3 \x0410");  // sharp s has no single upper unit
    WideToLowerInPlace(text);
    EXPECT_EQ(std::u16string(text), u"stra\x00DF" u"e \x03C3\x03C3 \x0430");
}

TEST(UnitCase, TablesAreSortedAndMapUnitsWithoutEntriesToThemselves) {
    // Strict order also rules out duplicate units.
    for (unsigned i = 1; i < kUnitUpperPairsCount; ++i) ASSERT_LT(kUnitUpperPairs[i - 1].unit, kUnitUpperPairs[i].unit);
    for (unsigned i = 1; i < kUnitLowerPairsCount; ++i) ASSERT_LT(kUnitLowerPairs[i - 1].unit, kUnitLowerPairs[i].unit);
    // The order loops pass on an empty table, so the size is checked separately.
    EXPECT_GT(kUnitUpperPairsCount, 700u);
    EXPECT_GT(kUnitLowerPairsCount, 700u);
    // Mapping up and back need not return the same unit: 0x03C2 rises to 0x03A3, whose lower form
    // is 0x03C3.
    struct Case {
        char16_t unit, upper, lower;
    } cases[] = {
        {u'a', u'A', u'a'},      {u'Z', u'Z', u'z'},       {0x00E9, 0x00C9, 0x00E9}, {0x00FF, 0x0178, 0x00FF},
        {0x0130, 0x0130, 0x0069}, {0x0131, 0x0049, 0x0131}, {0x03C2, 0x03A3, 0x03C2}, {0x0451, 0x0401, 0x0451},
        {0xFF41, 0xFF21, 0xFF41}, {0x4E00, 0x4E00, 0x4E00}, {u'1', u'1', u'1'},       {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitToUpper(c.unit), c.upper) << std::hex << static_cast<int>(c.unit);
        EXPECT_EQ(UnitToLower(c.unit), c.lower) << std::hex << static_cast<int>(c.unit);
    }
}

// Lookup gives code page numbers, with -1 for an unknown or null name. Latin-1 is answered with
// 1252.
TEST(Encodings, NameTableIgnoresCase) {
    EncodingNameTable names;
    EXPECT_EQ(names.Lookup("UTF-8"), 65001);
    EXPECT_EQ(names.Lookup("Shift_JIS"), 932);
    EXPECT_EQ(names.Lookup("iso-8859-1"), 1252);
    EXPECT_EQ(names.Lookup("klingon"), -1);
    EXPECT_EQ(names.Lookup(nullptr), -1);
}

TEST(Encodings, IsAsciiText) {
    EXPECT_TRUE(IsAsciiText(nullptr));
    EXPECT_TRUE(IsAsciiText("plain"));
    EXPECT_FALSE(IsAsciiText("caf\xE9"));
}

uint32_t JapaneseLocale() { return kCodePageJapanese; }

// The locale's code page comes from the source a higher layer sets, else it is the
// system's; either must be one the platform converts.
TEST(Encodings, LocaleCodePageFollowsItsSource) {
    EXPECT_TRUE(CodePageIsSupported(kCodePageWestern));
    EXPECT_TRUE(CodePageIsSupported(kCodePageJapanese));
    EXPECT_FALSE(CodePageIsSupported(0));
    EXPECT_EQ(LocaleAnsiCodePageForEncodings(), SystemAnsiCodePage());
    SetLocaleCodePageSource(JapaneseLocale);
    EXPECT_EQ(LocaleAnsiCodePageForEncodings(), kCodePageJapanese);
    char* text = NewUtf8FromEncoding("\x82\xa0", kEncodingLocaleCodePage);  // hiragana a
    // Cleared before the assertion, which could otherwise leave the test with the source still
    // set.
    SetLocaleCodePageSource(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\xe3\x81\x82");
    FreeText(text);
    EXPECT_EQ(LocaleAnsiCodePageForEncodings(), SystemAnsiCodePage());
}
