/*
 * Turns a K1 model file into one relocatable mesh. A reader walks forward through header, skins,
 * triangles and frames, while the shared load state carries counts and tables from step to step,
 * so the steps depend on that order and on one load running at a time. Poses stay as pointers into
 * the file bytes until the strip builder has settled the vertex order, and only then are copied.
 * Everything the mesh keeps is linked by byte offsets, which lets the last step move it from the
 * hunk to the cache.
 */
#include "assets/alias_k1.h"

#include "assets/image.h"
#include "assets/model_effects.h"
#include "assets/palette.h"
#include "assets/scripts_model.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/strings.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kFillColourValue = 255;  // the RGBA entry the background fill looks for
constexpr std::uint8_t kFillMarker = 255;        // queued pixels, and pixels the fill leaves alone
// Start values of an empty box. Packed coordinates run from 0 to 255, so the first frame's corners
// take over both ends.
constexpr int kBoxStartMin = 255;
constexpr int kBoxStartMax = -255;
constexpr int kPackedVertexSize = 4;
constexpr int kFrameNameBytes = 16;
// The extra 32 bytes hold the skin and image numbers and the "fbrm_" prefix of a mask.
constexpr int kIdentifierSize = kModelNameSize + 32;

// onseam matters together with a triangle's facesfront: a back-facing triangle moves the s of an
// on-seam vertex by half the skin width, so one stored vertex serves both halves of the skin.
struct stvert_t {
    std::int32_t onseam, s, t;
};

// The indices are checked against numverts while they are read; the strip builder then uses them
// without another test.
struct triangle_t {
    std::int32_t facesfront;
    std::int32_t vertindex[3];
};

// A fan turns around its first vertex, so each new triangle reuses that vertex and the newest one.
// A strip moves on, and each new triangle reuses the last edge.
enum class StripKind { Fan, Strip };

// The working tables of one load, reused by every K1 load.
struct k1_load_state {
    modelslot_t* mod = nullptr;
    const char* file_name = "";
    int skin_width = 0, skin_height = 0;
    int numverts = 0, numtris = 0;
    stvert_t stverts[kAliasMaxVerts];
    triangle_t triangles[kAliasMaxTris];
    // These are not copies: the file bytes must stay in place until Mod_BuildAliasCommands has
    // read through them.
    const std::uint8_t* poses[kAliasMaxPoses];  // each pose's packed vertices in the file
    int posenum = 0;
    int bboxmin[3], bboxmax[3];

    // The strip and fan builder.
    std::vector<std::uint8_t> used;  // 0 free, 1 used, 2 taken by the strip being measured
    // Each measure overwrites the strip_ pair, so the longest result so far has to be copied to
    // the best_ pair.
    std::vector<int> strip_verts, strip_tris;
    std::vector<int> best_verts, best_tris;
    std::vector<std::uint32_t> commands;
    // The file's vertex index for each vertex the commands draw. A vertex shared by several strips
    // appears once for each of them.
    std::vector<int> vertex_order;

    // Skin scratch: an image being filled and a fullbright mask.
    std::vector<std::uint8_t> pixels, mask;
    std::vector<int> fill_queue;
};

// A single instance, so a load must end before the next begins. Counts and tables left by the
// previous load stay here until a step overwrites them.
k1_load_state k1;

// The result stays valid after a move only if the mesh and the target move together, keeping their
// distance.
std::int32_t OffsetIn(const aliasmesh_t* mesh, const void* p) {
    return static_cast<std::int32_t>(static_cast<const std::uint8_t*>(p) -
                                     reinterpret_cast<const std::uint8_t*>(mesh));
}

trivertx_t PackedAt(const std::uint8_t* p) {
    return {{p[0], p[1], p[2]}, p[3]};
}

trivertx_t ReadPacked(Reader& file) {
    return PackedAt(file.take(kPackedVertexSize));
}

void ReadFrameName(Reader& file, char (&name)[kAliasFrameNameSize]) {
    const std::string text = file.text(kFrameNameBytes);
    Com_StrCopyTo(name, text.c_str());
}

