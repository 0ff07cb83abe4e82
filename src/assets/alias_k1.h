// K1 alias models ("OVPO", version 6): byte-packed vertex poses, 8-bit skins with optional
// skin and frame groups. The loader uploads the skins (or takes image files in their place),
// turns the triangle list into strips and fans, stores every pose in the strips' vertex
// order and keeps the mesh in the slot's cache block. The mesh is position-independent:
// every reference inside it is a byte offset from the mesh header, so the cache may move it.
#pragma once

#include "assets/model.h"
#include "core/reader.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kAliasK1Ident = 'O' | 'V' << 8 | 'P' << 16 | 'O' << 24;
inline constexpr int kAliasK1Version = 6;
inline constexpr int kAliasMaxSkins = 1024;
inline constexpr int kAliasSkinAnimSlots = 4;     // animation slots of one skin (group images)
inline constexpr int kAliasMaxSkinHeight = 1024;  // exclusive limits
inline constexpr int kAliasMaxVerts = 4096;
inline constexpr int kAliasMaxTris = 8192;
inline constexpr int kAliasMaxFrames = 2048;
inline constexpr int kAliasMaxPoses = 2048;  // poses of all frames and frame groups together
inline constexpr int kAliasFrameNameSize = 16;
inline constexpr float kAliasSizeFactor = 0.0909090909f;  // the file's size value to the mesh's
inline constexpr int kFullbrightFirstIndex = 224;         // palette indices 224..255 glow

enum class AliasSkinType : std::int32_t { Single = 0, Group = 1 };
enum class AliasFrameType : std::int32_t { Single = 0, Group = 1 };  // any non-zero is a group

// A packed vertex: position in 0..255 per axis (times the scale, plus the scale origin) and
// an index into the vertex normals (assets/normals.h).
struct trivertx_t {
    std::uint8_t v[3];
    std::uint8_t lightnormalindex;
};
static_assert(sizeof(trivertx_t) == 4);

// One frame: a single pose, or a group of `numposes` poses shown in turn.
struct aliasframedesc_t {
    std::int32_t firstpose;
    std::int32_t numposes;
    float interval;  // a group's first interval
    trivertx_t bboxmin, bboxmax;
    char name[kAliasFrameNameSize];  // always terminated (a 16-character name is cut to 15)
};

// The mesh header; `numframes` frame descriptors follow it directly (Alias_Frames).
struct aliasmesh_t {
    std::int32_t external_skin;  // 1 when the last single skin handled came from an image file
    Vec3 scale;
    Vec3 scale_origin;
    float boundingradius;
    Vec3 eyeposition;
    std::int32_t numskins, skinwidth, skinheight, numverts, numtris, numframes;
    float size;
    std::int32_t numposes;   // vertex poses over all frames
    std::int32_t poseverts;  // length of the drawing commands' vertex order
    std::int32_t posedata;   // offset: numposes x poseverts trivertx_t, each pose in vertex order
    std::int32_t commands;   // offset: the command list (below)
    std::int32_t gl_texturenum[kAliasMaxSkins][kAliasSkinAnimSlots];
    std::int32_t fb_texturenum[kAliasMaxSkins][kAliasSkinAnimSlots];  // 0: no fullbright layer
    std::int32_t texels[kAliasMaxSkins];  // offset of each skin's 8-bit pixels, 0 when none
};

// The command list: a word n (positive: a strip of n vertices, negative: a fan of -n, 0: the
// end), then n pairs of floats s, t. The k-th vertex of the whole list is entry k of every
// pose, in the pose data.
inline aliasframedesc_t* Alias_Frames(aliasmesh_t* mesh) {
    return reinterpret_cast<aliasframedesc_t*>(mesh + 1);
}
inline const aliasframedesc_t* Alias_Frames(const aliasmesh_t* mesh) {
    return reinterpret_cast<const aliasframedesc_t*>(mesh + 1);
}
// The bytes at `offset` from the mesh header.
template <typename T>
T* Alias_At(aliasmesh_t* mesh, std::int32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(mesh) + offset);
}
template <typename T>
const T* Alias_At(const aliasmesh_t* mesh, std::int32_t offset) {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(mesh) + offset);
}
inline std::size_t Alias_HeaderSize(int numframes) {
    return sizeof(aliasmesh_t) + sizeof(aliasframedesc_t) * static_cast<std::size_t>(numframes);
}

// Loads a K1 file into `mod` (which is `loadmodel`), writing hunk blocks named mod_loadname.
// A bad file is a HostError that names it; the slot then stays unloaded and the hunk is as before.
void Mod_LoadAliasModel(modelslot_t* mod, const std::uint8_t* data, int length);

// The steps of the loader, over the file at the reader's cursor. They work on the load in
// progress (Mod_LoadAliasModel sets it up) and leave the cursor after what they read.
void Mod_ReadAliasSkins(aliasmesh_t* mesh, int numskins, Reader& file);
// The variant used when the first skin is a group: no hunk copies, no fullbright masks.
void Mod_ReadAliasSkinsGrouped(aliasmesh_t* mesh, int numskins, Reader& file);
void Mod_ReadAliasPose(aliasmesh_t* mesh, aliasframedesc_t& frame, Reader& file);
void Mod_ReadAliasPoseGroup(aliasmesh_t* mesh, aliasframedesc_t& frame, Reader& file);

// Replaces the 4-connected region of the top-left pixel's colour by the colour around it, so
// that the unused background of a skin does not bleed into filtered texels.
void Mod_FillSkinBackground(std::uint8_t* pixels, int width, int height);

// Turns the triangles of the load in progress into strips and fans and writes the command list
// and the reordered poses onto the hunk (mesh->commands, mesh->posedata, mesh->poseverts).
void Mod_BuildAliasCommands(modelslot_t* mod, aliasmesh_t* mesh);
