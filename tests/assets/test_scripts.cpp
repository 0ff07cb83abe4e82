/*
 * Runs the texture and model script loaders on real files: a test writes script text into a
 * temporary folder, loads it and checks the global tables rscripts and mscripts, or the model slot
 * a script is applied to. Loading parses the text; the tests then call R_RscriptFind to have
 * images loaded and stages linked, and Mod_FinishMscript or Mod_ApplyMscript to copy a model entry
 * into a slot. Entries count from 1 in file order, and index 0 means no script. Time comes from
 * two variables behind the clock hooks, so a test moves it by assignment.
 */
#include "assets/model.h"
#include "assets/model_effects.h"
#include "assets/scripts_model.h"
#include "assets/scripts_texture.h"
#include "core/files.h"
#include "core/strings.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"
#include "writers/pack.h"
#include "writers/tga.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The clocks are at namespace scope because the hooks set in SetUp are lambdas without captures.
// Animation frames follow world_time; scrolling and waves follow real_time.
double world_time = 0;
double real_time = 0;

class Scripts : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1");
        std::filesystem::create_directories(base / "brimvale");
        TestCore_Start({}, base.path().c_str());
        // The script tables are globals that outlive a test, so entries of the test before would
        // still be found here if they were not cleared.
        for (rscript_t& entry : rscripts) entry = {};
        for (mscript_t& entry : mscripts) entry = {};
        world_time = real_time = 0;
        rscript_hooks.world_clock = [] { return world_time; };
        rscript_hooks.real_clock = [] { return real_time; };
    }
    // Script files go into the base game folder, found through the search path.
    void WriteScript(const char* name, const std::string& text, const char* folder = "ov1") {
        // ASSERT_TRUE returns from this helper alone: a failed write is reported, but the calling
        // test goes on.
        ASSERT_TRUE(WriteFileBytes(base / (std::string(folder) + "/scripts/" + name), TextBytes(text)));
    }
    // Writes a 2 by 2 image, 16 bytes at four a pixel, all of the one shade. The name is relative
    // to the base game folder and has no extension.
    void WriteImage(const std::string& name, std::uint8_t shade) {
        ASSERT_TRUE(WriteFileBytes(base / ("ov1/" + name + ".tga"),
                                   TgaBytes(2, 2, std::vector<std::uint8_t>(16, shade))));
    }
    // Replaces textures.txt in the base game folder, loads it and returns what the loader printed.
    // No image is asked for yet; that waits for R_RscriptFind.
    std::string LoadTextures(const std::string& text) {
        WriteScript("textures.txt", text);
        return Printed(R_LoadRscripts);
    }
    std::string LoadModels(const std::string& text) {
        WriteScript("models.txt", text);
        return Printed(Mod_LoadMscripts);
    }

    TempFolder base;
};

