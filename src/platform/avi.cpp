/*
 * Writes an AVI file piece by piece as frames and sound arrive, using OpenDML indexes so that it
 * can grow past one RIFF. The constructor fills the header area with zeros and starts the first
 * piece. VideoFrame and AudioFrame both go through WriteChunk, which appends the data, records its
 * place and starts a new piece when the current one would grow too large. Close finishes the last
 * piece and only then writes the real header, because that needs totals and index positions known
 * at the end. position_ tracks the end of the file, and failed_ stops further output after a
 * failed write.
 */
#include "platform/avi.h"

#include "assets/image.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kRiff = Avi_FourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kList = Avi_FourCC('L', 'I', 'S', 'T');
constexpr std::uint32_t kJunk = Avi_FourCC('J', 'U', 'N', 'K');
constexpr std::uint32_t kVideoChunk = Avi_FourCC('0', '0', 'd', 'c');
constexpr std::uint32_t kAudioChunk = Avi_FourCC('0', '1', 'w', 'b');

constexpr int kAvihSize = 56;
constexpr int kStrhSize = 56;
constexpr int kBitmapInfoSize = 40;
// The basic 18-byte wave format plus the 22 extra bytes of the extensible form; kWaveExtensionSize
// must state the same 22.
constexpr int kWaveFormatSize = 18 + 22;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr std::uint16_t kWaveExtensionSize = 22;
constexpr std::uint32_t kFrontLeft = 1, kFrontRight = 2;
// The sub-format of integer PCM samples.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kDmlhSize = 248;
constexpr int kSuperIndexHead = 24;  // after the chunk header, before the entries
constexpr int kSuperEntrySize = 16;
constexpr int kPieceIndexHead = 24;
constexpr int kPieceEntrySize = 8;
constexpr int kLegacyEntrySize = 16;
constexpr std::uint32_t kKeyFrame = 0x10;  // classic index flag
constexpr std::uint32_t kHasIndex = 0x10;  // main header flags
constexpr std::uint32_t kIsInterleaved = 0x100;
constexpr std::uint32_t kTrustChunkType = 0x800;
constexpr std::uint8_t kIndexOfIndexes = 0;
constexpr std::uint8_t kIndexOfChunks = 1;
constexpr int kFileBuffer = 1 << 20;

// The header area is reserved at the start and written when the file is closed; what it does
// not use becomes a JUNK chunk.
constexpr int kStreamListSize = 12 + 8 + kStrhSize + 8 +
                                (kBitmapInfoSize > kWaveFormatSize ? kBitmapInfoSize : kWaveFormatSize) + 8 +
                                kSuperIndexHead + kAviMaxPieces * kSuperEntrySize;
// Adds up what WriteHeaders emits with both streams present, plus 64 spare bytes. Those leave room
// for the 8-byte header of the JUNK chunk and 56 bytes of filler. A field or chunk added to the
// header must be counted here too, or Close finds the wrong size and fails.
constexpr int kHeaderReserve = 12 + 12 + 8 + kAvihSize + 2 * kStreamListSize + 12 + 8 + kDmlhSize + 64;

// Little-endian bytes appended to a buffer.
struct Bytes {
    // A reference, so several Bytes can append to one buffer in turn. The header writers rely on
    // this: each makes its own over the shared buffer while an outer list is still open.
    std::vector<std::uint8_t>& out;
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint32_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    std::size_t size() const { return out.size(); }
    // Starts a chunk (or, with a list type, a list); returns where its size goes.
    std::size_t open(std::uint32_t id, std::uint32_t list_type = 0) {
        u32(id);
        const std::size_t at = size();
        u32(0);
        if (list_type) u32(list_type);
        return at;
    }
    // Fills in the size left by open, counting everything after the size field, a list type
    // included. With the size field at 4 and 5 bytes of content, size() is 13 and the length 13 -
    // 4 - 4 = 5; a zero byte then pads the buffer to 14. The pad is not counted in this chunk, but
    // an enclosing list counts it. The parity is that of the whole buffer, so chunks must start at
    // even offsets.
    void close(std::size_t at) {
        const std::uint32_t length = static_cast<std::uint32_t>(size() - at - 4);
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(length >> (8 * i));
        if (size() & 1) u8(0);
    }
};

}  // namespace

