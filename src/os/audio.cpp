// The audio device on SDL2: one stream of signed 16-bit stereo at the effects' rate, filled by
// a callback that sums the effects (looping buffer or queued blocks) and the pull sources.
#include "os/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Fixes the size of audio.sums, so Fill splits any longer request into passes of at most this many
// frames.
constexpr int kChunkFrames = 1024;    // frames summed per pass of the callback
constexpr int kDeviceFrames = 512;    // the device's own block
// At 44100 Hz, 16-bit stereo (4 bytes a frame) this holds 262144 / 176400, about 1.5 seconds.
constexpr int kQueueBytes = 1 << 18;  // room for queued effects
constexpr int kQueueBlocks = 1024;    // queued blocks outstanding at most
constexpr int kErrorSize = 256;

struct SourceSlot {
    AudioPullFn add = nullptr;
    void* user = nullptr;
};

struct AudioState {
    // 0 means closed; the other functions test this before they touch SDL.
    SDL_AudioDeviceID device = 0;
    bool subsystem = false;
    AudioFormat format;
    AudioEffects effects = AudioEffects::Looping;
    int frame_bytes = 0;

    std::uint8_t* loop = nullptr;
    int loop_bytes = 0;
    int loop_pos = 0;

    // Queued blocks: a byte ring and the running byte totals at which each block ends.
    std::uint8_t queue[kQueueBytes];
    // These totals keep growing while the device is open and are reduced modulo the ring size only
    // for indexing, so full (difference kQueueBytes) and empty (difference 0) stay distinct.
    std::int64_t queued_total = 0;  // bytes ever queued
    std::int64_t played_total = 0;  // bytes ever played (or dropped)
    std::int64_t block_end[kQueueBlocks];
    std::int64_t blocks_queued = 0;
    std::int64_t blocks_done = 0;

    SourceSlot sources[2];
    std::int32_t sums[kChunkFrames * 2];
    char error[kErrorSize] = "";
};

AudioState audio;

// Keeps a copy, cut to 255 characters, because SDL may overwrite its own error text on a later
// call. A successful call does not clear it.
void SetError(const char* text) {
    std::snprintf(audio.error, sizeof audio.error, "%s", text ? text : "");
}

