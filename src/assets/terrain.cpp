#include "assets/terrain.h"

#include "assets/image.h"
#include "assets/model.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "core/reader.h"
#include "core/strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

envgrid_t env_grid;
env_hooks_t env_hooks;

cvar_rec env_engine("env_engine", "0", CVAR_ARCHIVE);
cvar_rec env_dist("env_dist", "8", CVAR_ARCHIVE);
cvar_rec env_detaildist("env_detaildist", "1", CVAR_ARCHIVE);
cvar_rec env_x("env_x", "-4096", CVAR_ARCHIVE);
cvar_rec env_y("env_y", "-500", CVAR_ARCHIVE);
cvar_rec env_z("env_z", "-4096", CVAR_ARCHIVE);
cvar_rec env_sx("env_sx", "20", CVAR_ARCHIVE);
cvar_rec env_sy("env_sy", "20", CVAR_ARCHIVE);
cvar_rec env_sz("env_sz", "4", CVAR_ARCHIVE);
cvar_rec env_sdetail("env_sdetail", "40", CVAR_ARCHIVE);
cvar_rec env_stex("env_stex", "1", CVAR_ARCHIVE);
cvar_rec env_hiddenworld("env_hiddenworld", "0", CVAR_ARCHIVE);
cvar_rec env_compiled("env_compiled", "1", CVAR_ARCHIVE);

namespace {

// The placement a freshly attached grid has until the variables are applied.
constexpr Vec3 kAttachScale{256, 256, 4};
constexpr float kFractionEpsilon = 1e-7f;

struct env_state {
    modelslot_t* owner = nullptr;  // the model the record was last attached to
};
env_state env;

modelslot_t* ClientWorld() {
    return env_hooks.client_world ? env_hooks.client_world() : nullptr;
}
modelslot_t* ServerWorld() {
    return env_hooks.server_world ? env_hooks.server_world() : nullptr;
}

// The grid cell of a position along one axis, truncated toward zero; false outside 0..size - 1
// (and for a scale that gives no number).
bool GridCell(float position, float origin, float scale, int size, int& cell) {
    const float steps = (position - origin) / scale;
    if (!(steps > -1.0f && steps < static_cast<float>(size))) return false;
    cell = static_cast<int>(steps);
    return true;
}

void ChangeOnGround(edict* entity, bool on_ground) {
    if (entity && env_hooks.set_on_ground) env_hooks.set_on_ground(entity, on_ground);
}

void LoadEnvCmd() {
    const int count = Cmd_ArgCount();
    if (count == 1) {
        if (env_grid.name[0])
            Con_Write("Current env: %s\n", env_grid.name);
        else
            Con_Write("Error: No env has been set\n");
    } else if (count == 2) {
        Env_Load(Cmd_ArgAt(1));
    } else {
        Con_Write("Usage: loadenv envname\n");
    }
}

void EnvCmd() {
    Con_Write("x/y/z: %f %f %f\n", env_x.value, env_y.value, env_z.value);
    Con_Write("sx/sy/sz: %f %f %f\n", env_sx.value, env_sy.value, env_sz.value);
}

}  // namespace

void Env_Init() {
    for (cvar_rec* variable : {&env_engine, &env_dist, &env_detaildist, &env_x, &env_y, &env_z, &env_sx,
                               &env_sy, &env_sz, &env_sdetail, &env_stex, &env_hiddenworld, &env_compiled})
        Cvar_RegisterVariable(variable);
    Cmd_AddCommand("loadenv", LoadEnvCmd);
    Cmd_AddCommand("env", EnvCmd);
}

void Env_Load(const char* path) {
    if (!env_engine.value || !path) return;
    if (std::strlen(path) >= sizeof env_grid.name) {
        Con_Write("Terrain path too long (%i characters), not loaded\n", static_cast<int>(std::strlen(path)));
        return;
    }
    Com_StrCopyTo(env_grid.name, path);
    const std::uint8_t* data = Com_LoadToTemp(path);
    if (!data) {
        Con_Write("----- NO buff -----\n");
        return;
    }
    // A host without a client world (a dedicated server) attaches to the server's world.
    modelslot_t* world = ClientWorld();
    if (!world) world = ServerWorld();
    Env_Attach(world, data, com_loadsize);
    Con_Write("----- ENV Environment loaded -----\n");
}

void Env_Attach(modelslot_t* model, const std::uint8_t* data, int size) {
    if (!data) return;
    if (!model) {
        Con_Write("Not env model loaded error\n");
        return;
    }
    // A slot of an earlier level may still point at the record that a later level refilled:
    // only the model the record holds has its terrain already.
    if (model->env_grid && env.owner == model) {
        Con_Write("Model already has enviroment\n");
        return;
    }
    // The heights are copied first: the image search may reuse the memory the data is in. A
    // short file copies nothing, so the terrain stays as it was.
    try {
        Reader file(data, static_cast<std::size_t>(std::max(size, 0)), env_grid.name);
        file.bytes(env_grid.heights, kEnvGridBytes);
    } catch (const HostError& error) {
        Con_Write("Env_Attach: %s\n", error.what());
        return;
    }

    char base[kModelNameSize];
    Com_StrCopyTo(base, Com_PathTail(model->name));
    if (char* dot = std::strchr(base, '.')) *dot = '\0';
    Con_Write("mod name %s\n", base);

    env_grid.origin = {};
    env_grid.rows = env_grid.cols = kEnvGridSize;
    env_grid.scale = kAttachScale;
    env_grid.terrain_texture = GL_TextureFromImageFile(Com_Format("terra/terra_%s", base), true, true);
    env_grid.detail_texture = GL_TextureFromImageFile(Com_Format("terra/detail_%s", base), true, true);

    if (env.owner && env.owner != model && env.owner->env_grid == &env_grid) env.owner->env_grid = nullptr;
    model->env_grid = &env_grid;
    env.owner = model;
}

