// Writes K3 meshes ("OVP3"): the header, frames with their bounds, tags, and surfaces with one
// shader name, triangles, texture coordinates and int16 vertices in 1/64 units with a packed
// normal. Normals come from the triangles (clockwise seen from outside, see
// writers/alias_mesh.h); the packed normal holds the angle from +z in its high byte (0..255
// for 0..180 degrees) and the angle around z in its low byte (0..255 for 0..360 degrees).
#pragma once

#include "writers/alias_mesh.h"
#include "writers/bytes.h"
#include "writers/model_format.h"

#include <array>
#include <string>
#include <vector>

struct K3Surface {
    std::string name;
    std::string shader;  // an image path; empty for none
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::array<float, 2>> texcoords;  // one per vertex, 0..1 across the skin
    std::vector<std::vector<ModelVec>> frames;    // one position per vertex in each frame
    // Written as the shader count. The loader accepts only 1; set another value to make a
    // file it refuses (the surface then carries that many copies of its shader).
    int shader_count = 1;
};

struct K3Tag {
    std::string name;
    std::vector<ModelVec> origins;  // one per frame; the axes are the identity
};

struct K3Model {
    std::string name;
    std::vector<std::string> frame_names;  // one per frame, at most 15 characters kept
    std::vector<K3Surface> surfaces;
    std::vector<K3Tag> tags;
    int version = kK3Version;
    int skin_count = 0;
};

Bytes K3ModelBytes(const K3Model& model);
