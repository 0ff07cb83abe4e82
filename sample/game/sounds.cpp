// The sample's sounds, made by a few generators: tones, sweeps, noise, envelopes and a filter.
// Looping sounds are cross-faded at their ends so that the loop is seamless.
#include "game/content.h"
#include "writers/wav.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The default for the generators; a sound at another rate has to pass it to the calls that make it
// and to its SoundFile.
constexpr int kRate = 11025;

using Signal = std::vector<float>;

int Samples(double seconds, int rate = kRate) {
    // The fraction is dropped: 0.05 s at 11025 gives 551 samples, not 551.25.
    return static_cast<int>(seconds * rate);
}

enum class Wave { Sine, Square, Saw, Triangle };

// The phase counts cycles, not radians, and the whole part is discarded, so callers may let it
// grow. The flat and sharp-edged waves are held below full level, as they sound louder than a sine
// of the same peak.
double Shape(Wave w, double phase) {
    const double f = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine:
            return std::sin(2 * kPi * f);
        case Wave::Square:
            return f < 0.5 ? 0.7 : -0.7;
        case Wave::Saw:
            return (2 * f - 1) * 0.8;
        default:
            // Rises from -0.9 at f = 0 through 0 at a quarter cycle to 0.9 at the half, then falls
            // back the same way.
            return (f < 0.5 ? 4 * f - 1 : 3 - 4 * f) * 0.9;
    }
}

// A tone gliding from f0 to f1 (the same value for a steady tone).
Signal Sweep(double f0, double f1, double seconds, Wave w = Wave::Sine, int rate = kRate) {
    Signal s(static_cast<std::size_t>(Samples(seconds, rate)));
    // The phase is summed sample by sample instead of computed as frequency times time, so the
    // wave stays unbroken while the frequency moves.
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(s.size());
        // The ratio f1 / f0 needs both frequencies above zero. From 200 to 2000, the halfway point
        // is 200 * sqrt(10), about 632 Hz, not 1100.
        phase += (f0 * std::pow(f1 / f0, t)) / rate;  // glides evenly in pitch
        s[i] = static_cast<float>(Shape(w, phase));
    }
    return s;
}

// Noise, smoothed by a one-pole low-pass: 1 keeps it white, smaller values darken it.
Signal Noise(double seconds, double brightness, std::uint32_t seed, int rate = kRate) {
    Signal s(static_cast<std::size_t>(Samples(seconds, rate)));
    // The multiplier is odd, so different seeds start from different states; the same seed repeats
    // the same noise. Unsigned arithmetic wraps by definition, which this step and the next rely
    // on.
    std::uint32_t x = seed * 2654435761u + 1;
    double low = 0;
    for (float& v : s) {
        x = x * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, as the low bits of such a generator repeat quickly. They run
        // from 0 to 16777215, so the result lies from -1 up to just under 1.
        const double white = static_cast<double>(x >> 8) / 8388608.0 - 1.0;
        // Moves part of the way to the new value: at 0.1 a tenth of the gap, at 1 the whole of it.
        low += brightness * (white - low);
        v = static_cast<float>(low);
    }
    // Darkened noise is quieter: bring it back to a useful level.
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    // An empty or all-zero signal is left alone, which avoids dividing by zero. Otherwise the peak
    // becomes 1, so the gains given to Mix mean the same for dark and bright noise.
    if (peak > 0)
        for (float& v : s) v /= peak;
    return s;
}

// Attack and release times in seconds, with an exponential decay rate between them
// (0 holds the level).
Signal Envelope(Signal s, double attack, double decay, double release, int rate = kRate) {
    const double n = static_cast<double>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The decay counts from the first sample, and the attack and release ramps multiply it.
        // With decay 20, a 0.05 s sound has fallen to exp(-1), about 0.37, by its end.
        double g = std::exp(-decay * t);
        if (attack > 0) g *= std::min(1.0, t / attack);
        // Time left including this sample, so the last one is close to zero but not at it: with a
        // release of 0.01 s its gain is 1 / 110.25. A release of 0 skips the ramp and avoids the
        // division.
        const double left = (n - static_cast<double>(i)) / rate;
        if (release > 0) g *= std::min(1.0, left / release);
        s[i] = static_cast<float>(s[i] * g);
    }
    return s;
}

