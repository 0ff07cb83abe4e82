/*
 * Runs the alias model loaders for three formats (K1, K2, K3) on small models built in memory, and
 * also checks the skin background fill, the vertex normal and shading tables, and wildcard file
 * listing. A typical test has a writer turn a model struct into bytes, stores them in a temporary
 * game folder, loads them by name through the fixture and gets the mesh from Mod_Extradata.
 * Walkers then decode the mesh's drawing commands so that triangles and indices can be compared
 * with the source model. Refusal tests patch one field of a good file and expect an exact message,
 * unchanged hunk use and a slot still waiting to be loaded. Model slots, textures and texture
 * hooks are globals shared by the tests, so the fixture sets the slots and textures up again
 * before each model test.
 */
#include "assets/alias_k1.h"
#include "assets/alias_k2k3.h"
#include "assets/model.h"
#include "assets/normals.h"
#include "assets/texture_manager.h"
#include "core/error.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"
#include "writers/k1_model.h"
#include "writers/k2_model.h"
#include "writers/k3_model.h"
#include "writers/normals.h"
#include "writers/pack.h"
#include "writers/tga.h"

#include "support/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Shared by the K1 and K2 cubes. The height of 8 gives each of the eight cube vertices its own
// texture row, which WalkK1 depends on.
constexpr int kSkinWidth = 16;
constexpr int kSkinHeight = 8;

// The texture number handed out for an identifier, 0 when there is none.
int TextureNamed(const char* identifier) {
    // Linear search that returns the first match. Since a missing name gives 0, comparing a mesh's
    // number with this result also succeeds when both are 0, so several tests add a separate check
    // against 0.
    for (int i = 0; i < textures.count; ++i)
        if (std::string(textures.list[i].identifier) == identifier) return textures.list[i].texnum;
    return 0;
}

// A triangle as a rotation that starts at its smallest vertex, keeping the winding.
std::array<int, 3> Canonical(int a, int b, int c) {
    // Only rotations are used, never a swap, so a triangle drawn with reversed winding stays
    // different: (4, 2, 3) becomes (2, 3, 4), while (4, 3, 2) becomes (2, 4, 3). The three
    // vertices are expected to be distinct.
    if (b < a && b < c) return {b, c, a};
    if (c < a && c < b) return {c, a, b};
    return {a, b, c};
}

// The corners of a cube of half-size `h`: bit 0 of the index is x, bit 1 y, bit 2 z.
std::vector<ModelVec> Cube(float h) {
    std::vector<ModelVec> out;
    // Index 5 is binary 101, so it gives (h, -h, h). The pose check reads the same bits back to
    // know which side of the cube a vertex is on.
    for (int i = 0; i < 8; ++i) out.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    return out;
}

// Two triangles per face, indexing the corners from Cube and wound counter-clockwise seen from
// outside in right-handed axes. The K2 test relies on the last entry, {3, 7, 5}, staying last.
const std::vector<std::array<int, 3>> kCubeTriangles = {
    {0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
    {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5},
};

std::vector<std::uint8_t> Image(std::uint8_t colour) {
    return std::vector<std::uint8_t>(kSkinWidth * kSkinHeight, colour);
}

// A background of the fill colour (which the background fill leaves alone) with a glowing pixel.
std::vector<std::uint8_t> Glowing() {
    std::vector<std::uint8_t> image = Image(0);
    // Pixel 5 lies in the top row, away from the top-left corner whose colour decides the
    // background fill. The K1 cube test looks for 230 at this same index in the stored texels.
    image[5] = 230;
    return image;
}

// A cube with two single skins (the second with glowing pixels), one single frame and a group
// of two poses. Vertex i has texture row t = i, so a command's t names its vertex.
K1Model CubeModel() {
    // Skins, frames and poses are counted differently here: two frames hold three poses, because
    // the group is one frame with two poses. Pose 0 is "stand", pose 1 "run1" and pose 2 "run2",
    // the order that the pose check expects.
    K1Model m;
    m.skin_width = kSkinWidth;
    m.skin_height = kSkinHeight;
    m.skins.push_back({{Image(0)}, false, {}});
    m.skins.push_back({{Glowing()}, false, {}});
    // Every vertex has s = 3 and is off the seam, so no texture coordinate is shifted and t alone
    // tells the vertices apart.
    for (int i = 0; i < 8; ++i) m.texcoords.push_back({false, 3, i});
    for (const auto& t : kCubeTriangles) m.triangles.push_back({true, t});
    m.frames.push_back(K1SingleFrame("stand", Cube(8)));
    K1Frame group;
    group.group = true;
    group.poses = {{"run1", Cube(4)}, {"run2", Cube(8)}};
    group.intervals = {0.25f, 0.5f};
    m.frames.push_back(group);
    m.flags = kK1Rotate;
    return m;
}

// Gives each test a fresh temporary game folder and a restarted core, model table and texture
// manager. Names passed to the helpers are relative to the "ov1" folder.
class AliasModels : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1/progs");
        std::filesystem::create_directories(base / "ov1/models");
        mod_numknown = 0;  // slots of an earlier test point into its memory
        TestCore_Start({}, base.path().c_str());
        Mod_Setup();
        GL_TextureManagerInit();
    }
    void Write(const std::string& name, const Bytes& bytes) {
        // ASSERT_TRUE needs a function returning void and leaves only this helper when it fails.
        // The calling test is marked as failed but carries on.
        ASSERT_TRUE(WriteFileBytes(base / ("ov1/" + name), bytes));
    }
    void WriteImage(const std::string& name) {
        // Sixteen bytes for 2 x 2 pixels make four bytes per pixel, which is how a test can tell
        // this image from a model's own one-byte skin.
        Write(name, TgaBytes(2, 2, std::vector<std::uint8_t>(16, 200)));
    }
    modelslot_t* Load(const std::string& name, const Bytes& bytes) {
        Write(name, bytes);
        // The file stays in the folder after loading, so a mesh flushed from the cache can be read
        // again by a later Mod_Extradata.
        return Mod_LoadByName(name.c_str(), true);
    }
    // Runs a loader on bytes in memory, as the model table does after reading a file.
    void LoadDirect(modelslot_t* slot, const Bytes& bytes,
                    void (*loader)(modelslot_t*, const std::uint8_t*, int)) {
        // The loader receives only the slot, the bytes and their size, so the current-model
        // globals are set before the call. No file is written, which lets damaged bytes go
        // straight to the loader.
        loadmodel = slot;
        Com_BaseName(slot->name, mod_loadname, sizeof mod_loadname);
        slot->needs_load = 0;
        loader(slot, bytes.data(), static_cast<int>(bytes.size()));
    }

    TempFolder base;
};

