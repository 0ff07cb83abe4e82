// Tracker music from a game folder of our own, with modules written here; the music source is
// drained by hand in place of the audio device.
#include "sound/music.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/files.h"
#include "core/strings.h"
#include "os/tracker.h"
#include "sound/sound.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/tracker_module.h"

namespace {

constexpr int kBlock = 2048;

// One looping square-wave instrument playing a note on every row. `rows` rows are played at
// speed 1 (a break ends the pattern), so the song ends after a fraction of a second.
Bytes ShortSong(const std::string& title, int rows) {
    ModSong song;
    song.title = title;
    ModInstrument square;
    square.name = "square";
    for (int i = 0; i < 32; ++i) square.data.push_back(static_cast<std::int8_t>(i < 16 ? 100 : -100));
    square.loop_start = 0;
    square.loop_length = 32;
    song.instruments = {square};
    ModPattern pattern = ModEmptyPattern();
    for (int row = 0; row < rows; ++row) {
        ModCell& cell = ModCellAt(pattern, row, 0);
        cell.instrument = 1;
        cell.period = ModPeriod(row % 12);
    }
    ModCellAt(pattern, 0, 1).effect = kModEffectSpeed;
    ModCellAt(pattern, 0, 1).param = 1;
    ModCellAt(pattern, rows - 1, 2).effect = kModEffectPatternBreak;
    song.patterns = {pattern};
    song.orders = {0};
    return ModBytes(song);
}

// Drains one block from the music source after a sound update; its loudest value.
int PullPeak() {
    Music_Update();
    std::vector<std::int32_t> sums(2 * kBlock, 0);
    Tracker_PullForTest(sums.data(), kBlock, kTrackerRate);
    int peak = 0;
    for (std::int32_t value : sums) peak = std::max(peak, value < 0 ? -value : value);
    return peak;
}

class Music : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        Cvar_RegisterVariable(&smodname);
        Cvar_RegisterVariable(&smodvolume);
        Com_StrCopyTo(com_gamedir, (folder_ / "game").c_str());
        ASSERT_TRUE(WriteFileBytes(folder_ / "game/soundtrack/tune.mod", ShortSong("Tune %s 100%", 8)));
        ASSERT_TRUE(WriteFileBytes(folder_ / "game/outside.mod", ShortSong("Outside", 8)));
        snd.started = true;
        Music_Init();
        ASSERT_TRUE(Tracker_Ready());
    }
    void TearDown() override { Music_Shutdown(); }
    static void Run(const char* line) { Cmd_RunLine(line, CmdSource::Command); }

    TempFolder folder_;
};

TEST_F(Music, PlaymodLoadsFromTheSoundtrackFolderOrFallsBackToSmodname) {
    const std::string soundtrack = std::string(com_gamedir) + "/soundtrack/";
    // The title is printed as it stands, never read as a format.
    EXPECT_EQ(Printed([] { Run("playmod tune.mod"); }), "name is " + soundtrack + "tune.mod\nTune %s 100%\n");
    EXPECT_TRUE(Music_ModuleLoaded());
    EXPECT_GT(PullPeak(), 0);

    Cvar_Set("smodname", "tune.mod");
    Run("playmod missing.mod");
    EXPECT_TRUE(Music_ModuleLoaded());
    // A name that leaves the folder is not read, even where the file exists.
    for (const char* line :
         {"playmod ../outside.mod", "playmod /etc/passwd", "playmod a/../../outside.mod"}) {
        Cvar_Set("smodname", "");
        Run(line);
        EXPECT_FALSE(Music_ModuleLoaded()) << line;
    }
    // "stopmod" forgets the fallback too.
    Run("playmod tune.mod");
    Cvar_Set("smodname", "tune.mod");
    Run("stopmod");
    EXPECT_STREQ(smodname.string, "");
    Run("playmod missing.mod");
    EXPECT_FALSE(Music_ModuleLoaded());
}