// Sums may pass 1 here without being clipped; ToWav scales the finished signal.
Signal Mix(Signal a, const Signal& b, float gain_b = 1) {
    // The shorter signal counts as silent past its end, so the result has the length of the longer
    // one.
    if (a.size() < b.size()) a.resize(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) a[i] += b[i] * gain_b;
    return a;
}

Signal Then(Signal a, const Signal& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Signal Silence(double seconds, int rate = kRate) {
    // The vector's elements start at zero, which is the silence.
    return Signal(static_cast<std::size_t>(Samples(seconds, rate)));
}

Signal Gain(Signal s, float g) {
    for (float& v : s) v *= g;
    return s;
}

// Multiplies by a slow wobble: depth 0..1 at `hz` cycles a second.
Signal Tremolo(Signal s, double hz, double depth, int rate = kRate) {
    // The gain swings between 1 and 1 - depth and starts midway: a depth of 0.4 begins at 0.8 and
    // moves between 1 and 0.6.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(
            s[i] * (1 - depth * 0.5 * (1 + std::sin(2 * kPi * hz * static_cast<double>(i) / rate))));
    return s;
}

// Folds the last `fade` seconds onto the start, so that the end runs straight into the start.
Signal Seamless(Signal s, double fade, int rate = kRate) {
    // At most half the signal is folded, so the tail being read does not overlap the head being
    // overwritten.
    const std::size_t f = std::min(s.size() / 2, static_cast<std::size_t>(Samples(fade, rate)));
    const std::size_t n = s.size() - f;
    for (std::size_t i = 0; i < f; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(f);
        // The first sample becomes s[n], which followed s[n - 1] before the cut, so the jump back
        // continues the wave. The tail then fades out as the original start fades in.
        s[i] = s[i] * t + s[n + i] * (1 - t);
    }
    // The tail is now in the head and must go. The sound gets shorter by the fade: 4.5 s with a
    // fade of 0.5 leaves 4 s.
    s.resize(n);
    return s;
}

// The table in Sounds fills these fields by position, so their order matters.
struct SoundFile {
    const char* path;
    Signal signal;
    bool loop = false;
    int bits = 16;
    // Must be the rate the signal was generated at, since ToWav does not resample; 11025 Hz
    // samples marked as 22050 would play twice as fast.
    int rate = kRate;
    int loop_at = 0;  // where a loop starts; a later start also records the loop's length
};

WavSound ToWav(const SoundFile& f) {
    WavSound w;
    w.rate = f.rate;
    w.bits = f.bits;
    float peak = 0;
    for (float v : f.signal) peak = std::max(peak, std::abs(v));
    // Silence, such as misc/null.wav, gets scale 0 instead of a division by zero. Because of this
    // scaling, a gain over a whole sound has no effect; gains matter between the parts of one.
    const float scale = peak > 0 ? 0.8f / peak : 0;  // every sound at the same peak level
    // The loudest sample lands at 0.8 * 32767, about 26214, which leaves headroom below the 16-bit
    // limit. Samples are stored at this scale for 8-bit sounds too.
    for (float v : f.signal) w.samples.push_back(static_cast<std::int16_t>(std::lround(v * scale * 32767)));
    if (f.loop) w.loop_start = f.loop_at;
    // The loop runs from its start to the last sample, so the length is what remains after the
    // lead-in.
    if (f.loop && f.loop_at > 0) w.loop_length = static_cast<int>(w.samples.size()) - f.loop_at;
    return w;
}