// Walks a K1 command list, checking that it stays inside the mesh's vertex order.
struct k1_commands {
    std::vector<int> vertices;                  // per command vertex, the vertex its t names
    std::vector<std::array<int, 3>> triangles;  // canonical
    int strips = 0, fans = 0;
};

// Each command is a signed count followed by that many (s, t) pairs, and a count of zero ends the
// list. A negative count is a fan and a positive one a strip. The walk has no bound of its own and
// relies on the zero being there.
k1_commands WalkK1(const aliasmesh_t* mesh) {
    k1_commands out;
    const auto* word = Alias_At<std::int32_t>(mesh, mesh->commands);
    while (const int n = *word++) {
        const int count = std::abs(n);
        std::vector<int> v;
        for (int i = 0; i < count; ++i) {
            // The floats are stored as raw 32-bit words, and word[1] is the t of the current pair.
            // Texel centres are undone to get the row: vertex 3 is stored as 3.5 / 8 = 0.4375, and
            // 0.4375 * 8 - 0.5 gives 3 again.
            const float t = std::bit_cast<float>(word[1]);
            word += 2;
            v.push_back(static_cast<int>(std::lround(t * mesh->skinheight - 0.5f)));
        }
        // A command of n vertices yields n - 2 triangles. In a fan they all share v[0]. In a strip
        // each odd triangle has its first two vertices swapped, because strips alternate
        // direction: 0 1 2 3 draws (0, 1, 2) and then (2, 1, 3).
        for (int i = 0; i + 2 < count; ++i) {
            if (n < 0)
                out.triangles.push_back(Canonical(v[0], v[i + 1], v[i + 2]));
            else if (i % 2 == 0)
                out.triangles.push_back(Canonical(v[i], v[i + 1], v[i + 2]));
            else
                out.triangles.push_back(Canonical(v[i + 1], v[i], v[i + 2]));
        }
        (n < 0 ? out.fans : out.strips)++;
        // Vertices are kept in command order with repeats, since entry k of every pose belongs to
        // the k-th vertex met in this walk.
        out.vertices.insert(out.vertices.end(), v.begin(), v.end());
    }
    return out;
}

TEST_F(AliasModels, K1CubeBecomesStripsWithPosesInTheirOrder) {
    modelslot_t* slot = Load("progs/cube.mdl", K1ModelBytes(CubeModel()));
    EXPECT_EQ(slot->type, ModelType::Alias);
    EXPECT_EQ(slot->alias_format, AliasFormat::K1);
    // The group counts as one frame here, while numposes below counts its two poses separately.
    EXPECT_EQ(slot->frame_count, 2);
    EXPECT_EQ(slot->model_flags, kK1Rotate);
    for (int axis = 0; axis < 3; ++axis) {
        // The tolerance leaves room for the rounding of packed coordinates.
        EXPECT_NEAR(slot->mins[axis], -8, 0.01);
        EXPECT_NEAR(slot->maxs[axis], 8, 0.01);
    }

    auto* mesh = static_cast<aliasmesh_t*>(Mod_Extradata(slot));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh, slot->cache.data);
    EXPECT_EQ(mesh->numposes, 3);
    const aliasframedesc_t* frames = Alias_Frames(mesh);
    EXPECT_STREQ(frames[0].name, "stand");
    EXPECT_EQ(frames[1].firstpose, 1);
    EXPECT_EQ(frames[1].numposes, 2);
    // The group keeps a single interval, that of its first pose; the 0.5 of the second is not what
    // is expected here.
    EXPECT_FLOAT_EQ(frames[1].interval, 0.25f);

    // Every triangle is drawn once with its winding; the order is the sum of lengths + 2.
    const k1_commands cmds = WalkK1(mesh);
    std::vector<std::array<int, 3>> expected;
    for (const auto& t : kCubeTriangles) expected.push_back(Canonical(t[0], t[1], t[2]));
    std::vector<std::array<int, 3>> drawn = cmds.triangles;
    // Neither the order of the commands nor that of the triangles within them is fixed, so both
    // lists are sorted. Comparing whole vectors still catches a triangle that is missing or drawn
    // twice.
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
    // Twelve commands would mean one per triangle, so fewer proves that at least some triangles
    // were joined.
    EXPECT_LT(cmds.strips + cmds.fans, 12);
    EXPECT_EQ(static_cast<int>(cmds.vertices.size()), mesh->poseverts);
    // Each command stores two vertices more than it draws triangles. Twelve triangles in four
    // commands, for example, need 12 + 2 * 4 = 20 entries per pose.
    EXPECT_EQ(mesh->poseverts, 12 + 2 * (cmds.strips + cmds.fans));

    // Pose p, entry k holds the packed vertex that command vertex k names: the cube of half
    // size 8 packs to 0 and 255, the one of half size 4 to 64 and 191.
    const auto* poses = Alias_At<trivertx_t>(mesh, mesh->posedata);
    // Indexed by pose. The range -8 to 8 is spread over 0 to 255, so for "run1" -4 becomes 4 * 255
    // / 16 = 63.75, rounded to 64, and 4 becomes 12 * 255 / 16 = 191.25, rounded to 191.
    const int high[3] = {255, 191, 255}, low[3] = {0, 64, 0};
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < mesh->poseverts; ++k) {
            const int v = cmds.vertices[static_cast<std::size_t>(k)];
            // Poses lie one after another, each poseverts entries long, so entry k of pose p is at
            // p * poseverts + k.
            const trivertx_t& packed = poses[p * mesh->poseverts + k];
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_EQ(packed.v[axis], (v >> axis) & 1 ? high[p] : low[p])
                    << "pose " << p << " entry " << k;
        }

    // Skins are named after the model without its extension; only the glowing one has a mask.
    EXPECT_EQ(mesh->gl_texturenum[0][3], TextureNamed("progs/cube_0"));
    EXPECT_EQ(mesh->gl_texturenum[1][0], TextureNamed("progs/cube_1"));
    // The comparison above would also hold if both numbers were 0, so this proves that the texture
    // exists.
    EXPECT_NE(mesh->gl_texturenum[1][0], 0);
    EXPECT_EQ(mesh->fb_texturenum[0][0], 0);
    EXPECT_EQ(mesh->fb_texturenum[1][2], TextureNamed("fbrm_progs/cube_1"));
    EXPECT_NE(mesh->fb_texturenum[1][2], 0);
    EXPECT_EQ(mesh->external_skin, 0);
    EXPECT_EQ(Alias_At<std::uint8_t>(mesh, mesh->texels[1])[5], 230);
}