// Case-insensitive substring search, so "Device or resource busy" matches. The word must stay
// lower case, since only the searched text is folded.
bool MentionsBusy(const char* text) {
    static const char kWord[] = "busy";
    const std::size_t n = std::strlen(kWord);
    for (const char* p = text; *p; ++p) {
        std::size_t i = 0;
        while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == kWord[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// Adds one frame's worth of effects bytes, in the opened format, to a stereo pair of sums.
void AddFrame(const std::uint8_t* p, std::int32_t* pair) {
    std::int32_t left, right;
    if (audio.format.bits == 8) {
        // Unsigned 8-bit silence is 128: 128 becomes 0, 255 becomes 32512 and 0 becomes -32768.
        // Mono goes to both sides.
        left = (static_cast<std::int32_t>(p[0]) - 128) << 8;
        right = audio.format.channels == 2 ? (static_cast<std::int32_t>(p[1]) - 128) << 8 : left;
    } else {
        std::int16_t s[2];
        std::memcpy(s, p, static_cast<std::size_t>(audio.format.channels) * 2);
        left = s[0];
        right = audio.format.channels == 2 ? s[1] : left;
    }
    pair[0] += left;
    pair[1] += right;
}

void AddLoop(std::int32_t* sums, int frames) {
    if (!audio.loop || audio.loop_bytes < audio.frame_bytes) return;
    for (int f = 0; f < frames; ++f) {
        // Skips a tail shorter than a frame: with 10 bytes and 4-byte frames, position 8 would
        // read up to 12, so reading restarts at 0.
        if (audio.loop_pos + audio.frame_bytes > audio.loop_bytes) audio.loop_pos = 0;
        AddFrame(audio.loop + audio.loop_pos, sums + f * 2);
        audio.loop_pos += audio.frame_bytes;
        // Wrapping at once keeps the position reported by Audio_LoopPosition below the buffer
        // size.
        if (audio.loop_pos >= audio.loop_bytes) audio.loop_pos = 0;
    }
}

// Counts blocks whose last byte has been passed. With blocks of 400 and 800 bytes the ends are 400
// and 1200, so at 1000 played bytes one is done. Needs the device lock, which SDL holds during the
// callback.
void FinishBlocks() {
    while (audio.blocks_done < audio.blocks_queued &&
           audio.block_end[audio.blocks_done % kQueueBlocks] <= audio.played_total)
        ++audio.blocks_done;
}

// When the queue runs dry the remaining sums stay untouched, so the pull sources are still heard.
void AddQueue(std::int32_t* sums, int frames) {
    for (int f = 0; f < frames && audio.played_total < audio.queued_total; ++f) {
        std::uint8_t frame[kAudioMaxChannels * 2];
        for (int b = 0; b < audio.frame_bytes; ++b)
            frame[b] = audio.queue[(audio.played_total + b) % kQueueBytes];
        AddFrame(frame, sums + f * 2);
        audio.played_total += audio.frame_bytes;
    }
    FinishBlocks();
}

void SDLCALL Fill(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    // An output frame is two 16-bit samples, 4 bytes, whatever format the effects use.
    int frames = len / 4;
    while (frames > 0) {
        const int count = std::min(frames, kChunkFrames);
        std::fill(audio.sums, audio.sums + count * 2, 0);
        if (audio.effects == AudioEffects::Looping)
            AddLoop(audio.sums, count);
        else
            AddQueue(audio.sums, count);
        for (const SourceSlot& s : audio.sources)
            if (s.add) s.add(s.user, audio.sums, count, audio.format.rate);
        // Clamping waits until everything is summed, so opposite signals can cancel: 30000 + 10000
        // - 20000 gives 20000, while 40000 alone becomes 32767.
        for (int i = 0; i < count * 2; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(audio.sums[i], -32768, 32767));
        out += count * 2;
        frames -= count;
    }
}

}  // namespace

AudioOpenResult Audio_Open(const AudioFormat& format, AudioEffects effects) {
    // Runs before the format check, so even a rejected format leaves the previous device closed.
    Audio_Close();
    if (format.rate <= 0 || (format.channels != 1 && format.channels != 2) ||
        (format.bits != 8 && format.bits != 16)) {
        SetError("unsupported audio format");
        return AudioOpenResult::Failed;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SetError(SDL_GetError());
        return AudioOpenResult::Failed;
    }
    audio.subsystem = true;
    audio.format = format;
    audio.effects = effects;
    // 16-bit stereo gives 4, 8-bit mono 1. Set before the device exists, because Fill depends on
    // it.
    audio.frame_bytes = format.channels * format.bits / 8;
    audio.loop = nullptr;
    audio.loop_bytes = audio.loop_pos = 0;
    audio.queued_total = audio.played_total = 0;
    audio.blocks_queued = audio.blocks_done = 0;

    SDL_AudioSpec want{};
    want.freq = format.rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = Fill;
    SDL_AudioSpec got{};
    // Allowing no changes makes SDL convert to the hardware's format, so Fill can rely on 16-bit
    // stereo at the requested rate.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audio.device == 0) {
        // The text is saved and searched before the subsystem shuts down, as that may change SDL's
        // error.
        SetError(SDL_GetError());
        const bool busy = MentionsBusy(audio.error);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.subsystem = false;
        audio.format = AudioFormat{};
        return busy ? AudioOpenResult::Busy : AudioOpenResult::Failed;
    }
    return AudioOpenResult::Opened;
}

// SDL_CloseAudioDevice returns only once the callback has ended, so the loop fields can then be
// cleared without a lock and the caller may free its buffer. Sources are left registered. Safe to
// call when already closed.
void Audio_Close() {
    if (audio.device) SDL_CloseAudioDevice(audio.device);
    audio.device = 0;
    if (audio.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio.subsystem = false;
    audio.format = AudioFormat{};
    audio.loop = nullptr;
    audio.loop_bytes = audio.loop_pos = 0;
}

bool Audio_IsOpen() {
    return audio.device != 0;
}
AudioFormat Audio_Format() {
    return audio.format;
}
const char* Audio_LastError() {
    return audio.error;
}

// A paused device still counts as alive.
bool Audio_Alive() {
    return audio.device != 0 && SDL_GetAudioDeviceStatus(audio.device) != SDL_AUDIO_STOPPED;
}

void Audio_Play() {
    if (audio.device) SDL_PauseAudioDevice(audio.device, 0);
}

void Audio_Pause() {
    if (audio.device) SDL_PauseAudioDevice(audio.device, 1);
}

// Call after Audio_Open, which clears any loop buffer. The fields change under one lock, so the
// callback never pairs a new buffer with an old size or position.
void Audio_SetLoopBuffer(std::uint8_t* buffer, int bytes) {
    Audio_Lock();
    audio.loop = bytes > 0 ? buffer : nullptr;
    audio.loop_bytes = audio.loop ? bytes : 0;
    audio.loop_pos = 0;
    Audio_Unlock();
}

int Audio_LoopPosition() {
    Audio_Lock();
    const int pos = audio.loop_pos;
    Audio_Unlock();
    return pos;
}

bool Audio_QueueBlock(const std::uint8_t* data, int bytes) {
    // The device test comes first: an open device guarantees a non-zero frame_bytes for the
    // remainder below.
    if (!audio.device || audio.effects != AudioEffects::Queued || !data || bytes <= 0 ||
        bytes % audio.frame_bytes != 0 || bytes > kQueueBytes)
        return false;
    Audio_Lock();
    // A block is taken whole or not at all. With 200000 bytes waiting, one of 70000 is refused
    // because 270000 exceeds 262144. The second limit keeps unfinished entries of block_end from
    // being overwritten.
    const bool room = audio.queued_total + bytes - audio.played_total <= kQueueBytes &&
                      audio.blocks_queued - audio.blocks_done < kQueueBlocks;
    if (room) {
        for (int i = 0; i < bytes; ++i) audio.queue[(audio.queued_total + i) % kQueueBytes] = data[i];
        audio.queued_total += bytes;
        audio.block_end[audio.blocks_queued % kQueueBlocks] = audio.queued_total;
        ++audio.blocks_queued;
    }
    Audio_Unlock();
    if (!room) SetError("audio queue full");
    return room;
}

std::int64_t Audio_BlocksDone() {
    Audio_Lock();
    const std::int64_t done = audio.blocks_done;
    Audio_Unlock();
    return done;
}

void Audio_ResetQueue() {
    Audio_Lock();
    // No block ends beyond queued_total, so FinishBlocks then counts every outstanding block as
    // done.
    audio.played_total = audio.queued_total;
    FinishBlocks();
    Audio_Unlock();
}

void Audio_SetSource(AudioSource source, AudioPullFn add, void* user) {
    Audio_Lock();
    SourceSlot& slot = audio.sources[source == AudioSource::Music ? 0 : 1];
    // Function and user pointer change under the same lock, so a callback never receives another
    // source's pointer.
    slot.add = add;
    slot.user = add ? user : nullptr;
    Audio_Unlock();
}

// Without a device no callback runs, so there is nothing to hold off. Don't open or close the
// device between lock and unlock, since each call checks for it separately.
void Audio_Lock() {
    if (audio.device) SDL_LockAudioDevice(audio.device);
}

void Audio_Unlock() {
    if (audio.device) SDL_UnlockAudioDevice(audio.device);
}
