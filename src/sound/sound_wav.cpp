// WAV files: reading the RIFF chunks, and converting the samples to the output's rate and width.
#include "sound/sound.h"

#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "core/reader.h"
#include "os/error.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kChunkHeader = 8;
constexpr int kStackLoadSize = 1024;  // small sounds load without touching the hunk
constexpr int kPcmFormat = 1;

// A walk over RIFF chunks from `next` to the end of the file. Every offset it hands out has its
// 8-byte header inside the file; the chunk's data may still run past the end, so readers ask
// `fits` before they take a field.
struct chunk_walk {
    Reader file;
    long long next = 0;  // where the next chunk header is read; -1 once the walk has ended

    // The offset of the next chunk named `id`, or -1.
    long long find(const char* id) {
        while (next >= 0 && fits(next, kChunkHeader)) {
            const long long at = next;
            Reader header = field(at, kChunkHeader);
            const std::uint8_t* name = header.take(4);
            const std::uint32_t size = header.u32();
            if (size & 0x80000000u) break;
            next = at + kChunkHeader + ((size + 1) & ~1u);
            if (std::memcmp(name, id, 4) == 0) return at;
        }
        next = -1;
        return -1;
    }
    bool fits(long long at, long long bytes) const {
        return at >= 0 && bytes >= 0 && at <= static_cast<long long>(file.size()) - bytes;
    }
    // The `bytes` at `at`; throws unless they lie inside the file.
    Reader field(long long at, long long bytes) const { return file.sub(at, bytes); }
    bool tag_is(long long at, const char* tag) const { return std::memcmp(field(at, 4).here(), tag, 4) == 0; }
    // The data size of the chunk at `at` (below 2^31: `find` stops at any other).
    int size_of(long long at) const { return static_cast<int>(field(at + 4, 4).u32()); }
};

wavinfo_t ReadInfo(const char* name, const std::uint8_t* data, int length) {
    wavinfo_t info{};
    chunk_walk walk{Reader(data, static_cast<std::size_t>(length), name)};

    const long long riff = walk.find("RIFF");
    if (riff < 0 || !walk.fits(riff + 8, 4) || !walk.tag_is(riff + 8, "WAVE")) {
        Con_DevWrite("Missing RIFF/WAVE chunks\n");
        return info;
    }
    const long long inside = riff + 12;

    walk.next = inside;
    const long long fmt = walk.find("fmt ");
    if (fmt < 0 || !walk.fits(fmt, 24)) {
        Con_Write("Missing fmt chunk\n");
        return info;
    }
    Reader format = walk.field(fmt + kChunkHeader, 16);
    if (format.u16() != kPcmFormat) {
        Con_Write("Microsoft PCM format only\n");
        return info;
    }
    info.channels = format.u16();
    const std::uint32_t rate = format.u32();
    info.rate = rate > INT_MAX ? 0 : static_cast<int>(rate);
    format.skip(6);  // byte rate and block size
    info.width = format.u16() / 8;

    walk.next = inside;
    const long long cue = walk.find("cue ");
    if (cue >= 0 && walk.fits(cue + 32, 4)) {
        info.loop_start = static_cast<int>(walk.field(cue + 32, 4).u32());
        // a "mark" list after the cue gives the length of the loop
        const long long list = walk.find("LIST");
        if (list >= 0 && walk.fits(list + 24, 8) && walk.tag_is(list + 28, "mark")) {
            const long long end =
                static_cast<long long>(info.loop_start) + static_cast<int>(walk.field(list + 24, 4).u32());
            info.samples = end > INT_MAX || end < 0 ? 0 : static_cast<int>(end);
        }
    } else {
        info.loop_start = -1;
    }

    walk.next = inside;
    const long long chunk = walk.find("data");
    if (chunk < 0) {
        Con_Write("Missing data chunk\n");
        return info;
    }
    info.data_offset = static_cast<int>(chunk + kChunkHeader);
    int bytes = walk.size_of(chunk);
    if (bytes > length - info.data_offset) {
        Con_DevWrite("%s: data chunk runs past the end of the file\n", name);
        bytes = length - info.data_offset;
    }
    const int samples = info.width > 0 ? bytes / info.width : 0;
    if (info.samples) {
        if (samples < info.samples) info.loop_past_data = true;
    } else {
        info.samples = samples;
    }
    return info;
}

}  // namespace

wavinfo_t WAV_ReadInfo(const char* name, const std::uint8_t* data, int length) {
    if (!data || length <= 0) return {};
    // Every field is asked for only once it is known to fit, so this is a safety net.
    try {
        return ReadInfo(name ? name : "", data, length);
    } catch (const HostError& error) {
        Con_Write("%s\n", error.what());
        return {};
    }
}

