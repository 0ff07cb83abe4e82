// Collision under load: a level of 16 walking players and N moving boxes in one large room with
// pillars. Each frame every box flies for one tick (sliding on walls, pillars and each other)
// and is relinked with trigger touches; every player takes a walk move. Reports the frame time,
// its share of the default tick (0.05 s of game time), and the cost of a single trace.
#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/terrain.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/memory.h"
#include "os/files.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_move.h"
#include "server/sv_phys.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "server/world.h"
#include "writers/map.h"
#include "writers/progs_asm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kHeapSize = 64 * 1024 * 1024;
constexpr int kPlayers = 16;
constexpr float kTick = 0.05f;
constexpr int kRoomHalf = 1536;

// Binary mode keeps the bytes as they are on every platform. If the file can't be opened, the
// stream is already in a failed state, so the write does nothing and the result is false.
bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct Level {
    std::vector<edict*> players, boxes;
    // The fixed seed gives the same run of positions and velocities in every process. The
    // generator lives in the one static level and isn't reseeded by Populate, so a layout also
    // depends on which benchmarks ran before it.
    std::mt19937 random{7};

    // Each axis gets up to 300 units per second either way, so at most 15 units in a 0.05 s tick.
    // The braces evaluate left to right, which keeps the x and y draws in a fixed order. Z stays
    // 0, so new motion starts out level.
    Vec3 RandomVelocity() {
        std::uniform_real_distribution<float> speed(-300, 300);
        return {speed(random), speed(random), 0};
    }
};

// Starts the core, writes the map and a minimal program, and sets the level up once per process.
Level& SetUpLevel() {
    static Level level;
    static bool ready = false;
    if (ready) return level;
    ready = true;

    // Static, so the block outlives this call: the level set up here is used by every later
    // benchmark. It must not be resized, since Memory_Init gets a raw pointer into it.
    static std::vector<unsigned char> heap(kHeapSize);
    static const char* argv[] = {""};
    Com_SetupArgs(1, argv);
    Memory_Init(heap.data(), kHeapSize);
    Cbuf_Setup();
    Cmd_Setup();
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "brimvale-bench-world";
    std::filesystem::create_directories(base / "ov1/maps");
    Com_Setup(base.c_str());
    Con_Setup();
    Mod_Setup();
    R_MakeNoTexture();
    for (cvar_rec* v : {&sv_stepheight, &sv_nostep, &sv_jumpstep, &sv_friction, &sv_gravity, &mod_smartroute,
                        &sv_maxvelocity})
        Cvar_RegisterVariable(v);

    MapSource source;
    const int h = kRoomHalf;
    MapEntity world{{{"classname", "worldspawn"}}, {{{-h, -h, 0}, {h, h, 256}, MapContents::Empty, "wall"}}};
    // Pillars start at -1280 and step by 384 while below 1408, which gives -1280, -896, -512,
    // -128, 256, 640 and 1024: seven per axis, 49 in all. Each is 48 units square and reaches from
    // the floor to the full room height of 256.
    for (int x = -h + 256; x < h - 128; x += 384)
        for (int y = -h + 256; y < h - 128; y += 384)
            world.brushes.push_back({{x, y, 0}, {x + 48, y + 48, 256}, MapContents::Solid, "wall"});
    source.entities.push_back(world);
    source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
    MapPalette palette{};
    WriteBytes(base / "ov1/maps/bench.bsp", Map_Build(source, palette).bsp);

    // Only the system globals and fields go in. The file must be on disk before PR_LoadProgset
    // reads it, and the size that call returns has to reach ED_SetLayout before ED_SetupLevel
    // prepares the entities.
    ProgsAssembler as;
    as.system_globals();
    as.system_fields();
    WriteBytes(base / "ov1/progs.dat", as.finish());
    const int size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard);
    ED_SetLayout(size, pr_progs.entityfields);
    ED_SetupLevel(kPlayers);
    sv.worldmodel = Mod_LoadByName("maps/bench.bsp", true);
    // The hook reads sv.worldmodel each time it is called, so it follows the current value and not
    // a copy taken now.
    env_hooks.server_world = [] { return sv.worldmodel; };
    // Slot 1 matches the ModelIndex of 1 given to the world entity below; change both together.
    sv.models[1] = sv.worldmodel;
    edict* w = EDICT_NUM(0);
    w->set_float(EntityField::Solid, static_cast<float>(SolidType::Bsp));
    w->set_float(EntityField::MoveType, static_cast<float>(MoveType::Push));
    w->set_float(EntityField::ModelIndex, 1);
    vm_hooks.unlink_entity = SV_UnlinkEntity;
    host_frameseconds = kTick;
    return level;
}

