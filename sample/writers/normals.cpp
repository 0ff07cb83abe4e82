/*
 * Builds the table of packed normals by cutting up an icosahedron, and finds the entry closest to
 * a direction. The order of the entries matters as much as their values, since an index stands for
 * a normal.
 */
#include "writers/normals.h"

#include <cmath>
#include <vector>

namespace {

using Corner = std::array<double, 3>;

std::array<NormalVector, 162> BuildNormals() {
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    // The corners, listed so that the first face is (-1, 0, φ), (0, φ, 1), (1, 0, φ).
    const std::vector<Corner> corners = {
        {-1, 0, phi}, {0, phi, 1},   {1, 0, phi},  {0, -phi, 1},  {-phi, 1, 0},  {phi, 1, 0},
        {phi, -1, 0}, {-phi, -1, 0}, {0, phi, -1}, {0, -phi, -1}, {-1, 0, -phi}, {1, 0, -phi},
    };
    auto distance2 = [](const Corner& a, const Corner& b) {
        double d = 0;
        for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
        return d;
    };
    // Corners joined by an edge are 2 apart, so their squared distance is 4. Three mutual
    // neighbours form one of the 20 faces.
    auto adjacent = [&](int a, int b) { return std::abs(distance2(corners[a], corners[b]) - 4.0) < 1e-6; };

    std::array<NormalVector, 162> table{};
    int count = 0;
    auto add = [&](const Corner& p) {
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const NormalVector n = {static_cast<float>(p[0] / length), static_cast<float>(p[1] / length),
                                static_cast<float>(p[2] / length)};
        // Faces share corners and edge points: 20 faces of 15 points offer 300, of which 12 + 90 +
        // 60 = 162 differ. Dropping repeats keeps count within the table.
        for (int i = 0; i < count; ++i)
            if (std::abs(table[i][0] - n[0]) < 1e-5f && std::abs(table[i][1] - n[1]) < 1e-5f &&
                std::abs(table[i][2] - n[2]) < 1e-5f)
                return;
        table[count++] = n;
    };
    // The faces in the order of their corners; each face's points run from its first corner,
    // across to the other two, row by row.
    auto face = [&](int a, int b, int c) {
        // The weights i, j and k add up to 4: first corner a alone, then 3/4 a + 1/4 b, then 3/4 a
        // + 1/4 c.
        for (int i = 4; i >= 0; --i) {
            for (int k = 0; k <= 4 - i; ++k) {
                const int j = 4 - i - k;
                Corner p;
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] = (i * corners[a][axis] + j * corners[b][axis] + k * corners[c][axis]) / 4.0;
                add(p);
            }
        }
    };
    const int n = static_cast<int>(corners.size());
    face(0, 1, 2);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c)
                if (adjacent(a, b) && adjacent(b, c) && adjacent(a, c) && !(a == 0 && b == 1 && c == 2))
                    face(a, b, c);
    return table;
}

}  // namespace

const std::array<NormalVector, 162>& AliasNormals() {
    static const std::array<NormalVector, 162> table = BuildNormals();
    return table;
}

int AliasNormalIndex(float x, float y, float z) {
    const auto& table = AliasNormals();
    int best = 0;
    // The largest dot product means the smallest angle, whatever the input's length. Starting at
    // -2 lets entry 0 win when all products are zero.
    float best_dot = -2.0f;
    for (int i = 0; i < 162; ++i) {
        const float dot = table[i][0] * x + table[i][1] * y + table[i][2] * z;
        if (dot > best_dot) {
            best_dot = dot;
            best = i;
        }
    }
    return best;
}
