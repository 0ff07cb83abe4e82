/*
 * Checks the block checksum against fixed values, then against the running form, in which
 * Crc_Start sets the register and Crc_AddByte takes one byte at a time.
 */
#include "core/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Crc, CheckValues) {
    const struct {
        // A std::string carries its length, so the single zero byte is passed with size 1 and
        // differs from the empty row.
        std::string data;
        std::uint16_t crc;
    } cases[] = {
        {"123456789", 0x29B1},
        {"abc", 0x514A},
        {"", 0xFFFF},
        {std::string(1, '\0'), 0xE1F0},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc_BlockChecksum(c.data.data(), c.data.size()), c.crc) << c.data;
}

TEST(Crc, BytewiseEqualsBlock) {
    unsigned char data[1000];
    for (int i = 0; i < 1000; ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);
    std::uint16_t crc = 0;
    Crc_Start(crc);
    EXPECT_EQ(crc, 0xFFFF);
    for (unsigned char byte : data) Crc_AddByte(crc, byte);
    EXPECT_EQ(crc, Crc_BlockChecksum(data, sizeof data));
}

}  // namespace
