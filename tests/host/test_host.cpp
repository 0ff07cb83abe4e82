// The host's start-up decisions, frame timing and configuration file.
#include "assets/alias_k2k3.h"
#include "assets/image.h"
#include "assets/map_loader.h"
#include "assets/scripts_texture.h"
#include "assets/terrain.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "host/host.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "os/error.h"
#include "os/terminal.h"
#include "platform/vid.h"
#include "render/r_alias.h"
#include "render/r_frame.h"
#include "render/r_liquid.h"
#include "render/r_setup.h"
#include "render/r_surface.h"
#include "server/host_commands.h"
#include "server/host_lists.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_move.h"
#include "server/sv_native.h"
#include "server/sv_send.h"
#include "server/sv_user.h"
#include "server/vm/edict.h"
#include "sound/sound.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/full_disk.h"
#include "support/temp_folder.h"
#include "ui/screen.h"
#include "writers/wad.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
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

// A client host playing a demo of the loop, which a command then ends with `raise`.
void EndPlaybackWith(void (*raise)(), int next_demo) {
    TestCore_Start();
    Host_RegisterVariables();
    sys_dedicated = false;
    cl_link.state = ca_connected;
    cl_link.demoplayback = 1;
    cl_link.demofile = -1;
    Com_StrCopyTo(host_demoloop.names[0], "first");
    Com_StrCopyTo(host_demoloop.names[1], "second");
    host_demoloop.next = next_demo;
    static void (*raising)();
    raising = raise;
    Cmd_AddCommand("raise", [] { raising(); });
    Cbuf_AddText("raise\n");
    Host_RunCommands();
}

// A failed playback (or a lost remote server) must not be left connected, or it fails again
// in every frame.
TEST(Host, ErrorEndsThePlaybackAndTheDemoLoop) {
    EndPlaybackWith([] { Host_Error("bad demo"); }, 1);
    EXPECT_EQ(cl_link.demoplayback, 0);
    EXPECT_EQ(cl_link.state, ca_disconnected);
    EXPECT_EQ(host_demoloop.next, -1);
    EXPECT_EQ(Cbuf_PendingBytes(), 0);
}

TEST(Host, EndGameGoesOnWithTheDemoLoop) {
    EndPlaybackWith([] { Host_EndGame("Server disconnected\n"); }, 1);
    EXPECT_EQ(host_demoloop.next, 2);
    EXPECT_GT(Cbuf_PendingBytes(), 0);  // "playdemo second"
}

TEST(Host, EndGameWithoutADemoLoopEndsTheConnection) {
    EndPlaybackWith([] { Host_EndGame("Server disconnected\n"); }, -1);
    EXPECT_EQ(cl_link.demoplayback, 0);
    EXPECT_EQ(cl_link.state, ca_disconnected);
    EXPECT_EQ(Cbuf_PendingBytes(), 0);
}

void StartHost(const TempFolder& base, const char* script, bool dedicated) {
    WadWriter wad;
    wad.add_picture("disc", 4, 4, std::vector<std::uint8_t>(16, 1));
    ASSERT_TRUE(wad.write(base / "ov1/gfx.wad"));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/korva.rc", TextBytes(script)));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/gfx/palette.lmp", Bytes(768, 7)));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/gfx/colormap.lmp", Bytes(64 * 256 + 1, 3)));
    TestState_Forget();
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

TEST(Host, TeardownOnAFullDiskKeepsTheOldConfiguration) {
    TempFolder base;
    std::string script;
    for (int i = 0; i < 100; ++i)
        script += "set mine" + std::to_string(i) + " \"a value long enough to fill\"\n";
    StartHost(base, script.c_str(), true);
    const std::string path = base / "brimvale/config.cfg";
    const std::string old_config = "bind x \"say old\"\nmax_fps \"72\"\n";
    ASSERT_TRUE(WriteFileBytes(path, TextBytes(old_config)));
    sys_dedicated = false;
    // The console's log, in the current folder, shows what the user is told.
    const std::filesystem::path old_folder = std::filesystem::current_path();
    {
        FullDisk disk(2048);
        if (!disk.ok()) GTEST_SKIP() << "the file size limit cannot be lowered";
        std::filesystem::current_path(base.path());
        con.debuglog = true;
        Host_Teardown();
        con.debuglog = false;
    }
    const std::string printed = ReadText(Con_LogName());
    std::filesystem::current_path(old_folder);
    EXPECT_NE(printed.find("(File too large)\nCouldn't write config.cfg.\n"), std::string::npos) << printed;
    EXPECT_EQ(ReadText(path), old_config);
    EXPECT_FALSE(std::ifstream(path + ".tmp").good());
}

// A second record of a taken name is refused and stays unregistered: whoever reads that record
// sees only its default, never what the scripts and the menus set.
TEST(Host, StartupRegistersEachVariableOnce) {
    TempFolder base;
    const std::string printed = Printed([&] { StartHost(base, "", true); });
    ASSERT_TRUE(host_ready) << printed;
    EXPECT_EQ(printed.find("Can't register variable"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("is a command"), std::string::npos) << printed;
    for (const cvar_rec* variable = cvar_vars; variable; variable = variable->next)
        EXPECT_EQ(Cvar_Lookup(variable->name), variable) << variable->name;
}

// The byte offsets of the hooks of a record that nothing filled.
template <class Hooks>
std::vector<std::size_t> EmptyHooks(const Hooks& hooks) {
    static_assert(sizeof(Hooks) % sizeof(void*) == 0, "a hook record holds function pointers only");
    std::vector<std::size_t> empty;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&hooks);
    for (std::size_t at = 0; at < sizeof(Hooks); at += sizeof(void*)) {
        void* word = nullptr;
        std::memcpy(&word, bytes + at, sizeof word);
        if (!word) empty.push_back(at);
    }
    return empty;
}

using Offsets = std::vector<std::size_t>;

// A hook left empty makes its caller act as a host without that part, silently: the game
// logic's centre print or particles would never reach the local screen. Only the hooks whose
// callers fall back on the real thing themselves, and those that the renderer's own start-up
// fills, stay empty here.
TEST(Host, StartupFillsEveryHook) {
    TempFolder base;
    StartHost(base, "", true);
    EXPECT_EQ(EmptyHooks(core_hooks), Offsets{offsetof(core_hooks_t, disc_icon)});  // the 2-D start-up
    EXPECT_EQ(EmptyHooks(net_hooks), Offsets{offsetof(net_hooks_t, clock)});        // Sys_Seconds
    EXPECT_EQ(EmptyHooks(datagram_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(map_loader_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(rscript_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(image_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(env_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(k3_texture_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(vm_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(pf_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(sv_main_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(sv_send_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(sv_client_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(sv_user_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(move_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(native_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(hostcmd_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(cl_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(input_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(key_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(screen_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(render_setup_hooks),
              Offsets{offsetof(render_setup_hooks_t, read_pointfile)});  // the effects' start-up
    EXPECT_EQ(EmptyHooks(render_frame_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(surface_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(surface_fx_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(alias_hooks), Offsets{});
    EXPECT_EQ(EmptyHooks(sound_hooks), Offsets{});
}

TEST(Host, DedicatedTeardownWritesNoConfiguration) {
    TempFolder base;
    StartHost(base, "max_fps 120\n", true);
    Host_Teardown();
    EXPECT_FALSE(std::ifstream(base / "brimvale/config.cfg").good());
}

}  // namespace
