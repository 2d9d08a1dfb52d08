/*
 * Checks a growable byte text: how its capacity grows, how numbers, formats and URL escapes are
 * appended, and how text is cut, copied and compared. A buffer without storage returns null from
 * Data, and the tests keep that state apart from an empty text. Cases that convert between UTF-8
 * and the code page select the page first, because it is state outside the buffers. Text made by
 * the NewText calls belongs to the caller and goes back through FreeText.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"

namespace {

// Building a std::string from null is undefined, so a buffer without storage is shown as a marker
// instead.
std::string Str(const StringBuffer& b) { return b.Data() ? std::string(b.Data()) : std::string("<null>"); }

}  // namespace

TEST(StringBuffer, EmptyBufferHasNoText) {
    StringBuffer b;
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(b.Capacity(), 0u);
}

TEST(StringBuffer, AppendGrowsBy256BelowOneKilobyteAndByHalfAbove) {
    StringBuffer small;
    small.Append("0123456789");
    // 10 characters, 1 terminator and 256 spare bytes.
    EXPECT_EQ(small.Capacity(), 267u);
    EXPECT_EQ(Str(small), "0123456789");

    // Length 1020 in a buffer of capacity 1024.
    StringBuffer large(1024);
    ASSERT_EQ(large.Capacity(), 1024u);
    std::string fill(1020, 'x');
    large.Append(fill.c_str());
    ASSERT_EQ(large.Capacity(), 1024u);
    large.Append("0123456789");
    // The new length, half of the old capacity of 1024, and the terminator.
    EXPECT_EQ(large.Capacity(), 1030u + 512u + 1u);
    EXPECT_EQ(large.Length(), 1030u);
    EXPECT_EQ(std::string(large.Data()).substr(1020), "0123456789");
}

TEST(StringBuffer, AppendGrowsEvenWhenTheTextWouldExactlyFill) {
    StringBuffer b(11);
    b.Append("0123456789");  // 10 + 1 reaches the capacity
    // The text and its terminator would fit in 11 bytes, but Append grows as soon as the capacity
    // is reached, not only when it is exceeded.
    EXPECT_EQ(b.Capacity(), 10u + 257u);
}

TEST(StringBuffer, AppendCharGrowsBy256) {
    StringBuffer b;
    for (int i = 0; i < 255; ++i) b.AppendChar('a');
    // Here 255 characters and the terminator fill the block exactly without growth, unlike Append,
    // so only the next character adds 256.
    EXPECT_EQ(b.Capacity(), 256u);
    b.AppendChar('b');
    EXPECT_EQ(b.Capacity(), 512u);
    EXPECT_EQ(b.Length(), 256u);
    EXPECT_EQ(b.Data()[255], 'b');
    EXPECT_EQ(b.Data()[256], 0);
}

TEST(StringBuffer, AppendCharGrowsByHalfFrom1024) {
    StringBuffer b(1024);
    for (int i = 0; i < 1023; ++i) b.AppendChar('a');
    EXPECT_EQ(b.Capacity(), 1024u);
    b.AppendChar('b');
    EXPECT_EQ(b.Capacity(), 1536u);
    // A long text grows its block a few dozen times, not once per 256 bytes.
    int growths = 0;
    for (uint32_t i = 0, last = b.Capacity(); i < (1u << 24); ++i, last = b.Capacity()) {
        b.AppendChar('c');
        growths += b.Capacity() != last;
    }
    EXPECT_EQ(b.Length(), 1024u + (1u << 24));
    // Growing by half takes about 23 steps from 1536 to 16 million bytes; steps of 256 would take
    // over 65000.
    EXPECT_LE(growths, 40);
}

TEST(StringBuffer, AppendNullIsIgnored) {
    StringBuffer b("ab");
    b.Append(nullptr);
    EXPECT_EQ(Str(b), "ab");
}

// Radixes 2 to 36 have digits; 1 and 37 append nothing. The smallest value is included because its
// positive counterpart does not fit in 32 bits, so plain negation would overflow.
TEST(StringBuffer, AppendIntInEveryRadix) {
    struct Case {
        int32_t value;
        int radix;
        const char* expected;
    } cases[] = {
        {-255, 16, "-ff"},          {5, 37, ""},   {5, 1, ""},  {0, 10, "0"},       {-2147483647 - 1, 10, "-2147483648"},
        {2147483647, 2, "1111111111111111111111111111111"}, {35, 36, "z"}, {36, 36, "10"}, {-1, 10, "-1"},
    };
    for (const Case& c : cases) {
        StringBuffer b;
        b.AppendInt(c.value, c.radix);
        // Text gives an empty string where a refused radix has left the buffer without content.
        EXPECT_EQ(std::string(b.Text()), c.expected) << c.value << " radix " << c.radix;
    }
}

TEST(StringBuffer, FormatDirectives) {
    StringBuffer b("old");
    // %b writes a boolean as 't' or 'f'.
    b.Format("%b%b", 0, 5);
    EXPECT_EQ(Str(b), "ft");
    // %2 writes a number with at least two digits, padded with a zero.
    b.Format("%2:%2", 7, 12);
    EXPECT_EQ(Str(b), "07:12");
    // Unlike in printf, "%%" writes nothing, and so does an unknown directive such as %q.
    b.Format("a%%b%qc");
    EXPECT_EQ(Str(b), "abc");
    b.Format("%s=%d%c", "n", -3, 'x');
    EXPECT_EQ(Str(b), "n=-3x");
    // %3 takes a text and writes its first three characters.
    b.Format("%3|", "abcdef");
    EXPECT_EQ(Str(b), "abc|");
    b.Format("end%");
    EXPECT_EQ(Str(b), "end");
    // AppendFormat keeps the present text, while Format replaces it.
    b.AppendFormat("+%d", 1);
    EXPECT_EQ(Str(b), "end+1");
}

TEST(StringBuffer, UrlEncoding) {
    struct Case {
        const char* text;
        // True writes a space as '+', false as %20.
        bool plus;
        const char* expected;
    } cases[] = {
        {"a b&c", true, "a+b%26c"},
        {"a b&c", false, "a%20b%26c"},
        {"AZaz09-_.~", false, "AZaz09%2D%5F%2E%7E"},
        {"\xC3\xA9", false, "%C3%A9"},
    };
    for (const Case& c : cases) {
        StringBuffer b;
        // Letters and digits pass unchanged, but '-', '_', '.' and '~' are escaped too, and a
        // UTF-8 character is escaped byte by byte.
        b.AppendUrlEncoded(c.text, 6, c.plus, false);
        EXPECT_EQ(Str(b), c.expected) << c.text;
    }
}

TEST(StringBuffer, UrlEncodingThroughTheSystemCodePage) {
    // U+00E9 is the byte E9 in code page 1252.
    SetSystemAnsiCodePage(kCodePageWestern);
    StringBuffer b;
    // With the last argument true, version 6 text is converted from UTF-8 to the code page first,
    // so two bytes become one before escaping.
    b.AppendUrlEncoded("\xC3\xA9", 6, true, true);
    EXPECT_EQ(Str(b), "%E9");
    StringBuffer old;
    old.AppendUrlEncoded("\xC3\xA9", 5, true, true);  // older movies are code-page text already
    EXPECT_EQ(Str(old), "%C3%A9");
}

TEST(StringBuffer, UrlDecoding) {
    SetSystemAnsiCodePage(kCodePageWestern);
    struct Case {
        const char* text;
        bool codePage;
        const char* expected;
    } cases[] = {
        {"a+b%26c", false, "a b&c"},
        {"%C3%a9", false, "\xC3\xA9"},
        {"%E9", true, "\xC3\xA9"},       // the code-page byte of U+00E9
        {"100%", false, "100%"},           // no digits after '%'
        {"%4", false, "%4"},
        {"%zz%41", false, "%zzA"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // A '%' without two hex digits after it is copied as it stands and decoding goes on:
        // "%zz%41" keeps "%zz" and still turns %41 into 'A'.
        char* decoded = UrlDecodeToNewText(c.text, c.codePage);
        ASSERT_NE(decoded, nullptr) << c.text;
        EXPECT_STREQ(decoded, c.expected) << c.text;
        FreeText(decoded);
    }
    // Only null input gives null; an empty text above gives a new empty text.
    EXPECT_EQ(UrlDecodeToNewText(nullptr, false), nullptr);
    // Encoding and decoding give back the text.
    StringBuffer encoded;
    encoded.AppendUrlEncoded("x=1 & y=\xC3\xA9", 6, true, false);
    char* back = UrlDecodeToNewText(encoded.Data(), false);
    EXPECT_STREQ(back, "x=1 & y=\xC3\xA9");
    FreeText(back);
}

TEST(StringBuffer, EscapeToNewText) {
    struct Case {
        const char* text;
        // True escapes the space and false leaves it; the bytes of C3 A9 are escaped either way.
        bool keepSafe;
        const char* expected;
    } cases[] = {
        {"a.b c", true, "a.b%20c"},
        {"a.b c", false, "a.b c"},
        {"\xC3\xA9", true, "%C3%A9"},
        {"\xC3\xA9", false, "%C3%A9"},
        {"x\xE2\x82", false, "x%E2%82"},  // a cut sequence stops at the end
    };
    for (const Case& c : cases) {
        StringBuffer b(c.text);
        char* out = b.EscapeToNewText(c.keepSafe);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.expected);
        FreeText(out);
    }
    StringBuffer empty;
    // With no storage there is nothing to escape, and the result is null rather than an empty
    // text.
    EXPECT_EQ(empty.EscapeToNewText(true), nullptr);
}

TEST(StringBuffer, SubstringBounds) {
    StringBuffer abc("abc");
    // The arguments are the first and last index, both included, and -1 as the last means up to
    // the end.
    EXPECT_EQ(Str(abc.Substring(1, -1)), "bc");
    EXPECT_EQ(Str(abc.Substring(0, 0)), "a");
    EXPECT_EQ(abc.Substring(3, 3).Data(), nullptr);
    EXPECT_EQ(abc.Substring(2, 1).Data(), nullptr);
    EXPECT_EQ(abc.Substring(-1, 1).Data(), nullptr);
    // Index 3 is one past the last character; the range is refused, not shortened.
    EXPECT_EQ(abc.Substring(0, 3).Data(), nullptr);
}

TEST(StringBuffer, CharCodeAtIsSignedAndNaNOutside) {
    StringBuffer b("a\xE9");
    EXPECT_EQ(b.CharCodeAt(0), 97);
    // The byte E9 is read as a signed char: 233 - 256 = -23.
    EXPECT_EQ(b.CharCodeAt(1), -23);
    EXPECT_TRUE(std::isnan(b.CharCodeAt(2)));
    EXPECT_TRUE(std::isnan(b.CharCodeAt(-1)));
}

TEST(StringBuffer, SetTextReplacesTheTextAndChains) {
    StringBuffer b("a longer text than the next");
    // The new text is shorter than the old one, so a missing terminator would let old characters
    // show.
    b.SetText("ab").Append("c");
    EXPECT_EQ(Str(b), "abc");
    EXPECT_EQ(Str(b.SetText(nullptr)), "");
}

TEST(StringBuffer, AssignAndCompare) {
    StringBuffer a;
    a.Assign(nullptr);
    ASSERT_NE(a.Data(), nullptr);  // null text gives an empty text
    // Room for the terminator alone.
    EXPECT_EQ(a.Capacity(), 1u);

    StringBuffer none;
    StringBuffer other("x");
    // Copying from a buffer without storage drops the "x" and leaves null, not an empty text.
    other.AssignFrom(none);
    EXPECT_EQ(other.Data(), nullptr);
    EXPECT_TRUE(other.Equals(none));
    EXPECT_FALSE(a.Equals(none));  // "" is not null

    StringBuffer n("abcdef", 3);
    EXPECT_EQ(Str(n), "abc");
    EXPECT_EQ(n.Capacity(), 4u);
    StringBuffer copy(n);
    EXPECT_TRUE(copy.Equals(n));
    EXPECT_TRUE(copy.EqualsText("abc"));
    EXPECT_FALSE(copy.EqualsText(nullptr));
    // Copying a buffer onto itself must not free the text before reading it.
    copy.AssignFrom(copy);
    EXPECT_EQ(Str(copy), "abc");

    StringBuffer t("Hello World");
    // Truncate only shortens: 20 is beyond the 11 characters, so nothing changes.
    t.Truncate(20);
    EXPECT_EQ(t.Length(), 11u);
    t.Truncate(5);
    EXPECT_EQ(Str(t), "Hello");
    t.ToLowerInPlace();
    EXPECT_EQ(Str(t), "hello");
    t.AppendHexByte(0x0A);
    EXPECT_EQ(Str(t), "hello0A");
}

namespace {

// Hands a fixed list of properties to AppendObjectAsQuery, one for each Next call, until Next
// returns false. The index is never reset, so each object serves a single walk.
class ListedProperties : public QueryPropertySource {
public:
    ListedProperties(std::initializer_list<QueryProperty> list) : items(list) {}
    bool Next(QueryProperty* out) override {
        if (index >= items.size()) return false;
        *out = items[index++];
        return true;
    }

private:
    std::vector<QueryProperty> items;
    size_t index = 0;
};

}  // namespace

TEST(StringBuffer, ObjectAsQuerySkipsHiddenAndDollarNames) {
    // Only "a" and "b&" get through. A leading '$', a nonzero second field, a null name or a null
    // value each drop an entry without leaving a stray '&'.
    ListedProperties props{{"a", 0, "1 2"}, {"$x", 0, "no"}, {"hid", 1, "no"}, {nullptr, 0, "no"},
                           {"nov", 0, nullptr}, {"b&", 0, "z"}};
    StringBuffer url("http://h/p");
    url.AppendObjectAsQuery(props, 6, false, false);
    EXPECT_EQ(Str(url), "http://h/p?a=1+2&b%26=z");
}

TEST(StringBuffer, ObjectAsQueryJoinsAnExistingQuery) {
    ListedProperties props{{"k", 0, "v"}};
    // The text already has a '?', so the first pair is joined with '&'.
    StringBuffer url("u?x=1");
    url.AppendObjectAsQuery(props, 6, false, false);
    EXPECT_EQ(Str(url), "u?x=1&k=v");

    ListedProperties bare{{"k", 0, "v"}, {"l", 0, "w"}};
    StringBuffer body;
    // With the third argument true the pairs stand alone, without a leading '?'.
    body.AppendObjectAsQuery(bare, 6, true, false);
    EXPECT_EQ(Str(body), "k=v&l=w");
}
