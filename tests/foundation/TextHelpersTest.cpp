/*
 * Checks helpers for zero-terminated text: case folding, copying, searching, prefix matching,
 * comparison and digit conversion. Folding touches ASCII letters alone, and several cases pass
 * null to pin down the result for it. New copies are released with FreeText.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/TextHelpers.h"

TEST(TextHelpers, CaseTablesFoldOnlyAsciiLetters) {
    // Bytes above 127 must come back unchanged, since they can be parts of UTF-8 characters.
    for (int c = 0; c < 256; ++c) {
        int lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        int upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
        EXPECT_EQ(FoldLower(static_cast<uint8_t>(c)), lower) << c;
        EXPECT_EQ(FoldUpper(static_cast<uint8_t>(c)), upper) << c;
    }
}

TEST(TextHelpers, DuplicateAndConcat) {
    EXPECT_EQ(DuplicateText(nullptr), nullptr);
    char* d = DuplicateTextN("abcdef", 3);
    EXPECT_STREQ(d, "abc");
    char* c = ConcatToNewText(d, "xy");
    EXPECT_STREQ(c, "abcxy");
    EXPECT_EQ(ConcatToNewText(nullptr, "x"), nullptr);
    FreeText(d);
    FreeText(c);
}

TEST(TextHelpers, Search) {
    const char* t = "a.b.c";
    EXPECT_EQ(FindChar(t, '.'), t + 1);
    EXPECT_EQ(FindLastChar(t, '.'), t + 3);
    EXPECT_EQ(FindLastChar("", '.'), nullptr);
    EXPECT_EQ(FindChar(t, 'z'), nullptr);
    EXPECT_EQ(FindSubstring(t, "b.c"), t + 2);
    // An empty or null search text matches at the start.
    EXPECT_EQ(FindSubstring(t, ""), t);
    EXPECT_EQ(FindSubstring(t, nullptr), t);
    EXPECT_EQ(FindSubstring(t, "cc"), nullptr);
}

TEST(TextHelpers, Prefixes) {
    const char* hello = "Hello";
    // A match returns the position just after the prefix, so parsing can go on from there; a
    // mismatch returns null.
    EXPECT_EQ(MatchPrefixNoCase(hello, "he"), hello + 2);
    EXPECT_EQ(MatchPrefix(hello, "he"), nullptr);
    EXPECT_EQ(MatchPrefix(hello, "He"), hello + 2);
    EXPECT_EQ(MatchPrefix(nullptr, "a"), nullptr);
    EXPECT_EQ(MatchPrefix(hello, "Hello!"), nullptr);
    const char16_t* wide = u"Kibra:x";
    EXPECT_EQ(MatchPrefixWide(wide, "Kibra:"), wide + 6);
    EXPECT_EQ(MatchPrefixNoCaseWide(wide, "KIBRA"), wide + 5);
    EXPECT_EQ(MatchPrefixWide(wide, "kibra"), nullptr);
}

TEST(TextHelpers, Comparisons) {
    EXPECT_EQ(CompareNoCase("Name", "nAME"), 0);
    // Unfolded, 'a' (97) is above 'B' (66), so the negative result depends on folding.
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    EXPECT_GT(CompareNoCase("abd", "ABC"), 0);
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
    // The difference of the unfolded bytes where it stops.
    EXPECT_EQ(CompareNoCaseN("abX", "aby", 3), 'X' - 'y');
    EXPECT_TRUE(TextEquals("Ab", "aB", false));
    EXPECT_FALSE(TextEquals("Ab", "aB", true));
    // Null equals nothing, not even another null.
    EXPECT_FALSE(TextEquals(nullptr, nullptr, true));
    EXPECT_FALSE(TextEqualsNoCase("a", nullptr));
}

TEST(TextHelpers, DecimalAndHexDigits) {
    EXPECT_EQ(ParseDecimalInt("-42x"), -42);
    EXPECT_EQ(ParseDecimalInt("x"), 0);
    // The value is 2^32 + 1, of which the low 32 bits remain.
    EXPECT_EQ(ParseDecimalInt("4294967297"), 1);  // wraps
    EXPECT_EQ(ParseDecimalIntWide(u"123"), 123);
    // Only the low four bits count, so 1B gives the digit for B.
    EXPECT_EQ(HexDigitChar(0x1B), 'B');
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('G'), -1);
}
