#include "assets/alias_k2k3.h"

#include "assets/image.h"
#include "assets/model_effects.h"
#include "assets/scripts_model.h"
#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/reader.h"
#include "core/strings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

k3_texture_hooks_t k3_texture_hooks;

namespace {

constexpr int kAliasK2TriangleSize = 12;
constexpr int kAliasK2TexCoordSize = 4;
constexpr int kAliasK2FrameHeaderSize = 40;
constexpr int kPackedVertexSize = 4;
constexpr int kAliasK2CommandVertexWords = 3;  // s, t, vertex index
constexpr int kAliasK3SurfaceHeaderSize = 108;
constexpr int kAliasK3FrameSize = 56;
constexpr int kAliasK3TagSize = 112;
constexpr int kAliasK3ShaderSize = 68;
constexpr int kAliasK3TriangleSize = 12;
constexpr int kAliasK3TexCoordSize = 8;
constexpr int kAliasK3VertexSize = 8;

// Lays out a block: each part is placed after the previous one, 4-byte aligned.
struct block_layout {
    std::int64_t size = 0;
    std::int32_t add(std::int64_t bytes) {
        const std::int64_t at = size;
        size += (bytes + 3) & ~std::int64_t{3};
        if (size > INT_MAX / 2) Host_Error("%s is too large to load", loadmodel ? loadmodel->name : "model");
        return static_cast<std::int32_t>(at);
    }
};

// Copies the slot into the cache (the hunk range from `start` on), then frees the hunk.
void MoveToCache(modelslot_t* mod, ModelLoadGuard& guard, const void* start) {
    const int total = Hunk_LowUsed() - guard.mark - kHunkHeaderSize;
    if (mod->cache.data) Cache_Free(&mod->cache);
    guard.done = true;
    if (!Cache_Alloc(&mod->cache, total, mod_loadname)) return;
    std::memcpy(mod->cache.data, start, static_cast<std::size_t>(total));
    Hunk_FreeToLowMark(guard.mark);
}

int K2SkinTexture(const modelslot_t* mod, const std::string& skin) {
    char path[kModelNameSize + 8];
    int texture = GL_TextureFromImageFile(skin.c_str(), true, true);
    if (texture) return texture;
    std::snprintf(path, sizeof path, "%s.pcx", mod->name);
    texture = GL_TextureFromImageFile(path, true, true);
    if (texture) return texture;
    Com_CutExtension(mod->name, path, sizeof path);
    return GL_TextureFromImageFile(path, true, true);
}

// Checks the command list and copies it with a closing 0: every count stays inside the list
// and every vertex index inside the model.
void CopyK2Commands(Reader commands, int num_glcmds, int num_xyz, std::uint32_t* out) {
    int pos = 0;
    while (pos < num_glcmds) {
        const std::int32_t count = commands.i32();
        out[pos++] = static_cast<std::uint32_t>(count);
        if (count == 0) break;
        const std::int64_t vertices = std::abs(static_cast<std::int64_t>(count));
        if (vertices * kAliasK2CommandVertexWords > num_glcmds - pos)
            commands.fail("commands run past their end");
        for (std::int64_t v = 0; v < vertices; ++v) {
            out[pos++] = commands.u32();  // s
            out[pos++] = commands.u32();  // t
            const std::int32_t index = commands.i32();
            if (index < 0 || index >= num_xyz)
                commands.fail(Com_Format("command vertex %d of %d", index, num_xyz));
            out[pos++] = static_cast<std::uint32_t>(index);
        }
    }
    out[pos] = 0;
}

// The K3 skin files of a model, released when the load ends.
struct skin_list {
    char* names[kAliasK3MaxSkinFiles] = {};
    int count = 0;
    ~skin_list() {
        for (int i = 0; i < count; ++i) Z_Free(names[i]);
    }
};

struct k3_surface_file {
    std::string name, shader;
    std::int32_t flags = 0, numframes = 0, numverts = 0, numtris = 0;
    Reader triangles{nullptr, 0, ""}, texcoords{nullptr, 0, ""}, vertices{nullptr, 0, ""};
};

int ParticleTexture() {
    return k3_texture_hooks.particle_texture ? k3_texture_hooks.particle_texture() : 0;
}

int DetailTexture() {
    return k3_texture_hooks.detail_texture ? k3_texture_hooks.detail_texture() : 0;
}

int K3ShaderTexture(const std::string& shader) {
    Con_DevWrite("Loading %s skin...\n", shader.c_str());
    const char* tail = Com_PathTail(shader.c_str());
    int texture = GL_TextureFromImageFile(tail, false, true);
    if (!texture) texture = GL_TextureFromImageFile(shader.c_str(), false, true);
    if (!texture) texture = GL_TextureFromImageFile(Com_Format("progs/%s", tail), false, true);
    if (texture)
        Con_DevWrite("Load texture OK!\n");
    else
        Con_DevWrite("Load texture failed!\n");
    return texture;
}

int K3SkinFileTexture(const std::string& path) {
    const int particle = ParticleTexture();
    int texture = GL_TextureFromImageFile(path.c_str(), false, true);
    if (texture != particle) return texture;
    Con_DevWrite("Loading %s token-skin...\n", path.c_str());
    texture = GL_TextureFromImageFile(path.c_str(), false, true);
    if (texture == particle) texture = GL_TextureFromImageFile(Com_PathTail(path.c_str()), false, true);
    if (texture != particle)
        Con_DevWrite("Load texture OK skindata!\n");
    else
        Con_DevWrite("Load texture failed skindata!\n");
    return texture;
}

// Reads a skin file's "surface,image" lines into skin entry `slot` of the surfaces named.
void ReadK3SkinFile(k3mesh_t* mesh, const char* file_name, int slot) {
    Con_DevWrite("Loading new skin...\n");
    std::uint8_t* data = COM_LoadFile(file_name, LoadKind::Zone);
    if (!data) return;
    const std::string text(reinterpret_cast<const char*>(data),
                           static_cast<std::size_t>(std::max(com_loadsize, 0)));
    Z_Free(data);
    auto* surfaces = K3_At<k3surface_t>(mesh, mesh->ofs_surfaces);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const std::string surface = line.substr(0, comma);
        std::string path = line.substr(comma + 1);
        // Lines end in a carriage return before the line feed when written on the content's
        // own system; a file with plain line feeds keeps the whole path.
        if (!path.empty() && path.back() == '\r') path.pop_back();
        if (path.empty()) continue;
        for (int i = 0; i < mesh->numsurfaces; ++i) {
            if (surface != surfaces[i].name) continue;
            K3_At<std::int32_t>(mesh, surfaces[i].ofs_skins)[slot] = K3SkinFileTexture(path);
            break;
        }
    }
}

