// The AVI writer, read back by the outside media tools: uncompressed and Motion JPEG pictures of
// any width come out upright and in their colours, sound keeps every sample, and a file split
// into many RIFF pieces still reads whole.
#include "platform/avi.h"

#include "support/media_probe.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave just the helper and the test would run on.
#define MEDIA_TOOLS_OR_SKIP() \
    if (!Media_ToolsPresent()) GTEST_SKIP() << "no ffmpeg"

struct Rgb {
    std::uint8_t r, g, b;
};

// A frame as the capture gives it (bottom-up rows of blue, green, red, padded to four bytes):
// the upper half `top`, the lower half `bottom`.
std::vector<std::uint8_t> TwoTone(int width, int height, Rgb top, Rgb bottom) {
    const int row = Avi_RowBytes(width);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(row) * height, 0xEE);  // padding stays junk
    for (int y = 0; y < height; ++y) {
        // With ten rows, y 0 to 4 get the bottom colour and 5 to 9 the top one.
        const Rgb colour = y < height / 2 ? bottom : top;  // y counts from the bottom
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * row + x * 3];
            p[0] = colour.b;
            p[1] = colour.g;
            p[2] = colour.r;
        }
    }
    return pixels;
}

// p points at decoded pixels, which run red, green, blue, unlike the blue-first order TwoTone
// writes. The tolerance applies to each channel separately and leaves room for JPEG loss.
bool Near(const std::uint8_t* p, Rgb want, int tolerance) {
    return std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
           std::abs(p[2] - want.b) <= tolerance;
}

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Red and blue differ by about 200 between the two colours, so swapped channels or an upside-down
// picture go far beyond the tolerance of 40.
constexpr Rgb kRed{220, 30, 20}, kBlue{20, 40, 230};

}  // namespace

TEST(AviWriter, PicturesOfAnyWidthAreUprightInTheirColoursWithEverySample) {
    MEDIA_TOOLS_OR_SKIP();
    struct Case {
        std::uint32_t codec;
        const char* codec_name;
        int width, height;
        int tolerance;
    };
    const Case cases[] = {
        {kAviCodecNone, "rawvideo", 13, 10, 0},  // rows of 39 bytes padded to 40
        {kAviCodecNone, "rawvideo", 16, 8, 0},
        {kAviCodecMjpg, "mjpeg", 13, 16, 40},
        {kAviCodecMjpg, "mjpeg", 64, 32, 40},
    };
    // 22050 samples a second over 30 pictures a second gives 735 for each picture, so sound and
    // pictures last equally long.
    constexpr int kRate = 22050, kFrames = 3, kChunk = 735;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec_name) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        TempFolder folder;
        const std::string path = folder / "film.avi";
        std::vector<std::int16_t> sound(kChunk * 2);
        {
            AviWriter writer(path.c_str(), c.codec, 30.0f, kRate);
            ASSERT_TRUE(writer.is_open());
            const auto pixels = TwoTone(c.width, c.height, kRed, kBlue);
            for (int frame = 0; frame < kFrames; ++frame) {
                ASSERT_TRUE(writer.VideoFrame(c.width, c.height, pixels.data()));
                // The chunks start at -700, 9300 and 19300, so a lost or misplaced first or last
                // chunk shows in the end samples. The largest value, 20769, still fits 16 bits.
                for (int i = 0; i < kChunk * 2; ++i)
                    sound[i] = static_cast<std::int16_t>(frame * 10000 + i - 700);
                ASSERT_TRUE(writer.AudioFrame(kChunk, sound.data()));
            }
            // The rate is kept as a whole number in hundredths: 30.0 becomes 3000.
            EXPECT_EQ(writer.video_rate(), 3000);
            // The file is closed before the outside tools read it, and the result of closing is
            // checked here because the destructor could not report it.
            ASSERT_TRUE(writer.Close());
        }
        EXPECT_EQ(Media_Warnings(path), "");
        const auto streams = Media_Streams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].codec, c.codec_name);
        EXPECT_EQ(streams[0].width, c.width);
        EXPECT_EQ(streams[0].height, c.height);
        EXPECT_EQ(streams[0].frames, kFrames);
        EXPECT_EQ(streams[1].codec, "pcm_s16le");

        std::string errors;
        const std::string rgb = Media_DecodeVideo(path, errors);
        // Decoded rows carry no padding: 13 by 10 pixels of three bytes make 390 bytes a picture,
        // 1170 for the three.
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3 * kFrames);
        const auto* first = reinterpret_cast<const std::uint8_t*>(rgb.data());
        const std::size_t last_row = static_cast<std::size_t>(c.height - 1) * c.width * 3;
        // The outermost pixels of a row are where a wrong row length or leaked padding bytes would
        // show.
        for (int x : {0, c.width - 1}) {
            EXPECT_TRUE(Near(first + x * 3, kRed, c.tolerance)) << "top row, x " << x;
            EXPECT_TRUE(Near(first + last_row + x * 3, kBlue, c.tolerance)) << "bottom row, x " << x;
        }
        const auto samples = Media_DecodeSound(path, errors);
        EXPECT_EQ(errors, "");
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(kFrames * kChunk * 2));
        EXPECT_EQ(samples[0], -700);
        // 20000 + 1470 - 1 - 700 = 20769, the last value written.
        EXPECT_EQ(samples.back(), static_cast<std::int16_t>(2 * 10000 + kChunk * 2 - 1 - 700));
    }
}