// Works in packed units; ReadAliasFrames applies scale and origin once all frames have been seen.
void WidenBox(const trivertx_t& mins, const trivertx_t& maxs) {
    for (int axis = 0; axis < 3; ++axis) {
        k1.bboxmin[axis] = std::min(k1.bboxmin[axis], static_cast<int>(mins.v[axis]));
        k1.bboxmax[axis] = std::max(k1.bboxmax[axis], static_cast<int>(maxs.v[axis]));
    }
}

// Records where the pose's vertices start and moves the cursor past them. The limit is tested
// before the write and counts poses over all frames, because a single group can add many: the
// 2049th pose is the first one refused.
void AddPose(Reader& file) {
    if (k1.posenum >= kAliasMaxPoses)
        Host_Error("model %s has an invalid pose count (%d exceeds %d - %d)\n", k1.mod->name, k1.posenum + 1,
                   0, kAliasMaxPoses);
    k1.poses[k1.posenum++] = file.take(static_cast<std::size_t>(k1.numverts) * kPackedVertexSize);
}

// Uploads one 8-bit skin image, and its glowing pixels as a mask layer when it has any.
void UploadSkinImage(const char* identifier, const std::uint8_t* pixels, int count, bool fullbright_layer,
                     std::int32_t& texture, std::int32_t& fullbright) {
    char name[kIdentifierSize];
    Com_StrCopyTo(name, identifier);
    if (count <= 0) return;  // a skin without pixels has nothing to upload
    texture = GL_LoadTexture(name, k1.skin_width, k1.skin_height, pixels, true, false, 1);
    if (!fullbright_layer || !Mod_HasFullbrightPixels(pixels, count)) return;
    // The mask is made in a copy because the caller's pixels may be the mesh's own texels. Indices
    // below 224 become 255: a row of 10, 230, 240 turns into 255, 230, 240.
    k1.mask.assign(pixels, pixels + count);
    for (std::uint8_t& p : k1.mask)
        if (p < kFullbrightFirstIndex) p = kFillMarker;
    char fb_name[kIdentifierSize];
    std::snprintf(fb_name, sizeof fb_name, "fbrm_%s", identifier);
    fullbright = GL_LoadTexture(fb_name, k1.skin_width, k1.skin_height, k1.mask.data(), true, true, 1);
}