TEST_F(Scripts, TextureKeywordsFillTheirFields) {
    const std::string printed = LoadTextures(R"(
        // the first entry
        ignored_name  water_1 {
            TURB 3 4  turbvert 7 8 9 10
            scroll 0.25 -1  map textures/w1  stage water_2
            smokefire 5.9 0.5  grass progs/grass.mdl 12  grass2 progs/g2.mdl 13
            detail textures/d1 2.5
            islava iswater frain fsnow flight ftele fullbrights issky istele nodraw water
            set alpha 0.5 set blendfunc 2.7 set envmap 1 set texscale 4 set animtime 0.25 set unknown 9
            stray tokens are skipped
        }
        water_2 { anim 2 w2a w2b }
    )");
    EXPECT_NE(printed.find(" *Loaded Rscript\n"), std::string::npos);

    const rscript_t& first = rscripts[1];
    EXPECT_STREQ(first.name, "water_1");  // the last name before "{"
    EXPECT_EQ(first.useturb, 1);
    EXPECT_FLOAT_EQ(first.turb_a, 3);
    EXPECT_FLOAT_EQ(first.turb_b, 4);
    EXPECT_EQ(first.useturbvert, 1);
    EXPECT_FLOAT_EQ(first.turbvert_value, 7);
    EXPECT_EQ(first.usescroll, 1);
    EXPECT_FLOAT_EQ(first.scroll_s, 0.25f);
    EXPECT_FLOAT_EQ(first.scroll_t, -1);
    EXPECT_EQ(first.usemap, 1);
    EXPECT_STREQ(first.map, "textures/w1");
    EXPECT_STREQ(first.stage_name, "water_2");
    EXPECT_EQ(first.usesmokefire, 1);
    // The script says 5.9; a whole-number field drops the fraction, as blendfunc does with 2.7
    // below.
    EXPECT_EQ(first.smokefire_count, 5);
    EXPECT_FLOAT_EQ(first.smokefire_value, 0.5f);
    EXPECT_STREQ(first.grassmodel, "progs/grass.mdl");
    EXPECT_FLOAT_EQ(first.grassvalue, 12);
    EXPECT_STREQ(first.grass2model, "progs/g2.mdl");
    EXPECT_FLOAT_EQ(first.grass2value, 13);
    EXPECT_EQ(first.usedetail, 1);
    EXPECT_STREQ(first.detailname, "textures/d1");
    EXPECT_FLOAT_EQ(first.detailvalue, 2.5f);
    for (std::int32_t flag : {first.liquid, first.frain, first.fsnow, first.flight, first.ftele,
                              first.fullbrights, first.issky, first.istele, first.nodraw, first.water})
        EXPECT_EQ(flag, 1);
    EXPECT_FLOAT_EQ(first.alpha, 0.5f);
    EXPECT_EQ(first.blendfunc, 2);
    EXPECT_EQ(first.envmap, 1);
    EXPECT_FLOAT_EQ(first.texscale, 4);
    EXPECT_FLOAT_EQ(first.animtime, 0.25f);
    // Setting animtime does not switch animation on by itself; that takes the anim keyword, as in
    // water_2.
    EXPECT_EQ(first.useanim, 0);

    const rscript_t& second = rscripts[2];
    EXPECT_STREQ(second.name, "water_2");
    EXPECT_FLOAT_EQ(second.alpha, 1);  // the defaults of "{"
    EXPECT_FLOAT_EQ(second.texscale, 1);
    EXPECT_FLOAT_EQ(second.animtime, 1);
    EXPECT_EQ(second.useanim, 1);
    EXPECT_EQ(second.anim_count, 2);
    EXPECT_STREQ(second.anim_names[1], "w2b");
    // Entry 0 stays empty because its index means "not found". Entry 3 is empty too, which shows
    // that ignored_name and the stray words opened no entry of their own.
    EXPECT_EQ(rscripts[0].name[0], '\0');
    EXPECT_EQ(rscripts[3].name[0], '\0');
}

TEST_F(Scripts, GameFolderFileComesFirstAndMissingFilesComplain) {
    // Neither folder holds a script yet, so both loaders must report the failure and leave their
    // tables empty.
    EXPECT_EQ(Printed(R_LoadRscripts), " &f9000 *Failed to load Rscript &r\n");
    EXPECT_EQ(Printed(Mod_LoadMscripts),
              " &f9000 *Failed to load mscript '" + (base / "brimvale") + "/scripts/models.txt'&r\n");
    EXPECT_EQ(rscripts[1].name[0], '\0');

    // Through the search path a pack of the game folder comes before its loose files; the
    // loose file of the game folder itself is read first.
    WriteScript("textures.txt", "from_base { }");
    // The game folder has no textures.txt, so this load falls through to the base game folder.
    Printed(R_LoadRscripts);
    EXPECT_STREQ(rscripts[1].name, "from_base");

    PackWriter pack;
    pack.add_text("scripts/models.txt", "from_pack { }");
    ASSERT_TRUE(pack.write(base / "brimvale/pak0.pak"));
    // The pack is written before its folder is added, so that the search path can take it in. From
    // here models.txt exists twice, packed and loose, and the entry name tells which one was read.
    Printed([&] { Com_AddGameFolder((base / "brimvale").c_str()); });
    WriteScript("models.txt", "from_game { }", "brimvale");
    EXPECT_EQ(Printed(Mod_LoadMscripts), " *Loaded mscript\n");
    EXPECT_STREQ(mscripts[1].name, "from_game");
}

