// The audio device: one output stream that sums three sources: the sound effects, the tracker
// music and the CD. The effects come either from a looping buffer that the device reads at its
// own play position, or from blocks queued in order; music and CD are pull sources whose
// callbacks add their samples when the device needs a block. The device sums and clamps.
//
// Open, close, the effects calls and the source registration are for the main thread. The
// pull callbacks run on the device's own thread while the device is locked; main-thread code
// that shares state with a callback brackets its changes with Audio_Lock / Audio_Unlock.
#pragma once

#include <cstdint>

inline constexpr int kAudioMaxChannels = 2;

struct AudioFormat {
    int rate = 0;      // samples per second
    int channels = 0;  // 1 or 2
    int bits = 0;      // 8 (unsigned) or 16 (signed, native order)
};

enum class AudioEffects : std::uint8_t {
    Looping,  // the device reads a caller's circular buffer at its play position
    Queued,   // the device plays blocks handed to it in order, then silence
};

enum class AudioOpenResult : std::uint8_t {
    Opened,
    Failed,  // no device, or it refused the format (Audio_LastError says why)
    Busy,    // the device is held by another program; trying again later may work
};

// Opens the device for the effects in `format` (which is what the device then plays; SDL
// converts if the hardware wants another). Any device already open is closed first. The
// device starts paused; Audio_Play starts it. Sources registered earlier stay registered.
AudioOpenResult Audio_Open(const AudioFormat& format, AudioEffects effects);
void Audio_Close();
bool Audio_IsOpen();         // for tests
AudioFormat Audio_Format();  // all 0 when closed
const char* Audio_LastError();
// Whether the device still plays: false when closed or when the device was lost (unplugged).
bool Audio_Alive();

// Starts or pauses the whole device (effects and sources together).
void Audio_Play();
void Audio_Pause();

// Looping effects: `bytes` at `buffer` (kept by the caller until closed or replaced; a
// multiple of one frame of the format) are read round and round from offset 0. Null detaches
// the buffer (silence).
void Audio_SetLoopBuffer(std::uint8_t* buffer, int bytes);
// Bytes the device has read from the loop buffer since it was set, wrapped to its size.
int Audio_LoopPosition();

// Queued effects: copies `bytes` (whole frames) into the queue; false when the device is not
// open for queued effects or the block is malformed. Blocks play in the order given.
bool Audio_QueueBlock(const std::uint8_t* data, int bytes);
// Number of queued blocks played to the end since the device was opened (never goes back).
std::int64_t Audio_BlocksDone();
// Drops every block not yet played; a dropped block counts as done.
void Audio_ResetQueue();

// Pull sources. `add` receives `frames` stereo pairs of 32-bit sums at the device's rate and
// adds its own signed 16-bit values (left, right) into them; the device clamps the total. A
// null `add` removes the source. Registration takes the device lock, so a callback is never
// called after its removal returns.
enum class AudioSource : std::uint8_t { Music, Cd };
using AudioPullFn = void (*)(void* user, std::int32_t* sums, int frames, int rate);
void Audio_SetSource(AudioSource source, AudioPullFn add, void* user);

// Keeps the device's thread out while the caller changes what a callback or the loop buffer
// reads. Nests. No effect while closed.
void Audio_Lock();
void Audio_Unlock();
