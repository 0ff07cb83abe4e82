// A space-partitioning tree over a grid: axis-aligned planes on grid lines split space until
// every leaf cell has one contents value.
#pragma once

#include "writers/map_grid.h"

#include <array>
#include <vector>

struct MapTreeNode {
    int axis = 0;
    int line = 0;                // the plane is x[axis] = grid.lines[axis][line]
    std::array<int, 2> child{};  // 0 the side at or above the plane, 1 below; >= 0 a node, < 0 leaf -1 - c
    MapCell lo{}, hi{};          // the node's cells, [lo, hi) on each axis
    bool splits() const { return line > lo[axis] && line < hi[axis]; }
};

struct MapTreeLeaf {
    MapContents contents = MapContents::Solid;
    MapCell lo{}, hi{};
};

// Nodes are in preorder (every node comes before the nodes below it), node 0 the root. A grid
// of one contents still gets a root node, with both children the one leaf.
struct MapTree {
    std::vector<MapTreeNode> nodes;
    std::vector<MapTreeLeaf> leaves;
    std::vector<int> leaf_of_cell;
};

MapTree MapTree_Build(const MapGrid& grid);

// The contents at a point, walking from the root (a point on a plane goes to child 0).
MapContents MapTree_PointContents(const MapTree& tree, const MapGrid& grid,
                                  const std::array<double, 3>& point);

// True when the segment from p1 to p2 passes through a solid or sky leaf.
bool MapTree_Blocked(const MapTree& tree, const MapGrid& grid, const std::array<double, 3>& p1,
                     const std::array<double, 3>& p2);
