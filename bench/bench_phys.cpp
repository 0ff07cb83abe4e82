// One server frame of physics: 16 walking players and a crowd of moving entities (missiles and
// bouncing things flying about a large hall) at the default tick. Reports the frame's share of
// the game time it covers; the crowd sizes 250 and 2000 show how the cost grows with the count.
#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/terrain.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/cvar_commands.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/memory.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/progs.h"
#include "server/world.h"
#include "writers/map.h"
#include "writers/progs_asm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures SV_Physics on a level made from scratch: Level writes a small map and a game program to
// a temporary folder, loads both through the engine, then places players and movers in the hall.
// BM_ServerFrame builds a Level for its crowd size and alternates a timed physics frame with an
// untimed stir. The order inside the constructor matters, because files must exist before they are
// loaded, the entity layout must be known before fields are set, and the world links must be reset
// before anything is linked.
constexpr int kHeapSize = 64 * 1024 * 1024;
constexpr int kPlayers = 16;
constexpr double kTick = 0.05;  // sys_ticrate's default
constexpr int kHalfWidth = 2048;
constexpr int kHeight = 512;

// A random value from -half to half in 2001 even steps: a remainder of 500 with half = 600 gives
// (0.5 - 1) * 600 = -300.
float Spread(float half) {
    return (static_cast<float>(std::rand() % 2001) / 1000.0f - 1.0f) * half;
}

class Level {
public:
    explicit Level(int movers) {
        folder_ = std::filesystem::temp_directory_path() / "brimvale-bench-phys";
        std::filesystem::create_directories(folder_ / "ov1/maps");
        StartCore(folder_);

        // One hall, 4096 units square and 512 high, with a solid block 128 units on a side
        // standing in the middle of its floor.
        MapSource source;
        source.entities.push_back(
            {{{"classname", "worldspawn"}},
             {{{-kHalfWidth, -kHalfWidth, 0}, {kHalfWidth, kHalfWidth, kHeight}, MapContents::Empty, "wall"},
              {{-64, -64, 0}, {64, 64, 128}, MapContents::Solid, "wall"}}});
        source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
        WriteFileBytes(folder_ / "ov1/maps/hall.bsp", Map_Build(source, MapPalette{}).bsp);

        ProgsAssembler as;
        as.system_globals();
        as.system_fields();
        // The field number itself needs a slot, hence the + 1 that turns the index into a count.
        as.reserve_fields(static_cast<int>(EntityField::Attraction) + 1);
        // The program's three entry points return at once, so the measured time goes to the
        // engine's physics and hardly at all to game code. Each global receives the index of its
        // function.
        for (const char* name : {"frame_start", "player_pre_think", "player_post_think"}) {
            as.function(std::string("run_") + name).ret();
            as.end_function();
            as.set_int(as.global_word(name), as.function_index(std::string("run_") + name));
        }
        WriteFileBytes(folder_ / "ov1/progs.dat", as.finish());
        pr_progs.builtins = &PR_BuiltinTable;
        ED_SetLayout(PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard), pr_progs.entityfields);
        PR_FindExtensionFields();

        sv.worldmodel = Mod_LoadByName("maps/hall.bsp", true);
        // The hook reads sv.worldmodel when it is called, so it keeps working when a later Level
        // loads the map again.
        env_hooks.server_world = [] { return sv.worldmodel; };
        // Slot 1 matches the ModelIndex of 1 that the world entity is given below.
        sv.models[1] = sv.worldmodel;
        sv.time = 1.0;
        host_frameseconds = kTick;
        ED_SetupLevel(kPlayers);
        vm_hooks.unlink_entity = SV_UnlinkEntity;
        vm_hooks.level_time = [] { return sv.time; };
        SV_ResetWorldLinks();
        SZ_Attach(sv.datagram, sv.datagram_buf, sizeof sv.datagram_buf);
        edict* world = EDICT_NUM(0);
        world->set_float(EntityField::ModelIndex, 1);
        world->set_float(EntityField::Solid, static_cast<float>(SolidType::Bsp));
        world->set_float(EntityField::MoveType, static_cast<float>(MoveType::Push));

