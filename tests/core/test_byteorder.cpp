/*
 * Checks the byte order conversions against fixed byte patterns, with expectations that hold on
 * little-endian and big-endian hosts alike.
 */
#include "core/byteorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ByteOrder, SetupChoosesTheHostsOrder) {
    Byte_Setup();
    const unsigned char bytes[4] = {0x78, 0x56, 0x34, 0x12};
    std::int32_t as_host;
    // The copy gives the host's own reading, 0x12345678 or 0x78563412, so one conversion must
    // leave it alone and the other must swap it.
    std::memcpy(&as_host, bytes, sizeof as_host);
    EXPECT_EQ(byte_order.little_long(as_host), 0x12345678);
    EXPECT_EQ(byte_order.big_long(as_host), 0x78563412);
    std::int16_t short_host;
    std::memcpy(&short_host, bytes, sizeof short_host);
    EXPECT_EQ(byte_order.little_short(short_host), 0x5678);
    EXPECT_EQ(byte_order.big_short(short_host), 0x7856);
    EXPECT_EQ(byte_order.big_endian_host, as_host == 0x78563412);
    EXPECT_EQ(byte_order.big_float(byte_order.big_float(1.5f)), 1.5f);
}

TEST(ByteOrder, SwapsKeepTheSignBits) {
    EXPECT_EQ(Byte_Swap16(static_cast<std::int16_t>(0x80ff)), static_cast<std::int16_t>(0xff80));
    // A signed right shift of 0x800000ff by 24 gives 0xffffff80, which would fill the middle bytes
    // with ones; they must stay zero.
    EXPECT_EQ(Byte_Swap32(static_cast<std::int32_t>(0x800000ffu)), static_cast<std::int32_t>(0xff000080u));
    EXPECT_EQ(Byte_SwapFloat(Byte_SwapFloat(-2.25f)), -2.25f);
}

TEST(ByteOrder, LittleEndianWritesIgnoreAlignmentAndHost) {
    unsigned char buffer[7] = {};
    Byte_WriteLE32(buffer + 1, -2);
    const unsigned char minus_two[4] = {0xfe, 0xff, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(buffer + 1, minus_two, 4), 0);
    // Starts at offset 2, over part of the first write. 1.0f is 0x3f800000, stored lowest byte
    // first.
    Byte_WriteLEFloat(buffer + 2, 1.0f);
    const unsigned char one[4] = {0x00, 0x00, 0x80, 0x3f};
    EXPECT_EQ(std::memcmp(buffer + 2, one, 4), 0);
}

}  // namespace
