// The sound core: the table of known sounds, the playing channels, the listener, the frame's
// spatialisation and the mixer that fills the output buffer ahead of the play position. Sounds
// are mono WAV files under "sound/", resampled to the output rate when first needed and kept in
// the cache (from which they may be evicted and read again). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/memory.h"

inline constexpr int kMaxSfx = 4096;           // entries of the sound table
inline constexpr int kMaxSfxNameLength = 254;  // longer names are fatal
inline constexpr int kSfxNameSize = 256;
inline constexpr int kMaxChannels = 516;
inline constexpr int kAmbientChannels = 4;                                          // channels 0..3
inline constexpr int kMaxDynamicChannels = 128;                                     // channels 4..131
inline constexpr int kFirstStaticChannel = kAmbientChannels + kMaxDynamicChannels;  // 132
inline constexpr int kPaintBufferSize = 2048;    // stereo pairs mixed per block
inline constexpr int kSoundWrapLimit = 1 << 30;  // painted time that restarts the clock

// One known sound: its name and the cache block of its converted samples.
struct sfx_t {
    char name[kSfxNameSize];
    cache_owner cache;
};

// A converted sound in the cache; the samples follow the header: signed 8-bit values, or
// little-endian signed 16-bit values.
struct sample_cache {
    int length;      // samples
    int loop_start;  // sample index, -1 when the sound does not loop
    int speed;       // samples per second (the output rate once converted)
    int width;       // bytes per sample, 1 or 2
    int stereo;      // 0 once converted
    std::uint8_t data[1];
};
inline constexpr int kSampleCacheHeader = static_cast<int>(offsetof(sample_cache, data));

struct sound_channel {
    sfx_t* sfx;                     // null when free
    int left_volume, right_volume;  // 0..255 after spatialisation; the mixer limits them
    int end;                        // sample time at which the sound ends
    int position;                   // sample offset into the sound
    int looping;
    int entity;
    int entity_channel;
    Vec3 origin;
    float distance_factor;  // attenuation / 1500
    int master_volume;      // 0..255
};

// The output buffer, described by the output layer: a circular buffer of `samples` values (all
// channels counted) that the device plays at `sample_position`.
struct sound_dma {
    int game_alive;
    int sound_alive;
    int split_buffer;
    int channels;  // 1 or 2
    int samples;   // in the whole buffer, all channels; a power of two
    int submission_chunk;
    int sample_position;
    int sample_bits;  // 8 or 16
    int speed;        // samples per second
    std::uint8_t* buffer;
};

// WAV file facts as read by WAV_ReadInfo; every field 0 when the file is not a WAV.
struct wavinfo_t {
    int rate;
    int width;  // bytes per sample
    int channels;
    int loop_start;  // -1 when none
    int samples;
    int data_offset;      // where the samples begin in the file
    bool loop_past_data;  // a marked loop ends past the samples the file holds
};

extern cvar_rec bgmvolume, s_volume, s_nosound, s_precache, loadas8bit, bgmbuffer, ambient_level,
    ambient_fade, snd_noextraupdate, snd_show, _snd_mixahead, smodname, smodvolume;

// The state the mixer and the output share.
struct sound_state {
    sound_dma* shm = nullptr;  // the output record in use (null without output)
    sound_channel channels[kMaxChannels] = {};
    int total_channels = kFirstStaticChannel;
    int painted_time = 0;  // samples mixed so far
    int sound_time = 0;    // samples played so far
    bool initialized = false;
    bool started = false;    // the output is open (or simulated)
    bool simulated = false;  // simulated output ("-simsound")
    int blocked = 0;         // while above 0 the frame update does nothing
    bool ambient = true;     // ambient sounds are updated (initially on)
};
extern sound_state snd;

struct modelslot_t;

// Who hears: the entity whose sounds are the player's own (heard at full volume in both ears
// and never cut off by another entity's), and the world model whose leaves set the ambients.
struct sound_listener_t {
    int entity = 0;
    modelslot_t* world = nullptr;  // null: no ambient sounds
};

