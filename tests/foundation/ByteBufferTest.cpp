/*
 * Pins down how ByteBuffer orders bytes, enlarges its storage, reads beyond its end and handles
 * bytes it was lent. Reads and writes share one position, so written data is read back only after
 * SetPosition rewinds. Size reports the storage held, which can exceed the bytes written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/ByteBuffer.h"

TEST(ByteBuffer, WritesAreBigEndian) {
    ByteBuffer b;
    b.WriteU8(1);
    b.WriteU16(0x0203);
    b.WriteU32(0x04050607);
    b.WriteDouble(1.0);
    ASSERT_EQ(b.Position(), 15u);
    const uint8_t expected[] = {1, 2, 3, 4, 5, 6, 7, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.Data(), expected, sizeof expected), 0);
    b.SetPosition(0);
    EXPECT_EQ(b.ReadU8(), 1);
    EXPECT_EQ(b.ReadU16(), 0x0203);
    EXPECT_EQ(b.ReadU32(), 0x04050607u);
    EXPECT_EQ(b.ReadDouble(), 1.0);
    EXPECT_FALSE(b.HasError());
}

TEST(ByteBuffer, GrowthRule) {
    // Each row: bytes written in one go from an empty buffer, then the sizes seen.
    ByteBuffer b;
    b.WriteU8(0);
    EXPECT_EQ(b.Size(), 256u);  // at least 256
    std::vector<uint8_t> block(256);
    // 1 + 255 bytes fill the 256 exactly, so only the next byte forces growth.
    b.WriteBytes(block.data(), 255);
    EXPECT_EQ(b.Size(), 256u);
    b.WriteU8(0);
    EXPECT_EQ(b.Size(), 512u);  // twice the size
    std::vector<uint8_t> big(5000);
    // Position 257 plus 5000 needs 5257 bytes; doubling 512 gives just 1024, so the result is 5257
    // + 1024 = 6281.
    b.WriteBytes(big.data(), big.size());
    EXPECT_EQ(b.Size(), 257u + 5000u + 1024u);  // twice is short: the need plus 1 KB
    ByteBuffer large;
    std::vector<uint8_t> k64(64 * 1024);
    large.WriteBytes(k64.data(), k64.size());
    EXPECT_EQ(large.Size(), 64u * 1024 + 1024);
    large.WriteBytes(k64.data(), 1024);
    EXPECT_EQ(large.Size(), 65u * 1024);
    large.WriteU8(1);
    EXPECT_EQ(large.Size(), 65u * 1024 + 64u * 1024);  // above 64 KB: by 64 KB
    large.SetPosition(large.Size());
    large.WriteU8(1);
    EXPECT_EQ(large.Size(), 65u * 1024 + 128u * 1024);
    ByteBuffer doubling;
    std::vector<uint8_t> k32(32 * 1024);
    doubling.WriteBytes(k32.data(), k32.size());
    EXPECT_EQ(doubling.Size(), 33u * 1024);
    // This ends one byte past 33 KB, so the size doubles to 66 KB.
    doubling.WriteBytes(k32.data(), 1024 + 1);
    EXPECT_EQ(doubling.Size(), 66u * 1024);  // at most 64 KB: twice the size
}

TEST(ByteBuffer, ReadPastTheEndGivesZeroSetsTheErrorAndAdvances) {
    const uint8_t bytes[] = {0xAB, 0xCD, 0xEF};
    ByteBuffer b(bytes, sizeof bytes);
    EXPECT_EQ(b.ReadU16(), 0xABCD);
    EXPECT_FALSE(b.HasError());
    // One byte remains: the read yields 0, not a partial 0xEF, yet still moves from 2 to 4.
    EXPECT_EQ(b.ReadU16(), 0);
    EXPECT_TRUE(b.HasError());
    EXPECT_EQ(b.Position(), 4u);
    EXPECT_EQ(b.ReadU8(), 0);
    EXPECT_EQ(b.Position(), 5u);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(b.ReadBytes(out, 4));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(b.ReadU32(), 0u);
    // Adding 4 here would wrap to 2 in 32 bits; the position stops at the maximum instead.
    b.SetPosition(0xFFFFFFFE);
    EXPECT_EQ(b.ReadU32(), 0u);
    EXPECT_EQ(b.Position(), 0xFFFFFFFFu);  // no wrap back into the data
}

TEST(ByteBuffer, WritingOverBorrowedBytesCopiesThem) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    ByteBuffer b(bytes, sizeof bytes);
    EXPECT_FALSE(b.OwnsBytes());
    b.SetPosition(1);
    // The first write makes the private copy, leaving the caller's array intact and carrying over
    // the untouched bytes.
    b.WriteU8(9);
    EXPECT_TRUE(b.OwnsBytes());
    EXPECT_EQ(bytes[1], 2);
    b.SetPosition(0);
    EXPECT_EQ(b.ReadU32(), 0x01090304u);
}
