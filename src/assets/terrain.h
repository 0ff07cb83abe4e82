// Heightmap terrain: a square grid of 514 x 514 height bytes read from "maps/<level>.raw",
// placed in the world by console variables and tested by the collision code as a floor.
// One terrain record serves the whole program; the world model's `env_grid` points at it.
// Drawing it is the renderer's: it places the record (Env_ApplyPlacement) and walks the
// strips (Env_BuildStrips).
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

#include <cstdint>
#include <vector>

struct modelslot_t;
struct edict;

inline constexpr int kEnvGridSize = 514;
inline constexpr int kEnvGridBytes = kEnvGridSize * kEnvGridSize;  // the height bytes of a file
inline constexpr int kEnvNameSize = 256;

struct envgrid_t {
    char name[kEnvNameSize];  // the path last asked for (also when its load failed)
    std::int32_t rows, cols;
    std::uint8_t heights[kEnvGridBytes];  // row x is grid x, column y is grid y
    Vec3 origin;                          // world position of grid point (0, 0) at height 0
    Vec3 scale;                           // world units per grid step (x, y) and height unit (z)
    float texture_repeat;
    float detail_repeat;
    std::int32_t terrain_texture, detail_texture;
};

extern envgrid_t env_grid;

// The result of a trace, shared with the world collision. A fresh trace has allsolid 1,
// fraction 1 and endpos at the end point. Start and end contents (-1 empty, -2 solid) are
// written only by the terrain test.
struct tracehit {
    std::int32_t allsolid;
    std::int32_t startsolid;
    std::int32_t inopen, inwater;
    float fraction;  // part of the move completed, 0..1
    Vec3 endpos;
    mplane_t plane;
    edict* ent;  // the entity hit, null when nothing was hit
    std::int32_t startcontents, endcontents;
};

// What the terrain needs from the layers above it; the client, the server and the entity
// records set these. Unset, each behaves as when the thing is absent.
struct env_hooks_t {
    modelslot_t* (*client_world)() = nullptr;                        // the client's world model, or null
    modelslot_t* (*server_world)() = nullptr;                        // the server's world model, or null
    float (*entity_mins_z)(const edict* entity) = nullptr;           // the entity's mins z field
    void (*set_on_ground)(edict* entity, bool on_ground) = nullptr;  // sets or clears its flag
    void (*marker)(const Vec3& point) = nullptr;                     // the short-lived hit marker
};
extern env_hooks_t env_hooks;

extern cvar_rec env_engine, env_dist, env_detaildist, env_x, env_y, env_z, env_sx, env_sy, env_sz,
    env_sdetail, env_stex, env_hiddenworld, env_compiled;

// Registers the variables and the "loadenv" and "env" commands. Dedicated or not.
void Env_Init();
// With env_engine set: records the path, reads the file and attaches it to the client's world
// model (the server's on a host without a client world). "----- NO buff -----" when missing.
void Env_Load(const char* path);
// Attaches the grid in `data` (`size` bytes) to the model. Refused with a message, leaving the
// terrain as it was: no model, a model that has this terrain already, a file shorter than the
// grid. Null data does nothing. Placement becomes the origin 0 and scale (256, 256, 4) until
// Env_ApplyPlacement.
void Env_Attach(modelslot_t* model, const std::uint8_t* data, int size);
// Copies env_x/y/z, env_sx/sy/sz, env_stex and env_sdetail into the record: the renderer calls
// it every drawn frame; on a host that draws no terrain the point test calls it.
void Env_ApplyPlacement();
// Tests the end of a move against the terrain of the server's world model (mins and maxs are
// not used) and fills ent, allsolid, startsolid, fraction, endpos, plane and the contents of
// the trace; sets or clears the entity's on-ground flag. The fraction is always a number.
void Env_PointTest(edict* entity, const Vec3& start, const Vec3& mins, const Vec3& maxs, const Vec3& end,
                   tracehit& trace);

// The strips of the drawing, in grid units (the placement is the renderer's matrix).
struct env_vertex {
    float x, y, z;  // grid x, grid y, height byte
    float s, t;
};
// The bounds of the strip walk for `step` grid points (below 1 counts as 1).
struct env_strip_bounds {
    int step;
    int x_start, x_end, y_start, y_end;
    int strips;  // triangle strips drawn; 0 when nothing is drawn
};
env_strip_bounds Env_StripBounds(const envgrid_t& grid, int step);
// One vertex list per triangle strip, texture coordinates repeating `repeat` times across the
// grid (the base pass takes texture_repeat, the detail pass detail_repeat).
void Env_BuildStrips(const envgrid_t& grid, int step, float repeat,
                     std::vector<std::vector<env_vertex>>& strips);
