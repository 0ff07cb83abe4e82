// The pieces of the sample's two maps: their textures, the maps as data, and small helpers
// for writing boxes and entities.
#pragma once

#include "writers/map.h"

#include <string>
#include <utility>
#include <vector>

// The textures' names. The loader gives meaning to the first characters of some: "sky" (two
// layers, 256 x 128), "*" (a warped liquid), "mirror", "+0".."+9" (frames of an animation).
inline constexpr const char* kTexBrick = "brim_brick";
inline constexpr const char* kTexFlagstone = "brim_flagstone";
inline constexpr const char* kTexMetal = "brim_metal";
inline constexpr const char* kTexWood = "brim_wood";
inline constexpr const char* kTexPlaster = "brim_plaster";
inline constexpr const char* kTexDoor = "brim_door";
inline constexpr const char* kTexGrate = "brim_grate";
inline constexpr const char* kTexLamp = "brim_lamp";  // glows: fullbright pixels
inline constexpr const char* kTexTrigger = "brim_trigger";
inline constexpr const char* kTexSkyDusk = "skyrain_dusk";    // the sky of "start": it rains
inline constexpr const char* kTexSkyStorm = "skyrain_storm";  // the sky rains
inline constexpr const char* kTexWater = "*water_still";
inline constexpr const char* kTexSlime = "*slime_vat";
inline constexpr const char* kTexLava = "*lava_glow";
inline constexpr const char* kTexMirror = "mirror_glass";
inline constexpr const char* kTexSignal = "+0signal";  // with "+1signal" and "+2signal"

// Every texture the maps use, painted from the palette.
std::vector<MapTexture> Sample_MapTextures(const MapPalette& palette);

// The first map, where the player starts, and the second, which its exit leads to.
MapSource Sample_StartMap();
MapSource Sample_VaultMap();
inline constexpr const char* kStartMapName = "start";
inline constexpr const char* kVaultMapName = "ashvault";

// The coloured lamps of "start": red by the hall's south wall, in view from the player's start,
// and blue in the courtyard's north-west corner. Each hangs under a lamp block in its wall.
inline constexpr MapVec kRedLampOrigin{-192, -216, 120};
inline constexpr MapVec kBlueLampOrigin{96, 264, 120};
inline constexpr int kColouredLampLevel = 280;
inline constexpr const char* kRedLampColour = "1 0.1 0.08";
inline constexpr const char* kBlueLampColour = "0.12 0.3 1";

// A model shown where it stands: the game program makes a "decor" entity a static entity of
// its "model", turned to its "angle".
struct SampleDecoration {
    const char* model;
    MapVec origin;
    int yaw;
};
// The show pieces on the hall floor between the player's start (-448, 0, 24), looking east,
// and the door at x 8..24, y -48..48: none of them hides the door. The sprite's picture is
// centred on its origin, so it stands 16 units up.
inline constexpr SampleDecoration kStartDecorations[] = {
    {"progs/crate.md2", {-272, -56, 0}, 20},
    {"progs/pillar.md3", {-224, 112, 0}, 0},
    {"progs/armor.mdl", {-304, 56, 0}, 0},
    {"progs/s_light.spr", {-176, 64, 16}, 0},
};

// A room: open space with its wall, floor and ceiling textures.
inline MapBox MapRoom(MapVec mins, MapVec maxs, std::string wall, std::string floor, std::string ceiling) {
    return {mins, maxs, MapContents::Empty, std::move(wall), std::move(floor), std::move(ceiling)};
}
// A solid block; its top and bottom take `top` and `bottom` when given.
inline MapBox MapBlock(MapVec mins, MapVec maxs, std::string side, std::string top = "",
                       std::string bottom = "") {
    return {mins, maxs, MapContents::Solid, std::move(side), std::move(top), std::move(bottom)};
}
// Water, slime, lava or sky filling a box, with the texture of its surface.
inline MapBox MapVolume(MapVec mins, MapVec maxs, MapContents contents, std::string surface) {
    return {mins, maxs, contents, std::move(surface), "", ""};
}

inline std::string MapPoint(int x, int y, int z) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
}
inline MapEntity MapPointEntity(std::string classname, MapVec origin,
                                std::vector<std::pair<std::string, std::string>> keys = {}) {
    MapEntity entity;
    entity.keys = {{"classname", std::move(classname)},
                   {"origin", MapPoint(origin[0], origin[1], origin[2])}};
    entity.keys.insert(entity.keys.end(), keys.begin(), keys.end());
    return entity;
}
inline MapEntity MapLightEntity(MapVec origin, int level, std::string colour = "") {
    MapEntity light = MapPointEntity("light", origin, {{"light", std::to_string(level)}});
    if (!colour.empty()) light.keys.emplace_back("_color", std::move(colour));
    return light;
}
inline MapEntity MapBrushEntity(std::string classname, std::vector<MapBox> boxes,
                                std::vector<std::pair<std::string, std::string>> keys = {}) {
    MapEntity entity;
    entity.keys = {{"classname", std::move(classname)}};
    entity.keys.insert(entity.keys.end(), keys.begin(), keys.end());
    entity.brushes = std::move(boxes);
    return entity;
}
