// Rate matching for the audio device's pull sources: a stream of 16-bit stereo frames at one
// rate, added into the device's sums at another by linear interpolation.
#pragma once

#include <cstdint>

struct PullRate {
    std::int32_t current[2] = {0, 0};
    std::int32_t next[2] = {0, 0};
    std::uint32_t fraction = 0;  // 16.16 position between current and next
    bool primed = false;
};

// Adds `frames` frames at `out_rate` into `sums` (left, right pairs). `fetch(std::int16_t
// frame[2])` gives the next source frame at `in_rate`; when it returns false the stream has
// run dry and is read as silence from there.
template <class Fetch>
void PullRate_Add(PullRate& state, int in_rate, int out_rate, std::int32_t* sums, int frames, Fetch&& fetch) {
    if (in_rate <= 0 || out_rate <= 0) return;
    const std::uint32_t step = static_cast<std::uint32_t>((static_cast<std::uint64_t>(in_rate) << 16) /
                                                          static_cast<std::uint64_t>(out_rate));
    auto advance = [&] {
        state.current[0] = state.next[0];
        state.current[1] = state.next[1];
        std::int16_t frame[2] = {0, 0};
        if (!fetch(frame)) frame[0] = frame[1] = 0;
        state.next[0] = frame[0];
        state.next[1] = frame[1];
    };
    if (!state.primed) {
        advance();
        advance();
        state.primed = true;
    }
    for (int i = 0; i < frames; ++i) {
        const std::int32_t f = static_cast<std::int32_t>(state.fraction);
        for (int c = 0; c < 2; ++c)
            sums[2 * i + c] += state.current[c] +
                               static_cast<std::int32_t>(
                                   (static_cast<std::int64_t>(state.next[c] - state.current[c]) * f) >> 16);
        state.fraction += step;
        while (state.fraction >= 0x10000) {
            state.fraction -= 0x10000;
            advance();
        }
    }
}
