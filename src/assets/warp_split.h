// Cuts liquid and sky surfaces into small polygons on a grid, so that the renderer can wave
// their texture coordinates and heights per vertex. Runs during a map load, on `loadmodel`.
#pragma once

#include "core/cvar.h"

#include <cstdint>

struct msurface_t;

inline constexpr int kPolyVertexSize = 7;    // x, y, z, s, t and two words for the renderer
inline constexpr int kMaxWarpVertices = 60;  // the most corners one piece may have
inline constexpr float kWarpMinPiece = 8;    // no piece is cut narrower than this
// A surface that the grid would cut into more pieces than this is cut on a coarser grid.
inline constexpr int kMaxWarpPieces = 4096;

// One polygon of a surface; a surface's polygons are a list through `next`. The vertices lie
// in the same hunk block, right after the record.
struct glpoly_t {
    glpoly_t* next;
    glpoly_t* chain;  // the renderer's
    std::int32_t numverts;
    std::int32_t flags;               // the renderer's
    float (*verts)[kPolyVertexSize];  // numverts vertices
};

// The grid size in world units ("128", archived); registered by Mod_Setup. A value that is not
// a positive number is read as the default, and one below kWarpMinPiece as kWarpMinPiece.
extern cvar_rec gl_subdivide_size;

// Collects the surface's corners in edge order (from loadmodel's edges and vertexes) and cuts
// them into pieces pushed on the front of `surface->polys`; s and t are the corners' dot
// products with the texture axes, without offsets. Host_Error "numverts = %i" for a piece of
// more than 60 corners (the map is bad).
void GL_SplitWarpSurface(msurface_t* surface);
