// The windowed game's sound as it reaches the device, written to a file by SDL's disk driver:
// WAV files of other rates and widths keep their pitch and length, a sound left behind by a
// player who walks away is heard on his right and fades, a tracker module plays, and a CD track
// of a BIN/CUE image plays and starts again at its end. The disk driver writes in real time,
// so every section of the file is found by where the file stood when its command ran and by
// what it holds, never by the time it took.
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 256;          // frames in one measured window
constexpr double kLoud = 600;         // RMS of a window that holds a sound
constexpr double kSilent = 40;        // RMS of a window that holds none
constexpr double kGrowSeconds = 60;   // bound on waiting for the device to play a stretch
constexpr int kCdSectorBytes = 2352;  // 588 stereo frames of 16 bits at 44100 Hz
constexpr int kCdSectorsPerSecond = 75;
constexpr int kCdTrackSectors = 30;  // 0.4 seconds
constexpr double kCdTone = 1500;
// Distance at which a sound of attenuation 1 ("playvol") falls silent.
constexpr double kAttenuationDistance = 1500;

struct Stereo {
    std::vector<double> left, right;
    std::size_t frames() const { return left.size(); }
};

// The device's output: 16-bit stereo frames, little-endian.
std::size_t FramesIn(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(size / 4);
}

Stereo ReadFrames(const std::string& path, std::size_t from, std::size_t to) {
    Stereo out;
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(from * 4));
    for (std::size_t i = from; i < to; ++i) {
        unsigned char b[4];
        if (!file.read(reinterpret_cast<char*>(b), 4)) break;
        out.left.push_back(static_cast<std::int16_t>(b[0] | b[1] << 8));
        out.right.push_back(static_cast<std::int16_t>(b[2] | b[3] << 8));
    }
    return out;
}

// Waits until the device has played `frames` more frames after `from`.
bool WaitGrown(const std::string& path, std::size_t from, std::size_t frames) {
    const double until = Now() + kGrowSeconds;
    while (FramesIn(path) < from + frames) {
        if (Now() > until) return false;
        Pause(0.05);
    }
    return true;
}

double Rms(const std::vector<double>& v, std::size_t at, std::size_t n) {
    double sum = 0;
    for (std::size_t i = at; i < at + n; ++i) sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<double>(n));
}

// The frequency of a window from its rising zero crossings, interpolated between samples.
double Pitch(const std::vector<double>& v, std::size_t at, std::size_t n, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = at + 1; i < at + n; ++i)
        if (v[i - 1] < 0 && v[i] >= 0) {
            const double t = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

// Share of a window's power that lies at `frequency` (1 for a pure tone there).
double ToneShare(const std::vector<double>& v, std::size_t at, std::size_t n, int rate, double frequency) {
    const double w = 2 * std::numbers::pi * frequency / rate;
    double re = 0, im = 0, power = 0;
    for (std::size_t i = 0; i < n; ++i) {
        re += v[at + i] * std::cos(w * static_cast<double>(i));
        im += v[at + i] * std::sin(w * static_cast<double>(i));
        power += v[at + i] * v[at + i];
    }
    return power > 0 ? 2 * (re * re + im * im) / (static_cast<double>(n) * power) : 0;
}

struct ToneWindow {
    double left_rms, right_rms, pitch;
};

// The loud windows of `s` in which most of the power is at `frequency`.
std::vector<ToneWindow> ToneWindows(const Stereo& s, int rate, double frequency) {
    std::vector<ToneWindow> found;
    for (std::size_t at = 0; at + kWindow <= s.frames(); at += kWindow) {
        const double l = Rms(s.left, at, kWindow), r = Rms(s.right, at, kWindow);
        const auto& louder = l >= r ? s.left : s.right;
        if (std::max(l, r) < kLoud || ToneShare(louder, at, kWindow, rate, frequency) < 0.7) continue;
        found.push_back({l, r, Pitch(louder, at, kWindow, rate)});
    }
    return found;
}

double MedianPitch(std::vector<ToneWindow> windows) {
    if (windows.empty()) return 0;
    std::sort(windows.begin(), windows.end(), [](auto& a, auto& b) { return a.pitch < b.pitch; });
    return windows[windows.size() / 2].pitch;
}

bool Sox(const std::vector<std::string>& args) {
    std::string line = "sox";
    for (const std::string& arg : args) line += " '" + arg + "'";
    return std::system((line + " >/dev/null 2>&1").c_str()) == 0;
}

// A disc of one audio track, a steady tone in both channels, and a data track after it.
std::string MakeDisc(const std::string& folder) {
    const std::string bin = folder + "/disc.bin", cue = folder + "/disc.cue";
    std::ofstream image(bin, std::ios::binary);
    const int frames = kCdTrackSectors * kCdSectorBytes / 4;
    for (int i = 0; i < frames; ++i) {
        const auto value =
            static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * kCdTone * i / 44100.0));
        const char b[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8),
                           static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        image.write(b, 4);
    }
    const std::vector<char> data(static_cast<std::size_t>(kCdSectorBytes) * 10, 0);
    image.write(data.data(), static_cast<std::streamsize>(data.size()));
    std::ofstream sheet(cue);
    char start[16];
    std::snprintf(start, sizeof start, "00:00:%02d", kCdTrackSectors);
    sheet << "FILE \"" << bin << "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
          << "  TRACK 02 MODE1/2352\n    INDEX 01 " << start << "\n";
    return cue;
}

