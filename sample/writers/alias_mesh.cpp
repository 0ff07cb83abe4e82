/*
 * Sums triangle normals into vertex normals and finds the box around a set of points. Both
 * functions only read what they are given and return new values.
 */
#include "writers/alias_mesh.h"

#include <algorithm>
#include <cmath>

std::vector<ModelVec> VertexNormals(const std::vector<ModelVec>& p,
                                    const std::vector<std::array<int, 3>>& triangles) {
    std::vector<ModelVec> normals(p.size());
    for (const auto& t : triangles) {
        const ModelVec& a = p[static_cast<std::size_t>(t[0])];
        const ModelVec& b = p[static_cast<std::size_t>(t[1])];
        const ModelVec& c = p[static_cast<std::size_t>(t[2])];
        // With a = (0, 0, 0), b = (0, 1, 0) and c = (1, 0, 0), clockwise seen from above, n is (0,
        // 0, 1).
        const ModelVec u{c.x - a.x, c.y - a.y, c.z - a.z}, v{b.x - a.x, b.y - a.y, b.z - a.z};
        const ModelVec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        for (int k = 0; k < 3; ++k) {
            ModelVec& sum = normals[static_cast<std::size_t>(t[k])];
            sum.x += n.x;
            sum.y += n.y;
            sum.z += n.z;
        }
    }
    for (ModelVec& n : normals) {
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A vertex that no triangle uses, or whose sum cancels out, keeps a zero normal.
        if (length > 0) n = {n.x / length, n.y / length, n.z / length};
    }
    return normals;
}

ModelBounds BoundsOf(const std::vector<ModelVec>& points) {
    if (points.empty()) return {};
    // Starting from zero would stretch the box to the origin.
    ModelBounds b{points[0], points[0]};
    for (const ModelVec& p : points) {
        b.mins = {std::min(b.mins.x, p.x), std::min(b.mins.y, p.y), std::min(b.mins.z, p.z)};
        b.maxs = {std::max(b.maxs.x, p.x), std::max(b.maxs.y, p.y), std::max(b.maxs.z, p.z)};
    }
    return b;
}