TEST_F(Scripts, FindIgnoresCaseAndLoadsImages) {
    WriteImage("Rock", 10);
    WriteImage("rock_f1", 20);
    WriteImage("rock_f2", 30);
    WriteImage("textures/rock_detail", 40);
    LoadTextures(R"(
        rock { anim 2 rock_f1 rock_f2  detail textures/rock_detail 1 }
        nodetail { detail textures/missing 1 }
        maps_to_other { map rock_f1 }
        grassy { grass progs/fx_grass.mdl 5 grass2 progs/nograss.mdl 6 }
    )");

    // The file is "Rock", the script says "rock" and the lookup "ROCK"; all three must meet. The
    // lookup also loads the entry's images, which the checks below rely on.
    const int rock = R_RscriptFind("ROCK");
    ASSERT_EQ(rock, 1);
    const rscript_t& entry = rscripts[rock];
    EXPECT_STREQ(entry.map, "rock");  // an empty map path takes the name
    EXPECT_NE(entry.texture, 0);
    EXPECT_NE(entry.anim_textures[0], 0);
    EXPECT_NE(entry.anim_textures[1], 0);
    EXPECT_NE(entry.anim_textures[0], entry.anim_textures[1]);
    EXPECT_EQ(entry.usedetail, 1);
    EXPECT_NE(entry.detailtexture, 0);

    const int other = R_RscriptFind("maps_to_other");
    // This holds because rock was looked up first: its first frame already loaded rock_f1, and the
    // map of this entry names the same image.
    EXPECT_EQ(rscripts[other].texture, entry.anim_textures[0]);  // the texture manager's cache

    const int nodetail = R_RscriptFind("nodetail");
    EXPECT_EQ(rscripts[nodetail].texture, 0);  // no image "nodetail"
    // The script asked for a detail image, but textures/missing does not exist, so the flag set by
    // the keyword goes back to 0.
    EXPECT_EQ(rscripts[nodetail].usedetail, 0);

    // This test writes no file for either grass model; a slot is expected for progs/fx_grass.mdl
    // and none for progs/nograss.mdl.
    const rscript_t& grassy = rscripts[R_RscriptFind("grassy")];
    ASSERT_NE(grassy.grassslot, nullptr);
    EXPECT_STREQ(grassy.grassslot->name, "progs/fx_grass.mdl");
    EXPECT_EQ(grassy.usegrass, 1);
    EXPECT_EQ(grassy.grass2slot, nullptr);  // a missing model clears its flag
    EXPECT_EQ(grassy.usegrass2, 0);

    EXPECT_EQ(R_RscriptFind("absent"), 0);
    EXPECT_EQ(R_RscriptFind(""), 0);
}

TEST_F(Scripts, StagesLinkAndACycleEndsTheChain) {
    LoadTextures(R"(
        a { stage b }   b { stage c }   c { }
        lost { stage nowhere }
        loop1 { stage loop2 }   loop2 { stage LOOP1 }
        self { stage self }
    )");
    // In file order a, b and c are entries 1 to 3, lost is 4, loop1 and loop2 are 5 and 6, and
    // self is 7. One lookup of a must link the whole chain behind it.
    const int a = R_RscriptFind("a");
    EXPECT_EQ(rscripts[a].next_stage, 2);
    EXPECT_EQ(rscripts[2].next_stage, 3);
    EXPECT_EQ(rscripts[3].next_stage, 0);
    EXPECT_STREQ(rscripts[3].map, "c");  // loaded through the chain

    EXPECT_EQ(rscripts[R_RscriptFind("lost")].next_stage, 0);

    int loop = 0;
    // Starting at loop1, the link to loop2 is made first. The stage of loop2 then leads to an
    // entry already in the chain, despite its capitals, so that link is refused and loop2 becomes
    // the end.
    const std::string printed = Printed([&] { loop = R_RscriptFind("loop1"); });
    EXPECT_NE(printed.find("Rscript loop2: stage LOOP1 leads back into its own chain"), std::string::npos);
    EXPECT_EQ(rscripts[loop].next_stage, loop + 1);
    EXPECT_EQ(rscripts[loop + 1].next_stage, 0);

    // Asking for the other end relinks from there; no chain anywhere runs for ever.
    Printed([] { R_RscriptFind("loop2"); });
    Printed([] { R_RscriptFind("self"); });
    // Walks the chain from each entry. One without a repeat has fewer than kMaxRscripts steps,
    // while a cycle runs until the loop gives up at kMaxRscripts + 1 and so fails the check
    // instead of hanging the test.
    for (int start = 1; start < kMaxRscripts; ++start) {
        int steps = 0;
        for (int i = start; i != 0 && steps <= kMaxRscripts; i = rscripts[i].next_stage) ++steps;
        EXPECT_LE(steps, kMaxRscripts) << "a stage cycle from entry " << start;
    }
}

