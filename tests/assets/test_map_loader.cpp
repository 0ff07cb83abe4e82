// The map loader, on maps made by the sample's map writer: what each lump becomes, the light
// and its ".lit" file, embedded packs, textures and their animations, liquids cut into warp
// polygons, the hulls of both versions, and refusals of damaged files.
#include "assets/map_loader.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/texture_manager.h"
#include "assets/wad.h"
#include "assets/warp_split.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/files.h"
#include "os/error.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/map.h"
#include "writers/map_format.h"
#include "writers/pack.h"
#include "writers/tga.h"
#include "writers/wad.h"

#include "support/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Looks for part within text and shows both on failure. An empty part is found in any text, so a
// table row with an empty message checks nothing about the output.
testing::AssertionResult Has(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << part << "\" is not in \"" << text << "\"";
}

constexpr char kMapName[] = "maps/room.bsp";

// Collects what f prints to the console: in dedicated mode the text goes to stdout, where gtest
// can capture it. The function must return normally, as the capture and the flag are put back only
// after it.
template <typename F>
std::string Printed(F&& f) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return text;
}

// A texture filled with one palette index. The default 10 lies far below the glowing indices above
// 223, so such a texture gets no fullbright layer unless something else gives it one.
MapTexture Texture(const std::string& name, int width = 16, int height = 16, std::uint8_t index = 10) {
    return {name, width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index)};
}

MapEntity Entity(std::vector<std::pair<std::string, std::string>> keys, std::vector<MapBox> brushes = {}) {
    return {std::move(keys), std::move(brushes)};
}

// A room 300 units square with a pool, a sky ceiling, a door (submodel 1) and a light.
MapSource RoomSource(int version = kMapVersionK1) {
    // Other tests rely on the order here. The world comes first and the door second, which makes
    // the door submodel 1. Among the textures "wall" is number 0 and "*water" number 2, so further
    // textures must be added at the end. "floor" is filled with 230 to give it a glowing layer.
    MapSource source;
    source.version = version;
    source.entities.push_back(
        Entity({{"classname", "worldspawn"}},
               {{{-150, -150, 0}, {150, 150, 128}, MapContents::Empty, "wall", "floor", "sky_dusk"},
                {{-150, -150, 0}, {150, 150, 32}, MapContents::Water, "*water"}}));
    source.entities.push_back(
        Entity({{"classname", "func_door"}}, {{{-16, -16, 40}, {16, 16, 72}, MapContents::Solid, "wall"}}));
    source.entities.push_back(Entity({{"classname", "light"}, {"origin", "0 0 96"}, {"light", "300"}}));
    source.textures = {Texture("wall"), Texture("floor", 32, 16, 230), Texture("*water"),
                       Texture("sky_dusk", 256, 128)};
    return source;
}

