/*
 * Turns K2 and K3 model files into mesh blocks whose inner references are byte offsets, so a
 * finished block can be moved as a whole. Both loaders first cut the file into bounded readers and
 * check the counts. They then size the block with `block_layout`, fill it, look up the textures
 * and finally hand the block to the model's cache. K2 builds its mesh on the hunk, while K3 builds
 * it in a temporary vector and copies it over. K3 surface records live outside the block until
 * `LoadK3Skins` copies them in, and that copy must come before any skin file is read.
 */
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

// Both pointers start out null, and the two wrappers below then give texture 0 instead of calling
// them.
k3_texture_hooks_t k3_texture_hooks;

namespace {

// Sizes of records as they lie in the file. They are kept apart from `sizeof` of the mesh types
// because some records grow when loaded: a K3 vertex takes 8 bytes here and three floats in the
// mesh.
constexpr int kAliasK2TriangleSize = 12;
constexpr int kAliasK2TexCoordSize = 4;
constexpr int kAliasK2FrameHeaderSize = 40;
constexpr int kPackedVertexSize = 4;
constexpr int kAliasK2CommandVertexWords = 3;  // s, t, vertex index
// A magic word, a 64-byte name and ten int32 fields: 4 + 64 + 40 = 108.
constexpr int kAliasK3SurfaceHeaderSize = 108;
constexpr int kAliasK3FrameSize = 56;
constexpr int kAliasK3TagSize = 112;
// A 64-byte name and four more bytes, which the loader does not read.
constexpr int kAliasK3ShaderSize = 68;
constexpr int kAliasK3TriangleSize = 12;
constexpr int kAliasK3TexCoordSize = 8;
constexpr int kAliasK3VertexSize = 8;

// Lays out a block: each part is placed after the previous one, 4-byte aligned.
struct block_layout {
    std::int64_t size = 0;
    std::int32_t add(std::int64_t bytes) {
        // The sum is kept in 64 bits and checked after each part, so the offset returned by the
        // next call still fits an int32. Adding 10 bytes to an empty layout returns 0 and leaves
        // the size at 12, which is where the next part starts.
        const std::int64_t at = size;
        size += (bytes + 3) & ~std::int64_t{3};
        if (size > INT_MAX / 2) Host_Error("%s is too large to load", loadmodel ? loadmodel->name : "model");
        return static_cast<std::int32_t>(at);
    }
};

// Tries the name stored in the file, then the model's name with ".pcx" added, then the model's
// name without its extension. The first nonzero texture wins, and the result of the last try is
// returned even when it is 0.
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
    // `out` needs room for num_glcmds + 1 words, since the closing 0 may land just after a list
    // that fills its whole count. The reader is a copy, so the caller's read position stays where
    // it was.
    int pos = 0;
    while (pos < num_glcmds) {
        const std::int32_t count = commands.i32();
        out[pos++] = static_cast<std::uint32_t>(count);
        if (count == 0) break;
        // Widened before the sign is dropped, because the absolute value of the lowest int32 does
        // not fit an int32.
        const std::int64_t vertices = std::abs(static_cast<std::int64_t>(count));
        // `pos` already stands past the count word. With 11 words and a first count of -3, nine
        // words are needed and ten are left, so the fan is accepted and the next count is read at
        // word 10.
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
    // After an early 0 this writes a second one behind it; after a list without an end mark it
    // supplies the only one.
    out[pos] = 0;
}

// The K3 skin files of a model, released when the load ends.
struct skin_list {
    char* names[kAliasK3MaxSkinFiles] = {};
    int count = 0;
    // Frees just the first `count` names, so `count` has to match what the file listing stored. As
    // a destructor it also covers the early return of `Mod_LoadK3Model`.
    ~skin_list() {
        for (int i = 0; i < count; ++i) Z_Free(names[i]);
    }
};

// One surface as read from its header, with readers set on its sections. The sections are only
// consumed later by `FillK3Mesh`, so the file data must stay in place until then. The readers
// start empty so that the vector can create the records before the sections are known.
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

// Looks for the bare file name first, then the full shader path, then the bare name under
// "progs/". Returns 0 when the third try fails too.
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

// A result that differs from the particle texture's number is returned at once. An equal one leads
// to a second try with the same path and then one with the bare file name. With no hook set that
// number is 0, so the further tries run when the image loader returns 0.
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
    // A skin file that cannot be loaded leaves its slot with the shader textures that
    // `LoadK3Skins` put there.
    if (!data) return;
    // The size comes from a global that belongs to the latest file load, so the text is copied out
    // before the texture lookups below load other files.
    const std::string text(reinterpret_cast<const char*>(data),
                           static_cast<std::size_t>(std::max(com_loadsize, 0)));
    Z_Free(data);
    // Names and offsets are read from the records inside the block, so these must have been copied
    // there before the call.
    auto* surfaces = K3_At<k3surface_t>(mesh, mesh->ofs_surfaces);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Steps past the line feed. For a last line without one, `end` is the text size, so
        // `start` ends up one beyond it and the loop stops.
        start = end + 1;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const std::string surface = line.substr(0, comma);
        std::string path = line.substr(comma + 1);
        // Lines end in a carriage return before the line feed when written on the content's
        // own system; a file with plain line feeds keeps the whole path.
        if (!path.empty() && path.back() == '\r') path.pop_back();
        // A line such as "head," names no image, and the surface keeps the texture it already has.
        if (path.empty()) continue;
        for (int i = 0; i < mesh->numsurfaces; ++i) {
            // The match is exact, including case, and only the first surface of that name is
            // changed. If two lines name the same surface, the later one overwrites the earlier.
            if (surface != surfaces[i].name) continue;
            K3_At<std::int32_t>(mesh, surfaces[i].ofs_skins)[slot] = K3SkinFileTexture(path);
            break;
        }
    }
}

