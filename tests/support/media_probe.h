// What the outside media tools read from a video file: the streams ffprobe sees, and the
// decoded pictures and samples with everything the decoder complained about.
#pragma once

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// True when ffmpeg and ffprobe can be run.
inline bool Media_ToolsPresent() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
           std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

// Standard output of a shell command; its standard error goes to `errors` when given.
inline std::string Media_Run(const std::string& command, std::string* errors = nullptr) {
    const std::string error_file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                   "/brimvale-media-" + std::to_string(::getpid()) + ".txt";
    std::string out;
    if (std::FILE* pipe = ::popen((command + " 2>" + error_file).c_str(), "r")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        ::pclose(pipe);
    }
    if (errors) {
        errors->clear();
        if (std::FILE* file = std::fopen(error_file.c_str(), "rb")) {
            char buffer[4096];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) errors->append(buffer, got);
            std::fclose(file);
        }
    }
    std::remove(error_file.c_str());
    return out;
}

struct MediaStream {
    std::string codec;  // "rawvideo", "mjpeg", "pcm_s16le"
    int width = 0, height = 0;
    int sample_rate = 0;
    long frames = 0;  // decoded pictures, or samples of sound
    double duration = 0;
};

// The streams of `path` in order, with their frames counted by decoding.
inline std::vector<MediaStream> Media_Streams(const std::string& path) {
    const std::string text = Media_Run(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_name,width,height,sample_rate,nb_read_frames,duration -of compact=p=0 '" +
        path + "'");
    std::vector<MediaStream> streams;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at) + "|";
        at = end + 1;
        MediaStream stream;
        for (std::size_t from = 0, bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
            const std::string pair = line.substr(from, bar - from);
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = pair.substr(0, equals), value = pair.substr(equals + 1);
            if (key == "codec_name") stream.codec = value;
            if (key == "width") stream.width = std::atoi(value.c_str());
            if (key == "height") stream.height = std::atoi(value.c_str());
            if (key == "sample_rate") stream.sample_rate = std::atoi(value.c_str());
            if (key == "nb_read_frames") stream.frames = std::atol(value.c_str());
            if (key == "duration") stream.duration = std::atof(value.c_str());
        }
        if (!stream.codec.empty()) streams.push_back(stream);
    }
    return streams;
}

// Every picture decoded as RGB rows, top row first; `errors` holds the decoder's warnings.
inline std::string Media_DecodeVideo(const std::string& path, std::string& errors) {
    return Media_Run("ffmpeg -v warning -nostdin -i '" + path + "' -map 0:v -f rawvideo -pix_fmt rgb24 -",
                     &errors);
}

// The sound as interleaved 16-bit stereo samples.
inline std::vector<std::int16_t> Media_DecodeSound(const std::string& path, std::string& errors) {
    const std::string bytes = Media_Run(
        "ffmpeg -v warning -nostdin -i '" + path + "' -map 0:a -f s16le -acodec pcm_s16le -", &errors);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

// The whole file decoded to nothing, for the decoder's complaints alone.
inline std::string Media_Warnings(const std::string& path) {
    std::string errors;
    Media_Run("ffmpeg -v warning -nostdin -i '" + path + "' -f null -", &errors);
    return errors;
}