// A grey ramp of 768 bytes in which entry i has i in all three channels.
MapPalette Palette() {
    MapPalette palette{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<std::uint8_t>(i);
    return palette;
}

// Reads four bytes, low byte first, whatever the byte order of the machine. at() throws on a wrong
// offset, so a mistake in a test's arithmetic shows up at once.
std::int32_t GetI32(const Bytes& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return static_cast<std::int32_t>(v);
}
// Copies the bits unchanged, so a bound read here can be compared exactly with what the loader
// stored.
float GetF32(const Bytes& bytes, std::size_t at) {
    const std::int32_t bits = GetI32(bytes, at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
// Writes the low byte first: 30000 is 0x7530 and is stored as 0x30, 0x75. The shift is done on the
// unsigned value so that negative numbers keep their bit pattern.
void PutI16(Bytes& bytes, std::size_t at, std::int16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
}
void PutF32(Bytes& bytes, std::size_t at, float value) {
    std::int32_t bits;
    std::memcpy(&bits, &value, 4);
    PutI32(bytes, at, bits);
}
// The header is a 4-byte version followed by 8 bytes per lump, the offset and then the length. For
// lump 2 the offset stands at byte 20 and the length at byte 24.
std::size_t LumpOffset(const Bytes& bytes, int lump) {
    return static_cast<std::size_t>(GetI32(bytes, 4 + 8 * lump));
}
std::int32_t LumpLength(const Bytes& bytes, int lump) {
    return GetI32(bytes, 8 + 8 * lump);
}
// The byte offset of field `field` of record `index` of a lump.
std::size_t RecordAt(const Bytes& bytes, int lump, int index, int field = 0) {
    // field counts bytes, not members. For a model record of 64 bytes, index 1 and field 48 give
    // byte 112 of the lump.
    return LumpOffset(bytes, lump) + static_cast<std::size_t>(index) * kMapRecordSize[lump] + field;
}

// The texture record that was handed out under this number.
const texcache_t* Uploaded(int texnum) {
    for (int i = 0; i < textures.count; ++i)
        if (textures.list[i].texnum == texnum) return &textures.list[i];
    return nullptr;
}

// Slots without a texture are null and are skipped. Names are compared with case, so finding
// "+agap" for a texture written as "+Agap" also shows that the loader lowers names.
const texture_t* FindTexture(const modelslot_t* mod, const char* name) {
    for (int i = 0; i < mod->numtextures; ++i)
        if (mod->textures[i] && std::strcmp(mod->textures[i]->name, name) == 0) return mod->textures[i];
    return nullptr;
}

// What the sky hook was given: the pixel size tells palette pixels (1) from an image (4), and the
// first byte tells which picture it was.
struct SkyCall {
    int bytes_per_pixel;
    std::uint8_t first;
};
// Shared by the hook and the tests, so a test clears it before it loads a map.
std::vector<SkyCall> sky_calls;
void RecordSky(const std::uint8_t* pixels, int bytes_per_pixel) {
    sky_calls.push_back({bytes_per_pixel, pixels[0]});
}

// Starts the core and the model loader on an empty game folder for each test. Tests build a map
// with Build, store it with WriteMap and read it with Load, or with Reload when the same name has
// been loaded before.
class MapLoader : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1/maps");
        // The model slots are global, so those of an earlier test have to be forgotten before
        // Mod_Setup runs.
        mod_numknown = 0;
        TestCore_Start({}, base.path().c_str());
        Mod_Setup();
        // Must exist before a map is loaded, since a texture found nowhere is given this picture.
        R_MakeNoTexture();
    }
    // Hooks and embedded packs are global as well; left in place, they would act on the maps of
    // later tests.
    void TearDown() override {
        map_loader_hooks = {};
        Com_DropMemoryPacks();
    }
    void Write(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(WriteFileBytes(base / ("ov1/" + name), bytes));
    }
    MapFiles Build(const MapSource& source) { return Map_Build(source, Palette()); }
    // Writes the light file only when the map has one and the caller wants it. It does not remove
    // a room.lit from an earlier call, so a test that needs none has to delete it.
    void WriteMap(const MapFiles& files, bool with_lit = true) {
        Write(kMapName, files.bsp);
        if (with_lit && !files.lit.empty()) Write("maps/room.lit", files.lit);
    }
    modelslot_t* Load() { return Mod_LoadByName(kMapName, true); }
    // Loads the file again as a fresh level would.
    modelslot_t* Reload() {
        // Marking the slots makes the next load read the file again instead of handing back the
        // slot as it is. The packs of the previous map go before the new map adds its own.
        Mod_FlagAllForReload();
        Com_DropMemoryPacks();
        return Load();
    }

    TempFolder base;
};

TEST_F(MapLoader, LoadsEveryLumpIntoLinkedRecords) {
    const MapFiles files = Build(RoomSource());
    WriteMap(files);
    modelslot_t* world = Load();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->type, ModelType::Brush);
    EXPECT_EQ(world->needs_load, 0);
    EXPECT_EQ(world->hl_format, 0);
    EXPECT_EQ(world->frame_count, 2);
    EXPECT_EQ(world->numsubmodels, 2);
    // A vertex record in the file has 12 bytes and a face record 20, so the lump lengths give the
    // expected counts.
    EXPECT_EQ(world->numvertexes, LumpLength(files.bsp, kLumpVertexes) / 12);
    EXPECT_EQ(world->numsurfaces, LumpLength(files.bsp, kLumpFaces) / 20);
    ASSERT_NE(world->entities, nullptr);
    EXPECT_TRUE(Has(world->entities, "\"classname\" \"func_door\""));
    // The source gave the door no such key: the map writer adds it, to tie the entity to its
    // submodel.
    EXPECT_TRUE(Has(world->entities, "\"model\" \"*1\""));

    // The world's bounds are widened by one unit; the visible leafs leave out leaf 0.
    const Vec3 file_mins(GetF32(files.bsp, RecordAt(files.bsp, kLumpModels, 0)),
                         GetF32(files.bsp, RecordAt(files.bsp, kLumpModels, 0, 4)),
                         GetF32(files.bsp, RecordAt(files.bsp, kLumpModels, 0, 8)));
    EXPECT_EQ(world->mins, file_mins - Vec3(1, 1, 1));
    // Byte 20 of a model record is the third maximum: 12 bytes of minimums, then x and y at 4
    // bytes each.
    EXPECT_EQ(world->maxs.z, GetF32(files.bsp, RecordAt(files.bsp, kLumpModels, 0, 20)) + 1);
    EXPECT_EQ(world->numleafs, world->submodels[0].visleafs);
    // The radius reaches from the origin, not from the middle of the box, so on each axis the
    // farther of the two sides counts.
    EXPECT_FLOAT_EQ(world->radius, Math_Length({std::fmax(-world->mins.x, world->maxs.x),
                                                std::fmax(-world->mins.y, world->maxs.y),
                                                std::fmax(-world->mins.z, world->maxs.z)}));

    // Every node of the world's tree points back at its parent, and every leaf at a node that
    // holds it. The writer puts the door's nodes after the world's.
    EXPECT_EQ(world->nodes[0].parent, nullptr);
    // Stops at the door's head node, because the nodes from there on belong to another tree and do
    // not hang below node 0.
    for (int i = 0; i < world->submodels[1].headnode[0]; ++i) {
        for (const mnode_t* child : world->nodes[i].children) {
            // Contents of 0 mark a node, and leafs have another value; the tests for children tell
            // the two apart in this way throughout.
            if (child->contents == 0) {
                EXPECT_EQ(child->parent, &world->nodes[i]);
            } else {
                const mnode_t* parent = child->parent;
                ASSERT_NE(parent, nullptr);
                // Several nodes may share a leaf, which can keep just one parent. So the check is
                // that the parent it names does hold it, not that it is the node at hand.
                EXPECT_TRUE(parent->children[0] == child || parent->children[1] == child);
            }
        }
    }

    // Points find their leafs; a leaf under water marks the surfaces it lists.
    EXPECT_EQ(Mod_PointInLeaf({0, 0, 100}, world)->contents, CONTENTS_EMPTY);
    // The pool is 32 deep, so a point at height 10 lies in it.
    mleaf_t* pool = Mod_PointInLeaf({100, 100, 10}, world);
    EXPECT_EQ(pool->contents, CONTENTS_WATER);
    ASSERT_GT(pool->nummarksurfaces, 0);
    for (int i = 0; i < pool->nummarksurfaces; ++i)
        EXPECT_TRUE(pool->firstmarksurface[i]->flags & SURF_UNDERWATER);
    // The room ends at 128, so this point is outside the map, which counts as solid.
    EXPECT_EQ(Mod_PointInLeaf({0, 0, 500}, world)->contents, CONTENTS_SOLID);
    // Every leaf sees every other one in the writer's visibility.
    const std::uint8_t* row = Mod_LeafVisBits(Mod_PointInLeaf({0, 0, 100}, world), world);
    // One bit per leaf, low bit first: number 10 is bit 2 of byte 1.
    for (int leaf = 0; leaf < world->numleafs; ++leaf) EXPECT_TRUE(row[leaf >> 3] & (1 << (leaf & 7)));

    // Surfaces: the sky ceiling, the liquid, and lit walls with samples inside the light data.
    int sky = 0, liquid = 0, lit = 0;
    // Sorts the surfaces by texture name. The three counts are checked after the loop, so a map
    // that lost one of the kinds cannot pass without its checks having run.
    for (int i = 0; i < world->numsurfaces; ++i) {
        const msurface_t& s = world->surfaces[i];
        const std::string name = s.texinfo->texture->name;
        if (name == "sky_dusk") {
            ++sky;
            EXPECT_EQ(s.flags & (SURF_DRAWSKY | SURF_DRAWTILED), SURF_DRAWSKY | SURF_DRAWTILED);
            EXPECT_NE(s.polys, nullptr);
        } else if (name == "*water") {
            ++liquid;
            EXPECT_TRUE(s.flags & SURF_DRAWTURB);
            // A liquid gets fixed extents that reach from -8192 to 8192 in place of computed ones,
            // so that its size never matters.
            EXPECT_EQ(s.texturemins[0], -8192);
            EXPECT_EQ(s.extents[1], 16384);
            EXPECT_NE(s.polys, nullptr);
        } else if (s.samples) {
            ++lit;
            // The light grid has one sample per 16 texels and one more at the end, at three bytes
            // each. Extents of 304 x 128 give 20 x 9 samples, 540 bytes, which must end within the
            // light data.
            EXPECT_LE(s.samples + 3 * (s.extents[0] / 16 + 1) * (s.extents[1] / 16 + 1),
                      world->lightdata + world->lightdata_size);
        }
    }
    EXPECT_GT(sky, 0);
    EXPECT_GT(liquid, 0);
    EXPECT_GT(lit, 0);

    // The door is submodel 1: its own slot, sharing the world's arrays, a unit larger all round.
    modelslot_t* door = Mod_FindName("*1");
    // The map and its door are the only two slots, so the submodel did not load anything of its
    // own.
    EXPECT_EQ(mod_numknown, 2);
    EXPECT_EQ(door->needs_load, 0);
    EXPECT_EQ(door->type, ModelType::Brush);
    EXPECT_EQ(door->planes, world->planes);
    // The door was built from -16, -16, 40 to 16, 16, 72.
    EXPECT_EQ(door->mins, Vec3(-17, -17, 39));
    EXPECT_EQ(door->maxs, Vec3(17, 17, 73));
    // The farthest corner from the origin is 17, 17, 73, which makes the radius about 76.86.
    EXPECT_FLOAT_EQ(door->radius, std::sqrt(17.f * 17 * 2 + 73.f * 73));
    EXPECT_EQ(door->firstmodelsurface, world->submodels[1].firstface);
    EXPECT_EQ(door->nummodelsurfaces, world->submodels[1].numfaces);
    // The arrays are shared, so a hull differs from the world's by the node it starts at. The
    // first head node is used for hull 0 and the second for hull 1.
    EXPECT_EQ(door->hulls[0].firstclipnode, world->submodels[1].headnode[0]);
    EXPECT_EQ(door->hulls[1].firstclipnode, world->submodels[1].headnode[1]);
    EXPECT_STREQ(door->name, "*1");
}