void FillName(char* out, std::size_t size, const std::string& text) {
    Com_StrCopyBounded(out, text.c_str(), size);
}

// The header of a K2 file, checked against the file.
struct k2_header {
    std::int32_t skinwidth, skinheight, framesize, num_skins, num_xyz, num_st, num_tris, num_glcmds,
        num_frames;
    std::int32_t ofs_skins, ofs_st, ofs_tris, ofs_frames, ofs_glcmds;
    int mem_framesize;  // a frame as kept: its header and the packed vertices, nothing after them
};

// Reads the 17 header words and rejects counts and offsets that the later steps could not handle.
// It does not check that whole sections fit: `Mod_LoadK2Model` does that by cutting a sub-reader
// for each. The mesh block is allocated only after both checks.
k2_header ReadK2Header(Reader& file, const modelslot_t* mod) {
    const auto length = static_cast<std::int64_t>(file.size());
    file.check(file.u32() == kAliasK2Ident, "not a K2 model");
    const std::int32_t version = file.i32();
    if (version != kAliasK2Version)
        Host_Error("%s has wrong version number (%i should be %i)", mod->name, version, kAliasK2Version);
    // The limit applies to the file length plus a fixed extra, so the longest file accepted has
    // 4300799 - 4164 = 4296635 bytes.
    const std::int64_t block = length + kAliasK2BlockExtra;
    if (block < 1 || block > kAliasK2MaxBlock) Host_Error("%s is not a valid model", mod->name);

    k2_header h;
    // The list follows the order of the words in the file, so reordering it would put values into
    // the wrong fields.
    for (std::int32_t* word :
         {&h.skinwidth, &h.skinheight, &h.framesize, &h.num_skins, &h.num_xyz, &h.num_st, &h.num_tris,
          &h.num_glcmds, &h.num_frames, &h.ofs_skins, &h.ofs_st, &h.ofs_tris, &h.ofs_frames, &h.ofs_glcmds})
        *word = file.i32();
    file.i32();  // the end of the file, which its length already gives
    // Applies to every section, even an empty one: a model with no skins still needs a skin offset
    // between 1 and the file length minus 1.
    for (std::int32_t offset : {h.ofs_skins, h.ofs_st, h.ofs_tris, h.ofs_frames, h.ofs_glcmds})
        if (offset <= 0 || offset >= length) Host_Error("%s is not a valid model", mod->name);
    if (h.num_tris < 1 || h.num_tris > kAliasK2MaxTriangles)
        Host_Error("%s has invalid number of triangles: %i", mod->name, h.num_tris);
    if (h.num_xyz < 1 || h.num_xyz > kAliasK2MaxVertices)
        Host_Error("%s has invalid number of vertices: %i", mod->name, h.num_xyz);
    if (h.num_frames < 1 || h.num_frames > kAliasK2MaxFrames)
        Host_Error("%s has invalid number of frames: %i", mod->name, h.num_frames);
    // The upper limit is also the size of `gl_texturenum`, which `Mod_LoadK2Model` fills with one
    // entry per skin.
    if (h.num_skins < 0 || h.num_skins > kAliasK2MaxSkins)
        Host_Error("%s has invalid number of skins: %i", mod->name, h.num_skins);
    // With 100 vertices a kept frame takes 40 + 4 * 100 = 440 bytes. The vertex count has been
    // limited above, so the product stays small.
    h.mem_framesize = kAliasK2FrameHeaderSize + kPackedVertexSize * h.num_xyz;
    // The file may use longer frames than needed, and the surplus is skipped on reading. Shorter
    // or negative sizes are refused, because the vertices would then run into the next frame.
    if (h.framesize < h.mem_framesize)
        file.fail(Com_Format("frame size %d is below %d", h.framesize, h.mem_framesize));
    if (h.num_st < 0) file.fail(Com_Format("%d texture coordinates", h.num_st));
    if (h.num_glcmds < 0) file.fail(Com_Format("%d command words", h.num_glcmds));
    return h;
}

