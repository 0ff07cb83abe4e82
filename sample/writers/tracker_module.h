// Writes four-channel tracker modules ("M.K." layout): up to 31 signed 8-bit instruments, an
// order list and 64-row patterns. Values in the file are big-endian.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kModChannels = 4;
inline constexpr int kModRows = 64;
inline constexpr int kModMaxInstruments = 31;

// Effects used by the sample's songs.
enum ModEffect : std::uint8_t { kModEffectNone = 0, kModEffectPatternBreak = 0x0D, kModEffectSpeed = 0x0F };

struct ModInstrument {
    std::string name;
    std::vector<std::int8_t> data;  // padded to an even count in the file
    int volume = 64;                // 0..64
    int loop_start = 0;             // samples; loop_length 0 or 2: no loop
    int loop_length = 0;
};

struct ModCell {
    int instrument = 0;  // 1-based, 0 for none
    int period = 0;      // 0 for no note
    int effect = kModEffectNone;
    int param = 0;
};

using ModPattern = std::vector<ModCell>;  // kModRows x kModChannels, row by row

struct ModSong {
    std::string title;  // cut to 20 characters
    std::vector<ModInstrument> instruments;
    std::vector<int> orders;  // pattern indexes, 1..128 of them
    std::vector<ModPattern> patterns;
};

// The period of a note `semitones` above the tuning note (period 428); periods below 113 or
// above 856 are outside the format's range and clamped to it.
int ModPeriod(int semitones);
ModPattern ModEmptyPattern();
ModCell& ModCellAt(ModPattern& pattern, int row, int channel);
Bytes ModBytes(const ModSong& song);
