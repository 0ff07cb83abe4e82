// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
#pragma once

#include <cstddef>
#include <cstdint>

void Crc_Start(std::uint16_t& crc);
void Crc_AddByte(std::uint16_t& crc, std::uint8_t byte);
std::uint16_t Crc_BlockChecksum(const void* data, std::size_t length);