void ReadK2Triangles(Reader& tris, const k2_header& h, k2triangle_t* triangles, const modelslot_t* mod) {
    for (int i = 0; i < h.num_tris; ++i) {
        for (std::int16_t& v : triangles[i].index_xyz) v = tris.i16();
        for (std::int16_t& v : triangles[i].index_st) v = tris.i16();
        // Since indices start at 0 and a model has at least one triangle, a file with no texture
        // coordinates is refused here.
        for (int k = 0; k < 3; ++k)
            if (triangles[i].index_xyz[k] < 0 || triangles[i].index_xyz[k] >= h.num_xyz ||
                triangles[i].index_st[k] < 0 || triangles[i].index_st[k] >= h.num_st)
                Host_Error("%s has invalid vertex indices", mod->name);
    }
}

// Copies the frames into the mesh; the slot's bounds are those of every vertex of every frame,
// truncated to whole units.
void ReadK2Frames(const Reader& frames, const k2_header& h, k2mesh_t* mesh, std::int32_t at_frames,
                  modelslot_t* mod) {
    // Starting from the opposite extremes lets the first vertex set both bounds. The header check
    // guarantees at least one frame and one vertex, so these start values do not reach the slot.
    Vec3 mins{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
              std::numeric_limits<float>::max()};
    Vec3 maxs = -mins;
    for (int f = 0; f < h.num_frames; ++f) {
        // Source and target use different strides. With a file frame size of 448 and 100 vertices,
        // frame 2 is read at 896 and written at 880 from the start of the frames.
        Reader in = frames.sub(static_cast<std::int64_t>(f) * h.framesize, h.mem_framesize);
        auto* frame = K2_At<k2frame_t>(mesh, at_frames + f * h.mem_framesize);
        frame->scale = in.vec3();
        frame->translate = in.vec3();
        FillName(frame->name, sizeof frame->name, in.text(kAliasK2FrameNameSize));
        // The vertices start right behind the 40-byte frame struct, where `K2_FrameVerts` looks
        // for them.
        auto* verts = reinterpret_cast<trivertx_t*>(frame + 1);
        for (int v = 0; v < h.num_xyz; ++v) {
            const std::uint8_t* p = in.take(kPackedVertexSize);
            verts[v] = {{p[0], p[1], p[2]}, p[3]};
            for (int axis = 0; axis < 3; ++axis) {
                // Unpacks the byte only to measure it, while the mesh keeps the packed form. A
                // byte of 200 with scale 0.25 and translation -20 gives 30.
                const float position = p[axis] * frame->scale[axis] + frame->translate[axis];
                mins[axis] = std::min(mins[axis], position);
                maxs[axis] = std::max(maxs[axis], position);
            }
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        // Truncation goes toward zero, so -15.7 becomes -15 and 16.3 becomes 16. The box can thus
        // be less than one unit tighter than the vertices on a side.
        mod->mins[axis] = std::trunc(mins[axis]);
        mod->maxs[axis] = std::trunc(maxs[axis]);
    }
}

// The header fields of a K3 file that the mesh keeps.
struct k3_header {
    std::int32_t version, flags, numframes, numtags, numsurfaces, ofs_frames, ofs_tags, ofs_surfaces;
    std::string name;
};

k3_header ReadK3Header(Reader& file) {
    k3_header h;
    file.check(file.u32() == kAliasK3Ident, "not a K3 model");
    h.version = file.i32();
    h.name = file.text(kAliasK3NameSize);
    h.flags = file.i32();
    h.numframes = file.i32();
    h.numtags = file.i32();
    h.numsurfaces = file.i32();
    file.i32();  // the file's skin count: the skin files decide
    h.ofs_frames = file.i32();
    h.ofs_tags = file.i32();
    h.ofs_surfaces = file.i32();
    // One frame is the minimum because the loader takes the slot's bounds from the first frame.
    // Having no tags or no surfaces is accepted.
    if (h.numframes < 1) file.fail(Com_Format("%d frames", h.numframes));
    if (h.numtags < 0) file.fail(Com_Format("%d tags", h.numtags));
    if (h.numsurfaces < 0) file.fail(Com_Format("%d surfaces", h.numsurfaces));
    return h;
}

// Each surface lies inside the file, and its sections inside the surface.
std::vector<k3_surface_file> ReadK3Surfaces(const Reader& file, const k3_header& header) {
    const auto length = static_cast<std::int64_t>(file.size());
    // Limits the allocation by what the file could hold, so a wrong count cannot ask for a huge
    // vector. A 1080-byte file gives at most 1080 / 108 + 1 = 11 records, and a count of 5000 then
    // fails just below.
    std::vector<k3_surface_file> surfaces(static_cast<std::size_t>(
        std::min<std::int64_t>(header.numsurfaces, length / kAliasK3SurfaceHeaderSize + 1)));
    if (static_cast<std::int64_t>(surfaces.size()) < header.numsurfaces)
        file.fail(Com_Format("%d surfaces", header.numsurfaces));
    std::int64_t at = header.ofs_surfaces;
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
        // The lower limit makes `at` advance by at least one header per surface, and the upper one
        // keeps the surface within the file.
        if (ofs_end < kAliasK3SurfaceHeaderSize || ofs_end > length - at)
            file.fail(Com_Format("surface %s has a bad size", s.name.c_str()));
        // The vertex section is measured with the model's frame count, so a surface with its own
        // count would be read with the wrong length.
        if (s.numframes != header.numframes)
            file.fail(
                Com_Format("surface %s has %d frames of %d", s.name.c_str(), s.numframes, header.numframes));
        if (s.numverts < 0 || s.numtris < 0)
            file.fail(Com_Format("surface %s has bad counts", s.name.c_str()));
        // Section offsets count from the start of the surface, not of the file, so they are
        // resolved against this sub-reader.
        const Reader body = file.sub(at, ofs_end);
        Reader shader = body.sub(ofs_shaders, kAliasK3ShaderSize);
        s.shader = shader.text(kAliasK3NameSize);
        s.triangles = body.sub(ofs_tris, static_cast<std::int64_t>(s.numtris) * kAliasK3TriangleSize);
        s.texcoords = body.sub(ofs_st, static_cast<std::int64_t>(s.numverts) * kAliasK3TexCoordSize);
        s.vertices =
            body.sub(ofs_xyz, static_cast<std::int64_t>(s.numverts) * header.numframes * kAliasK3VertexSize);
        at += ofs_end;
    }
    return surfaces;
}

