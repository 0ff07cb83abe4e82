// Lightmaps: light style 0 from the map's point lights, one RGB sample per 16 texture units,
// with shadows traced through the world's tree.
#pragma once

#include "writers/map_faces.h"

#include <array>
#include <cstdint>
#include <vector>

struct MapLightSource {
    std::array<double, 3> origin{};
    double level = 300;  // light at distance 0; it falls off by one per unit
    std::array<double, 3> colour{1, 1, 1};
};

// Light everywhere, so that no corner is black.
inline constexpr int kMapMinLight = 20;
inline constexpr double kMapDefaultLight = 300;

// The light entities (classname starting with "light") with their "origin", "light" and "_color".
std::vector<MapLightSource> MapLight_Sources(const std::vector<MapEntity>& entities);

// Texture mins and extents of a face, as the loader computes them from its vertices.
struct MapFaceExtents {
    std::array<int, 2> mins{}, extents{};
    int width() const { return extents[0] / kLightSampleSize + 1; }
    int height() const { return extents[1] / kLightSampleSize + 1; }
};
MapFaceExtents MapLight_Extents(const MapFace& face);

// Lights one face: width x height RGB samples, row by row, appended to `rgb`.
void MapLight_Face(const MapFace& face, const std::vector<MapLightSource>& lights, const MapTree& world,
                   const MapGrid& world_grid, std::vector<std::uint8_t>& rgb);