TEST_F(Scripts, AnimationAdvancesOnePeriodPerCall) {
    LoadTextures("flicker { anim 3 f0 f1 f2 set animtime 0.5 }");
    rscript_t& entry = rscripts[1];
    // Made-up texture numbers, so that the returned number tells the frame: 101 is frame 1. They
    // stay in place because this test never looks the entry up, which would load images.
    for (int i = 0; i < 3; ++i) entry.anim_textures[i] = 100 + i;

    struct step {
        double clock;
        int texture;
        double start;  // the frame's start time after the call
    };
    const step steps[] = {
        {0.4, 100, 0.0},
        {0.6, 101, 0.5},
        {0.9, 101, 0.5},
        {1.1, 102, 1.0},
        // A stall of 2 s adds 4 frames (modulo 3) but moves the start by one period only.
        // Each later call adds the whole periods still outstanding (3, 2, 1, then none).
        {3.1, 100, 1.5},
        {3.1, 100, 2.0},
        {3.1, 102, 2.5},
        {3.1, 100, 3.0},
        {3.1, 100, 3.0},
        // A new game: the clock is before the start time, which becomes 0 first.
        {1.2, 102, 0.5},
    };
    // The rows build on each other, since frame and start time stay in the entry. At 1.1 the start
    // is 0.5, so one period of 0.5 has passed: frame 1 becomes 2 and the start 1.0. At 3.1, 2.1 s
    // are outstanding, which is 4 periods: (2 + 4) % 3 is frame 0, but the start moves to 1.5
    // alone, so the next call still finds 3 periods.
    for (const step& s : steps) {
        SCOPED_TRACE(s.clock);
        world_time = s.clock;
        EXPECT_EQ(R_RscriptFrameTexture(1), s.texture);
        EXPECT_DOUBLE_EQ(entry.anim_time, s.start);
    }

    // The division by the frame time must be skipped here. The frame left by the last row, 2,
    // stays however far the clock runs.
    entry.animtime = 0;  // a frame time of 0 holds the frame
    world_time = 100;
    EXPECT_EQ(R_RscriptFrameTexture(1), 102);
    EXPECT_EQ(R_RscriptFrameTexture(1), 102);
    // Without frames the entry's plain texture is the answer. Index 0 and the first index past the
    // table give 0.
    entry.anim_count = 0;
    entry.texture = 55;
    EXPECT_EQ(R_RscriptFrameTexture(1), 55);
    EXPECT_EQ(R_RscriptFrameTexture(0), 0);
    EXPECT_EQ(R_RscriptFrameTexture(kMaxRscripts), 0);
}

TEST_F(Scripts, MoreThanTwentyFramesAreCutAndTheirNamesNotReadAsKeywords) {
    std::string names;
    for (int i = 0; i < 24; ++i) names += " frame" + std::to_string(i);
    // The list has 24 frame names, and "scroll" is the 25th. The loader must read past all 25
    // although it keeps 20; if it stopped at 20, "scroll" would be taken as a keyword and set
    // usescroll.
    const std::string printed =
        LoadTextures("many { anim 25" + names + " scroll }  next { anim 9 x y } after { }");
    EXPECT_NE(printed.find("Rscript many: 25 animation frames, only the first 20 are kept"),
              std::string::npos);
    EXPECT_EQ(rscripts[1].anim_count, 20);
    EXPECT_STREQ(rscripts[1].anim_names[19], "frame19");
    EXPECT_EQ(rscripts[1].usescroll, 0);  // the 25th name
    // A count longer than its list stops at the end of the block.
    EXPECT_EQ(rscripts[2].anim_count, 2);
    // The short list of the entry before must not swallow its closing brace, or this name would be
    // read as a frame or lost.
    EXPECT_STREQ(rscripts[3].name, "after");
}

