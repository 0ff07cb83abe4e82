// CD music against a BIN/CUE image made here: three audio tracks, each a steady level that names
// it (track t holds t x 1000 in both channels), and a data track.
#include "sound/cd_audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "os/cdrom.h"
#include "os/terminal.h"
#include "sound/sound.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSectorBytes = 2352;
constexpr int kTrackSectors[] = {12, 20, 8, 6};  // the fourth is data
constexpr int kBlock = 1024;

std::string CueTime(int sector) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sector / (kCdSectorsPerSecond * 60),
                  sector / kCdSectorsPerSecond % 60, sector % kCdSectorsPerSecond);
    return text;
}

// Writes disc.bin and disc.cue into the folder; returns the cue's path.
std::string MakeDisc(const TempFolder& folder) {
    std::ofstream bin(folder / "disc.bin", std::ios::binary);
    std::ofstream cue(folder / "disc.cue");
    cue << "FILE \"" << (folder / "disc.bin") << "\" BINARY\n";
    int start = 0;
    for (int t = 0; t < 4; ++t) {
        const bool audio = t < 3;
        cue << "  TRACK 0" << t + 1 << (audio ? " AUDIO\n" : " MODE1/2352\n") << "    INDEX 01 "
            << CueTime(start) << "\n";
        std::vector<std::uint8_t> sector(kSectorBytes, 0);
        const int level = (t + 1) * 1000;
        for (int i = 0; audio && i < kSectorBytes; i += 2) {
            sector[i] = static_cast<std::uint8_t>(level & 0xFF);
            sector[i + 1] = static_cast<std::uint8_t>(level >> 8);
        }
        for (int s = 0; s < kTrackSectors[t]; ++s)
            bin.write(reinterpret_cast<const char*>(sector.data()), kSectorBytes);
        start += kTrackSectors[t];
    }
    return folder / "disc.cue";
}

// The level the CD source plays now: the left value of a pulled block (0 is silence).
int Level() {
    std::vector<std::int32_t> sums(2 * kBlock, 0);
    Cd_PullForTest(sums.data(), kBlock, kCdSampleRate);
    return sums[0];
}

// Pulls until the play in progress runs out (bounded), then lets the frame take the notice.
void PlayToEndThenFrame() {
    for (int i = 0; i < 200 && Cd_Playing(); ++i) Level();
    CDAudio_Frame();
}

class CdAudio : public testing::Test {
protected:
    void SetUp() override {
        cue_ = MakeDisc(folder_);
        TestCore_Start({"-cddev", cue_});
        sys_dedicated = false;
        Cvar_RegisterVariable(&bgmvolume);
        ASSERT_EQ(CDAudio_Init(), 0);
    }
    void TearDown() override { CDAudio_Shutdown(); }
    static void Run(const char* line) { Cmd_RunLine(line, CmdSource::Command); }

    TempFolder folder_;
    std::string cue_;
};

TEST_F(CdAudio, PlaysRemappedTracksAndStopsOnTracksOutsideTheDisc) {
    Run("cd play 2");
    EXPECT_EQ(Level(), 2000);
    Run("cd remap 1 2 1");  // 3 -> 1
    Run("cd play 3");
    EXPECT_EQ(Level(), 1000);
    EXPECT_EQ(Printed([] { Run("cd remap"); }), "  3 -> 1\n");
    // Track 0, a remap beyond the disc, and numbers outside the table all stop the music.
    for (const char* line : {"cd play 0", "cd play 150", "cd play -1"}) {
        Run("cd play 2");
        ASSERT_EQ(Level(), 2000);
        Run(line);
        EXPECT_EQ(Level(), 0) << line;
    }
    Run("cd remap 1 2 9");
    Run("cd play 1");
    Run("cd play 3");
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(Printed([] { Run("cd play 4"); }), "CDAudio: track 4 is not audio\n");
}

TEST_F(CdAudio, LoopingTrackStartsTheSameDiscTrackAgain) {
    Run("cd remap 3 1 2");  // 1 -> 3, 3 -> 2: a second remap would play track 2
    Run("cd loop 1");
    EXPECT_EQ(Level(), 3000);
    PlayToEndThenFrame();
    EXPECT_EQ(Level(), 3000);
    EXPECT_EQ(Printed([] { Run("cd info"); }), "4 tracks\nCurrently looping track 3\nVolume is 1.000000\n");

    Run("cd play 2");  // not looping: ends and stays silent
    PlayToEndThenFrame();
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(Printed([] { Run("cd info"); }), "4 tracks\nVolume is 1.000000\n");
}

TEST_F(CdAudio, StoppedOrPausedTrackDoesNotRestart) {
    Run("cd loop 2");
    Level();
    Run("cd stop");
    CDAudio_Frame();
    EXPECT_EQ(Level(), 0);
    Run("cd resume");  // a stopped track is not resumed
    EXPECT_EQ(Level(), 0);

    Run("cd loop 2");
    Level();
    Run("cd pause");
    CDAudio_Frame();
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(Printed([] { Run("cd info"); }), "4 tracks\nPaused looping track 2\nVolume is 1.000000\n");
    Run("cd resume");
    EXPECT_EQ(Level(), 2000);
}

TEST_F(CdAudio, AnyChangeOfBgmvolumeTogglesTheMusic) {
    Run("cd play 2");
    EXPECT_EQ(Level(), 2000);
    Cvar_Set("bgmvolume", "0.5");
    CDAudio_Frame();
    EXPECT_EQ(bgmvolume.value, 0);
    EXPECT_EQ(Level(), 0);
    Cvar_Set("bgmvolume", "0.5");
    CDAudio_Frame();
    EXPECT_EQ(bgmvolume.value, 1);
    EXPECT_EQ(Level(), 2000);
    // A track started while the switch is off begins paused.
    Cvar_Set("bgmvolume", "0.3");
    CDAudio_Frame();
    Run("cd play 1");
    EXPECT_EQ(Level(), 0);
}

TEST_F(CdAudio, CommandWordsAndTheTray) {
    EXPECT_EQ(Printed([] { Run("cd"); }),
              "Usage: cd <on|off|reset|remap|close|play|loop|stop|pause|resume|eject|info>\n");
    Run("cd PLAY 1");
    EXPECT_EQ(Level(), 1000);
    Run("cd off");
    EXPECT_EQ(Level(), 0);
    Run("cd play 1");
    EXPECT_EQ(Level(), 0);
    Run("cd on");
    Run("cd remap 3");
    Run("cd reset");  // restores the identity
    Run("cd play 1");
    EXPECT_EQ(Level(), 1000);

    Run("cd eject");
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(Printed([] { Run("cd play 1"); }), "No CD in player.\n");
    Run("cd close");
    Run("cd play 1");
    EXPECT_EQ(Level(), 1000);
}

TEST(CdAudioInit, NoPlayerWithoutADiscSourceOrWhenSwitchedOff) {
    TestCore_Start({"-cddev", "/nonexistent/disc.cue"});
    sys_dedicated = true;
    EXPECT_EQ(CDAudio_Init(), -1);  // a dedicated server
    sys_dedicated = false;
    EXPECT_EQ(CDAudio_Init(), -1);
    TestCore_SetArgs({"-nocdaudio"});
    EXPECT_EQ(CDAudio_Init(), -1);
    EXPECT_FALSE(Cmd_IsCommand("cd"));
}

}  // namespace
