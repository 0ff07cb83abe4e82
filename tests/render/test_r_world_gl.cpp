// Draws small maps into a small window and reads the pixel where the view meets a wall.
#include "render/gl_room.h"
#include "render/r_light.h"
#include "render/r_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kWallIndex = 200;  // grey 200 in the test palette
constexpr std::uint8_t kDoorIndex = 100;

using Pixel = RoomPixel;

class WorldGL : public GLRoom {
protected:
    void SetUp() override {
        GLRoom::SetUp();
        if (IsSkipped()) return;
        cl.viewentity = 0;
        r_refdef.vieworg = {0, 0, 64};
        r_refdef.viewangles = {};
    }

    // A closed room of 128 units with grey walls, lit by `lights` (empty: the map's least light).
    void Load(const char* name, const std::vector<MapEntity>& lights, const MapEntity* door = nullptr) {
        MapSource source;
        MapEntity world;
        world.keys = {{"classname", "worldspawn"}};
        world.brushes = {{{-64, -64, 0}, {64, 64, 128}, MapContents::Empty, "wall", "", ""}};
        source.entities.push_back(world);
        for (const MapEntity& light : lights) source.entities.push_back(light);
        if (door) source.entities.push_back(*door);
        source.textures = Greys({{"wall", kWallIndex}, {"door", kDoorIndex}});
        LoadMap(name, source);
    }

    // Starts the map in one drawing path and draws `frames` views (lightmap changes show a
    // view later); returns the pixel at the centre, where the view meets the wall at x = 64.
    Pixel Draw(bool multitexture, int frames = 2) {
        vid.mtexon = multitexture;
        R_ResetForNewMap();
        return Redraw(frames);
    }
    Pixel Redraw(int frames) { return GLRoom::Draw(kSize / 2, kSize / 2, frames); }
};

MapEntity Light(const char* colour) {
    MapEntity light;
    light.keys = {{"classname", "light"}, {"origin", "0 0 64"}, {"light", "150"}};
    if (colour) light.keys.push_back({"_color", colour});
    return light;
}

TEST_F(WorldGL, LightmapsShadeTheWallInBothPaths) {
    Load("grey", {Light(nullptr)});
    ASSERT_NE(cl.worldmodel->lightdata, nullptr);
    for (bool multitexture : {true, false}) {
        SCOPED_TRACE(multitexture ? "multitexture" : "two passes");
        const Pixel lit = Draw(multitexture);
        EXPECT_GT(lit.r, 40);
        EXPECT_LT(lit.r, kWallIndex);  // the light at the wall is below full
        EXPECT_NEAR(lit.g, lit.r, 2);
        EXPECT_NEAR(lit.b, lit.r, 2);

        // Without light data every surface is at full brightness.
        std::uint8_t* light = cl.worldmodel->lightdata;
        cl.worldmodel->lightdata = nullptr;
        const Pixel full = Draw(multitexture);
        cl.worldmodel->lightdata = light;
        EXPECT_NEAR(full.r, kWallIndex, 2);
        EXPECT_NEAR(full.b, kWallIndex, 2);
    }

    // Brightness below 1 lifts the finished view (the polygon adds the view times one minus
    // its alpha); below 0.2 it is drawn as 0.2.
    const Pixel normal = Draw(true);
    brightness.value = 0.8f;
    dbrightness.value = 0;
    const Pixel lifted = Redraw(1);
    EXPECT_NEAR(lifted.r, normal.r * 1.2 * 1.2, 4);  // two polygons, each times 2 - 0.8
    brightness.value = 0.1f;
    Redraw(1);
    EXPECT_FLOAT_EQ(brightness.value, 0.2f);
}

TEST_F(WorldGL, ColouredLightTintsTheWall) {
    Load("red", {Light("1 0 0")});
    for (bool multitexture : {true, false}) {
        SCOPED_TRACE(multitexture ? "multitexture" : "two passes");
        const Pixel p = Draw(multitexture);
        EXPECT_GT(p.r, 40);
        EXPECT_GT(p.r, 2 * p.g);
        EXPECT_NEAR(p.g, p.b, 2);
    }
}

TEST_F(WorldGL, DynamicLightBrightensTheWallAndGoesAway) {
    Load("dark", {});
    for (bool multitexture : {true, false}) {
        SCOPED_TRACE(multitexture ? "multitexture" : "two passes");
        const Pixel dark = Draw(multitexture);
        dynlight_t& light = cl_dlights[5];
        light.origin = {40, 0, 64};
        light.radius = 150;
        light.die = 1e6f;
        light.colour[0] = light.colour[2] = 0;
        light.colour[1] = 1;
        // Marking needs this frame's visible leaves, and the rebuilt lightmap shows a draw later.
        const Pixel lit = Redraw(3);
        EXPECT_GT(lit.g, dark.g + 40);
        EXPECT_NEAR(lit.r, dark.r, 2);
        light.radius = 0;
        const Pixel after = Redraw(3);
        EXPECT_NEAR(after.g, dark.g, 2);
    }
}

TEST_F(WorldGL, BrushEntityCoversTheWallOpaqueOrTranslucent) {
    MapEntity door;
    door.keys = {{"classname", "func_door"}};
    door.brushes = {{{32, -64, 0}, {40, 64, 128}, MapContents::Solid, "door", "", ""}};
    Load("door", {}, &door);
    cl.worldmodel->lightdata = nullptr;  // full brightness: the pixel is the texture's grey
    modelslot_t* submodel = Mod_FindName("*1");
    ASSERT_EQ(submodel->type, ModelType::Brush);
    ASSERT_GT(submodel->nummodelsurfaces, 0);
    clentity_t entity;
    entity.model = submodel;
    for (bool multitexture : {true, false}) {
        SCOPED_TRACE(multitexture ? "multitexture" : "two passes");
        vid.mtexon = multitexture;
        R_ResetForNewMap();
        struct Case {
            float alpha;
            int grey;
        } cases[] = {{1, kDoorIndex}, {0.5f, (kDoorIndex + kWallIndex) / 2}};
        for (const Case& c : cases) {
            entity.alpha = c.alpha;
            r_visibleents.count = 0;
            R_AddVisibleEntity(&entity);
            const Pixel p = Redraw(1);
            EXPECT_NEAR(p.r, c.grey, 3) << c.alpha;
            EXPECT_NEAR(p.b, c.grey, 3) << c.alpha;
        }
        r_visibleents.count = 0;
        EXPECT_NEAR(Redraw(1).r, kWallIndex, 2);  // gone from the list, gone from the view
    }
}

}  // namespace
