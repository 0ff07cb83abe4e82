// K2 models ("OVP2", version 8: per-frame scale and translation, prebuilt strips and fans)
// and K3 meshes ("OVP3": several surfaces, int16 vertices in 1/64 units, skin files). Both
// loaders keep the mesh in the slot's cache block, position-independent: every reference
// inside it is a byte offset from the block start.
#pragma once

#include "assets/alias_k1.h"
#include "assets/model.h"

#include <cstdint>

inline constexpr std::uint32_t kAliasK2Ident = 'O' | 'V' << 8 | 'P' << 16 | '2' << 24;
inline constexpr std::uint32_t kAliasK3Ident = 'O' | 'V' << 8 | 'P' << 16 | '3' << 24;
inline constexpr int kAliasK2Version = 8;
inline constexpr int kAliasK2HeaderWords = 17;
inline constexpr int kAliasK2SkinNameSize = 64;
inline constexpr int kAliasK2FrameNameSize = 16;
inline constexpr int kAliasK2MaxSkins = 32;
inline constexpr int kAliasK2MaxTriangles = 4096;
inline constexpr int kAliasK2MaxVertices = 2048;
inline constexpr int kAliasK2MaxFrames = 1024;
inline constexpr int kAliasK2BlockExtra = 4164;   // a file's block: its length plus this
inline constexpr int kAliasK2MaxBlock = 4300799;  // largest block accepted
inline constexpr int kAliasK3NameSize = 64;
inline constexpr int kAliasK3MaxSkinFiles = 16;
inline constexpr float kAliasK3VertexUnit = 0.015625f;  // int16 coordinates are 1/64 units

// K2 triangle: vertex and texture-coordinate indices (checked at load).
struct k2triangle_t {
    std::int16_t index_xyz[3];
    std::int16_t index_st[3];
};

// K2 frame; `k2mesh_t::num_xyz` packed vertices follow it (K2_FrameVerts).
struct k2frame_t {
    Vec3 scale;
    Vec3 translate;
    char name[kAliasK2FrameNameSize];  // always terminated
};
static_assert(sizeof(k2frame_t) == 40);

// The K2 mesh at the start of its cache block.
struct k2mesh_t {
    std::int32_t skinwidth, skinheight;
    std::int32_t num_skins, num_xyz, num_st, num_tris, num_glcmds, num_frames;
    std::int32_t framesize;                        // bytes of one frame record with its vertices
    std::int32_t ofs_tris;                         // num_tris k2triangle_t
    std::int32_t ofs_frames;                       // num_frames records of framesize bytes
    std::int32_t ofs_glcmds;                       // num_glcmds words, the last of them 0
    std::int32_t gl_texturenum[kAliasK2MaxSkins];  // 0 where no image was found
};

// The K2 command list (int32 words): a count n (positive: a strip of n vertices, negative: a
// fan of -n, 0: the end), then per vertex s, t (float bits) and a vertex index. The loader
// checks every count and index, and the list always ends with 0.
template <typename T>
T* K2_At(k2mesh_t* mesh, std::int32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(mesh) + offset);
}
template <typename T>
const T* K2_At(const k2mesh_t* mesh, std::int32_t offset) {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(mesh) + offset);
}
inline const k2frame_t* K2_Frame(const k2mesh_t* mesh, int frame) {
    return K2_At<k2frame_t>(mesh, mesh->ofs_frames + frame * mesh->framesize);
}
inline const trivertx_t* K2_FrameVerts(const k2frame_t* frame) {
    return reinterpret_cast<const trivertx_t*>(frame + 1);
}

// K3 frame bounds and placement.
struct k3frame_t {
    Vec3 mins, maxs;
    Vec3 origin;
    float radius;
    char name[16];
};

// K3 tag: a named placement per frame.
struct k3tag_t {
    char name[kAliasK3NameSize];
    Vec3 origin;
    Vec3 axis[3];
};

// K3 surface; its arrays lie in the same block.
struct k3surface_t {
    char name[kAliasK3NameSize];
    std::int32_t flags;
    std::int32_t numframes;  // equals the mesh's
    std::int32_t numskins;   // the mesh's skin-file count (at least 1)
    std::int32_t numverts, numtris;
    char shader[kAliasK3NameSize];  // the file's shader name
    std::int32_t ofs_triangles;     // numtris x 3 int32 vertex indices (checked)
    std::int32_t ofs_texcoords;     // numverts x (s, t) floats
    std::int32_t ofs_skins;         // numskins int32 texture numbers
    std::int32_t ofs_vertices;      // numframes x numverts x (x, y, z) floats
};

// The K3 mesh at the start of its cache block.
struct k3mesh_t {
    char name[kAliasK3NameSize];
    std::int32_t version, flags;
    std::int32_t numframes, numtags, numsurfaces, numskins;
    std::int32_t ofs_frames;    // numframes k3frame_t
    std::int32_t ofs_tags;      // numframes x numtags k3tag_t
    std::int32_t ofs_surfaces;  // numsurfaces k3surface_t
};

template <typename T>
T* K3_At(k3mesh_t* mesh, std::int32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(mesh) + offset);
}
template <typename T>
const T* K3_At(const k3mesh_t* mesh, std::int32_t offset) {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(mesh) + offset);
}

// Textures that the K3 loader gives surfaces without a shader: the particle texture, or the
// detail texture when there is none. The renderer's start-up sets them; unset, both are 0.
struct k3_texture_hooks_t {
    int (*particle_texture)() = nullptr;
    int (*detail_texture)() = nullptr;
};
extern k3_texture_hooks_t k3_texture_hooks;

// Loads a K2 file into `mod` (which is `loadmodel`). A bad file is a HostError naming it; the
// slot then stays unloaded and the hunk is as before.
void Mod_LoadK2Model(modelslot_t* mod, const std::uint8_t* data, int length);
// Loads a K3 file into `mod`, with the skin files "<folder>/<base name>*.skin" found on the
// search path. Does nothing when the slot still has its cache block. Errors as for K2.
void Mod_LoadK3Model(modelslot_t* mod, const std::uint8_t* data, int length);
