/*
 * The tests here check how model, sprite and terrain drawing turns an entity into pixels, along
 * with the blend, fade and shadow arithmetic behind it. The arithmetic tests call the functions
 * directly with numbers and need no GL context. The drawing tests build a model's bytes in memory,
 * write them to a temporary folder, load them through the model cache and overwrite the loaded
 * texture numbers with the test's own. They then draw into a top-down view, one unit to a pixel,
 * and read single pixels back. The client state and the view record are globals, so SetUp resets
 * the first before each test and StartView the second before each picture.
 */
#include "assets/alias_k2k3.h"
#include "assets/model.h"
#include "assets/sprite.h"
#include "assets/terrain.h"
#include "assets/texture_manager.h"
#include "client/client.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "render/r_alias.h"
#include "render/r_k2k3.h"
#include "render/r_light.h"
#include "render/r_setup.h"
#include "render/r_sprite.h"
#include "render/r_terrain.h"
#include "render/render.h"
#include "support/core_env.h"
#include "support/gl_env.h"
#include "support/temp_folder.h"
#include "writers/k1_model.h"
#include "writers/k2_model.h"
#include "writers/k3_model.h"
#include "writers/sprite.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 64;  // one world unit per pixel over -32..32
constexpr GLuint kRedTexture = 4000;
constexpr GLuint kGreyTexture = 4001;

