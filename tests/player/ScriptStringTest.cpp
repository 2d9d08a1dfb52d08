/*
 * Checks script strings and the builder of UTF-16 text: how text is decoded, appended, compared,
 * cut and copied out again, and what happens at the length cap. The fixture gives each test its
 * own collector and out-of-memory flag, tied together in the host that most string calls take.
 * Text enters as version 6, read as UTF-8, or as version 5, read by the system code page, and
 * several results depend on which of the two kinds a string is. The code page is set by a global
 * call and outlives a test, so the fixture sets it back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/GarbageCollector.h"
#include "foundation/TextHelpers.h"
#include "player/OutOfMemory.h"
#include "player/ScriptString.h"
#include "system/CodePage.h"

namespace {

class ScriptStringTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so the Japanese page of one test cannot change how the
    // next one decodes its legacy bytes.
    void TearDown() override { SetSystemAnsiCodePage(kCodePageWestern); }

    ScriptStringRef Normal(const char* utf8) { return ScriptStringRef::FromText(host, utf8, 6); }
    ScriptStringRef Legacy(const char* bytes) { return ScriptStringRef::FromText(host, bytes, 5); }
    // Units flattens a linked string, so checks of the linked state must come before this call on
    // the same string.
    std::u16string UnitsOf(ScriptStringRef s) { return std::u16string(s.Units(host), s.Length()); }

    GarbageCollector gc;
    OutOfMemoryFlag outOfMemory;
    // Keeps the addresses of the two members above; being declared after them, it is destroyed
    // before them.
    ScriptStringHost host{&gc, &outOfMemory};
};

}  // namespace

// An append copies no earlier text: "abc" owns only "c" and points to "ab" as its prefix. The
// checks on Prefix and OwnUnits stand before the first UnitsOf(abc), because that call joins the
// text and makes the string flat.
TEST_F(ScriptStringTest, AppendingLinksAndFlatteningJoins) {
    ScriptStringRef a = Normal("a");
    ScriptStringRef ab = a.Append(host, Normal("b"));
    ScriptStringRef abc = ab.Append(host, Normal("c"));
    ASSERT_EQ(abc.Length(), 3u);
    EXPECT_FALSE(abc.Get()->IsFlat());
    EXPECT_EQ(abc.Get()->Prefix(), ab.Get());
    EXPECT_EQ(std::u16string(abc.Get()->OwnUnits()), u"c");  // only its own unit so far
    EXPECT_EQ(std::u16string(ab.Get()->OwnUnits()), u"b");
    EXPECT_EQ(UnitsOf(abc), u"abc");
    EXPECT_TRUE(abc.Get()->IsFlat());
    EXPECT_EQ(UnitsOf(ab), u"ab");
    EXPECT_EQ(UnitsOf(a), u"a");  // sources never change
    // With an empty operand no string is made: the other operand itself comes back, hence the
    // comparison of pointers.
    EXPECT_EQ(a.Append(host, ScriptStringRef(host.EmptyString())).Get(), a.Get());
    EXPECT_EQ(ScriptStringRef(host.EmptyString()).Append(host, a).Get(), a.Get());
}

// The sign for an empty operand is a case of its own: empty against "a" gives 1 and the reverse
// gives -1, while "ab" against "ac" is negative. A null reference equals the empty string, yet "a"
// against null gives 1, not the -1 it gives against empty.
TEST_F(ScriptStringTest, CompareOrdersEmptyFirstAndUnitsUnsigned) {
    ScriptStringRef empty(host.EmptyString());
    ScriptStringRef a = Normal("a");
    EXPECT_EQ(empty.Compare(host, a), 1);
    EXPECT_EQ(a.Compare(host, empty), -1);
    EXPECT_EQ(empty.Compare(host, ScriptStringRef()), 0);
    EXPECT_EQ(a.Compare(host, ScriptStringRef()), 1);
    EXPECT_LT(Normal("ab").Compare(host, Normal("ac")), 0);
    // These bytes decode to the unit 0xFFFF, which would be -1 as a signed 16-bit number and sort
    // before "z".
    EXPECT_GT(Normal("\xEF\xBF\xBF").Compare(host, Normal("z")), 0);
    EXPECT_TRUE(Normal("same").Equals(host, Normal("same")));
    EXPECT_TRUE(Normal("ab").Append(host, Normal("c")).Equals(host, Normal("abc")));
}

// Both strings hold the single unit 0x00E9, yet they differ because one is legacy and the other is
// not. Equal units are enough only within one kind or when the text is ASCII.
TEST_F(ScriptStringTest, LegacyAndNormalStringsAreEqualOnlyWhenAscii) {
    SetSystemAnsiCodePage(kCodePageWestern);
    ScriptStringRef legacy = Legacy("\xE9");
    ScriptStringRef normal = Normal("\xC3\xA9");
    EXPECT_TRUE(legacy.Get()->IsLegacy());
    EXPECT_EQ(UnitsOf(legacy), u"\x00E9");
    EXPECT_EQ(UnitsOf(normal), u"\x00E9");
    EXPECT_FALSE(legacy.Equals(host, normal));
    EXPECT_FALSE(normal.Equals(host, legacy));
    EXPECT_TRUE(Legacy("abc").Equals(host, Normal("abc")));
    EXPECT_TRUE(Legacy("\xE9").Equals(host, Legacy("\xE9")));
}

TEST_F(ScriptStringTest, LegacyUnitsJoinLeadBytesAndComeBackAsBytes) {
    SetSystemAnsiCodePage(kCodePageJapanese);
    // Under this code page 0x93 is a lead byte, so it joins with 0xFA into the one unit 0x93FA,
    // the two bytes side by side and not a Unicode value. The literal is split because "b" would
    // otherwise be read as another hex digit.
    ScriptStringRef s = Legacy("a\x93\xFA" "b");
    EXPECT_EQ(UnitsOf(s), std::u16string(u"a\x93FA" u"b"));
    // The copy belongs to the caller, who frees it with FreeText. A legacy string gives its bytes
    // back, a normal one UTF-8.
    char* bytes = s.Get()->NewTextCopy();
    EXPECT_STREQ(bytes, "a\x93\xFA" "b");
    FreeText(bytes);
    ScriptStringRef n = Normal("caf\xC3\xA9");
    char* utf8 = n.Get()->NewTextCopy();
    EXPECT_STREQ(utf8, "caf\xC3\xA9");
    FreeText(utf8);
    utf8 = n.Get()->NewUtf8Copy();
    EXPECT_STREQ(utf8, "caf\xC3\xA9");
    FreeText(utf8);
    // Callers must expect null here, not a pointer to an empty text.
    EXPECT_EQ(ScriptStringRef(host.EmptyString()).Get()->NewTextCopy(), nullptr);
}

TEST_F(ScriptStringTest, FromTextDecodesAndEmptyTextsAllocateNothing) {
    EXPECT_EQ(ScriptStringRef::FromText(host, "", 6).Get(), host.EmptyString());
    EXPECT_EQ(ScriptStringRef::FromText(host, nullptr, 6).Get(), host.EmptyString());
    EXPECT_EQ(ScriptStringRef::FromUtf16(host, u"", 6).Get(), host.EmptyString());
    EXPECT_EQ(UnitsOf(Normal("x\xE2\x82\xAC")), u"x\x20AC");
    EXPECT_EQ(UnitsOf(Normal("ab\xC3")), u"ab");  // the cut sequence's NUL is dropped
    // 300 one-byte letters and one two-byte letter make 302 bytes but 301 units, with 0xE9 at
    // index 300.
    std::string longText(300, 'q');
    longText += "\xC3\xA9";
    ScriptStringRef big = Normal(longText.c_str());
    EXPECT_EQ(big.Length(), 301u);
    EXPECT_EQ(big.Units(host)[300], 0xE9);
    // The count of 3 cuts the source short, and version 5 makes the result legacy although it came
    // from UTF-16.
    ScriptStringRef wide = ScriptStringRef::FromUtf16N(host, u"hello", 3, 5);
    EXPECT_EQ(UnitsOf(wide), u"hel");
    EXPECT_TRUE(wide.Get()->IsLegacy());
    EXPECT_FALSE(outOfMemory.IsRaised());
}

// The end is exclusive, and -1 means the end of the text. A negative start counts as 0 and an end
// past the text is cut to it, so 3..99 gives "lo"; a start at or beyond the end gives the empty
// string, without swapping the two.
TEST_F(ScriptStringTest, SubstringBounds) {
    ScriptStringRef hello = Normal("hello");
    struct Case {
        int32_t start, end;
        const char16_t* expected;
    } cases[] = {{2, -1, u"llo"}, {5, 7, u""}, {0, 5, u"hello"}, {1, 3, u"el"}, {3, 3, u""},
                 {4, 2, u""},     {-2, 2, u"he"}, {3, 99, u"lo"}};
    for (const Case& c : cases) {
        ScriptStringRef sub = hello.Substring(host, c.start, c.end);
        EXPECT_EQ(UnitsOf(sub), c.expected) << c.start << ".." << c.end;
        // Equal text is not enough: an empty result must be the host's shared empty string.
        if (!c.expected[0]) {
            EXPECT_EQ(sub.Get(), host.EmptyString());
        }
    }
}

// Past the end a normal string gives NaN and a legacy one 0, from the index equal to the length
// onwards. A negative index gives NaN for both.
TEST_F(ScriptStringTest, CharCodeAtOutsideTheText) {
    ScriptStringRef normal = Normal("abc");
    ScriptStringRef legacy = Legacy("abc");
    EXPECT_EQ(normal.CharCodeAt(host, 1), 'b');
    EXPECT_TRUE(std::isnan(normal.CharCodeAt(host, 10)));
    EXPECT_EQ(legacy.CharCodeAt(host, 10), 0);
    EXPECT_EQ(legacy.CharCodeAt(host, 3), 0);
    EXPECT_TRUE(std::isnan(normal.CharCodeAt(host, -1)));
    EXPECT_TRUE(std::isnan(legacy.CharCodeAt(host, -1)));
}

TEST_F(ScriptStringTest, IndexOfUnitIgnoresAMatchOnTheLastUnit) {
    EXPECT_EQ(Normal("a.b").IndexOfUnit(host, u'.', 0), 1);
    EXPECT_EQ(Normal("ab.").IndexOfUnit(host, u'.', 0), -1);
    // The match is at index 3 and the search began at 2, so the result is 3 - 2 = 1.
    EXPECT_EQ(Normal("a.b.c").IndexOfUnit(host, u'.', 2), 1);  // offset from start
    EXPECT_EQ(Normal("a.b").IndexOfUnit(host, u'.', 5), -1);
    EXPECT_EQ(Normal("a.b").IndexOfUnit(host, u'.', -1), -1);
}

// Conversion goes unit by unit and keeps the length: 0x00DF stays as it is in upper case. The
// result is a new string of the same kind, legacy or normal, and the source is left unchanged.
TEST_F(ScriptStringTest, CaseConversion) {
    ScriptStringRef mixed = Normal("Stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(UnitsOf(mixed.ToUpperCase(host)), u"STRA\x00DF" u"E \x00C9T\x00C9");
    EXPECT_EQ(UnitsOf(mixed.ToLowerCase(host)), u"stra\x00DF" u"e \x00E9t\x00E9");
    EXPECT_EQ(UnitsOf(mixed), u"Stra\x00DF" u"e \x00E9t\x00E9");
    ScriptStringRef empty(host.EmptyString());
    EXPECT_EQ(empty.ToUpperCase(host).Get(), host.EmptyString());
    ScriptStringRef legacy = Legacy("Ab");
    EXPECT_TRUE(legacy.ToLowerCase(host).Get()->IsLegacy());
}

TEST_F(ScriptStringTest, SharesPrefixAndRegionEquals) {
    ScriptStringRef s = Normal("onEnterFrame");
    EXPECT_TRUE(s.SharesPrefixWith(host, "onEnter"));
    EXPECT_TRUE(s.SharesPrefixWith(host, "onEnterFrameAndMore"));  // up to the shorter end
    EXPECT_FALSE(s.SharesPrefixWith(host, "onExit"));
    EXPECT_FALSE(Normal("\xC3\xA9").SharesPrefixWith(host, "\xE9"));  // bytes are signed
    // Units 2 to 6 spell "Enter"; the end, 7, is exclusive. The region must match the whole other
    // string, so "Enters" fails on length.
    EXPECT_TRUE(s.RegionEquals(host, 2, 7, Normal("Enter")));
    EXPECT_FALSE(s.RegionEquals(host, 2, 7, Normal("Enters")));
    EXPECT_FALSE(s.RegionEquals(host, 2, 7, Normal("enter")));
    EXPECT_TRUE(s.RegionEquals(host, 3, 3, ScriptStringRef(host.EmptyString())));
    // A region wholly past the 12 units is empty, so it equals the empty string.
    EXPECT_TRUE(s.RegionEquals(host, 50, 60, ScriptStringRef(host.EmptyString())));
    EXPECT_TRUE(Legacy("xabc").RegionEquals(host, 1, 4, Normal("abc")));
    EXPECT_FALSE(Legacy("x\xE9").RegionEquals(host, 1, 2, Normal("\xC3\xA9")));
}

TEST(Utf16Builder, GrowsByDoubling) {
    Utf16Builder b(4);
    for (char16_t c = u'a'; c < u'a' + 3; ++c) EXPECT_TRUE(b.AppendUnit(c));
    EXPECT_EQ(b.Capacity(), 4u);
    // Growth comes one unit early, at 3 + 1 = 4, which leaves room for a zero after the text.
    b.AppendUnit(u'd');  // length + 1 reaches the capacity
    EXPECT_EQ(b.Capacity(), 8u);
    // 4 + 6 units do not fit in 8, so the capacity becomes 2 * 8 + 6 = 22.
    b.AppendUnits(u"efghij", 6);
    EXPECT_EQ(b.Capacity(), 22u);  // twice plus the count
    EXPECT_EQ(std::u16string(b.Units(), b.Length()), u"abcdefghij");
    EXPECT_EQ(b.Units()[b.Length()], 0);  // zero-filled past the text
}

TEST_F(ScriptStringTest, BuilderAppendsJoinedStrings) {
    Utf16Builder b(2);
    ScriptStringRef s = Normal("ab").Append(host, Normal("cd"));
    // The string is still linked and owns only "cd", so the builder has to take in the prefix as
    // well.
    EXPECT_TRUE(b.AppendString(s.Get()));
    EXPECT_EQ(std::u16string(b.Units(), b.Length()), u"abcd");
}

// Every way to a string longer than the cap fails as an allocation does: the empty
// string, with the flag raised.
TEST_F(ScriptStringTest, NoStringPassesTheLengthCap) {
    const uint32_t half = ScriptString::kMaxLength / 2;
    std::u16string units(half, u'a');
    ScriptStringRef halfString = ScriptStringRef::FromUtf16N(host, units.data(), half, 6);
    ASSERT_EQ(halfString.Length(), half);
    // Reaching the cap exactly is allowed; only the next unit fails.
    ScriptStringRef whole = halfString.Append(host, halfString);
    ASSERT_EQ(whole.Length(), ScriptString::kMaxLength);
    EXPECT_FALSE(outOfMemory.IsRaised());

    ScriptStringRef longer = whole.Append(host, Normal("b"));
    EXPECT_TRUE(outOfMemory.IsRaised());
    EXPECT_EQ(longer.Get(), host.EmptyString());
    outOfMemory.Clear();
    const char16_t* all = whole.Units(host);
    // These factories get no host, so they report the refusal by returning null instead of the
    // empty string.
    EXPECT_EQ(ScriptString::NewJoined(&gc, all, ScriptString::kMaxLength, u"b", 1, false), nullptr);
    EXPECT_EQ(ScriptString::New(&gc, all, ScriptString::kMaxLength + 1, false), nullptr);
    EXPECT_EQ(ScriptString::NewAscii(&gc, "", ScriptString::kMaxLength + 1, false), nullptr);
    EXPECT_EQ(ScriptString::NewAppended(&gc, whole.Get(), Normal("b").Get()), nullptr);
}

TEST(Utf16Builder, RefusesTextPastTheLengthCap) {
    Utf16Builder b(4);
    // Refused before a unit is read: the source holds only two.
    EXPECT_FALSE(b.AppendUnits(u"ab", ScriptString::kMaxLength + 1));
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(b.Capacity(), 4u);
    EXPECT_TRUE(b.AppendUnits(u"ab", 2));
    // The 2 units already held count too: 2 + kMaxLength - 1 is one past the cap. A refused append
    // leaves the text as it was.
    EXPECT_FALSE(b.AppendUnits(u"ab", ScriptString::kMaxLength - 1));
    EXPECT_EQ(std::u16string(b.Units(), b.Length()), u"ab");
}
