// The sample game holds every picture that the menus, the quick menu and the HUD ask for, in
// the sizes their layouts are built on.
#include "core/files.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Size {
    int width = 0, height = 0;
};

// The size of the ".lmp" picture `name` in the game's search path; {0, 0} when it is missing
// or its header does not match its length.
Size LmpSize(const std::string& name) {
    const std::uint8_t* data = Com_LoadToHunk(name.c_str());
    if (!data || com_filesize < 8) return {};
    std::int32_t w = 0, h = 0;
    std::memcpy(&w, data, 4);
    std::memcpy(&h, data + 4, 4);
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h + 8 != com_filesize) return {};
    return {w, h};
}

TEST(SampleMenuPictures, EveryPictureAskedForIsThereInItsSize) {
    const std::string sample = BRIMVALE_SAMPLE_DIR;
    if (!std::filesystem::exists(sample + "/ov1/pak0.pak")) GTEST_SKIP() << "the sample game is not built";
    TestCore_Start({}, sample.c_str());

    // Pictures whose size the layout fixes: the frame box steps 8 pixels down and 8 or 16
    // across, and the help pages fill the 320 x 200 menu area.
    struct Fixed {
        const char* name;
        Size size;
    };
    const Fixed fixed[] = {
        {"gfx/box_tl.lmp", {8, 8}},  {"gfx/box_ml.lmp", {8, 8}},  {"gfx/box_bl.lmp", {8, 8}},
        {"gfx/box_tm.lmp", {16, 8}}, {"gfx/box_mm.lmp", {16, 8}}, {"gfx/box_mm2.lmp", {16, 8}},
        {"gfx/box_bm.lmp", {16, 8}}, {"gfx/box_tr.lmp", {8, 8}},  {"gfx/box_mr.lmp", {8, 8}},
        {"gfx/box_br.lmp", {8, 8}},
    };
    for (int i = 0; i < 6; ++i) {
        const std::string name = "gfx/help" + std::to_string(i) + ".lmp";
        SCOPED_TRACE(name);
        const Size size = LmpSize(name);
        EXPECT_EQ(size.width, 320);
        EXPECT_EQ(size.height, 200);
    }
    for (const Fixed& piece : fixed) {
        SCOPED_TRACE(piece.name);
        const Size size = LmpSize(piece.name);
        EXPECT_EQ(size.width, piece.size.width);
        EXPECT_EQ(size.height, piece.size.height);
    }

    // The others need only be there and fit the 320-pixel menu area beside the plaque.
    std::vector<std::string> named = {
        "gfx/kplaque.lmp", "gfx/ttl_main.lmp", "gfx/ttl_sgl.lmp",  "gfx/ttl_cstm.lmp", "gfx/p_load.lmp",
        "gfx/p_save.lmp",  "gfx/p_multi.lmp",  "gfx/p_option.lmp", "gfx/mainmenu.lmp", "gfx/sp_menu.lmp",
        "gfx/mp_menu.lmp", "gfx/netmen1.lmp",  "gfx/netmen2.lmp",  "gfx/netmen3.lmp",  "gfx/netmen4.lmp",
        "gfx/dim_ipx.lmp", "gfx/dim_tcp.lmp",  "gfx/bigbox.lmp",   "gfx/menuplyr.lmp",
    };
    for (int i = 1; i <= 6; ++i) named.push_back("gfx/menudot" + std::to_string(i) + ".lmp");
    for (const char* machine : {"mech3", "spider3", "fallen3", "harv3", "zepe3", "herc3", "mamu3", "heav3"})
        named.push_back(std::string("gfx/mech/") + machine + ".lmp");
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        const Size size = LmpSize(name);
        EXPECT_GT(size.width, 0);
        EXPECT_LE(size.width, 320 - 72);
    }

    // True-colour pictures: the quick menu's own, and those that "loadhud" can show.
    for (const char* name : {"gfx/menu.tga", "pics/hudlogo.tga", "pics/hudpanel.tga"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(Com_LoadToHunk(name), nullptr);
        EXPECT_GT(com_filesize, 18);
    }
}

}  // namespace