// Where the parts of the mesh block lie; each surface record holds the places of its sections.
struct k3_layout {
    block_layout block;
    std::int32_t at_frames, at_tags, at_surfaces;
    // These records pass through three steps: `LayOutK3Mesh` sets the offsets, `FillK3Mesh` the
    // names and counts, and `LoadK3Skins` copies them to `at_surfaces`.
    std::vector<k3surface_t> records;
};

k3_layout LayOutK3Mesh(const k3_header& header, const std::vector<k3_surface_file>& surfaces, int numskins) {
    const std::int64_t numframes = header.numframes;
    k3_layout out;
    // The mesh header must come first, because offsets are counted from it and the block is used
    // as a `k3mesh_t`.
    out.block.add(sizeof(k3mesh_t));
    out.at_frames = out.block.add(numframes * sizeof(k3frame_t));
    out.at_tags = out.block.add(numframes * header.numtags * sizeof(k3tag_t));
    out.at_surfaces = out.block.add(static_cast<std::int64_t>(header.numsurfaces) * sizeof(k3surface_t));
    out.records.resize(surfaces.size());
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        k3surface_t& r = out.records[i];
        const k3_surface_file& s = surfaces[i];
        // For 10 triangles, 8 vertices, 2 frames and 1 skin, the sections take 120, 64, 4 and 192
        // bytes. If the triangles start at 1000, the others start at 1120, 1184 and 1188, and the
        // next surface at 1380.
        r.ofs_triangles = out.block.add(static_cast<std::int64_t>(s.numtris) * 3 * 4);
        r.ofs_texcoords = out.block.add(static_cast<std::int64_t>(s.numverts) * 2 * 4);
        r.ofs_skins = out.block.add(static_cast<std::int64_t>(numskins) * 4);
        r.ofs_vertices = out.block.add(static_cast<std::int64_t>(s.numverts) * numframes * 3 * 4);
    }
    return out;
}