TEST_F(Scripts, TextureCoordinatesScrollWaveAndScale) {
    LoadTextures(R"(
        slide { scroll 0.1 0 }
        wave { turb 2 3 set texscale 2 }
        flat { turb 2 0 scroll 1 1 }
        plain { }
    )");
    // Scrolling adds speed times real time: at 2.5 s, 0.3 becomes 0.3 + 0.1 * 2.5 = 0.55. The
    // speed for T is 0, so T stays put.
    for (double clock : {0.0, 1.0, 2.5}) {
        real_time = clock;
        EXPECT_NEAR(R_RscriptTexS(0.3f, 1), 0.3 + 0.1 * clock, 1e-6);
        EXPECT_FLOAT_EQ(R_RscriptTexT(0.3f, 1), 0.3f);
    }

    real_time = 4;
    // The phase is the time plus a tenth of the coordinate, here 4.05. Of "turb 2 3", the 2 goes
    // into the inner sine and the 3 divides the wave; texscale multiplies last, wave included. The
    // result is about 0.793.
    const double a = 4 + 0.5 * 0.1;
    const double expected = 2 * (0.5 + std::sin(a) * std::sin(2 * 0.05 * a) / 3);
    EXPECT_NEAR(R_RscriptTexS(0.5f, 2), expected, 1e-5);
    EXPECT_NEAR(R_RscriptTexT(0.5f, 2), expected, 1e-5);  // the same wave on both axes
    // Scrolling still applies when the wave is dropped: 0.5 + 4 * 1 = 4.5.
    EXPECT_FLOAT_EQ(R_RscriptTexS(0.5f, 3), 4.5f);        // a divisor of 0 drops the wave
    EXPECT_FLOAT_EQ(R_RscriptTexS(0.5f, 4), 0.5f);

    // An index that names no entry, be it 0, negative or past the table, must give the coordinate
    // back unchanged and not read outside the array.
    for (int index : {0, -1, kMaxRscripts, 100000}) {
        EXPECT_FLOAT_EQ(R_RscriptTexS(0.7f, index), 0.7f);
        EXPECT_FLOAT_EQ(R_RscriptTexT(0.7f, index), 0.7f);
    }
}

TEST_F(Scripts, EntriesPastTheTablesAreDropped) {
    std::string text;
    // Writes 515 entries for a table that holds 511, as index 0 is not used; entries 512 to 515
    // are the 4 dropped. Both loaders get the same text. The last entry must still be named
    // entry511, so the dropped ones may not overwrite it.
    for (int i = 1; i <= kMaxRscripts + 3; ++i) text += "entry" + std::to_string(i) + " { flags 1 }\n";
    EXPECT_NE(LoadTextures(text).find("4 texture scripts past the table of 511 were dropped"),
              std::string::npos);
    EXPECT_NE(LoadModels(text).find("4 model scripts past the table of 511 were dropped"), std::string::npos);
    EXPECT_STREQ(rscripts[kMaxRscripts - 1].name, "entry511");
    EXPECT_STREQ(mscripts[kMaxMscripts - 1].name, "entry511");
    EXPECT_EQ(mscripts[kMaxMscripts - 1].flags, 1);
}

TEST_F(Scripts, ModelKeywordsCombineAsTheyRepeat) {
    // Both effects and flags stand twice to show how repeats combine: 1 | 2 = 3, 4 | 8 = 12 and 16
    // | 1 = 17, while the third effects number is replaced. Keywords match in any case.
    LoadModels(R"(
        progs/torch.mdl {
            effects 1 4 7.5  EFFECTS 2 8 9.25  flags 16 flags 1
            corona 40.9  glow 0.5 0.25 1 33.7
            use_MISSILE fullbright noshadown use_footsound
        }
    )");
    const mscript_t& entry = mscripts[1];
    EXPECT_FLOAT_EQ(entry.effects[0], 3);  // or-ed
    EXPECT_FLOAT_EQ(entry.effects[1], 12);
    EXPECT_FLOAT_EQ(entry.effects[2], 9.25f);  // the last one
    EXPECT_EQ(entry.flags, 17);
    EXPECT_EQ(entry.has_effects, 1);
    EXPECT_EQ(entry.corona, 1);
    // The corona and the glow radius are whole numbers, so 40.9 becomes 40 and 33.7 becomes 33.
    EXPECT_EQ(entry.corona_value, 40);
    EXPECT_EQ(entry.glow, 1);
    EXPECT_FLOAT_EQ(entry.glow_colour[1], 0.25f);
    EXPECT_EQ(entry.glow_radius, 33);
    // There is no separate field for use_MISSILE; it sets the one of use_FIRE2.
    EXPECT_EQ(entry.use_FIRE2, 1);
    EXPECT_EQ(entry.fullbright, 1);
    EXPECT_EQ(entry.noshadown, 1);
    EXPECT_EQ(entry.use_FOOTSOUND, 1);
}

