/*
 * Checks the processor flags, the switch that forces the plain forms, and entries of the lookup
 * tables.
 */
#include <gtest/gtest.h>

#include "platform/Cpu.h"
#include "render/RenderTables.h"

namespace {

TEST(RenderTables, ProcessorChecksFindWhatTheBuildRequires) {
    // The build targets SSE2, so a processor running it reports both extensions.
    EXPECT_TRUE(HasSse());
    EXPECT_TRUE(HasSse2());
    EXPECT_EQ(GetRenderTables().sse2, HasSse2());
}

TEST(RenderTables, PlainFormsCanBeForced) {
    ForcePlainForms(true);
    EXPECT_FALSE(UseSse2());
    EXPECT_FALSE(UseSse());
    ForcePlainForms(false);
    EXPECT_EQ(UseSse2(), HasSse2());
}

TEST(RenderTables, ReciprocalAndSquareTables) {
    const RenderTables& t = GetRenderTables();
    // Entry n is 2^24 / n, so 512 gives 0x8000, and entry 0 holds 0 instead of dividing by zero.
    // Squares stop at 0xFFFF, since 256 x 256 no longer fits 16 bits.
    EXPECT_EQ(t.stepReciprocals[0], 0u);
    EXPECT_EQ(t.stepReciprocals[1], 0x1000000u);
    EXPECT_EQ(t.stepReciprocals[512], 0x8000u);
    EXPECT_EQ(t.squares[255], 65025);
    EXPECT_EQ(t.squares[256], 0xFFFF);
    EXPECT_EQ(t.squares[257], 0xFFFF);
    EXPECT_EQ(t.reciprocals[1], 0xFF00u);
    EXPECT_EQ(t.reciprocals[255], 256u);
}

}  // namespace
