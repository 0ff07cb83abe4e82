// WAV files: loaded as a sound is loaded on its first use, converted to the output's rate, then
// played through the mixer long enough to pass its end or go round its loop.
#include "fuzz_support.h"

#include "core/mathlib.h"
#include "host/host.h"
#include "sound/sound.h"

namespace {

constexpr char kSoundName[] = "fuzz.wav";
constexpr int kMixedSamples = 4096;

sfx_t* StartSound() {
    host_params.memsize = 40 * 1024 * 1024;
    Fuzz_StartCore({{"-simsound"}});
    S_SoundInit(host_params.memsize);
    return S_FindName(kSoundName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sfx_t* const sfx = StartSound();
    Fuzz_WriteGameFile(std::string("sound/") + kSoundName, data, size);
    return Fuzz_Run([] {
        if (!S_LoadSample(sfx)) return;
        S_PlaySoundAt(1, 1, sfx, Vec3{0, 0, 0}, 1, 0);
        S_MixChannels(snd.painted_time + kMixedSamples);
        S_HaltAllSounds(false);
    });
}