// Fills the mesh header, frames and tags, and the surface records and their sections.
void FillK3Mesh(k3mesh_t* mesh, const k3_header& header, k3_layout& layout, int numskins, Reader& frames,
                Reader& tags, std::vector<k3_surface_file>& surfaces) {
    const int numframes = header.numframes;
    FillName(mesh->name, sizeof mesh->name, header.name);
    mesh->version = header.version;
    mesh->flags = header.flags;
    mesh->numframes = numframes;
    mesh->numtags = header.numtags;
    mesh->numsurfaces = header.numsurfaces;
    mesh->numskins = numskins;
    mesh->ofs_frames = layout.at_frames;
    mesh->ofs_tags = layout.at_tags;
    mesh->ofs_surfaces = layout.at_surfaces;

    auto* frame = K3_At<k3frame_t>(mesh, layout.at_frames);
    for (int f = 0; f < numframes; ++f, ++frame) {
        frame->mins = frames.vec3();
        frame->maxs = frames.vec3();
        frame->origin = frames.vec3();
        frame->radius = frames.f32();
        FillName(frame->name, sizeof frame->name, frames.text(sizeof frame->name));
    }
    auto* tag = K3_At<k3tag_t>(mesh, layout.at_tags);
    // Tags keep the running order of the file, which is all tags of one frame before those of the
    // next.
    for (int t = 0; t < numframes * header.numtags; ++t, ++tag) {
        FillName(tag->name, sizeof tag->name, tags.text(kAliasK3NameSize));
        tag->origin = tags.vec3();
        for (Vec3& axis : tag->axis) axis = tags.vec3();
    }
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        k3surface_t& r = layout.records[i];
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
            // With no vertices the range is empty, so a surface that has triangles but no vertices
            // is refused.
            if (triangles[k] < 0 || triangles[k] >= s.numverts)
                s.triangles.fail(
                    Com_Format("surface %s has vertex %d of %d", s.name.c_str(), triangles[k], s.numverts));
        }
        auto* st = K3_At<float>(mesh, r.ofs_texcoords);
        for (int k = 0; k < s.numverts * 2; ++k) st[k] = s.texcoords.f32();
        auto* xyz = K3_At<float>(mesh, r.ofs_vertices);
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(s.numverts) * numframes; ++k) {
            // Scales the stored integer by 1/64: -96 becomes -1.5. Frames follow one another
            // without gaps, so a single running pointer fills them all.
            for (int axis = 0; axis < 3; ++axis) *xyz++ = s.vertices.i16() * kAliasK3VertexUnit;
            s.vertices.i16();  // the packed normal: the mesh is drawn unlit
        }
    }
}

