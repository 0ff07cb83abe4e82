// The cells between the faces of the boxes: every box face lies on a grid line, so each cell
// has one contents value. The tree, faces and clip hulls are all built from grids.
#pragma once

#include "writers/map.h"

#include <array>
#include <cstdint>
#include <vector>

using MapCell = std::array<int, 3>;

struct MapGrid {
    std::array<std::vector<int>, 3> lines;  // sorted, unique coordinates of the cell walls
    MapCell cells{};                        // cells per axis: lines - 1
    std::vector<MapContents> contents;      // per cell, x fastest

    int index(const MapCell& c) const { return (c[2] * cells[1] + c[1]) * cells[0] + c[0]; }
    MapContents at(const MapCell& c) const { return contents[index(c)]; }
    int count() const { return cells[0] * cells[1] * cells[2]; }
};

// A grid of the world or of a brush model, with the boxes that gave the cells their contents.
struct MapBoxCells {
    MapGrid grid;
    std::vector<int> owner;  // the box that decided the contents; -1 outside every box
    std::vector<int> room;   // the last room box (contents Empty) holding the cell; -1 none
};

// Space a little beyond the boxes, so that the outermost cells have the outside contents.
inline constexpr int kMapGridMargin = 32;

// The world: solid outside every box. A brush model: empty outside its boxes.
MapBoxCells MapGrid_FromBoxes(const std::vector<MapBox>& boxes, MapContents outside);

// The clip hull of `points` for a box: a cell is solid when the box around a point of it
// overlaps a solid or sky cell of `points` (or, with `outside_solid`, leaves that grid).
MapGrid MapGrid_ForHull(const MapGrid& points, const MapHullBox& hull, bool outside_solid);

// Counts of one kind of cell over ranges of a grid, from a table of prefix sums.
class MapCellCounts {
public:
    MapCellCounts(const MapGrid& grid, MapContents kind);
    // Cells of the kind in [lo, hi) on every axis.
    int count(const MapCell& lo, const MapCell& hi) const;

private:
    int at(int x, int y, int z) const { return sums_[(z * (size_[1]) + y) * size_[0] + x]; }
    MapCell size_{};
    std::vector<int> sums_;
};