// Both skin readers; `grouped` is the variant for a model whose first skin is a group.
void ReadSkins(aliasmesh_t* mesh, int numskins, Reader& file, bool grouped) {
    // Must come before the loop, since the skin number indexes mesh arrays of kAliasMaxSkins rows.
    // Exactly 1024 skins still fit.
    if (numskins < 1 || numskins > kAliasMaxSkins)
        Host_Error("Mod_LoadAliasModel: Invalid # of skins: %d\n", numskins);
    // ReadAliasHeader has held this product to the file's length, so it fits an int.
    const int count = k1.skin_width * k1.skin_height;
    char cut_name[kModelNameSize];
    Com_CutExtension(k1.mod->name, cut_name, sizeof cut_name);
    char identifier[kIdentifierSize];

    // A hunk copy of the image when `texels` is given (it takes the copy's offset), else the
    // scratch buffer; filled either way.
    auto take_image = [&](std::int32_t* texels) -> std::uint8_t* {
        const std::uint8_t* source = file.take(static_cast<std::size_t>(count));
        std::uint8_t* pixels;
        if (texels) {
            pixels = static_cast<std::uint8_t*>(Hunk_AllocName(count, mod_loadname));
            *texels = OffsetIn(mesh, pixels);
        } else {
            // The scratch image lasts only until the next call, so it has to be uploaded before
            // another image is taken.
            k1.pixels.resize(static_cast<std::size_t>(count));
            pixels = k1.pixels.data();
        }
        if (count > 0) std::memcpy(pixels, source, static_cast<std::size_t>(count));
        Mod_FillSkinBackground(pixels, k1.skin_width, k1.skin_height);
        return pixels;
    };

    for (int i = 0; i < numskins; ++i) {
        std::int32_t* slots = mesh->gl_texturenum[i];
        std::int32_t* fb_slots = mesh->fb_texturenum[i];
        const std::int32_t type = file.i32();
        // Any type other than Single is read as a group.
        if (type == static_cast<std::int32_t>(AliasSkinType::Single)) {
            // The pixels are taken even when an image file replaces them, because the cursor has
            // to pass them to reach the next skin.
            const std::uint8_t* pixels = take_image(grouped ? nullptr : &mesh->texels[i]);
            std::snprintf(identifier, sizeof identifier, "%s_%i", cut_name, i);
            mesh->external_skin = 1;
            const int external = GL_TextureFromImageFile(identifier, false, grouped);
            if (external) {
                // A single skin fills all four animation slots, so stepping through them shows the
                // same picture.
                std::fill(slots, slots + kAliasSkinAnimSlots, external);
                continue;
            }
            mesh->external_skin = 0;
            std::int32_t texture = 0, fullbright = 0;
            UploadSkinImage(identifier, pixels, count, !grouped, texture, fullbright);
            std::fill(slots, slots + kAliasSkinAnimSlots, texture);
            std::fill(fb_slots, fb_slots + kAliasSkinAnimSlots, fullbright);
            continue;
        }
        const std::int32_t images = file.i32();
        // Each image has a 4-byte interval. Dividing the bytes left, instead of multiplying the
        // count, bounds a huge count without overflow.
        file.check(images >= 0 && static_cast<std::size_t>(images) <= file.remaining() / 4,
                   "bad skin group count");
        if (!grouped) Con_Write("croak: %s\n", Com_Format("groupskins: %d", images));
        file.skip(static_cast<std::size_t>(images) * 4);  // the intervals
        for (int j = 0; j < images; ++j) {
            // The mesh has one texels entry per skin, so only the first image of a group can get a
            // hunk copy; the others pass through the scratch buffer.
            const std::uint8_t* pixels = take_image(!grouped && j == 0 ? &mesh->texels[i] : nullptr);
            std::snprintf(identifier, sizeof identifier, "%s_%i_%i", k1.mod->name, i, j);
            // The slot number wraps after four: of 6 images, 4 and 5 replace 0 and 1, which leaves
            // 4, 5, 2, 3.
            UploadSkinImage(identifier, pixels, count, !grouped, slots[j & 3], fb_slots[j & 3]);
        }
        // A short group repeats to fill the texture slots: 2 images give 0, 1, 0, 1 and 3 give 0,
        // 1, 2, 0. With four or more the loop does not run.
        for (int k = images; k < kAliasSkinAnimSlots; ++k) slots[k] = slots[k - images];
    }
}

// Measures a strip (or fan) from triangle `start` beginning at its vertex `first`; the
// triangles it takes are marked 2 until the measure ends. Returns its triangle count.
int MeasureFrom(int start, int first, StripKind kind) {
    const triangle_t& start_tri = k1.triangles[start];
    k1.used[static_cast<std::size_t>(start)] = 2;
    k1.strip_verts.assign(3, 0);
    k1.strip_tris.assign(1, start);
    for (int i = 0; i < 3; ++i)
        k1.strip_verts[static_cast<std::size_t>(i)] = start_tri.vertindex[(first + i) % 3];
    // The next triangle must contain the edge from m1 to m2 in that direction, because neighbours
    // with the same winding run along a shared edge in opposite directions. For triangle 0, 1, 2
    // with first 0, a strip looks for the edge 2, 1 and a fan for 0, 2.
    int m1, m2;
    if (kind == StripKind::Strip) {
        m1 = start_tri.vertindex[(first + 2) % 3];
        m2 = start_tri.vertindex[(first + 1) % 3];
    } else {
        m1 = start_tri.vertindex[first % 3];
        m2 = start_tri.vertindex[(first + 2) % 3];
    }
    int count = 1;
    bool grown = true;
    while (grown) {
        grown = false;
        bool blocked = false;
        // Triangles below start need no look: Mod_BuildAliasStrips goes upwards, so they are
        // already covered. After each hit the search starts over, since the wanted edge has
        // changed and may lie in a lower triangle.
        for (int j = start + 1; j < k1.numtris && !grown && !blocked; ++j) {
            const triangle_t& check = k1.triangles[j];
            // The seam shift is decided once per strip from its first triangle, so front and back
            // triangles must not mix.
            if (check.facesfront != start_tri.facesfront) continue;
            for (int k = 0; k < 3; ++k) {
                if (check.vertindex[k] != m1 || check.vertindex[(k + 1) % 3] != m2) continue;
                // The only continuation is taken already: the strip ends here.
                if (k1.used[static_cast<std::size_t>(j)]) {
                    blocked = true;
                    break;
                }
                const int next = check.vertindex[(k + 2) % 3];
                // A fan keeps m1 as its hub, while a strip replaces the two ends in turn. From 0,
                // 1, 2 the triangle 2, 1, 3 comes at count 1 and sets m2 to 3, so the edge is 2,
                // 3. Triangle 2, 3, 4 comes at count 2 and sets m1 to 4, giving the vertices 0, 1,
                // 2, 3, 4.
                if (kind == StripKind::Fan || (count & 1))
                    m2 = next;
                else
                    m1 = next;
                k1.strip_verts.push_back(next);
                k1.strip_tris.push_back(j);
                ++count;
                k1.used[static_cast<std::size_t>(j)] = 2;
                grown = true;
                break;
            }
        }
    }
    // Takes back only this measure's marks, so the next one starts from the same state; a 1
    // belongs to a strip already written. The start triangle keeps its 2 until the chosen strip
    // sets it to 1.
    for (int j = start + 1; j < k1.numtris; ++j)
        if (k1.used[static_cast<std::size_t>(j)] == 2) k1.used[static_cast<std::size_t>(j)] = 0;
    return count;
}

