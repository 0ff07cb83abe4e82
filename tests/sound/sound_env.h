// The sound core on simulated output (22050 Hz, 16-bit stereo, 0x8000 samples) over a game
// folder of its own, with WAV files written by the sample's writer.
#pragma once

#include "client/client.h"
#include "host/host.h"
#include "sound/sound.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class SoundEnv {
public:
    // Writes the files first (the file system lists folders when it starts), then starts.
    void start(const std::vector<std::string>& args = {"-simsound"}) {
        std::filesystem::create_directories(folder_ / "ov1/sound");
        host_params.memsize = kTestHeapSize;
        TestCore_Start(args, folder_.path().c_str());
        cl.viewentity = 1;
        sound_hooks.listener = [] { return sound_listener_t{cl.viewentity, cl.worldmodel}; };
        S_SoundInit(host_params.memsize);
    }
    void write(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(WriteFileBytes(folder_ / ("ov1/sound/" + name), bytes));
    }
    void write(const std::string& name, const WavSound& sound) { write(name, WavBytes(sound)); }

    std::string path(const std::string& name) const { return folder_ / name; }

    // The 16-bit stereo output frame at sample time `t`.
    static std::int16_t left(int t) { return out()[(t % (snd.shm->samples / 2)) * 2]; }
    static std::int16_t right(int t) { return out()[(t % (snd.shm->samples / 2)) * 2 + 1]; }
    static const std::int16_t* out() { return reinterpret_cast<const std::int16_t*>(snd.shm->buffer); }

private:
    TempFolder folder_;
};

// A mono sound of `count` samples, each of value `value` (or a ramp 0, step, 2 step ...).
inline WavSound FlatSound(int count, std::int16_t value, int rate = 22050) {
    WavSound s;
    s.rate = rate;
    s.samples.assign(static_cast<std::size_t>(count), value);
    return s;
}
inline WavSound RampSound(int count, int step, int rate = 22050) {
    WavSound s;
    s.rate = rate;
    for (int i = 0; i < count; i++) s.samples.push_back(static_cast<std::int16_t>(i * step));
    return s;
}
