/*
 * Reverses or keeps the bytes of 16-bit, 32-bit and float values, and fills byte_order with the
 * functions that suit the host. Byte_Setup must run before code calls through the table, whose
 * pointers start out null; the swap and write functions work without it.
 */
#include "core/byteorder.h"

#include <cstring>

byte_order_table byte_order;

namespace {
// Copying the bytes gives the bit pattern without breaking the aliasing rules, as a pointer cast
// would.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
float FromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// Moves each byte to its mirrored place: 0x11223344 becomes 0x44332211. Unsigned shifts keep a
// sign bit from spreading.
std::uint32_t Swap(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}
}  // namespace

std::int16_t Byte_Swap16(std::int16_t value) {
    // Unsigned, so that a negative value does not shift ones into the low byte.
    const auto v = static_cast<std::uint16_t>(value);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((v >> 8) | (v << 8)));
}

std::int32_t Byte_Swap32(std::int32_t value) {
    return static_cast<std::int32_t>(Swap(static_cast<std::uint32_t>(value)));
}

float Byte_SwapFloat(float value) {
    return FromBits(Swap(Bits(value)));
}

std::int16_t Byte_Keep16(std::int16_t value) {
    return value;
}
std::int32_t Byte_Keep32(std::int32_t value) {
    return value;
}
float Byte_KeepFloat(float value) {
    return value;
}

void Byte_Setup() {
    const unsigned char probe[2] = {1, 0};
    std::int16_t read;
    // A little-endian host reads 1 here, a big-endian host 256.
    std::memcpy(&read, probe, sizeof read);
    byte_order.big_endian_host = read != 1;
    if (byte_order.big_endian_host) {
        byte_order.big_short = Byte_Keep16;
        byte_order.little_short = Byte_Swap16;
        byte_order.big_long = Byte_Keep32;
        byte_order.little_long = Byte_Swap32;
        byte_order.big_float = Byte_KeepFloat;
        byte_order.little_float = Byte_SwapFloat;
    } else {
        byte_order.big_short = Byte_Swap16;
        byte_order.little_short = Byte_Keep16;
        byte_order.big_long = Byte_Swap32;
        byte_order.little_long = Byte_Keep32;
        byte_order.big_float = Byte_SwapFloat;
        byte_order.little_float = Byte_KeepFloat;
    }
}

void Byte_WriteLE32(unsigned char* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // Shifts select bytes by value, so host order plays no part: 0x11223344 is stored as 44 33 22
    // 11.
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void Byte_WriteLEFloat(unsigned char* p, float value) {
    Byte_WriteLE32(p, static_cast<std::int32_t>(Bits(value)));
}