        // This Level owns the client array and svs.clients merely borrows it, so the pointer is
        // good for as long as the Level lives; the next Level sets it anew.
        clients_ = std::make_unique<svclient[]>(kPlayers);
        svs.clients = clients_.get();
        svs.maxclients = kPlayers;
        svs.maxclientslimit = kPlayers;
        // Reseeding gives each Level the same starting sequence, so runs and crowd sizes can be
        // compared.
        std::srand(7);
        for (int i = 0; i < kPlayers; ++i) {
            clients_[i].active = 1;
            // Entity 0 is the world, so client i plays entity i + 1 and the players take 1 to 16.
            edict* player = EDICT_NUM(i + 1);
            // The box reaches 24 below the origin, so an origin at z = 24 puts the player's feet
            // exactly on the floor.
            Place(player, {Spread(1800), Spread(1800), 24}, {-16, -16, -24}, {16, 16, 32}, MoveType::Walk,
                  SolidType::SlideBox);
            player->set_vector(EntityField::Velocity, {Spread(300), Spread(300), 0});
        }
        for (int i = 0; i < movers; ++i) {
            edict* mover = ED_Alloc();
            const bool missile = i % 2 == 0;
            // Movers start between 100 and 220 units up. Even ones are missiles, which fly up or
            // down at up to 200; odd ones bounce and start upwards at 200 to 400.
            Place(mover, {Spread(1900), Spread(1900), 100 + Spread(60) + 60}, {-4, -4, -4}, {4, 4, 4},
                  missile ? MoveType::FlyMissile : MoveType::Bounce, SolidType::BBox);
            mover->set_vector(EntityField::Velocity,
                              {Spread(600), Spread(600), missile ? Spread(200) : 300 + Spread(100)});
            mover->set_vector(EntityField::AngularVelocity, {0, 90, 0});
        }
    }
    // The core once per process; each level then lives on the same hunk.
    static void StartCore(const std::filesystem::path& folder) {
        // The folder is used on the first call alone. That suffices because every Level uses the
        // same path and creates it again after an earlier one has removed it.
        static bool started = false;
        if (started) return;
        started = true;
        static std::vector<unsigned char> heap(kHeapSize);
        static const char* argv[] = {""};
        Com_SetupArgs(1, argv);
        Memory_Init(heap.data(), kHeapSize);
        Cbuf_Setup();
        Cmd_Setup();
        Com_Setup(folder.c_str());
        Cvar_RegisterVariable(&developer);
        Con_Setup();
        Script_Init();
        mod_numknown = 0;
        Mod_Setup();
        R_MakeNoTexture();
        SV_Setup();
    }

    ~Level() {
        // With an error code the removal reports failure instead of throwing, which a destructor
        // must not let out.
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    // Keeps the crowd moving: things that came to rest are thrown up again.
    void stir() {
        // Starts at entity 17, past the world and the 16 players, and skips freed slots. The flags
        // are cleared along with the new upward velocity, as a mover still marked OnGround would
        // go on counting as at rest.
        for (int e = kPlayers + 1; e < pr_edicts.count; ++e) {
            edict* ed = EDICT_NUM(e);
            if (ed->free || !ed->has_flag(EntityFlag::OnGround)) continue;
            ed->set_float(EntityField::Flags, 0);
            ed->set_vector(EntityField::Velocity, {Spread(600), Spread(600), 400});
        }
    }

private:
    static void Place(edict* ed, const Vec3& origin, const Vec3& mins, const Vec3& maxs, MoveType type,
                      SolidType solid) {
        ed->set_vector(EntityField::Origin, origin);
        ed->set_vector(EntityField::OldOrigin, origin);
        ed->set_vector(EntityField::Mins, mins);
        ed->set_vector(EntityField::Maxs, maxs);
        ed->set_vector(EntityField::Size, maxs - mins);
        ed->set_float(EntityField::MoveType, static_cast<float>(type));
        ed->set_float(EntityField::Solid, static_cast<float>(solid));
        // Linking comes last, since it files the entity by the origin and box set above.
        SV_LinkEntity(ed, false);
    }

    std::filesystem::path folder_;
    std::unique_ptr<svclient[]> clients_;
};

void BM_ServerFrame(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    double physics_seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SV_Physics();
        physics_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Stirring is kept out of the library's timing as well; physics_seconds already leaves it
        // out.
        state.PauseTiming();
        level.stir();
        state.ResumeTiming();
    }
    // The frame's time as a share of the game time it covers (at most 0.1 is the budget).
    state.counters["tick_share"] = physics_seconds / (static_cast<double>(state.iterations()) * kTick);
}
BENCHMARK(BM_ServerFrame)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
