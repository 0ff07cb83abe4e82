// What the three alias-model writers share: positions in model units and the vertex normals
// worked out from the triangles.
#pragma once

#include <array>
#include <vector>

struct ModelVec {
    float x = 0, y = 0, z = 0;
};

// The normal of every vertex: the sum of the normals of the triangles that use it, each
// weighted by its area, made unit length. Triangles run clockwise seen from outside (the
// side that the renderer draws), so a triangle's outward normal is (c - a) x (b - a).
std::vector<ModelVec> VertexNormals(const std::vector<ModelVec>& positions,
                                    const std::vector<std::array<int, 3>>& triangles);

// Per-axis bounds of a set of points; both are zero for an empty set.
struct ModelBounds {
    ModelVec mins, maxs;
};
ModelBounds BoundsOf(const std::vector<ModelVec>& points);