int Mod_MeasureStrip(int start, int first) {
    return MeasureFrom(start, first, StripKind::Strip);
}

int Mod_MeasureFan(int start, int first) {
    return MeasureFrom(start, first, StripKind::Fan);
}

void PutWord(std::uint32_t word) {
    k1.commands.push_back(word);
}

// Counts and coordinates share one array of words, so the float's bits are stored as they are, not
// converted to an integer.
void PutFloat(float value) {
    PutWord(std::bit_cast<std::uint32_t>(value));
}

// Covers every triangle with strips and fans, the longest first found at each free triangle.
void Mod_BuildAliasStrips() {
    k1.used.assign(static_cast<std::size_t>(k1.numtris), 0);
    k1.commands.clear();
    k1.vertex_order.clear();
    // The header check lets a skin height of 0 through; the floor of 1 keeps the division below
    // defined.
    const float width = static_cast<float>(std::max(k1.skin_width, 1));
    const float height = static_cast<float>(std::max(k1.skin_height, 1));
    for (int i = 0; i < k1.numtris; ++i) {
        if (k1.used[static_cast<std::size_t>(i)]) continue;
        int best_length = 0;
        StripKind best_kind = StripKind::Fan;
        // Six measures, one for each kind and starting corner. Only a longer result replaces the
        // best, so a fan wins a tie: a lone triangle becomes a fan, written as -3.
        for (StripKind kind : {StripKind::Fan, StripKind::Strip}) {
            for (int first = 0; first < 3; ++first) {
                const int length =
                    kind == StripKind::Strip ? Mod_MeasureStrip(i, first) : Mod_MeasureFan(i, first);
                if (length <= best_length) continue;
                best_length = length;
                best_kind = kind;
                k1.best_verts = k1.strip_verts;
                k1.best_tris = k1.strip_tris;
            }
        }
        // The best list contains at least triangle i, as every measure counts its start. Marking
        // it for good is what keeps later strips from drawing these triangles again.
        for (int t : k1.best_tris) k1.used[static_cast<std::size_t>(t)] = 1;
        // The first triangle brings three vertices and each further one adds one: 4 triangles make
        // 6 vertices, written as 6 for a strip or -6 for a fan.
        const int vertices = best_length + 2;
        PutWord(static_cast<std::uint32_t>(best_kind == StripKind::Strip ? vertices : -vertices));
        const bool back = !k1.triangles[k1.best_tris[0]].facesfront;
        for (int j = 0; j < vertices; ++j) {
            const int k = k1.best_verts[static_cast<std::size_t>(j)];
            k1.vertex_order.push_back(k);
            int s = k1.stverts[k].s;
            // On a skin 200 wide, an on-seam vertex at s 30 is drawn at 130 by a back-facing
            // triangle.
            if (back && k1.stverts[k].onseam) s += k1.skin_width / 2;
            // The half aims at the middle of the texel: s 130 on a width of 200 gives 130.5 / 200
            // = 0.6525.
            PutFloat((static_cast<float>(s) + 0.5f) / width);
            PutFloat((static_cast<float>(k1.stverts[k].t) + 0.5f) / height);
        }
    }
    // The end word is written even for a model without triangles, so the list is never empty.
    PutWord(0);
}

}  // namespace

