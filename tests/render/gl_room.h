// Maps built in memory, loaded as the client's world and drawn into a small hidden window. The
// palette is a grey ramp (palette index i is the grey i), so at full brightness a pixel shows
// its texture's grey. Shared by the world, flare, mirror and effects drawing tests.
#pragma once

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/palette.h"
#include "assets/terrain.h"
#include "assets/texture_manager.h"
#include "client/client.h"
#include "platform/vid.h"
#include "render/r_frame.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "support/core_env.h"
#include "support/gl_env.h"
#include "support/temp_folder.h"
#include "ui/screen.h"
#include "writers/map.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

struct RoomPixel {
    int r, g, b;
};

class GLRoom : public testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        if (!TestGL_Start(kSize, kSize)) GTEST_SKIP() << "no GL display";
        std::filesystem::create_directories(base / "ov1/maps");
        TestCore_Start({}, base.path().c_str());
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) vid_rgbapalette[i][c] = static_cast<std::uint8_t>(i);
            vid_rgbapalette[i][3] = 255;
        }
        mod_numknown = 0;
        Mod_Setup();
        R_MakeNoTexture();
        R_InstallTextureHooks();  // the renderer's own textures (the particles') reach GL
        R_Startup();
        glEnable(GL_TEXTURE_2D);
        vid.modenum = 0;
        vid.modelist[0].width = vid.modelist[0].height = kSize;
        vid.conwidth = vid.conheight = kSize;
        brightness.value = 1;
        cl = client_state_t{};
        cl.viewentity = 1;
        for (dynlight_t& light : cl_dlights) light = dynlight_t{};
        r_visibleents.count = 0;
        env_hooks.client_world = [] { return cl.worldmodel; };  // line tests go through the map
        r_refdef.fov_x = r_refdef.fov_y = 90;
        r_refdef.x = r_refdef.y = 0;
        r_refdef.width = r_refdef.height = kSize;
    }

    // Textures of one grey each, 16 x 16.
    static std::vector<MapTexture> Greys(const std::vector<std::pair<std::string, int>>& greys) {
        std::vector<MapTexture> textures;
        for (const auto& [name, grey] : greys)
            textures.push_back({name, 16, 16, std::vector<std::uint8_t>(16 * 16, grey)});
        return textures;
    }

    // Builds the map in the grey palette, writes it (with its light file) as maps/<name>.bsp and
    // loads it as the client's world; its light data stays.
    void LoadMap(const std::string& name, const MapSource& source) {
        MapPalette palette{};
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<std::uint8_t>(i);
        const MapFiles files = Map_Build(source, palette);
        const std::string path = "maps/" + name;
        Write(path + ".bsp", files.bsp);
        if (!files.lit.empty()) Write(path + ".lit", files.lit);
        cl.worldmodel = Mod_LoadByName((path + ".bsp").c_str(), true);
        cl.model_precache[1] = cl.worldmodel;
    }

    // Builds and loads a world of the boxes and the textures' greys at full brightness, ready
    // to draw in the multitexture path.
    void Load(const std::vector<MapBox>& boxes, const std::vector<std::pair<std::string, int>>& greys) {
        MapSource source;
        MapEntity world;
        world.keys = {{"classname", "worldspawn"}};
        world.brushes = boxes;
        source.entities.push_back(world);
        source.textures = Greys(greys);
        LoadMap("room", source);
        cl.worldmodel->lightdata = nullptr;  // full brightness: a pixel is its texture's grey
        vid.mtexon = true;
        R_ResetForNewMap();
    }
    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(base / ("ov1/" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Draws `frames` views, each a tenth of a second after the last, and reads the pixel at
    // (x, y), counted from the bottom left.
    RoomPixel Draw(int x = kSize / 2, int y = kSize / 2, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            cl.oldtime = cl.time;
            cl.time += 0.1;
            R_RenderView();
        }
        return Read(x, y);
    }
    static RoomPixel Read(int x, int y) {
        glFinish();
        std::uint8_t rgba[4];
        TestGL_ReadPixel(x, y, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    TempFolder base;
};