TEST_F(AliasModels, K1MeshSurvivesEvictionAndSkinImagesReplaceSkins) {
    WriteImage("progs/cube_0.tga");
    modelslot_t* slot = Load("progs/cube.mdl", K1ModelBytes(CubeModel()));
    auto* mesh = static_cast<aliasmesh_t*>(Mod_Extradata(slot));
    EXPECT_EQ(mesh->gl_texturenum[0][0], TextureNamed("progs/cube_0"));
    // The image for skin 0 is the first texture this test creates, hence list[0].
    EXPECT_EQ(textures.list[0].bytesperpixel, 4);  // the image file, not the model's pixels
    EXPECT_EQ(mesh->external_skin, 0);             // the last single skin came from the model
    const int uploaded = textures.count;

    Cache_FlushAll();
    EXPECT_EQ(slot->cache.data, nullptr);
    // The flush emptied the slot's cache, so the old mesh pointer must not be used again.
    // Mod_Extradata reads the model once more and returns a new one.
    mesh = static_cast<aliasmesh_t*>(Mod_Extradata(slot));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->numposes, 3);
    EXPECT_EQ(WalkK1(mesh).triangles.size(), 12u);
    EXPECT_EQ(textures.count, uploaded);  // the reload finds its skins again
}

TEST_F(AliasModels, K1GroupSkinsFillAnimationSlotsInTurn) {
    K1Model m = CubeModel();
    // The skins are replaced by one group of two images. The four animation slots are filled by
    // repeating the images, so slots 0 to 3 hold a, b, a, b.
    m.skins = {{{Image(1), Glowing()}, true, {0.1f, 0.2f}}};
    modelslot_t* slot = Load("progs/grp.mdl", K1ModelBytes(m));
    auto* mesh = static_cast<aliasmesh_t*>(Mod_Extradata(slot));
    // Images of a group are named by the full model name with its extension, then the skin index
    // and the image index. Single skins drop the extension, as in "progs/cube_0".
    const int a = TextureNamed("progs/grp.mdl_0_0"), b = TextureNamed("progs/grp.mdl_0_1");
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(std::vector<int>(mesh->gl_texturenum[0], mesh->gl_texturenum[0] + 4),
              (std::vector<int>{a, b, a, b}));
    // A first skin that is a group takes the reader without hunk copies or masks.
    EXPECT_EQ(mesh->texels[0], 0);
    EXPECT_EQ(mesh->fb_texturenum[0][1], 0);

    // After a single first skin, a group keeps its first image and glowing masks.
    m.skins = {{{Image(2)}, false, {}}, {{Image(3), Image(4), Glowing()}, true, {}}};
    slot = Load("progs/mixed.mdl", K1ModelBytes(m));
    mesh = static_cast<aliasmesh_t*>(Mod_Extradata(slot));
    // Three images over four slots wrap round: slot 3 takes image 3 % 3 = 0, while slot 2 takes
    // image 2, the glowing one, and so has a mask.
    const int c = TextureNamed("progs/mixed.mdl_1_0");
    EXPECT_EQ(mesh->gl_texturenum[1][3], c);
    EXPECT_EQ(mesh->gl_texturenum[1][2], TextureNamed("progs/mixed.mdl_1_2"));
    EXPECT_EQ(mesh->fb_texturenum[1][2], TextureNamed("fbrm_progs/mixed.mdl_1_2"));
    EXPECT_NE(mesh->fb_texturenum[1][2], 0);
    EXPECT_NE(mesh->texels[1], 0);
}

