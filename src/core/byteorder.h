// Byte order of file and wire data, chosen at start-up (Com_Setup) by testing the host.
#pragma once

#include <cstdint>

struct byte_order_table {
    bool big_endian_host = false;
    std::int16_t (*big_short)(std::int16_t) = nullptr;
    std::int16_t (*little_short)(std::int16_t) = nullptr;
    std::int32_t (*big_long)(std::int32_t) = nullptr;
    std::int32_t (*little_long)(std::int32_t) = nullptr;
    float (*big_float)(float) = nullptr;
    float (*little_float)(float) = nullptr;
};

extern byte_order_table byte_order;

std::int16_t Byte_Swap16(std::int16_t value);
std::int32_t Byte_Swap32(std::int32_t value);
float Byte_SwapFloat(float value);
std::int16_t Byte_Keep16(std::int16_t value);
std::int32_t Byte_Keep32(std::int32_t value);
float Byte_KeepFloat(float value);

// Fills byte_order by reading the bytes 1, 0 as a 16-bit value.
void Byte_Setup();

// Little-endian reads of unaligned bytes, independent of the host.
inline std::int16_t Byte_ReadLE16(const unsigned char* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}
inline std::int32_t Byte_ReadLE32(const unsigned char* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
float Byte_ReadLEFloat(const unsigned char* p);
void Byte_WriteLE16(unsigned char* p, std::int16_t value);
void Byte_WriteLE32(unsigned char* p, std::int32_t value);
void Byte_WriteLEFloat(unsigned char* p, float value);
