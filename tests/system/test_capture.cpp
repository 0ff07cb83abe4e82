// A demo filmed by the windowed game: "capturedemo" plays the sample's demo, writes the film and
// quits cleanly; the film decodes without a complaint, stands upright in its colours, and its
// sound lasts as long as its picture.
#include "support/display.h"
#include "support/media_probe.h"
#include "support/process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr double kFilmSeconds = 180;
constexpr int kStatusBarRows = 40;  // the bottom rows, which the status bar covers in every frame

// Mean difference of two frames over rows [from, to) of the middle third of the width, where the
// status bar lies.
double StripDifference(const std::string& rgb, int width, std::size_t frame_a, std::size_t frame_b, int from,
                       int to, std::size_t frame_bytes) {
    long total = 0, count = 0;
    for (int y = from; y < to; ++y)
        for (int x = width / 3; x < width * 2 / 3; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3 + c;
                total += std::abs(static_cast<std::uint8_t>(rgb[frame_a * frame_bytes + at]) -
                                  static_cast<std::uint8_t>(rgb[frame_b * frame_bytes + at]));
                ++count;
            }
    return count ? static_cast<double>(total) / count : 0;
}

}  // namespace

TEST(CaptureSystem, CaptureDemoFilmsTheDemoAndQuits) {
    if (!Media_ToolsPresent()) GTEST_SKIP() << "no ffmpeg";
    VirtualDisplay display;
    if (!display.ok()) GTEST_SKIP() << "no virtual display";
    TempFolder base;
    std::error_code error;
    std::filesystem::copy(std::string(BRIMVALE_SAMPLE_DIR) + "/ov1", base / "ov1",
                          std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    // The device's output goes to a file, so the mixer runs as it does with a sound card.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (base / "device.raw").c_str(), 1);

    auto game = display.run(BRIMVALE_PROGRAM, {"-basedir", base.path(), "-window", "+capturedemo", "demo1"},
                            base.path());
    const int status = game->wait_exit(kFilmSeconds);
    ASSERT_EQ(status, 0) << game->output();

    std::string film;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base.path()))
        if (entry.path().filename() == "demo1.avi") film = entry.path().string();
    ASSERT_FALSE(film.empty()) << game->output();
    EXPECT_EQ(std::filesystem::path(film).parent_path().filename(), "capture");

    EXPECT_EQ(Media_Warnings(film), "");
    const auto streams = Media_Streams(film);
    ASSERT_EQ(streams.size(), 2u);
    const MediaStream& video = streams[0];
    ASSERT_EQ(video.codec, "rawvideo");
    ASSERT_GT(video.frames, 30);
    ASSERT_GT(streams[1].sample_rate, 0);

    std::string errors;
    const auto sound = Media_DecodeSound(film, errors);
    const double picture_seconds = video.frames / 30.0;
    const double sound_seconds = static_cast<double>(sound.size() / 2) / streams[1].sample_rate;
    EXPECT_NEAR(picture_seconds, sound_seconds, 1.0 / 30);
    int loudest = 0;
    for (std::int16_t sample : sound) loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    EXPECT_GT(loudest, 1000) << "the demo's sounds are in the film";

    const std::string rgb = Media_DecodeVideo(film, errors);
    const std::size_t frame_bytes = static_cast<std::size_t>(video.width) * video.height * 3;
    ASSERT_EQ(rgb.size(), frame_bytes * video.frames);
    // Upright: the status bar at the bottom stays while the view above it moves on.
    const std::size_t last = static_cast<std::size_t>(video.frames) - 1;
    const double bottom =
        StripDifference(rgb, video.width, 0, last, video.height - kStatusBarRows, video.height, frame_bytes);
    const double top = StripDifference(rgb, video.width, 0, last, 0, kStatusBarRows, frame_bytes);
    EXPECT_LT(bottom * 3, top) << "bottom strip changed by " << bottom;
    // In its colours: the start room's brick wall is red, not blue.
    long red = 0, blue = 0;
    for (int y = video.height / 5; y < video.height * 2 / 5; ++y)
        for (int x = video.width / 4; x < video.width * 3 / 4; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * video.width + x) * 3;
            red += static_cast<std::uint8_t>(rgb[at]);
            blue += static_cast<std::uint8_t>(rgb[at + 2]);
        }
    EXPECT_GT(red, blue * 2);
}
