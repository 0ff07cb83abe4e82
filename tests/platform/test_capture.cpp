// The capture commands and the frame steps: where the file goes, what the frame length becomes,
// which rates and files are refused without harm, and a captured view with its sound, read back
// by the outside media tools.
#include "platform/capture.h"

#include "client/client.h"
#include "core/files.h"
#include "core/strings.h"
#include "os/error.h"
#include "sound/sound.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/gl_env.h"
#include "support/media_probe.h"
#include "support/temp_folder.h"
#include "ui/screen.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

cvar_rec test_host_framerate("host_framerate", "0");

// The core, the capture commands and a game folder in `folder`, with the console up.
void StartCapture(const TempFolder& folder) {
    TestCore_Start();
    Cvar_RegisterVariable(&test_host_framerate);
    Capture_Init();
    Com_StrCopyTo(com_gamedir, folder.path().c_str());
    scr.con_current = 0;
    scr.draw_loading = false;
}

std::string Console(const char* line) {
    return Printed([&] { Cmd_RunLine(line, CmdSource::Command); });
}

// A 16-bit stereo output at `rate`, as the sound output describes it.
sound_dma fake_output;
void FakeSoundOutput(int rate) {
    fake_output = {};
    fake_output.channels = 2;
    fake_output.sample_bits = 16;
    fake_output.speed = rate;
    snd.shm = &fake_output;
    snd.started = true;
}

bool IsRiff(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char head[12] = {};
    file.read(head, sizeof head);
    return file && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0 &&
           (head[4] | head[5] | head[6] | head[7]) != 0;
}

}  // namespace

TEST(Capture, StartWritesIntoTheCaptureFolderAndStopEndsItEvenWithTheConsoleDown) {
    TempFolder folder;
    StartCapture(folder);
    EXPECT_EQ(Console("capture_start"), "capture_start <filename>: Start capturing to named file.\n");
    EXPECT_EQ(Console("capturedemo"), "capturedemo <demoname> : capture <demoname>.dem then exit\n");
    EXPECT_EQ(Console("capture_stop"), "Not capturing\n");

    const std::string path = folder / "capture/demo1.avi";
    EXPECT_EQ(Console("capture_start demo1"), "Output to: " + path + "\n");
    EXPECT_TRUE(Capture_IsRunning());
    EXPECT_TRUE(Capture_IsActive());
    EXPECT_STREQ(test_host_framerate.string, "0.033333");
    EXPECT_TRUE(std::filesystem::exists(path));

    // A second start replaces the first, which is finished.
    EXPECT_EQ(Console("capture_start other.avi"), "Output to: " + (folder / "capture/other.avi") + "\n");
    EXPECT_TRUE(IsRiff(path));

    // Nothing is captured while the console is down or a level loads; stopping still works.
    scr.con_current = 100;
    EXPECT_FALSE(Capture_IsActive());
    int sound_time = 500;
    EXPECT_EQ(Capture_AdvanceSoundTime(sound_time), 0);
    EXPECT_EQ(sound_time, 500);
    EXPECT_EQ(Console("capture_stop"), "Stopped capturing\n");
    EXPECT_FALSE(Capture_IsRunning());
    EXPECT_EQ(test_host_framerate.value, 0);
    EXPECT_TRUE(IsRiff(folder / "capture/other.avi"));
    EXPECT_EQ(Console("capture_stop"), "Not capturing\n");

    // A codec text beginning with '0' is uncompressed; of the others only MJPG is known.
    for (const char* codec : {"0", "0XVID", "mjpg", "MJPG", "XVID", "DIV"}) {
        SCOPED_TRACE(codec);
        Cvar_Set("capture_codec", codec);
        const bool known = codec[0] == '0' || Com_StrCompareNoCase(codec, "mjpg") == 0;
        EXPECT_EQ(Console("capture_start film").find("is not known") == std::string::npos, known);
        EXPECT_TRUE(Capture_IsRunning());
        Console("capture_stop");
    }
}

TEST(Capture, RatesThatCannotBeServedAndFilesThatCannotBeMadeAreRefusedWithAMessage) {
    TempFolder folder;
    StartCapture(folder);
    struct Case {
        const char* fps;
        int sound_rate;
        bool refused;
    };
    const Case cases[] = {
        {"0", 0, true},  {"-30", 0, true},   {"abc", 0, true},    {"5000", 0, true},
        {"1", 0, false}, {"2", 44100, true}, {"9", 44100, false}, {"30", 11025, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fps) + " at " + std::to_string(c.sound_rate));
        if (c.sound_rate)
            FakeSoundOutput(c.sound_rate);
        else
            snd.shm = nullptr;
        Cvar_Set("capture_fps", c.fps);
        const std::string printed = Console("capture_start film");
        EXPECT_EQ(printed.find("can't be served") != std::string::npos, c.refused) << printed;
        EXPECT_EQ(Capture_IsRunning(), !c.refused);
        EXPECT_EQ(Console("capturedemo film").find("can't be served") != std::string::npos, c.refused);
        Console("capture_stop");
    }
    snd.shm = nullptr;

    // A game folder that is a file: the capture does not start, and the program goes on.
    Cvar_Set("capture_fps", "30");
    const std::string blocker = folder / "blocker";
    std::ofstream(blocker) << "x";
    Com_StrCopyTo(com_gamedir, blocker.c_str());
    const std::string printed = Console("capture_start film");
    EXPECT_NE(printed.find("Error opening " + blocker + "/capture/film.avi: "), std::string::npos) << printed;
    EXPECT_FALSE(Capture_IsRunning());
    EXPECT_EQ(test_host_framerate.value, 0);
    EXPECT_EQ(Console("capture_start ../escape"), "Relative pathnames are not allowed.\n");
}

