/*
 * Cuts a model surface into grid-sized polygons and links them to it. GL_SplitWarpSurface gathers
 * and checks the corners, picks a grid spacing coarse enough for the piece limit and starts
 * Subdivide, which cuts the polygon near its middle on one axis at a time and recurses until no
 * cut would leave two pieces thick enough. Each final piece goes to AddPolygon. The surface and
 * the spacing travel through the shared warp state, which must be set before the recursion starts.
 */
#include "assets/warp_split.h"

#include "assets/model.h"
#include "core/error.h"
#include "core/memory.h"

#include <cmath>

cvar_rec gl_subdivide_size("gl_subdivide_size", "128", CVAR_ARCHIVE);

namespace {

constexpr float kDefaultGridSize = 128;
constexpr float kNoBound = 9999;
// Room for the pieces of one cut: every corner once, and a crossing point per edge.
constexpr int kCutRoom = 2 * kMaxWarpVertices + 8;

struct warp_state {
    msurface_t* surface = nullptr;
    float grid = kDefaultGridSize;
};
warp_state warp;

void Bounds(const Vec3* corners, int count, Vec3& mins, Vec3& maxs) {
    mins = {kNoBound, kNoBound, kNoBound};
    maxs = {-kNoBound, -kNoBound, -kNoBound};
    for (int i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            mins[axis] = std::fmin(mins[axis], corners[i][axis]);
            maxs[axis] = std::fmax(maxs[axis], corners[i][axis]);
        }
    }
}

float GridSize() {
    float size = gl_subdivide_size.value;
    // Zero would be a divisor in CellCount and Subdivide, so unusable settings fall back to the
    // default; small positive ones are raised to kWarpMinPiece.
    if (!std::isfinite(size) || size <= 0) size = kDefaultGridSize;
    return std::fmax(size, kWarpMinPiece);
}

// Grid cells that the box covers; the grid is widened until the surface fits the piece limit.
double CellCount(const Vec3& mins, const Vec3& maxs, float grid) {
    double cells = 1;
    // The added 1 counts a flat axis as one cell instead of none: a 1024 x 1024 x 0 box on a 128
    // grid gives 9 * 9 * 1 = 81.
    for (int axis = 0; axis < 3; ++axis) cells *= std::floor((maxs[axis] - mins[axis]) / grid) + 1;
    return cells;
}

void AddPolygon(const Vec3* corners, int count) {
    const mtexinfo_t* texinfo = warp.surface->texinfo;
    const int bytes =
        static_cast<int>(sizeof(glpoly_t)) + count * kPolyVertexSize * static_cast<int>(sizeof(float));
    auto* block = static_cast<std::uint8_t*>(Hunk_AllocName(bytes, mod_loadname));
    auto* poly = reinterpret_cast<glpoly_t*>(block);
    // Header and vertices share one hunk block, so verts points just past the header.
    poly->verts = reinterpret_cast<float(*)[kPolyVertexSize]>(block + sizeof(glpoly_t));
    poly->numverts = count;
    poly->next = warp.surface->polys;
    warp.surface->polys = poly;
    const Vec3 s_axis{texinfo->vecs[0][0], texinfo->vecs[0][1], texinfo->vecs[0][2]};
    const Vec3 t_axis{texinfo->vecs[1][0], texinfo->vecs[1][1], texinfo->vecs[1][2]};
    for (int i = 0; i < count; ++i) {
        float* vertex = poly->verts[i];
        vertex[0] = corners[i].x;
        vertex[1] = corners[i].y;
        vertex[2] = corners[i].z;
        vertex[3] = Dot(corners[i], s_axis);
        vertex[4] = Dot(corners[i], t_axis);
    }
}

void Subdivide(const Vec3* corners, int count) {
    // Guards the fixed dist array below, since a cut can add corners to a piece.
    if (count > kMaxWarpVertices) Host_Error("numverts = %i", count);
    Vec3 mins, maxs;
    Bounds(corners, count, mins, maxs);
    for (int axis = 0; axis < 3; ++axis) {
        const float middle = (mins[axis] + maxs[axis]) * 0.5f;
        // Rounds the middle to the nearest grid line: from 0 to 300 with grid 128, 150 / 128 + 0.5
        // is about 1.67, so the cut falls at 128.
        const float cut = warp.grid * std::floor(middle / warp.grid + 0.5f);
        if (!(maxs[axis] - cut >= kWarpMinPiece) || !(cut - mins[axis] >= kWarpMinPiece)) continue;

        float dist[kMaxWarpVertices + 1];
        for (int i = 0; i < count; ++i) dist[i] = corners[i][axis] - cut;
        dist[count] = dist[0];
        Vec3 front[kCutRoom], back[kCutRoom];
        int front_count = 0, back_count = 0;
        for (int i = 0; i < count; ++i) {
            const Vec3& here = corners[i];
            if (dist[i] >= 0) front[front_count++] = here;
            if (dist[i] <= 0) back[back_count++] = here;
            // A corner on the plane has already gone to both sides; adding a crossing for its
            // edges would duplicate it.
            if (dist[i] == 0 || dist[i + 1] == 0) continue;
            if ((dist[i] > 0) != (dist[i + 1] > 0)) {
                const Vec3& next = corners[(i + 1) % count];
                const float fraction = dist[i] / (dist[i] - dist[i + 1]);
                const Vec3 crossing = here + (next - here) * fraction;
                front[front_count++] = crossing;
                back[back_count++] = crossing;
            }
        }
        Subdivide(front, front_count);
        Subdivide(back, back_count);
        return;
    }
    AddPolygon(corners, count);
}

}  // namespace

void GL_SplitWarpSurface(msurface_t* surface) {
    if (surface->numedges > kMaxWarpVertices) Host_Error("numverts = %i", surface->numedges);
    Vec3 corners[kMaxWarpVertices];
    int count = 0;
    for (int i = 0; i < surface->numedges; ++i) {
        const Vec3& corner = Mod_SurfaceVertex(*loadmodel, *surface, i);
        // Bounds would not show a NaN, because fmin and fmax pass over it, so it has to be caught
        // here.
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(corner.z))
            Host_Error("GL_SplitWarpSurface: corner outside the world in %s", loadmodel->name);
        corners[count++] = corner;
    }
    warp.surface = surface;
    warp.grid = GridSize();
    Vec3 mins, maxs;
    Bounds(corners, count, mins, maxs);
    while (CellCount(mins, maxs, warp.grid) > kMaxWarpPieces) warp.grid *= 2;
    Subdivide(corners, count);
}