edict* Place(Level& level, const Vec3& mins, const Vec3& maxs, SolidType solid, MoveType type, float z) {
    // Origins stay 64 units inside the walls, from -1472 to 1472. The widest box placed here
    // reaches 16 units from its origin, so no placement touches an outer wall.
    std::uniform_real_distribution<float> spot(-kRoomHalf + 64, kRoomHalf - 64);
    edict* ed = pr_edicts.count <= kPlayers ? EDICT_NUM(pr_edicts.count) : ED_Alloc();
    // The solid test needs the complete box, so every field it may depend on is set first. The
    // loop stops at the first spot that is out of solid; if all 50 tries fail, the last one
    // stands.
    for (int tries = 0; tries < 50; ++tries) {
        ed->set_vector(EntityField::Origin, {spot(level.random), spot(level.random), z});
        ed->set_vector(EntityField::Mins, mins);
        ed->set_vector(EntityField::Maxs, maxs);
        ed->set_vector(EntityField::Size, maxs - mins);
        ed->set_float(EntityField::Solid, static_cast<float>(solid));
        ed->set_float(EntityField::MoveType, static_cast<float>(type));
        if (!SV_EntityInSolid(ed)) break;
    }
    ed->set_vector(EntityField::Velocity, level.RandomVelocity());
    // Linked without trigger touches; those come with the relinking in Frame.
    SV_LinkEntity(ed, false);
    return ed;
}

// A fresh level with `count` boxes.
Level& Populate(int count) {
    Level& level = SetUpLevel();
    // Old entities leave the world's links before the links are reset and their slots are wiped
    // below. On the first call both lists are empty and these loops do nothing.
    for (edict* ed : level.boxes) ED_Release(ed);
    for (edict* ed : level.players) SV_UnlinkEntity(ed);
    level.boxes.clear();
    level.players.clear();
    SV_ResetWorldLinks();
    pr_edicts.count = kPlayers + 1;
    for (int n = kPlayers + 1; n < kMaxEdicts; ++n) *EDICT_NUM(n) = edict{};
    // Players sit at z 24.5 with mins at -24, so they start half a unit above the floor at 0 and
    // reach up to 56.5. Boxes start at z 8 and reach 24, so the two kinds share a height range and
    // can block each other.
    for (int i = 0; i < kPlayers; ++i)
        level.players.push_back(
            Place(level, {-16, -16, -24}, {16, 16, 32}, SolidType::SlideBox, MoveType::Walk, 24.5f));
    for (int i = 0; i < count; ++i)
        level.boxes.push_back(Place(level, {-8, -8, 0}, {8, 8, 16}, SolidType::SlideBox, MoveType::Fly, 8));
    return level;
}

void Frame(Level& level) {
    for (edict* ed : level.players) {
        // A squared length under 100 means a speed under 10. Such an entity gets a new push, or
        // the load would fade as entities come to rest: (6, 7, 0) gives 85 and is replaced, while
        // (6, 9, 0) gives 117 and is kept.
        if (Dot(ed->get_vector(EntityField::Velocity), ed->get_vector(EntityField::Velocity)) < 100)
            ed->set_vector(EntityField::Velocity, level.RandomVelocity());
        SV_StepMove(ed);
        SV_LinkEntity(ed, true);
    }
    for (edict* ed : level.boxes) {
        if (Dot(ed->get_vector(EntityField::Velocity), ed->get_vector(EntityField::Velocity)) < 100)
            ed->set_vector(EntityField::Velocity, level.RandomVelocity());
        SV_FlyMove(ed, kTick, nullptr);
        // Relinked straight after its own move, not after the loop, so the boxes that follow in
        // this frame meet it at its new place.
        SV_LinkEntity(ed, true);
    }
}

void BM_CollisionFrame(benchmark::State& state) {
    // Populating comes before the timed loop and the clock, so its cost is in neither figure. The
    // library may call this function several times with different iteration counts, and each call
    // builds a new layout.
    Level& level = Populate(static_cast<int>(state.range(0)));
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) Frame(level);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
    // The share of the game time that one frame covers; the budget is 0.1.
    state.counters["tick_share"] = spent.count() / static_cast<double>(state.iterations()) / kTick;
}
BENCHMARK(BM_CollisionFrame)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// One box trace across the populated room.
void BM_Trace(benchmark::State& state) {
    // Nothing moves inside the loop, so each iteration repeats the same trace through the same
    // layout.
    Populate(1000);
    const Vec3 mins(-16, -16, -24), maxs(16, 16, 32);
    for (auto _ : state) {
        tracehit t = SV_Trace({-1000, -1000, 30}, mins, maxs, {1000, 900, 30}, TraceType::Normal, nullptr);
        // Keeps the otherwise unused result alive, so that the compiler can't drop the work being
        // measured.
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_Trace)->Unit(benchmark::kMicrosecond);

}  // namespace