TEST_F(AliasModels, K1SeamVerticesShiftOnBackFacingStrips) {
    K1Model m;
    m.skin_width = 64;
    m.skin_height = 8;
    m.skins.push_back({{std::vector<std::uint8_t>(64 * 8, 0)}, false, {}});
    // Vertices 0 and 2 lie on the seam and vertex 1 does not, all with s = 4. The triangle below
    // is marked as not facing front, so the seam vertices move right by half the skin width: 4 +
    // 32 = 36, stored as 36.5 / 64. Vertex 1 keeps 4.5 / 64.
    m.texcoords = {{true, 4, 0}, {false, 4, 1}, {true, 4, 2}};
    m.triangles = {{false, {0, 1, 2}}};
    m.frames.push_back(K1SingleFrame("f", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    modelslot_t* slot = Load("progs/seam.mdl", K1ModelBytes(m));
    auto* mesh = static_cast<aliasmesh_t*>(Mod_Extradata(slot));
    const auto* word = Alias_At<std::uint32_t>(mesh, mesh->commands);
    EXPECT_EQ(static_cast<std::int32_t>(word[0]), -3);  // a lone triangle: the first try, a fan
    std::vector<float> s;
    // Word 0 is the count and the pairs follow, so the s values are at words 1, 3 and 5. They are
    // sorted because the test does not fix which vertex the fan starts with.
    for (int i = 0; i < 3; ++i) s.push_back(std::bit_cast<float>(word[1 + 2 * i]));
    std::sort(s.begin(), s.end());
    EXPECT_FLOAT_EQ(s[0], 4.5f / 64);
    EXPECT_FLOAT_EQ(s[1], 36.5f / 64);
    EXPECT_FLOAT_EQ(s[2], 36.5f / 64);
    // One count and three pairs take words 0 to 6, so the zero that ends the list is word 7.
    EXPECT_EQ(word[7], 0u);
}

TEST_F(AliasModels, K1BadHeadersAreRefusedAndLeaveNothingLoaded) {
    const Bytes good = K1ModelBytes(CubeModel());
    // One 32-bit header field to overwrite, given as a byte offset into the file, and the exact
    // error text expected.
    struct bad_case {
        std::size_t at;
        std::int32_t value;
        const char* message;
    };
    // In the "exceeds" messages the upper number is itself refused: 2048 fails against "1 - 2048".
    // The skin count has its own check and message.
    const bad_case cases[] = {
        {4, 5, "progs/bad.mdl has wrong version number (5 should be 6)"},
        {68, 0, "model progs/bad.mdl has an invalid VALUE (0 exceeds 1 - 2048)\n"},
        {68, 2048, "model progs/bad.mdl has an invalid VALUE (2048 exceeds 1 - 2048)\n"},
        {60, 4096, "model progs/bad.mdl has an invalid VALUE (4096 exceeds 0 - 4096)\n"},
        {64, -1, "model progs/bad.mdl has an invalid VALUE (-1 exceeds 0 - 8192)\n"},
        {56, 1024, "model progs/bad.mdl has an invalid VALUE (1024 exceeds 0 - 1024)\n"},
        {48, 0, "Mod_LoadAliasModel: Invalid # of skins: 0\n"},
        {48, 1025, "Mod_LoadAliasModel: Invalid # of skins: 1025\n"},
    };
    for (const bad_case& c : cases) {
        // Starting from the good bytes each time keeps a case down to a single wrong field.
        Bytes bytes = good;
        PutI32(bytes, c.at, c.value);
        Write("progs/bad.mdl", bytes);
        const int hunk = Hunk_LowUsed();
        EXPECT_EQ(HostErrorOf([] { Mod_LoadByName("progs/bad.mdl", true); }), c.message);
        // A refused load must give back whatever it took from the hunk, and the slot must stay
        // marked for loading so that a later request reads the file again.
        EXPECT_EQ(Hunk_LowUsed(), hunk);
        EXPECT_EQ(Mod_FindName("progs/bad.mdl")->needs_load, 1);
    }
    // A triangle naming a vertex the model does not have.
    Bytes bytes = good;
    // Skips the 84-byte header, two skins of a 4-byte type plus 128 pixels, and eight 12-byte
    // texture coordinates: 84 + 264 + 96 = 444. The first triangle starts there with its facing
    // flag, so its first vertex index is 4 bytes further on. Index 8 is one past the last vertex,
    // 7.
    const std::size_t triangles = 84 + 2 * (4 + kSkinWidth * kSkinHeight) + 8 * 12;
    PutI32(bytes, triangles + 4, 8);
    Write("progs/bad.mdl", bytes);
    EXPECT_NE(HostErrorOf([] { Mod_LoadByName("progs/bad.mdl", true); }).find("progs/bad.mdl"),
              std::string::npos);
}

TEST(SkinBackground, FloodFillTakesTheSurroundingColour) {
    // The region of the top-left colour takes the colour of the last neighbour seen.
    std::vector<std::uint8_t> small = {5, 5, 9, 5, 7, 9};
    Mod_FillSkinBackground(small.data(), 3, 2);
    // The region is the three pixels of colour 5. The top one in the middle column touches 9 on
    // its right and 7 below and ends as 7. The lower left one touches 7 on its right but ends as
    // 0, the colour the corner above it had already been given.
    EXPECT_EQ(small, (std::vector<std::uint8_t>{0, 7, 9, 0, 7, 9}));

    // The fill colour (index 0 here) or 255 at the top left leaves the image alone.
    for (std::uint8_t corner : {0, 255}) {
        std::vector<std::uint8_t> image = {corner, 4, 4, 4};
        Mod_FillSkinBackground(image.data(), 2, 2);
        EXPECT_EQ(image, (std::vector<std::uint8_t>{corner, 4, 4, 4}));
    }

    // A region far larger than a fixed ring of positions is filled whole.
    const int w = 150, h = 120;
    std::vector<std::uint8_t> big(w * h, 3);
    for (int y = 0; y < h; ++y) big[static_cast<std::size_t>(y * w + w - 1)] = 9;
    Mod_FillSkinBackground(big.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t p = big[static_cast<std::size_t>(y * w + x)];
            // A filled pixel ends as 0 or 9 depending on which neighbours were already filled when
            // it was reached, so both are accepted. A remaining 3 or a temporary mark would fail.
            // The cast prints the value as a number and not as a character.
            ASSERT_TRUE(x == w - 1 ? p == 9 : (p == 0 || p == 9)) << x << "," << y << " = " << int(p);
        }
    EXPECT_EQ(big[static_cast<std::size_t>(w - 2)], 9);  // next to the border
}

TEST(VertexNormals, GeodesicTableAndShadingRows) {
    const Vec3* n = Alias_VertexNormals();
    const auto& written = AliasNormals();
    float closest = -1;
    for (int i = 0; i < kNumVertexNormals; ++i) {
        EXPECT_NEAR(Math_Length(n[i]), 1.0f, 1e-5f);
        // The sample's models index the same table.
        EXPECT_NEAR(n[i].x, written[static_cast<std::size_t>(i)][0], 1e-5f);
        EXPECT_NEAR(n[i].y, written[static_cast<std::size_t>(i)][1], 1e-5f);
        EXPECT_NEAR(n[i].z, written[static_cast<std::size_t>(i)][2], 1e-5f);
        // Scaling by 3 leaves the direction alone, so the lookup must find the same entry whatever
        // the vector's length.
        EXPECT_EQ(Alias_NormalIndex(n[i] * 3.0f), i);
        // Taking only j < i visits each pair once. The largest dot product between unit vectors
        // belongs to the two that are closest in direction.
        for (int j = 0; j < i; ++j) closest = std::max(closest, Dot(n[i], n[j]));
    }
    EXPECT_LT(closest, 0.97f);  // no two closer than about 14 degrees
    EXPECT_NEAR(n[0].x, -0.525731f, 1e-5f);
    EXPECT_NEAR(n[0].z, 0.850651f, 1e-5f);

    const float row0[] = {1.23f, 1.30f, 1.47f, 1.35f, 1.56f, 1.71f};
    const float row1[] = {1.26f, 1.26f, 1.48f, 1.23f, 1.50f, 1.71f};
    for (int i = 0; i < 6; ++i) {
        // The expected values are given to two decimals, hence the tolerance of 0.01.
        EXPECT_NEAR(Alias_ShadeDots(0)[i], row0[i], 0.01f) << i;
        EXPECT_NEAR(Alias_ShadeDots(1)[i], row1[i], 0.01f) << i;
    }
    // Both start outside the range of the table, so the first value read replaces them.
    float lo = 9, hi = 0;
    for (int r = 0; r < kShadeDotRows; ++r)
        for (int i = 0; i < kShadeDotColumns; ++i) {
            lo = std::min(lo, Alias_ShadeDots(r)[i]);
            hi = std::max(hi, Alias_ShadeDots(r)[i]);
        }
    EXPECT_GE(lo, 0.7f);
    EXPECT_LT(lo, 0.75f);
    EXPECT_LT(hi, 2.0f);
    EXPECT_GT(hi, 1.95f);
    // Row numbers wrap at 16. This compares the pointers, so row 16 must be the very same memory
    // as row 0; 200 wraps to 200 % 16 = 8.
    EXPECT_EQ(Alias_ShadeDots(16), Alias_ShadeDots(0));
    EXPECT_EQ(Alias_ShadeDots(200)[0], Alias_ShadeDots(8)[0]);
    EXPECT_FLOAT_EQ(Alias_ShadeDots(3)[200], 1.0f);
}

// K2 models.

K2Model CubeK2() {
    K2Model m;
    m.skin_width = kSkinWidth;
    m.skin_height = kSkinHeight;
    m.skins = {"progs/no_such_skin.pcx"};
    for (int i = 0; i < 8; ++i) m.texcoords.push_back({i, i});
    // The same indices serve for positions and texture coordinates, which works because there are
    // eight of each.
    for (const auto& t : kCubeTriangles) m.triangles.push_back({t, t});
    m.frames.push_back({"a", Cube(8)});
    std::vector<ModelVec> moved = Cube(2);
    // Frame "b" reaches from z = 18.5 to 22.5, above the other frame, so the upper z bound of the
    // model can only come from it, while the remaining bounds come from "a".
    for (ModelVec& v : moved) v.z += 20.5f;
    m.frames.push_back({"b", moved});
    return m;
}

// Each command is a signed count and then three words per vertex: s, t and the vertex index. The
// checks run before the words they guard are read, and a failing ASSERT leaves the function before
// it can read past the list.
void ExpectK2CommandsSound(const k2mesh_t* mesh) {
    const auto* word = K2_At<std::int32_t>(mesh, mesh->ofs_glcmds);
    int used = 0;
    while (const int n = word[used++]) {
        for (int i = 0; i < std::abs(n); ++i, used += 3) {
            // The strict comparison keeps at least one word after the vertex, where the next count
            // or the closing zero must be.
            ASSERT_LT(used + 3, mesh->num_glcmds);
            ASSERT_GE(word[used + 2], 0);
            ASSERT_LT(word[used + 2], mesh->num_xyz);
        }
        ASSERT_LT(used, mesh->num_glcmds);
    }
}

TEST_F(AliasModels, K2LoadsFramesCommandsAndFallsBackToTheModelsImage) {
    WriteImage("progs/k2.tga");
    modelslot_t* slot = Load("progs/k2.md2", K2ModelBytes(CubeK2()));
    EXPECT_EQ(slot->type, ModelType::Alias);
    EXPECT_EQ(slot->alias_format, AliasFormat::K2);
    EXPECT_EQ(slot->frame_count, 2);
    EXPECT_EQ(slot->sync_type, 1);
    EXPECT_EQ(slot->mins, (Vec3{-8, -8, -8}));
    EXPECT_EQ(slot->maxs, (Vec3{8, 8, 22}));  // 22.5 truncated

    auto* mesh = static_cast<k2mesh_t*>(Mod_Extradata(slot));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->num_tris, 12);
    EXPECT_EQ(mesh->gl_texturenum[0], TextureNamed("progs/k2.md2.pcx"));  // found as progs/k2
    EXPECT_NE(mesh->gl_texturenum[0], 0);
    // The last triangle is {3, 7, 5}, so its middle index is 7.
    EXPECT_EQ(K2_At<k2triangle_t>(mesh, mesh->ofs_tris)[11].index_xyz[1], 7);
    const k2frame_t* b = K2_Frame(mesh, 1);
    EXPECT_STREQ(b->name, "b");
    const trivertx_t& top = K2_FrameVerts(b)[7];
    // Packed coordinates are restored per frame as byte * scale + translate. Vertex 7 is the
    // corner with every coordinate positive, at z = 2 + 20.5 = 22.5.
    EXPECT_NEAR(top.v[2] * b->scale.z + b->translate.z, 22.5f, 0.01f);
    ExpectK2CommandsSound(mesh);
    EXPECT_EQ(K2_At<std::int32_t>(mesh, mesh->ofs_glcmds)[0], 3);

    Cache_FlushAll();
    mesh = static_cast<k2mesh_t*>(Mod_Extradata(slot));
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(K2_Frame(mesh, 0)->name, "a");
}

TEST_F(AliasModels, K2LimitsAreRefusedWithTheirMessages) {
    const Bytes good = K2ModelBytes(CubeK2());
    // The field is given as an index of a 32-bit header word, multiplied by 4 below to get the
    // byte offset.
    struct bad_case {
        int word;
        std::int32_t value;
        const char* message;
    };
    // Words 13 and 15 are the offsets of the triangles and of the commands, the same ones read
    // from bytes 52 and 60 further down. An offset equal to the file size leaves no room for any
    // triangle, and an offset of 0 points into the header.
    const bad_case cases[] = {
        {1, 7, "progs/bad.md2 has wrong version number (7 should be 8)"},
        {5, 33, "progs/bad.md2 has invalid number of skins: 33"},
        {8, 0, "progs/bad.md2 has invalid number of triangles: 0"},
        {6, 2049, "progs/bad.md2 has invalid number of vertices: 2049"},
        {10, 1025, "progs/bad.md2 has invalid number of frames: 1025"},
        {13, static_cast<std::int32_t>(good.size()), "progs/bad.md2 is not a valid model"},
        {15, 0, "progs/bad.md2 is not a valid model"},
    };
    for (const bad_case& c : cases) {
        Bytes bytes = good;
        PutI32(bytes, static_cast<std::size_t>(c.word) * 4, c.value);
        Write("progs/bad.md2", bytes);
        const int hunk = Hunk_LowUsed();
        EXPECT_EQ(HostErrorOf([] { Mod_LoadByName("progs/bad.md2", true); }), c.message);
        EXPECT_EQ(Hunk_LowUsed(), hunk);
        EXPECT_EQ(Mod_FindName("progs/bad.md2")->needs_load, 1);
    }
    // Indices past the model: a triangle's vertex, and a command's vertex.
    const std::int32_t ofs_tris = static_cast<std::int32_t>(good[52] | good[53] << 8);
    Bytes bytes = good;
    // Changes the low byte of the first triangle's first index from 0 to 8, one past the last of
    // the eight vertices.
    bytes[static_cast<std::size_t>(ofs_tris)] = 8;
    Write("progs/bad.md2", bytes);
    EXPECT_EQ(HostErrorOf([] { Mod_LoadByName("progs/bad.md2", true); }),
              "progs/bad.md2 has invalid vertex indices");
    const std::int32_t ofs_glcmds = static_cast<std::int32_t>(good[60] | good[61] << 8);
    bytes = good;
    // The first command has its count at byte 0, s at 4, t at 8 and the vertex index at 12.
    PutI32(bytes, static_cast<std::size_t>(ofs_glcmds) + 12, 9);
    Write("progs/bad.md2", bytes);
    EXPECT_NE(HostErrorOf([] { Mod_LoadByName("progs/bad.md2", true); }).find("progs/bad.md2"),
              std::string::npos);
    // A count running past the list.
    bytes = good;
    PutI32(bytes, static_cast<std::size_t>(ofs_glcmds), 1000);
    Write("progs/bad.md2", bytes);
    EXPECT_NE(HostErrorOf([] { Mod_LoadByName("progs/bad.md2", true); }).find("past their end"),
              std::string::npos);
}

// K3 meshes.

K3Model Bot(int shader_count = 1) {
    // Two surfaces, two frames and one tag per frame. The head is a copy of the body, but its
    // shader count stays at 1, so Bot(2) has only the body to complain about.
    K3Model m;
    m.name = "bot";
    m.frame_names = {"idle", "jump"};
    K3Surface body;
    body.name = "body";
    body.shader = "models/bot_body";
    body.triangles = {{0, 1, 2}};
    body.texcoords = {{0, 0}, {1, 0}, {0, 1}};
    body.frames = {{{1, -2, 0.5f}, {2, 0, 0}, {0, 2, 0}}, {{1, -2, 4.5f}, {2, 0, 4}, {0, 2, 4}}};
    body.shader_count = shader_count;
    K3Surface head = body;
    head.name = "head";
    head.shader = "";
    head.shader_count = 1;
    m.surfaces = {body, head};
    m.tags = {{"tag_weapon", {{1, 2, 3}, {4, 5, 6}}}};
    return m;
}

const k3surface_t* SurfaceOf(const k3mesh_t* mesh, int i) {
    return K3_At<k3surface_t>(mesh, mesh->ofs_surfaces) + i;
}

// Each surface has its own list of texture numbers, indexed by skin slot.
int SkinOf(const k3mesh_t* mesh, int surface, int skin) {
    return K3_At<std::int32_t>(mesh, SurfaceOf(mesh, surface)->ofs_skins)[skin];
}

TEST_F(AliasModels, K3ReadsSurfacesAndBothSkinFiles) {
    for (const char* image :
         {"models/bot_body.tga", "models/red_body.tga", "models/blue_body.tga", "models/blue_head.tga"})
        WriteImage(image);
    // The default file ends its lines as the content's system does; the other with line feeds.
    Write("models/bot_default.skin", TextBytes("body,models/red_body\r\nnosuch,models/blue_head\r\n"));
    Write("models/bot_blue.skin", TextBytes("body,models/blue_body\nhead,models/blue_head"));
    // This name does not begin with the model's "bot_", so it must not add a slot; numskins is
    // expected to stay 2.
    Write("models/other.skin", TextBytes("body,models/blue_head\n"));
    // A recognisable number stands in for the particle texture. The hooks are global, and the last
    // line of the test clears them after the reload that still needs them.
    k3_texture_hooks.particle_texture = [] { return 777; };

    modelslot_t* slot = Load("models/bot.md3", K3ModelBytes(Bot()));
    EXPECT_EQ(slot->type, ModelType::K3Mesh);
    EXPECT_EQ(slot->k3_version, kK3Version);
    EXPECT_EQ(slot->frame_count, 2);
    EXPECT_EQ(slot->mins, (Vec3{0, -2, 0}));
    // These bounds are those of frame 0 alone: the vertex in frame 1 at z = 4.5 does not raise the
    // upper z of 0.5.
    EXPECT_EQ(slot->maxs, (Vec3{2, 2, 0.5f}));

    auto* mesh = static_cast<k3mesh_t*>(Mod_Extradata(slot));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->numsurfaces, 2);
    EXPECT_EQ(mesh->numskins, 2);
    const k3surface_t* body = SurfaceOf(mesh, 0);
    EXPECT_STREQ(body->name, "body");
    EXPECT_EQ(body->numskins, 2);
    const float* xyz = K3_At<float>(mesh, body->ofs_vertices);
    EXPECT_EQ(std::vector<float>(xyz, xyz + 3), (std::vector<float>{1, -2, 0.5f}));
    // Each frame has three vertices of three floats, so frame 1 starts at float 9 and the z of its
    // first vertex is float 11.
    EXPECT_FLOAT_EQ(xyz[3 * 3 + 2], 4.5f);  // frame 1, vertex 0
    EXPECT_EQ(K3_At<std::int32_t>(mesh, body->ofs_triangles)[2], 2);
    // Tags are stored frame by frame. With one tag per frame, entry 1 is the same tag in frame 1.
    EXPECT_STREQ(K3_At<k3tag_t>(mesh, mesh->ofs_tags)[1].name, "tag_weapon");

    // Slot 0 is the default file's, slot 1 the other listed file's.
    EXPECT_EQ(SkinOf(mesh, 0, 0), TextureNamed("models/red_body"));
    EXPECT_EQ(SkinOf(mesh, 0, 1), TextureNamed("models/blue_body"));
    EXPECT_NE(SkinOf(mesh, 0, 1), 0);
    EXPECT_EQ(SkinOf(mesh, 1, 0), 777);  // no shader: the particle texture
    EXPECT_EQ(SkinOf(mesh, 1, 1), TextureNamed("models/blue_head"));
    EXPECT_NE(SkinOf(mesh, 1, 1), 0);

    // Evicted, it is read again like any alias model.
    Cache_FlushAll();
    mesh = static_cast<k3mesh_t*>(Mod_Extradata(slot));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(SkinOf(mesh, 0, 0), TextureNamed("models/red_body"));
    k3_texture_hooks = {};
}

