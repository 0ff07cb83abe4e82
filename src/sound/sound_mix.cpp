// The mixer: sums the audible channels into a paint buffer one block at a time and copies each
// block into the output buffer with the master volume, clamped to the output's range.
#include "sound/sound.h"

#include "core/console.h"
#include "sound/sound_out.h"

#include <cstring>

namespace {

// A volume shifted right by 3 selects the row, so 0..255 maps onto rows 0..31.
constexpr int kVolumeRows = 32;  // 8-bit volumes in steps of 8
constexpr int kMax8BitVolume = 255;
// 16-bit volumes beyond this (summed statics, loud ambients) are already far past clipping;
// the limit keeps 516 channels of sums inside 32 bits.
constexpr int kMax16BitVolume = 16384;
constexpr int kClampHigh = 1 << 23;  // sum x multiplier at which the output saturates
constexpr float kMaxMasterVolume = 256.0f;

struct paint_pair {
    int left;
    int right;
};

struct mix_state {
    // Running sums for the current block, where entry 0 stands for `snd.painted_time`. They stay
    // unclamped until the transfer, so loud channels can still cancel each other out.
    paint_pair paint[kPaintBufferSize];
    int scale_table[kVolumeRows][256];
};
mix_state mix;

int Limit(int v, int top) {
    return v < 0 ? 0 : (v > top ? top : v);
}

// Adds 8-bit samples through the volume table. Volume 200 selects row 25, which multiplies by 200,
// so a sample of -10 adds -2000. Volumes 1 to 7 fall in row 0 and add nothing.
void Paint8(sound_channel* ch, const sample_cache* sc, int offset, int count) {
    const int left = Limit(ch->left_volume, kMax8BitVolume);
    const int right = Limit(ch->right_volume, kMax8BitVolume);
    const int* lscale = mix.scale_table[left >> 3];
    const int* rscale = mix.scale_table[right >> 3];
    const std::uint8_t* sfx = sc->data + ch->position;
    paint_pair* out = mix.paint + offset;
    for (int i = 0; i < count; i++) {
        out[i].left += lscale[sfx[i]];
        out[i].right += rscale[sfx[i]];
    }
    ch->position += count;
}

int Sample16(const sample_cache* sc, int index) {
    const std::uint8_t* p = sc->data + index * 2;
    // The cast to 16 bits restores the sign: bytes 0x00 and 0x80 form 0x8000, which becomes
    // -32768.
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

void Paint16(sound_channel* ch, const sample_cache* sc, int offset, int count) {
    const int left = Limit(ch->left_volume, kMax16BitVolume);
    const int right = Limit(ch->right_volume, kMax16BitVolume);
    paint_pair* out = mix.paint + offset;
    if (sc->stereo) {
        for (int i = 0; i < count; i++) {
            const int at = (ch->position + i) * 2;
            out[i].left += (Sample16(sc, at) * left) >> 8;
            out[i].right += (Sample16(sc, at + 1) * right) >> 8;
        }
    } else {
        const auto* data = reinterpret_cast<const std::int16_t*>(sc->data) + ch->position;
        for (int i = 0; i < count; i++) {
            const int s = data[i];
            // The shift brings 16-bit products to the scale of the 8-bit table. At the volume
            // limit one channel adds at most about 2.1 million, so 516 of them reach about 1.08
            // billion, which fits an int.
            out[i].left += (s * left) >> 8;
            out[i].right += (s * right) >> 8;
        }
    }
    ch->position += count;
}

// Paints one channel over the block, going round its loop as often as needed. Position and end
// time live in the channel, so the next block carries on where this one stopped.
void MixChannel(sound_channel* ch, int block_end) {
    // Fetched anew for each block, since the cache may have evicted the samples in between. On
    // failure the channel keeps its sound and is tried again in the next block.
    sample_cache* sc = S_LoadSample(ch->sfx);
    if (!sc) return;
    int t = snd.painted_time;
    while (t < block_end) {
        int count = (ch->end < block_end ? ch->end : block_end) - t;
        // a channel never reads past its sample, whatever its end time says
        const int available = sc->length - ch->position;
        if (count > available) {
            count = available < 0 ? 0 : available;
            ch->end = t + count;
        }
        if (count > 0) {
            if (sc->width == 1)
                Paint8(ch, sc, t - snd.painted_time, count);
            else
                Paint16(ch, sc, t - snd.painted_time, count);
            t += count;
        }
        // Also reached when the end passed long ago, as with a loop that was out of earshot and
        // not mixed; it then restarts at its loop point. With length 1000 and loop start 400,
        // running out at time 5000 sets position 400 and end 5600.
        if (t >= ch->end) {
            // The loop start must lie before the end of the sample. Otherwise each pass would add
            // no samples and the while loop would not finish.
            if (sc->loop_start >= 0 && sc->loop_start < sc->length) {
                ch->position = sc->loop_start;
                ch->end = t + sc->length - ch->position;
            } else {
                ch->sfx = nullptr;
                return;
            }
        }
    }
}

// Master volume as a fixed-point factor where 256 means unchanged, so 0.7 gives 179. NaN becomes
// 0, and the limits keep the cast in range.
int Multiplier() {
    float v = s_volume.value;
    if (!(v > -kMaxMasterVolume)) v = v != v ? 0 : -kMaxMasterVolume;
    if (v > kMaxMasterVolume) v = kMaxMasterVolume;
    return static_cast<int>(v * 256);
}

// Undoes the factor of 256 from Multiplier. A sum of 10000 at 179 is 1790000, which shifts down to
// 6992; the threshold 1 << 23 is 32768 x 256.
int Clamp16(long long value) {
    if (value >= kClampHigh) return 32767;
    if (value < -kClampHigh) return -32768;
    return static_cast<int>(value >> 8);
}

int Clamp8(long long value) {
    if (value >= kClampHigh) return 127;
    if (value < -kClampHigh) return -128;
    // Eight more bits are dropped than for 16-bit output, so the same 1790000 gives 27.
    return static_cast<int>(value >> 16);
}

// The output failed under the mixer: shut it and, for a real device, try to open it again.
void RestartOutput() {
    S_CloseOutput();
    // S_CloseOutput has cleared `started`, so this puts it back only if the device opens again.
    if (snd.initialized && !snd.simulated) snd.started = SNDDMA_Open() != 0;
}

// The buffer to write this block into, or null (after restarting the output) when the
// device could not give it.
std::uint8_t* BeginWrite(const char* who) {
    if (snd.simulated || !SNDDMA_DirectActive()) return snd.shm->buffer;
    std::uint8_t* buffer = nullptr;
    switch (SNDDMA_LockBuffer(&buffer)) {
        case SndLockResult::Ok:
            return buffer;
        case SndLockResult::Lost:
            Con_Write("%s: DS: couldn't restore buffer\n", who);
            break;
        case SndLockResult::Failed:
            Con_Write("%s: DS::Lock Sound Buffer Failed\n", who);
            break;
    }
    // The block being written is lost, but S_MixChannels still advances the painted time past it.
    RestartOutput();
    return nullptr;
}

void EndWrite() {
    // Uses the same test as BeginWrite, so a buffer is unlocked only if it was locked there.
    if (!snd.simulated && SNDDMA_DirectActive()) SNDDMA_UnlockBuffer();
}

}  // namespace

void S_BuildVolumeTable() {
    // The byte is read as signed, so index 255 stands for -1 and yields -248 in row 31.
    for (int v = 0; v < kVolumeRows; v++)
        for (int i = 0; i < 256; i++) mix.scale_table[v][i] = static_cast<std::int8_t>(i) * v * 8;
}

void S_MixChannels(int end_time) {
    // The record is checked for every block because a transfer can close the output. A span of
    // 5000 frames is painted as 2048, 2048 and 904.
    while (snd.shm && snd.painted_time < end_time) {
        const int block_end =
            end_time - snd.painted_time > kPaintBufferSize ? snd.painted_time + kPaintBufferSize : end_time;
        std::memset(mix.paint, 0,
                    static_cast<std::size_t>(block_end - snd.painted_time) * sizeof(paint_pair));
        for (int i = 0; i < snd.total_channels; i++) {
            sound_channel* ch = &snd.channels[i];
            if (!ch->sfx || (!ch->left_volume && !ch->right_volume)) continue;
            MixChannel(ch, block_end);
        }
        S_TransferPaintBuffer(block_end);
        // Advanced only after the transfer, since painting and copying both take the old value as
        // the start of the block.
        snd.painted_time = block_end;
    }
}

void S_TransferPaintBuffer(int end_time) {
    if (!snd.shm) return;
    if (snd.shm->sample_bits == 16 && snd.shm->channels == 2) {
        S_TransferStereo16(end_time);
        return;
    }
    std::uint8_t* out = BeginWrite("S_TransferPaintBuffer");
    if (!out) return;
    const int samples = snd.shm->samples;
    const int step = 3 - snd.shm->channels;  // stereo reads both sums, mono the left only
    const int* p = &mix.paint[0].left;
    // Widened before multiplying, because a painted time near 1 << 30 times 2 channels would
    // overflow an int.
    int out_idx = static_cast<int>((static_cast<long long>(snd.painted_time) * snd.shm->channels) % samples);
    int count = (end_time - snd.painted_time) * snd.shm->channels;
    const long long multiplier = Multiplier();
    if (snd.shm->sample_bits == 16) {
        auto* out16 = reinterpret_cast<std::int16_t*>(out);
        while (count-- > 0) {
            out16[out_idx] = static_cast<std::int16_t>(Clamp16(*p * multiplier));
            p += step;
            if (++out_idx == samples) out_idx = 0;
        }
    } else {
        while (count-- > 0) {
            // Adding 128 moves the signed result to the unsigned range of 8-bit output, so 27 is
            // stored as 155.
            out[out_idx] = static_cast<std::uint8_t>(Clamp8(*p * multiplier) + 128);
            p += step;
            if (++out_idx == samples) out_idx = 0;
        }
    }
    EndWrite();
}

void S_TransferStereo16(int end_time) {
    std::uint8_t* out = BeginWrite("S_TransferStereo16");
    if (!out) return;
    auto* out16 = reinterpret_cast<std::int16_t*>(out);
    const int frames = snd.shm->samples >> 1;
    const long long multiplier = Multiplier();
    const paint_pair* p = mix.paint;
    int t = snd.painted_time;
    while (t < end_time) {
        const int pos = t % frames;
        // Copies up to the physical end of the buffer, then continues at its start. With 16384
        // frames, a block from 16000 to 17000 is written as 384 frames and then 616, while `p`
        // runs straight on through the paint buffer.
        int count = frames - pos;
        if (t + count > end_time) count = end_time - t;
        std::int16_t* piece = out16 + pos * 2;
        for (int i = 0; i < count; i++, p++) {
            piece[i * 2] = static_cast<std::int16_t>(Clamp16(p->left * multiplier));
            piece[i * 2 + 1] = static_cast<std::int16_t>(Clamp16(p->right * multiplier));
        }
        // The capture receives the converted samples, with master volume and clamping applied. It
        // reads them from the output buffer, so this has to come before EndWrite, and a block that
        // wraps arrives in two calls.
        if (sound_hooks.capture_block) sound_hooks.capture_block(piece, count);
        t += count;
    }
    EndWrite();
}
