/*
 * Computes the light samples of axis-aligned faces from the light entities of a map.
 * MapLight_Sources reads the entities once into plain records; MapLight_Face then takes its sample
 * grid from MapLight_Extents and, for each sample, sums the lights that are in range, in front of
 * the face and not blocked in the world tree.
 */
#include "writers/map_light.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// A surface lit from the side takes half of the light that a surface facing the light takes.
constexpr double kAngleScale = 0.5;
// Samples are taken this far in front of the surface, so that the trace starts in the open.
constexpr double kSampleLift = 1.0;

// The first of duplicate keys wins. The pointer refers into the entity and lives no longer than
// its value there.
const std::string* Key(const MapEntity& entity, const std::string& name) {
    for (const auto& [key, value] : entity.keys)
        if (key == name) return &value;
    return nullptr;
}

// Plain division rounds toward zero, which would be too high for negative coordinates: -1 by 16
// must give -1, and -17 gives -2. The divisor must be positive.
int FloorDiv(int value, int by) {
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}
int CeilDiv(int value, int by) {
    return -FloorDiv(-value, by);
}

int Project(const MapVec& p, const MapVec& axis) {
    return p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2];
}

}  // namespace

std::vector<MapLightSource> MapLight_Sources(const std::vector<MapEntity>& entities) {
    std::vector<MapLightSource> out;
    for (const MapEntity& entity : entities) {
        const std::string* classname = Key(entity, "classname");
        const std::string* origin = Key(entity, "origin");
        if (!classname || classname->compare(0, 5, "light") != 0 || !origin) continue;
        MapLightSource light;
        std::istringstream(*origin) >> light.origin[0] >> light.origin[1] >> light.origin[2];
        // Without the key the level stays at 300. Text that is not a number reads as 0, and such a
        // light reaches no sample.
        if (const std::string* level = Key(entity, "light")) light.level = std::atof(level->c_str());
        if (const std::string* colour = Key(entity, "_color")) {
            std::array<double, 3> c{};
            std::istringstream(*colour) >> c[0] >> c[1] >> c[2];
            const double top = std::max({c[0], c[1], c[2]});
            if (top > 0) {
                // A component above 1 marks the 0 to 255 scale: "255 128 0" becomes 1, 0.5, 0,
                // while "1 0.5 0" is kept. A black colour never gets here and stays white.
                const double scale = top > 1 ? 1 / 255.0 : 1;
                for (int k = 0; k < 3; ++k) light.colour[k] = c[k] * scale;
            }
        }
        out.push_back(light);
    }
    return out;
}

MapFaceExtents MapLight_Extents(const MapFace& face) {
    const MapTexAxes axes = MapFace_TexAxes(face.axis);
    MapFaceExtents out;
    for (int k = 0; k < 2; ++k) {
        const MapVec& axis = k == 0 ? axes.s : axes.t;
        int lo = Project(face.winding[0], axis), hi = lo;
        for (const MapVec& p : face.winding) {
            lo = std::min(lo, Project(p, axis));
            hi = std::max(hi, Project(p, axis));
        }
        // Rounds outward to whole samples: a span of -10 to 70 gives bmin -1 and bmax 5, so mins
        // -16, extents 96 and 7 samples.
        const int bmin = FloorDiv(lo, kLightSampleSize), bmax = CeilDiv(hi, kLightSampleSize);
        out.mins[k] = bmin * kLightSampleSize;
        out.extents[k] = (bmax - bmin) * kLightSampleSize;
    }
    return out;
}

void MapLight_Face(const MapFace& face, const std::vector<MapLightSource>& lights, const MapTree& world,
                   const MapGrid& world_grid, std::vector<std::uint8_t>& rgb) {
    const MapTexAxes axes = MapFace_TexAxes(face.axis);
    const MapFaceExtents extents = MapLight_Extents(face);
    std::array<double, 3> normal{};
    normal[face.axis] = face.back ? -1 : 1;
    // The face's own span on s and t, which the samples are kept inside.
    std::array<double, 2> lo{}, hi{};
    for (int k = 0; k < 2; ++k) {
        const MapVec& axis = k == 0 ? axes.s : axes.t;
        lo[k] = hi[k] = Project(face.winding[0], axis);
        for (const MapVec& p : face.winding) {
            lo[k] = std::min<double>(lo[k], Project(p, axis));
            hi[k] = std::max<double>(hi[k], Project(p, axis));
        }
        // Half the span caps the inset, so on a face narrower than 2 units lo and hi meet in the
        // middle instead of crossing, which std::clamp does not allow.
        const double inset = std::min(1.0, (hi[k] - lo[k]) / 2);
        lo[k] += inset;
        hi[k] -= inset;
    }
    for (int j = 0; j < extents.height(); ++j)
        for (int i = 0; i < extents.width(); ++i) {
            const double s = std::clamp<double>(extents.mins[0] + kLightSampleSize * i, lo[0], hi[0]);
            const double t = std::clamp<double>(extents.mins[1] + kLightSampleSize * j, lo[1], hi[1]);
            std::array<double, 3> point{};
            // Rebuilds the point from its two projections, which holds only while the s and t axes
            // are perpendicular unit axes lying in the face.
            for (int a = 0; a < 3; ++a) point[a] = s * axes.s[a] + t * axes.t[a] + normal[a] * kSampleLift;
            point[face.axis] += face.dist;
            std::array<double, 3> sum = {kMapMinLight, kMapMinLight, kMapMinLight};
            for (const MapLightSource& light : lights) {
                std::array<double, 3> to{};
                double dist2 = 0;
                for (int a = 0; a < 3; ++a) {
                    to[a] = light.origin[a] - point[a];
                    dist2 += to[a] * to[a];
                }
                const double dist = std::sqrt(dist2);
                // The test for zero distance also protects the division below.
                if (dist >= light.level || dist <= 0) continue;
                const double facing = (to[0] * normal[0] + to[1] * normal[1] + to[2] * normal[2]) / dist;
                if (facing <= 0) continue;
                if (MapTree_Blocked(world, world_grid, point, light.origin)) continue;
                // Level 300 at distance 100 adds 200 when faced squarely, and 200 * 0.75 = 150
                // when `facing` is 0.5.
                const double value = (light.level - dist) * ((1 - kAngleScale) + kAngleScale * facing);
                for (int c = 0; c < 3; ++c) sum[c] += value * light.colour[c];
            }
            for (int c = 0; c < 3; ++c)
                rgb.push_back(static_cast<std::uint8_t>(std::clamp(sum[c], 0.0, 255.0)));
        }
}