TEST(AviWriter, ManyPiecesReadAsOneFileWithEveryFrameInOrder) {
    MEDIA_TOOLS_OR_SKIP();
    TempFolder folder;
    const std::string path = folder / "long.avi";
    constexpr int kWidth = 33, kHeight = 20, kFrames = 120, kChunk = 1470;
    {
        AviWriter writer(path.c_str(), kAviCodecNone, 30.0f, 44100);
        // A small limit forces many pieces from little data. A picture takes 20 rows of 100 bytes
        // and its sound 5880 bytes, 7880 together, so 120 frames come to more than fourteen times
        // 64 KB.
        writer.set_piece_limit(64 * 1024);
        std::vector<std::int16_t> sound(kChunk * 2, 0);
        for (int frame = 0; frame < kFrames; ++frame) {
            // Each frame's shade tells its place.
            const std::uint8_t shade = static_cast<std::uint8_t>(frame * 2);
            // The shade goes into red at the top and green at the bottom. The highest, 238 for
            // frame 119, still fits a byte, so no two frames look alike.
            const auto pixels = TwoTone(kWidth, kHeight, {shade, 0, 0}, {0, shade, 0});
            ASSERT_TRUE(writer.VideoFrame(kWidth, kHeight, pixels.data()));
            sound[0] = static_cast<std::int16_t>(frame);
            ASSERT_TRUE(writer.AudioFrame(kChunk, sound.data()));
        }
        ASSERT_TRUE(writer.Close());
    }
    const std::string bytes = ReadFile(path);
    std::size_t pieces = 0;
    // AVIX marks the RIFF pieces after the first. The pictures and sound written here are mostly
    // zeros and cannot spell it by chance, so the count covers just the piece headers.
    for (std::size_t at = bytes.find("AVIX"); at != std::string::npos; at = bytes.find("AVIX", at + 1))
        ++pieces;
    EXPECT_GE(pieces, 10u);

    EXPECT_EQ(Media_Warnings(path), "");
    const auto streams = Media_Streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].frames, kFrames);
    std::string errors;
    const std::string rgb = Media_DecodeVideo(path, errors);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth) * kHeight * 3 * kFrames);
    // The first byte of a decoded picture is the red of its top left pixel, so frame 57 must give
    // 114.
    for (int frame : {0, 1, 57, kFrames - 1})
        EXPECT_EQ(static_cast<std::uint8_t>(rgb[static_cast<std::size_t>(frame) * kWidth * kHeight * 3]),
                  frame * 2)
            << "frame " << frame;
    const auto samples = Media_DecodeSound(path, errors);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kFrames) * kChunk * 2);
    // The first sample of a chunk carries its frame number, which shows that the sound kept its
    // order across the pieces.
    for (int frame : {0, 64, kFrames - 1})
        EXPECT_EQ(samples[static_cast<std::size_t>(frame) * kChunk * 2], frame) << "chunk " << frame;
}

TEST(AviWriter, RefusedFramesLeaveTheFileGood) {
    TempFolder folder;
    // The parent folder does not exist, so opening fails and the writer reports that through
    // is_open.
    EXPECT_FALSE(AviWriter((folder / "missing/film.avi").c_str(), kAviCodecNone, 30.0f, 0).is_open());

    const auto small = TwoTone(8, 8, kRed, kBlue);
    const auto large = TwoTone(9, 8, kRed, kBlue);
    {
        // An unknown codec does not stop the file from opening; it shows when the first picture is
        // refused.
        AviWriter unknown((folder / "unknown.avi").c_str(), Avi_FourCC('X', 'Y', 'Z', 'W'), 30.0f, 0);
        ASSERT_TRUE(unknown.is_open());
        EXPECT_FALSE(unknown.VideoFrame(8, 8, small.data()));
    }
    const std::string path = folder / "resized.avi";
    {
        AviWriter writer(path.c_str(), kAviCodecNone, 30.0f, 0);
        EXPECT_TRUE(writer.VideoFrame(8, 8, small.data()));
        // The first picture fixes the size at 8 by 8. The refusals here and on the next line write
        // no frame, so two remain in the count at the end.
        EXPECT_FALSE(writer.VideoFrame(9, 8, large.data()));  // a resized window
        EXPECT_FALSE(writer.VideoFrame(0, 8, small.data()));
        EXPECT_TRUE(writer.VideoFrame(8, 8, small.data()));
        const std::int16_t sound[4] = {};
        EXPECT_FALSE(writer.AudioFrame(2, sound));  // no sound rate: video only
        EXPECT_TRUE(writer.Close());
        // After a good Close, a second one returns false and further pictures are refused.
        EXPECT_FALSE(writer.Close());
        EXPECT_FALSE(writer.VideoFrame(8, 8, small.data()));
    }
    // A plain return instead of a skip, since the checks above need no outside tools and have
    // already run.
    if (!Media_ToolsPresent()) return;
    EXPECT_EQ(Media_Warnings(path), "");
    const auto streams = Media_Streams(path);
    // With a sound rate of 0 the file has a video stream alone.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].frames, 2);
}