TEST_F(Music, OnlyAModuleThatReachedItsEndStartsAgain) {
    Run("playmod tune.mod");
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = !Tracker_Active();
        if (!ended) PullPeak();
    }
    ASSERT_TRUE(ended);
    EXPECT_GT(PullPeak(), 0);  // the update started it again
    EXPECT_TRUE(Tracker_Active());

    // Stopped modules stay stopped however long the updates run: "resetmod", stopping all
    // sounds, and "stopmod".
    for (void (*stop)() : {+[] { Run("resetmod"); }, +[] { Music_Stop(); }, +[] { Run("stopmod"); }}) {
        Run("playmod");  // restarts the loaded module
        ASSERT_TRUE(Tracker_Active());
        stop();
        int loudest = 0;
        for (int i = 0; i < 50; ++i) loudest = std::max(loudest, PullPeak());
        EXPECT_EQ(loudest, 0);
        EXPECT_FALSE(Tracker_Active());
        EXPECT_TRUE(Music_ModuleLoaded());
    }
}

TEST_F(Music, SetmodvolumeIsLimitedToTheUnitRange) {
    const struct {
        const char* line;
        float volume;
    } cases[] = {
        {"setmodvolume 2", 1}, {"setmodvolume 0.25", 0.25f}, {"setmodvolume -3", 0}, {"setmodvolume", 0}};
    for (const auto& c : cases) {
        Run(c.line);
        EXPECT_FLOAT_EQ(smodvolume.value, c.volume) << c.line;
    }
    // The volume reaches the library: silence at 0, sound at 1.
    Run("playmod tune.mod");
    Run("setmodvolume 0");
    for (int i = 0; i < 10; ++i) PullPeak();  // what was mixed before the change drains
    // It stays silent when the module starts again by itself.
    int restarts = 0, loudest_muted = 0;
    for (int i = 0; i < 40; ++i) {
        if (!Tracker_Active()) restarts++;
        loudest_muted = std::max(loudest_muted, PullPeak());
    }
    EXPECT_GT(restarts, 0);
    EXPECT_EQ(loudest_muted, 0);
    Run("setmodvolume 1");
    int loudest = 0;
    for (int i = 0; i < 10; ++i) loudest = std::max(loudest, PullPeak());
    EXPECT_GT(loudest, 0);
}

TEST_F(Music, NothingPlaysWithoutSound) {
    snd.started = false;
    Run("playmod tune.mod");
    EXPECT_FALSE(Music_ModuleLoaded());
    snd.started = true;
    Cvar_Set("smodname", "tune.mod");
    Run("playmod");  // no module loaded: nothing to restart, and the fallback is not read
    EXPECT_FALSE(Music_ModuleLoaded());
}

TEST_F(Music, ShutdownFreesTheModule) {
    Run("playmod tune.mod");
    Music_Shutdown();
    EXPECT_FALSE(Music_ModuleLoaded());
    EXPECT_FALSE(Tracker_Ready());
    Music_Init();  // the library can start again
    Run("playmod tune.mod");
    EXPECT_TRUE(Music_ModuleLoaded());
}

TEST(MusicSample, TheSampleGamesTunePlays) {
    TestCore_Start();
    Cvar_RegisterVariable(&smodname);
    Cvar_RegisterVariable(&smodvolume);
    Com_StrCopyTo(com_gamedir, BRIMVALE_SAMPLE_DIR "/brimvale");
    snd.started = true;
    Music_Init();
    const std::string printed = Printed([] { Cmd_RunLine("playmod lanterns.mod", CmdSource::Command); });
    EXPECT_NE(printed.find("\nBrimvale Lanterns\n"), std::string::npos) << printed;
    int loudest = 0;
    for (int i = 0; i < 10; ++i) loudest = std::max(loudest, PullPeak());
    EXPECT_GT(loudest, 1000);
    Music_Shutdown();
}

}  // namespace
