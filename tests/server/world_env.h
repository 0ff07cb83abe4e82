// A level for the collision and movement tests: a small map (a room with two steps, a pool and a
// door), a program with counting touch functions, the level's edicts and an empty area tree.
#pragma once

#include "assets/collision.h"
#include "assets/model.h"
#include "assets/notexture.h"
#include "core/cvar.h"
#include "core/error.h"
#include "os/error.h"
#include "os/terminal.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "server/world.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/map.h"
#include "writers/progs_asm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The map's features (world units).
inline constexpr int kRoomHalf = 512;
inline constexpr int kRoomHeight = 256;
inline constexpr int kStepX = 100;       // both steps start here and run to x 200
inline constexpr int kLowStepTop = 18;   // the step at y -512..-100
inline constexpr int kHighStepTop = 19;  // the step at y 100..512
inline constexpr int kDoorX = -300;      // the door's face toward -x; it spans y -16..16, z 0..64
inline constexpr int kPoolTop = 100;     // water at x, y -500..-350
inline constexpr int kLedgeTop = 60;     // a platform at x -200..-100, y 300..500

// The slot of the test builtin that frees `world_env_victim`.
inline constexpr int kFreeVictimSlot = 439;
inline edict* world_env_victim = nullptr;

class WorldEnv : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base_ / "ov1/maps");
        mod_numknown = 0;
        TestCore_Start({}, base_.path().c_str());
        Mod_Setup();
        R_MakeNoTexture();
        for (cvar_rec* v : {&sv_stepheight, &sv_nostep, &sv_jumpstep, &sv_friction, &sv_gravity,
                            &mod_smartroute, &sv_maxvelocity})
            Cvar_RegisterVariable(v);
        sv = svlevel{};
        svs = svstatic{};
        static const builtin_row rows[] = {{kFreeVictimSlot, "free_victim", [] {
                                                if (world_env_victim) ED_Release(world_env_victim);
                                            }}};
        PR_RegisterBuiltins(rows);
        pr_progs.builtins = &PR_BuiltinTable;
        vm_hooks.unlink_entity = SV_UnlinkEntity;
        vm_hooks.level_time = [] { return sv.time; };
    }
    void TearDown() override {
        vm_hooks = vm_server_hooks{};
        world_env_victim = nullptr;
    }

    // The program: counting touch functions; a subclass may add to `as` before Start.
    void Program() {
        as.system_globals();
        as.system_fields();
        touches_ = as.global("touches");
        last_self_ = as.global("last_self", kTypeEntity);
        last_other_ = as.global("last_other", kTypeEntity);
        ProgsFunction& f = as.function("count_touch");
        f.op(OP_ADD_F, touches_, as.constant(1), touches_);
        f.op(OP_STORE_ENT, as.global_word("self"), last_self_);
        f.op(OP_STORE_ENT, as.global_word("other"), last_other_);
        f.ret();
        as.end_function();
        as.builtin("free_victim_builtin", kFreeVictimSlot);
        ProgsFunction& g = as.function("free_victim");
        g.op(OP_ADD_F, touches_, as.constant(1), touches_);
        g.call(as.function_value("free_victim_builtin"));
        g.ret();
        as.end_function();
    }

    static MapSource Source(int version = kMapVersionK1) {
        MapSource source;
        source.version = version;
        const int h = kRoomHalf;
        source.entities.push_back(
            {{{"classname", "worldspawn"}},
             {{{-h, -h, 0}, {h, h, kRoomHeight}, MapContents::Empty, "wall"},
              {{kStepX, -h, 0}, {200, -100, kLowStepTop}, MapContents::Solid, "wall"},
              {{kStepX, 100, 0}, {200, h, kHighStepTop}, MapContents::Solid, "wall"},
              {{-200, 300, 0}, {-100, 500, kLedgeTop}, MapContents::Solid, "wall"},
              {{-500, -500, 0}, {-350, -350, kPoolTop}, MapContents::Water, "*water"}}});
        source.entities.push_back({{{"classname", "func_door"}},
                                   {{{kDoorX, -16, 0}, {kDoorX + 40, 16, 64}, MapContents::Solid, "wall"}}});
        source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)},
                           {"*water", 16, 16, std::vector<std::uint8_t>(256, 20)}};
        return source;
    }

    // Writes and loads the map and the program, and starts the level on them.
    void Start(int version = kMapVersionK1) {
        if (!as.has_global("touches")) Program();
        MapPalette palette{};
        const MapFiles files = Map_Build(Source(version), palette);
        ASSERT_TRUE(WriteFileBytes(base_ / "ov1/maps/test.bsp", files.bsp));
        ASSERT_TRUE(WriteFileBytes(base_ / "ov1/progs.dat", as.finish()));
        const int size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard);
        ASSERT_GT(size, 0);
        ED_SetLayout(size, pr_progs.entityfields);
        ED_SetupLevel(1);
        sv.worldmodel = Mod_LoadByName("maps/test.bsp", true);
        // The line tests read the server's world, as on a dedicated server.
        env_hooks.server_world = [] { return sv.worldmodel; };
        sv.models[1] = sv.worldmodel;
        sv.models[2] = Mod_LoadByName("*1", true);
        edict* world = EDICT_NUM(0);
        world->set_float(EntityField::Solid, static_cast<float>(SolidType::Bsp));
        world->set_float(EntityField::MoveType, 7);
        world->set_float(EntityField::ModelIndex, 1);
        SV_ResetWorldLinks();
    }

    // A new linked entity with a box at an origin.
    edict* Spawn(const Vec3& origin, const Vec3& mins, const Vec3& maxs, SolidType solid, int movetype = 0) {
        edict* ed = ED_Alloc();
        ed->set_vector(EntityField::Origin, origin);
        ed->set_vector(EntityField::Mins, mins);
        ed->set_vector(EntityField::Maxs, maxs);
        ed->set_vector(EntityField::Size, maxs - mins);
        ed->set_float(EntityField::Solid, static_cast<float>(solid));
        ed->set_float(EntityField::MoveType, static_cast<float>(movetype));
        SV_LinkEntity(ed, false);
        return ed;
    }
    // The door as a brush entity (model index 2).
    edict* Door(const Vec3& angles = {}) {
        edict* door = ED_Alloc();
        door->set_float(EntityField::ModelIndex, 2);
        door->set_vector(EntityField::Mins, sv.models[2]->mins);
        door->set_vector(EntityField::Maxs, sv.models[2]->maxs);
        door->set_vector(EntityField::Size, sv.models[2]->maxs - sv.models[2]->mins);
        door->set_vector(EntityField::Angles, angles);
        door->set_float(EntityField::Solid, static_cast<float>(SolidType::Bsp));
        door->set_float(EntityField::MoveType, 7);
        SV_LinkEntity(door, false);
        return door;
    }
    int Function(const char* name) { return ED_FunctionIndex(ED_FunctionByName(name)); }
    float Touches() const { return pr_globals[touches_].f; }
    edict* GlobalEntity(int word) const { return PROG_TO_EDICT(pr_globals[word].i); }

    ProgsAssembler as;
    int touches_ = 0, last_self_ = 0, last_other_ = 0;

private:
    TempFolder base_;
};

inline const Vec3 kPlayerMins(-16, -16, -24);
inline const Vec3 kPlayerMaxs(16, 16, 32);

// The message of the HostError that `f` throws.
template <typename F>
std::string HostErrorText(F&& f) {
    try {
        f();
    } catch (const HostError& error) {
        return error.what();
    }
    return "(no error)";
}

// Runs `f` with the console's output captured and returns it.
template <typename F>
std::string Printed(F&& f) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return text;
}