TEST_F(AliasModels, K3WithoutSkinFilesTakesItsShaderEverywhere) {
    WriteImage("models/bot_body.tga");
    // The file is named "lone", so no skin file matches it and the body falls back to the shader
    // named in the model.
    modelslot_t* slot = Load("models/lone.md3", K3ModelBytes(Bot()));
    auto* mesh = static_cast<k3mesh_t*>(Mod_Extradata(slot));
    EXPECT_EQ(mesh->numskins, 1);
    EXPECT_EQ(SkinOf(mesh, 0, 0), TextureNamed("models/bot_body"));
    EXPECT_NE(SkinOf(mesh, 0, 0), 0);
    EXPECT_EQ(SkinOf(mesh, 1, 0), 0);  // neither a particle nor a detail texture yet

    const int hunk = Hunk_LowUsed();
    EXPECT_EQ(HostErrorOf([this] { Load("models/two.md3", K3ModelBytes(Bot(2))); }),
              "Unexpected number of skins (2) in body");
    EXPECT_EQ(Hunk_LowUsed(), hunk);
    EXPECT_EQ(Mod_FindName("models/two.md3")->needs_load, 1);
    EXPECT_EQ(Mod_FindName("models/two.md3")->cache.data, nullptr);
}

// Damaged copies of each format end in a clean load or a HostError, and a clean load leaves a
// mesh whose references stay inside it. Returns the number of clean loads.
int Damage(const Bytes& good, const std::function<void(const Bytes&)>& load) {
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(20240611);
    int clean = 0;
    auto attempt = [&](const Bytes& bytes) {
        try {
            load(bytes);
            // Reached only when load does not throw. A failed ASSERT inside load returns normally
            // and is still counted, but it has already marked the test as failed.
            ++clean;
        } catch (const HostError&) {}
    };
    // The lengths run from 0 to 63/64 of the file, so the empty file is tried and the whole one is
    // not.
    for (int i = 0; i < 64; ++i)
        attempt(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * i / 64)));
    for (int i = 0; i < 64; ++i) {
        Bytes bytes = good;
        // Up to three bytes change, as a position may come up twice or receive its old value. The
        // right side of the assignment is evaluated first, so the new value is drawn before the
        // position.
        for (int k = 0; k < 3; ++k) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        attempt(bytes);
    }
    return clean;
}