void Mod_ReadAliasSkins(aliasmesh_t* mesh, int numskins, Reader& file) {
    ReadSkins(mesh, numskins, file, false);
}

void Mod_ReadAliasSkinsGrouped(aliasmesh_t* mesh, int numskins, Reader& file) {
    ReadSkins(mesh, numskins, file, true);
}

void Mod_FillSkinBackground(std::uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    // Stays 0 when no palette entry matches; otherwise the first match is used.
    int fill_colour = 0;
    for (int i = 0; i < kPaletteSize; ++i) {
        const std::uint8_t* e = vid_rgbapalette[i];
        const std::uint32_t value = e[0] | e[1] << 8 | e[2] << 16 | static_cast<std::uint32_t>(e[3]) << 24;
        if (value == kFillColourValue) {
            fill_colour = i;
            break;
        }
    }
    // Were the start colour also the fill colour, finished pixels would look unvisited and be
    // queued again without end. Were it the marker, queued and unqueued pixels would look the
    // same.
    const std::uint8_t start = pixels[0];
    if (start == fill_colour || start == kFillMarker) return;
    // A queue that grows with the region, so no position is ever lost.
    std::vector<int>& queue = k1.fill_queue;
    queue.assign(1, 0);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int at = queue[head];
        const int x = at % width, y = at / width;
        int replacement = fill_colour;
        auto look = [&](bool inside, int neighbour) {
            if (!inside) return;
            // A pixel is marked when it is queued, not when it is visited, so one reached from two
            // sides enters the queue once.
            std::uint8_t& p = pixels[neighbour];
            if (p == start) {
                p = kFillMarker;
                queue.push_back(neighbour);
            } else if (p != kFillMarker) {
                // The last neighbour with a settled colour wins, in the order left, right, above,
                // below. Pixels already replaced count too, so colours spread inwards.
                replacement = p;
            }
        };
        look(x > 0, at - 1);
        look(x < width - 1, at + 1);
        look(y > 0, at - width);
        look(y < height - 1, at + width);
        // With fill colour 0, a row of 7, 7, 9 becomes 0, 9, 9: the first pixel sees only a queued
        // neighbour and takes 0, the second sees 0 on its left and then 9 on its right.
        pixels[at] = static_cast<std::uint8_t>(replacement);
    }
}

void Mod_ReadAliasPose(aliasmesh_t*, aliasframedesc_t& frame, Reader& file) {
    // Has to be read before AddPose raises the count, or the frame would point one pose too far.
    frame.firstpose = k1.posenum;
    frame.numposes = 1;
    frame.bboxmin = ReadPacked(file);
    frame.bboxmax = ReadPacked(file);
    ReadFrameName(file, frame.name);
    WidenBox(frame.bboxmin, frame.bboxmax);
    AddPose(file);
}

void Mod_ReadAliasPoseGroup(aliasmesh_t*, aliasframedesc_t& frame, Reader& file) {
    const std::int32_t count = file.i32();
    // At least one pose is needed for the interval and the name, and a negative count would become
    // a huge size in the casts below.
    if (count < 1) file.fail(Com_Format("frame group of %d poses", count));
    frame.firstpose = k1.posenum;
    frame.numposes = count;
    frame.bboxmin = ReadPacked(file);
    frame.bboxmax = ReadPacked(file);
    WidenBox(frame.bboxmin, frame.bboxmax);
    file.check(static_cast<std::size_t>(count) <= file.remaining() / 4, "frame group runs past the end");
    frame.interval = file.f32();
    file.skip(static_cast<std::size_t>(count - 1) * 4);
    for (int i = 0; i < count; ++i) {
        file.skip(2 * kPackedVertexSize);  // each pose's own bounds
        if (i == 0)
            ReadFrameName(file, frame.name);
        else
            file.skip(kFrameNameBytes);
        AddPose(file);
    }
}