TEST_F(MapLoader, ModelsLoadedOnTheWayLeaveTheMapLoadIntact) {
    WriteMap(Build(RoomSource()));
    // The client's key parser, say, asks for a model while the map is half read.
    map_loader_hooks.parse_sky_keys = [](const char*) { Mod_LoadByName("progs/fx_lamp.mdl", true); };
    // Two values that are easy to recognise: the load works with both globals, and they must hold
    // these values again when it returns.
    loadmodel = nullptr;
    std::strcpy(mod_loadname, "outer");
    modelslot_t* world = Load();
    EXPECT_EQ(loadmodel, nullptr);
    EXPECT_STREQ(mod_loadname, "outer");
    EXPECT_EQ(world->type, ModelType::Brush);
    EXPECT_EQ(Mod_FindName("progs/fx_lamp.mdl")->type, ModelType::Alias);
    EXPECT_EQ(Mod_FindName("*1")->planes, world->planes);
    int warped = 0;
    // Liquids and sky get their polygons while the map is loaded. Their presence shows that the
    // rest of the load went on with the map and not with the model asked for in between.
    for (int i = 0; i < world->numsurfaces; ++i) warped += world->surfaces[i].polys ? 1 : 0;
    EXPECT_GT(warped, 0);
}

TEST(SampleMaps, LoadWithTheirPlayerInTheOpen) {
    const std::string sample = BRIMVALE_SAMPLE_DIR;
    if (!std::filesystem::exists(sample + "/ov1/pak0.pak")) GTEST_SKIP() << "the sample game is not built";
    // Without the fixture this test does its own set-up, in the same order: slots forgotten, core
    // started on the sample folder, loader set up, fallback texture made.
    mod_numknown = 0;
    TestCore_Start({}, sample.c_str());
    Mod_Setup();
    R_MakeNoTexture();
    for (const char* name : {"maps/start.bsp", "maps/ashvault.bsp"}) {
        SCOPED_TRACE(name);
        modelslot_t* world = Mod_LoadByName(name, true);
        ASSERT_NE(world, nullptr);
        ASSERT_GT(world->numnodes, 0);
        EXPECT_GT(world->numsubmodels, 1);
        ASSERT_NE(world->lightdata, nullptr);
        // Where the player starts is open, and the coloured light differs from grey somewhere.
        const char* start = std::strstr(world->entities, "info_player_start");
        ASSERT_NE(start, nullptr);
        // The search begins at the class name, so it takes the first origin that follows it in the
        // text.
        const char* origin = std::strstr(start, "\"origin\" \"");
        ASSERT_NE(origin, nullptr);
        Vec3 at;
        // The text searched for is 10 characters long, so the numbers begin right behind its last
        // quote.
        ASSERT_EQ(std::sscanf(origin + 10, "%f %f %f", &at.x, &at.y, &at.z), 3);
        EXPECT_EQ(Mod_PointInLeaf(at, world)->contents, CONTENTS_EMPTY);
        bool coloured = false;
        for (int i = 0; i + 2 < world->lightdata_size && !coloured; i += 3)
            coloured = world->lightdata[i] != world->lightdata[i + 1] ||
                       world->lightdata[i] != world->lightdata[i + 2];
        EXPECT_TRUE(coloured);
    }
}

