// The sound output: opens the audio device and describes it to the mixer through `snd.shm` (a
// circular buffer of 2 channels, 16 bits, 11025 Hz unless "-sndspeed" says otherwise). The
// direct output has the device read the buffer at its play position; the block output
// ("-wavonly", or when the direct one fails) hands the device 1024-byte blocks after each mix.
// Main thread only.
#pragma once

#include <cstdint>

#include "os/audio.h"

inline constexpr int kSndOutBufferBytes = 65536;                              // both outputs
inline constexpr int kSndOutBlockBytes = 1024;                                // one block of the block output
inline constexpr int kSndOutBlocks = kSndOutBufferBytes / kSndOutBlockBytes;  // 64
inline constexpr int kSndOutBlocksAhead = 4;  // blocks kept queued ahead of the device
inline constexpr int kSndOutDefaultSpeed = 11025;
inline constexpr int kSndOutLockRetries = 10000;

// SNDDMA_InitDirect results.
inline constexpr int kSndDirectOk = 0;
inline constexpr int kSndDirectFailed = 1;
inline constexpr int kSndDirectNoSound = 2;  // the user chose to play without sound

// Opens an output: the direct one first (unless "-wavonly"), then the block output. 1 when
// one is active. Messages are printed in full on the first call only.
int SNDDMA_Open();
int SNDDMA_InitDirect();   // kSndDirect*
int SNDDMA_InitWaveOut();  // 1 on success, 0 on failure
// The device's play position in samples (all channels counted), wrapped to the buffer.
int SNDDMA_GetPosition();
// Closes whichever output is open; `snd.shm` is left for the sound core to clear.
void SNDDMA_Close();
// After every mix: counts the blocks the device finished and keeps 4 queued ahead; a failed
// submission closes the output. Does nothing unless the block output is active.
void SNDDMA_Submit();
bool SNDDMA_DirectActive();
bool SNDDMA_WaveActive();  // for tests

// The mixer writes the direct output's buffer between these two calls (the device's thread
// is kept out meanwhile). Lost: the device went away and did not come back within the retry
// count; Failed: there is no buffer to write. On either the mixer restarts the output.
enum class SndLockResult : std::uint8_t { Ok, Lost, Failed };
SndLockResult SNDDMA_LockBuffer(std::uint8_t** buffer);
void SNDDMA_UnlockBuffer();

// What the output asks of the machine, replaceable so that a busy device and the user's
// answer can be shown without hardware. `open` defaults to Audio_Open; `retry` asks "Sound
// not available" with Retry (true) or Cancel (false).
struct SndOutDevice {
    AudioOpenResult (*open)(const AudioFormat& format, AudioEffects effects);
    bool (*retry)(const char* title, const char* text);
};
void SNDDMA_SetDevice(const SndOutDevice& device);  // for tests; null members restore the defaults
