// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets a running checksum to its start value, 0xFFFF.
void Crc_Start(std::uint16_t& crc);
// Adds one byte to a running checksum (one table step).
void Crc_AddByte(std::uint16_t& crc, std::uint8_t byte);
// The checksum of a whole block: Crc_Start, then every byte in order.
std::uint16_t Crc_BlockChecksum(const void* data, std::size_t length);