void S_ResampleSample(sfx_t* sfx, int in_rate, int in_width, const std::uint8_t* in_samples) {
    auto* sc = static_cast<sample_cache*>(Cache_Touch(&sfx->cache));
    if (!sc || !snd.shm) return;
    const float step = static_cast<float>(in_rate) / static_cast<float>(snd.shm->speed);
    const int in_length = sc->length;
    sc->length = static_cast<int>(static_cast<float>(in_length) / step);
    if (sc->loop_start != -1) sc->loop_start = static_cast<int>(static_cast<float>(sc->loop_start) / step);
    sc->speed = snd.shm->speed;
    sc->width = loadas8bit.value != 0 ? 1 : in_width;
    sc->stereo = 0;

    if (step == 1 && in_width == 1 && sc->width == 1) {
        for (int i = 0; i < sc->length; i++)
            sc->data[i] = static_cast<std::uint8_t>(static_cast<int>(in_samples[i]) - 128);
        return;
    }
    const long long fracstep = static_cast<long long>(step * 256);
    long long frac = 0;
    auto* out16 = reinterpret_cast<std::int16_t*>(sc->data);
    auto* out8 = reinterpret_cast<std::int8_t*>(sc->data);
    for (int i = 0; i < sc->length; i++, frac += fracstep) {
        long long src = frac >> 8;
        if (src >= in_length) src = in_length - 1;  // rounding never reads past the input
        int sample;
        if (in_width == 2)
            sample = static_cast<std::int16_t>(in_samples[src * 2] | (in_samples[src * 2 + 1] << 8));
        else
            sample = (static_cast<int>(in_samples[src]) - 128) * 256;
        if (sc->width == 2)
            out16[i] = static_cast<std::int16_t>(sample);
        else
            out8[i] = static_cast<std::int8_t>(sample >> 8);
    }
}

sample_cache* S_LoadSample(sfx_t* sfx) {
    if (!sfx) return nullptr;
    if (auto* sc = static_cast<sample_cache*>(Cache_Touch(&sfx->cache))) return sc;
    if (!snd.shm) return nullptr;  // nothing to convert for

    char path[kSfxNameSize + 8];
    std::snprintf(path, sizeof(path), "sound/%s", sfx->name);
    std::uint8_t stackbuf[kStackLoadSize];
    const std::uint8_t* data = COM_LoadFile(path, LoadKind::Buffer, nullptr, stackbuf, sizeof(stackbuf));
    if (!data) {
        Con_Write("Couldn't load %s\n", path);
        return nullptr;
    }
    const int file_length = com_loadsize;
    const wavinfo_t info = WAV_ReadInfo(sfx->name, data, file_length);
    if (info.channels > 1) {
        Con_DevWrite("%s is a stereo sample\n", sfx->name);
        return nullptr;
    }
    // a sound the mixer cannot play is refused here, so that it stays silent
    const char* problem = nullptr;
    if (info.loop_past_data)
        problem = "has a bad loop length";
    else if (info.rate <= 0 || info.channels != 1)
        problem = "has no sample rate";
    else if (info.width != 1 && info.width != 2)
        problem = "has a sample width other than 8 or 16 bits";
    else if (info.samples <= 0 || info.data_offset <= 0)
        problem = "has no samples";
    else if (static_cast<long long>(info.samples) * info.width > file_length - info.data_offset)
        problem = "has fewer samples than it claims";
    else if (info.loop_start >= info.samples || info.loop_start < -1)
        problem = "loops from past its end";
    if (problem) {
        Con_Write("Sound %s %s\n", sfx->name, problem);
        return nullptr;
    }

    const float step = static_cast<float>(info.rate) / static_cast<float>(snd.shm->speed);
    const long long out_length = static_cast<long long>(static_cast<float>(info.samples) / step);
    const long long size = out_length * info.width * info.channels + kSampleCacheHeader;
    if (out_length <= 0 || size > Hunk_FreeBytes() - 2 * kCacheHeaderSize) {
        Con_Write("Sound %s %s\n", sfx->name, out_length <= 0 ? "has no samples" : "does not fit in memory");
        return nullptr;
    }
    auto* sc = static_cast<sample_cache*>(Cache_Alloc(&sfx->cache, static_cast<int>(size), sfx->name));
    if (!sc) return nullptr;
    sc->length = info.samples;
    sc->loop_start = info.loop_start;
    sc->speed = info.rate;
    sc->width = info.width;
    sc->stereo = info.channels;
    S_ResampleSample(sfx, info.rate, info.width, data + info.data_offset);
    if (sc->loop_start >= sc->length) {
        // the conversion can round a loop start onto the end
        Con_Write("Sound %s loops from past its end\n", sfx->name);
        Cache_Free(&sfx->cache);
        return nullptr;
    }
    return sc;
}