// Needs the triangles, skin coordinates and poses of this load in place. The strips come first
// because their vertex order decides the size and layout of the pose data.
void Mod_BuildAliasCommands(modelslot_t*, aliasmesh_t* mesh) {
    Mod_BuildAliasStrips();
    const int order = static_cast<int>(k1.vertex_order.size());
    const int words = static_cast<int>(k1.commands.size());
    Con_DevWrite("%3i tri %3i vert %3i cmd\n", k1.numtris, order, words);

    auto* commands = static_cast<std::uint32_t*>(Hunk_AllocName(words * 4, mod_loadname));
    std::memcpy(commands, k1.commands.data(), static_cast<std::size_t>(words) * 4);
    mesh->commands = OffsetIn(mesh, commands);

    mesh->poseverts = order;
    // The size follows the drawn vertices, not the file's: one strip of 4 triangles has 6, so 10
    // poses take 60 entries. Repeating shared vertices lets drawing walk a pose straight through;
    // pose p starts at entry p * poseverts.
    auto* poses = Hunk_AllocArray<trivertx_t>(k1.posenum * order, mod_loadname);
    mesh->posedata = OffsetIn(mesh, poses);
    for (int p = 0; p < k1.posenum; ++p)
        for (int v : k1.vertex_order)
            *poses++ = PackedAt(k1.poses[p] + static_cast<std::size_t>(v) * kPackedVertexSize);
}

namespace {

// Reads and checks the header, and makes the mesh header on the hunk from it.
aliasmesh_t* ReadAliasHeader(Reader& file, modelslot_t* mod) {
    file.check(file.u32() == kAliasK1Ident, "not a K1 model");
    const std::int32_t version = file.i32();
    if (version != kAliasK1Version)
        Host_Error("%s has wrong version number (%i should be %i)", mod->name, version, kAliasK1Version);
    const Vec3 scale = file.vec3();
    const Vec3 scale_origin = file.vec3();
    const float radius = file.f32();
    const Vec3 eye = file.vec3();
    const std::int32_t numskins = file.i32();
    const std::int32_t skinwidth = file.i32();
    const std::int32_t skinheight = file.i32();
    const std::int32_t numverts = file.i32();
    const std::int32_t numtris = file.i32();
    const std::int32_t numframes = file.i32();
    const std::int32_t synctype = file.i32();
    const std::int32_t flags = file.i32();
    const float size = file.f32();

    // The message names no field: the value and its range tell which one.
    auto limit = [&](const char*, int value, int lower, int upper) {
        // The upper limit is exclusive: 4095 vertices pass and 4096 are refused.
        if (value < lower || value >= upper)
            Host_Error("model %s has an invalid VALUE (%d exceeds %d - %d)\n", mod->name, value, lower,
                       upper);
    };
    // These checks come before the values size the mesh block or bound the loops that fill the
    // fixed arrays of the load state.
    limit("skin height", skinheight, 0, kAliasMaxSkinHeight);
    limit("vertex count", numverts, 0, kAliasMaxVerts);
    limit("triangle count", numtris, 0, kAliasMaxTris);
    limit("frame count", numframes, 1, kAliasMaxFrames);
    // Nothing can be drawn from a skin without width, and a width beyond the file is a
    // damaged header.
    const auto length = static_cast<std::int64_t>(file.size());
    // The product is taken in 64 bits, so a large width cannot wrap round to a small number and
    // pass.
    if (skinwidth < 1 || static_cast<std::int64_t>(skinwidth) * skinheight > length)
        Host_Error("model %s has an invalid skin width (%d exceeds %d - %d)\n", mod->name, skinwidth, 1,
                   static_cast<int>(length));

    // The block includes the frame descriptors behind the header, so it depends on a checked frame
    // count. Every offset stored in the mesh counts from its start.
    auto* mesh = static_cast<aliasmesh_t*>(
        Hunk_AllocName(static_cast<int>(Alias_HeaderSize(numframes)), mod_loadname));
    mod->model_flags = flags;
    mesh->boundingradius = radius;
    mesh->numskins = numskins;
    mesh->skinwidth = skinwidth;
    mesh->skinheight = skinheight;
    mesh->numverts = numverts;
    mesh->numtris = numtris;
    mesh->numframes = numframes;
    mesh->size = size * kAliasSizeFactor;
    mod->sync_type = synctype;
    mod->frame_count = numframes;
    mesh->scale = scale;
    mesh->scale_origin = scale_origin;
    mesh->eyeposition = eye;
    // The later steps take their sizes from the load state, so these must be set before skins or
    // triangles are read.
    k1.skin_width = skinwidth;
    k1.skin_height = skinheight;
    k1.numverts = numverts;
    k1.numtris = numtris;
    return mesh;
}

// The skin coordinates of the vertices and the triangles, into the load state.
void ReadAliasTriangles(Reader& file) {
    for (int i = 0; i < k1.numverts; ++i) {
        k1.stverts[i].onseam = file.i32();
        k1.stverts[i].s = file.i32();
        k1.stverts[i].t = file.i32();
    }
    for (int i = 0; i < k1.numtris; ++i) {
        triangle_t& t = k1.triangles[i];
        t.facesfront = file.i32();
        for (std::int32_t& v : t.vertindex) {
            v = file.i32();
            // The bound is the file's own vertex count, not the array size, because each pose
            // holds only that many vertices and a larger index would read past it.
            if (v < 0 || v >= k1.numverts)
                file.fail(Com_Format("triangle %d has vertex %d of %d", i, v, k1.numverts));
        }
    }
}

// The frames, single poses and pose groups alike; the slot's bounds come from their boxes.
void ReadAliasFrames(Reader& file, aliasmesh_t* mesh, modelslot_t* mod) {
    // Poses and box are reset here, so nothing from the previous load is counted in.
    k1.posenum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        k1.bboxmin[axis] = kBoxStartMin;
        k1.bboxmax[axis] = kBoxStartMax;
    }
    aliasframedesc_t* frames = Alias_Frames(mesh);
    for (int i = 0; i < mesh->numframes; ++i) {
        const std::int32_t type = file.i32();
        if (type == static_cast<std::int32_t>(AliasFrameType::Single))
            Mod_ReadAliasPose(mesh, frames[i], file);
        else
            Mod_ReadAliasPoseGroup(mesh, frames[i], file);
    }
    mesh->numposes = k1.posenum;
    for (int axis = 0; axis < 3; ++axis) {
        // Packed bounds become model units here: with scale 0.5 and origin -20, a packed 255
        // becomes 107.5.
        mod->mins[axis] = static_cast<float>(k1.bboxmin[axis]) * mesh->scale[axis] + mesh->scale_origin[axis];
        mod->maxs[axis] = static_cast<float>(k1.bboxmax[axis]) * mesh->scale[axis] + mesh->scale_origin[axis];
    }
}

}  // namespace

