// The directions that a packed vertex's normal index stands for, and the shading table that
// the alias drawing multiplies its light by.
//
// The 162 normals are the corners of a geodesic sphere: each of the 20 faces of the
// icosahedron with corners (0, +-phi, +-1), (+-phi, +-1, 0), (+-1, 0, +-phi) is cut into 16
// triangles and every corner pushed out to unit length. They are numbered as they are met,
// face by face, starting with the face (-1, 0, phi), (0, phi, 1), (1, 0, phi); within a face
// row by row from its first corner. The table begins (-0.525731, 0, 0.850651),
// (-0.442863, 0.238856, 0.864188), (-0.295242, 0, 0.955423).
//
// Shading row r stands for light falling from 45 degrees above the horizon, turned by
// -22.5 x r degrees about z relative to the entity's yaw: L = (cos a, sin a, 1) / sqrt(2) with
// a = -22.5 x r degrees. For normal n and d = n . L the value is 1 + d on the lit side and
// 1 + 0.3 d on the dark side (d < 0), so the table runs from 0.7 to just under 2. Columns 162
// to 255 have no normal and hold 1.
#pragma once

#include "core/mathlib.h"

inline constexpr int kNumVertexNormals = 162;
inline constexpr int kShadeDotRows = 16;
inline constexpr int kShadeDotColumns = 256;
inline constexpr float kShadeDotStepDegrees = 22.5f;

// The 162 unit normals (built on first use).
const Vec3* Alias_VertexNormals();
// The nearest normal's index to a direction; 0 for a zero vector. For tests and tools.
int Alias_NormalIndex(const Vec3& direction);
// Row `row` (taken modulo 16) of the shading table: 256 multipliers, one per normal index.
const float* Alias_ShadeDots(int row);