void FillName(char* out, std::size_t size, const std::string& text) {
    Com_StrCopyBounded(out, text.c_str(), size);
}

}  // namespace

void Mod_LoadK2Model(modelslot_t* mod, const std::uint8_t* data, int length) {
    Reader file(data, static_cast<std::size_t>(std::max(length, 0)), mod->name);
    ModelLoadGuard guard{mod};

    file.check(file.u32() == kAliasK2Ident, "not a K2 model");
    const std::int32_t version = file.i32();
    if (version != kAliasK2Version)
        Host_Error("%s has wrong version number (%i should be %i)", mod->name, version, kAliasK2Version);
    const std::int64_t block = static_cast<std::int64_t>(length) + kAliasK2BlockExtra;
    if (block < 1 || block > kAliasK2MaxBlock) Host_Error("%s is not a valid model", mod->name);

    std::int32_t h[kAliasK2HeaderWords - 2];
    for (std::int32_t& word : h) word = file.i32();
    const std::int32_t skinwidth = h[0], skinheight = h[1], framesize = h[2], num_skins = h[3],
                       num_xyz = h[4], num_st = h[5], num_tris = h[6], num_glcmds = h[7], num_frames = h[8];
    const std::int32_t ofs_skins = h[9], ofs_st = h[10], ofs_tris = h[11], ofs_frames = h[12],
                       ofs_glcmds = h[13];
    for (std::int32_t offset : {ofs_skins, ofs_st, ofs_tris, ofs_frames, ofs_glcmds})
        if (offset <= 0 || offset >= length) Host_Error("%s is not a valid model", mod->name);
    if (num_tris < 1 || num_tris > kAliasK2MaxTriangles)
        Host_Error("%s has invalid number of triangles: %i", mod->name, num_tris);
    if (num_xyz < 1 || num_xyz > kAliasK2MaxVertices)
        Host_Error("%s has invalid number of vertices: %i", mod->name, num_xyz);
    if (num_frames < 1 || num_frames > kAliasK2MaxFrames)
        Host_Error("%s has invalid number of frames: %i", mod->name, num_frames);
    if (num_skins < 0 || num_skins > kAliasK2MaxSkins)
        Host_Error("%s has invalid number of skins: %i", mod->name, num_skins);
    const int mem_framesize = kAliasK2FrameHeaderSize + kPackedVertexSize * num_xyz;
    if (framesize < mem_framesize)
        file.fail(Com_Format("frame size %d is below %d", framesize, mem_framesize));
    if (num_st < 0) file.fail(Com_Format("%d texture coordinates", num_st));
    if (num_glcmds < 0) file.fail(Com_Format("%d command words", num_glcmds));

    Reader skins = file.sub(ofs_skins, static_cast<std::int64_t>(num_skins) * kAliasK2SkinNameSize);
    file.sub(ofs_st, static_cast<std::int64_t>(num_st) * kAliasK2TexCoordSize);  // must lie inside
    Reader tris = file.sub(ofs_tris, static_cast<std::int64_t>(num_tris) * kAliasK2TriangleSize);
    Reader frames = file.sub(ofs_frames, static_cast<std::int64_t>(num_frames) * framesize);
    Reader commands = file.sub(ofs_glcmds, static_cast<std::int64_t>(num_glcmds) * 4);

    block_layout layout;
    layout.add(sizeof(k2mesh_t));
    const std::int32_t at_tris = layout.add(static_cast<std::int64_t>(num_tris) * sizeof(k2triangle_t));
    const std::int32_t at_frames = layout.add(static_cast<std::int64_t>(num_frames) * mem_framesize);
    const std::int32_t at_glcmds = layout.add((static_cast<std::int64_t>(num_glcmds) + 1) * 4);
    auto* mesh = static_cast<k2mesh_t*>(Hunk_AllocName(static_cast<int>(layout.size), mod_loadname));
    mesh->skinwidth = skinwidth;
    mesh->skinheight = skinheight;
    mesh->num_skins = num_skins;
    mesh->num_xyz = num_xyz;
    mesh->num_st = num_st;
    mesh->num_tris = num_tris;
    mesh->num_frames = num_frames;
    mesh->num_glcmds = num_glcmds + 1;
    mesh->framesize = mem_framesize;
    mesh->ofs_tris = at_tris;
    mesh->ofs_frames = at_frames;
    mesh->ofs_glcmds = at_glcmds;

    for (int i = 0; i < num_skins; ++i)
        mesh->gl_texturenum[i] = K2SkinTexture(mod, skins.text(kAliasK2SkinNameSize));

    auto* triangles = K2_At<k2triangle_t>(mesh, at_tris);
    for (int i = 0; i < num_tris; ++i) {
        for (std::int16_t& v : triangles[i].index_xyz) v = tris.i16();
        for (std::int16_t& v : triangles[i].index_st) v = tris.i16();
        for (int k = 0; k < 3; ++k)
            if (triangles[i].index_xyz[k] < 0 || triangles[i].index_xyz[k] >= num_xyz ||
                triangles[i].index_st[k] < 0 || triangles[i].index_st[k] >= num_st)
                Host_Error("%s has invalid vertex indices", mod->name);
    }

    Vec3 mins{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
              std::numeric_limits<float>::max()};
    Vec3 maxs = -mins;
    for (int f = 0; f < num_frames; ++f) {
        Reader in = frames.sub(static_cast<std::int64_t>(f) * framesize, mem_framesize);
        auto* frame = K2_At<k2frame_t>(mesh, at_frames + f * mem_framesize);
        frame->scale = in.vec3();
        frame->translate = in.vec3();
        FillName(frame->name, sizeof frame->name, in.text(kAliasK2FrameNameSize));
        auto* verts = reinterpret_cast<trivertx_t*>(frame + 1);
        for (int v = 0; v < num_xyz; ++v) {
            const std::uint8_t* p = in.take(kPackedVertexSize);
            verts[v] = {{p[0], p[1], p[2]}, p[3]};
            for (int axis = 0; axis < 3; ++axis) {
                const float position = p[axis] * frame->scale[axis] + frame->translate[axis];
                mins[axis] = std::min(mins[axis], position);
                maxs[axis] = std::max(maxs[axis], position);
            }
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        mod->mins[axis] = std::trunc(mins[axis]);
        mod->maxs[axis] = std::trunc(maxs[axis]);
    }

    CopyK2Commands(commands, num_glcmds, num_xyz, K2_At<std::uint32_t>(mesh, at_glcmds));

    mod->type = ModelType::Alias;
    mod->alias_format = AliasFormat::K2;
    mod->model_flags = 0;
    mod->frame_count = num_frames;
    mod->sync_type = 1;
    Mod_AssignEffects(mod);
    Mod_FinishMscript(mod->name, mod);
    MoveToCache(mod, guard, mesh);
}

void Mod_LoadK3Model(modelslot_t* mod, const std::uint8_t* data, int length) {
    // The skin files: "<folder of the slot name>/<base name>*.skin".
    const char* slash = std::strrchr(mod->name, '/');
    const std::string folder(mod->name, slash ? static_cast<std::size_t>(slash - mod->name + 1) : 0);
    const std::string base = folder + mod_loadname;
    skin_list skin_files;
    skin_files.count =
        Com_ListFiles(Com_Format("%s*.skin", base.c_str()), skin_files.names, kAliasK3MaxSkinFiles, false);
    Con_DevWrite("Found %d skins files...\n", skin_files.count);
    const int numskins = std::max(skin_files.count, 1);
    if (mod->cache.data) return;
    ModelLoadGuard guard{mod};

    Reader file(data, static_cast<std::size_t>(std::max(length, 0)), mod->name);
    file.check(file.u32() == kAliasK3Ident, "not a K3 model");
    const std::int32_t version = file.i32();
    const std::string name = file.text(kAliasK3NameSize);
    const std::int32_t flags = file.i32();
    const std::int32_t numframes = file.i32();
    const std::int32_t numtags = file.i32();
    const std::int32_t numsurfaces = file.i32();
    file.i32();  // the file's skin count: the skin files decide
    const std::int32_t ofs_frames = file.i32();
    const std::int32_t ofs_tags = file.i32();
    const std::int32_t ofs_surfaces = file.i32();
    if (numframes < 1) file.fail(Com_Format("%d frames", numframes));
    if (numtags < 0) file.fail(Com_Format("%d tags", numtags));
    if (numsurfaces < 0) file.fail(Com_Format("%d surfaces", numsurfaces));
    Reader frames = file.sub(ofs_frames, static_cast<std::int64_t>(numframes) * kAliasK3FrameSize);
    Reader tags = file.sub(ofs_tags, static_cast<std::int64_t>(numframes) * numtags * kAliasK3TagSize);

    // Each surface lies inside the file, and its sections inside the surface.
    std::vector<k3_surface_file> surfaces(static_cast<std::size_t>(
        std::min<std::int64_t>(numsurfaces, length / kAliasK3SurfaceHeaderSize + 1)));
    if (static_cast<std::int64_t>(surfaces.size()) < numsurfaces)
        file.fail(Com_Format("%d surfaces", numsurfaces));
    std::int64_t at = ofs_surfaces;
    for (k3_surface_file& s : surfaces) {
        if (at < 0 || at > length - kAliasK3SurfaceHeaderSize) file.fail("surface outside the file");
        Reader head = file.sub(at, kAliasK3SurfaceHeaderSize);
        head.u32();  // its own magic
        s.name = head.text(kAliasK3NameSize);
        s.flags = head.i32();
        s.numframes = head.i32();
        const std::int32_t numshaders = head.i32();
        s.numverts = head.i32();
        s.numtris = head.i32();
        const std::int32_t ofs_tris = head.i32(), ofs_shaders = head.i32(), ofs_st = head.i32(),
                           ofs_xyz = head.i32(), ofs_end = head.i32();
        if (numshaders != 1) Host_Error("Unexpected number of skins (%i) in %s", numshaders, s.name.c_str());
        if (ofs_end < kAliasK3SurfaceHeaderSize || ofs_end > length - at)
            file.fail(Com_Format("surface %s has a bad size", s.name.c_str()));
        if (s.numframes != numframes)
            file.fail(Com_Format("surface %s has %d frames of %d", s.name.c_str(), s.numframes, numframes));
        if (s.numverts < 0 || s.numtris < 0)
            file.fail(Com_Format("surface %s has bad counts", s.name.c_str()));
        const Reader body = file.sub(at, ofs_end);
        Reader shader = body.sub(ofs_shaders, kAliasK3ShaderSize);
        s.shader = shader.text(kAliasK3NameSize);
        s.triangles = body.sub(ofs_tris, static_cast<std::int64_t>(s.numtris) * kAliasK3TriangleSize);
        s.texcoords = body.sub(ofs_st, static_cast<std::int64_t>(s.numverts) * kAliasK3TexCoordSize);
        s.vertices =
            body.sub(ofs_xyz, static_cast<std::int64_t>(s.numverts) * numframes * kAliasK3VertexSize);
        at += ofs_end;
    }

    block_layout layout;
    layout.add(sizeof(k3mesh_t));
    const std::int32_t at_frames = layout.add(static_cast<std::int64_t>(numframes) * sizeof(k3frame_t));
    const std::int32_t at_tags = layout.add(static_cast<std::int64_t>(numframes) * numtags * sizeof(k3tag_t));
    const std::int32_t at_surfaces = layout.add(static_cast<std::int64_t>(numsurfaces) * sizeof(k3surface_t));
    std::vector<k3surface_t> records(surfaces.size());
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        k3surface_t& r = records[i];
        const k3_surface_file& s = surfaces[i];
        r.ofs_triangles = layout.add(static_cast<std::int64_t>(s.numtris) * 3 * 4);
        r.ofs_texcoords = layout.add(static_cast<std::int64_t>(s.numverts) * 2 * 4);
        r.ofs_skins = layout.add(static_cast<std::int64_t>(numskins) * 4);
        r.ofs_vertices = layout.add(static_cast<std::int64_t>(s.numverts) * numframes * 3 * 4);
    }

    // Built apart and moved into the cache at the end, so that nothing the texture loads
    // allocate on the way can move it.
    std::vector<std::uint8_t> storage(static_cast<std::size_t>(layout.size) + 16);
    auto* mesh = reinterpret_cast<k3mesh_t*>(storage.data());
    FillName(mesh->name, sizeof mesh->name, name);
    mesh->version = version;
    mesh->flags = flags;
    mesh->numframes = numframes;
    mesh->numtags = numtags;
    mesh->numsurfaces = numsurfaces;
    mesh->numskins = numskins;
    mesh->ofs_frames = at_frames;
    mesh->ofs_tags = at_tags;
    mesh->ofs_surfaces = at_surfaces;

    auto* frame = K3_At<k3frame_t>(mesh, at_frames);
    for (int f = 0; f < numframes; ++f, ++frame) {
        frame->mins = frames.vec3();
        frame->maxs = frames.vec3();
        frame->origin = frames.vec3();
        frame->radius = frames.f32();
        FillName(frame->name, sizeof frame->name, frames.text(sizeof frame->name));
    }
    auto* tag = K3_At<k3tag_t>(mesh, at_tags);
    for (int t = 0; t < numframes * numtags; ++t, ++tag) {
        FillName(tag->name, sizeof tag->name, tags.text(kAliasK3NameSize));
        tag->origin = tags.vec3();
        for (Vec3& axis : tag->axis) axis = tags.vec3();
    }
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        k3surface_t& r = records[i];
        k3_surface_file& s = surfaces[i];
        FillName(r.name, sizeof r.name, s.name);
        FillName(r.shader, sizeof r.shader, s.shader);
        r.flags = s.flags;
        r.numframes = s.numframes;
        r.numskins = numskins;
        r.numverts = s.numverts;
        r.numtris = s.numtris;
        auto* triangles = K3_At<std::int32_t>(mesh, r.ofs_triangles);
        for (int k = 0; k < s.numtris * 3; ++k) {
            triangles[k] = s.triangles.i32();
            if (triangles[k] < 0 || triangles[k] >= s.numverts)
                s.triangles.fail(
                    Com_Format("surface %s has vertex %d of %d", s.name.c_str(), triangles[k], s.numverts));
        }
        auto* st = K3_At<float>(mesh, r.ofs_texcoords);
        for (int k = 0; k < s.numverts * 2; ++k) st[k] = s.texcoords.f32();
        auto* xyz = K3_At<float>(mesh, r.ofs_vertices);
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(s.numverts) * numframes; ++k) {
            for (int axis = 0; axis < 3; ++axis) *xyz++ = s.vertices.i16() * kAliasK3VertexUnit;
            s.vertices.i16();  // the packed normal: the mesh is drawn unlit
        }
    }

    mod->type = ModelType::K3Mesh;
    mod->k3_version = version;
    mod->frame_count = numframes;
    mod->mins = K3_At<k3frame_t>(mesh, at_frames)->mins;
    mod->maxs = K3_At<k3frame_t>(mesh, at_frames)->maxs;
    Con_DevWrite("Procesing  %d meshes...\n", numsurfaces);
    Mod_AssignEffects(mod);
    Mod_FinishMscript(mod->name, mod);

    for (k3surface_t& r : records) {
        int texture;
        if (r.shader[0]) {
            texture = K3ShaderTexture(r.shader);
        } else {
            texture = ParticleTexture();
            if (!texture) texture = DetailTexture();
        }
        std::fill_n(K3_At<std::int32_t>(mesh, r.ofs_skins), numskins, texture);
    }
    if (!records.empty())
        std::memcpy(K3_At<k3surface_t>(mesh, at_surfaces), records.data(),
                    records.size() * sizeof(k3surface_t));

    // Skin slot 0 takes the default skin file; the other files follow in listing order.
    const std::string default_name = Com_Format("%s_default.skin", base.c_str());
    int default_index = -1;
    for (int i = 0; i < skin_files.count; ++i)
        if (Com_StrCompareNoCase(skin_files.names[i], default_name.c_str()) == 0) {
            default_index = i;
            break;
        }
    int next_slot = default_index >= 0 ? 1 : 0;
    for (int i = 0; i < skin_files.count; ++i) {
        const int slot = i == default_index ? 0 : next_slot++;
        ReadK3SkinFile(mesh, skin_files.names[i], slot);
    }

    guard.done = true;
    if (!Cache_Alloc(&mod->cache, static_cast<int>(layout.size), mod_loadname)) return;
    std::memcpy(mod->cache.data, storage.data(), static_cast<std::size_t>(layout.size));
}
