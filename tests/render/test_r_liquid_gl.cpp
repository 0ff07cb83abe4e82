// Draws a small room with a pool on its floor and sky above, and reads the pixel at the centre
// of the view: the water (opaque and translucent), the scrolled sky layer and a sky box face.
#include "assets/map_loader.h"
#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/palette.h"
#include "assets/warp_split.h"
#include "client/client.h"
#include "platform/vid.h"
#include "render/r_frame.h"
#include "render/r_liquid.h"
#include "render/r_setup.h"
#include "render/r_sky.h"
#include "render/r_surface.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "support/core_env.h"
#include "support/gl_env.h"
#include "support/temp_folder.h"
#include "ui/screen.h"
#include "writers/map.h"
#include "writers/tga.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One side serves the GL window, the video mode and the view rectangle, so the centre of the view
// is pixel (32, 32). DrawnVertices also divides window coordinates by it.
constexpr int kSize = 64;
// The surface colours are palette indices. From 4 up the test palette is a grey ramp, so index 200
// reads back as (200, 200, 200); indices 1 to 3 get pure colours in SetUp.
constexpr std::uint8_t kFloor = 200;   // grey
constexpr std::uint8_t kWater = 1;     // blue
constexpr std::uint8_t kSkySolid = 2;  // red: the right half of the sky texture
constexpr std::uint8_t kSkyAlpha = 3;  // green: the left half

struct Pixel {
    int r, g, b;
};