// Each switch word, alone in a script, reaches exactly its field of the slot's block.
TEST_F(Scripts, EachSwitchLandsInItsSlotField) {
    using block = decltype(modelslot_t::script);
    // Pairs each script word with a pointer to the member it must set. A new switch needs a row
    // here, and a word that takes values carries them in its string, as glow does.
    const struct {
        const char* word;
        std::int32_t block::*field;  // null: not copied into the slot
    } switches[] = {
        {"use_FIRE2", &block::use_FIRE2},
        {"use_MISSILE", &block::use_FIRE2},
        {"use_FIRELAMP", &block::use_FIRELAMP},
        {"use_BLUEFIRE2", &block::use_BLUEFIRE2},
        {"use_BLUEFIRE", &block::use_BLUEFIRE},
        {"use_DOWFIRE", &block::use_DOWFIRE},
        {"use_ENGINEFIRE2", &block::use_ENGINEFIRE2},
        {"use_BIGFIRE", &block::use_BIGFIRE},
        {"use_FOGMAKER", &block::use_FOGMAKER},
        {"use_FOGMAKERLITE", &block::use_FOGMAKERLITE},
        {"use_WATERFALL", &block::use_WATERFALL},
        {"use_SPARKSHOWER", &block::use_SPARKSHOWER},
        {"use_ALIENBLOOD", &block::use_ALIENBLOOD},
        {"use_BOLTFX", &block::use_BOLTFX},
        {"use_SUN", &block::use_SUN},
        {"use_LASER", &block::use_LASER},
        {"use_SPIKE", &block::use_SPIKE},
        {"glow 1 1 1 8", &block::glow},
        {"use_LUX", &block::use_LUX},
        {"use_GIB", &block::use_GIB},
        {"use_GRASS", &block::use_GRASS},
        {"use_GRASS2", &block::use_GRASS2},
        {"use_LUX2", &block::use_LUX2},
        {"use_LASERBEAM", &block::use_LASERBEAM},
        {"use_VORE", &block::use_VORE},
        {"use_LIGHT", &block::use_LIGHT},
        {"use_WALLSMOKE", &block::use_WALLSMOKE},
        {"use_FLIES1", &block::use_FLIES1},
        {"use_FOOTSOUND", nullptr},
    };
    // All entries share one name, which does no harm because they are applied by index and never
    // looked up.
    std::string text;
    for (const auto& s : switches) text += std::string("model") + " { " + s.word + " }\n";
    LoadModels(text);

    for (int i = 0; i < static_cast<int>(std::size(switches)); ++i) {
        SCOPED_TRACE(switches[i].word);
        modelslot_t slot{};
        Mod_ApplyMscript(i + 1, &slot);
        // The whole block is compared, so a switch that also set a second field would fail, not
        // just one that missed its own. For a null field the block must stay all zero.
        block expected{};
        if (switches[i].field) expected.*switches[i].field = 1;
        EXPECT_EQ(std::memcmp(&slot.script, &expected, sizeof expected), 0);
    }
}

TEST_F(Scripts, FinishingAModelAppliesItsScript) {
    LoadModels(R"(
        progs/Lamp.mdl { corona 60 fullbright effects 0 5.7 0 }
        progs/plain.mdl { use_SUN }
        progs/flagged.mdl { flags 8 }
    )");
    // The slot starts with values of its own, so that the checks can tell a field the script
    // overwrites from one it leaves alone.
    modelslot_t lamp{};
    lamp.no_shadow = 1;
    lamp.effect_values[0] = 4;
    lamp.model_flags = 2;
    EXPECT_EQ(Mod_FinishMscript("progs/lamp.mdl", &lamp), 1);
    EXPECT_EQ(lamp.effect, ModelEffect::Scripted);  // no kind from the effect table
    EXPECT_EQ(lamp.corona, 60);
    EXPECT_EQ(lamp.fullbright, 1);
    EXPECT_EQ(lamp.no_shadow, 0);         // copied, also when clear
    EXPECT_EQ(lamp.effect_values[0], 4);  // zero values keep the slot's
    EXPECT_EQ(lamp.effect_values[1], 5);
    EXPECT_EQ(lamp.model_flags, 2);
    // Set by the effects keyword here and by flags further down, but not by a mere switch such as
    // use_SUN.
    EXPECT_EQ(lamp.script.has_script_effects, 1);

    modelslot_t plain{};
    plain.effect = ModelEffect::BlueFire;
    plain.corona = 9;
    plain.model_flags = 2;
    EXPECT_EQ(Mod_FinishMscript("progs/plain.mdl", &plain), 2);
    // A kind that the slot already has is kept; the change to Scripted is for a slot whose kind is
    // still None.
    EXPECT_EQ(plain.effect, ModelEffect::BlueFire);
    EXPECT_EQ(plain.corona, 9);  // no "corona" keyword
    EXPECT_EQ(plain.model_flags, 2);
    EXPECT_EQ(plain.script.has_script_effects, 0);
    EXPECT_EQ(plain.script.use_SUN, 1);

    modelslot_t flagged{};
    flagged.model_flags = 2;
    Mod_FinishMscript("progs/flagged.mdl", &flagged);
    // Script flags replace the slot's and are not or-ed into them: 2 becomes 8, not 10. A script
    // without flags leaves the 2, as above.
    EXPECT_EQ(flagged.model_flags, 8);
    EXPECT_EQ(flagged.script.has_script_effects, 1);

    modelslot_t untouched{};
    EXPECT_EQ(Mod_FinishMscript("progs/other.mdl", &untouched), 0);
    EXPECT_EQ(Mod_FinishMscript("", &untouched), 0);
    // With no matching script the kind stays None and is not turned into Scripted.
    EXPECT_EQ(untouched.effect, ModelEffect::None);

    // With no slot to fill, the script is still found and its index returned; the message is the
    // sole other effect expected.
    EXPECT_EQ(Printed([] { EXPECT_EQ(Mod_FinishMscript("progs/plain.mdl", nullptr), 2); }),
              "model not loaded while triing to setup!\n");
}

