#include "builtins1/NativeDouble.h"

#include "player/NativeFixture.h"

namespace {

using NativeDoubleTest = NativeTest;

TEST_F(NativeDoubleTest, AnInstanceKeepsItsDoubleUnderItsKindOnly) {
    ActionObject* number = Make();
    ASSERT_TRUE(AttachNativeDouble(number, ActionObject::kKindNumber, 255.9));
    EXPECT_EQ(number->GetKind(), ActionObject::kKindNumber);
    ASSERT_NE(NativeDoubleOf(number, ActionObject::kKindNumber), nullptr);
    EXPECT_EQ(*NativeDoubleOf(number, ActionObject::kKindNumber), 255.9);
    // A member native of another class finds nothing on it.
    EXPECT_EQ(NativeDoubleOf(number, ActionObject::kKindDate), nullptr);
    // A plain object has no double, even asked under the plain kind.
    EXPECT_EQ(NativeDoubleOf(Make(), ActionObject::kKindPlain), nullptr);
    EXPECT_EQ(NativeDoubleOf(nullptr, ActionObject::kKindNumber), nullptr);
    EXPECT_FALSE(AttachNativeDouble(nullptr, ActionObject::kKindNumber, 1));
    // The double goes with the object: the sanitizer's leak check sees it otherwise.
    player.collector.Collect();
}

}  // namespace