TEST_F(AliasModels, DamagedFilesFailCleanly) {
    modelslot_t* k1 = Mod_FindName("progs/damaged.mdl");
    // At least one clean load is required. Without that, a loader that refused everything would
    // pass and the checks on the mesh would never run.
    EXPECT_GT(Damage(K1ModelBytes(CubeModel()),
                     [&](const Bytes& b) {
                         LoadDirect(k1, b, Mod_LoadAliasModel);
                         const auto* mesh = static_cast<const aliasmesh_t*>(k1->cache.data);
                         const k1_commands cmds = WalkK1(mesh);
                         ASSERT_EQ(static_cast<int>(cmds.vertices.size()), mesh->poseverts);
                         for (int f = 0; f < mesh->numframes; ++f)
                             ASSERT_LE(Alias_Frames(mesh)[f].firstpose + Alias_Frames(mesh)[f].numposes,
                                       mesh->numposes);
                     }),
              0);
    modelslot_t* k2 = Mod_FindName("progs/damaged.md2");
    EXPECT_GT(Damage(K2ModelBytes(CubeK2()),
                     [&](const Bytes& b) {
                         LoadDirect(k2, b, Mod_LoadK2Model);
                         ExpectK2CommandsSound(static_cast<const k2mesh_t*>(k2->cache.data));
                     }),
              0);
    modelslot_t* k3 = Mod_FindName("models/damaged.md3");
    EXPECT_GT(Damage(K3ModelBytes(Bot()),
                     [&](const Bytes& b) {
                         // A clean load leaves its mesh in the slot, so it is freed before the
                         // next copy is loaded there; after a refused load there may be nothing to
                         // free.
                         if (k3->cache.data) Cache_Free(&k3->cache);
                         LoadDirect(k3, b, Mod_LoadK3Model);
                         const auto* mesh = static_cast<const k3mesh_t*>(k3->cache.data);
                         for (int s = 0; s < mesh->numsurfaces; ++s) {
                             const k3surface_t* surface = SurfaceOf(mesh, s);
                             const auto* tris = K3_At<std::int32_t>(mesh, surface->ofs_triangles);
                             // Three indices per triangle, each of which must name a vertex of its
                             // own surface.
                             for (int k = 0; k < surface->numtris * 3; ++k)
                                 ASSERT_LT(tris[k], surface->numverts);
                         }
                     }),
              0);
}

