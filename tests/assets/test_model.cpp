// The model table: slots by name, loading and reloading, the built-in effect model, cached
// meshes that come back after eviction, and the leaf and visibility queries.
#include "assets/model.h"

#include "assets/map_loader.h"
#include "assets/notexture.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "os/error.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/k1_model.h"
#include "writers/k3_model.h"
#include "writers/map.h"

#include "support/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returning an AssertionResult instead of a bool lets EXPECT_TRUE print both strings when the part
// is missing.
testing::AssertionResult Has(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << part << "\" is not in \"" << text << "\"";
}

// Runs f with stdout captured and sys_dedicated on, then returns what was printed. f has to return
// normally, because the capture is ended and the flag put back by the plain lines after the call.
// The flag ends as false whatever it was before.
template <typename F>
std::string Printed(F&& f) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return text;
}

Bytes TriangleK1() {
    K1Model model;
    model.skin_width = 8;
    model.skin_height = 8;
    // One palette index for each pixel: 8 by 8 gives the 64 bytes, so this count has to change
    // along with the skin size.
    model.skins.push_back({{std::vector<std::uint8_t>(64, 3)}});
    model.texcoords = {{false, 0, 0}, {false, 7, 0}, {false, 0, 7}};
    model.triangles = {{true, {0, 1, 2}}};
    model.frames.push_back(K1SingleFrame("base", {{0, 0, 0}, {16, 0, 0}, {0, 16, 8}}));
    return K1ModelBytes(model);
}

// Uses the same three corners as TriangleK1, so the eviction test can run one shape through both
// mesh formats.
Bytes TriangleK3() {
    K3Model model;
    model.name = "tri";
    model.frame_names = {"base"};
    K3Surface surface;
    surface.name = "body";
    surface.triangles = {{0, 1, 2}};
    surface.texcoords = {{0, 0}, {1, 0}, {0, 1}};
    surface.frames = {{{0, 0, 0}, {16, 0, 0}, {0, 16, 8}}};
    model.surfaces.push_back(surface);
    return K3ModelBytes(model);
}

Bytes SmallMap() {
    MapSource source;
    source.entities.push_back(
        {{{"classname", "worldspawn"}}, {{{-64, -64, 0}, {64, 64, 64}, MapContents::Empty, "wall"}}});
    // The texture name has to match the one on the box above, and 16 by 16 pixels give the 256
    // bytes.
    source.textures.push_back({"wall", 16, 16, std::vector<std::uint8_t>(256, 1)});
    MapPalette palette{};
    return Map_Build(source, palette).bsp;
}

class ModelTable : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1");
        // The table is global and outlives a single test, so the count is put back to zero here.
        // The tests that compare mod_numknown or index mod_known rely on starting from an empty
        // table.
        mod_numknown = 0;
        TestCore_Start({}, base.path().c_str());
        Mod_Setup();
        R_MakeNoTexture();
    }
    // ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the calling
    // test carries on.
    void Write(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(WriteFileBytes(base / ("ov1/" + name), bytes));
    }
    void Remove(const std::string& name) { std::filesystem::remove(base / ("ov1/" + name)); }

    TempFolder base;
};

TEST_F(ModelTable, SlotsAreFoundByTheirExactName) {
    modelslot_t* a = Mod_FindName("progs/a.mdl");
    EXPECT_EQ(Mod_FindName("progs/a.mdl"), a);
    EXPECT_NE(Mod_FindName("progs/A.mdl"), a);
    EXPECT_EQ(mod_numknown, 2);
    EXPECT_EQ(a->needs_load, 1);
    EXPECT_STREQ(a->name, "progs/a.mdl");

    // An empty name is never added: it is a zeroed slot past the last one.
    modelslot_t* empty = Mod_FindName("");
    // The address is that of index 2, just past the two names added above, and the count staying
    // at 2 shows that the slot was not claimed.
    EXPECT_EQ(empty, &mod_known[2]);
    EXPECT_EQ(empty->needs_load, 0);
    EXPECT_EQ(mod_numknown, 2);

    // A name too long for a slot is kept cut, and found again.
    const std::string long_name = "progs/" + std::string(400, 'x');
    // The name is 406 characters long. Finding it again means the lookup has to match the full
    // name against its cut copy; otherwise each request would add another slot and the count would
    // pass 3.
    modelslot_t* cut = Mod_FindName(long_name.c_str());
    EXPECT_EQ(std::strlen(cut->name), static_cast<std::size_t>(kModelNameSize - 1));
    EXPECT_EQ(Mod_FindName(long_name.c_str()), cut);
    EXPECT_EQ(mod_numknown, 3);
}

