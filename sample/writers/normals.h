// The 162 unit vectors that the normal index of a packed vertex stands for: the corners of a
// geodesic sphere made by cutting each face of the icosahedron with corners (0, ±φ, ±1),
// (±φ, ±1, 0), (±1, 0, ±φ) into 16 and pushing every point out to unit length.
#pragma once

#include <array>

using NormalVector = std::array<float, 3>;

// The table, built once. It begins (-0.525731, 0, 0.850651), (-0.442863, 0.238856, 0.864188),
// (-0.295242, 0, 0.955423), (-0.309017, 0.5, 0.809017).
const std::array<NormalVector, 162>& AliasNormals();
// The index of the table entry nearest to the direction (x, y, z); 0 for a zero vector.
int AliasNormalIndex(float x, float y, float z);