// Damaged script files end in a clean load of whatever they still say.
TEST_F(Scripts, DamagedScriptsLoadCleanly) {
    // Even undamaged, this text has awkward input: a and b name each other as stage, a wave
    // divisor is 0, a grass name is empty, and numbers are huge, negative or nan.
    const std::string textures = R"(
        a { anim 3 f1 f2 f3 set animtime 0.1 turb 1 0 scroll 1 2 stage b map "x y" }
        b { stage a grass "" 1 detail d 1 set texscale 2 }
        c { turbvert 1 2 3 4 smokefire 1e30 -1e30 set blendfunc nan }
    )";
    const std::string models = R"(
        progs/a.mdl { effects 1e20 -1e20 3 flags 9e9 corona -5 glow 1 2 3 4 use_VORE }
    )";
    // A fixed seed gives the same damage on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(1234);
    for (int round = 0; round < 128; ++round) {
        std::string t = textures, m = models;
        // The first 64 rounds cut the text short, from empty in round 0 to half in round 32 and
        // 63/64 in the last. Later rounds overwrite four random bytes instead. Each starts from a
        // fresh copy, so damage does not pile up.
        if (round < 64) {
            t.resize(t.size() * round / 64);
            m.resize(m.size() * round / 64);
        } else {
            for (int flips = 0; flips < 4; ++flips) {
                t[random() % t.size()] = static_cast<char>(random() % 256);
                m[random() % m.size()] = static_cast<char>(random() % 256);
            }
        }
        SCOPED_TRACE(round);
        // An entry left from the round before could hide what this round's text does, so both
        // tables start empty.
        for (rscript_t& entry : rscripts) entry = {};
        for (mscript_t& entry : mscripts) entry = {};
        LoadTextures(t);
        LoadModels(m);
        world_time = round;
        real_time = round;
        // Counted and checked once after the loop, because Printed captures the output of the
        // calls inside.
        int bad_frames = 0;
        Printed([&] {
            // Entry 0 and entries the damage left empty are used as well, since the calls must
            // cope with them.
            for (int i = 0; i < 5; ++i) {
                const int frames = rscripts[i].anim_count;
                R_RscriptLoadEntry(i);
                R_RscriptFrameTexture(i);
                R_RscriptTexS(0.5f, i);
                R_RscriptTexT(0.5f, i);
                modelslot_t slot{};
                Mod_ApplyMscript(i, &slot);
                // The frame count must lie within 0 to kRscriptMaxFrames. The current frame may
                // not be negative, and where there are frames it must be below their count, or it
                // would index past the names that were read.
                if (frames < 0 || frames > kRscriptMaxFrames || rscripts[i].anim_frame < 0 ||
                    (frames > 0 && rscripts[i].anim_frame >= frames))
                    ++bad_frames;
            }
        });
        EXPECT_EQ(bad_frames, 0);
    }
}

}  // namespace
