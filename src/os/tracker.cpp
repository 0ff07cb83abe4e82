// The music library with an output driver of our own: instead of a sound card, the driver's
// update mixes into a ring of frames that the audio device's music source drains.
#include "os/tracker.h"

#include <mikmod.h>

#include <cstdint>
#include <cstdlib>

#include "os/audio.h"
#include "os/pull_rate.h"

struct TrackerModule {};  // never defined: the library's MODULE stands behind it

namespace {

constexpr int kRingFrames = 32768;       // power of two
constexpr int kAheadFrames = 13230;      // 0.3 s mixed ahead of the device
constexpr int kWriteChunkFrames = 2048;  // frames mixed by the library at a time
constexpr int kBytesPerFrame = 4;        // 16-bit stereo

struct TrackerState {
    bool registered = false;  // driver and loaders are registered once for the process
    bool ready = false;
    MODULE* playing = nullptr;
    // The ring, shared with the device's thread under the device lock.
    std::int16_t ring[kRingFrames * 2] = {};
    int read = 0;  // frames taken, wrapped
    int fill = 0;  // frames waiting
    PullRate rate;
    std::int16_t chunk[kWriteChunkFrames * 2] = {};
};

TrackerState tracker;

void ClearRing() {
    Audio_Lock();
    tracker.read = 0;
    tracker.fill = 0;
    tracker.rate = PullRate{};
    Audio_Unlock();
}

// The library calls this from MikMod_Update: top the ring up to kAheadFrames.
void DriverUpdate() {
    for (;;) {
        Audio_Lock();
        const int waiting = tracker.fill;
        Audio_Unlock();
        int frames = kAheadFrames - waiting;
        if (frames <= 0) return;
        if (frames > kWriteChunkFrames) frames = kWriteChunkFrames;
        const ULONG bytes = VC_WriteBytes(reinterpret_cast<SBYTE*>(tracker.chunk),
                                          static_cast<ULONG>(frames * kBytesPerFrame));
        const int made = static_cast<int>(bytes / kBytesPerFrame);
        if (made <= 0) return;
        Audio_Lock();
        int write = (tracker.read + tracker.fill) & (kRingFrames - 1);
        for (int i = 0; i < made && tracker.fill < kRingFrames; ++i) {
            tracker.ring[2 * write] = tracker.chunk[2 * i];
            tracker.ring[2 * write + 1] = tracker.chunk[2 * i + 1];
            write = (write + 1) & (kRingFrames - 1);
            tracker.fill++;
        }
        Audio_Unlock();
    }
}

void DriverCommandLine(const CHAR*) {}
BOOL DriverIsPresent() {
    return 1;
}
int DriverInit() {
    return VC_Init();
}
void DriverExit() {
    VC_Exit();
}
int DriverReset() {
    VC_Exit();
    return VC_Init();
}
void DriverPause() {}  // the ring runs dry, which is silence

MDRIVER ring_driver = {
    nullptr,
    "Engine ring",
    "Engine ring output 1.0",
    0,
    255,
    "ring",
    "",
    DriverCommandLine,
    DriverIsPresent,
    VC_SampleLoad,
    VC_SampleUnload,
    VC_SampleSpace,
    VC_SampleLength,
    DriverInit,
    DriverExit,
    DriverReset,
    VC_SetNumVoices,
    VC_PlayStart,
    VC_PlayStop,
    DriverUpdate,
    DriverPause,
    VC_VoiceSetVolume,
    VC_VoiceGetVolume,
    VC_VoiceSetFrequency,
    VC_VoiceGetFrequency,
    VC_VoiceSetPanning,
    VC_VoiceGetPanning,
    VC_VoicePlay,
    VC_VoiceStop,
    VC_VoiceStopped,
    VC_VoiceGetPosition,
    VC_VoiceRealVolume,
};

// Runs on the device's thread with the device locked.
void PullMusic(void*, std::int32_t* sums, int frames, int rate) {
    PullRate_Add(tracker.rate, kTrackerRate, rate, sums, frames, [](std::int16_t frame[2]) {
        if (tracker.fill == 0) return false;
        frame[0] = tracker.ring[2 * tracker.read];
        frame[1] = tracker.ring[2 * tracker.read + 1];
        tracker.read = (tracker.read + 1) & (kRingFrames - 1);
        tracker.fill--;
        return true;
    });
}

}  // namespace

void Tracker_PullForTest(std::int32_t* sums, int frames, int rate) {
    Audio_Lock();
    PullMusic(nullptr, sums, frames, rate);
    Audio_Unlock();
}

bool Tracker_Init(std::string* reason) {
    if (tracker.ready) return true;
    if (!tracker.registered) {
        MikMod_RegisterDriver(&ring_driver);
        MikMod_RegisterAllLoaders();
        tracker.registered = true;
    }
    md_device = 0;
    md_mixfreq = kTrackerRate;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
    CHAR* params = MikMod_InfoDriver();
    const int failed = MikMod_Init(params ? params : "");
    MikMod_free(params);
    if (failed) {
        if (reason) *reason = MikMod_strerror(MikMod_errno);
        return false;
    }
    ClearRing();
    Audio_SetSource(AudioSource::Music, PullMusic, nullptr);
    tracker.ready = true;
    return true;
}

void Tracker_Exit() {
    if (!tracker.ready) return;
    Audio_SetSource(AudioSource::Music, nullptr, nullptr);
    Player_Stop();
    tracker.playing = nullptr;
    MikMod_Exit();
    ClearRing();
    tracker.ready = false;
}

bool Tracker_Ready() {
    return tracker.ready;
}

TrackerModule* Tracker_Load(const char* path) {
    if (!tracker.ready) return nullptr;
    MODULE* module = Player_Load(path, kTrackerVoices, 0);
    return reinterpret_cast<TrackerModule*>(module);
}

std::string Tracker_Title(const char* path) {
    if (!tracker.ready) return {};
    CHAR* title = Player_LoadTitle(path);
    std::string text = title ? title : "";
    MikMod_free(title);
    return text;
}

void Tracker_Free(TrackerModule* module) {
    if (!module) return;
    MODULE* real = reinterpret_cast<MODULE*>(module);
    if (real == tracker.playing) tracker.playing = nullptr;
    Player_Free(real);
}

void Tracker_Start(TrackerModule* module) {
    if (!tracker.ready || !module) return;
    MODULE* real = reinterpret_cast<MODULE*>(module);
    Player_Start(real);
    // Starting a module the player already holds would go on from where it stopped.
    Player_SetPosition(0);
    tracker.playing = real;
}

void Tracker_Stop() {
    if (!tracker.ready) return;
    Player_Stop();
    ClearRing();
}

bool Tracker_Active() {
    return tracker.ready && Player_Active();
}

void Tracker_SetVolume(int volume) {
    if (volume < 0) volume = 0;
    if (volume > kTrackerMaxVolume) volume = kTrackerMaxVolume;
    if (tracker.ready) Player_SetVolume(static_cast<SWORD>(volume));
}

void Tracker_Update() {
    if (tracker.ready) MikMod_Update();
}