// When the file cannot be opened, file_ stays null and error_ holds the reason; the frame methods
// and Close then return false. The frame rate is stored as a whole number of 1/kAviTimeScale
// steps, and a sound rate of zero or less turns sound off.
AviWriter::AviWriter(const char* path, std::uint32_t codec, float fps, int sound_rate)
    : codec_(codec),
      fps_(fps),
      video_rate_(static_cast<int>(std::lround(fps * kAviTimeScale))),
      sound_rate_(sound_rate > 0 ? sound_rate : 0) {
    // The digits in the chunk ids are stream numbers: video is stream 0 and audio stream 1.
    // WriteHeaders must list the streams in that order.
    video_.chunk_id = kVideoChunk;
    video_.index_id = Avi_FourCC('i', 'x', '0', '0');
    audio_.chunk_id = kAudioChunk;
    audio_.index_id = Avi_FourCC('i', 'x', '0', '1');
    file_ = std::fopen(path, "wb");
    if (!file_) {
        error_ = std::strerror(errno);
        return;
    }
    file_buffer_.resize(kFileBuffer);
    // setvbuf has to come before the first write, and the buffer must outlive the open file.
    std::setvbuf(file_, file_buffer_.data(), _IOFBF, file_buffer_.size());
    const std::vector<std::uint8_t> reserve(kHeaderReserve, 0);
    if (!Put(reserve.data(), reserve.size()) || !StartPiece()) failed_ = true;
}

// Closing here, before the members are destroyed, keeps file_buffer_ alive until fclose has
// flushed it. After an explicit Close this does nothing.
AviWriter::~AviWriter() {
    Close();
}

// Appends at the end of the file and advances position_, which later offsets are computed from.
// The first failure sets failed_, so later calls return false without writing. A size of zero
// succeeds without touching `data`.
bool AviWriter::Put(const void* data, std::size_t size) {
    if (failed_) return false;
    if (size && std::fwrite(data, 1, size, file_) != size) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    position_ += static_cast<std::int64_t>(size);
    return true;
}

