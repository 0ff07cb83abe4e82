// Byte order of file and wire data. The engine reads every file and message little-endian
// through Reader (core/reader.h) whatever the host; the table below records the host's order,
// chosen at start-up (Com_Setup), for code that converts values already in memory.
#pragma once

#include <cstdint>

// Conversions to and from each byte order; on a little-endian host the little-endian entries
// keep the value and the big-endian ones swap it, on a big-endian host the other way round.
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

// Reverse the order of the bytes (a float's bits, not its value).
std::int16_t Byte_Swap16(std::int16_t value);
std::int32_t Byte_Swap32(std::int32_t value);
float Byte_SwapFloat(float value);
// Return the value unchanged: the conversions for the host's own order.
std::int16_t Byte_Keep16(std::int16_t value);
std::int32_t Byte_Keep32(std::int32_t value);
float Byte_KeepFloat(float value);

// Fills byte_order by reading the bytes 1, 0 as a 16-bit value.
void Byte_Setup();

// Little-endian writes to unaligned bytes, independent of the host (4 bytes each).
void Byte_WriteLE32(unsigned char* p, std::int32_t value);
void Byte_WriteLEFloat(unsigned char* p, float value);