// A 2 x 2 texture of one colour under a number of the test's own.
void MakeTexture(GLuint number, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint8_t texels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    // In a compatibility context, binding an unused number creates the texture object, so nothing
    // has to be generated first.
    glBindTexture(GL_TEXTURE_2D, number);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Only level 0 is given. The default minifying filter expects mipmaps and would leave the
    // texture incomplete, which turns texturing off for it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The pixel over world point (x, y) of the top-down view.
std::array<int, 4> PixelAt(float x, float y) {
    std::uint8_t rgba[4];
    // World 0 lies at the middle of the window: (-24, -24) reads pixel (8, 8) and (0, 0) reads
    // pixel (32, 32). Points must stay within -32 up to just under 32.
    TestGL_ReadPixel(static_cast<int>(x + kWindow / 2), static_cast<int>(y + kWindow / 2), rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
// The limits leave room for rounding and slight shading, yet the white background fails on green
// and blue, and black fails on red.
bool IsRed(const std::array<int, 4>& p) {
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

// The square -16..16 in x and y at height 0, in both winding orders' favour (no culling).
const std::vector<ModelVec> kSquare = {{-16, -16, 0}, {16, -16, 0}, {16, 16, 0}, {-16, 16, 0}};

// The two triangles share the diagonal from corner 0 to corner 2, so together they cover the whole
// square. Texture coordinates are in texels here, 0 to 7 over an 8 x 8 skin.
Bytes SquareK1() {
    K1Model m;
    m.skin_width = 8;
    m.skin_height = 8;
    m.skins.push_back({{std::vector<std::uint8_t>(64, 1)}, false, {}});
    m.texcoords = {{false, 0, 0}, {false, 7, 0}, {false, 7, 7}, {false, 0, 7}};
    m.triangles = {{true, {0, 2, 1}}, {true, {0, 3, 2}}};
    m.frames.push_back(K1SingleFrame("base", kSquare));
    return K1ModelBytes(m);
}

// A triangle holds three vertex numbers and then three texture coordinate numbers, which are equal
// here. The skin is a file name that the fixture never writes, so a test has to put in a texture
// number itself. Both frames hold the same square, so any blend of them gives the same shape.
Bytes SquareK2() {
    K2Model m;
    m.skin_width = 8;
    m.skin_height = 8;
    m.skins = {"skins/missing.pcx"};
    m.texcoords = {{0, 0}, {7, 0}, {7, 7}, {0, 7}};
    m.triangles = {{{0, 2, 1}, {0, 2, 1}}, {{0, 3, 2}, {0, 3, 2}}};
    m.frames = {{"a", kSquare}, {"b", kSquare}};
    return K2ModelBytes(m);
}

// Texture coordinates are fractions here, not texels. The one frame is what makes frame 5 of the
// drawing test lie beyond the mesh.
Bytes SquareK3() {
    K3Model m;
    m.name = "square";
    m.frame_names = {"a"};
    K3Surface s;
    s.name = "body";
    s.shader = "";
    s.triangles = {{0, 2, 1}, {0, 3, 2}};
    s.texcoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    s.frames = {kSquare};
    m.surfaces = {s};
    return K3ModelBytes(m);
}

// Starts the core on a temporary game folder with the client clock at 5. It makes no GL context:
// each drawing test starts that itself, before it loads a model or calls StartView.
class ModelDraw : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1/progs");
        std::filesystem::create_directories(base / "ov1/maps");
        TestCore_Start({}, base.path().c_str());
        Mod_Setup();
        GL_TextureManagerInit();
        // Cvar_Set works by name, so a variable such as r_shadows has to be registered before a
        // test can switch it.
        for (cvar_rec* v : {&r_shadows, &softshadow, &gl_stencilshadows, &gl_fbr, &gl_glows, &gl_nocolors,
                            &r_ambient2, &r_ambient, &slowmo})
            Cvar_RegisterVariable(v);
        // The client state outlives a test. This also drops a world model pointer left by an
        // earlier test, whose world was a local variable.
        cl = {};
        cl.time = 5;
        host_realclock = 5;
    }
    // The top-down view over -32..32 in x and y, cleared to white, textures and blending on.
    void StartView() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With an identity model view, x runs right, y runs up and larger z is nearer to the
        // viewer. Heights between -64 and 64 stay inside the clipping range.
        glOrtho(-32, 32, -32, 32, -64, 64);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With no depth test, a later draw covers an earlier one whatever its height, so a shadow
        // on the ground cannot be hidden or fight with another surface.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        MakeTexture(kRedTexture, 255, 0, 0);
        MakeTexture(kGreyTexture, 128, 128, 128);
        // The matrices above are set by hand, so the view record must be made to agree with them:
        // sprites take their axes from it, and fading takes its distance. 50 units is well short
        // of the range where models fade.
        r_frame.origin = Vec3(0, 0, 50);
        r_frame.right = Vec3(1, 0, 0);
        r_frame.up = Vec3(0, 1, 0);
    }
    // The name is relative to ov1: the file is written below that folder, but the loader gets the
    // name without it.
    modelslot_t* Load(const std::string& name, const Bytes& bytes) {
        EXPECT_TRUE(WriteFileBytes(base / ("ov1/" + name), bytes));
        return Mod_LoadByName(name.c_str(), true);
    }
    clentity_t Entity(modelslot_t* model, const Vec3& origin = {}) {
        clentity_t e;
        e.model = model;
        e.origin = origin;
        return e;
    }

    TempFolder base;
};

// One plane at height 0 in hull 0: empty above, solid below.
struct flat_world {
    modelslot_t model{};
    mclipnode_t node{0, {CONTENTS_EMPTY, CONTENTS_SOLID}};
    mplane_t plane{};

    flat_world() {
        plane.normal = Vec3(0, 0, 1);
        Math_SetPlaneType(plane);
        // The hull points into this object, so the object must not be copied and must outlive its
        // use as the world model.
        model.hulls[0].clipnodes = &node;
        model.hulls[0].planes = &plane;
        model.hulls[0].firstclipnode = 0;
        model.hulls[0].lastclipnode = 0;
    }
};

TEST(ModelDrawMath, PoseBlendOfK1Frames) {
    struct row {
        int pose;
        double elapsed;
        float slowmo, interval;
        bool paused;
        float blend;
    } rows[] = {
        {3, 0.05, 1, 0.1f, false, 0.5f},  // halfway through a tenth of a second
        {3, 0.2, 1, 0.1f, false, 1},      // held past the interval
        {3, 0.1, 0.5f, 0.1f, false, 0.5f}, {3, 0.1, 1, 0.4f, false, 0.25f},  // a group's own interval
        {3, 0.01, 1, 0.1f, true, 1},                                         // paused shows the pose itself
        {4, 0.05, 1, 0.1f, false, 0},                                        // a new pose starts again
    };
    // Each row starts anew from a move between poses 2 and 3 begun at time 10. The results fit
    // elapsed * slowmo / interval, cut to 1: the third row gives 0.1 * 0.5 / 0.1 = 0.5.
    for (const row& r : rows) {
        clentity_t e;
        e.pose1 = 2;
        e.pose2 = 3;
        e.frame_start_time = 10;
        EXPECT_FLOAT_EQ(R_AliasPoseBlend(&e, r.pose, r.interval, 10 + r.elapsed, r.slowmo, r.paused), r.blend)
            << r.pose << " " << r.elapsed;
        // On a new pose the old target becomes the start, so the move goes on from pose 3 to pose
        // 4 and its clock restarts at 10.05.
        if (r.pose == 4) {
            EXPECT_EQ(e.pose1, 3);
            EXPECT_EQ(e.pose2, 4);
            EXPECT_FLOAT_EQ(e.frame_start_time, 10.05f);
        }
    }
}

TEST(ModelDrawMath, PoseBlendOfK2Frames) {
    modelslot_t a{}, b{};
    clentity_t e;
    e.model = &a;
    EXPECT_EQ(R_K2PoseBlend(&e, 2, 1.0), 0);  // poses of no model: both become the frame
    EXPECT_EQ(e.pose1, 2);
    EXPECT_EQ(e.pose2, 2);
    // The interval is a tenth of a second: 0.05 s after the start at 1.0 is halfway, and 0.2 s is
    // held at 1.
    EXPECT_FLOAT_EQ(R_K2PoseBlend(&e, 2, 1.05), 0.5f);
    EXPECT_FLOAT_EQ(R_K2PoseBlend(&e, 2, 1.2), 1);
    EXPECT_EQ(R_K2PoseBlend(&e, 3, 1.3), 0);
    EXPECT_EQ(e.pose1, 2);
    EXPECT_EQ(e.pose2, 3);
    e.model = &b;  // another model's poses mean nothing to this one
    // The change of model falls in the middle of the move from 2 to 3. The old pose must not
    // survive it, since it may be a frame number the new model lacks.
    EXPECT_EQ(R_K2PoseBlend(&e, 0, 1.35), 0);
    EXPECT_EQ(e.pose1, 0);
}

TEST(ModelDrawMath, FadeAndShadowAlpha) {
    EXPECT_FLOAT_EQ(R_FadeAlpha(800), 1);
    EXPECT_FLOAT_EQ(R_FadeAlpha(1000), 0.5f);
    // The value is not cut off at 0. A negative result marks a model beyond the fade range, as the
    // drawing test at height 1300 shows.
    EXPECT_LT(R_FadeAlpha(1300), 0);
    // The hard rows fit alpha - height / 60: 1 - 30 / 60 = 0.5 and 1 - 90 / 60 = -0.5. A light sum
    // of 3 caps a soft shadow at 0.75, which leaves 0.5 alone, while a sum of 1 caps it at 0.25.
    struct row {
        float alpha, height;
        bool soft;
        float light_sum, expected;
    } rows[] = {
        {1, 30, false, 3, 0.5f},  {1, 30, true, 3, 0.5f},
        {1, 30, true, 1, 0.25f},  // a quarter of the light sum caps it
        {1, 90, true, 3, 1},      // high above the ground: fully black
        {1, 90, false, 3, -0.5f},
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(R_ShadowAlpha(r.alpha, r.height, r.soft, r.light_sum), r.expected) << r.height;
}

TEST_F(ModelDraw, PlacementSlidesToANewOriginAndTurnsTheShortWay) {
    clentity_t e;
    e.origin = Vec3(0, 0, 0);
    e.angles = Vec3(0, 350, 0);
    Vec3 origin, angles;
    R_EntityPlacement(&e, origin, angles);
    cl.time = 7;  // stood still for two seconds
    R_EntityPlacement(&e, origin, angles);
    EXPECT_EQ(origin, Vec3(0, 0, 0));

    e.origin = Vec3(100, 0, 0);
    e.angles = Vec3(0, 10, 0);
    // The call that first sees the new place still returns the old one and starts the slide at
    // time 7. The slide takes a tenth of a second, so 7.05 is halfway and 7.2 is past the end.
    R_EntityPlacement(&e, origin, angles);
    EXPECT_EQ(origin, Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(angles.y, 350);
    cl.time = 7.05;
    R_EntityPlacement(&e, origin, angles);
    EXPECT_NEAR(origin.x, 50, 0.01);
    EXPECT_NEAR(angles.y, 360, 0.01);  // 20 degrees forward, not 340 back
    cl.time = 7.2;
    R_EntityPlacement(&e, origin, angles);
    EXPECT_FLOAT_EQ(origin.x, 100);
    // The angle is not wrapped back to 10: it ends at 350 + 20 = 370, the same direction.
    EXPECT_NEAR(angles.y, 370, 0.01);
}

TEST_F(ModelDraw, K1ModelDrawsItsSkinAndChecksItsIndices) {
    TESTGL_START_OR_SKIP(kWindow, kWindow);
    modelslot_t* model = Load("progs/square.mdl", SquareK1());
    // There is no world model here to take light from, and IsRed needs a red above 200.
    model->fullbright = 1;
    auto* mesh = static_cast<aliasmesh_t*>(Mod_Extradata(model));
    // A skin holds several texture numbers, and all of them become red so that the choice among
    // them does not matter. Only skin 0 is changed, so red also shows which skin was used.
    for (int& t : mesh->gl_texturenum[0]) t = kRedTexture;
    StartView();
    clentity_t e = Entity(model);
    e.frame = 99;   // no such frame: drawn as frame 0
    e.skinnum = 7;  // no such skin: drawn with skin 0
    R_DrawAliasEntity(&e, 0);
    EXPECT_TRUE(IsRed(PixelAt(0, 0)));
    EXPECT_EQ(PixelAt(-24, -24)[1], 255);  // outside the square

    // Faded out by distance: not drawn.
    TestCore_SetVariable(gl_fademodels, "1");
    glClear(GL_COLOR_BUFFER_BIT);
    // The projection stays as it was, so the square would still land on the same pixels. Only the
    // distance used for fading changes.
    r_frame.origin = Vec3(0, 0, 1300);
    R_DrawAliasEntity(&e, 0);
    EXPECT_EQ(e.engine_class, EngineClass::FadedOut);
    EXPECT_EQ(PixelAt(0, 0)[1], 255);
}

TEST_F(ModelDraw, K1ShadowFallsOnTheGroundOnlyWithShadowsOn) {
    TESTGL_START_OR_SKIP(kWindow, kWindow);
    flat_world world;
    cl.worldmodel = &world.model;
    modelslot_t* model = Load("progs/square.mdl", SquareK1());
    model->effect = ModelEffect::NoMesh;  // the mesh itself stays undrawn, so that only the shadow shows
    model->shadow = 1;
    model->no_shadow = 0;
    // The pass with shadows off is the control: it shows that the dark pixel of the first pass
    // comes from the shadow and from nothing else.
    for (const char* shadows : {"1", "0"}) {
        Cvar_Set("r_shadows", shadows);
        StartView();
        clentity_t e = Entity(model, Vec3(0, 0, 10));
        R_DrawAliasEntity(&e, 0);
        const std::array<int, 4> p = PixelAt(0, 0);
        if (shadows[0] == '1') {
            EXPECT_LT(p[0], 200);
            EXPECT_EQ(p[0], p[1]);  // black, blended over white
        } else {
            EXPECT_EQ(p[0], 255);
        }
        EXPECT_EQ(PixelAt(-24, -24)[0], 255);
    }
}

TEST_F(ModelDraw, K2AndK3ModelsDrawTheirSkins) {
    TESTGL_START_OR_SKIP(kWindow, kWindow);
    modelslot_t* k2 = Load("progs/square.md2", SquareK2());
    k2->fullbright = 1;
    auto* k2mesh = static_cast<k2mesh_t*>(Mod_Extradata(k2));
    k2mesh->gl_texturenum[0] = kRedTexture;
    modelslot_t* k3 = Load("progs/square.md3", SquareK3());
    auto* k3mesh = static_cast<k3mesh_t*>(Mod_Extradata(k3));
    // The mesh is one block of memory addressed by offsets. The skin offset below counts from the
    // start of the mesh, not from its surface.
    auto* surface = K3_At<k3surface_t>(k3mesh, k3mesh->ofs_surfaces);
    for (int i = 0; i < surface->numskins; ++i)
        K3_At<std::int32_t>(k3mesh, surface->ofs_skins)[i] = kRedTexture;

    StartView();
    // Moved 14 to the left, the square spans x -30 to 2, so -20 is inside and 20 outside. The
    // second model is moved the other way and swaps the two.
    clentity_t a = Entity(k2, Vec3(-14, 0, 0));
    a.frame = 1;
    R_DrawAliasEntity(&a, 0);
    EXPECT_TRUE(IsRed(PixelAt(-20, 0)));
    EXPECT_EQ(PixelAt(20, 0)[1], 255);

    StartView();
    clentity_t b = Entity(k3, Vec3(14, 0, 0));
    b.frame = 5;  // beyond the mesh: its last frame
    b.skinnum = -3;
    R_DrawK3Mesh(&b);
    EXPECT_TRUE(IsRed(PixelAt(20, 0)));
    EXPECT_EQ(PixelAt(-20, 0)[1], 255);
}

TEST_F(ModelDraw, SpriteFacesTheViewAndScalesAboutItsOrigin) {
    TESTGL_START_OR_SKIP(kWindow, kWindow);
    for (SpriteType type : {SpriteType::Facing, SpriteType::Oriented}) {
        Sprite s;
        s.type = type;
        // The 8 x 8 image reaches 4 units from its centre, and scale 2 makes that 8, so at origin
        // 10 it covers x 2 to 18. Scaled about the world's origin it would cover 12 to 28 instead,
        // missing the pixel at 4 and filling the one at 22.
        s.frames.push_back({{CentredSpriteImage(8, 8, std::vector<std::uint8_t>(64, 4))}, false, {}});
        const std::string name = type == SpriteType::Facing ? "progs/facing.spr" : "progs/oriented.spr";
        modelslot_t* model = Load(name, SpriteBytes(s));
        auto* sprite = static_cast<msprite_t*>(model->cache.data);
        sprite->frames[0].frame->gl_texturenum = kRedTexture;

        StartView();
        clentity_t e = Entity(model, Vec3(10, 0, 0));
        e.angles = Vec3(90, 0, 0);  // an oriented sprite lies flat, facing up
        e.scale = 2;
        R_DrawSpriteEntity(&e);
        EXPECT_TRUE(IsRed(PixelAt(4, 0))) << name;  // 10 +- 8 about its own origin
        EXPECT_TRUE(IsRed(PixelAt(16, 6))) << name;
        EXPECT_FALSE(IsRed(PixelAt(22, 0))) << name;

        // A view that sees the facing sprite's plane edge on: only the oriented one shows.
        StartView();
        // A facing sprite spans the view's right and up axes, so it now stands in the x-z plane
        // and shows no area from above. An oriented one takes its axes from the entity's angles
        // and does not change.
        r_frame.up = Vec3(0, 0, 1);
        R_DrawSpriteEntity(&e);
        EXPECT_EQ(IsRed(PixelAt(10, 0)), type == SpriteType::Oriented) << name;

        // Clear texels stay clear even when the pass before switched blending off (a surface
        // layer does), and the sprite gives that state back.
        StartView();
        // These texels are black with alpha 0: blended they leave the white background, unblended
        // they would paint it black.
        const std::uint8_t clear[16] = {};
        glBindTexture(GL_TEXTURE_2D, kRedTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
        glDisable(GL_BLEND);
        r_frame.up = Vec3(0, 1, 0);
        R_DrawSpriteEntity(&e);
        EXPECT_EQ(PixelAt(10, 0)[0], 255) << name;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << name;
        MakeTexture(kRedTexture, 255, 0, 0);
    }
}

TEST_F(ModelDraw, TerrainDrawsAndIsRebuiltWhenItsSettingsChange) {
    TESTGL_START_OR_SKIP(kWindow, kWindow);
    Env_Init();
    // This makes a model slot by name without needing a map file, which the test never writes.
    modelslot_t* world = Mod_FindName("maps/hills.bsp");
    cl.worldmodel = world;
    const std::vector<std::uint8_t> heights(kEnvGridBytes, 10);
    Env_Attach(world, heights.data(), static_cast<int>(heights.size()));
    ASSERT_EQ(world->env_grid, &env_grid);
    env_grid.terrain_texture = kRedTexture;
    env_grid.detail_texture = kGreyTexture;  // mid grey doubled leaves the colour
    // The grid's far edge lies 50.4 units past env_x: from -25.7 it reaches 24.7, which covers the
    // centre of the view.
    Cvar_Set("env_x", "-25.7");
    Cvar_Set("env_y", "-25.7");
    Cvar_Set("env_z", "0");
    Cvar_Set("env_sx", "0.1");
    Cvar_Set("env_sy", "0.1");
    Cvar_Set("env_sz", "0.01");

    StartView();
    Env_Draw();
    EXPECT_TRUE(IsRed(PixelAt(0, 0)));
    EXPECT_EQ(PixelAt(-30, -30)[1], 255);  // the undrawn rim and beyond
    Env_Draw();
    // The second draw with unchanged settings must reuse the display list of the first.
    EXPECT_EQ(Env_ListBuilds(), 1);

    Cvar_Set("env_dist", "16");
    StartView();
    Env_Draw();
    EXPECT_EQ(Env_ListBuilds(), 2);
    EXPECT_TRUE(IsRed(PixelAt(0, 0)));

    // Placement is the matrix's, not the list's: moving it needs no rebuild.
    Cvar_Set("env_x", "-80");
    StartView();
    Env_Draw();
    EXPECT_EQ(Env_ListBuilds(), 2);
    EXPECT_FALSE(IsRed(PixelAt(0, 0)));
    EXPECT_TRUE(IsRed(PixelAt(-31, 0)));  // the grid now ends at -29.6

    // Without the compiled list the terrain is drawn directly: the build count stays at 2 and the
    // picture is the same.
    Cvar_Set("env_compiled", "0");
    Cvar_Set("env_x", "-25.7");
    StartView();
    Env_Draw();
    EXPECT_EQ(Env_ListBuilds(), 2);
    EXPECT_TRUE(IsRed(PixelAt(0, 0)));
}

}  // namespace