Signal Thud(double seconds, double pitch, std::uint32_t seed) {
    // The decay comes to 3 / seconds, so a thud of any length has fallen to exp(-3), about 0.05,
    // by its end.
    return Envelope(Mix(Sweep(pitch, pitch * 0.6, seconds), Noise(seconds, 0.08, seed), 0.6f), 0.002,
                    30 / seconds / 10, 0.01);
}

Signal Blast(double seconds, double brightness, std::uint32_t seed) {
    // As in Thud, the decay follows the length, here down to exp(-4), about 0.02.
    return Envelope(Noise(seconds, brightness, seed), 0.003, 4.0 / seconds, 0.05);
}

Signal Ping(double f, double seconds) {
    // The second tone is not a whole multiple of the first, which gives a metallic ring. The decay
    // is fixed, so a short ping is cut off by the release while still loud.
    return Envelope(Mix(Sweep(f, f, seconds), Sweep(f * 1.48, f * 1.48, seconds), 0.5f), 0.001, 12, 0.01);
}

Signal Ricochet(double from, double to, std::uint32_t seed) {
    // The tone and the noise share the length 0.35; change both together, or the longer one plays
    // on alone.
    return Envelope(Mix(Sweep(from, to, 0.35), Noise(0.35, 0.5, seed), 0.3f), 0.002, 6, 0.05);
}

Signal Voice(double f0, double f1, double seconds, std::uint32_t seed) {
    // The saw is rich in overtones, and the quieter noise adds breath to it.
    return Envelope(Mix(Sweep(f0, f1, seconds, Wave::Saw), Noise(seconds, 0.2, seed), 0.25f), 0.02, 2, 0.05);
}

Signal Chime(const std::vector<double>& notes, double step) {
    Signal s;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // A note lasts three steps while the next begins after one, so up to three ring together.
        // Four notes at 0.09 last (3 + 3) * 0.09 = 0.54 s.
        Signal note = Envelope(Sweep(notes[i], notes[i], step * 3, Wave::Triangle), 0.005, 5, 0.02);
        Signal placed = Silence(step * static_cast<double>(i));
        // Leading silence puts the note at its time, and Mix lengthens the chime to fit it.
        s = Mix(s, Then(placed, note));
    }
    return s;
}

