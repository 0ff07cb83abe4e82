// Writes RIFF/WAVE files of PCM samples: "fmt ", "data", and for a looping sound a "cue "
// point with, when the loop has a length, a "LIST" chunk holding the "mark" of that length.
#pragma once

#include "writers/bytes.h"
#include "writers/model_format.h"

#include <cstdint>
#include <vector>

struct WavSound {
    int rate = 11025;
    int bits = 16;     // 8 or 16
    int channels = 1;  // samples are interleaved when there are more
    // Sample values in the 16-bit range; 8-bit files keep the high byte (stored unsigned).
    std::vector<std::int16_t> samples;
    int loop_start = -1;         // sample index, or -1 for a sound that does not loop
    int loop_length = -1;        // samples from the loop start; -1 loops to the end
    int format = kWavFormatPcm;  // another value makes a file that the loader refuses
};

Bytes WavBytes(const WavSound& sound);
