// The interpreter's caches answer only for the very bytes an entry was made from: code
// freed and replaced by other code at the same address, a shorter operand or other text
// rules never get a kept answer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/ConstantPool.h"
#include "player/HeadlessMoviePlayer.h"

namespace {

struct TextCase {
    const char* what;
    const char* kept;    // the bytes when the entry was made
    const char* now;     // the bytes at the same address when asked
    int endCut;          // bytes of the operand's end cut off when asked
    bool legacyAsked;    // the entry is made for Unicode strings
    bool served;
};

const TextCase kTextCases[] = {
    {"the same bytes", "count", "count", 0, false, true},
    {"one byte changed", "count", "mount", 0, false, false},
    {"a longer text over the same start", "count", "countdown", 0, false, false},
    {"a shorter text over the same start", "count", "coun", 0, false, false},
    {"the terminating zero past the operand", "count", "count", 1, false, false},
    {"strings of the other kind", "count", "count", 0, true, false},
};

TEST(ActionCaches, TextServesOnlyTheBytesItWasMadeFrom) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.what);
        HeadlessMoviePlayer player;
        ActionCaches& caches = player.actionCaches;
        ScriptString* string = player.interns.TableTextString(c.kept, 7);
        ASSERT_NE(string, nullptr);
        // One buffer stands for the code; its bytes change between the two questions.
        std::vector<uint8_t> code(32, 0xAA);
        std::memcpy(code.data(), c.kept, std::strlen(c.kept) + 1);
        caches.RememberText(reinterpret_cast<const char*>(code.data()), uint32_t(std::strlen(c.kept)), false, string);
        std::fill(code.begin(), code.end(), 0xAA);
        std::memcpy(code.data(), c.now, std::strlen(c.now) + 1);
        const uint8_t* end = code.data() + std::strlen(c.now) + 1 - c.endCut;
        uint32_t length = 0;
        ScriptString* found = caches.FindText(code.data(), end, c.legacyAsked, &length);
        EXPECT_EQ(found, c.served ? string : nullptr);
        if (c.served) {
            EXPECT_EQ(length, std::strlen(c.kept));
        }
    }
}

TEST(ActionCaches, TextsTooLongOrEmptyAreNotKept) {
    HeadlessMoviePlayer player;
    std::string longText(ActionCaches::kLongestCachedText + 1, 'n');
    for (const std::string& text : {longText, std::string()}) {
        ScriptString* string = text.empty() ? player.strings.EmptyString() : player.interns.TableTextString(text.c_str(), 7);
        player.actionCaches.RememberText(text.c_str(), uint32_t(text.size()), false, string);
        uint32_t length = 0;
        EXPECT_EQ(player.actionCaches.FindText(reinterpret_cast<const uint8_t*>(text.c_str()),
                                               reinterpret_cast<const uint8_t*>(text.c_str()) + text.size() + 1, false,
                                               &length),
                  nullptr)
            << text.size();
    }
}

TEST(ActionCaches, PoolServesOnlyTheSameOperandUnderTheSameRules) {
    HeadlessMoviePlayer player;
    ActionCaches& caches = player.actionCaches;
    ConstantPool* pool = ConstantPool::New(&player.collector, 2);
    ASSERT_NE(pool, nullptr);
    std::vector<uint8_t> operand = {2, 0, 'a', 0, 'b', 0};
    const uint32_t key = 7 << 8 | 7;
    caches.RememberPool(operand.data(), uint32_t(operand.size()), key, pool);
    EXPECT_EQ(caches.FindPool(operand.data(), uint32_t(operand.size()), key), pool);
    EXPECT_EQ(caches.FindPool(operand.data(), uint32_t(operand.size()), 6 << 8 | 7), nullptr) << "other rules";
    EXPECT_EQ(caches.FindPool(operand.data(), uint32_t(operand.size()) - 1, key), nullptr) << "a shorter operand";
    operand[4] = 'c';
    EXPECT_EQ(caches.FindPool(operand.data(), uint32_t(operand.size()), key), nullptr) << "other bytes";

    std::vector<uint8_t> large(ActionCaches::kLongestCachedPool + 1, 0);
    caches.RememberPool(large.data(), uint32_t(large.size()), key, pool);
    EXPECT_EQ(caches.FindPool(large.data(), uint32_t(large.size()), key), nullptr) << "too long to keep";
}

}  // namespace