TEST_F(MapLoader, HullsFollowTheVersion) {
    // Per hull, the box that the loader must set; index 0 is the point hull and stays all zero.
    struct Case {
        int version;
        Vec3 mins[4], maxs[4], size[4];
    };
    // Version 29 has no fourth hull of its own, so its row repeats the box of hull 1, and its
    // sizes stay zero. In version 30 the size is the box from side to side: -36 to 36 gives 72.
    const Case cases[] = {
        {kMapVersionK1,
         {{}, {-16, -16, -24}, {-32, -32, -24}, {-16, -16, -24}},
         {{}, {16, 16, 32}, {32, 32, 64}, {16, 16, 32}},
         {}},
        {kMapVersionHL,
         {{}, {-16, -16, -36}, {-32, -32, -32}, {-16, -16, -18}},
         {{}, {16, 16, 36}, {32, 32, 32}, {16, 16, 18}},
         {{}, {32, 32, 72}, {64, 64, 64}, {32, 32, 36}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MapFiles files = Build(RoomSource(c.version));
        // A version-29 file's fourth head node means nothing; make it lead nowhere useful.
        if (c.version == kMapVersionK1)
            for (int m = 0; m < LumpLength(files.bsp, kLumpModels) / 64; ++m)
                PutI32(files.bsp, RecordAt(files.bsp, kLumpModels, m, 36 + 12), -5);
        WriteMap(files);
        modelslot_t* world = Reload();
        EXPECT_EQ(world->hl_format, c.version == kMapVersionHL ? 1 : 0);
        for (int h = 0; h < kMaxMapHulls; ++h) {
            EXPECT_EQ(world->hulls[h].clip_mins, c.mins[h]);
            EXPECT_EQ(world->hulls[h].clip_maxs, c.maxs[h]);
            EXPECT_EQ(world->hulls[h].clip_size, c.size[h]);
            EXPECT_EQ(world->hulls[h].planes, world->planes);
        }
        // Hull 0 is made from the nodes and the others use the clip nodes, so their last index
        // comes from different counts.
        EXPECT_EQ(world->hulls[0].lastclipnode, world->numnodes - 1);
        EXPECT_EQ(world->hulls[2].lastclipnode, world->numclipnodes - 1);
        if (c.version == kMapVersionK1) {
            // No fourth hull: whoever picks hull 3 traces hull 1.
            EXPECT_EQ(world->hulls[3].firstclipnode, world->hulls[1].firstclipnode);
            EXPECT_EQ(world->hulls[3].clipnodes, world->hulls[1].clipnodes);
        } else {
            // Version 30 starts its fourth hull at a head node of its own, which must not be
            // replaced by that of hull 1.
            EXPECT_EQ(world->hulls[3].firstclipnode, world->submodels[0].headnode[3]);
            EXPECT_NE(world->hulls[3].firstclipnode, world->hulls[1].firstclipnode);
        }
        // Hull 0 mirrors the nodes: node children by index, leafs by their contents.
        for (int i = 0; i < world->numnodes; ++i) {
            // A node child's index is its distance from the start of the array. Leafs lie in
            // another array, so for them the contents are stored, which are negative and cannot be
            // mistaken for an index.
            for (int side = 0; side < 2; ++side) {
                const mnode_t* child = world->nodes[i].children[side];
                const int expected =
                    child->contents == 0 ? static_cast<int>(child - world->nodes) : child->contents;
                EXPECT_EQ(world->hulls[0].clipnodes[i].children[side], expected);
            }
        }
    }
}

TEST_F(MapLoader, MaphackMakesLeafsUnderSkyNodesSky) {
    WriteMap(Build(RoomSource()));
    // The argument has to be set before the load, as hull 0 is built while the map is read.
    TestCore_SetArgs({"-maphack"});
    modelslot_t* world = Load();
    int sky_children = 0;
    for (int i = 0; i < world->numnodes; ++i) {
        const mnode_t& node = world->nodes[i];
        // A node counts as a sky node when the texture of its first surface has a name that begins
        // with "sky".
        const bool sky_node =
            std::strncmp(world->surfaces[node.firstsurface].texinfo->texture->name, "sky", 3) == 0;
        for (int side = 0; side < 2; ++side) {
            const mnode_t* child = node.children[side];
            if (child->contents == 0) continue;
            const int got = world->hulls[0].clipnodes[i].children[side];
            // The leaf itself keeps its contents, and just the entry in hull 0 changes. Below the
            // other nodes, the entry must still equal the leaf's contents.
            EXPECT_EQ(got, sky_node ? CONTENTS_SKY : child->contents);
            sky_children += sky_node ? 1 : 0;
        }
    }
    // Without a leaf below a sky node, the loop would have tested nothing new.
    EXPECT_GT(sky_children, 0);
}

TEST_F(MapLoader, LightComesFromTheLitFileOrTurnsGrey) {
    const MapFiles files = Build(RoomSource());
    const std::size_t grey_at = LumpOffset(files.bsp, kLumpLighting);
    const std::int32_t grey_size = LumpLength(files.bsp, kLumpLighting);
    ASSERT_GT(grey_size, 0);
    // Three spoiled copies of the good light file: a wrong version in the four bytes after the
    // magic, a wrong first letter, and an end that lacks one RGB sample.
    Bytes version2 = files.lit;
    PutI32(version2, 4, 2);
    Bytes foreign = files.lit;
    foreign[0] = 'X';
    const Bytes short_lit(files.lit.begin(), files.lit.end() - 3);

    struct Case {
        const char* what;
        const Bytes* lit;
        const char* message;
        bool coloured;
    };
    const Case cases[] = {
        {"no .lit", nullptr, "", false},
        {"valid", &files.lit, "", true},
        {"version 2", &version2, "Unknown .lit file version (2)\n", false},
        {"no magic", &foreign, "Corrupt .lit file (old version?), ignoring\n", false},
        {"too short", &short_lit, "maps/room.lit is too short for the light of maps/room.bsp, ignoring\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the previous case would otherwise still be there. The map is then written
        // without its light file, so the case alone decides what lies beside it.
        std::filesystem::remove(base / "ov1/maps/room.lit");
        WriteMap(files, false);
        if (c.lit) Write("maps/room.lit", *c.lit);
        modelslot_t* world = nullptr;
        const std::string printed = Printed([&] { world = Reload(); });
        EXPECT_TRUE(Has(printed, c.message));
        ASSERT_NE(world->lightdata, nullptr);
        // One grey byte per sample in the map becomes three bytes in memory, with or without a
        // usable light file.
        ASSERT_EQ(world->lightdata_size, 3 * grey_size);
        const Bytes light(world->lightdata, world->lightdata + world->lightdata_size);
        if (c.coloured) {
            // The first 8 bytes of a light file are its magic and version; the colours follow.
            EXPECT_EQ(light, Bytes(files.lit.begin() + 8, files.lit.end()));
        } else {
            // Without usable colours, a grey of 90 in the map must become 90, 90, 90.
            for (int i = 0; i < grey_size; ++i) {
                const std::uint8_t grey = files.bsp[grey_at + i];
                ASSERT_EQ(light[3 * i], grey);
                ASSERT_EQ(light[3 * i + 1], grey);
                ASSERT_EQ(light[3 * i + 2], grey);
            }
        }
    }
}

TEST_F(MapLoader, Version30KeepsItsRgbLightAndTakesTexturesFromWads) {
    MapSource source = RoomSource(kMapVersionHL);
    // The map then carries the names and sizes of its textures but no pixels, so they have to come
    // from a WAD.
    source.embed_textures = false;
    source.entities[0].keys.push_back({"wad", "room.wad"});
    source.textures.push_back(Texture("{fence"));
    const MapFiles files = Build(source);
    EXPECT_TRUE(files.lit.empty());
    WriteMap(files);
    // "wall" comes from the WAD at another size than the map says; "floor" is in no WAD.
    WadWriter wad(true);
    // One palette serves both records; each is stored with its own copy, as version 30 colours do
    // not come from a shared game palette.
    const MapPalette palette = Palette();
    // Stored in capitals, to show that the map's "wall" is found without regard to case.
    wad.add("WALL", 'C', Map_TextureRecord(Texture("wall", 32, 64), &palette));
    // Filled with index 255, the one that is see-through in textures whose name begins with a
    // brace.
    wad.add("{fence", 'C', Map_TextureRecord(Texture("{fence", 16, 16, 255), &palette));
    Write("room.wad", wad.bytes());
    // The WAD is opened from this hook, so the test also needs the entity text to be parsed before
    // the textures are looked up.
    map_loader_hooks.parse_sky_keys = [](const char* entities) {
        if (std::strstr(entities, "\"wad\" \"room.wad\"")) W_LoadTextureWadFile("room.wad", true);
    };

    modelslot_t* world = Load();
    EXPECT_EQ(world->hl_format, 1);
    // The light is colour already and keeps the length of the lump, where version 29 grows to
    // three times its lump.
    EXPECT_EQ(world->lightdata_size, LumpLength(files.bsp, kLumpLighting));
    EXPECT_EQ(Bytes(world->lightdata, world->lightdata + world->lightdata_size),
              Bytes(files.bsp.begin() + static_cast<long>(LumpOffset(files.bsp, kLumpLighting)),
                    files.bsp.begin() + static_cast<long>(LumpOffset(files.bsp, kLumpLighting)) +
                        world->lightdata_size));

    const texture_t* wall = FindTexture(world, "wall");
    ASSERT_NE(wall, nullptr);
    // The size is that of the WAD's picture, not the 16 x 16 in the map.
    EXPECT_EQ(wall->width, 32);
    EXPECT_EQ(wall->height, 64);
    ASSERT_NE(Uploaded(wall->gl_texturenum), nullptr);
    EXPECT_EQ(Uploaded(wall->gl_texturenum)->bytesperpixel, 4);
    EXPECT_EQ(wall->fullbright, -1);
    const texture_t* fence = FindTexture(world, "{fence");
    EXPECT_EQ(fence->transparent, 1);
    const texture_t* floor = FindTexture(world, "floor");
    // Found nowhere, the texture still gets a record, with the size and picture of the fallback,
    // so surfaces that use it remain valid.
    EXPECT_EQ(floor->width, kNoTextureSize);
    EXPECT_STREQ(Uploaded(floor->gl_texturenum)->identifier, "notexture");

    // Textures carried in the map are converted with their own palette.
    source.embed_textures = true;
    WriteMap(Build(source));
    world = Reload();
    // The texture has to be looked up again, because the reload replaced the map's records.
    floor = FindTexture(world, "floor");
    EXPECT_EQ(floor->width, 32);
    EXPECT_EQ(floor->special, 1);
    EXPECT_EQ(Uploaded(floor->gl_texturenum)->bytesperpixel, 4);
    EXPECT_EQ(floor->fullbright, -1);  // no fullbright layers in version 30
}

// Adds names that the loader treats by their spelling. Both lamp and snow are filled with 240, an
// index that glows, so nothing but their names can keep the second layer off.
TEST_F(MapLoader, TexturesOfVersion29) {
    MapSource source = RoomSource();
    source.textures.push_back(Texture("*lava_fx123", 16, 16, 5));
    source.textures.push_back(Texture("nofbr_lamp", 16, 16, 240));
    source.textures.push_back(Texture("snowfield", 16, 16, 240));
    WriteMap(Build(source));
    sky_calls.clear();
    map_loader_hooks.build_sky_textures = RecordSky;
    modelslot_t* world = Load();

    const texture_t* wall = FindTexture(world, "wall");
    EXPECT_EQ(wall->special, 1);
    EXPECT_EQ(wall->fullbright, -1);
    // Palette pixels are uploaded as they are, one byte each, unlike the converted ones of version
    // 30.
    EXPECT_EQ(Uploaded(wall->gl_texturenum)->bytesperpixel, 1);
    // Palette indices above 223 glow: a second layer keeps only them.
    const texture_t* floor = FindTexture(world, "floor");
    ASSERT_NE(floor->fullbright, -1);
    EXPECT_STREQ(Uploaded(floor->fullbright)->identifier, "fbrm_floor");
    EXPECT_EQ(FindTexture(world, "nofbr_lamp")->fullbright, -1);
    EXPECT_EQ(FindTexture(world, "snowfield")->fullbright, -1);

    const texture_t* lava = FindTexture(world, "*lava_fx123");
    EXPECT_EQ(lava->lava_fx, 1);
    // The three digits at the end of the name give the colour in steps of 25: 1, 2, 3 become 25,
    // 50, 75.
    EXPECT_EQ(lava->fx_colour[0], 25);
    EXPECT_EQ(lava->fx_colour[1], 50);
    EXPECT_EQ(lava->fx_colour[2], 75);

    // A 256 x 128 sky from the map's own pixels.
    const texture_t* sky = FindTexture(world, "sky_dusk");
    EXPECT_EQ(sky->special, 1);
    ASSERT_EQ(sky_calls.size(), 1u);
    EXPECT_EQ(sky_calls[0].bytes_per_pixel, 1);
    // The index that Texture fills with by default, so the hook did receive the map's own pixels.
    EXPECT_EQ(sky_calls[0].first, 10);
}

TEST_F(MapLoader, ReplacementImagesAndLumaLayers) {
    MapSource source = RoomSource();
    source.textures.push_back(Texture("skyrain_storm", 256, 128));
    WriteMap(Build(source));
    // Deliberately of another shape than the map's 16 x 16, so that the two sizes can be told
    // apart below.
    std::vector<std::uint8_t> rgba(32 * 8 * 4, 200);
    rgba[3] = 100;  // one pixel not opaque
    Write("textures/wall.tga", TgaBytes(32, 8, rgba));
    Write("textures/wall_luma.tga", TgaBytes(4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255)));
    Write("textures/skyrain_storm.tga", TgaBytes(256, 128, std::vector<std::uint8_t>(256 * 128 * 4, 7)));
    sky_calls.clear();
    map_loader_hooks.build_sky_textures = RecordSky;
    modelslot_t* world = Load();

    const texture_t* wall = FindTexture(world, "wall");
    EXPECT_EQ(wall->width, 16);  // the map's size stays for the texture axes
    // Follows from the single pixel with an alpha of 100.
    EXPECT_EQ(wall->transparent, 1);
    const texcache_t* upload = Uploaded(wall->gl_texturenum);
    ASSERT_NE(upload, nullptr);
    // The upload has the size of the image file, while the texture record keeps the map's.
    EXPECT_EQ(upload->width, 32);
    EXPECT_EQ(upload->bytesperpixel, 4);
    ASSERT_NE(wall->fullbright, -1);
    // The wall is filled with index 10, which does not glow, so this layer can come from the luma
    // image alone; its width of 4 confirms that.
    EXPECT_STREQ(Uploaded(wall->fullbright)->identifier, "fbrm_wall");
    EXPECT_EQ(Uploaded(wall->fullbright)->width, 4);

    const texture_t* storm = FindTexture(world, "skyrain_storm");
    EXPECT_EQ(storm->sky_rain, 1);
    EXPECT_EQ(storm->special, 1);
    ASSERT_EQ(sky_calls.size(), 2u);  // sky_dusk from the map, the storm from its image
    EXPECT_EQ(sky_calls[1].bytes_per_pixel, 4);
    EXPECT_EQ(sky_calls[1].first, 7);
}

TEST_F(MapLoader, AnimatedTexturesFormCycles) {
    MapSource source = RoomSource();
    // A whole cycle of three, then one with frame 1 missing and two alternate frames. One of the
    // alternates is written with a capital to show that case does not matter.
    for (const char* name : {"+0slide", "+1slide", "+2slide", "+0gap", "+2gap", "+Agap", "+bgap"})
        source.textures.push_back(Texture(name));
    WriteMap(Build(source));
    modelslot_t* world = Load();
    auto tex = [&](const char* name) { return const_cast<texture_t*>(FindTexture(world, name)); };

    texture_t* s0 = tex("+0slide");
    EXPECT_EQ(s0->anim_next, tex("+1slide"));
    EXPECT_EQ(tex("+1slide")->anim_next, tex("+2slide"));
    EXPECT_EQ(tex("+2slide")->anim_next, s0);
    // Each frame lasts two ticks, so three frames make a cycle of 6 and frame 1 is shown from 2 up
    // to 4.
    EXPECT_EQ(tex("+1slide")->anim_total, 6);
    EXPECT_EQ(tex("+1slide")->anim_min, 2);
    EXPECT_EQ(tex("+1slide")->anim_max, 4);
    EXPECT_EQ(s0->alternate_anims, nullptr);

    // A missing frame leaves a gap in a cycle of three; the alternates point at each other.
    texture_t* g0 = tex("+0gap");
    // The length follows from the highest frame number, 2, and not from the number of frames
    // present, so the missing frame still takes up its two ticks.
    EXPECT_EQ(g0->anim_total, 6);
    EXPECT_EQ(g0->anim_next, nullptr);
    EXPECT_EQ(tex("+2gap")->anim_next, g0);
    EXPECT_EQ(g0->alternate_anims, tex("+agap"));
    EXPECT_EQ(tex("+agap")->anim_next, tex("+bgap"));
    // Two alternate frames of two ticks each. Both lead back to the first frame of the main cycle.
    EXPECT_EQ(tex("+agap")->anim_total, 4);
    EXPECT_EQ(tex("+bgap")->alternate_anims, g0);

    source.textures.push_back(Texture("+zbad"));
    WriteMap(Build(source));
    // A letter that is neither a frame digit nor an alternate stops the load with an error naming
    // the texture.
    EXPECT_EQ(HostErrorOf([&] { Reload(); }), "Bad animating texture +zbad");
}

// The bounds of a polygon on one axis.
std::pair<float, float> PolyRange(const glpoly_t* poly, int axis) {
    // The polygon must have at least one corner, which sets both bounds before the others widen
    // them.
    float lo = poly->verts[0][axis], hi = lo;
    for (int i = 1; i < poly->numverts; ++i) {
        lo = std::fmin(lo, poly->verts[i][axis]);
        hi = std::fmax(hi, poly->verts[i][axis]);
    }
    return {lo, hi};
}

TEST_F(MapLoader, LiquidsAreCutOnTheSubdivisionGrid) {
    WriteMap(Build(RoomSource()));
    struct Case {
        // Given as text, since it goes into a console variable.
        const char* size;
        // The spacing that should result: 0 and negative sizes fall back to 128, and 1 is raised
        // to 8.
        float grid;
        // At 64 the pool, from -150 to 150, is cut at -128, -64, 0, 64 and 128, which makes 6
        // strips each way and 36 pieces. With -1 the number is not checked.
        int pieces;  // of the pool's top, 300 units square
    };
    // 300 wide at 128: cut at 0, then at -128 and 128 (nearest the halves' middles): 4 x 4.
    const Case cases[] = {{"128", 128, 16}, {"0", 128, 16}, {"-5", 128, 16}, {"64", 64, 36}, {"1", 8, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Cutting happens while the map is loaded, so the size must be set before the reload.
        Cvar_Set("gl_subdivide_size", c.size);
        modelslot_t* world = Reload();
        const msurface_t* top = nullptr;
        for (int i = 0; i < world->numsurfaces; ++i) {
            const msurface_t& s = world->surfaces[i];
            // The pool also has sides where it meets the walls, so the horizontal face is picked
            // by its plane.
            if (s.flags & SURF_DRAWTURB && s.plane->type == PLANE_Z) top = &s;
        }
        ASSERT_NE(top, nullptr);
        int pieces = 0;
        float area = 0;
        for (const glpoly_t* poly = top->polys; poly; poly = poly->next) {
            ++pieces;
            ASSERT_LE(poly->numverts, kMaxWarpVertices);
            std::pair<float, float> range[2] = {PolyRange(poly, 0), PolyRange(poly, 1)};
            // The pieces of this square pool are rectangles along the axes, so the area of their
            // bounds is their own area.
            area += (range[0].second - range[0].first) * (range[1].second - range[1].first);
            // The inner loop starts at the first grid line at least 8 inside the low edge, and
            // reaching its body at all is a failure. For a piece from 0 to 128 on a grid of 128,
            // the first line is 128, beyond the limit of 120, so nothing is reported.
            for (auto [lo, hi] : range) {
                EXPECT_GE(hi - lo, kWarpMinPiece - 0.01f);
                // No grid line runs through a piece, unless it is within 8 of its edge.
                for (float line = std::ceil((lo + kWarpMinPiece) / c.grid) * c.grid;
                     line <= hi - kWarpMinPiece; line += c.grid)
                    ADD_FAILURE() << "a piece [" << lo << ", " << hi << "] spans " << line;
            }
            // s and t are the corner's dot products with the texture axes, without offsets.
            const mtexinfo_t* tex = top->texinfo;
            // A corner holds x, y, z and then s and t at places 3 and 4.
            const float* v = poly->verts[0];
            EXPECT_FLOAT_EQ(v[3], v[0] * tex->vecs[0][0] + v[1] * tex->vecs[0][1] + v[2] * tex->vecs[0][2]);
            EXPECT_FLOAT_EQ(v[4], v[0] * tex->vecs[1][0] + v[1] * tex->vecs[1][1] + v[2] * tex->vecs[1][2]);
        }
        // The pieces must add up to the whole top, so that none is lost and none is made twice.
        EXPECT_FLOAT_EQ(area, 300.f * 300.f);
        if (c.pieces > 0) {
            EXPECT_EQ(pieces, c.pieces);
        }
    }
}

TEST_F(MapLoader, EmbeddedPackFilesAreFoundWhileTheLevelLasts) {
    Bytes map = Build(RoomSource()).bsp;
    // Make room for the pack words after the header, then append the files and the directory.
    map.insert(map.begin() + kMapHeaderSize, 12, 0);
    // The inserted 12 bytes push all lumps back, so each offset in the header has to grow by as
    // much.
    for (int lump = 0; lump < kMapLumpCount; ++lump)
        PutI32(map, 4 + 8 * lump, GetI32(map, 4 + 8 * lump) + 12);
    const std::string hello = "hello";
    const std::size_t file_at = map.size();
    map.insert(map.end(), hello.begin(), hello.end());
    const std::size_t directory_at = map.size();
    // A directory entry is the name in a field of fixed size, then the offset from the start of
    // the map file, then the length.
    ByteWriter entry;
    entry.text("gfx/hello.txt", kPackEntryNameSize);
    entry.i32(static_cast<std::int32_t>(file_at));
    entry.i32(static_cast<std::int32_t>(hello.size()));
    map.insert(map.end(), entry.bytes().begin(), entry.bytes().end());
    // Ten bytes that do not make up a whole entry; the directory's length below includes them.
    map.insert(map.end(), 10, 0);
    std::memcpy(map.data() + kMapHeaderSize, "PACK", 4);
    // The word PACK is followed by the offset of the directory and its length in bytes.
    PutI32(map, kMapHeaderSize + 4, static_cast<std::int32_t>(directory_at));
    PutI32(map, kMapHeaderSize + 8, kPackEntrySize + 10);  // the remainder is ignored
    Write(kMapName, map);

    EXPECT_TRUE(Has(Printed([&] { Load(); }), "adding gfx/hello.txt (5)\n"));
    const std::uint8_t* text = Com_LoadToHunk("gfx/hello.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text)), "hello");
    // The file was in the map's pack only, so dropping the packs must make it disappear.
    Com_DropMemoryPacks();
    EXPECT_EQ(Com_LoadToHunk("gfx/hello.txt"), nullptr);

    // An entry that reaches past the map is refused.
    PutI32(map, directory_at + kPackEntryNameSize + 4, 1000);
    // The field changed here is the length, which follows the name and the offset: 1000 bytes from
    // there would run past the end of the map.
    Write(kMapName, map);
    EXPECT_TRUE(Has(HostErrorOf([&] { Reload(); }), kMapName));
}

TEST_F(MapLoader, WrongVersionOnlyComplains) {
    Bytes map = Build(RoomSource()).bsp;
    PutI32(map, 0, 31);
    Write(kMapName, map);
    modelslot_t* world = nullptr;
    EXPECT_TRUE(
        Has(Printed([&] { world = Load(); }),
            "Mod_LoadBrushModel: maps/room.bsp has wrong version number (31 should be 29 (K1) or 30 (HL))"));
    // Nothing was read from the lumps, but there is no error either, and the slot counts as
    // loaded, so the map is not tried again at each request.
    EXPECT_EQ(world->numvertexes, -1);
    EXPECT_EQ(world->needs_load, 0);
}

TEST_F(MapLoader, BadFieldsAreRefusedAndTheSlotStaysUnloaded) {
    const Bytes good = Build(RoomSource()).bsp;
    // The texture lump begins with a count, followed by offsets that are measured from the start
    // of the lump. The one at byte 4 leads to the first texture, "wall".
    const std::size_t first_texture =
        LumpOffset(good, kLumpTextures) +
        static_cast<std::size_t>(GetI32(good, LumpOffset(good, kLumpTextures) + 4));
    struct Case {
        const char* what;
        // Patches a copy of the good map. A std::function is needed because one of the cases
        // captures the offset of the first texture.
        std::function<void(Bytes&)> damage;
        std::string message;
    };
    // Each case spoils one field, found by its byte in the record: a node's children are at 4 and
    // 6, a clip node's first child at 4, a leaf's contents at 0, the texture number of a texture
    // info at 32, and a texture's width at 16, after its name.
    const std::vector<Case> cases = {
        {"vertex lump of 13 bytes", [](Bytes& b) { PutI32(b, 8 + 8 * kLumpVertexes, 13); },
         "MOD_LoadBmodel: funny lump size in maps/room.bsp"},
        {"lump past the end",
         [](Bytes& b) { PutI32(b, 4 + 8 * kLumpPlanes, static_cast<std::int32_t>(b.size())); },
         "maps/room.bsp: range"},
        {"mark surface out of range", [](Bytes& b) { PutI16(b, RecordAt(b, kLumpMarkSurfaces, 0), 30000); },
         "Mod_ParseMarksurfaces: bad surface number"},
        {"texture index out of range", [](Bytes& b) { PutI32(b, RecordAt(b, kLumpTexInfo, 0, 32), 99); },
         "miptex >= loadmodel->numtextures"},
        {"texture width 20", [&](Bytes& b) { PutI32(b, first_texture + 16, 20); },
         "Texture wall is not 16 aligned"},
        {"node loops to itself", [](Bytes& b) { PutI16(b, RecordAt(b, kLumpNodes, 0, 4), 0); },
         "maps/room.bsp: node 0 has a bad child node 0"},
        {"node points back up", [](Bytes& b) { PutI16(b, RecordAt(b, kLumpNodes, 1, 6), 0); },
         "maps/room.bsp: node 1 has a bad child node 0"},
        {"clip node loops to itself", [](Bytes& b) { PutI16(b, RecordAt(b, kLumpClipNodes, 2, 4), 2); },
         "maps/room.bsp: clip node 2 has a bad child 2"},
        {"leaf contents 0", [](Bytes& b) { PutI32(b, RecordAt(b, kLumpLeafs, 1), 0); },
         "maps/room.bsp: leaf 1 has contents 0"},
        {"surface edge out of range", [](Bytes& b) { PutI32(b, RecordAt(b, kLumpSurfEdges, 0), -100000); },
         "maps/room.bsp: surface edge 0 names edge -100000"},
        {"face extent too large",
         [](Bytes& b) {
             // Stretch the texture axes of every texture info: the lit walls outgrow their lightmaps.
             for (int i = 0; i < LumpLength(b, kLumpTexInfo) / 40; ++i)
                 for (int k : {0, 1, 2, 4, 5, 6}) PutF32(b, RecordAt(b, kLumpTexInfo, i, 4 * k), 40.f);
         },
         "Bad surface extents"},
        {"no world model", [](Bytes& b) { PutI32(b, 8 + 8 * kLumpModels, 0); },
         "maps/room.bsp: has no world model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good map each time, so the damage of one case does not hide the message
        // of the next.
        Bytes map = good;
        c.damage(map);
        Write(kMapName, map);
        const std::string error = HostErrorOf([&] { Reload(); });
        EXPECT_TRUE(Has(error, c.message));
        modelslot_t* world = Mod_FindName(kMapName);
        // After the error the slot must ask to be loaded again and hold nothing of the half-read
        // map, so that no one follows pointers into it.
        EXPECT_EQ(world->needs_load, 1);
        EXPECT_EQ(world->nodes, nullptr);
        EXPECT_EQ(world->numsurfaces, 0);
    }
    // A liquid is never too large, even without the special flag: its extents are replaced.
    Bytes map = good;
    // A texture info has 40 bytes: two axes of four floats, the texture number at 32 and the flags
    // at 36.
    for (int i = 0; i < LumpLength(map, kLumpTexInfo) / 40; ++i) {
        if (GetI32(map, RecordAt(map, kLumpTexInfo, i, 32)) != 2) continue;  // "*water"
        // Entries 0 to 2 and 4 to 6 are the directions of the two axes; 3 and 7 are offsets and
        // stay as they are.
        for (int k : {0, 1, 2, 4, 5, 6}) PutF32(map, RecordAt(map, kLumpTexInfo, i, 4 * k), 40.f);
        // Clears the flags, so the water can be accepted for being a liquid and for no other
        // reason.
        PutI32(map, RecordAt(map, kLumpTexInfo, i, 36), 0);
    }
    Write(kMapName, map);
    modelslot_t* world = Reload();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->needs_load, 0);
}

TEST_F(MapLoader, DamagedCopiesLoadOrFailCleanly) {
    const Bytes good = Build(RoomSource()).bsp;
    // The fixed seed gives the same 128 copies in each run.
    std::mt19937 random(1234);
    std::vector<Bytes> copies;
    for (int i = 0; i < 64; ++i)
        copies.emplace_back(good.begin(), good.begin() + static_cast<long>(random() % good.size()));
    // Flips spread over the header and every lump alike, so that the small record lumps get as
    // many as the light and the texture pixels.
    for (int i = 0; i < 64; ++i) {
        Bytes copy = good;
        // Runs from -1, which stands for the header, up to the last lump, and then starts again.
        const int lump = i % (kMapLumpCount + 1) - 1;
        // An empty lump has no byte to change and would mean a division by zero, so its turn goes
        // to the header too.
        const std::size_t at =
            lump < 0 || LumpLength(good, lump) == 0
                ? random() % kMapHeaderSize
                : LumpOffset(good, lump) + random() % static_cast<std::size_t>(LumpLength(good, lump));
        // The value is never 0, so each copy differs from the good map in exactly one byte.
        copy[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        copies.push_back(std::move(copy));
    }
    // The memory in use before the first load. Going back to it before each copy keeps 128 maps
    // from piling up in the hunk.
    const int mark = Hunk_LowUsed();
    int loaded = 0, refused = 0;
    for (const Bytes& copy : copies) {
        Write(kMapName, copy);
        Com_DropMemoryPacks();
        Hunk_FreeToLowMark(mark);
        // A HostError is the one accepted way to fail; another exception or a crash ends the test
        // as a failure.
        try {
            modelslot_t* world = Reload();
            ++loaded;
            // Whatever loaded must answer the queries that every frame asks.
            if (world->numnodes > 0) Mod_LeafVisBits(Mod_PointInLeaf({0, 0, 64}, world), world);
        } catch (const HostError&) {
            ++refused;
            // A refused map must leave its slot marked as unloaded, as in the cases with a single
            // bad field.
            EXPECT_EQ(Mod_FindName(kMapName)->needs_load, 1);
        }
    }
    EXPECT_EQ(loaded + refused, 128);
    // Guards against a loader that takes anything: among so many cut files, some have to be
    // refused.
    EXPECT_GT(refused, 0);
}

}  // namespace