TEST(Capture, EndOfADemoCaptureFinishesTheFileAndQuitsAndShutdownFinishesAnyOther) {
    TempFolder folder;
    StartCapture(folder);
    Capture_DemoFinished();  // no demo capture: nothing happens
    Console("capture_start demo1");
    Capture_DemoFinished();
    EXPECT_TRUE(Capture_IsRunning());

    cl_link.capturedemo = 1;
    EXPECT_TRUE(Capture_IsDemoCapture());
    std::string printed;
    EXPECT_THROW(printed = Printed([] { Capture_DemoFinished(); }), ExitRequest);
    EXPECT_FALSE(Capture_IsDemoCapture());
    EXPECT_FALSE(Capture_IsRunning());
    EXPECT_TRUE(IsRiff(folder / "capture/demo1.avi"));

    Console("capture_start quit");
    cl_link.capturedemo = 1;
    Capture_Shutdown();  // the program quits in the middle of a capture
    EXPECT_FALSE(Capture_IsRunning());
    EXPECT_FALSE(Capture_IsDemoCapture());
    EXPECT_TRUE(IsRiff(folder / "capture/quit.avi"));
}

TEST(Capture, TheViewAndOneFrameOfSoundPerFrameMakeAFileOfEqualLengths) {
    TESTGL_START_OR_SKIP(64, 48);
    if (!Media_ToolsPresent()) GTEST_SKIP() << "no ffmpeg";
    TempFolder folder;
    StartCapture(folder);
    FakeSoundOutput(22050);
    // An odd-sized view away from the corners, green above blue.
    scr.height = 48;
    scr.view_x = 5, scr.view_y = 3, scr.view_width = 37, scr.view_height = 20;
    const int gl_bottom = 48 - 3 - 20;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 48);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(5, gl_bottom + 10, 37, 10);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(5, gl_bottom, 37, 10);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    Console("capture_start view");
    ASSERT_TRUE(Capture_IsRunning());
    constexpr int kFrames = 10, kChunk = 735;
    std::vector<std::int16_t> block(kChunk * 2);
    int sound_time = 1000;
    for (int frame = 0; frame < kFrames; ++frame) {
        EXPECT_EQ(Capture_AdvanceSoundTime(sound_time), 1);
        for (int i = 0; i < kChunk * 2; ++i) block[i] = static_cast<std::int16_t>(frame + 1);
        // The mixer hands its block over in two pieces, as it does at the buffer's wrap.
        Capture_SoundFrame(block.data(), 300);
        Capture_SoundFrame(block.data() + 600, kChunk - 300);
        Capture_VideoFrame();
        if (frame == 4) {  // the console comes down for a frame: nothing is taken
            scr.con_current = 50;
            Capture_SoundFrame(block.data(), kChunk);
            Capture_VideoFrame();
            scr.con_current = 0;
        }
    }
    EXPECT_EQ(sound_time, 1000 + kFrames * kChunk);
    Console("capture_stop");

    const std::string path = folder / "capture/view.avi";
    EXPECT_EQ(Media_Warnings(path), "");
    const auto streams = Media_Streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].width, 37);
    EXPECT_EQ(streams[0].height, 20);
    EXPECT_EQ(streams[0].frames, kFrames);
    std::string errors;
    const auto samples = Media_DecodeSound(path, errors);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kFrames * kChunk * 2));
    for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_EQ(samples[static_cast<std::size_t>(frame) * kChunk * 2 + kChunk], frame + 1)
            << "frame " << frame;
    const std::string rgb = Media_DecodeVideo(path, errors);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(37 * 20 * 3 * kFrames));
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const std::uint8_t*>(rgb.data()) + (y * 37 + x) * 3;
    };
    for (int x : {0, 36}) {
        EXPECT_EQ(pixel(x, 0)[1], 255) << "top row green";
        EXPECT_EQ(pixel(x, 0)[0], 0);
        EXPECT_EQ(pixel(x, 19)[2], 255) << "bottom row blue";
        EXPECT_EQ(pixel(x, 19)[0], 0);
    }
}
