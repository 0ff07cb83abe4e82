// A small level for physics tests: a room with a pool and a door brush, a program whose functions
// report to the test through a probe builtin, the level's edicts and one client slot.
#pragma once

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/terrain.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "os/terminal.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "server/world.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/map.h"
#include "writers/progs_asm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The room spans -512..512 on x and y and 0..256 in height; the pool fills x and y 256..512 up to
// z 64; the door (model "*1", index 2) is the box -16..16 x -64..64 x 0..128 at the origin.
inline constexpr float kPoolTop = 64;
inline constexpr int kProbeSlot = 300;
inline constexpr int kFreeSelfSlot = 301;

// One call of a program function, as the probe builtin saw it.
struct ProbeCall {
    std::string function;
    int self = 0;
    int other = 0;
    float time = 0;
};

inline std::vector<ProbeCall> probe_calls;

class PhysEnv {
public:
    // `extra` may add functions and globals to the program before it is written.
    void start(const std::function<void(ProgsAssembler&)>& extra = {}) {
        std::filesystem::create_directories(folder_ / "ov1/maps");
        mod_numknown = 0;
        TestCore_Start({}, folder_.path().c_str());
        Mod_Setup();
        R_MakeNoTexture();
        SV_Setup();
        probe_calls.clear();
        static const builtin_row rows[] = {{kProbeSlot, "probe", Probe},
                                           {kFreeSelfSlot, "free_self", FreeSelf}};
        PR_RegisterBuiltins(rows);
        pr_progs.builtins = &PR_BuiltinTable;

        WriteMap();
        as_.system_globals();
        as_.system_fields();
        as_.reserve_fields(static_cast<int>(EntityField::Attraction) + 1);
        as_.builtin("probe", kProbeSlot, {1});
        as_.builtin("free_self", kFreeSelfSlot);
        for (const char* name :
             {"StartFrame", "PlayerPreThink", "PlayerPostThink", "think", "blocked", "touch"})
            ProbeFunction(name);
        ProgsFunction& free = as_.function("think_and_free");
        free.call(as_.function_value("free_self"));
        free.ret();
        as_.end_function();
        if (extra) extra(as_);
        as_.set_int(as_.global_word("frame_start"), as_.function_index("StartFrame"));
        as_.set_int(as_.global_word("player_pre_think"), as_.function_index("PlayerPreThink"));
        as_.set_int(as_.global_word("player_post_think"), as_.function_index("PlayerPostThink"));
        LoadProgram();

        sv.worldmodel = Mod_LoadByName("maps/room.bsp", true);
        // The line tests read the server's world, as on a dedicated server.
        env_hooks.server_world = [] { return sv.worldmodel; };
        sv.models[1] = sv.worldmodel;
        sv.models[2] = Mod_LoadByName("*1", true);
        sv.model_precache[0] = "";
        sv.model_precache[1] = "maps/room.bsp";
        sv.model_precache[2] = "*1";
        sv.time = 1.0;
        host_frameseconds = 0.1;
        ED_SetupLevel(1);
        vm_hooks.unlink_entity = SV_UnlinkEntity;
        vm_hooks.level_time = [] { return sv.time; };
        SV_ResetWorldLinks();
        SZ_Attach(sv.datagram, sv.datagram_buf, sizeof sv.datagram_buf);

        edict* world = EDICT_NUM(0);
        world->set_float(EntityField::ModelIndex, 1);
        world->set_float(EntityField::Solid, static_cast<float>(SolidType::Bsp));
        world->set_float(EntityField::MoveType, 7);

        clients_ = std::make_unique<svclient[]>(1);
        svs.clients = clients_.get();
        svs.maxclients = 1;
        svs.maxclientslimit = 1;
    }

    int function(const std::string& name) const { return as_.function_index(name); }
    std::string game_path(const std::string& name) const { return folder_ / ("ov1/" + name); }