TEST_F(ModelTable, AFullTableIsFatal) {
    for (int i = 0; i < MAX_MOD_KNOWN; ++i) Mod_FindName(("m" + std::to_string(i)).c_str());
    // With the table full, a known name is still found. Only a new name is fatal, so the search
    // has to come before the check for room.
    EXPECT_EQ(Mod_FindName("m7"), &mod_known[7]);
    EXPECT_EQ(FatalOf([] { Mod_FindName("one more"); }), "mod_numknown == MAX_MOD_KNOWN");
    EXPECT_NE(Mod_FindName(""), nullptr);
    EXPECT_EQ(mod_numknown, MAX_MOD_KNOWN);
}

TEST_F(ModelTable, MissingFilesAndNullSlots) {
    // With false a missing file gives null, with true it is fatal. Either way the name keeps its
    // slot, still marked as needing a load.
    EXPECT_EQ(Mod_LoadByName("maps/none.bsp", false), nullptr);
    modelslot_t* slot = Mod_FindName("maps/none.bsp");
    EXPECT_EQ(slot->needs_load, 1);
    EXPECT_EQ(FatalOf([] { Mod_LoadByName("maps/none.bsp", true); }),
              "Mod_NumForName: maps/none.bsp not found");

    // Asked again, the file is tried again.
    Write("maps/none.bsp", SmallMap());
    // The load fills the slot found earlier instead of adding a new one, so pointers already held
    // to it stay good.
    EXPECT_EQ(Mod_LoadByName("maps/none.bsp", false), slot);
    EXPECT_EQ(slot->needs_load, 0);
    EXPECT_EQ(slot->type, ModelType::Brush);

    // Starts as a real slot, so the null check below can only pass if the call returned null.
    modelslot_t* result = slot;
    EXPECT_EQ(Printed([&] { result = Mod_LoadModel(nullptr, true); }), "Model is null in Mod_LoadModel\n");
    EXPECT_EQ(result, nullptr);
}

TEST_F(ModelTable, EffectModelsNeedNoFile) {
    // Neither name has a file on disk, and true would make a missing one fatal. The second name
    // shows that the bare prefix is enough.
    for (const char* name : {"progs/fx_anything.mdl", "progs/fx_"}) {
        SCOPED_TRACE(name);
        modelslot_t* fx = Mod_LoadByName(name, true);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->builtin_fx, 1);
        EXPECT_EQ(fx->type, ModelType::Alias);
        EXPECT_EQ(fx->alias_format, AliasFormat::K1);
        EXPECT_EQ(fx->frame_count, 1);
        EXPECT_EQ(fx->sync_type, 1);
        EXPECT_NE(Mod_Extradata(fx), nullptr);
        // A tiny triangle, well under a unit across.
        for (int axis = 0; axis < 3; ++axis) EXPECT_LT(fx->maxs[axis] - fx->mins[axis], 1.f);
    }
    // Only this exact prefix: case counts.
    EXPECT_EQ(Mod_LoadByName("progs/FX_thing.mdl", false), nullptr);
}

TEST_F(ModelTable, PicturesAreNamedNotRead) {
    // The same bytes are written to both folders, so only the path can account for the different
    // types.
    Write("pics/face.mdl", TriangleK1());
    modelslot_t* picture = Mod_LoadByName("pics/face.mdl", true);
    EXPECT_EQ(picture->type, ModelType::Picture);
    Write("progs/face.mdl", TriangleK1());
    EXPECT_EQ(Mod_LoadByName("progs/face.mdl", true)->type, ModelType::Alias);
}

