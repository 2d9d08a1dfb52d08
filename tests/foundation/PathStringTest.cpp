/*
 * Checks a path value that keeps its text in one primary encoding, either the system ANSI code
 * page or UTF-8, and produces the other forms on request. The tests set a path in one form, read
 * it back in the others, then split, join, quote and compare paths while watching which encoding
 * stays primary. The expected ANSI bytes hold only under the Western code page, which is state
 * outside the paths, so the fixture selects it around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/PathString.h"
#include "system/CodePage.h"

namespace {

class PathStringTest : public ::testing::Test {
protected:
    void SetUp() override { SetSystemAnsiCodePage(kCodePageWestern); }
    void TearDown() override { SetSystemAnsiCodePage(kCodePageWestern); }
};

}  // namespace

TEST_F(PathStringTest, AnsiPathConvertsOncePerFormAndCaches) {
    PathString p;
    p.SetAnsi("/tmp/caf\xE9");
    EXPECT_FALSE(p.IsUtf8Primary());
    const char* utf8 = p.GetUtf8();
    EXPECT_STREQ(utf8, "/tmp/caf\xC3\xA9");
    // On two char pointers EXPECT_EQ compares addresses, not text, so a second conversion into a
    // new buffer would fail here.
    EXPECT_EQ(p.GetUtf8(), utf8);  // the cached form
    const char16_t* wide = p.GetWide();
    EXPECT_EQ(std::u16string(wide), u"/tmp/caf\x00E9");
    EXPECT_EQ(p.GetWide(), wide);
    EXPECT_STREQ(p.GetAnsi(), "/tmp/caf\xE9");
}

TEST_F(PathStringTest, Utf8PathMakesTheOtherForms) {
    PathString p("/a/\xC3\xA9");
    EXPECT_STREQ(p.GetAnsi(), "/a/\xE9");
    EXPECT_EQ(std::u16string(p.GetWide()), u"/a/\x00E9");
    PathString w;
    // U+20AC takes three bytes in UTF-8 but is the single byte 80 in the Western page.
    w.SetWide(u"/x/\x20AC");
    EXPECT_TRUE(w.IsUtf8Primary());
    EXPECT_STREQ(w.GetUtf8(), "/x/\xE2\x82\xAC");
    EXPECT_STREQ(w.GetAnsi(), "/x/\x80");
}

TEST_F(PathStringTest, SplitLastComponent) {
    PathString p("/home/dir/file.txt");
    PathString tail;
    ASSERT_TRUE(p.SplitLastComponent(&tail));
    EXPECT_STREQ(p.GetUtf8(), "/home/dir");
    EXPECT_STREQ(tail.GetUtf8(), "file.txt");
    PathString ab("a/b");
    ASSERT_TRUE(ab.SplitLastComponent(&tail));
    EXPECT_STREQ(ab.GetUtf8(), "a");
    EXPECT_STREQ(tail.GetUtf8(), "b");
    PathString name("name");
    EXPECT_FALSE(name.SplitLastComponent(&tail));
    EXPECT_STREQ(name.GetUtf8(), "name");
    PathString ansi;
    // The tail takes over the ANSI encoding of the path it was cut from, so its E9 is still a
    // code-page byte.
    ansi.SetAnsi("/d/\xE9.txt");
    ASSERT_TRUE(ansi.SplitLastComponent(&tail));
    EXPECT_FALSE(tail.IsUtf8Primary());
    EXPECT_STREQ(tail.GetUtf8(), "\xC3\xA9.txt");
}

TEST_F(PathStringTest, AppendComponentAddsOneSeparator) {
    PathString dir("/dir/");
    dir.AppendComponentUtf8("sub");
    EXPECT_STREQ(dir.GetUtf8(), "/dir/sub");
    PathString empty;
    EXPECT_TRUE(empty.IsEmpty());
    // Even an empty path gets the separator, which turns the relative name into "/sub".
    empty.AppendComponentUtf8("sub");
    EXPECT_STREQ(empty.GetUtf8(), "/sub");
    PathString base("/base");
    base.AppendComponent(PathString("leaf"));
    EXPECT_STREQ(base.GetUtf8(), "/base/leaf");
    // The result tells whether a character was added: the path already ends in 'f', but not in
    // ','.
    EXPECT_FALSE(base.AppendSeparatorIfMissing('f'));
    EXPECT_TRUE(base.AppendSeparatorIfMissing(','));
    EXPECT_STREQ(base.GetUtf8(), "/base/leaf,");
}

TEST_F(PathStringTest, JoiningKeepsThePrimaryEncoding) {
    PathString ansi;
    ansi.SetAnsi("/\xE9");
    // The UTF-8 bytes C3 A9 have to become E9 before joining, or one text would mix two encodings.
    ansi.Append(PathString("/\xC3\xA9"));
    EXPECT_FALSE(ansi.IsUtf8Primary());
    EXPECT_STREQ(ansi.GetAnsi(), "/\xE9/\xE9");
    PathString out;
    PathString::Concat(&out, PathString("a"), PathString("b"), true);
    EXPECT_STREQ(out.GetUtf8(), "ab");
    PathString q("a b");
    q.Quote();
    EXPECT_STREQ(q.GetUtf8(), "\"a b\"");
    q.AppendWithSpace("-x");
    q.AppendWithComma("y");
    EXPECT_STREQ(q.GetUtf8(), "\"a b\" -x,y");
    PathString pre("tail");
    pre.Prepend(PathString("head/"));
    EXPECT_STREQ(pre.GetUtf8(), "head/tail");
}

TEST_F(PathStringTest, CopyEqualityAndClear) {
    PathString a;
    a.SetAnsi("/\xE9");
    PathString b("/\xC3\xA9");
    EXPECT_TRUE(a.Equals(b));
    PathString c(a);
    // Self-assignment must not release the text before copying it.
    c = c;
    EXPECT_TRUE(c.Equals(b));
    c = PathString("other");
    EXPECT_FALSE(c.Equals(b));
    c.Clear();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_STREQ(c.GetUtf8(), "");
}
