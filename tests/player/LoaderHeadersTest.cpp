// The header block of posted loads: the deny list, control bytes, replaced names and the
// content type rule.

#include <gtest/gtest.h>

#include <string>

#include "player/LoaderHeaders.h"

namespace {

// One trailing colon is dropped before the name is tested, so "host:" is refused like "Host", and
// ":" is refused because nothing is left of it. "X-Custom::" still has a colon after that and
// passes. Denied names match in any case, and a space, a control byte or a non-ASCII byte refuses
// the name.
TEST(LoaderHeaders, NamesAreTestedWithoutOneTrailingColon) {
    struct Case {
        const char* name;
        bool allowed;
    } cases[] = {
        {"X-Custom", true},       {"X-Custom:", true},  {"X-Custom::", true}, {":", false},
        {"", false},              {"Host", false},      {"host:", false},      {"USER-AGENT", false},
        {"x-kibra-version", false}, {"Content-Type", true}, {"X A", false},     {"X\tA", false},
        {"X\x7F", false},         {"X-\xC3\xA9", false}, {"Referer", false},   {"Cookie", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAllowedHeaderName(c.name), c.allowed) << c.name;
}

TEST(LoaderHeaders, TheBlockIsTheContentTypeThenTheNewestHeadersFirst) {
    const std::string form = kDefaultPostContentType;
    const std::string plain = "text/plain";
    struct Case {
        const char* name;
        // Null means no type is given, and the block then starts with kDefaultPostContentType
        // unless a Content-Type pair supplies one.
        const std::string* contentType;
        HeaderPairs pairs;
        // The type is a bare value without its header name, and "\r\n" stands only between parts.
        // In "four pairs", "x-a" changes the value from 1 to 2 under the first spelling, Host is
        // dropped and Content-Type moves to the front.
        std::string block;
    } cases[] = {
        {"nothing", nullptr, {}, form},
        {"a content type", &plain, {}, "text/plain"},
        {"four pairs", nullptr, {{"X-A", "1"}, {"x-a", "2"}, {"Host", "h"}, {"Content-Type", "text/xml"}},
         "text/xml\r\nX-A: 2"},
        {"newest first", nullptr, {{"X-A", "1"}, {"X-B", "2"}, {"X-C", "3"}}, form + "\r\nX-C: 3\r\nX-B: 2\r\nX-A: 1"},
        {"a replaced name keeps its place", nullptr, {{"X-A", "1"}, {"X-B", "2"}, {"X-A", "9"}},
         form + "\r\nX-B: 2\r\nX-A: 9"},
        {"a name with its colon", nullptr, {{"X-A:", "1"}}, form + "\r\nX-A:: 1"},
        {"values with a tab or a high byte", nullptr, {{"X-A", "a\tb"}, {"X-B", "caf\xC3\xA9"}, {"X-C", "ok"}},
         form + "\r\nX-C: ok"},
        {"empty names and values", nullptr, {{"", "1"}, {"X-A", ""}}, form},
        {"the header's type wins over the property", &plain, {{"content-TYPE", "text/csv"}}, "text/csv"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildRequestHeaders(c.contentType, c.pairs), c.block) << c.name;
}

}  // namespace