class SurfacesGL : public testing::Test {
protected:
    // The display check comes first, so a skipped test sets up nothing else. After that the order
    // matters: folders before the core that is given the base path, the palette before the map is
    // built, and the hooks before Load() brings the map in.
    void SetUp() override {
        if (!TestGL_Start(kSize, kSize)) GTEST_SKIP() << "no GL display";
        std::filesystem::create_directories(base / "ov1/maps");
        std::filesystem::create_directories(base / "ov1/textures/gfx/env");
        TestCore_Start({}, base.path().c_str());
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<std::uint8_t>(i);
        }
        // Replaces the first four entries of the grey ramp: black, blue, red and green, each at
        // strength 200. A single pixel then tells water, solid sky and alpha sky apart.
        const std::uint8_t special[][3] = {{0, 0, 0}, {0, 0, 200}, {200, 0, 0}, {0, 200, 0}};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) palette[3 * i + c] = special[i][c];
        // The renderer's own palette copies the one handed to the map writer, so an index means
        // the same colour on both sides.
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) vid_rgbapalette[i][c] = palette[3 * i + c];
            vid_rgbapalette[i][3] = 255;
        }
        // Both tests of this fixture load a map under the same name, so the count of known models
        // goes back to zero before the model code is set up again.
        mod_numknown = 0;
        Mod_Setup();
        R_MakeNoTexture();
        R_Startup();
        R_LiquidStartup();
        R_SkyStartup();
        R_InstallTextureHooks();
        // The renderer is reached through hooks here. They have to be set before Load(), because
        // the sky texture is built while the map is being loaded.
        map_loader_hooks.build_sky_textures = R_BuildSkyTextures;
        surface_hooks.draw_sky_box = R_DrawSkyBox;
        surface_hooks.draw_sky_chain = R_DrawSkyChain;
        surface_hooks.sky_box_loaded = R_SkyBoxLoaded;
        surface_hooks.draw_liquid_surface = R_DrawLiquidSurface;
        surface_hooks.draw_layers = R_DrawSurfaceLayers;
        glEnable(GL_TEXTURE_2D);
        vid.modenum = 0;
        vid.modelist[0].width = vid.modelist[0].height = kSize;
        vid.conwidth = vid.conheight = kSize;
        brightness.value = 1;
        cl = client_state_t{};
        key_dest = KeyDest::Console;  // no effects
        // The eye is at height 64, above the water surface at 32 and below the sky that starts at
        // 112, so one position serves for looking both down and up.
        r_refdef.vieworg = {0, 0, 64};
        r_refdef.fov_x = r_refdef.fov_y = 90;
        r_refdef.x = r_refdef.y = 0;
        r_refdef.width = r_refdef.height = kSize;
        Load();
    }

    // A room 128 units wide whose lowest 32 units are water and whose top 16 are sky.
    void Load() {
        MapSource source;
        MapEntity world;
        world.keys = {{"classname", "worldspawn"}};
        // The first brush is the empty room itself with its floor texture; the next two fill its
        // lowest 32 units and its top 16 with other contents.
        world.brushes = {{{-64, -64, 0}, {64, 64, 128}, MapContents::Empty, "floor", "", ""},
                         {{-64, -64, 0}, {64, 64, 32}, MapContents::Water, "*water", "", ""},
                         {{-64, -64, 112}, {64, 64, 128}, MapContents::Sky, "skytest", "", ""}};
        source.entities.push_back(world);
        // One sky texture holds two square layers side by side: columns 0 to 127 are green for the
        // alpha layer, columns 128 to 255 red for the solid one.
        std::vector<std::uint8_t> sky(256 * 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 256; ++x) sky[y * 256 + x] = x < 128 ? kSkyAlpha : kSkySolid;
        source.textures = {{"floor", 16, 16, std::vector<std::uint8_t>(16 * 16, kFloor)},
                           {"*water", 16, 16, std::vector<std::uint8_t>(16 * 16, kWater)},
                           {"skytest", 256, 128, sky}};
        const MapFiles files = Map_Build(source, palette);
        Write("maps/pool.bsp", files.bsp);
        cl.worldmodel = Mod_LoadByName("maps/pool.bsp", true);
        ASSERT_NE(cl.worldmodel, nullptr);
        cl.worldmodel->lightdata = nullptr;  // full brightness
        cl.model_precache[1] = cl.worldmodel;
        vid.mtexon = true;
        // Runs after the world model is set, so that the renderer's per-map state belongs to this
        // map.
        R_ResetForNewMap();
    }
    void Write(const std::string& name, const Bytes& bytes) {
        // Names are relative to the game folder. Binary mode keeps line-end bytes in the map and
        // images from being translated.
        std::ofstream out(base / ("ov1/" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The image is one opaque colour throughout, so the pixel read back does not depend on which
    // texel the view hits or on filtering.
    void WriteFace(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
        Write("textures/gfx/env/" + name + ".tga", TgaBytes(16, 16, rgba));
    }

    // Draws one frame and returns its centre pixel. Pitch 90 looks straight down at the water and
    // -90 straight up at the sky. The clock moves on by 0.1 with each call, so two looks in one
    // test are separate moments.
    Pixel Look(float pitch, float yaw) {
        r_refdef.viewangles = {pitch, yaw, 0};
        cl.time += 0.1;
        R_RenderView();
        // Waits until the frame has been drawn in full before its pixel is read.
        glFinish();
        std::uint8_t rgba[4];
        TestGL_ReadPixel(kSize / 2, kSize / 2, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    TempFolder base;
    MapPalette palette{};
};

TEST_F(SurfacesGL, WaterIsDrawnOpaqueOrTranslucent) {
    const Pixel water = Look(90, 0);
    EXPECT_NEAR(water.b, 200, 3);
    EXPECT_LE(water.r, 3);

    // At half alpha, red is the channel that tells: black-red water over a floor of 200 gives 0.5
    // x 0 + 0.5 x 200 = 100, up from 0. Blue stays at 200, because floor and water have the same
    // blue.
    r_wateralpha.value = 0.5f;
    const Pixel through = Look(90, 0);
    EXPECT_NEAR(through.r, kFloor / 2, 4);  // the floor shows through
    EXPECT_NEAR(through.b, (kFloor + 200) / 2, 4);
}

TEST_F(SurfacesGL, SkyShowsTheSolidLayerOrTheSkyBox) {
    const Pixel sky = Look(-90, 0);
    EXPECT_NEAR(sky.r, 200, 3);
    EXPECT_LE(sky.g, 3);  // the alpha layer is not drawn

    // The box's own up face, and the fallback face where the box has none.
    WriteFace("boxup", 0, 200, 200);
    // No file is written for the box's own down face, so this one has to fill that slot. The front
    // face has neither its own file nor a fallback, and its slot stays 0.
    WriteFace("lindrelskydn", 200, 200, 0);
    R_ChangeSkybox("box");
    EXPECT_NE(r_sky.faces[SKY_UP], 0);
    EXPECT_NE(r_sky.faces[SKY_DN], 0);
    EXPECT_EQ(r_sky.faces[SKY_FT], 0);
    // The same view as before, now cyan. Red falls from 200 to 0, which shows that the box has
    // replaced the solid layer rather than being mixed with it.
    const Pixel box = Look(-90, 0);
    EXPECT_NEAR(box.g, 200, 3);
    EXPECT_NEAR(box.b, 200, 3);
    EXPECT_LE(box.r, 3);
}

// The layers read back from GL: index 0 of the left half turns into the right half's average
// colour, transparent; a 32-bit image is split as it stands; later maps reuse the numbers.
TEST(SkyLayers, BuiltFromPaletteOrRgbaImages) {
    TESTGL_START_OR_SKIP(kSize, kSize);
    TestCore_Start();
    glEnable(GL_TEXTURE_2D);
    // Red is the index and blue its complement, so a colour read back names its index: 200 becomes
    // (200, 10, 55).
    for (int i = 0; i < 256; ++i) {
        vid_rgbapalette[i][0] = static_cast<std::uint8_t>(i);
        vid_rgbapalette[i][1] = 10;
        vid_rgbapalette[i][2] = static_cast<std::uint8_t>(255 - i);
        vid_rgbapalette[i][3] = 255;
    }
    // The right half alternates indices 100 and 200 by column (average 150, 10, 105).
    std::vector<std::uint8_t> indices(kSkySourceWidth * kSkySourceHeight, 7);
    for (int y = 0; y < kSkySourceHeight; ++y) {
        for (int x = kSkyLayerSide; x < kSkySourceWidth; ++x)
            indices[y * kSkySourceWidth + x] = x % 2 ? 200 : 100;
        // The first column of the left half gets index 0, the one that has to turn transparent;
        // the rest of that half stays at 7.
        indices[y * kSkySourceWidth] = 0;
    }
    std::vector<std::uint8_t> rgba(kSkySourceWidth * kSkySourceHeight * 4);
    for (int y = 0; y < kSkySourceHeight; ++y)
        for (int x = 0; x < kSkySourceWidth; ++x) {
            std::uint8_t* p = &rgba[(y * kSkySourceWidth + x) * 4];
            // Red tells the halves apart, green gives the row, and the alpha of 40 shows which
            // layer keeps the image's own alpha.
            p[0] = x < kSkyLayerSide ? 30 : 60, p[1] = static_cast<std::uint8_t>(y), p[2] = 90, p[3] = 40;
        }
    std::vector<std::uint8_t> layer(kSkyLayerSide * kSkyLayerSide * 4);
    // Fetches the whole top level of the texture at each call and picks one texel, so the layer
    // must be kSkyLayerSide square to fit the buffer.
    auto texel = [&](int texture, int x, int y) {
        GL_Bind(texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, layer.data());
        const std::uint8_t* p = &layer[(y * kSkyLayerSide + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };

    R_BuildSkyTextures(indices.data(), 1);
    const int solid = r_sky.solid_texture, alpha = r_sky.alpha_texture;
    ASSERT_NE(solid, 0);
    // Column 1 of the solid layer is an odd column of the right half, which holds index 200.
    EXPECT_EQ(texel(solid, 1, 5), (std::vector<int>{200, 10, 55, 255}));
    // The average of indices 100 and 200 is red (100 + 200) / 2 = 150 and blue (155 + 55) / 2 =
    // 105. Only the alpha of 0 hides the texel.
    EXPECT_EQ(texel(alpha, 0, 5), (std::vector<int>{150, 10, 105, 0}));
    EXPECT_EQ(texel(alpha, 1, 5), (std::vector<int>{7, 10, 248, 255}));

    R_BuildSkyTextures(rgba.data(), 4);
    EXPECT_EQ(r_sky.solid_texture, solid);
    EXPECT_EQ(r_sky.alpha_texture, alpha);
    EXPECT_EQ(texel(alpha, 3, 9), (std::vector<int>{30, 9, 90, 40}));
    // The solid layer has no alpha of its own.
    EXPECT_EQ(texel(solid, 3, 9), (std::vector<int>{60, 9, 90, 255}));
}

// The heights a liquid piece is drawn at, read back through GL feedback under an orthographic
// view of +-1000 units on every axis (depth 0..1 stands for z = 1000..-1000).
std::vector<Vec3> DrawnVertices(msurface_t* surface) {
    static GLfloat buffer[4096];
    // The buffer has to be named before feedback mode is entered. GL_3D gives three floats, window
    // x, y and depth, for each vertex.
    glFeedbackBuffer(4096, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    R_DrawLiquidSurface(surface);
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer overflowed. In that case the loop does not run and the caller's size check fails.
    const int used = glRenderMode(GL_RENDER);
    std::vector<Vec3> out;
    for (int i = 0; i < used;) {
        const int token = static_cast<int>(buffer[i++]);
        if (token != GL_POLYGON_TOKEN) continue;
        // A polygon token is followed by its vertex count and then that many triples. Going back
        // from window to world, x = 40 gives 40 / 64 x 2000 - 1000 = 250, and a depth of 0.496
        // gives a height of 8.
        const int n = static_cast<int>(buffer[i++]);
        for (int k = 0; k < n; ++k, i += 3)
            out.push_back({buffer[i] / kSize * 2000 - 1000, buffer[i + 1] / kSize * 2000 - 1000,
                           1000 - buffer[i + 2] * 2000});
    }
    return out;
}

TEST(LiquidWaves, WaveStyleAndRaisedWater) {
    TESTGL_START_OR_SKIP(kSize, kSize);
    TestCore_Start();
    R_Startup();
    R_LiquidStartup();
    cl = client_state_t{};
    cl.time = 0.7;
    key_dest = KeyDest::Console;
    // One square piece 500 units across, with corners on the grid of 250.
    float verts[4][kPolyVertexSize] = {{-250, -250}, {250, -250}, {250, 250}, {-250, 250}};
    glpoly_t poly{};
    poly.numverts = 4;
    poly.verts = verts;
    texture_t texture{};
    std::strcpy(texture.name, "*water");
    mtexinfo_t info{};
    info.texture = &texture;
    msurface_t surface{};
    surface.texinfo = &info;
    surface.polys = &poly;

    // The cases cover each wave style without a raise, the raise without a wave, and both
    // together.
    struct Case {
        const char* wave;
        const char* style;
        const char* raise;
    } cases[] = {{"8", "1", "0"}, {"8", "0", "0"}, {"0", "0", "4"}, {"8", "1", "4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wave) + " " + c.style + " " + c.raise);
        Cvar_Set("r_wave", c.wave);
        Cvar_Set("r_wavestyle", c.style);
        Cvar_Set("mod_zwater", c.raise);
        const std::vector<Vec3> drawn = DrawnVertices(&surface);
        ASSERT_GE(drawn.size(), 4u);
        const float t = static_cast<float>(cl.time), a = std::atof(c.wave), raise = std::atof(c.raise);
        for (const Vec3& v : drawn) {
            float wave = 0;
            // At time 0.7 and x = 250, style 1 gives 8 x sin(5 + 2.1), about 5.83, or 9.83 with a
            // raise of 4. Style 0 at (250, 250) gives 8 x sin(0.7) x sin(5.7) x sin(5.7), about
            // 1.56.
            if (std::atoi(c.style) == 1)
                wave = a * std::sin(v.x * 0.02f + 3 * t);  // the same for every y
            else
                wave = a * std::sin(t) * std::sin(t + v.x * 0.02f) * std::sin(t + v.y * 0.02f);
            EXPECT_NEAR(v.z, wave + raise, 0.2f) << v.x << " " << v.y;
        }
    }
}

}  // namespace
