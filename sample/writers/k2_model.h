// Writes K2 models ("OVP2", version 8): the 17-word header, skin names, texture coordinates,
// triangles, frames packed with their own scale and translation, and the strip and fan
// commands. Each triangle becomes a strip of three vertices. Normals come from the triangles
// (clockwise seen from outside, see writers/alias_mesh.h).
#pragma once

#include "writers/alias_mesh.h"
#include "writers/bytes.h"
#include "writers/model_format.h"

#include <array>
#include <string>
#include <vector>

struct K2TexCoord {
    int s = 0, t = 0;  // skin pixels
};

struct K2Triangle {
    std::array<int, 3> vertex{};
    std::array<int, 3> texcoord{};
};

struct K2Frame {
    std::string name;                 // at most 15 characters are kept
    std::vector<ModelVec> positions;  // one per vertex
};

struct K2Model {
    int skin_width = 0;
    int skin_height = 0;
    std::vector<std::string> skins;  // image paths, at most 63 characters each
    std::vector<K2TexCoord> texcoords;
    std::vector<K2Triangle> triangles;
    std::vector<K2Frame> frames;
    int version = kK2Version;
};

Bytes K2ModelBytes(const K2Model& model);
