/*
 * Lays out a module in a fixed sequence: title, 31 instrument headers, order table, layout tag,
 * patterns, then sample data. The headers carry only lengths, so the sample data must follow in
 * the same instrument order. The number of patterns is not stored as such but follows from the
 * highest entry in the order table.
 */
#include "writers/tracker_module.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTuningPeriod = 428;
constexpr int kLowestPeriod = 113;
constexpr int kHighestPeriod = 856;
constexpr int kOrderSlots = 128;
constexpr int kNoRestart = 127;

void PutU16Big(ByteWriter& out, int value) {
    out.u8(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.u8(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

int ModPeriod(int semitones) {
    // Twelve semitones up halve the period: 0 gives 428, 12 gives 214 and -12 gives 856.
    const int period = static_cast<int>(std::lround(kTuningPeriod * std::pow(2.0, -semitones / 12.0)));
    return std::clamp(period, kLowestPeriod, kHighestPeriod);
}

ModPattern ModEmptyPattern() {
    return ModPattern(kModRows * kModChannels);
}

ModCell& ModCellAt(ModPattern& pattern, int row, int channel) {
    return pattern.at(static_cast<std::size_t>(row * kModChannels + channel));
}

Bytes ModBytes(const ModSong& song) {
    ByteWriter out;
    out.text(song.title, 20);
    for (int i = 0; i < kModMaxInstruments; ++i) {
        const bool used = i < static_cast<int>(song.instruments.size());
        const ModInstrument none;
        const ModInstrument& inst = used ? song.instruments[static_cast<std::size_t>(i)] : none;
        out.text(inst.name, 22);
        // Lengths count two-byte words, rounded up: 5 samples give 3, matching the pad byte
        // written after odd data.
        PutU16Big(out, static_cast<int>((inst.data.size() + 1) / 2));
        out.u8(0);  // finetune
        out.u8(static_cast<std::uint8_t>(std::clamp(inst.volume, 0, 64)));
        PutU16Big(out, inst.loop_start / 2);
        // A loop length of one word means no loop.
        PutU16Big(out, inst.loop_length > 2 ? inst.loop_length / 2 : 1);
    }
    out.u8(static_cast<std::uint8_t>(song.orders.size()));
    out.u8(kNoRestart);
    int highest = 0;
    for (int slot = 0; slot < kOrderSlots; ++slot) {
        const int pattern =
            slot < static_cast<int>(song.orders.size()) ? song.orders[static_cast<std::size_t>(slot)] : 0;
        // Patterns past the highest one ordered are left out, and an ordered pattern missing from
        // the song is written empty, so the sample data starts where a reader expects it.
        highest = std::max(highest, pattern);
        out.u8(static_cast<std::uint8_t>(pattern));
    }
    out.text("M.K.", 4);
    for (int p = 0; p <= highest; ++p) {
        const ModPattern empty = ModEmptyPattern();
        const ModPattern& pattern =
            p < static_cast<int>(song.patterns.size()) ? song.patterns[static_cast<std::size_t>(p)] : empty;
        for (const ModCell& cell : pattern) {
            // The instrument number is split around the period. Instrument 0x12, period 428
            // (0x1AC), effect 0x0F and param 6 become 11 AC 2F 06.
            out.u8(static_cast<std::uint8_t>((cell.instrument & 0xF0) | ((cell.period >> 8) & 0x0F)));
            out.u8(static_cast<std::uint8_t>(cell.period & 0xFF));
            out.u8(static_cast<std::uint8_t>(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F)));
            out.u8(static_cast<std::uint8_t>(cell.param));
        }
    }
    for (const ModInstrument& inst : song.instruments) {
        for (std::int8_t value : inst.data) out.u8(static_cast<std::uint8_t>(value));
        if (inst.data.size() % 2) out.u8(0);  // lengths are counted in two-byte words
    }
    return out.bytes();
}
