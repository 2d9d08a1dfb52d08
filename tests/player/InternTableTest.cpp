/*
 * Exercises the table that gives equal script texts one shared string, handed out as a tagged
 * 32-bit value. The fixture builds it on a bare garbage collector and string host, without a
 * player. The table does not keep its strings alive: a test that collects, or compares values
 * later, first registers their array as a root range. Dropped strings leave deleted slots, which
 * count towards the load until an insertion reuses them or a rehash clears them. The host's script
 * version also matters, since text from before version 6 makes legacy strings, which share entries
 * with newer ones only when the text is ASCII.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "foundation/GarbageCollector.h"
#include "player/InternTable.h"
#include "player/OutOfMemory.h"
#include "system/CodePage.h"

namespace {

// The member order matters: the host takes the addresses of the collector and the flag, and the
// table takes the host, so each is built before its user and destroyed after it.
class InternTableTest : public ::testing::Test {
protected:
    // The returned pointer is not registered as a root, so it must not be relied on after
    // CollectExactly.
    ScriptString* Intern(const char* utf8) { return InternTable::StringOf(table.InternText(utf8, 6)); }
    std::u16string UnitsOf(ScriptString* s) { return std::u16string(s->GetUnits(), s->Length()); }

    // Collects with only the root ranges as roots, so that dropped strings die.
    void CollectExactly() {
        // A stale pointer left on the stack could keep a dropped string alive and make the counts
        // vary. Scanning is turned on again afterwards because tests hold strings in plain locals.
        gc.SetStackScanning(false);
        gc.Collect();
        gc.SetStackScanning(true);
    }

    GarbageCollector gc;
    OutOfMemoryFlag outOfMemory;
    ScriptStringHost host{&gc, &outOfMemory};
    InternTable table{host};
};

// Interns in a frame of its own and hands back only a weak cell.
__attribute__((noinline)) WeakCell* InternAndForget(GarbageCollector& gc, InternTable& table, const char* text) {
    // The weak cell lets the caller see whether the string died without keeping it alive.
    return gc.GetWeakCell(InternTable::StringOf(table.InternText(text, 6)));
}

}  // namespace

TEST_F(InternTableTest, SameTextSameString) {
    uint32_t first = table.InternText("onLoad", 6);
    // The low three bits of a value are its tag, so StringOf must be used to get the pointer.
    EXPECT_EQ(first & 7, InternTable::kInternedTag);
    EXPECT_EQ(table.InternText("onLoad", 6), first);
    EXPECT_EQ(table.InternUnits(u"onLoad"), first);
    // This string is made outside the table; interning it must find the existing entry by its
    // text, not by its address.
    ScriptStringRef made = ScriptStringRef::FromText(host, "onLoad", 6);
    EXPECT_EQ(table.InternString(made.Get()), first);
    EXPECT_NE(table.InternText("onload", 6), first);  // the table itself is case-sensitive
}

TEST_F(InternTableTest, AStringNobodyHoldsIsDroppedByACollection) {
    uint32_t liveBefore = table.LiveCount();
    WeakCell* cell = InternAndForget(gc, table, "transient");
    ASSERT_NE(cell, nullptr);
    // The cell itself needs a root here, because CollectExactly ignores the local variable that
    // points to it.
    RootRange cellRoot(&gc, &cell, sizeof cell);
    EXPECT_EQ(table.LiveCount(), liveBefore + 1);
    CollectExactly();
    EXPECT_EQ(cell->Get(), nullptr);
    EXPECT_EQ(table.LiveCount(), liveBefore);
    // The slot is marked deleted rather than empty, so it still counts towards the load.
    EXPECT_EQ(table.DeletedCount(), 1u);
    ScriptString* again = Intern("transient");
    EXPECT_EQ(UnitsOf(again), u"transient");
    EXPECT_EQ(table.DeletedCount(), 0u);  // the new entry took the deleted slot
}

TEST_F(InternTableTest, HeldStringsSurviveCollection) {
    uint32_t held[2] = {table.InternText("kept", 6), table.InternText("Kept", 6)};
    // The range covers tagged values, not bare pointers, and the collector must still recognise
    // them as references.
    RootRange roots(&gc, held, sizeof held);
    CollectExactly();
    EXPECT_EQ(table.InternText("kept", 6), held[0]);
    EXPECT_EQ(table.InternText("Kept", 6), held[1]);
    // "Kept" holds its lowercase form, which was "kept" all along.
    EXPECT_EQ(InternTable::StringOf(held[1])->LowercaseLink(), InternTable::StringOf(held[0]));
}

TEST_F(InternTableTest, IntegersAreCachedByTheStrictReader) {
    struct Case {
        const char* text;
        bool cached;
        // "012" caches 12, so a cached integer does not prove that the text is that number's usual
        // spelling. "1e2" is a number to a script but is not cached, because the reader accepts an
        // optional minus sign and digits here, with no exponent.
        int32_t value;
    } cases[] = {{"12", true, 12}, {"012", true, 12}, {"-7", true, -7}, {"1e2", false, 0}, {"12a", false, 0}, {"x", false, 0}};
    for (const Case& c : cases) {
        ScriptString* s = Intern(c.text);
        if (c.cached) {
            ASSERT_NE(s->CachedInteger(), nullptr) << c.text;
            EXPECT_EQ(*s->CachedInteger(), c.value) << c.text;
        } else {
            EXPECT_EQ(s->CachedInteger(), nullptr) << c.text;
        }
    }
}

TEST_F(InternTableTest, LowercaseLinks) {
    ScriptString* upper = Intern("Name");
    ScriptString* lower = Intern("name");
    EXPECT_EQ(upper->LowercaseLink(), lower);
    // A string already in lowercase links to itself, so two names can be compared without regard
    // to case by comparing their links.
    EXPECT_EQ(lower->LowercaseLink(), lower);
    ScriptString* shout = Intern("NAME");
    EXPECT_EQ(shout->LowercaseLink(), lower);
    // Non-ASCII text links through the unit case map.
    ScriptString* accented = Intern("\xC3\x89T\xC3\x89");
    // The accented capitals must fold too: mapping only A to Z would change the middle letter
    // alone and miss this entry.
    ScriptString* accentedLower = Intern("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(accented->LowercaseLink(), accentedLower);
    EXPECT_EQ(accentedLower->LowercaseLink(), accentedLower);
    // A lowercase form made first by the link is found later by interning.
    ScriptString* mixed = Intern("MiXeD");
    // Interning one mixed-case name can therefore add two entries, which is why the tests that
    // count entries use lowercase names.
    EXPECT_EQ(Intern("mixed"), mixed->LowercaseLink());
}

TEST_F(InternTableTest, EmptyTextGivesThePresetValueWithoutTouchingTheTable) {
    uint32_t live = table.LiveCount();
    // Empty and null text share the value of the host's own empty string, which takes no slot and
    // so is absent from LiveCount.
    EXPECT_EQ(table.InternText("", 6), table.EmptyValue());
    EXPECT_EQ(table.InternUnits(u""), table.EmptyValue());
    EXPECT_EQ(table.InternText(nullptr, 6), table.EmptyValue());
    EXPECT_EQ(table.InternString(host.EmptyString()), table.EmptyValue());
    EXPECT_EQ(InternTable::StringOf(table.EmptyValue()), host.EmptyString());
    EXPECT_EQ(table.LiveCount(), live);
}

TEST_F(InternTableTest, OldMoviesGetLegacyStringsThatMatchOnlyAscii) {
    // The code page gives byte E9 the meaning of an accented e, the letter that version 6 text
    // spells as the bytes C3 A9.
    SetSystemAnsiCodePage(kCodePageWestern);
    host.SetScriptVersion(6);
    uint32_t ascii = table.InternText("abc", 6);
    uint32_t accented = table.InternText("\xC3\xA9", 6);
    host.SetScriptVersion(5);
    // An ASCII text made under version 6 is found again under version 5, so names stay shared
    // between movies of different versions.
    EXPECT_EQ(table.InternText("abc", 5), ascii);
    uint32_t legacy = table.InternText("\xE9", 5);
    // The letter is the same but the kinds differ, so the two need separate entries.
    EXPECT_NE(legacy, accented);
    EXPECT_TRUE(InternTable::StringOf(legacy)->IsLegacy());
    EXPECT_EQ(table.InternText("\xE9"), legacy);  // the running version's form
    host.SetScriptVersion(6);
    EXPECT_EQ(table.InternText("\xC3\xA9"), accented);
}

TEST_F(InternTableTest, GrowsWhenMoreThanHalfTheSlotsLive) {
    static uint32_t held[1000];
    RootRange roots(&gc, held, sizeof held);
    // Lowercase names: one entry each.
    for (int i = 0; i < 819; ++i) held[i] = table.InternText(("n" + std::to_string(i)).c_str(), 6);
    // 819 entries are the most that 1024 slots take: 819 x 5 = 4095 does not exceed 1024 x 4 =
    // 4096.
    EXPECT_EQ(table.Capacity(), 1024u);
    EXPECT_EQ(table.LiveCount(), 819u);
    // The load is checked even when the name is already present, so this lookup adds nothing and
    // still doubles the table.
    table.InternText("n0", 6);  // live + deleted + 1 = 820: 820 x 5 > 1024 x 4
    EXPECT_EQ(table.Capacity(), 2048u);
    for (int i = 0; i < 819; ++i) {
        // Values refer to strings and not to slots, so those handed out before the growth stay
        // valid.
        ASSERT_EQ(table.InternText(("n" + std::to_string(i)).c_str(), 6), held[i]) << i;
    }
}

TEST_F(InternTableTest, RehashesInPlaceToDropDeletedSlots) {
    static uint32_t held[100];
    RootRange roots(&gc, held, sizeof held);
    for (int i = 0; i < 819; ++i) {
        uint32_t value = table.InternText(("k" + std::to_string(i)).c_str(), 6);
        // The other 719 values are let go, so the collection below turns their slots into deleted
        // ones.
        if (i < 100) held[i] = value;
    }
    EXPECT_EQ(table.Capacity(), 1024u);
    CollectExactly();
    ASSERT_EQ(table.LiveCount(), 100u);
    ASSERT_EQ(table.DeletedCount(), 719u);
    // Live plus deleted is 819 now, with few live: the next lookup rehashes at the same size.
    EXPECT_EQ(table.InternText("k0", 6), held[0]);
    EXPECT_EQ(table.Capacity(), 1024u);
    EXPECT_EQ(table.DeletedCount(), 0u);
    EXPECT_EQ(table.LiveCount(), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(table.InternText(("k" + std::to_string(i)).c_str(), 6), held[i]);
}

TEST(InternTableHash, ShiftsArithmetically) {
    EXPECT_EQ(InternTable::HashUnits(u""), 0u);
    // Each step shifts the hash left by four bits and mixes in the next unit: "ab" gives 0x610 ^
    // 0x62 = 0x672.
    EXPECT_EQ(InternTable::HashUnits(u"ab"), (uint32_t{'a'} << 4) ^ 'b');
    // Twelve units push bits through the top: the shift back down is arithmetic.
    const char16_t longName[] = u"abcdefghijkl";
    int32_t expected = 0;
    // The four bits that the left shift pushes out return at the bottom through the right shift.
    // The left shift is done unsigned, as overflowing a signed one is undefined before C++20.
    for (const char16_t* p = longName; *p; ++p) expected = (expected >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(expected) << 4) ^ *p;
    EXPECT_EQ(InternTable::HashUnits(longName), static_cast<uint32_t>(expected));
}

TEST_F(InternTableTest, AsciiTextsFindTheirOwnEntryUnderEveryRule) {
    // Same first and last units and lengths, differing inside; prefixes of each other.
    const char* texts[] = {"abcd", "axcd", "abxd", "abc", "abcde", "a", "Abcd", "12", "21", "1", "120"};
    uint32_t values[std::size(texts)];
    static uint32_t held[std::size(texts)];
    RootRange roots(&gc, held, sizeof held);
    for (size_t i = 0; i < std::size(texts); ++i) held[i] = values[i] = table.InternText(texts[i], 6);
    uint32_t live = table.LiveCount();
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::u16string units(texts[i], texts[i] + std::strlen(texts[i]));
        // Interned as version 6 text above, each must be found through the version 5 path and as
        // UTF-16 units, which have to hash and compare alike.
        EXPECT_EQ(table.InternText(texts[i], 5), values[i]) << texts[i];
        EXPECT_EQ(table.InternUnits(units.c_str()), values[i]) << texts[i];
        EXPECT_EQ(UnitsOf(InternTable::StringOf(values[i])), units);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(values[i], values[j]) << texts[i] << " / " << texts[j];
    }
    // An unchanged count shows that none of the lookups made a second entry.
    EXPECT_EQ(table.LiveCount(), live);
}

TEST_F(InternTableTest, ManyDigitNamesStayDistinctAcrossGrowth) {
    // Digit names differ in few hash bits; every one must still find only itself.
    static uint32_t held[5000];
    RootRange roots(&gc, held, sizeof held);
    for (int i = 0; i < 5000; ++i) held[i] = table.InternText(std::to_string(i).c_str(), 6);
    // 4096 slots take at most 3276 entries (3277 x 5 = 16385 exceeds 16384), so 5000 names need at
    // least 8192, and entries made early have been moved on the way.
    EXPECT_GE(table.Capacity(), 8192u);
    for (int i = 0; i < 5000; ++i) {
        ScriptString* s = InternTable::StringOf(held[i]);
        ASSERT_EQ(table.InternText(std::to_string(i).c_str(), 6), held[i]) << i;
        ASSERT_NE(s->CachedInteger(), nullptr) << i;
        ASSERT_EQ(*s->CachedInteger(), i);
    }
}

// One call of TextString: fileVersion says how the bytes are read, while runningVersion is what
// the host is set to at that moment.
struct TextStringCase {
    const char* name;
    const char* text;
    int fileVersion;
    int runningVersion;
    bool enteredFirstUnder6;  // the table already holds the text, made by version 6 code
    bool fromTable;           // the answer is the table's entry
};

TEST_F(InternTableTest, TextStringsComeFromTheTableOnlyWhenTheirKindFits) {
    SetSystemAnsiCodePage(kCodePageWestern);
    const std::string longText(200, 'q');
    const TextStringCase cases[] = {
        {"NewShortAsciiIsEntered", "onPress", 6, 6, false, true},
        {"HeldShortAsciiIsTheEntry", "onRelease", 7, 7, true, true},
        {"OldCodeMakesItsOwnEntry", "_x", 5, 5, false, true},
        {"AnEntryOfTheOtherKindIsNotUsed", "_y", 5, 5, true, false},
        {"VersionNotTheRunningOne", "_alpha", 5, 6, false, false},
        {"NonAsciiIsAlwaysNew", "caf\xC3\xA9", 6, 6, false, false},
        {"LegacyNonAsciiIsAlwaysNew", "caf\xE9", 5, 5, false, false},
        {"LongTextIsAlwaysNew", longText.c_str(), 6, 6, false, false},
    };
    static uint32_t held[std::size(cases)];
    RootRange roots(&gc, held, sizeof held);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TextStringCase& c = cases[i];
        host.SetScriptVersion(6);
        // Entering the text under version 6 first leaves a string that is not legacy. For "_y" the
        // version 5 call then needs a legacy one, so it gets a new string instead of the entry.
        if (c.enteredFirstUnder6) held[i] = table.InternText(c.text, 6);
        host.SetScriptVersion(c.runningVersion);
        ScriptString* first = table.TextString(c.text, c.fileVersion);
        // Asking twice tells the sources apart: the table gives the same pointer both times, while
        // a string made anew differs on each call.
        ScriptString* second = table.TextString(c.text, c.fileVersion);
        ScriptStringRef made = ScriptStringRef::FromText(host, c.text, c.fileVersion);
        // Whatever its source, the string is the one FromText makes.
        EXPECT_EQ(UnitsOf(first), UnitsOf(made.Get())) << c.name;
        EXPECT_EQ(first->IsLegacy(), made.Get()->IsLegacy()) << c.name;
        EXPECT_EQ(first->IsInterned(), c.fromTable) << c.name;
        EXPECT_EQ(first == second, c.fromTable) << c.name;
        if (c.fromTable) {
            uint32_t live = table.LiveCount();
            // For a string from the table, interning the same text must answer that very string
            // and add nothing.
            EXPECT_EQ(table.InternText(c.text, c.fileVersion), InternTable::ValueOf(first)) << c.name;
            EXPECT_EQ(table.LiveCount(), live) << c.name;
        }
    }
    host.SetScriptVersion(6);
    EXPECT_EQ(table.TextString("", 6), host.EmptyString());
    EXPECT_EQ(table.TextString(nullptr, 6), host.EmptyString());
}

// The array holds one accented text in both kinds, an ASCII text made under version 6 and one made
// under version 5; the lookups that follow must add no entry.
TEST_F(InternTableTest, InterningAStringAnswersTheEntryOfItsText) {
    SetSystemAnsiCodePage(kCodePageWestern);
    host.SetScriptVersion(6);
    static uint32_t held[4];
    RootRange roots(&gc, held, sizeof held);
    held[0] = table.InternText("\xC3\xA9t\xC3\xA9", 6);
    held[2] = table.InternText("plain", 6);
    host.SetScriptVersion(5);
    held[1] = table.InternText("\xE9t\xE9", 5);
    held[3] = table.InternText("Older", 5);
    ASSERT_NE(held[1], held[0]);
    uint32_t live = table.LiveCount();
    for (int version : {5, 6}) {
        host.SetScriptVersion(version);
        // An ASCII entry is the only entry of its text under every version.
        EXPECT_EQ(table.InternString(InternTable::StringOf(held[2])), held[2]) << version;
        EXPECT_EQ(table.InternString(InternTable::StringOf(held[3])), held[3]) << version;
        // A copy that is no entry finds the entry, of either kind.
        EXPECT_EQ(table.InternString(ScriptStringRef::FromText(host, "plain", version).Get()), held[2]) << version;
        // 11 - version swaps 5 and 6, so this copy is made for the version that is not running,
        // and an ASCII text must still find its entry.
        EXPECT_EQ(table.InternString(ScriptStringRef::FromText(host, "Older", 11 - version).Get()), held[3]) << version;
    }
    // Non-ASCII copies find the entry of the running kind.
    host.SetScriptVersion(5);
    EXPECT_EQ(table.InternString(ScriptStringRef::FromText(host, "\xE9t\xE9", 5).Get()), held[1]);
    host.SetScriptVersion(6);
    EXPECT_EQ(table.InternString(ScriptStringRef::FromText(host, "\xC3\xA9t\xC3\xA9", 6).Get()), held[0]);
    EXPECT_EQ(table.LiveCount(), live);
}