    // A live entity with a box, a movement type and a solid type, linked.
    edict* spawn(const Vec3& origin, const Vec3& mins, const Vec3& maxs, int movetype, SolidType solid) {
        edict* ed = ED_Alloc();
        place(ed, origin, mins, maxs, movetype, solid);
        return ed;
    }
    static void place(edict* ed, const Vec3& origin, const Vec3& mins, const Vec3& maxs, int movetype,
                      SolidType solid) {
        ed->set_vector(EntityField::Origin, origin);
        ed->set_vector(EntityField::OldOrigin, origin);
        ed->set_vector(EntityField::Mins, mins);
        ed->set_vector(EntityField::Maxs, maxs);
        ed->set_vector(EntityField::Size, maxs - mins);
        ed->set_float(EntityField::MoveType, static_cast<float>(movetype));
        ed->set_float(EntityField::Solid, static_cast<float>(solid));
        SV_LinkEntity(ed, false);
    }
    // The player of client slot 0 (entity 1), active, with a 32 x 32 x 56 box.
    edict* player(const Vec3& origin, int movetype) {
        svs.clients[0].active = 1;
        edict* ed = EDICT_NUM(1);
        place(ed, origin, {-16, -16, -24}, {16, 16, 32}, movetype, SolidType::SlideBox);
        ed->set_float(EntityField::Flags, static_cast<float>(EntityFlag::Client));
        return ed;
    }
    // The door brush as an entity of solid 4 and movement type 7.
    edict* door(const Vec3& origin) {
        edict* ed = ED_Alloc();
        ed->set_float(EntityField::ModelIndex, 2);
        place(ed, origin, sv.models[2]->mins, sv.models[2]->maxs, 7, SolidType::Bsp);
        return ed;
    }

    // The probed calls of one function.
    static std::vector<ProbeCall> calls_of(const std::string& name) {
        std::vector<ProbeCall> found;
        for (const ProbeCall& call : probe_calls)
            if (call.function == name) found.push_back(call);
        return found;
    }

private:
    static void Probe() {
        probe_calls.push_back({PR_ParmString(0), PR_GlobalInt(GlobalWord::Self),
                               PR_GlobalInt(GlobalWord::Other), PR_GlobalFloat(GlobalWord::Time)});
    }
    static void FreeSelf() { ED_Release(PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Self))); }

    // A function that reports its own name.
    void ProbeFunction(const char* name) {
        ProgsFunction& f = as_.function(name);
        f.call(as_.function_value("probe"), {{as_.constant_string(name)}});
        f.ret();
        as_.end_function();
    }

    void WriteMap() {
        MapSource source;
        MapEntity world{
            {{"classname", "worldspawn"}},
            {{{-512, -512, 0}, {512, 512, 256}, MapContents::Empty, "wall"},
             {{256, 256, 0}, {512, 512, static_cast<int>(kPoolTop)}, MapContents::Water, "*water"}}};
        source.entities.push_back(world);
        source.entities.push_back(
            {{{"classname", "func_door"}}, {{{-16, -64, 0}, {16, 64, 128}, MapContents::Solid, "wall"}}});
        auto texture = [](const char* name) {
            return MapTexture{name, 16, 16, std::vector<std::uint8_t>(256, 10)};
        };
        source.textures = {texture("wall"), texture("*water")};
        MapPalette palette{};
        const MapFiles files = Map_Build(source, palette);
        ASSERT_TRUE(WriteFileBytes(folder_ / "ov1/maps/room.bsp", files.bsp));
    }

    void LoadProgram() {
        ASSERT_TRUE(WriteFileBytes(folder_ / "ov1/progs.dat", as_.finish()));
        const int size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard);
        ASSERT_GT(size, 0);
        ED_SetLayout(size, pr_progs.entityfields);
        PR_FindExtensionFields();
    }

    TempFolder folder_;
    ProgsAssembler as_;
    std::unique_ptr<svclient[]> clients_;
};

// What the console printed while `f` ran.
template <typename F>
std::string PhysPrinted(F&& f) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return text;
}