void Env_ApplyPlacement() {
    env_grid.origin = {env_x.value, env_y.value, env_z.value};
    env_grid.scale = {env_sx.value, env_sy.value, env_sz.value};
    env_grid.texture_repeat = env_stex.value;
    env_grid.detail_repeat = env_sdetail.value;
}

void Env_PointTest(edict* entity, const Vec3& start, const Vec3& /*mins*/, const Vec3& /*maxs*/,
                   const Vec3& end, tracehit& trace) {
    const float z_offset = entity && env_hooks.entity_mins_z ? env_hooks.entity_mins_z(entity) : 0.0f;
    trace.ent = entity;
    trace.allsolid = 0;
    trace.startsolid = 0;
    trace.fraction = 1;
    trace.endpos = end;
    trace.endcontents = CONTENTS_EMPTY;

    modelslot_t* world = ServerWorld();
    if (!world || !world->env_grid) return;
    envgrid_t& grid = *world->env_grid;
    // Where nothing draws the terrain (a dedicated server), nothing else places it.
    const modelslot_t* drawn = ClientWorld();
    if (!(drawn && drawn->env_grid == &grid)) Env_ApplyPlacement();

    int cell_x = 0, cell_y = 0;
    if (!GridCell(end.x, grid.origin.x, grid.scale.x, grid.rows, cell_x)) return;
    if (!GridCell(end.y, grid.origin.y, grid.scale.y, grid.cols, cell_y)) return;
    if (cell_x >= kEnvGridSize || cell_y >= kEnvGridSize) return;

    // The lowest point of the box at the end of the move, in height units; within one unit
    // above the ground counts as touching it.
    const float bottom = std::trunc((end.z + z_offset - grid.origin.z) / grid.scale.z);
    const int ground = grid.heights[cell_x * kEnvGridSize + cell_y];
    if (!(bottom <= static_cast<float>(ground))) return;

    const float ground_z = static_cast<float>(ground) * grid.scale.z + grid.origin.z;
    trace.endpos.z = ground_z;
    trace.plane.normal = {0, 0, 1};
    trace.plane.dist = ground_z;

    if (ground_z > start.z) {
        trace.startsolid = 1;
        trace.fraction = 0;
        trace.startcontents = CONTENTS_SOLID;
        trace.endcontents = CONTENTS_SOLID;
    } else {
        trace.startcontents = CONTENTS_EMPTY;
        trace.endcontents = CONTENTS_SOLID;
        const float moved = std::fabs(std::trunc(start.z - end.z));
        const float above = std::fabs(std::trunc(start.z - ground_z));
        if (moved == 0 && above == 0)
            trace.fraction = 0;  // at rest on the ground
        else
            trace.fraction = moved / above;
        if (std::isnan(trace.fraction)) trace.fraction = 1;
    }

    if (trace.fraction < 1 && env_hooks.marker) env_hooks.marker(trace.endpos);

    if (trace.fraction > 1) {
        trace.fraction = 1;
        ChangeOnGround(entity, false);
    } else if (trace.fraction < kFractionEpsilon) {
        trace.fraction = 0;
        ChangeOnGround(entity, true);
    }
}

env_strip_bounds Env_StripBounds(const envgrid_t& grid, int step) {
    env_strip_bounds b{};
    b.step = step < 1 ? 1 : step;
    // The first and last rows and columns stay undrawn: each bound moves inward by its
    // remainder, or by a whole step when there is none.
    auto inward_start = [&](int from) { return from % b.step ? from + from % b.step : from + b.step; };
    auto inward_end = [&](int to) { return to % b.step ? to - to % b.step : to - b.step; };
    b.x_start = inward_start(0);
    b.x_end = inward_end(grid.rows);
    b.y_start = inward_start(0);
    b.y_end = inward_end(grid.cols);
    if (b.x_end - b.x_start < 1 || b.y_end - b.y_start < 1) return b;
    for (int x = b.x_start; x < b.x_end - b.step; x += b.step) ++b.strips;
    return b;
}

void Env_BuildStrips(const envgrid_t& grid, int step, float repeat,
                     std::vector<std::vector<env_vertex>>& strips) {
    strips.clear();
    const env_strip_bounds b = Env_StripBounds(grid, step);
    if (b.strips == 0 || grid.rows > kEnvGridSize || grid.cols > kEnvGridSize) return;
    const float rows = static_cast<float>(grid.rows);
    const float cols = static_cast<float>(grid.cols);
    auto height = [&](int x, int y) { return static_cast<float>(grid.heights[x * kEnvGridSize + y]); };
    for (int x = b.x_start; x < b.x_end - b.step; x += b.step) {
        std::vector<env_vertex>& strip = strips.emplace_back();
        const int next = x + b.step;
        for (int y = b.y_start; y < b.y_end; y += b.step) {
            const float s = repeat * static_cast<float>(y) / cols;
            strip.push_back({static_cast<float>(next), static_cast<float>(y), height(next, y), s,
                             repeat * static_cast<float>(next) / rows});
            strip.push_back({static_cast<float>(x), static_cast<float>(y), height(x, y), s,
                             repeat * static_cast<float>(x) / rows});
        }
    }
}
