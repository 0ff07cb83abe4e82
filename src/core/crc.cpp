/*
 * Computes a 16-bit CRC, high bit first, from a table built at compile time. Crc_Start must
 * precede the first Crc_AddByte; Crc_BlockChecksum does both, and gives 0xffff for a length of 0.
 */
#include "core/crc.h"

#include <array>

namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::uint16_t kInitialValue = 0xffff;

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        // For i = 1, seven shifts turn 0x0100 into 0x8000, and the eighth applies the polynomial,
        // giving 0x1021 once the cast drops the bits above 15.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ kPolynomial : crc << 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();
static_assert(kTable[1] == kPolynomial);

}  // namespace

void Crc_Start(std::uint16_t& crc) {
    crc = kInitialValue;
}

void Crc_AddByte(std::uint16_t& crc, std::uint8_t byte) {
    crc = static_cast<std::uint16_t>(kTable[((crc >> 8) ^ byte) & 0xff] ^ (crc << 8));
}

std::uint16_t Crc_BlockChecksum(const void* data, std::size_t length) {
    std::uint16_t crc;
    Crc_Start(crc);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) Crc_AddByte(crc, bytes[i]);
    return crc;
}
