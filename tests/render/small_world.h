// A world of one node built in memory: its plane splits space into two open leaves, and one
// surface (64 x 64 units, a 5 x 5 lightmap of one style) lies on the plane. Enough for the
// fragment, light-marking, sampling and lightmap code, which walk these records only.
#pragma once

#include "assets/model.h"
#include "client/client.h"

#include <cstdint>
#include <cstring>

struct SmallWorld {
    static constexpr int kSide = 5;  // lightmap texels on each side
    modelslot_t model{};
    mplane_t plane{};
    mnode_t node{};
    mleaf_t leafs[3]{};  // leaf 0 is the outside
    msurface_t surface{};
    msurface_t* marks[1] = {&surface};
    mtexinfo_t texinfo{};
    texture_t texture{};
    std::uint8_t samples[kSide * kSide * 3]{};

    // `axis` 0: the plane x = 0 with the surface spanning y and z 0..64 (a wall facing +x);
    // axis 2: the plane z = 0 with the surface spanning x and y 0..64 (a floor).
    explicit SmallWorld(int axis = 0) {
        plane.normal[axis] = 1;
        plane.type = static_cast<unsigned char>(axis);
        const int s_axis = axis == 0 ? 1 : 0;
        const int t_axis = axis == 0 ? 2 : 1;
        texinfo.vecs[0][s_axis] = 1;
        texinfo.vecs[1][t_axis] = 1;
        texinfo.texture = &texture;
        texture.width = texture.height = 64;
        surface.plane = &plane;
        surface.texinfo = &texinfo;
        surface.extents[0] = surface.extents[1] = 64;
        surface.styles[0] = 0;
        for (int i = 1; i < kMaxLightStyles; ++i) surface.styles[i] = 255;
        surface.samples = samples;

        node.contents = 0;
        node.plane = &plane;
        node.children[0] = reinterpret_cast<mnode_t*>(&leafs[1]);
        node.children[1] = reinterpret_cast<mnode_t*>(&leafs[2]);
        node.numsurfaces = 1;
        for (int i = 0; i < 3; ++i) node.minmaxs[i] = -4096, node.minmaxs[3 + i] = 4096;
        leafs[0].contents = CONTENTS_SOLID;
        for (int i = 1; i <= 2; ++i) {
            leafs[i].contents = CONTENTS_EMPTY;
            leafs[i].parent = &node;
            leafs[i].firstmarksurface = marks;
            leafs[i].nummarksurfaces = 1;
            std::memcpy(leafs[i].minmaxs, node.minmaxs, sizeof node.minmaxs);
        }

        model.type = ModelType::Brush;
        model.nodes = &node;
        model.numnodes = 1;
        model.leafs = leafs;
        model.numleafs = 2;
        model.surfaces = &surface;
        model.numsurfaces = 1;
        model.nummodelsurfaces = 1;
        model.lightdata = samples;
        model.lightdata_size = sizeof samples;
    }

    void FillSamples(std::uint8_t value) { std::memset(samples, value, sizeof samples); }
};

// Puts the client's fragment pool on its free list.
inline void SmallWorld_FreeFragments(int count = MAX_ENTFRAGS) {
    cl.free_efrags = &cl_entfrags[0];
    for (int i = 0; i < count; ++i) cl_entfrags[i].entitynext = i + 1 < count ? &cl_entfrags[i + 1] : nullptr;
}
