// Writes K1 alias models ("OVPO", version 6): the header, single skins and skin groups,
// texture vertices, triangles, single frames and frame groups. Vertex positions are packed
// into bytes over the bounds of every pose of the model; normals come from the triangles
// (clockwise seen from outside, see writers/alias_mesh.h).
#pragma once

#include "writers/alias_mesh.h"
#include "writers/bytes.h"
#include "writers/model_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One skin: a single image, or a group of images shown in turn (group set, with one interval
// per image: the time within the cycle at which the image ends; missing intervals continue in
// steps of 0.1 s).
struct K1Skin {
    std::vector<std::vector<std::uint8_t>> images;  // skin width x height palette indices each
    bool group = false;
    std::vector<float> intervals;
};

struct K1TexVertex {
    bool on_seam = false;
    int s = 0, t = 0;  // skin pixels
};

struct K1Triangle {
    bool faces_front = true;
    std::array<int, 3> vertex{};
};

struct K1Pose {
    std::string name;                 // at most 15 characters are kept
    std::vector<ModelVec> positions;  // one per vertex
};

// One frame: a single pose, or a group of poses (group set, with one interval per pose, as
// for skins).
struct K1Frame {
    std::vector<K1Pose> poses;
    bool group = false;
    std::vector<float> intervals;
};

struct K1Model {
    int skin_width = 0;
    int skin_height = 0;
    std::vector<K1Skin> skins;
    std::vector<K1TexVertex> texcoords;  // one per vertex
    std::vector<K1Triangle> triangles;
    std::vector<K1Frame> frames;
    ModelVec eye{0, 0, 0};
    K1Sync sync = K1Sync::Synchronised;
    std::int32_t flags = 0;    // K1ModelFlag bits
    int version = kK1Version;  // another value makes a file that the loader refuses
};

Bytes K1ModelBytes(const K1Model& model);
// A single frame of one pose.
K1Frame K1SingleFrame(std::string name, std::vector<ModelVec> positions);