// Every skin entry of a surface takes its shader's texture; then the skin files fill their
// entries, slot 0 from the default skin file and the other files in listing order.
void LoadK3Skins(k3mesh_t* mesh, const k3_layout& layout, int numskins, const skin_list& skin_files,
                 const std::string& base) {
    for (const k3surface_t& r : layout.records) {
        int texture;
        // Surfaces without a shader name take the particle texture, or the detail texture when
        // that is 0.
        if (r.shader[0]) {
            texture = K3ShaderTexture(r.shader);
        } else {
            texture = ParticleTexture();
            if (!texture) texture = DetailTexture();
        }
        // Filling every slot means a surface that a skin file leaves out still has its shader's
        // texture there.
        std::fill_n(K3_At<std::int32_t>(mesh, r.ofs_skins), numskins, texture);
    }
    // `ReadK3SkinFile` finds surfaces by the names and offsets in the block, so the records must
    // be in place before the loop below.
    if (!layout.records.empty())
        std::memcpy(K3_At<k3surface_t>(mesh, layout.at_surfaces), layout.records.data(),
                    layout.records.size() * sizeof(k3surface_t));

    const std::string default_name = Com_Format("%s_default.skin", base.c_str());
    int default_index = -1;
    for (int i = 0; i < skin_files.count; ++i)
        if (Com_StrCompareNoCase(skin_files.names[i], default_name.c_str()) == 0) {
            default_index = i;
            break;
        }
    // Slot 0 is held back only if a default file exists. With the files blue, default and red,
    // default gets 0, blue 1 and red 2; without default, blue gets 0 and red 1. The slots stay
    // below `numskins`, which is at least the file count.
    int next_slot = default_index >= 0 ? 1 : 0;
    for (int i = 0; i < skin_files.count; ++i) {
        const int slot = i == default_index ? 0 : next_slot++;
        ReadK3SkinFile(mesh, skin_files.names[i], slot);
    }
}

}  // namespace

void Mod_LoadK2Model(modelslot_t* mod, const std::uint8_t* data, int length) {
    Reader file(data, static_cast<std::size_t>(std::max(length, 0)), mod->name);
    // Set up before the first check that can raise an error and before the hunk is used, so that
    // it spans the whole load.
    ModelLoadGuard guard{mod};
    const k2_header h = ReadK2Header(file, mod);

    Reader skins = file.sub(h.ofs_skins, static_cast<std::int64_t>(h.num_skins) * kAliasK2SkinNameSize);
    // The coordinates themselves are not kept, since the command list carries its own s and t for
    // each vertex.
    file.sub(h.ofs_st, static_cast<std::int64_t>(h.num_st) * kAliasK2TexCoordSize);  // must lie inside
    Reader tris = file.sub(h.ofs_tris, static_cast<std::int64_t>(h.num_tris) * kAliasK2TriangleSize);
    Reader frames = file.sub(h.ofs_frames, static_cast<std::int64_t>(h.num_frames) * h.framesize);
    Reader commands = file.sub(h.ofs_glcmds, static_cast<std::int64_t>(h.num_glcmds) * 4);

    block_layout layout;
    layout.add(sizeof(k2mesh_t));
    const std::int32_t at_tris = layout.add(static_cast<std::int64_t>(h.num_tris) * sizeof(k2triangle_t));
    const std::int32_t at_frames = layout.add(static_cast<std::int64_t>(h.num_frames) * h.mem_framesize);
    // One word more than the file has, for the closing 0 that `CopyK2Commands` writes;
    // `num_glcmds` in the mesh counts it too.
    const std::int32_t at_glcmds = layout.add((static_cast<std::int64_t>(h.num_glcmds) + 1) * 4);
    auto* mesh = static_cast<k2mesh_t*>(Hunk_AllocName(static_cast<int>(layout.size), mod_loadname));
    mesh->skinwidth = h.skinwidth;
    mesh->skinheight = h.skinheight;
    mesh->num_skins = h.num_skins;
    mesh->num_xyz = h.num_xyz;
    mesh->num_st = h.num_st;
    mesh->num_tris = h.num_tris;
    mesh->num_frames = h.num_frames;
    mesh->num_glcmds = h.num_glcmds + 1;
    // Stores the stride of the kept frames, not that of the file, because `K2_Frame` steps through
    // the block with it.
    mesh->framesize = h.mem_framesize;
    mesh->ofs_tris = at_tris;
    mesh->ofs_frames = at_frames;
    mesh->ofs_glcmds = at_glcmds;

    for (int i = 0; i < h.num_skins; ++i)
        mesh->gl_texturenum[i] = K2SkinTexture(mod, skins.text(kAliasK2SkinNameSize));
    ReadK2Triangles(tris, h, K2_At<k2triangle_t>(mesh, at_tris), mod);
    ReadK2Frames(frames, h, mesh, at_frames, mod);
    CopyK2Commands(commands, h.num_glcmds, h.num_xyz, K2_At<std::uint32_t>(mesh, at_glcmds));

    mod->type = ModelType::Alias;
    mod->alias_format = AliasFormat::K2;
    mod->model_flags = 0;
    mod->frame_count = h.num_frames;
    mod->sync_type = 1;
    Mod_AssignEffects(mod);
    Mod_FinishMscript(mod->name, mod);
    // Comes last because the mesh is written through its hunk address, and this call moves it to
    // the cache.
    Mod_MoveHunkToCache(mod, guard, mesh);
}

