/*
 * A holding QVX_ASSERT lets execution continue, while a failing one must end the process after
 * printing its file, line and condition text.
 */
#include <gtest/gtest.h>

#include "foundation/Assert.h"

namespace {

int Twice(int n) { return 2 * n; }

TEST(Assert, HoldingConditionPassesAndAFailingOneAbortsNamingItsPlace) {
    QVX_ASSERT(Twice(2) == 4);
    EXPECT_DEATH(QVX_ASSERT(Twice(2) == 5), "AssertTest\\.cpp:[0-9]+: assertion failed: Twice\\(2\\) == 5");
}

}  // namespace
