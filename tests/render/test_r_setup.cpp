/*
 * Saves and reloads a fog zone through console commands, and recolours a tiny player skin from the
 * scoreboard. The zone test feeds command lines to the command buffer and compares both the
 * printed text and the file that results. The skin test writes a model file, loads it through the
 * model code and reads texels of the translated skin. Both make their folder first and then start
 * the core on it, because that is where files are looked up.
 */
#include "render/r_setup.h"

#include "assets/model.h"
#include "assets/palette.h"
#include "assets/texture_manager.h"
#include "client/client.h"
#include "core/files.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/k1_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs one command line at once and returns what it printed. The line needs its own newline to end
// the command.
std::string Console(const char* line) {
    return Printed([&] {
        Cbuf_AddText(line);
        Cbuf_Run();
    });
}

TEST(RenderZones, SavedZoneLoadsBackAndStartsTheBlending) {
    TempFolder base;
    std::filesystem::create_directories(base / "ov1");
    TestCore_Start({}, base.path().c_str());
    R_Startup();
    const std::string path = std::string(com_gamedir) + "/zones/cellar.cfg";

    // With no server active the command must refuse and leave no file behind.
    sv.active = 0;
    EXPECT_EQ(Console("savezone cellar\n"), "No map loaded.\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Console("savezone\n"), "savezone <zone> : save a zone definition file\n");

    sv.active = 1;
    Cvar_Set("gl_fogred", "0.25");
    Cvar_Set("gl_fogstart", "64");
    // Copies the current fog settings into the zone variables, which are what savezone writes:
    // gl_fogred 0.25 comes out as zone_fogred 0.250000.
    const std::string shown = Console("auto2zone\n");
    EXPECT_NE(shown.find("zone_fogred\t\t0.250000\n"), std::string::npos);
    EXPECT_NE(shown.find("zone_end\t\t\t800.000000\n"), std::string::npos);
    EXPECT_EQ(Console("savezone cellar\n"), path + "--\n\nSaved zonefile settings.\n");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(
        text.str(),
        "// Zone Def File\nzone_fogred\t\t0.250000\nzone_foggreen\t\t0.500000\nzone_fogblue\t\t0.400000\n"
        "zone_speed\t\t0.000000\nzone_enable\t\t1\nzone_start\t\t64.000000\nzone_end\t\t800.000000\n");

    // Spoils the value in memory, so the 0.25 seen after loading can only have come from the file.
    Cvar_Set("zone_fogred", "0.9");
    EXPECT_EQ(Console("loadzone cellar\n"), "");
    EXPECT_FLOAT_EQ(zone_fogred.value, 0.25f);
    EXPECT_EQ(zone_enable.value, 1);
    EXPECT_EQ(Console("loadzone attic\n"), "couldn load zonefile zones/attic.cfg\n");
    EXPECT_EQ(Console("loadzone\n"), "loadzone <zone> : load a zone definition file\n");
}

// A player skin of 3 x 3 texels (a size no multiple of 4) is translated, not fatal: the top
// range follows the top colour, the bottom range the bottom colour, the rest stays.
TEST(PlayerSkins, AnOddSizedSkinIsTranslatedByThePlayersColours) {
    TempFolder base;
    std::filesystem::create_directories(base / "ov1/progs");
    TestCore_Start({}, base.path().c_str());
    Mod_Setup();
    GL_TextureManagerInit();

    K1Model model;
    model.skin_width = 3;
    model.skin_height = 3;
    // Texel 0 is 0 so that the loader's background fill leaves the skin alone.
    model.skins.push_back({{{0, 16, 16, 97, 97, 97, 5, 5, 5}}, false, {}});
    model.texcoords = {{false, 0, 0}, {false, 2, 0}, {false, 0, 2}};
    model.triangles = {{true, {0, 1, 2}}};
    model.frames.push_back(K1SingleFrame("stand", {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/progs/player.mdl", K1ModelBytes(model)));
    modelslot_t* player = Mod_LoadByName("progs/player.mdl", true);
    ASSERT_NE(player, nullptr);

    // Red holds the palette index, so a translated texel's red byte tells which entry it was
    // mapped to.
    for (int i = 0; i < kPaletteSize; ++i) {
        vid_rgbapalette[i][0] = static_cast<std::uint8_t>(i);
        vid_rgbapalette[i][3] = 255;
    }
    scoreboard_t score{};
    // The high four bits are the top colour and the low four the bottom one. Each colour picks a
    // row of 16 entries: 2 x 16 = 32 and 3 x 16 = 48.
    score.colors = 0x23;  // top 2, bottom 3
    cl.scores = &score;
    cl.maxclients = 1;
    cl_entities[1] = clentity_t{};
    // Player 0 is entity 1, since entity 0 is the world.
    cl_entities[1].model = player;

    EXPECT_NO_THROW(R_TranslateSkin(0));
    // The last column of output rows 0, 128 and 255 samples source column 2 of rows 0, 1 and 2.
    auto red = [](int row) {
        std::uint8_t pixel[4];
        std::memcpy(pixel, &R_TranslatedSkin()[row * kSkinMaxWidth + kSkinMaxWidth - 1], sizeof pixel);
        return pixel[0];
    };
    EXPECT_EQ(red(0), 32);        // top range entry 0 -> 0x20
    EXPECT_EQ(red(128), 48 + 1);  // bottom range entry 1 -> 0x30 + 1
    // Index 5 lies in neither colour range and comes through unchanged.
    EXPECT_EQ(red(255), 5);
    // The score is a local, so the global pointer to it is dropped before it goes out of scope.
    cl.scores = nullptr;
}

}  // namespace