void Mod_LoadK3Model(modelslot_t* mod, const std::uint8_t* data, int length) {
    // The skin files: "<folder of the slot name>/<base name>*.skin".
    const char* slash = std::strrchr(mod->name, '/');
    // Keeps the slash, so "progs/player.mdl" gives "progs/"; with the load name "player" the
    // search pattern is "progs/player*.skin". A name without a slash gives an empty folder.
    const std::string folder(mod->name, slash ? static_cast<std::size_t>(slash - mod->name + 1) : 0);
    const std::string base = folder + mod_loadname;
    skin_list skin_files;
    skin_files.count =
        Com_ListFiles(Com_Format("%s*.skin", base.c_str()), skin_files.names, kAliasK3MaxSkinFiles, false);
    Con_DevWrite("Found %d skins files...\n", skin_files.count);
    // At least one slot is needed to hold the shader textures when there are no skin files.
    const int numskins = std::max(skin_files.count, 1);
    // Leaves before the guard exists and before any field of the slot is changed.
    if (mod->cache.data) return;
    ModelLoadGuard guard{mod};

    Reader file(data, static_cast<std::size_t>(std::max(length, 0)), mod->name);
    const k3_header header = ReadK3Header(file);
    Reader frames =
        file.sub(header.ofs_frames, static_cast<std::int64_t>(header.numframes) * kAliasK3FrameSize);
    Reader tags = file.sub(header.ofs_tags,
                           static_cast<std::int64_t>(header.numframes) * header.numtags * kAliasK3TagSize);
    std::vector<k3_surface_file> surfaces = ReadK3Surfaces(file, header);
    k3_layout layout = LayOutK3Mesh(header, surfaces, numskins);

    // Built apart and moved into the cache at the end, so that nothing the texture loads
    // allocate on the way can move it.
    std::vector<std::uint8_t> storage(static_cast<std::size_t>(layout.block.size) + 16);
    auto* mesh = reinterpret_cast<k3mesh_t*>(storage.data());
    FillK3Mesh(mesh, header, layout, numskins, frames, tags, surfaces);

    mod->type = ModelType::K3Mesh;
    mod->k3_version = header.version;
    mod->frame_count = header.numframes;
    // Only the first frame's stored box is used, whereas the K2 loader measures all vertices of
    // all frames.
    mod->mins = K3_At<k3frame_t>(mesh, layout.at_frames)->mins;
    mod->maxs = K3_At<k3frame_t>(mesh, layout.at_frames)->maxs;
    Con_DevWrite("Procesing  %d meshes...\n", header.numsurfaces);
    Mod_AssignEffects(mod);
    Mod_FinishMscript(mod->name, mod);
    LoadK3Skins(mesh, layout, numskins, skin_files, base);

    // The load is marked as finished before the cache is asked for space. If no block is given,
    // the function returns without copying the mesh.
    guard.done = true;
    if (!Cache_Alloc(&mod->cache, static_cast<int>(layout.block.size), mod_loadname)) return;
    std::memcpy(mod->cache.data, storage.data(), static_cast<std::size_t>(layout.block.size));
}
