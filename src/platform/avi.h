// AVI files: one video stream (uncompressed 24-bit frames, or Motion JPEG through libjpeg) and,
// when the writer is given a sound rate, one stream of 16-bit stereo PCM. The file is written in
// the extended (OpenDML) layout: RIFF pieces of at most 1 GiB, each with its own index for each
// stream, a super index in the header and the classic index in the first piece, so that a
// capture may pass the 2 GB that the classic layout allows. Nothing is readable until the
// writer is closed (or destroyed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr std::uint32_t Avi_FourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

inline constexpr std::uint32_t kAviCodecNone = 0;  // uncompressed frames
inline constexpr std::uint32_t kAviCodecMjpg = Avi_FourCC('M', 'J', 'P', 'G');
inline constexpr int kAviTimeScale = 100;  // video ticks per second are fps x 100 / 100
inline constexpr int kAviAudioBlock = 4;   // bytes of one stereo 16-bit frame
inline constexpr int kAviMaxPieces = 256;  // super-index entries: 256 pieces of 1 GiB
inline constexpr std::int64_t kAviPieceLimit = std::int64_t{1} << 30;
inline constexpr int kAviJpegQuality = 90;
inline constexpr int kAviMaxSide = 16384;  // larger frames are refused

// The bytes of one row of an uncompressed frame: 3 per pixel, padded to a multiple of 4.
constexpr int Avi_RowBytes(int width) {
    return (width * 3 + 3) & ~3;
}

class AviWriter {
public:
    // Opens `path` for writing (creating or emptying it). `codec` is kAviCodecNone, or the
    // four-character code of a compressor: only MJPG is known; with any other every video frame
    // fails. `sound_rate` 0 writes video only.
    AviWriter(const char* path, std::uint32_t codec, float fps, int sound_rate);
    // Finalises the file when that has not been done yet.
    virtual ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Whether the file opened; when not, `error()` holds the run time's text.
    bool is_open() const { return file_ != nullptr; }
    const char* error() const { return error_.c_str(); }

    // One frame: rows bottom-up, blue-green-red, each row Avi_RowBytes(width) long. The first
    // frame fixes the size; a frame of another size fails, as does every frame with an unknown
    // codec or after a write error.
    bool VideoFrame(int width, int height, const std::uint8_t* pixels);
    // `frames` stereo frames of interleaved 16-bit samples, placed after the previous chunk;
    // fails without a sound rate or after a write error.
    bool AudioFrame(int frames, const std::int16_t* samples);
    // Writes the indexes and headers and closes the file; true when every write succeeded.
    // Later calls return false and do nothing.
    bool Close();

    int sound_rate() const { return sound_rate_; }
    int video_rate() const { return video_rate_; }  // video ticks per second over kAviTimeScale
    // Smaller RIFF pieces, so that tests reach the extended layout without gigabytes.
    void set_piece_limit(std::int64_t bytes) { piece_limit_ = bytes; }

private:
    struct ChunkEntry {
        std::int64_t data_offset;  // where the chunk's bytes begin
        std::uint32_t size;
    };
    struct SuperEntry {
        std::int64_t offset;  // the piece index chunk
        std::uint32_t size;
        std::uint32_t duration;  // frames (video) or samples (audio)
    };
    struct Stream {
        std::uint32_t chunk_id;
        std::uint32_t index_id;
        std::vector<ChunkEntry> piece;  // chunks of the current piece
        std::vector<SuperEntry> super;
        std::int64_t frames = 0;          // video frames or audio samples
        std::int64_t piece_duration = 0;  // of the current piece
        std::uint32_t largest = 0;
    };
    struct LegacyEntry {
        std::uint32_t chunk_id;
        std::uint32_t offset;  // from the first piece's "movi"
        std::uint32_t size;
    };

    bool WriteChunk(Stream& stream, const std::uint8_t* data, std::uint32_t size);
    bool StartPiece();
    bool FinishPiece();
    // The header area, written over the reserved start of the file on close: the main header
    // list (main header, one stream list per stream, extended header list) and the JUNK filler.
    void WriteHeaders(std::vector<std::uint8_t>& out) const;
    void WriteMainHeader(std::vector<std::uint8_t>& out, bool has_audio) const;
    void WriteVideoList(std::vector<std::uint8_t>& out) const;
    void WriteAudioList(std::vector<std::uint8_t>& out) const;
    static void WriteSuperIndex(std::vector<std::uint8_t>& out, const Stream& stream);
    void WriteOdmlList(std::vector<std::uint8_t>& out) const;
    bool Put(const void* data, std::size_t size);
    bool PatchSize(std::int64_t at, std::int64_t value);

    std::FILE* file_ = nullptr;
    std::string error_;
    bool failed_ = false;  // a write failed: the file is lost
    std::uint32_t codec_;
    float fps_;
    int video_rate_;
    int sound_rate_;
    int width_ = 0, height_ = 0;
    std::int64_t frame_bytes_ = 0;  // of the first frame
    Stream video_, audio_;
    std::vector<LegacyEntry> legacy_;
    int pieces_ = 0;
    std::int64_t piece_limit_ = kAviPieceLimit;
    int first_piece_frames_ = 0;
    std::int64_t first_riff_size_ = 0;
    std::int64_t position_ = 0;  // where the next byte goes
    std::int64_t piece_start_ = 0, movi_start_ = 0;
    std::vector<std::uint8_t> jpeg_;
    std::vector<char> file_buffer_;
};
