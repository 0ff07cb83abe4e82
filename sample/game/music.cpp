// The sample's tracker music: "soundtrack/lanterns.mod", a short looping tune of a pulse lead
// over a plucked bass, written loose because the music library reads it from disk.
#include "game/content.h"
#include "writers/tracker_module.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

ModInstrument Pulse() {
    ModInstrument inst;
    inst.name = "pulse lead";
    inst.volume = 40;
    // One cycle of a quarter-duty pulse, softened at its edges; loops for as long as a note.
    constexpr int kCycle = 32;
    for (int i = 0; i < kCycle; ++i) inst.data.push_back(static_cast<std::int8_t>(i < 8 ? 90 : -30));
    inst.loop_start = 0;
    inst.loop_length = kCycle;
    return inst;
}

ModInstrument Pluck() {
    ModInstrument inst;
    inst.name = "plucked bass";
    inst.volume = 56;
    constexpr int kCycle = 64;
    constexpr int kLength = 4096;
    for (int i = 0; i < kLength; ++i) {
        const double envelope = std::exp(-3.0 * i / kLength);
        const double wave =
            std::sin(2 * kPi * (i % kCycle) / kCycle) + 0.3 * std::sin(4 * kPi * (i % kCycle) / kCycle);
        inst.data.push_back(static_cast<std::int8_t>(std::lround(90 * envelope * wave)));
    }
    return inst;
}

ModPattern Phrase(const int (&lead)[16], const int (&bass)[4], bool first) {
    ModPattern pattern = ModEmptyPattern();
    if (first) {
        ModCell& speed = ModCellAt(pattern, 0, 3);
        speed.effect = kModEffectSpeed;
        speed.param = 5;
    }
    for (int step = 0; step < 16; ++step) {
        if (lead[step] < 0) continue;
        ModCell& cell = ModCellAt(pattern, step * 4, 0);
        cell.instrument = 1;
        cell.period = ModPeriod(lead[step] + 12);
    }
    for (int beat = 0; beat < 4; ++beat) {
        ModCell& cell = ModCellAt(pattern, beat * 16, 1);
        cell.instrument = 2;
        cell.period = ModPeriod(bass[beat] - 12);
    }
    return pattern;
}

void BuildMusic(SampleOutput& out) {
    ModSong song;
    song.title = "Brimvale Lanterns";  // the format keeps 20 characters
    song.instruments = {Pulse(), Pluck()};
    const int lead_a[16] = {0, -1, 4, 7, 9, -1, 7, 4, 2, -1, 4, 5, 4, -1, 2, -1};
    const int lead_b[16] = {5, -1, 9, 12, 11, -1, 9, 7, 4, 5, 7, -1, 0, -1, -1, -1};
    const int bass_a[4] = {0, 5, 7, 0};
    const int bass_b[4] = {5, 9, 7, 0};
    song.patterns = {Phrase(lead_a, bass_a, true), Phrase(lead_b, bass_b, false)};
    song.orders = {0, 1, 0, 1};
    out.write_game_folder("soundtrack/lanterns.mod", ModBytes(song));
}

const SampleRegistration registered{90, "music", BuildMusic};

}  // namespace
