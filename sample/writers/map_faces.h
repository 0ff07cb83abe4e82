// The faces of a model: the parts of its tree's planes where solid meets open space, or where
// a liquid or sky meets another contents, each on the node whose plane it lies on.
#pragma once

#include "writers/map_tree.h"

#include <array>
#include <map>
#include <string>
#include <vector>

// The largest side of a face, so that its lightmap stays small.
inline constexpr int kMaxFaceSize = 1024;

struct MapFace {
    int axis = 0;  // the plane is x[axis] = dist
    int dist = 0;
    bool back = false;                // the face looks toward -axis (against the plane's normal)
    int node = 0;                     // the tree node whose plane holds it
    int texture = 0;                  // index into the source's textures
    std::array<int, 2> min{}, max{};  // the rectangle on axes (axis + 1) % 3 and (axis + 2) % 3
    std::vector<int> leaves;          // the tree leaves it looks into
    std::vector<MapVec> winding;      // clockwise seen from the side it looks into
};

// Unit texture axes of a face on a plane of `axis`: floors run s along x and t along -y,
// walls run t downward. Offsets are 0.
struct MapTexAxes {
    MapVec s{}, t{};
};
MapTexAxes MapFace_TexAxes(int axis);

// The faces, node by node in node order. `textures` maps names to indexes (an unknown name
// throws).
std::vector<MapFace> MapFaces_Build(const MapBoxCells& cells, const MapTree& tree,
                                    const std::vector<MapBox>& boxes,
                                    const std::map<std::string, int>& textures);

// Fills the windings: the four corners, and on lightmapped faces every corner of another face
// that lies inside an edge, so that neighbouring faces share their vertices and leave no cracks.
// `warped` tells which texture indexes are sky or liquid.
void MapFaces_Wind(std::vector<MapFace>& faces, const std::vector<bool>& warped);
