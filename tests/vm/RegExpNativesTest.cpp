// Regular expressions: construction, exec and the string operations over PCRE2, with the
// script language's classes and this machine's rules for dollar forms and splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryCallFixture.h"
#include "vm/RegExpObject.h"
#include "vm/RegExpTranslate.h"

namespace qvx {
namespace {

constexpr int kRegExpClass = 24;

class RegExpNativesTest : public vmtest::LibraryCallFixture {
protected:
    // new RegExp(pattern, flags); null flags are undefined ones.
    VmValue Re(const char* pattern, const char* flags = nullptr) {
        vmtest::Called made = Construct(kRegExpClass, {S(pattern), flags ? S(flags) : kVmUndefined});
        EXPECT_EQ(made.error, 0) << pattern;
        return made.value;
    }
    VmValue Re16(const std::u16string& pattern, const char* flags = nullptr) {
        vmtest::Called made = Construct(kRegExpClass, {S16(pattern), flags ? S(flags) : kVmUndefined});
        EXPECT_EQ(made.error, 0);
        return made.value;
    }
    std::string Result(const vmtest::Called& c) {
        if (c.error) return "error " + std::to_string(c.error);
        if (IsObjectValue(c.value)) return "[" + Elements(c.value) + "]";
        return Text(c.value);
    }
    std::string Flags(VmValue re) {
        std::string f;
        for (const char* name : {"global", "ignoreCase", "multiline", "dotall", "extended"})
            f += Text(Get(re, name)) == "true" ? name[0] : '-';
        return f;
    }
};

TEST_F(RegExpNativesTest, ConstructionReadsTheFlagsAndKeepsTheSource) {
    struct Case {
        const char* pattern;
        const char* flags;  // null: undefined
        const char* source;
        const char* set;    // g i m d e, '-' for unset
        const char* text;   // toString
    } cases[] = {
        {"a+", nullptr, "a+", "-----", "/a+/"},
        {"a+", "gimsx", "a+", "gimde", "/a+/gimsx"},
        {"a+", "zgq", "a+", "g----", "/a+/g"},
        {"a+", "", "a+", "-----", "/a+/"},
        // Without flags, the letters after the source's second unescaped slash are read;
        // the source itself stays as it is.
        {"/ab/gi", nullptr, "/ab/gi", "gi---", "//ab/gi/gi"},
        {"/a\\/b/m", nullptr, "/a\\/b/m", "--m--", "//a\\/b/m/m"},
        {"/ab", nullptr, "/ab", "-----", "//ab/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        VmValue re = Re(c.pattern, c.flags);
        EXPECT_EQ(Text(Get(re, "source")), c.source);
        EXPECT_EQ(Flags(re), c.set);
        EXPECT_EQ(Text(Get(re, "lastIndex")), "0");
        EXPECT_EQ(Text(Call(re, "toString").value), c.text);
    }
    // An undefined pattern is the empty one, which matches everywhere.
    vmtest::Called empty = Construct(kRegExpClass, {});
    ASSERT_EQ(empty.error, 0);
    EXPECT_EQ(Text(Get(empty.value, "source")), "");
    EXPECT_EQ(Result(Call(empty.value, "exec", {S("xy")})), R"([""])");
}

TEST_F(RegExpNativesTest, AnExpressionAsThePatternIsCopiedOrGivenBack) {
    VmValue original = Re("b+", "gi");
    Set(original, "lastIndex", N(3));
    vmtest::Called copy = Construct(kRegExpClass, {original, kVmUndefined});
    ASSERT_EQ(copy.error, 0);
    EXPECT_NE(copy.value, original);
    EXPECT_EQ(Text(Get(copy.value, "source")), "b+");
    EXPECT_EQ(Flags(copy.value), "gi---");
    EXPECT_EQ(Text(Get(copy.value, "lastIndex")), "0");
    EXPECT_EQ(Construct(kRegExpClass, {original, S("g")}).error, 1100);
    // Called as a function with an expression and no flags, the class gives it back.
    EXPECT_EQ(CallClass(kRegExpClass, {original}).value, original);
    vmtest::Called called = CallClass(kRegExpClass, {S("c"), S("m")});
    ASSERT_EQ(called.error, 0);
    EXPECT_EQ(Flags(called.value), "--m--");
    EXPECT_EQ(CallClass(kRegExpClass, {original, S("m")}).error, 1100);
}

TEST_F(RegExpNativesTest, ThePrototypeIsAnExpressionMatchingTheEmptyText) {
    VmValue prototype = Get(TagPointer(host.CoreClass(kRegExpClass), kTagObject), "prototype");
    ASSERT_NE(RegExpObject::Of(prototype), nullptr);
    EXPECT_EQ(Text(Get(prototype, "source")), "(?:)");
    EXPECT_EQ(Result(Call(prototype, "exec", {S("xy")})), R"([""])");
    // Instances find their methods through it, and it is not any instance's own state.
    VmValue re = Re("y");
    EXPECT_EQ(Text(Get(Call(re, "exec", {S("xy")}).value, "index")), "1");
    EXPECT_EQ(Text(Get(prototype, "source")), "(?:)");
}

TEST_F(RegExpNativesTest, ExecGivesTheMatchItsGroupsPositionAndInput) {
    struct Case {
        const char* pattern;
        const char* flags;
        const char* subject;
        const char* elements;  // "<null>" for no match
        const char* index;
    } cases[] = {
        {"b(c)?(d)", nullptr, "abdx", R"(["bd",undefined,"d"])", "1"},
        {"(a)|(b)", nullptr, "b", R"(["b",undefined,"b"])", "0"},
        {"x", nullptr, "abc", "<null>", ""},
        {"null", nullptr, nullptr, R"(["null"])", "0"},
        {"A", "i", "xa", R"(["a"])", "1"},
        {"^b", "m", "a\nb", R"(["b"])", "2"},
        {"^b", nullptr, "a\nb", "<null>", ""},
        {"a.c", "s", "a\nc", "[\"a\nc\"]", "0"},
        {"a b", "x", "ab", R"(["ab"])", "0"},
        // Back-references to groups that did not take part match the empty text.
        {"(a)?b\\1", nullptr, "b", R"(["b",undefined])", "0"},
        // \uHHHH and \xHH, and "$" only at the very end.
        {"\\u0041\\x42", nullptr, "xAB", R"(["AB"])", "1"},
        {"a$", nullptr, "a\n", "<null>", ""},
        // A pattern that does not compile never matches.
        {"(", nullptr, "(", "<null>", ""},
        {"a{2,1}", nullptr, "aa", "<null>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + (c.subject ? c.subject : "null"));
        VmValue re = Re(c.pattern, c.flags);
        VmValue subject = c.subject ? S(c.subject) : kVmNull;
        vmtest::Called r = Call(re, "exec", {subject});
        ASSERT_EQ(r.error, 0);
        if (std::string(c.elements) == "<null>") {
            EXPECT_TRUE(IsNullValue(r.value));
            EXPECT_EQ(Text(Call(re, "test", {subject}).value), "false");
            continue;
        }
        EXPECT_EQ(Result(r), c.elements);
        EXPECT_EQ(Text(Get(r.value, "index")), c.index);
        EXPECT_EQ(Text(Get(r.value, "input")), c.subject ? c.subject : "null");
        EXPECT_EQ(Text(Call(re, "test", {subject}).value), "true");
    }
}

TEST_F(RegExpNativesTest, NamedGroupsBecomePropertiesOfTheResult) {
    VmValue re = Re("(?P<year>\\d{4})-(?<month>\\d\\d)(?<day>x)?");
    vmtest::Called r = Call(re, "exec", {S("on 2007-02")});
    ASSERT_TRUE(IsObjectValue(r.value));
    EXPECT_EQ(Text(Get(r.value, "year")), "2007");
    EXPECT_EQ(Text(Get(r.value, "month")), "02");
    EXPECT_EQ(Get(r.value, "day"), kVmUndefined);
    EXPECT_EQ(Result(r), R"(["2007-02","2007","02",undefined])");
}

TEST_F(RegExpNativesTest, GlobalExecStartsAtTheLastIndexAndResetsItWithoutAMatch) {
    VmValue re = Re("o", "g");
    VmValue subject = S("foo boo");
    const char* expected[][2] = {{"1", "2"}, {"2", "3"}, {"5", "6"}, {"6", "7"}};
    for (auto& e : expected) {
        vmtest::Called r = Call(re, "exec", {subject});
        ASSERT_TRUE(IsObjectValue(r.value));
        EXPECT_EQ(Text(Get(r.value, "index")), e[0]);
        EXPECT_EQ(Text(Get(re, "lastIndex")), e[1]);
    }
    EXPECT_TRUE(IsNullValue(Call(re, "exec", {subject}).value));
    EXPECT_EQ(Text(Get(re, "lastIndex")), "0");
    // A last index past the end, or below 0, finds nothing and resets it.
    for (double start : {100.0, -1.0}) {
        Set(re, "lastIndex", N(start));
        EXPECT_EQ(Text(Call(re, "test", {subject}).value), "false");
        EXPECT_EQ(Text(Get(re, "lastIndex")), "0");
    }
    // Without the global flag the last index is neither used nor changed.
    VmValue plain = Re("o");
    Set(plain, "lastIndex", N(4));
    EXPECT_EQ(Text(Get(Call(plain, "exec", {subject}).value, "index")), "1");
    EXPECT_EQ(Text(Get(plain, "lastIndex")), "4");
}

TEST_F(RegExpNativesTest, StringOperationsThroughExpressions) {
    struct Case {
        const char* receiver;
        const char* method;
        const char* pattern;
        const char* flags;
        const char* argument;  // the replacement; for split the limit; null for none
        const char* expected;
    } cases[] = {
        {"ab", "replace", "(a)", nullptr, "$1$2", "a$2b"},
        {"abc", "replace", "b", nullptr, "[$$|$&|$`|$']", "a[$|b|a|c]c"},
        {"abc", "replace", "(b)", nullptr, "$01$0$9$x$", "ab$0$9$x$c"},
        {"abcdefghijkl", "replace", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", nullptr, "$11-$10-$12", "k-j-a2l"},
        {"aaa", "replace", "a", nullptr, "b", "baa"},
        {"aaa", "replace", "a", "g", "b", "bbb"},
        {"abc", "replace", "x*", "g", "-", "-a-b-c-"},
        {"12-34 5-6", "replace", "(\\d+)-(\\d+)", "g", "$2-$1", "34-12 6-5"},
        {"abc", "replace", "(", "g", "-", "abc"},
        {"a1b22c", "match", "\\d+", "g", nullptr, R"(["1","22"])"},
        {"abc", "match", "\\d", "g", nullptr, "<null>"},
        {"abc", "match", "x*", "g", nullptr, R"(["","","",""])"},
        {"a1b2", "match", "(\\d)", nullptr, nullptr, R"(["1","1"])"},
        {"abc", "search", "c", nullptr, nullptr, "2"},
        {"abc", "search", "x", "g", nullptr, "-1"},
        {"a1b22c", "split", "\\d+", nullptr, nullptr, R"(["a","b","c"])"},
        {"a1b22c", "split", "(\\d)+", nullptr, nullptr, R"(["a","1","b","2","c"])"},
        {"a1b22c", "split", "(\\d)+", nullptr, "3", R"(["a","1","b"])"},
        {"a1b", "split", "(x)?1", nullptr, nullptr, R"(["a",undefined,"b"])"},
        {"a1b", "split", "\\d", nullptr, "0", "[]"},
        {"", "split", "x", nullptr, nullptr, R"([""])"},
        // An empty match ends the split unless the source is empty, which cuts per unit.
        {"abc", "split", "x*", nullptr, nullptr, R"(["abc"])"},
        {"abc", "split", "", nullptr, nullptr, R"(["a","b","c"])"},
        {"abc", "split", "", nullptr, "2", R"(["a","b"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.receiver) + "." + c.method + " /" + c.pattern + "/");
        VmValue re = Re(c.pattern, c.flags);
        vmtest::Called r = {kVmUndefined, 0};
        if (!c.argument) r = Call(S(c.receiver), c.method, {re});
        else if (std::string(c.method) == "split") r = Call(S(c.receiver), c.method, {re, N(std::stod(c.argument))});
        else r = Call(S(c.receiver), c.method, {re, S(c.argument)});
        EXPECT_EQ(Result(r), c.expected);
    }
}

TEST_F(RegExpNativesTest, MatchAndSearchCompileATextPatternWithoutFlags) {
    EXPECT_EQ(Result(Call(S("a.c abc"), "search", {S("b.")})), "5");
    EXPECT_EQ(Result(Call(S("x1y2"), "match", {S("\\d")})), R"(["1"])");
    EXPECT_EQ(Result(Call(S("a null"), "search", {kVmNull})), "2");
    // match with the global flag leaves the last index at 0 once no match is left.
    VmValue re = Re("\\d", "g");
    Call(S("1 2"), "match", {re});
    EXPECT_EQ(Text(Get(re, "lastIndex")), "0");
}

TEST_F(RegExpNativesTest, AReplacementFunctionGetsTheMatchGroupsPositionAndSubject) {
    std::vector<std::string> seen;
    VmValue fn = Function([&](VmRuntime*, int argc, VmValue* argv) {
        std::string call;
        for (int i = 1; i <= argc; ++i) call += (i > 1 ? "," : "") + Text(argv[i]);
        seen.push_back(call);
        return N(argc);
    });
    vmtest::Called r = Call(S("x1y23"), "replace", {Re("(\\d)(z)?", "g"), fn});
    EXPECT_EQ(Result(r), "x5y55");
    EXPECT_EQ(seen, (std::vector<std::string>{"1,1,<undefined>,1,x1y23", "2,2,<undefined>,3,x1y23",
                                              "3,3,<undefined>,4,x1y23"}));
}

// The match data a replacement holds is freed when the function throws: the leak check
// of the test build finds it otherwise.
TEST_F(RegExpNativesTest, AThrowingReplacerPassesItsErrorAndLeaksNothing) {
    int calls = 0;
    VmValue thrower = Function([&](VmRuntime* rt, int, VmValue*) -> VmValue {
        if (++calls == 2) rt->ThrowError(ErrorClass::Range, 1125);
        return S("ok");
    });
    for (const char* flags : {"g", ""}) {
        calls = 0;
        vmtest::Called r = Call(S("a1b2c3"), "replace", {Re("\\d", flags), thrower});
        if (*flags) EXPECT_EQ(r.error, 1125);
        else EXPECT_EQ(Result(r), "aokb2c3");
    }
}

TEST_F(RegExpNativesTest, ThePassedMatchLimitGivesNoMatch) {
    // Nested repetition backtracks exponentially: the step limit stops it.
    std::string subject(40, 'a');
    subject += "!";
    VmValue re = Re("(a+)+b");
    EXPECT_TRUE(IsNullValue(Call(re, "exec", {S(subject.c_str())}).value));
    EXPECT_EQ(Result(Call(S(subject.c_str()), "replace", {re, S("x")})), subject);
    EXPECT_EQ(Result(Call(S(subject.c_str()), "search", {re})), "-1");
}

TEST_F(RegExpNativesTest, WhiteSpaceAndTheDotAreTheScriptLanguagesClasses) {
    struct Case {
        const char16_t* pattern;
        const char* flags;
        const char16_t* subject;
        bool matches;
    } cases[] = {
        {u"^\\s$", nullptr, u"\u00a0", true},   {u"^\\s$", nullptr, u"\u2028", true},
        {u"^\\s$", nullptr, u"\ufeff", true},   {u"^\\s$", nullptr, u"\u3000", true},
        {u"^\\s$", nullptr, u"\u000b", true},   {u"^\\s$", nullptr, u"\u0085", false},
        {u"^\\s$", nullptr, u"x", false},       {u"^\\S$", nullptr, u"\u00a0", false},
        {u"^\\S$", nullptr, u"x", true},        {u"^[\\s]$", nullptr, u"\u2029", true},
        {u"^[\\S]$", nullptr, u"\u2029", false}, {u"^[\\S]$", nullptr, u"y", true},
        {u"^[a\\S]$", nullptr, u" ", false},    {u"^[a\\S]$", nullptr, u"a", true},
        {u"^[a\\S]$", nullptr, u"q", true},     {u"^[^\\S]$", nullptr, u" ", true},
        {u"^[^\\S]$", nullptr, u"q", false},    {u"^[^a\\S]$", nullptr, u"\u3000", true},
        {u"^[^a\\S]$", nullptr, u"a", false},   {u"^[^\\s]$", nullptr, u"\u00a0", false},
        {u"^[]\\s]$", nullptr, u"]", true},     {u"^[[:digit:]\\s]$", nullptr, u" ", true},
        {u"^.$", nullptr, u"\u000b", true},     {u"^.$", nullptr, u"\u0085", true},
        {u"^.$", nullptr, u"\u2028", false},    {u"^.$", nullptr, u"\r", false},
        {u"^.$", "s", u"\n", true},             {u"^[.]$", nullptr, u".", true},
        {u"^[.]$", nullptr, u"x", false},       {u"^\\.$", nullptr, u"x", false},
        {u"^\\Q.\\E$", nullptr, u"x", false},   {u"^a # . \\s\nb$", "x", u"ab", true},
        {u"^(?#.)a$", nullptr, u"a", true},     {u"^ \\s $", "x", u"\u00a0", true},
    };
    for (const Case& c : cases) {
        std::u16string pattern = c.pattern, subject = c.subject;
        SCOPED_TRACE(std::string(pattern.begin(), pattern.end()) + " on unit " + std::to_string(subject[0]));
        VmValue re = Re16(pattern, c.flags);
        EXPECT_EQ(Text(Call(re, "test", {S16(subject)}).value), c.matches ? "true" : "false");
    }
}

TEST_F(RegExpNativesTest, PositionsAreUnitsAndLoneSurrogatesAreMatchedAround) {
    std::u16string subject = u"\U0001F600a\xD800" u"b";
    VmValue re = Re("b");
    vmtest::Called r = Call(re, "exec", {S16(subject)});
    ASSERT_TRUE(IsObjectValue(r.value));
    EXPECT_EQ(Text(Get(r.value, "index")), "4");
    EXPECT_EQ(Result(Call(S16(subject), "search", {Re("a")})), "2");
    // A pattern with a lone surrogate does not compile, so it never matches.
    EXPECT_EQ(Text(Call(Re16(u"\xD800"), "test", {S16(subject)}).value), "false");
    // One expression on subjects with and without lone surrogates, in turn.
    VmValue well = S16(u"\U0001F600xb");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Text(Get(Call(re, "exec", {S16(subject)}).value, "index")), "4");
        EXPECT_EQ(Text(Get(Call(re, "exec", {well}).value, "index")), "3");
    }
    // Empty matches step over a pair whole, and a start inside a pair moves past it.
    EXPECT_EQ(Result(Call(well, "replace", {Re("", "g"), S("-")})), "-\xF0\x9F\x98\x80-x-b-");
    VmValue global = Re("x", "g");
    Set(global, "lastIndex", N(1));
    vmtest::Called inside = Call(global, "exec", {well});
    ASSERT_TRUE(IsObjectValue(inside.value));
    EXPECT_EQ(Text(Get(inside.value, "index")), "2");
}

// Long subjects are checked for lone surrogates a block at a time: one anywhere, at a
// block's edge or at the very end, is still matched around (read as a pair with what
// follows, it would be the first unit that is not "a").
TEST_F(RegExpNativesTest, LoneSurrogatesAnywhereInALongSubjectAreMatchedAround) {
    struct Case {
        uint32_t at;
        std::u16string inserted;
        int found;  // where the first unit other than "a" is matched, relative to `at`
    } cases[] = {
        {0, u"\xD800" u"b", 1},  {30, u"\xD800" u"b", 1},  {31, u"\xD800" u"b", 1}, {32, u"\xD800" u"b", 1},
        {63, u"\xD800" u"b", 1}, {78, u"\xD800" u"b", 1},  {40, u"\xDC00" u"b", 1}, {31, u"\U0001F600b", 0},
        {5, u"\xDBFF\xDBFF" u"b", 2},
    };
    VmValue re = Re("[^a]");
    for (const Case& c : cases) {
        std::u16string subject(80, u'a');
        subject.replace(c.at, c.inserted.size(), c.inserted);
        subject.resize(80, u'a');
        EXPECT_EQ(Result(Call(S16(subject), "search", {re})), std::to_string(c.at + c.found)) << c.at;
    }
}

TEST_F(RegExpNativesTest, CollectedExpressionsFreeTheirPatterns) {
    // Each pattern is freed by its block's finalizer; the leak check sees any that is not.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 50; ++i) {
            vmtest::Called made = Construct(kRegExpClass, {host.StringValue(host.NewStringUtf8("(a|b)*c")), kVmUndefined});
            ASSERT_EQ(made.error, 0);
            --kept;  // not kept: the next one takes its slot
            slots[kept] = 0;
        }
        host.Heap().Collector().Collect();
    }
    VmValue re = Re("(a|b)*c");
    host.Heap().Collector().Collect();
    EXPECT_EQ(Text(Call(re, "test", {S("abac")}).value), "true");
}

TEST_F(RegExpNativesTest, TheTranslatorLeavesWhatItDoesNotRewrite) {
    struct Case {
        const char16_t* in;
        bool dotAll, extended;
        std::u16string out;
    } cases[] = {
        {u"a\\.b\\\\c", false, false, u"a\\.b\\\\c"},
        {u"a.b", true, false, u"a.b"},
        {u"[.]", false, false, u"[.]"},
        {u"\\Q.\\s\\E.", true, false, u"\\Q.\\s\\E."},
        {u"(?#.)", false, false, u"(?#.)"},
        {u"# .\n.", false, true, u"# .\n" + std::u16string(RegExpTranslate::kDotClass)},
        {u"a.", false, false, u"a" + std::u16string(RegExpTranslate::kDotClass)},
        {u"[", false, false, u"["},
    };
    for (const Case& c : cases) {
        std::u16string in = c.in;
        SCOPED_TRACE(std::string(in.begin(), in.end()));
        EXPECT_TRUE(RegExpTranslate::Translate(in.data(), in.size(), c.dotAll, c.extended) == c.out);
    }
}

}  // namespace
}  // namespace qvx
