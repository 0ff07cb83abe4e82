/*
 * Builds a fixed set of unit normals by cutting up an icosahedron, and a table of light factors
 * for those normals under a light that turns around the vertical axis. Both are made together on
 * the first call of an accessor and stay unchanged afterwards. A normal's place in the generated
 * list is its index in both tables, so a change in the order of generation renumbers everything.
 */
#include "assets/normals.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// Light strikes from 45 degrees above the horizon; the dark side is softened to 30 per cent,
// so that no vertex goes below 0.7 of the light.
constexpr double kDarkSideWeight = 0.3;
constexpr double kLightElevation = 1.0;  // z of the light direction before it is made unit
constexpr int kFaceCuts = 4;             // each icosahedron edge is cut into four
// Allowed difference per coordinate. Points on a shared edge are computed once for each face and
// may differ in their last bits.
constexpr double kSameNormal = 1e-5;

struct Point {
    double x, y, z;
};

// The weights must add up to kFaceCuts, which keeps the point on the flat face: 4, 0, 0 gives
// corner a itself.
Point Mix(const Point& a, const Point& b, const Point& c, int wa, int wb, int wc) {
    const double d = kFaceCuts;
    return {(wa * a.x + wb * b.x + wc * c.x) / d, (wa * a.y + wb * b.y + wc * c.y) / d,
            (wa * a.z + wb * b.z + wc * c.z) / d};
}

struct normal_tables {
    std::array<Vec3, kNumVertexNormals> normals{};
    float shade[kShadeDotRows][kShadeDotColumns]{};
};

// Pushes the point out to the unit sphere before comparing. Its length is never zero, since no
// face passes through the centre.
void AddUnique(std::vector<Point>& out, const Point& p) {
    const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const Point unit{p.x / length, p.y / length, p.z / length};
    for (const Point& q : out)
        if (std::fabs(q.x - unit.x) < kSameNormal && std::fabs(q.y - unit.y) < kSameNormal &&
            std::fabs(q.z - unit.z) < kSameNormal)
            return;
    out.push_back(unit);
}

// Twenty faces of 15 points each give 300, of which 162 remain once shared corners and edges are
// merged.
std::vector<Point> GeodesicSphere() {
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    const Point corners[12] = {
        {-1, 0, phi}, {0, phi, 1},   {1, 0, phi},  {0, -phi, 1},  {-phi, 1, 0},  {phi, 1, 0},
        {phi, -1, 0}, {-phi, -1, 0}, {0, phi, -1}, {0, -phi, -1}, {-1, 0, -phi}, {1, 0, -phi},
    };
    // Neighbouring corners are 2 apart.
    auto neighbours = [&](int a, int b) {
        const double dx = corners[a].x - corners[b].x, dy = corners[a].y - corners[b].y,
                     dz = corners[a].z - corners[b].z;
        // Compares squared distances; the next nearest corners are about 10.5 apart in that
        // measure, so the tolerance is not critical.
        return std::fabs(dx * dx + dy * dy + dz * dz - 4.0) < 1e-6;
    };
    std::vector<Point> out;
    // Rows from corner a towards the edge b-c; along a row from b's side to c's.
    auto cut_face = [&](int a, int b, int c) {
        for (int wa = kFaceCuts; wa >= 0; --wa)
            for (int wc = 0; wc <= kFaceCuts - wa; ++wc)
                AddUnique(out, Mix(corners[a], corners[b], corners[c], wa, kFaceCuts - wa - wc, wc));
    };
    // This face takes indices 0 to 14, beginning with corner 0.
    cut_face(0, 1, 2);
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b)
            for (int c = b + 1; c < 12; ++c) {
                if (a == 0 && b == 1 && c == 2) continue;
                // Three corners that are all neighbours always form a face, and a < b < c finds
                // each one once.
                if (neighbours(a, b) && neighbours(b, c) && neighbours(a, c)) cut_face(a, b, c);
            }
    return out;
}

normal_tables Build() {
    normal_tables t;
    const std::vector<Point> sphere = GeodesicSphere();
    for (int i = 0; i < kNumVertexNormals && i < static_cast<int>(sphere.size()); ++i) {
        const Point& p = sphere[static_cast<std::size_t>(i)];
        t.normals[static_cast<std::size_t>(i)] = {static_cast<float>(p.x), static_cast<float>(p.y),
                                                  static_cast<float>(p.z)};
    }
    const double to_radians = kDegToRad;
    for (int row = 0; row < kShadeDotRows; ++row) {
        // The minus sign makes the light turn clockwise, seen from above, as the row grows.
        const double a = -kShadeDotStepDegrees * row * to_radians;
        const double length = std::sqrt(1.0 + kLightElevation * kLightElevation);
        const double lx = std::cos(a) / length, ly = std::sin(a) / length, lz = kLightElevation / length;
        for (int column = 0; column < kShadeDotColumns; ++column) {
            // Columns without a normal get the neutral factor 1.
            if (column >= kNumVertexNormals) {
                t.shade[row][column] = 1.0f;
                continue;
            }
            const Point& n = sphere[static_cast<std::size_t>(column)];
            const double d = n.x * lx + n.y * ly + n.z * lz;
            // Straight towards the light gives 2, side-on 1, and straight away 0.7.
            t.shade[row][column] = static_cast<float>(d >= 0 ? 1.0 + d : 1.0 + kDarkSideWeight * d);
        }
    }
    return t;
}

const normal_tables& Tables() {
    static const normal_tables tables = Build();
    return tables;
}

}  // namespace

const Vec3* Alias_VertexNormals() {
    return Tables().normals.data();
}

// Tries every normal for the largest dot product. The direction need not be unit length, as
// scaling does not change the winner; ties go to the lower index.
int Alias_NormalIndex(const Vec3& direction) {
    const Vec3* normals = Alias_VertexNormals();
    int best = 0;
    float best_dot = -2.0f;
    if (direction == Vec3{}) return 0;
    for (int i = 0; i < kNumVertexNormals; ++i) {
        const float d = Dot(normals[i], direction);
        if (d > best_dot) {
            best_dot = d;
            best = i;
        }
    }
    return best;
}

const float* Alias_ShadeDots(int row) {
    // The remainder of a negative row is negative, so it is shifted up and wrapped again: row -1
    // gives the last row.
    const int r = ((row % kShadeDotRows) + kShadeDotRows) % kShadeDotRows;
    return Tables().shade[r];
}
