#include "support/ScriptCases.h"
#include "system/CodePage.h"

namespace {

// The text's toUpperCase() and toLowerCase(), traced.
#define QVX_TRACE_CASES_OF(text)                                           \
    "PushValues 0 " text " \"toUpperCase\"\nCallMethod\nTrace\n" \
    "PushValues 0 " text " \"toLowerCase\"\nCallMethod\nTrace\n"

const TraceCase kCaseConversions[] = {
    {"AsciiLettersOnly", QVX_TRACE_CASES_OF("\"aBc xYz 09!@[`{\""), {"ABC XYZ 09!@[`{", "abc xyz 09!@[`{"}},
    // From version 6 a UTF-8 sequence is stepped over whole: accented letters keep their case.
    {"Utf8SequencesUnchanged", QVX_TRACE_CASES_OF("\"\\xC3\\xA9a\\xC3\\x89Z\\xE2\\x82\\xACb\""),
     {"\xC3\xA9" "A\xC3\x89Z\xE2\x82\xAC" "B", "\xC3\xA9" "a\xC3\x89z\xE2\x82\xAC" "b"}, 6},
    // Up to version 5 the text is code-page text; single-byte code page: bytes above 0x7F stay.
    {"CodePageBytesUnchanged", QVX_TRACE_CASES_OF("\"\\xE9a\\xC9Z\""), {"\xE9" "A\xC9Z", "\xE9" "a\xC9z"}, 5},
    // `this` is taken as text: an object's own toString gives it.
    {"ThisConvertedToText",
     "PushValues \"o\" 0\nMakeObject\nSetVariable\n"
     "PushValues \"o\"\nGetVariable\nPushValues \"toString\"\nDefineFunction () {\nPushValues \"mIx\"\nReturn\n}\n"
     "SetMember\n"
     "PushValues \"o\"\nGetVariable\nPushValues \"up\" \"String\"\nGetVariable\nPushValues \"prototype\"\nGetMember\n"
     "PushValues \"toUpperCase\"\nGetMember\nSetMember\n"
     "PushValues 0 \"o\"\nGetVariable\nPushValues \"up\"\nCallMethod\nTrace\n",
     {"MIX"}},
};

class StringCase : public ScriptCaseTest {
protected:
    explicit StringCase(uint32_t codePage = kCodePageWestern) : savedCodePage(SystemAnsiCodePage()) {
        SetSystemAnsiCodePage(codePage);
    }
    ~StringCase() override { SetSystemAnsiCodePage(savedCodePage); }
    uint32_t savedCodePage;
};
TEST_P(StringCase, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, StringCase, ::testing::ValuesIn(kCaseConversions), ScriptCaseName);

// With a double-byte system code page a lead byte takes its trail byte along, even when
// the trail byte is an ASCII letter.
class DoubleByteStringCase : public StringCase {
protected:
    DoubleByteStringCase() : StringCase(kCodePageJapanese) {}
};
TEST_P(DoubleByteStringCase, TracesWhatTheScriptComputes) { RunCase(GetParam()); }

const TraceCase kDoubleByteConversions[] = {
    {"TrailBytesStay", QVX_TRACE_CASES_OF("\"\\x83\\x41b\\x83\\x61B\""),
     {"\x83\x41" "B\x83\x61" "B", "\x83\x41" "b\x83\x61" "b"}, 5},
};
INSTANTIATE_TEST_SUITE_P(Cases, DoubleByteStringCase, ::testing::ValuesIn(kDoubleByteConversions), ScriptCaseName);

}  // namespace