// Writes a 32-bit size at `at` and comes back to the end.
bool AviWriter::PatchSize(std::int64_t at, std::int64_t value) {
    if (failed_) return false;
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    // position_ is not changed by the patch, so the second seek must return to it or the next Put
    // would overwrite earlier data.
    if (std::fseek(file_, at, SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, file_) != 4 ||
        std::fseek(file_, position_, SEEK_SET) != 0) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

// A piece is a RIFF holding one "movi" list; the first is "AVI " (its header sits in the
// reserved area before it), the later ones "AVIX".
bool AviWriter::StartPiece() {
    std::vector<std::uint8_t> head;
    Bytes out{head};
    if (pieces_ == 0) {
        // The first RIFF starts at 0; its list of chunks follows the header area.
        piece_start_ = 0;
    } else {
        // The zero size written here is patched by FinishPiece through piece_start_ + 4.
        piece_start_ = position_;
        out.u32(kRiff);
        out.u32(0);
        out.u32(Avi_FourCC('A', 'V', 'I', 'X'));
    }
    // The list begins after any RIFF header still waiting in `head`: at position_ in the first
    // piece, 12 bytes later in the others.
    movi_start_ = position_ + static_cast<std::int64_t>(out.size());
    out.u32(kList);
    out.u32(0);
    out.u32(Avi_FourCC('m', 'o', 'v', 'i'));
    ++pieces_;
    return Put(head.data(), head.size());
}

// Ends the current piece. The order matters: the per-stream indexes are written before the "movi"
// size is patched, so they count as part of that list, while the classic index comes after it and
// stays outside. pieces_ is left alone here; StartPiece advances it.
bool AviWriter::FinishPiece() {
    std::vector<std::uint8_t> tail;
    for (Stream* stream : {&video_, &audio_}) {
        // A stream with no chunks in this piece gets no index and no super entry.
        if (stream->piece.empty()) continue;
        if (static_cast<int>(stream->super.size()) >= kAviMaxPieces) return false;
        tail.clear();
        Bytes out{tail};
        out.u32(stream->index_id);
        out.u32(static_cast<std::uint32_t>(kPieceIndexHead + stream->piece.size() * kPieceEntrySize));
        out.u16(2);  // longs per entry
        out.u8(0);
        out.u8(kIndexOfChunks);
        out.u32(static_cast<std::uint32_t>(stream->piece.size()));
        out.u32(stream->chunk_id);
        // The base offset. Entries are stored relative to it, which keeps them in 32 bits however
        // far into the file the piece lies.
        out.u64(static_cast<std::uint64_t>(movi_start_));
        out.u32(0);
        for (const ChunkEntry& entry : stream->piece) {
            out.u32(static_cast<std::uint32_t>(entry.data_offset - movi_start_));
            out.u32(entry.size);  // every frame is a key frame: bit 31 stays clear
        }
        // Taken before Put, while position_ is still where this index will start. The size
        // includes the 8-byte chunk header. The duration counts frames for video and sample frames
        // for audio.
        stream->super.push_back({position_, static_cast<std::uint32_t>(tail.size()),
                                 static_cast<std::uint32_t>(stream->piece_duration)});
        stream->piece.clear();
        stream->piece_duration = 0;
        if (!Put(tail.data(), tail.size())) return false;
    }
    if (!PatchSize(movi_start_ + 4, position_ - movi_start_ - 8)) return false;
    if (pieces_ == 1) {
        // The main header reports only the frames of the first piece; WriteOdmlList gives the
        // total.
        first_piece_frames_ = video_.frames;
        tail.clear();
        Bytes out{tail};
        out.u32(Avi_FourCC('i', 'd', 'x', '1'));
        out.u32(static_cast<std::uint32_t>(legacy_.size() * kLegacyEntrySize));
        for (const LegacyEntry& entry : legacy_) {
            out.u32(entry.chunk_id);
            out.u32(kKeyFrame);
            out.u32(entry.offset);
            out.u32(entry.size);
        }
        // The classic index covers the first piece alone and WriteChunk adds nothing to it later,
        // so its memory can go.
        legacy_.clear();
        legacy_.shrink_to_fit();
        if (!Put(tail.data(), tail.size())) return false;
    }
    // The first piece's size goes into the header, which is written last.
    if (pieces_ == 1) {
        first_riff_size_ = position_;
        return true;
    }
    return PatchSize(piece_start_ + 4, position_ - piece_start_ - 8);
}

// Appends one chunk to the current piece, or to a new one when it would not fit. The caller
// updates the stream's frame counts only after this succeeds.
bool AviWriter::WriteChunk(Stream& stream, const std::uint8_t* data, std::uint32_t size) {
    if (!file_ || failed_) return false;
    // Chunk header, data and the pad byte after odd sizes: 5 bytes of data take 8 + 5 + 1 = 14.
    const std::int64_t padded = 8 + size + (size & 1);
    // Room for this piece's indexes, and the classic one in the first piece.
    const std::int64_t indexes = 2 * (8 + kPieceIndexHead) +
                                 static_cast<std::int64_t>(video_.piece.size() + audio_.piece.size() + 1) *
                                     (kPieceEntrySize + (pieces_ == 1 ? kLegacyEntrySize : 0)) +
                                 8;
    // A piece without chunks takes the chunk whatever its size, since starting another would only
    // leave an empty piece behind.
    if (position_ - piece_start_ + padded + indexes > piece_limit_ &&
        !(video_.piece.empty() && audio_.piece.empty())) {
        // Reaching the piece limit returns false without setting failed_, so Close can still
        // finish the file with what it holds.
        if (pieces_ >= kAviMaxPieces || !FinishPiece() || !StartPiece()) return false;
    }
    // Read only after a possible change of piece, which moves position_.
    const std::int64_t chunk_at = position_;
    std::uint8_t head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<std::uint8_t>(stream.chunk_id >> (8 * i));
        head[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    const std::uint8_t pad = 0;
    if (!Put(head, 8) || !Put(data, size) || ((size & 1) && !Put(&pad, 1))) return false;
    // The two indexes count differently. This one points at the data, the classic one at the chunk
    // header, measured from the "movi" type word. For the first chunk of the first piece, at
    // movi_start_ + 12, the piece index stores 20 and the classic index 4.
    stream.piece.push_back({chunk_at + 8, size});
    if (pieces_ == 1)
        legacy_.push_back({stream.chunk_id, static_cast<std::uint32_t>(chunk_at - (movi_start_ + 8)), size});
    if (size > stream.largest) stream.largest = size;
    return true;
}

// Adds one picture, stored raw or as JPEG depending on the codec; any other codec is refused. Raw
// pixels are written as given, so their rows must already run bottom-up, as the format header
// declares.
bool AviWriter::VideoFrame(int width, int height, const std::uint8_t* pixels) {
    if (!file_ || failed_ || width <= 0 || height <= 0 || width > kAviMaxSide || height > kAviMaxSide)
        return false;
    if (codec_ != kAviCodecNone && codec_ != kAviCodecMjpg) return false;
    const std::int64_t bytes = static_cast<std::int64_t>(Avi_RowBytes(width)) * height;
    // The first accepted size holds for the whole file, because the header has room for only one.
    // It stays fixed even when encoding or writing that first frame fails.
    if (video_.frames == 0 && frame_bytes_ == 0) {
        width_ = width;
        height_ = height;
        frame_bytes_ = bytes;
    } else if (width != width_ || height != height_) {
        return false;
    }
    std::size_t size = static_cast<std::size_t>(bytes);
    const std::uint8_t* data = pixels;
    if (codec_ == kAviCodecMjpg) {
        jpeg_.clear();
        if (!Image_EncodeJpeg(pixels, width, height, Avi_RowBytes(width), true, kAviJpegQuality, jpeg_))
            return false;
        size = jpeg_.size();
        data = jpeg_.data();
    }
    if (!WriteChunk(video_, data, static_cast<std::uint32_t>(size))) return false;
    ++video_.frames;
    ++video_.piece_duration;
    return true;
}

// Adds `frames` stereo sample pairs as one chunk. Zero frames still write an empty chunk with its
// index entry.
bool AviWriter::AudioFrame(int frames, const std::int16_t* samples) {
    if (!file_ || failed_ || sound_rate_ == 0 || frames < 0) return false;
    // The file holds little-endian samples, as this machine does.
    const auto size = static_cast<std::uint32_t>(frames) * kAviAudioBlock;
    if (!WriteChunk(audio_, reinterpret_cast<const std::uint8_t*>(samples), size)) return false;
    audio_.frames += frames;
    audio_.piece_duration += frames;
    return true;
}

void AviWriter::WriteMainHeader(std::vector<std::uint8_t>& buffer, bool has_audio) const {
    Bytes out{buffer};
    const std::size_t avih = out.open(Avi_FourCC('a', 'v', 'i', 'h'));
    // Microseconds per frame: 25 frames a second gives 40000.
    out.u32(fps_ > 0 ? static_cast<std::uint32_t>(std::lround(1000000.0 / fps_)) : 0);
    const double bytes_per_second =
        (static_cast<double>(video_.largest) + audio_.largest) * (fps_ > 0 ? fps_ : 1);
    // Capped, since converting a double too large for 32 bits is undefined.
    out.u32(bytes_per_second < 4294967295.0 ? static_cast<std::uint32_t>(bytes_per_second) : 0xFFFFFFFFu);
    out.u32(0);
    out.u32(kHasIndex | kIsInterleaved | kTrustChunkType);
    out.u32(static_cast<std::uint32_t>(first_piece_frames_));
    out.u32(0);
    out.u32(has_audio ? 2 : 1);
    out.u32(video_.largest + 8);
    out.u32(static_cast<std::uint32_t>(width_));
    out.u32(static_cast<std::uint32_t>(height_));
    for (int i = 0; i < 4; ++i) out.u32(0);
    out.close(avih);
}

// Writes all kAviMaxPieces slots, the unused ones as zeros, so the size is known when the header
// area is reserved. The entry count tells readers how many are real.
void AviWriter::WriteSuperIndex(std::vector<std::uint8_t>& buffer, const Stream& stream) {
    Bytes out{buffer};
    const std::size_t indx = out.open(Avi_FourCC('i', 'n', 'd', 'x'));
    out.u16(4);  // longs per entry
    out.u8(0);
    out.u8(kIndexOfIndexes);
    out.u32(static_cast<std::uint32_t>(stream.super.size()));
    out.u32(stream.chunk_id);
    for (int i = 0; i < 3; ++i) out.u32(0);
    for (int i = 0; i < kAviMaxPieces; ++i) {
        const SuperEntry entry =
            i < static_cast<int>(stream.super.size()) ? stream.super[i] : SuperEntry{0, 0, 0};
        out.u64(static_cast<std::uint64_t>(entry.offset));
        out.u32(entry.size);
        out.u32(entry.duration);
    }
    out.close(indx);
}

void AviWriter::WriteVideoList(std::vector<std::uint8_t>& buffer) const {
    Bytes out{buffer};
    const std::size_t strl = out.open(kList, Avi_FourCC('s', 't', 'r', 'l'));
    const std::size_t strh = out.open(Avi_FourCC('s', 't', 'r', 'h'));
    out.u32(Avi_FourCC('v', 'i', 'd', 's'));
    out.u32(codec_);
    out.u32(0);  // flags
    out.u16(0);  // priority
    out.u16(0);  // language
    out.u32(0);  // initial frames
    // Rate divided by scale gives frames per second.
    out.u32(kAviTimeScale);
    out.u32(static_cast<std::uint32_t>(video_rate_));
    out.u32(0);  // start
    out.u32(static_cast<std::uint32_t>(video_.frames));
    out.u32(video_.largest);
    out.u32(0xFFFFFFFFu);  // default quality
    out.u32(0);            // frames vary in size
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<std::uint32_t>(width_));
    out.u16(static_cast<std::uint32_t>(height_));
    out.close(strh);
    const std::size_t strf = out.open(Avi_FourCC('s', 't', 'r', 'f'));
    out.u32(kBitmapInfoSize);
    out.u32(static_cast<std::uint32_t>(width_));
    out.u32(static_cast<std::uint32_t>(height_));  // positive: rows run bottom-up
    out.u16(1);
    out.u16(24);
    out.u32(codec_);
    out.u32(static_cast<std::uint32_t>(frame_bytes_));
    for (int i = 0; i < 4; ++i) out.u32(0);
    out.close(strf);
    WriteSuperIndex(buffer, video_);
    out.close(strl);
}

void AviWriter::WriteAudioList(std::vector<std::uint8_t>& buffer) const {
    Bytes out{buffer};
    const std::size_t strl = out.open(kList, Avi_FourCC('s', 't', 'r', 'l'));
    const std::size_t strh = out.open(Avi_FourCC('s', 't', 'r', 'h'));
    out.u32(Avi_FourCC('a', 'u', 'd', 's'));
    out.u32(0);
    out.u32(0);
    out.u16(0);
    out.u16(0);
    out.u32(0);
    // For sound, scale and rate are bytes per block and per second, so their quotient is the
    // sample rate and the stream length counts sample frames.
    out.u32(kAviAudioBlock);
    out.u32(static_cast<std::uint32_t>(sound_rate_) * kAviAudioBlock);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(audio_.frames));
    out.u32(audio_.largest);
    out.u32(0xFFFFFFFFu);
    out.u32(kAviAudioBlock);
    for (int i = 0; i < 4; ++i) out.u16(0);
    out.close(strh);
    const std::size_t wave = out.open(Avi_FourCC('s', 't', 'r', 'f'));
    // The extensible form, so that readers are told the two channels are left and right.
    out.u16(kWaveFormatExtensible);
    out.u16(2);
    out.u32(static_cast<std::uint32_t>(sound_rate_));
    out.u32(static_cast<std::uint32_t>(sound_rate_) * kAviAudioBlock);
    out.u16(kAviAudioBlock);
    out.u16(16);
    out.u16(kWaveExtensionSize);
    out.u16(16);  // valid bits
    out.u32(kFrontLeft | kFrontRight);
    for (std::uint8_t byte : kPcmSubFormat) out.u8(byte);
    out.close(wave);
    WriteSuperIndex(buffer, audio_);
    out.close(strl);
}

