/*
 * Tests the runtime's strings from conversion to collection: UTF-8 to UTF-16 and back, joined
 * strings and slices that share buffers, comparison and hashing, and the tables that intern
 * strings and namespaces. The fixture owns the runtime, and the tests look at a string's kind and
 * buffer to see whether text was copied. Reading a joined string can flatten it, so those looks
 * come before the reads. The sweep tests collect with stack scanning off, so a local that must
 * survive has to be linked as a root first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/VmTestHost.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {
namespace {

// A prefix followed by a number.
std::string Numbered(const char* prefix, int n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

// Copies by length, so no terminator is relied on and a zero unit is kept. Chars yields one
// contiguous run, so check the kind or buffer of a joined string before calling this.
std::u16string Units(VmString* s) {
    const char16_t* units = s->Chars();
    return std::u16string(units, units + s->Length());
}

// The first call counts the units and the second writes them into a buffer of exactly that size,
// so the two must agree on malformed input as well.
std::u16string Decode(const std::vector<uint8_t>& bytes) {
    std::u16string out(Utf8ToUtf16Count(bytes.data(), bytes.size()), u'\0');
    Utf8ToUtf16(bytes.data(), bytes.size(), out.data());
    return out;
}

// The computed size leaves out the terminator that the encoder also needs room for. U+20AC gives
// size 3, a buffer of 4 and a result of 3 bytes.
std::vector<uint8_t> Encode(const std::u16string& units) {
    size_t size = Utf16ToUtf8Size(units.data(), units.size());
    std::vector<char> out(size + 1);
    EXPECT_TRUE(Utf16ToUtf8(units.data(), units.size(), out.data(), out.size()));
    return std::vector<uint8_t>(out.begin(), out.begin() + size);
}

// Malformed bytes come out as one unit each with the same value, so decoding loses no byte and
// reports no error. The byte E9 alone and the pair C3 A9, (0x03 << 6) | 0x29, therefore both give
// U+00E9.
TEST(VmStringUtf8, DecodingTable) {
    const struct {
        std::vector<uint8_t> bytes;
        std::u16string units;
    } cases[] = {
        {{0x41, 0x42}, u"AB"},
        {{0xF0, 0x9F, 0x98, 0x80}, u"\xD83D\xDE00"},
        {{0xE9}, u"\x00E9"},
        {{0xC3, 0xA9}, u"\x00E9"},
        {{0xE2, 0x82, 0xAC}, u"\x20AC"},
        {{0xC0, 0x80}, u"\x00C0\x0080"},                   // overlong
        {{0xE0, 0x80, 0x80}, u"\x00E0\x0080\x0080"},       // overlong
        {{0xED, 0xA0, 0x80}, u"\xD800"},                   // a surrogate code point is one unit
        {{0xF4, 0x90, 0x80, 0x80}, u"\x00F4\x0090\x0080\x0080"},  // above U+10FFFF
        {{0xE2, 0x82}, u"\x00E2\x0082"},                   // cut by the end
        {{0xF8, 0x41}, u"\x00F8" u"A"},
        {{0xC3, 0x41}, u"\x00C3" u"A"},                    // bad continuation
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.units);
}

// EF BF BD is U+FFFD, the replacement character. In D800 D800 DC00 the first unit is alone, but
// the second forms a pair with the third, so the encoder must not swallow the unit after a lone
// surrogate.
TEST(VmStringUtf8, EncodingWritesReplacementForLoneSurrogates) {
    const struct {
        std::u16string units;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {u"A\x00E9\x20AC", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {u"\xD83D\xDE00", {0xF0, 0x9F, 0x98, 0x80}},
        {u"\xDC00", {0xEF, 0xBF, 0xBD}},
        {u"\xD800" u"a", {0xEF, 0xBF, 0xBD, 0x61}},
        {u"a\xD800", {0x61, 0xEF, 0xBF, 0xBD}},  // a final high surrogate too, never a failure
        {u"\xD800\xD800\xDC00", {0xEF, 0xBF, 0xBD, 0xF0, 0x90, 0x80, 0x80}},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.units), c.bytes);
    char small[3];
    EXPECT_FALSE(Utf16ToUtf8(u"\x20AC", 1, small, sizeof small));  // three bytes and the terminator
}

TEST(VmStringUtf8, RoundTripsOfWellFormedText) {
    // A fixed seed makes a failure repeat with the same texts.
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {
        std::u16string text;
        for (int k = 0; k < 20; ++k) {
            // About one in four is a supplementary code point, from 0x10000 to 0x10FFFE. The rest
            // stay below 0xD800, because a lone surrogate would be encoded as the replacement and
            // not come back.
            uint32_t cp = random() % 4 == 0 ? 0x10000 + random() % 0xFFFFF : random() % 0xD800;
            if (cp >= 0x10000) {
                // For 0x1F600 the high half is 0xD800 + (0xF600 >> 10) = 0xD83D and the low half
                // 0xDC00 + 0x200 = 0xDE00. The low half needs no subtraction, as the low ten bits
                // of 0x10000 are zero.
                text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                text += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                text += static_cast<char16_t>(cp);
            }
        }
        ASSERT_EQ(Decode(Encode(text)), text);
    }
    VmTestHost rt;
    VmString* s = rt.NewStringUtf8("h\xC3\xA9llo \xF0\x9F\x98\x80");
    ASSERT_NE(s, nullptr);
    // Six units up to and including the space, then a surrogate pair.
    EXPECT_EQ(s->Length(), 8u);
    // The caller owns the returned buffer and releases it with free.
    char* back = s->ToUtf8();
    EXPECT_STREQ(back, "h\xC3\xA9llo \xF0\x9F\x98\x80");
    std::free(back);
}

// The framework builds a new fixture object for each test, so each has its own runtime and the
// intern counts of one do not carry over to the next.
class VmStringTest : public ::testing::Test {
protected:
    VmTestHost rt;
    VmString* S(const char* text) { return rt.NewStringUtf8(text); }
};

TEST_F(VmStringTest, ConcatenationLinksWithoutCopyingUntilRead) {
    VmString* empty = S("");
    VmString* s = S("abc");
    // With one side empty the other operand itself comes back, with no new string. A null operand,
    // below, reads as the text "null".
    EXPECT_EQ(rt.Concat(empty, s), s);
    EXPECT_EQ(rt.Concat(s, empty), s);
    EXPECT_EQ(Units(rt.Concat(nullptr, S("a"))), u"nulla");

    VmString* first = S("x");
    VmString* text = first;
    VmString* parts[100];
    for (int i = 0; i < 100; ++i) {
        parts[i] = S("yz");
        text = rt.Concat(text, parts[i]);
    }
    // Every link of the chain uses its right part's buffer as it is: nothing was copied.
    VmString* link = text;
    // The last part appended is the outermost link, so the walk runs from parts[99] down and ends
    // at the string the chain began with. It must come before CharAt, which removes the links.
    for (int i = 99; i >= 0; --i) {
        ASSERT_EQ(link->GetKind(), VmString::kConcat);
        EXPECT_EQ(link->buffer, parts[i]->buffer);
        link = link->Prefix();
    }
    EXPECT_EQ(link, first);
    EXPECT_EQ(text->Length(), 201u);
    EXPECT_EQ(text->CharAt(0), u'x');
    // Reading flattened it into one new buffer and dropped the chain.
    EXPECT_EQ(text->GetKind(), VmString::kPlain);
    EXPECT_EQ(text->Prefix(), nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_NE(text->buffer, parts[i]->buffer);
    // The flat buffer is sized exactly: 1 + 100 × 2 = 201 units.
    EXPECT_EQ(text->buffer->capacity, 201u);
    std::u16string expected = u"x";
    for (int i = 0; i < 100; ++i) expected += u"yz";
    EXPECT_EQ(Units(text), expected);
}

TEST_F(VmStringTest, ConcatenationOfASliceCopiesOnlyTheSlice) {
    VmString* source = S("hello world");
    VmString* slice = rt.Substring(source, 6, 5);
    // The slice shares the 11-unit buffer of source. Linking that buffer whole, as is done for a
    // plain right part, would bring "hello " along.
    VmString* joined = rt.Concat(S(">"), slice);
    EXPECT_EQ(Units(joined), u">world");
    EXPECT_EQ(Units(source), u"hello world");
}

TEST_F(VmStringTest, SubstringsShareTheirSourceBuffer) {
    VmString* s = S("abcdefgh");
    VmString* sub = rt.Substring(s, 2, 4);
    EXPECT_EQ(sub->buffer, s->buffer);
    EXPECT_EQ(sub->GetKind(), VmString::kSlice);
    EXPECT_EQ(Units(sub), u"cdef");
    VmString* subsub = rt.Substring(sub, 1, 2);
    EXPECT_EQ(subsub->buffer, s->buffer);
    // Offsets add up against the original buffer, 2 + 1 = 3, so a slice of a slice does not depend
    // on the one between.
    EXPECT_EQ(subsub->SliceOffset(), 3u);
    EXPECT_EQ(Units(subsub), u"de");
    // A start below zero becomes 0 without shortening the length, a start past the end gives an
    // empty string, and a length that is too long is cut. Asking for the whole text returns the
    // same string.
    EXPECT_EQ(Units(rt.Substring(s, -3, 2)), u"ab");
    EXPECT_EQ(rt.Substring(s, 20, 2)->Length(), 0u);
    EXPECT_EQ(Units(rt.Substring(s, 6, 100)), u"gh");
    EXPECT_EQ(rt.Substring(s, 0, 8), s);

    // Inside one element of a concatenation: that element's buffer; across: flattened.
    VmString* left = S("0123");
    VmString* right = S("4567");
    VmString* chain = rt.Concat(left, right);
    // Unit 5 of the chain is unit 5 - 4 = 1 of right, and two units from there stay inside it, so
    // the chain need not be flattened.
    VmString* inRight = rt.Substring(chain, 5, 2);
    EXPECT_EQ(inRight->buffer, right->buffer);
    EXPECT_EQ(Units(inRight), u"56");
    VmString* inLeft = rt.Substring(chain, 1, 2);
    EXPECT_EQ(inLeft->buffer, left->buffer);
    EXPECT_EQ(Units(inLeft), u"12");
    EXPECT_EQ(chain->GetKind(), VmString::kConcat);
    // Units 2 to 5 lie on both sides of the join at 4, so no single buffer holds them. Asking for
    // them changes chain itself from kConcat to kPlain.
    VmString* across = rt.Substring(chain, 2, 4);
    EXPECT_EQ(chain->GetKind(), VmString::kPlain);
    EXPECT_EQ(Units(across), u"2345");
}

TEST_F(VmStringTest, CompareAndEquals) {
    EXPECT_LT(VmString::Compare(S("a"), S("ab")), 0);
    EXPECT_GT(VmString::Compare(S("b"), S("ab")), 0);
    // Equality goes by text, whatever the kinds of the two strings.
    EXPECT_EQ(VmString::Compare(S("ab"), rt.Concat(S("a"), S("b"))), 0);
    EXPECT_TRUE(S("xy")->Equals(u"xy", 2));
    EXPECT_FALSE(S("xy")->Equals(u"x", 1));
}

TEST_F(VmStringTest, HashFollowsTheShiftRule) {
    EXPECT_EQ(HashUnits(u"a", 1), 97u);
    // Each step shifts the hash left by four and mixes in the next unit: 0x610 ^ 0x62 = 0x672. The
    // hash is still small, so its top four bits add nothing.
    EXPECT_EQ(HashUnits(u"ab", 2), 98u ^ (97u << 4));
    // Once the top bit is set, the right shift copies it in.
    const char16_t units[] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0001};
    uint32_t h = 0;
    for (char16_t u : units) h = u ^ ((h << 4) ^ static_cast<uint32_t>(static_cast<int32_t>(h) >> 28));
    EXPECT_EQ(HashUnits(units, 8), h);
    // Makes sure the data reaches the signed case: after seven units the hash is 0xF0000F00, where
    // the signed shift gives -1 and the unsigned one 15.
    EXPECT_NE(static_cast<int32_t>(HashUnits(units, 7)) >> 28, (HashUnits(units, 7) >> 28));
}

TEST_F(VmStringTest, InterningGivesOneStringPerText) {
    VmString* a = rt.InternUtf8("name");
    VmString* b = rt.Intern(S("name"));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->IsInterned());
    EXPECT_EQ(rt.InternUtf16(u"name", 4), a);
    VmString* plain = S("fresh");
    // The first string with a given text becomes the interned one itself; later ones with that
    // text resolve to it.
    EXPECT_EQ(rt.Intern(plain), plain);
    uint32_t index;
    VmString* ten = rt.InternUtf8("10");
    ASSERT_TRUE(ten->ArrayIndex(&index));
    EXPECT_EQ(index, 10u);
    EXPECT_EQ(ten->GetKind(), VmString::kIndexed);
    // A leading zero makes the text no index, since an index must have one spelling.
    EXPECT_FALSE(rt.InternUtf8("010")->ArrayIndex(&index));
    EXPECT_FALSE(rt.InternUtf8("4294967296")->ArrayIndex(&index));
    // 4294967294 is 2^32 - 2, the largest array index. IsArrayIndexText accepts that full range,
    // while ArrayIndex answers only for values below 2^28 = 268435456.
    EXPECT_TRUE(IsArrayIndexText(u"4294967294", 10, &index));
    EXPECT_FALSE(rt.InternUtf8("268435456")->ArrayIndex(&index));  // an index, but not below 2^28
    EXPECT_TRUE(rt.InternUtf8("0")->ArrayIndex(&index));
    // A slice with an index text gets its own buffer for the cached index.
    VmString* slice = rt.Substring(S("x42"), 1, 2);
    VmString* interned = rt.Intern(slice);
    ASSERT_TRUE(interned->ArrayIndex(&index));
    EXPECT_EQ(index, 42u);
    EXPECT_EQ(Units(interned), u"42");
}

TEST_F(VmStringTest, InternTableGrowsAtFourFifths) {
    EXPECT_EQ(rt.InternCapacity(), 1024u);
    int n = 0;
    while (rt.InternLiveCount() < 818) rt.InternUtf8(Numbered("grow", n++).c_str());
    EXPECT_EQ(rt.InternCapacity(), 1024u);
    EXPECT_EQ(rt.InternLiveCount(), 818u);
    // The check counts the string being looked up: 1024 × 4 < (818 + 1) × 5 is not yet
    // true, so the 819th string still fits; the lookup after it rebuilds at twice the size.
    VmString* again = rt.InternUtf8("grow0");
    EXPECT_EQ(rt.InternCapacity(), 1024u);
    rt.InternUtf8("grow-last");
    EXPECT_EQ(rt.InternLiveCount(), 819u);
    // With 819 strings live, 1024 × 4 = 4096 is below (819 + 1) × 5 = 4100, so this lookup
    // rebuilds the table although its text is already there. Strings keep their addresses across
    // the rebuild, as the next checks show.
    rt.InternUtf8("grow0");
    EXPECT_EQ(rt.InternCapacity(), 2048u);
    EXPECT_EQ(again, rt.InternUtf8("grow0"));
    for (int i = 0; i < n; i += 97) EXPECT_TRUE(rt.InternUtf8(Numbered("grow", i).c_str())->IsInterned());
}

// Interns texts and keeps no pointer to them.
__attribute__((noinline)) void InternUnreferenced(VmRuntime& rt, const char* prefix, int count) {
    for (int i = 0; i < count; ++i) rt.InternUtf8(Numbered(prefix, i).c_str());
}

// The collections of these tests see only the roots they are given: the runtime itself
// and the ranges the test links, not the stack.
class VmSweepTest : public VmStringTest {
protected:
    // A stale pointer left on the stack could keep a string alive and upset the exact counts.
    // Scanning is switched back on afterwards because the tests go on using locals that are not
    // linked as roots.
    void CollectExact() {
        rt.Heap().Collector().SetStackScanning(false);
        rt.Heap().Collector().Collect();
        rt.Heap().Collector().SetStackScanning(true);
    }
};

TEST_F(VmSweepTest, CollectionReleasesUnreachableInternedStringsAndKeepsPinnedOnes) {
    VmString* kept = rt.InternUtf8("kept");
    // The range covers the variable, so what it points to at the time of the collection is kept.
    // It must be linked before CollectExact and stay in scope through it.
    RootRange keep(&rt.Heap().Collector(), &kept, sizeof kept);
    VmString* fixed = rt.Fixed(VmRuntime::kStrLength);
    uint32_t live = rt.InternLiveCount();
    InternUnreferenced(rt, "dropped", 1);
    EXPECT_EQ(rt.InternLiveCount(), live + 1);
    CollectExact();
    EXPECT_EQ(rt.InternLiveCount(), live);
    // A swept string leaves a deleted slot, counted apart from the live ones until it is reused or
    // the table is rebuilt.
    EXPECT_EQ(rt.InternDeletedCount(), 1u);
    EXPECT_EQ(rt.InternUtf8("kept"), kept);
    EXPECT_EQ(rt.InternUtf8("length"), fixed);  // the fixed names are pinned
    // The text comes back as a new string, in the deleted slot.
    VmString* back = rt.InternUtf8("dropped0");
    EXPECT_TRUE(back->IsInterned());
    EXPECT_EQ(rt.InternDeletedCount(), 0u);
}

TEST_F(VmSweepTest, PoolStringsArePinned) {
    VmString* pinned = rt.InternUtf8("from a pool");
    pinned->MakePermanent();
    pinned = nullptr;  // nothing refers to it now but the pin
    uint32_t live = rt.InternLiveCount();
    CollectExact();
    EXPECT_EQ(rt.InternLiveCount(), live);
    // Had the string been collected, this lookup would make a new one without the pin, so the flag
    // shows that the old one survived.
    EXPECT_TRUE(rt.InternUtf8("from a pool")->IsPermanent());
}

TEST_F(VmSweepTest, ManyDeletionsRebuildAtTheSameCapacity) {
    InternUnreferenced(rt, "d", 600);
    CollectExact();
    EXPECT_EQ(rt.InternDeletedCount(), 600u);
    // The next rebuild is due once live and deleted slots together reach 819. The limit of 1000
    // lookups turns a rebuild that never comes into a failed check instead of an endless loop.
    uint32_t capacity = rt.InternCapacity();
    EXPECT_EQ(capacity, 1024u);
    // Deleted slots count towards the check; with few live strings the rebuild keeps the size.
    for (int i = 0; rt.InternDeletedCount() > 0 && i < 1000; ++i) rt.InternUtf8(Numbered("n", i).c_str());
    EXPECT_EQ(rt.InternDeletedCount(), 0u);
    EXPECT_EQ(rt.InternCapacity(), capacity);
}

TEST_F(VmSweepTest, NamespacesInternByUriAndKindAndDieUnreferenced) {
    VmNamespace* a = rt.InternNamespace(kNsPublic, S("urn:a"), kVmUndefined);
    RootRange keep(&rt.Heap().Collector(), &a, sizeof a);
    EXPECT_EQ(rt.InternNamespace(kNsPublic, S("urn:a"), kVmUndefined), a);
    EXPECT_NE(rt.InternNamespace(kNsProtected, S("urn:a"), kVmUndefined), a);
    // Private namespaces are distinct even with equal URIs, so each call makes a new one.
    EXPECT_NE(rt.NewPrivateNamespace(S("urn:a")), rt.NewPrivateNamespace(S("urn:a")));
    EXPECT_EQ(a->Kind(), kNsPublic);
    EXPECT_TRUE(a->Uri()->IsInterned());
    uint32_t count = rt.NamespaceTableCount();
    // The count falls by one only, so the two private namespaces, which have no root either, were
    // not in this table.
    CollectExact();
    // The protected one died; the one we keep, and its URI through it, stayed.
    EXPECT_EQ(rt.NamespaceTableCount(), count - 1);
    EXPECT_EQ(rt.InternNamespace(kNsPublic, S("urn:a"), kVmUndefined), a);
}

TEST(VmStringClasses, CharacterClasses) {
    for (char16_t c : {u' ', u'\t', u'\n', u'\r'}) EXPECT_TRUE(IsXmlWhiteSpace(c));
    // The negative cases mark the edges of each class: vertical tab is not XML white space, U+0085
    // ends no line, and the extra RegExp set leaves out the ordinary space.
    EXPECT_FALSE(IsXmlWhiteSpace(0x0B));
    for (char16_t c : {u'\n', u'\r', u'\x2028', u'\x2029'}) EXPECT_TRUE(IsLineTerminator(c));
    EXPECT_FALSE(IsLineTerminator(0x85));
    for (char16_t c : {u'\x00A0', u'\x200B', u'\x2060', u'\x3000', u'\xFEFF'}) EXPECT_TRUE(IsExtraRegExpSpace(c));
    EXPECT_FALSE(IsExtraRegExpSpace(u' '));
}

}  // namespace
}  // namespace qvx