TEST_F(ModelTable, NewLevelsReloadMapsButKeepCachedMeshes) {
    Write("maps/small.bsp", SmallMap());
    Write("progs/tri.mdl", TriangleK1());
    modelslot_t* map = Mod_LoadByName("maps/small.bsp", true);
    modelslot_t* tri = Mod_LoadByName("progs/tri.mdl", true);
    // Makes sure the mesh is in the cache before the reload flags are set; the checks below depend
    // on it.
    ASSERT_NE(Cache_Touch(&tri->cache), nullptr);

    Mod_FlagAllForReload();
    EXPECT_EQ(map->needs_load, 1);
    EXPECT_EQ(tri->needs_load, 0);
    // With both files gone, a load that succeeds can only have come from memory, and one that
    // reads the disk has to fail.
    Remove("maps/small.bsp");
    Remove("progs/tri.mdl");
    EXPECT_EQ(Mod_LoadByName("progs/tri.mdl", true), tri);        // at once, from the cache
    EXPECT_EQ(Mod_LoadByName("maps/small.bsp", false), nullptr);  // the file is read again

    const std::string list = Printed([] { Mod_ListCached(); });
    std::istringstream lines(list);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Cached models:");
    std::getline(lines, line);
    EXPECT_TRUE(Has(line, " : maps/small.bsp"));
    EXPECT_TRUE(Has(line, "nil"));
    std::getline(lines, line);
    // The list follows slot order, so the mesh comes after the map. Its line is built with the
    // pointer the slot holds now, padded to at least eight characters.
    char expected[64];
    std::snprintf(expected, sizeof expected, "%8p : progs/tri.mdl", tri->cache.data);
    EXPECT_EQ(line, expected);
}

TEST_F(ModelTable, EvictedMeshesComeBackFromTheirFiles) {
    Write("progs/tri.mdl", TriangleK1());
    Write("progs/tri.md3", TriangleK3());
    for (const char* name : {"progs/tri.mdl", "progs/tri.md3"}) {
        SCOPED_TRACE(name);
        modelslot_t* slot = Mod_LoadByName(name, true);
        const ModelType type = slot->type;
        ASSERT_NE(Mod_Extradata(slot), nullptr);
        // Empties the cache but leaves the files in place, since both ways back read them: first
        // an explicit Mod_LoadModel, then, after a second flush, Mod_Extradata by itself.
        Cache_FlushAll();
        EXPECT_EQ(slot->cache.data, nullptr);
        EXPECT_EQ(Mod_LoadModel(slot, true), slot);
        EXPECT_NE(slot->cache.data, nullptr);
        Cache_FlushAll();
        EXPECT_NE(Mod_Extradata(slot), nullptr);
        EXPECT_EQ(slot->type, type);
    }
    EXPECT_EQ(Mod_FindName("progs/tri.md3")->type, ModelType::K3Mesh);
}

TEST_F(ModelTable, ABadFileLeavesTheSlotToLoadAgain) {
    Bytes bad = TriangleK1();
    bad[4] = 7;  // version
    Write("progs/tri.mdl", bad);
    modelslot_t* slot = Mod_FindName("progs/tri.mdl");
    // The error passes through the loader to the caller. needs_load must still be 1 afterwards, so
    // that the repaired file is read on the next try.
    EXPECT_THROW(Mod_LoadModel(slot, true), HostError);
    EXPECT_EQ(slot->needs_load, 1);
    EXPECT_EQ(slot->cache.data, nullptr);
    Write("progs/tri.mdl", TriangleK1());
    EXPECT_EQ(Mod_LoadModel(slot, true), slot);
    EXPECT_EQ(slot->type, ModelType::Alias);
}

// A model of one node on `plane` whose front is leaf 1 and back leaf 2.
struct OneNode {
    mplane_t plane;
    mleaf_t leafs[3] = {};
    mnode_t node = {};
    modelslot_t model = {};

    explicit OneNode(mplane_t p) : plane(p) {
        leafs[1].contents = CONTENTS_EMPTY;
        leafs[2].contents = CONTENTS_WATER;
        // The node points at this object's own plane, and the model at its node and leaves. A copy
        // would still point into the original, so an instance has to stay where it was built.
        node.plane = &plane;
        // Child pointers are typed as nodes although both children are leaves, so code walking the
        // tree has to tell the two apart before using node fields.
        node.children[0] = reinterpret_cast<mnode_t*>(&leafs[1]);
        node.children[1] = reinterpret_cast<mnode_t*>(&leafs[2]);
        model.nodes = &node;
        model.numnodes = 1;
        model.leafs = leafs;
        // Two, although the array holds three: leaf 0 is not counted.
        model.numleafs = 2;
    }
};