// The calls the mixer makes into the layers above it; host/ fills them. Each may be null: the
// mixer then keeps time by its device, hands its blocks to no one, polls no input and hears
// from entity 0 without a world.
struct sound_hooks_t {
    // The client's listener, asked at each use: a view change counts from the message that made
    // it, for the sounds started later in the same frame too.
    sound_listener_t (*listener)() = nullptr;
    // A film capture's sound clock: while capturing, advances `sound_time` by one frame of sound
    // and returns nonzero; otherwise leaves it and returns 0 (the device's clock counts).
    int (*capture_sound_time)(int& sound_time) = nullptr;
    // A capture runs: the extra mix of a slow frame is left out, the film sets the pace.
    bool (*capturing)() = nullptr;
    // Each freshly mixed block: `frames` stereo frames of interleaved 16-bit samples.
    void (*capture_block)(const std::int16_t* samples, int frames) = nullptr;
    // Reads the mouse during the extra mix, so that a slow frame loses none of its motion.
    void (*poll_input)() = nullptr;
};
extern sound_hooks_t sound_hooks;

// Host start-up: prints, reads "-nosound" / "-simsound", registers commands and variables,
// opens the output and precaches the ambient sounds; with a heap of `heap_bytes` below 8 MB every
// sound loads at 8 bits. S_CloseOutput: host shutdown (and the mixer's device-failure path);
// shuts the music down too.
void S_SoundInit(int heap_bytes);
void S_CloseOutput();

// The sound table. S_FindName is fatal on null, too long a name or a full table, and gives
// null while there is no table (before start-up, or with "-nosound").
// S_CacheSoundName: null when sound is off; loads at once with `precache` set.
// S_KeepSound: find or add and touch its cached data (a level's precache list).
sfx_t* S_FindName(const char* name);
sfx_t* S_CacheSoundName(const char* name);
void S_KeepSound(const char* name);
int S_NumSfx();  // for tests: names in the sound table

// Starts a sound on an entity's channel (entity channel 0 never replaces; -1 replaces any of
// the entity's); volume 0..1, attenuation 0 (everywhere) .. 4.
void S_PlaySoundAt(int entity, int entity_channel, sfx_t* sfx, const Vec3& origin, float vol,
                   float attenuation);
void S_LocalSound(const char* name);  // an interface sound at full volume
// A looping sound at a place for the whole level; volume 0..255.
void S_AddStaticSound(sfx_t* sfx, const Vec3& origin, float vol, float attenuation);
void S_HaltEntitySound(int entity, int entity_channel);
void S_HaltAllSounds(bool clear_buffer);
void S_ClearBuffer();  // fills the whole output buffer with silence
void S_SpatializeChannel(sound_channel* ch);

// The frame: the listener, ambients, spatialisation, then mixing ahead and feeding the output.
void S_FrameUpdate(const Vec3& origin, const Vec3& forward, const Vec3& right, const Vec3& up);
// Keeps the output fed during long operations (polls the input first; no mix while capturing or
// with snd_noextraupdate set).
void S_MixExtra();

// WAV loading. S_LoadSample: the converted samples of a sound, or null with a message when it
// is missing, stereo, has no rate, width or samples, claims more samples than the file holds,
// loops from past its end, or does not fit in memory (the sound then stays silent).
// WAV_ReadInfo: the facts of a WAV file; every chunk read lies inside `length` bytes; a data
// chunk cut short counts the samples present; a marked loop that ends past the data is
// `loop_past_data`, which S_LoadSample refuses with "Sound %s has a bad loop length". S_ResampleSample:
// converts `in_samples` into the sound's cache block, whose header holds the input's length and loop start.
sample_cache* S_LoadSample(sfx_t* sfx);
wavinfo_t WAV_ReadInfo(const char* name, const std::uint8_t* data, int length);
void S_ResampleSample(sfx_t* sfx, int in_rate, int in_width, const std::uint8_t* in_samples);

// The mixer: mixes every audible channel from the painted time up to `end_time` (advancing it)
// and copies each block into the output buffer with the `volume` multiplier and clamping.
void S_MixChannels(int end_time);
void S_TransferPaintBuffer(int end_time);
void S_TransferStereo16(int end_time);
void S_BuildVolumeTable();  // once, at start-up

// ---- For the video layer and the client ----

// Window activation: while muted the block output is stopped and the frame update does
// nothing (`snd.blocked` counts the mutes). Only the block output is affected.
void S_MuteOutput();
void S_UnmuteOutput();

// CD audio, for the client's track message: plays remapped track `track` (1..99); 0 or a
// track not on the disc stops the music.
void CDAudio_StartTrack(int track, bool looping);
