// The tag table: every named code is found by its lookup, and codes without a name
// answer none.
#include <gtest/gtest.h>

#include <string>

#include "movie/TagTable.h"

TEST(TagTable, EveryEntryIsFoundByItsCode) {
    for (size_t i = 0; i < kTagNameCount; i++) {
        SCOPED_TRACE(kTagNames[i].code);
        if (i > 0) {
            EXPECT_LT(kTagNames[i - 1].code, kTagNames[i].code) << "the lookup needs ascending codes";
        }
        ASSERT_NE(TagNameOf(kTagNames[i].code), nullptr);
        EXPECT_EQ(std::string(TagNameOf(kTagNames[i].code)), kTagNames[i].name);
    }
}

TEST(TagTable, CodesWithoutANameAnswerNone) {
    for (int code : {-1, 16, 88, 90, 1023, 1024}) EXPECT_EQ(TagNameOf(code), nullptr) << code;
}