TEST(ModelQueries, PointsFallOnTheFrontOfTheirPlane) {
    mplane_t axial;
    axial.normal = {1, 0, 0};
    axial.dist = 4;
    axial.type = PLANE_X;
    mplane_t slanted;
    // A unit normal, as 0.36 + 0.64 = 1. For (6, 8, 0) the dot product is 3.6 + 6.4 = 10, exactly
    // the plane distance, and a point on the plane counts as front. For (6, 7.9, 0) it is 9.92,
    // which falls behind.
    slanted.normal = {0.6f, 0.8f, 0};
    slanted.dist = 10;
    slanted.type = PLANE_ANYY;
    struct Case {
        mplane_t plane;
        Vec3 point;
        int leaf;
    };
    const Case cases[] = {
        {axial, {4, 100, -100}, 1}, {axial, {3.9f, 0, 0}, 2}, {axial, {5, 0, 0}, 1},
        {slanted, {10, 5, 0}, 1},   {slanted, {6, 8, 0}, 1},  {slanted, {6, 7.9f, 0}, 2},
    };
    for (const Case& c : cases) {
        OneNode tree(c.plane);
        EXPECT_EQ(Mod_PointInLeaf(c.point, &tree.model), &tree.leafs[c.leaf]);
    }
    // A model without nodes gives null, while a null model is fatal.
    modelslot_t empty = {};
    EXPECT_EQ(Mod_PointInLeaf({0, 0, 0}, &empty), nullptr);
    EXPECT_EQ(FatalOf([] { Mod_PointInLeaf({0, 0, 0}, nullptr); }), "Mod_PointInLeaf: bad model");
}

TEST_F(ModelTable, VisibilityRowsDecodeTheirRuns) {
    // Zero bytes are stored as a 0x00 followed by a count. Leaf 1 unpacks to 0x81, three zeros and
    // 0x7F, which fills its 5 bytes. Leaf 2 ends on a 0x00 with no count after it, so visdata_size
    // has to stop the read, and the rest of the row comes out as zeros.
    std::vector<std::uint8_t> vis = {0x81, 0x00, 0x03, 0x7F,  // leaf 1: a zero run of 3
                                     0x05, 0x00};             // leaf 2: a run cut off by the end
    mleaf_t leafs[4] = {};
    leafs[1].compressed_vis = vis.data();
    leafs[2].compressed_vis = vis.data() + 4;
    modelslot_t model = {};
    model.leafs = leafs;
    model.numleafs = 40;  // rows of 5 bytes
    model.visdata = vis.data();
    model.visdata_size = static_cast<std::int32_t>(vis.size());
    // Copies the row into a vector so that EXPECT_EQ compares its bytes and not its address.
    auto row = [&](int leaf) {
        const std::uint8_t* bits = Mod_LeafVisBits(&leafs[leaf], &model);
        return std::vector<std::uint8_t>(bits, bits + 5);
    };
    EXPECT_EQ(Mod_LeafVisBits(&leafs[0], &model), mod_allvisible);
    EXPECT_EQ(row(0), std::vector<std::uint8_t>(5, 0xFF));
    EXPECT_EQ(row(1), (std::vector<std::uint8_t>{0x81, 0, 0, 0, 0x7F}));
    EXPECT_EQ(row(2), (std::vector<std::uint8_t>{0x05, 0, 0, 0, 0}));
    EXPECT_EQ(row(3), std::vector<std::uint8_t>(5, 0xFF));  // no visibility data: sees all

    // Runs longer than the row buffer stop at its end.
    std::vector<std::uint8_t> runs;
    // Forty runs of 255 make 10200 zero bytes.
    for (int i = 0; i < 40; ++i) runs.insert(runs.end(), {0x00, 0xFF});
    leafs[1].compressed_vis = runs.data();
    model.visdata = runs.data();
    model.visdata_size = static_cast<std::int32_t>(runs.size());
    // The leaf count sets how long a row is, so it has to grow too: 60000 leaves ask for 7500
    // bytes, where the earlier 40 would end the decoding after 5.
    model.numleafs = 60000;
    const std::uint8_t* bits = Mod_LeafVisBits(&leafs[1], &model);
    EXPECT_EQ(bits[kVisRowSize - 1], 0);
}

TEST(ModelQueries, FullbrightPixelsAreTheTopThirtyTwo) {
    const std::uint8_t pixels[] = {0, 100, 223, 224, 255};
    // The second argument is a pixel count. Three pixels stop at 223, and the fourth brings in
    // 224, the first of the top 32 values (256 - 32).
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels, 3), 0);
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels, 4), 1);
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels + 4, 1), 1);
    EXPECT_EQ(Mod_HasFullbrightPixels(pixels, 0), 0);
}

}  // namespace
