/*
 * Checks the decision whether a line may break between two adjacent characters, from the top-level
 * function down to the character sets it rests on. A file version selects a rule; the Unicode
 * rules then look at whether the characters are Western and at the language code, and turn to the
 * sets when a non-Western character is involved. The code-page rule depends on the system code
 * page, which is state shared by the whole process, so its tests use a fixture that restores it.
 */
#include "text/LineBreak.h"

#include <gtest/gtest.h>

#include "system/CodePage.h"

namespace {

// The question is whether a line may end after a and the next begin with b; a b of 0 stands for
// the end of the text.
struct BreakCase {
    const char* what;
    BreakRule rule;
    uint16_t a;
    uint16_t b;
    // With code 0 the sets are not used: two ideographs stay together, and a break is allowed
    // after a hyphen but not before a space.
    uint8_t language;
    bool doubleByte;
    bool allowed;
};

constexpr uint16_t kIdeographicFullStop = 0x3002;
constexpr uint16_t kHiragana = 0x3042;
constexpr uint16_t kKanji = 0x4E00;

// Two Western characters follow the simple rule, which keeps words whole; a non-Western one on
// either side brings in the sets. So 'a' and 'b' stay together, while '5' and an ideograph may
// part. The legacy and current rules differ in the hyphen rows: only the legacy rule allows a
// break between 'a' and '-'.
const BreakCase kUnicodeCases[] = {
    {"after a space", BreakRule::Current, ' ', 'a', 1, false, true},
    {"inside a word", BreakRule::Current, 'a', 'b', 1, false, false},
    {"after a hyphen", BreakRule::Current, '-', 'b', 1, false, true},
    {"before a hyphen, current rule", BreakRule::Current, 'a', '-', 1, false, false},
    {"before a hyphen, legacy rule", BreakRule::Legacy, 'a', '-', 1, false, true},
    {"before a space", BreakRule::Current, 'a', ' ', 1, false, true},
    {"before the end", BreakRule::Current, 'a', 0, 1, false, false},
    {"language 0 never before a space", BreakRule::Current, 'a', ' ', 0, false, false},
    {"language 0 between ideographs", BreakRule::Current, kKanji, kKanji, 0, false, false},
    {"language 0 after a hyphen", BreakRule::Legacy, '-', kKanji, 0, false, true},
    {"between ideographs", BreakRule::Current, kKanji, kKanji, 2, false, true},
    {"ideographic full stop never begins a line", BreakRule::Current, kKanji, kIdeographicFullStop, 2, false,
     false},
    {"after an ideographic full stop", BreakRule::Current, kIdeographicFullStop, kKanji, 2, false, true},
    {"dollar before a digit among Western text", BreakRule::Current, '$', '1', 2, false, false},
    {"dollar before a digit, non-Western rule", BreakRule::Current, kKanji, '$', 2, false, true},
    {"dollar then digit, non-Western neighbour", BreakRule::Current, 0xFF04, '1', 2, false, false},
    {"digit then per-cent sign", BreakRule::Current, '5', 0xFF05, 2, false, false},
    {"digit then ideograph", BreakRule::Current, '5', kKanji, 2, false, true},
    {"ideograph then digit", BreakRule::Current, kKanji, '5', 2, false, true},
    {"opening bracket never ends a line", BreakRule::Current, 0x300C, kKanji, 2, false, false},
    {"small kana never begins a line", BreakRule::Legacy, kKanji, 0x3063, 2, false, false},
    {"hiragana pair", BreakRule::Legacy, kHiragana, kHiragana, 2, false, true},
    {"Cyrillic is Western", BreakRule::Current, 0x0430, 0x0431, 2, false, false},
    {"Hebrew is Western", BreakRule::Current, 0x05D0, 0x05D1, 2, false, false},
    {"Armenian is Western", BreakRule::Current, 0x0531, 0x0532, 2, false, false},
    {"Arabic is not Western", BreakRule::Current, 0x0627, 0x0628, 2, false, true},
    {"mathematical operators are Western", BreakRule::Current, 0x2200, 0x2201, 2, false, false},
};

TEST(LineBreak, UnicodeRulesByCase) {
    for (const BreakCase& c : kUnicodeCases) {
        EXPECT_EQ(BreakAllowed(c.rule, c.a, c.b, c.language, c.doubleByte), c.allowed) << c.what;
    }
}

// The set rule itself, as applied where a non-Western character decides the rule.
TEST(LineBreak, SetRuleKeepsPrefixesAndPostfixesWithDigits) {
    // A prefix such as the dollar sign holds the digit after it, and a digit holds the postfix
    // after it.
    EXPECT_FALSE(BreakAllowedUnicode('$', '1'));
    EXPECT_FALSE(BreakAllowedUnicode('1', '%'));
    EXPECT_FALSE(BreakAllowedUnicode('(', 'a'));
    EXPECT_FALSE(BreakAllowedUnicode('a', kIdeographicFullStop));
    // The sets know nothing of words, so a letter and a digit may be parted here. BreakAllowed
    // must therefore not apply this rule to two Western characters.
    EXPECT_TRUE(BreakAllowedUnicode('a', '1'));
    EXPECT_TRUE(BreakAllowedUnicode('1', 'a'));
    EXPECT_TRUE(BreakAllowedUnicode('1', '2')) << "only the postfix set holds a digit to what follows";
}

// The changes fall between versions 5 and 6 and between 7 and 8; both sides of each are tested.
TEST(LineBreak, RuleByFileVersion) {
    EXPECT_EQ(BreakRuleForVersion(5), BreakRule::CodePage);
    EXPECT_EQ(BreakRuleForVersion(6), BreakRule::Legacy);
    EXPECT_EQ(BreakRuleForVersion(7), BreakRule::Legacy);
    EXPECT_EQ(BreakRuleForVersion(8), BreakRule::Current);
    EXPECT_EQ(BreakRuleForVersion(10), BreakRule::Current);
}

TEST(LineBreak, WesternRangesHaveExactEdges) {
    // The values are the last inside and the first outside of each range: up to 0x4FF, from 0x530
    // to 0x5FF, and from 0x1E00 to 0x22FF.
    const struct {
        uint16_t c;
        bool western;
    } cases[] = {{0x4FF, true},   {0x500, false},  {0x52F, false}, {0x530, true},  {0x5FF, true},
                 {0x600, false},  {0x1DFF, false}, {0x1E00, true}, {0x22FF, true}, {0x2300, false}};
    for (const auto& c : cases) EXPECT_EQ(IsWesternChar(c.c), c.western) << std::hex << c.c;
}

// The sets hold exactly their listed members: both neighbours of each end test false.
TEST(LineBreak, UnicodeSetMembership) {
    // Some of the outside values belong to another set: 0x24 is a prefix and 0x25 a postfix, and
    // each is tested as absent from the other's set. The same goes for 0x20A7, a postfix that must
    // not count as a prefix.
    const struct {
        BreakSet set;
        uint16_t in;
        uint16_t out;
    } cases[] = {
        {BreakSet::MustNotEnd, 0x0028, 0x0029},   {BreakSet::MustNotEnd, 0xFF62, 0xFF63},
        {BreakSet::MustNotBegin, 0x0021, 0x0020}, {BreakSet::MustNotBegin, 0xFF9F, 0xFFA0},
        {BreakSet::MustNotBegin, 0x00A0, 0x00A1}, {BreakSet::Prefix, 0x0024, 0x0025},
        {BreakSet::Prefix, 0xFFE6, 0xFFE7},       {BreakSet::Prefix, 0x20AF, 0x20A7},
        {BreakSet::Postfix, 0x0025, 0x0024},      {BreakSet::Postfix, 0x20A7, 0x20A8},
        {BreakSet::Postfix, 0xFFE0, 0xFFE1},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(InUnicodeSet(c.set, c.in)) << std::hex << c.in;
        EXPECT_FALSE(InUnicodeSet(c.set, c.out)) << std::hex << c.out;
    }
}

// The compact double-byte strings: single bytes, lead switches and ranges with both ends.
TEST(LineBreak, DoubleByteSetMembership) {
    // A value above 0xFF is a lead byte followed by a trail byte, and both must match. 0x8165 is a
    // member but 0x65 alone is not, and 0x8396 is a member but 0x8296, with the same trail byte
    // under another lead, is not. For ranges both ends are inside: 0x8141 and 0x814B belong,
    // 0x814C does not.
    const struct {
        BreakSet set;
        uint16_t c;
        bool in;
    } cases[] = {
        {BreakSet::MustNotEnd, 0x24, true},     {BreakSet::MustNotEnd, 0xA2, true},
        {BreakSet::MustNotEnd, 0x8165, true},   {BreakSet::MustNotEnd, 0x8166, false},
        {BreakSet::MustNotEnd, 0x0065, false},  {BreakSet::MustNotBegin, 0xA3, true},
        {BreakSet::MustNotBegin, 0xB0, true},   {BreakSet::MustNotBegin, 0xB1, false},
        {BreakSet::MustNotBegin, 0x8141, true}, {BreakSet::MustNotBegin, 0x814B, true},
        {BreakSet::MustNotBegin, 0x814C, false}, {BreakSet::MustNotBegin, 0x82EC, true},
        {BreakSet::MustNotBegin, 0x8396, true}, {BreakSet::MustNotBegin, 0x8296, false},
        {BreakSet::Prefix, 0x81E5, true},       {BreakSet::Prefix, 0x81E8, true},
        {BreakSet::Prefix, 0x81E9, false},      {BreakSet::Postfix, 0x87B5, true},
        {BreakSet::Postfix, 0x87B6, false},     {BreakSet::Postfix, 0x87BD, true},
        {BreakSet::Postfix, 0x818B, true},      {BreakSet::Postfix, 0x8193, true},
    };
    for (const auto& c : cases) EXPECT_EQ(InDoubleByteSet(c.set, c.c), c.in) << std::hex << c.c;
}

// The tests change the code page of the whole process, so it has to be put back or later tests
// would depend on the order in which they run.
class CodePageBreak : public testing::Test {
protected:
    // GoogleTest calls this even after a failed assertion, so the code page is restored in that
    // case too.
    void TearDown() override { SetSystemAnsiCodePage(saved); }
    // Read when the fixture is constructed, which happens anew for each test and before its body
    // changes the setting.
    uint32_t saved = SystemAnsiCodePage();
};

TEST_F(CodePageBreak, SingleByteCodePageBreaksOnlyAfterSpaceOrHyphen) {
    SetSystemAnsiCodePage(kCodePageWestern);
    EXPECT_TRUE(BreakAllowedCodePage(' ', 'a', true));
    EXPECT_TRUE(BreakAllowedCodePage('-', 'a', true));
    // Unlike the Unicode rule for a non-zero language, this one allows no break before a space.
    EXPECT_FALSE(BreakAllowedCodePage('a', ' ', true));
    // The double-byte flag has no effect while the code page is a single-byte one, so a pair that
    // could part under the Japanese code page stays together.
    EXPECT_FALSE(BreakAllowedCodePage(0x82A0, 0x82A0, true));
}

TEST_F(CodePageBreak, DoubleByteSetsThroughTheCodePage) {
    SetSystemAnsiCodePage(kCodePageJapanese);
    // Two hiragana: a break between them; the ideographic full stop (0x8142) never begins.
    EXPECT_TRUE(BreakAllowedCodePage(0x82A0, 0x82A2, true));
    // The first character is the same as in the check above; the full stop after it is what
    // forbids the break.
    EXPECT_FALSE(BreakAllowedCodePage(0x82A0, 0x8142, true));
    // Without the double-byte flag, or with both below 0x80, the simple rule.
    EXPECT_FALSE(BreakAllowedCodePage(0x82A0, 0x82A2, false));
    EXPECT_FALSE(BreakAllowedCodePage('a', 'b', true));
    // The yen-like prefix before a digit stays together; a digit and the per-mille do too.
    EXPECT_FALSE(BreakAllowedCodePage(0x818F, '1', true));
    EXPECT_FALSE(BreakAllowedCodePage('1', 0x8193, true));
    // The digit is held to a postfix such as 0x8193, not to an ordinary hiragana, so here the
    // break is allowed.
    EXPECT_TRUE(BreakAllowedCodePage('1', 0x82A0, true));
}

}  // namespace