// Holds the frame count of the whole file, across all pieces, followed by zeros up to the fixed
// size.
void AviWriter::WriteOdmlList(std::vector<std::uint8_t>& buffer) const {
    Bytes out{buffer};
    const std::size_t odml = out.open(kList, Avi_FourCC('o', 'd', 'm', 'l'));
    const std::size_t dmlh = out.open(Avi_FourCC('d', 'm', 'l', 'h'));
    out.u32(static_cast<std::uint32_t>(video_.frames));
    while (out.size() - dmlh - 4 < static_cast<std::size_t>(kDmlhSize)) out.u32(0);
    out.close(dmlh);
    out.close(odml);
}

// Builds the complete header area in memory. It needs first_riff_size_ and the super indexes, so
// FinishPiece must have run for the last piece.
void AviWriter::WriteHeaders(std::vector<std::uint8_t>& buffer) const {
    Bytes out{buffer};
    // The second test covers a stream made only of empty chunks: it has an index in the file, so
    // it must be declared too.
    const bool has_audio = audio_.frames > 0 || !audio_.super.empty();

    out.u32(kRiff);
    // The RIFF size leaves out its own id and size field, 8 bytes.
    out.u32(static_cast<std::uint32_t>(first_riff_size_ - 8));
    out.u32(Avi_FourCC('A', 'V', 'I', ' '));
    const std::size_t hdrl = out.open(kList, Avi_FourCC('h', 'd', 'r', 'l'));
    WriteMainHeader(buffer, has_audio);
    WriteVideoList(buffer);
    if (has_audio) WriteAudioList(buffer);
    WriteOdmlList(buffer);
    out.close(hdrl);

    // The rest of the reserved area up to the first "movi" list.
    const std::size_t junk = out.open(kJunk);
    while (out.size() < static_cast<std::size_t>(kHeaderReserve)) out.u8(0);
    out.close(junk);
}

// Finishes the file and releases it; true only if every step worked, including the flush in
// fclose. After an earlier write failure the header is not written, so that area is not filled in.
// A second call returns false.
bool AviWriter::Close() {
    if (!file_) return false;
    bool ok = !failed_ && FinishPiece();
    if (ok) {
        std::vector<std::uint8_t> header;
        header.reserve(kHeaderReserve);
        WriteHeaders(header);
        // The header must fill the reserved area exactly: a longer one would overwrite the first
        // "movi" list, a shorter one would leave a gap before it.
        ok = header.size() == static_cast<std::size_t>(kHeaderReserve) &&
             std::fseek(file_, 0, SEEK_SET) == 0 &&
             std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    }
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok;
}