// File listing over folders and archives.

TEST(ComListFiles, ListsFoldersAndArchivesNewestFirstWithoutRepeats) {
    TempFolder base;
    std::filesystem::create_directories(base / "ov1/skins");
    for (const char* name :
         {"ov1/skins/a.skin", "ov1/skins/B.skin", "ov1/skins/.hidden.skin", "ov1/skins/c.txt"})
        ASSERT_TRUE(WriteFileBytes(base / name, TextBytes("x")));
    // The archive holds a second "a.skin" to test for repeats, and entries in a deeper and in
    // another folder that the pattern must not match.
    PackWriter pack;
    pack.add_text("skins/d.skin", "x");
    pack.add_text("skins/a.skin", "x");
    pack.add_text("skins/deeper/e.skin", "x");
    pack.add_text("other/f.skin", "x");
    ASSERT_TRUE(pack.write(base / "ov1/pak0.pak"));
    TestCore_Start({}, base.path().c_str());

    // Each name listed is a zone string that the caller owns, so it is copied and then freed. The
    // array has eight places, so max must not exceed 8.
    auto list = [](const char* pattern, int max, bool full) {
        char* names[8] = {};
        const int count = Com_ListFiles(pattern, names, max, full);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            out.emplace_back(names[i]);
            Z_Free(names[i]);
        }
        return out;
    };
    const int zone = Z_FreeBytes();
    // The archive's entries come first, in their order inside it, and the folder's own "a.skin" is
    // dropped as a repeat. The hidden file and "c.txt" are left out, and "a" comes before "B"
    // because case is ignored in the order.
    EXPECT_EQ(list("skins/*.skin", 8, false),
              (std::vector<std::string>{"skins/d.skin", "skins/a.skin", "skins/B.skin"}));
    // The limit is reached within the archive, so nothing from the folder appears.
    EXPECT_EQ(list("skins/*.skin", 2, false), (std::vector<std::string>{"skins/d.skin", "skins/a.skin"}));
    // With full paths only the files on disk are listed, so "d.skin" is gone and "a.skin" now
    // comes from the folder.
    EXPECT_EQ(list("skins/*.skin", 8, true), (std::vector<std::string>{base.path() + "/ov1/skins/a.skin",
                                                                       base.path() + "/ov1/skins/B.skin"}));
    EXPECT_TRUE(list("skins/z*", 8, false).empty());
    // The free zone memory is back to what it was before the first listing, so the calls left
    // nothing allocated beyond the names that were freed.
    EXPECT_EQ(Z_FreeBytes(), zone);
}

}  // namespace
