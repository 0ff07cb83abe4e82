// The host's start-up decisions, frame timing and configuration file.
#include "core/args.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "host/host.h"
#include "os/error.h"
#include "os/terminal.h"
#include "server/server.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/wad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct ClientCase {
    std::vector<std::string> args;
    bool dedicated;
    int maxclients;
    int slots;
    float deathmatch;
};

TEST(Host, DecidesTheClientCount) {
    const ClientCase cases[] = {
        {{"-dedicated"}, true, 8, 8, 1},
        {{"-dedicated", "20"}, true, 16, 16, 1},
        {{"-dedicated", "4"}, true, 4, 8, 1},
        {{"-listen", "0"}, false, 8, 8, 1},
        {{}, false, 1, 8, 0},
    };
    TestCore_Start();
    Host_RegisterVariables();
    for (const ClientCase& c : cases) {
        TestCore_SetArgs(c.args);
        sys_dedicated = c.dedicated;
        Host_DecideMaxClients();
        EXPECT_EQ(host_maxclients, c.maxclients) << c.args.size();
        EXPECT_EQ(host_maxclientslimit, c.slots);
        EXPECT_EQ(svs.maxclients, c.maxclients);
        EXPECT_EQ(svs.maxclientslimit, c.slots);
        ASSERT_NE(svs.clients, nullptr);
        EXPECT_FALSE(svs.clients[c.slots - 1].active);
        EXPECT_EQ(Cvar_NumberOf("deathmatch"), c.deathmatch);
    }
}

TEST(Host, DedicatedWithListenIsFatal) {
    TestCore_Start({"-dedicated", "4", "-listen"});
    Host_RegisterVariables();
    sys_dedicated = true;
    EXPECT_THROW(Host_DecideMaxClients(), FatalError);
}

TEST(Host, FrameLengthFollowsTheLimitsAndOverrides) {
    TestCore_Start();
    Host_RegisterVariables();

    Cvar_Set("max_fps", "0");
    Host_FrameBody(0.5f);
    EXPECT_EQ(Cvar_NumberOf("max_fps"), 80);
    EXPECT_NEAR(host_frameseconds, 0.1, 1e-9);  // half a second is clamped

    Cvar_Set("max_fps", "800");
    const int frames = host_framenumber;
    Host_FrameBody(0.0005f);  // earlier than 1/800 s: skipped whole
    EXPECT_EQ(host_framenumber, frames);
    Host_FrameBody(0.001f);
    EXPECT_NEAR(host_frameseconds, 0.0015, 1e-6);

    Cvar_Set("slowmo", "0.5");
    Host_FrameBody(0.02f);
    EXPECT_NEAR(host_frameseconds, 0.01, 1e-6);
    Cvar_Set("host_framerate", "0.05");
    Host_FrameBody(0.02f);
    EXPECT_NEAR(host_frameseconds, 0.05, 1e-6);  // fixed, not scaled
}

void StartHost(const TempFolder& base, const char* script, bool dedicated) {
    WadWriter wad;
    wad.add_picture("disc", 4, 4, std::vector<std::uint8_t>(16, 1));
    ASSERT_TRUE(wad.write(base / "ov1/gfx.wad"));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/korva.rc", TextBytes(script)));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/gfx/palette.lmp", Bytes(768, 7)));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/gfx/colormap.lmp", Bytes(64 * 256 + 1, 3)));
    TestCore_SetArgs({"-basedir", base.path()});
    sys_dedicated = dedicated;
    static std::vector<unsigned char> heap(kTestHeapSize);
    startparams params;
    params.basedir = base.path().c_str();
    params.membase = heap.data();
    params.memsize = static_cast<int>(heap.size());
    Host_Startup(params);
}

TEST(Host, StartupScriptsPassThreeWaitsAtOnce) {
    TempFolder base;
    StartHost(base, "set a 1\nwait\nset b 1\nwait\nset c 1\nwait\nset d 1\nwait\nset e 1\n", true);
    EXPECT_TRUE(host_ready);
    EXPECT_EQ(Cvar_NumberOf("d"), 1);
    EXPECT_EQ(Cvar_TextOf("e"), std::string());  // the fourth wait postpones the rest
    Cbuf_Run();
    EXPECT_EQ(Cvar_NumberOf("e"), 1);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Host, TeardownWritesTheConfiguration) {
    TempFolder base;
    // A windowed host would open its window and load the whole interface, which the system
    // tests do with the sample; here a host started without one is a client host at its end.
    StartHost(base, "set mine 5\nmax_fps 120\n", true);
    sys_dedicated = false;
    Host_Teardown();
    const std::string config = ReadText(base / "brimvale/config.cfg");
    EXPECT_NE(config.find("max_fps \"120\"\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set mine \"5\"\n"), std::string::npos) << config;
}

TEST(Host, DedicatedTeardownWritesNoConfiguration) {
    TempFolder base;
    StartHost(base, "max_fps 120\n", true);
    Host_Teardown();
    EXPECT_FALSE(std::ifstream(base / "brimvale/config.cfg").good());
}

}  // namespace