void Mod_LoadAliasModel(modelslot_t* mod, const std::uint8_t* data, int length) {
    // A negative length counts as an empty file, since the cast alone would turn it into an
    // enormous one.
    Reader file(data, static_cast<std::size_t>(std::max(length, 0)), mod->name);
    ModelLoadGuard guard{mod};
    k1.mod = mod;
    aliasmesh_t* mesh = ReadAliasHeader(file, mod);

    // The first skin's type picks the reader; peek at it without moving on.
    Reader peek = file.sub(static_cast<std::int64_t>(file.pos()), 4);
    // Only the first skin counts: a model that starts with a single skin goes to the ordinary
    // reader, which handles later groups itself.
    if (peek.i32() == static_cast<std::int32_t>(AliasSkinType::Group))
        Mod_ReadAliasSkinsGrouped(mesh, mesh->numskins, file);
    else
        Mod_ReadAliasSkins(mesh, mesh->numskins, file);
    ReadAliasTriangles(file);
    ReadAliasFrames(file, mesh, mod);

    mod->type = ModelType::Alias;
    mod->alias_format = AliasFormat::K1;
    Mod_AssignEffects(mod);
    Mod_FinishMscript(mod->name, mod);
    // Runs once the frames are read, as it copies their poses, and before the move to the cache,
    // as it still adds hunk blocks to the mesh.
    Mod_BuildAliasCommands(mod, mesh);
    Mod_MoveHunkToCache(mod, guard, mesh);
}