// Sends the program's sound to a file for the life of the object.
struct DiskAudio {
    explicit DiskAudio(const std::string& path) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    }
    ~DiskAudio() {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

}  // namespace

TEST(GameSystem, SoundReachesTheDevice) {
    START_DISPLAY_OR_SKIP(display);
    if (!Sox({"--version"})) GTEST_SKIP() << "no sox";
    GameWindow game(display);

    const std::string sounds = game.GameFile("sound/probe");
    std::filesystem::create_directories(sounds);
    // 8 bits at 16000 Hz and 16 bits at 44100 Hz: both differ from the device's rate.
    ASSERT_TRUE(Sox({"-n", "-r", "16000", "-b", "8", sounds + "/low.wav", "synth", "0.5", "sine", "440"}));
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-b", "16", sounds + "/high.wav", "synth", "0.5", "sine", "1000"}));
    ASSERT_TRUE(Sox({"-n", "-r", "22050", "-b", "16", sounds + "/long.wav", "synth", "10", "sine", "700"}));
    std::error_code error;
    std::filesystem::create_directories(game.GameFile("soundtrack"));
    std::filesystem::copy_file(std::string(BRIMVALE_SAMPLE_DIR) + "/brimvale/soundtrack/lanterns.mod",
                               game.GameFile("soundtrack/lanterns.mod"), error);
    ASSERT_FALSE(error) << error.message();
    const std::string cue = MakeDisc(game.Folder(""));

    const std::string device = game.Folder("device.raw");
    const DiskAudio disk(device);
    // No ambient sounds, so that only what a step plays is heard.
    ASSERT_TRUE(game.Start({"-cddev", cue, "+ambient_level", "0", "+map", "start"}));
    ASSERT_TRUE(game.Command("soundinfo", "speed"));
    int rate = 0;
    {
        const std::string text = game.Since({});
        const std::size_t at = text.rfind(" speed\n");
        ASSERT_NE(at, std::string::npos);
        rate = std::atoi(text.substr(text.rfind('\n', at) + 1, at).c_str());
    }
    ASSERT_GT(rate, 0);
    const auto seconds = [&](double s) { return static_cast<std::size_t>(s * rate); };

    // Each sound keeps its pitch and its half second through the conversion to the device's rate.
    struct PitchCase {
        const char* name;
        double frequency;
    };
    for (const PitchCase& c : {PitchCase{"probe/low", 440}, PitchCase{"probe/high", 1000}}) {
        SCOPED_TRACE(c.name);
        const std::size_t from = FramesIn(device);
        ASSERT_TRUE(game.Command(std::string("play ") + c.name, "play"));
        ASSERT_TRUE(WaitGrown(device, from, seconds(1.5)));
        const auto windows = ToneWindows(ReadFrames(device, from, FramesIn(device)), rate, c.frequency);
        EXPECT_NEAR(MedianPitch(windows), c.frequency, c.frequency * 0.03);
        EXPECT_NEAR(static_cast<double>(windows.size() * kWindow) / rate, 0.5, 0.12);
    }

    // A sound played where the player stands, who then steps to his left as far as he can: the
    // sound lies on his right, louder there by the side's weight and fainter by the distance.
    {
        ViewPos start, end;
        ASSERT_TRUE(game.ViewPosition(start));
        const std::size_t from = FramesIn(device);
        ASSERT_TRUE(game.Command("playvol probe/long 0.4", "playvol"));
        game.CloseConsole();
        game.Hold("a", 1.5);
        ASSERT_TRUE(game.ViewPosition(end));
        // Everything mixed from here on is heard from where he stopped.
        const std::size_t still = FramesIn(device);
        ASSERT_TRUE(WaitGrown(device, still, seconds(0.5)));
        ASSERT_TRUE(game.Command("stopsound", "stopsound"));
        const auto before = ToneWindows(ReadFrames(device, from, still), rate, 700);
        const auto after = ToneWindows(ReadFrames(device, still, still + seconds(0.5)), rate, 700);
        ASSERT_GT(before.size(), 6u);
        ASSERT_GT(after.size(), 6u) << "the sound ended before the step did";
        const double dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        ASSERT_GT(distance, 100) << "the player did not move";
        // Where he stood both sides hear the sound at its own volume.
        const double centre = before[3].left_rms;
        EXPECT_NEAR(before[3].right_rms, centre, centre * 0.02);
        // A frame slower than the mix-ahead lets the device replay an older stretch of its
        // buffer, so the levels from where he stopped are the medians of their windows.
        std::vector<double> left, right;
        for (const ToneWindow& w : after) {
            left.push_back(w.left_rms);
            right.push_back(w.right_rms);
        }
        std::sort(left.begin(), left.end());
        std::sort(right.begin(), right.end());
        EXPECT_LT(left[left.size() / 2], right[right.size() / 2] * 0.05);
        EXPECT_NEAR(right[right.size() / 2], 2 * centre * (1 - distance / kAttenuationDistance),
                    centre * 0.08);
    }

    // The module plays until it is stopped.
    {
        const std::size_t from = FramesIn(device);
        ASSERT_TRUE(game.Command("playmod lanterns.mod", "playmod"));
        ASSERT_TRUE(WaitGrown(device, from, seconds(3)));
        const std::size_t stop = FramesIn(device);
        ASSERT_TRUE(game.Command("stopmod", "stopmod"));
        const Stereo music = ReadFrames(device, from, stop);
        const auto level = [&](std::size_t at) {
            return Rms(music.left, at, kWindow) + Rms(music.right, at, kWindow);
        };
        // The module takes a moment to load; from its first note on it is heard (a loaded machine
        // may starve the device for a moment, which it fills with silence).
        std::size_t first = 0;
        while (first + kWindow <= music.frames() && level(first) < kLoud) first += kWindow;
        int heard = 0, windows = 0;
        for (std::size_t at = first; at + kWindow <= music.frames(); at += kWindow, ++windows)
            if (level(at) > kSilent) ++heard;
        EXPECT_GT(windows * kWindow, seconds(1)) << "the module is not heard";
        EXPECT_GT(heard, windows / 2) << "the module falls silent";
        const std::size_t after = FramesIn(device);
        ASSERT_TRUE(WaitGrown(device, after, seconds(1.5)));
        const Stereo quiet = ReadFrames(device, after + seconds(1), after + seconds(1.5));
        EXPECT_LT(Rms(quiet.left, 0, quiet.frames()) + Rms(quiet.right, 0, quiet.frames()), kSilent)
            << "the module goes on after stopmod";
    }

    // The disc's track plays, and plays again after its end: far more of its tone is heard than
    // the track holds.
    {
        const std::size_t from = FramesIn(device);
        ASSERT_TRUE(game.Command("cd loop 1", "cd loop"));
        ASSERT_TRUE(WaitGrown(device, from, seconds(3)));
        const auto windows = ToneWindows(ReadFrames(device, from, FramesIn(device)), rate, kCdTone);
        const double track_seconds = static_cast<double>(kCdTrackSectors) / kCdSectorsPerSecond;
        EXPECT_NEAR(MedianPitch(windows), kCdTone, kCdTone * 0.03);
        EXPECT_GT(static_cast<double>(windows.size() * kWindow) / rate, 3 * track_seconds)
            << "the track does not loop";
        ASSERT_TRUE(game.Command("cd stop", "cd stop"));
    }
}
