#include "render/r_setup.h"

#include "core/files.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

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

    sv.active = 0;
    EXPECT_EQ(Console("savezone cellar\n"), "No map loaded.\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Console("savezone\n"), "savezone <zone> : save a zone definition file\n");

    sv.active = 1;
    Cvar_Set("gl_fogred", "0.25");
    Cvar_Set("gl_fogstart", "64");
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

    Cvar_Set("zone_fogred", "0.9");
    EXPECT_EQ(Console("loadzone cellar\n"), "");
    EXPECT_FLOAT_EQ(zone_fogred.value, 0.25f);
    EXPECT_EQ(zone_enable.value, 1);
    EXPECT_EQ(Console("loadzone attic\n"), "couldn load zonefile zones/attic.cfg\n");
    EXPECT_EQ(Console("loadzone\n"), "loadzone <zone> : load a zone definition file\n");
}

}  // namespace