// The noise seeds are fixed and differ from one another, so sounds do not share a noise pattern
// and a rebuild repeats them. Looping signals go through Seamless; without it they would click at
// the join.
std::vector<SoundFile> Sounds() {
    std::vector<SoundFile> s = {
        // The menus and the console.
        {"misc/menu1.wav", Envelope(Sweep(880, 880, 0.05, Wave::Square), 0.002, 20, 0.01), false, 8},
        {"misc/menu2.wav",
         Then(Envelope(Sweep(660, 660, 0.06, Wave::Square), 0.002, 10, 0.01),
              Envelope(Sweep(990, 990, 0.08, Wave::Square), 0.002, 10, 0.02)),
         false, 8},
        {"misc/menu3.wav", Envelope(Sweep(1400, 1100, 0.03, Wave::Square), 0.001, 40, 0.005), false, 8},
        {"misc/talk.wav", Then(Ping(1200, 0.08), Ping(1600, 0.12))},
        {"misc/secret.wav", Chime({523, 659, 784, 1047}, 0.09)},
        {"misc/teleport.wav",
         Envelope(Mix(Sweep(200, 2000, 0.8, Wave::Triangle), Noise(0.8, 0.9, 7), 0.3f), 0.05, 1, 0.3)},
        {"misc/null.wav", Silence(0.05)},
        // Water and ambience.
        {"misc/h2ohit1.wav", Mix(Blast(0.5, 0.3, 11), Envelope(Sweep(300, 900, 0.3), 0.01, 8, 0.05), 0.4f)},
        {"ambience/water1.wav", Seamless(Tremolo(Noise(4.5, 0.06, 12), 0.5, 0.4), 0.5), true},
        {"ambience/wind2.wav", Seamless(Tremolo(Noise(6.5, 0.03, 13), 0.2, 0.6), 1.0), true},
        {"ambience/fire.wav",
         Seamless(Mix(Noise(3.3, 0.1, 14), Tremolo(Noise(3.3, 0.9, 15), 7, 0.9), 0.3f), 0.3), true},
        {"ambience/hum.wav", Seamless(Mix(Sweep(60, 60, 2.2), Sweep(120, 120, 2.2), 0.3f), 0.2), true},
        {"ambience/drip.wav", Then(Envelope(Sweep(1800, 900, 0.08), 0.001, 30, 0.01), Silence(1.5))},
        {"ambience/thunder1.wav",
         Envelope(Mix(Noise(3.0, 0.01, 16), Noise(3.0, 0.2, 17), 0.2f), 0.05, 1.2, 0.5)},
        // Hits, sparks and blasts that the client plays by itself.
        {"weapons/tink1.wav", Ping(2500, 0.25)},
        {"weapons/ric1.wav", Ricochet(3200, 900, 21)},
        {"weapons/ric2.wav", Ricochet(2600, 700, 22)},
        {"weapons/ric3.wav", Ricochet(3800, 1300, 23)},
        {"weapons/r_exp3.wav", Blast(1.2, 0.05, 24)},
        {"weapons/lhit.wav",
         Envelope(Mix(Sweep(110, 110, 0.4, Wave::Saw), Noise(0.4, 0.7, 25), 0.5f), 0.01, 2, 0.05)},
        {"weapons/lstart.wav",
         Envelope(Mix(Sweep(100, 800, 0.5, Wave::Saw), Noise(0.5, 0.8, 26), 0.3f), 0.02, 1, 0.05)},
        {"wizard/hit.wav",
         Envelope(Mix(Sweep(420, 140, 0.3, Wave::Triangle), Noise(0.3, 0.3, 27), 0.5f), 0.005, 6, 0.03)},
        {"hknight/hit.wav", Envelope(Sweep(640, 200, 0.25, Wave::Square), 0.003, 8, 0.03)},
        {"demon/dland2.wav", Thud(0.35, 70, 28)},
        {"boss1/out1.wav", Mix(Thud(1.0, 45, 29), Blast(1.0, 0.2, 30), 0.5f)},
        {"autofoot.wav", Thud(0.12, 110, 31)},
        {"autofot2.wav", Thud(0.18, 70, 32)},
        {"beat1.wav", Then(Thud(0.12, 55, 33), Then(Silence(0.12), Gain(Thud(0.14, 50, 34), 0.7f)))},
        {"spark1.wav", Envelope(Noise(0.08, 0.95, 35), 0.001, 40, 0.01)},
        {"spark2.wav", Envelope(Noise(0.1, 0.9, 36), 0.001, 35, 0.01)},
        {"spark3.wav", Envelope(Noise(0.06, 1.0, 37), 0.001, 50, 0.01)},
        {"spark4.wav", Then(Envelope(Noise(0.05, 0.95, 38), 0.001, 50, 0.01),
                            Envelope(Noise(0.06, 0.9, 39), 0.001, 50, 0.01))},
        // The player.
        {"player/jump.wav", Voice(240, 200, 0.2, 41)},
        {"player/land.wav", Thud(0.15, 90, 42)},
        {"player/pain1.wav", Voice(300, 180, 0.3, 43)},
        {"player/pain2.wav", Voice(260, 210, 0.35, 44)},
        {"player/death.wav", Voice(280, 90, 1.0, 45)},
        {"player/gib.wav", Mix(Blast(0.6, 0.15, 46), Sweep(200, 60, 0.6, Wave::Triangle), 0.4f)},
        {"player/h2ojump.wav", Mix(Blast(0.4, 0.4, 47), Sweep(500, 1200, 0.4), 0.3f)},
        // Weapons and pick-ups.
        {"weapons/shotgun.wav", Blast(0.45, 0.35, 51)},
        {"weapons/sshotgun.wav", Mix(Blast(0.7, 0.3, 52), Blast(0.7, 0.1, 53))},
        {"weapons/nailgun.wav",
         Envelope(Mix(Noise(0.08, 0.8, 54), Sweep(900, 400, 0.08, Wave::Square), 0.4f), 0.001, 30, 0.01)},
        {"weapons/snailgun.wav",
         Envelope(Mix(Noise(0.1, 0.7, 55), Sweep(700, 300, 0.1, Wave::Square), 0.5f), 0.001, 25, 0.01)},
        {"weapons/grenade.wav", Thud(0.3, 150, 56)},
        {"weapons/rocket.wav",
         Envelope(Mix(Noise(0.8, 0.15, 57), Sweep(300, 90, 0.8, Wave::Saw), 0.3f), 0.01, 2, 0.1)},
        {"weapons/bounce.wav", Ping(600, 0.15)},
        {"weapons/pickup.wav", Chime({392, 523}, 0.07)},
        {"items/health.wav", Chime({440, 554, 659}, 0.07)},
        {"items/armor.wav", Chime({330, 440, 330}, 0.08)},
        {"items/ammo.wav", Then(Thud(0.06, 400, 61), Thud(0.06, 500, 62))},
        {"items/key.wav", Chime({880, 1175}, 0.1)},
        {"items/powerup.wav", Chime({262, 330, 392, 523, 659, 784}, 0.07)},
        {"items/respawn.wav", Envelope(Sweep(300, 1200, 0.5, Wave::Triangle), 0.05, 2, 0.2)},
        // The monster.
        {"soldier/sight.wav", Voice(150, 230, 0.5, 71)},
        {"soldier/idle.wav", Voice(120, 110, 0.7, 72)},
        {"soldier/pain.wav", Voice(220, 140, 0.35, 73)},
        {"soldier/death.wav", Voice(200, 70, 1.1, 74)},
        {"soldier/attack.wav", Blast(0.4, 0.4, 75)},
        // Moving parts of the maps.
        {"doors/move.wav", Seamless(Mix(Sweep(70, 70, 1.5, Wave::Saw), Noise(1.5, 0.05, 81), 0.5f), 0.2),
         true},
        {"doors/stop.wav", Thud(0.3, 80, 82)},
        {"plats/move.wav",
         Seamless(Tremolo(Mix(Sweep(55, 55, 1.6, Wave::Square), Noise(1.6, 0.08, 83), 0.4f), 3, 0.3), 0.2),
         true},
        {"plats/stop.wav", Thud(0.25, 65, 84)},
        {"buttons/press.wav", Then(Ping(900, 0.06), Thud(0.1, 200, 85))},
    };
    // The beam crackles once as it starts, then hums in a loop.
    const Signal start = Envelope(Noise(0.25, 0.9, 59), 0.001, 0, 0);
    // Folded before the crackle is put in front, because the loop returns to the start of the hum
    // and not to the start of the file.
    const Signal hum = Seamless(Mix(Sweep(100, 100, 1.2, Wave::Saw), Noise(1.2, 0.9, 58), 0.4f), 0.1);
    // The crackle's sample count, 2756 for 0.25 s, is where the loop starts. Being above 0, it
    // also makes ToWav record the loop's length.
    s.push_back({"weapons/lightning.wav", Then(start, hum), true, 16, kRate, static_cast<int>(start.size())});
    // One sound at twice the rate, which the mixer resamples.
    s.push_back({"ambience/hum2.wav", Seamless(Sweep(90, 90, 2.2, Wave::Triangle, 2 * kRate), 0.2, 2 * kRate),
                 true, 16, 2 * kRate});
    return s;
}

void BuildSounds(SampleOutput& out) {
    // Table paths are relative to the sound directory, so the prefix is added here for all of
    // them.
    for (const SoundFile& f : Sounds()) out.pack(std::string("sound/") + f.path, WavBytes(ToWav(f)));
}
// Constructing this adds the builder to the registry; rank 60 sorts it after the scripts, which
// have rank 0.
const SampleRegistration registered{60, "sounds", BuildSounds};

}  // namespace
