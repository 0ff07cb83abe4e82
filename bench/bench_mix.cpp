// The mixer under load: 128 dynamic channels of 16-bit looping sound mixed into 16-bit stereo
// output, against a plain loop that scales and adds the same samples into the same sums
// ("ratio_to_plain": the mixer's time over the plain loop's, from the fastest iteration of each
// in the same run; the mixer also clamps and writes the output, and should stay within 2).
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "host/host.h"
#include "sound/sound.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kHeapSize = 64 * 1024 * 1024;
constexpr int kChannels = kMaxDynamicChannels;
constexpr int kSampleLength = 22050;  // one second, looping
constexpr int kMixFrames = 8192;      // one mix call: four paint blocks

double plain_seconds = 0;
sfx_t* sounds[kChannels];

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static std::vector<unsigned char> heap(kHeapSize);
    static std::string base = (std::filesystem::temp_directory_path() / "brimvale-bench-mix").string();
    std::filesystem::create_directories(base + "/ov1");
    static const char* argv[] = {"", "-simsound", "-nolan"};
    Com_SetupArgs(3, argv);
    Memory_Init(heap.data(), kHeapSize);
    Cbuf_Setup();
    Cmd_Setup();
    Com_Setup(base.c_str());
    Con_Setup();
    host_params.memsize = kHeapSize;
    S_SoundInit(host_params.memsize);
    Cvar_Set("volume", "1");

    // Each channel gets a sound of its own, made in place in the cache.
    std::srand(1);
    for (int c = 0; c < kChannels; c++) {
        const std::string name = "bench" + std::to_string(c) + ".wav";
        sfx_t* sfx = S_FindName(name.c_str());
        auto* sc = static_cast<sample_cache*>(
            Cache_Alloc(&sfx->cache, kSampleCacheHeader + kSampleLength * 2, sfx->name));
        sc->length = kSampleLength;
        sc->loop_start = 0;
        sc->speed = snd.shm->speed;
        sc->width = 2;
        sc->stereo = 0;
        auto* samples = reinterpret_cast<std::int16_t*>(sc->data);
        for (int i = 0; i < kSampleLength; i++)
            samples[i] = static_cast<std::int16_t>(std::rand() % 4001 - 2000);
        sounds[c] = sfx;
    }
}

void StartChannels() {
    S_HaltAllSounds(false);
    for (int c = 0; c < kChannels; c++) {
        sound_channel& ch = snd.channels[kAmbientChannels + c];
        ch.sfx = sounds[c];
        ch.left_volume = 100 + c;
        ch.right_volume = 227 - c;
        ch.position = (c * 97) % (kSampleLength - kMixFrames);  // no loop inside one mix
        ch.end = snd.painted_time + kSampleLength - ch.position;
    }
}

void BM_PlainScaleAndAdd(benchmark::State& state) {
    SetUpOnce();
    static std::vector<int> sums(kMixFrames * 2);
    double each = 1e9;
    for (auto _ : state) {
        StartChannels();
        const auto began = std::chrono::steady_clock::now();
        std::fill(sums.begin(), sums.end(), 0);
        for (int c = 0; c < kChannels; c++) {
            const sound_channel& ch = snd.channels[kAmbientChannels + c];
            const auto* sc = static_cast<const sample_cache*>(ch.sfx->cache.data);
            const auto* samples = reinterpret_cast<const std::int16_t*>(sc->data);
            const std::int16_t* from = samples + ch.position;
            int* to = sums.data();
            for (int i = 0; i < kMixFrames; i++) {
                to[i * 2] += (from[i] * ch.left_volume) >> 8;
                to[i * 2 + 1] += (from[i] * ch.right_volume) >> 8;
            }
        }
        each =
            std::min(each, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        benchmark::DoNotOptimize(sums.data());
    }
    plain_seconds = each;
}
BENCHMARK(BM_PlainScaleAndAdd)->Unit(benchmark::kMicrosecond);

void BM_MixChannels(benchmark::State& state) {
    SetUpOnce();
    double each = 1e9;
    for (auto _ : state) {
        StartChannels();
        const auto began = std::chrono::steady_clock::now();
        S_MixChannels(snd.painted_time + kMixFrames);
        each =
            std::min(each, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        benchmark::DoNotOptimize(snd.shm->buffer);
    }
    if (plain_seconds > 0) state.counters["ratio_to_plain"] = each / plain_seconds;
}
BENCHMARK(BM_MixChannels)->Unit(benchmark::kMicrosecond);

}  // namespace
