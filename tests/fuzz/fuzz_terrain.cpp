// Heightmap terrain: a grid attached to a world model as a level's ".raw" file is, holding the
// input's heights, placed by the console variables a level's configuration sets, then tested
// as the floor under a move and walked into drawing strips.
//
// Input: eight floats of placement (env_x, env_y, env_z, env_sx, env_sy, env_sz, env_stex,
// env_sdetail), six of a move (start, end), a byte of strip step (from 4 up), then the heights
// (the grid is filled up with zeros where the input ends).
#include "fuzz_support.h"

#include "assets/model.h"
#include "assets/terrain.h"
#include "core/cvar.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kPlacement[] = {"env_x",  "env_y",  "env_z",    "env_sx",
                                      "env_sy", "env_sz", "env_stex", "env_sdetail"};

constexpr int kFinestStep = 4;

modelslot_t world;

float ReadFloat(FuzzInput& input) {
    std::uint8_t bytes[4];
    for (std::uint8_t& b : bytes) b = input.byte();
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void Start() {
    Fuzz_StartCore();
    Fuzz_StartAssets();
    Env_Init();
    std::strcpy(world.name, "maps/fuzz.bsp");
    env_hooks.server_world = [] { return &world; };
    // Attaching searches for the terrain's two pictures, which costs more than the rest of an
    // input; it takes any grid of the full size the same way.
    static std::vector<std::uint8_t> flat(kEnvGridBytes);
    Env_Attach(&world, flat.data(), kEnvGridBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    Fuzz_ResetAssets();
    FuzzInput input(data, size);
    float placement[8];
    for (float& value : placement) value = ReadFloat(input);
    Vec3 start, end;
    for (float* value : {&start.x, &start.y, &start.z, &end.x, &end.y, &end.z}) *value = ReadFloat(input);
    // The finest steps build half a million vertices; they differ from the others only in time.
    const int step = kFinestStep + input.byte();
    static std::vector<std::uint8_t> heights(kEnvGridBytes);
    const std::size_t given = input.rest_size() < heights.size() ? input.rest_size() : heights.size();
    std::memcpy(heights.data(), input.rest(), given);
    std::memset(heights.data() + given, 0, heights.size() - given);
    return Fuzz_Run([&] {
        // The grid was attached once; its heights are what a level's file brings.
        std::memcpy(env_grid.heights, heights.data(), heights.size());
        for (int i = 0; i < 8; ++i) Cvar_SetNumber(kPlacement[i], placement[i]);
        tracehit trace{};
        Env_PointTest(nullptr, start, {}, {}, end, trace);
        std::vector<std::vector<env_vertex>> strips;
        Env_BuildStrips(env_grid, step, env_grid.texture_repeat, strips);
    });
}
