// "start": a hall with a mirror and a stair to a window, a door into a courtyard under the sky
// with a pool, a meadow of rolling hills south of the courtyard, and a forge with a lava
// channel, a lift and stairs up to the exit.
#include "game/maps_parts.h"
#include "game/terrain.h"

#include <string>

MapSource Sample_StartMap() {
    MapEntity world;
    world.keys = {{"classname", "worldspawn"}, {"message", "The Gatehouse"}};
    std::vector<MapBox>& b = world.brushes;

    // The hall: two pillars, a mirror set into the south wall, lamps, and a stair along the
    // north wall up to a window into the courtyard.
    b.push_back(MapRoom({-512, -256, 0}, {0, 256, 256}, kTexBrick, kTexFlagstone, kTexWood));
    b.push_back(MapBlock({-320, -160, 0}, {-288, -128, 256}, kTexMetal));
    b.push_back(MapBlock({-320, 128, 0}, {-288, 160, 256}, kTexMetal));
    b.push_back(MapBlock({-310, 120, 38}, {-298, 128, 44}, kTexMetal));  // the torch's bracket
    b.push_back(MapBlock({-448, -272, 32}, {-352, -256, 176}, kTexMirror));
    b.push_back(MapBlock({-528, -24, 144}, {-512, 24, 192}, kTexLamp));
    b.push_back(MapBlock({-280, 256, 144}, {-232, 272, 192}, kTexLamp));
    b.push_back(MapBlock({-216, -272, 128}, {-168, -256, 160}, kTexLamp));  // the red lamp
    for (int step = 0; step < 6; ++step)
        b.push_back(MapBlock({-224 + 32 * step, 192, 0}, {0, 256, 16 * (step + 1)}, kTexBrick, kTexWood));
    b.push_back(MapRoom({0, 200, 112}, {32, 248, 176}, kTexMetal, kTexMetal, kTexMetal));

    // The doorway to the courtyard, closed by the door below.
    b.push_back(MapRoom({0, -48, 0}, {32, 48, 112}, kTexMetal, kTexMetal, kTexMetal));

    // The courtyard: open to the sky in the middle, a pool with steps down into it.
    b.push_back(MapRoom({32, -320, 0}, {544, 320, 288}, kTexBrick, kTexFlagstone, kTexPlaster));
    b.push_back(MapVolume({96, -256, 288}, {480, 256, 352}, MapContents::Sky, kTexSkyDusk));
    b.push_back(MapBlock({72, 320, 128}, {120, 336, 160}, kTexLamp));  // the blue lamp
    b.push_back(MapRoom({160, -160, -64}, {416, 160, 0}, kTexBrick, kTexFlagstone, kTexFlagstone));
    b.push_back(MapVolume({160, -160, -64}, {416, 160, -12}, MapContents::Water, kTexWater));
    for (int step = 0; step < 3; ++step)
        b.push_back(
            MapBlock({160 + 32 * step, -64, -64}, {192 + 32 * step, 64, -16 * (step + 1)}, kTexFlagstone));

    // The meadow: a walled field under the sky whose hills are the terrain grid; its brush floor
    // lies under the lowest of them, one step below the passage from the courtyard.
    b.push_back(MapRoom({256, -352, 0}, {352, -320, 112}, kTexMetal, kTexMetal, kTexMetal));
    b.push_back(MapRoom({kMeadowMins[0], kMeadowMins[1], kMeadowMins[2]},
                        {kMeadowMaxs[0], kMeadowMaxs[1], kMeadowMaxs[2]}, kTexBrick, kTexFlagstone,
                        kTexPlaster));
    b.push_back(MapVolume({kMeadowMins[0] + 64, kMeadowMins[1] + 64, kMeadowMaxs[2]},
                          {kMeadowMaxs[0] - 64, kMeadowMaxs[1] - 64, kMeadowMaxs[2] + 64}, MapContents::Sky,
                          kTexSkyDusk));

    // The forge: a lava channel crossed by a bridge, a ledge reached by stairs or the lift.
    b.push_back(MapRoom({544, -48, 0}, {576, 48, 112}, kTexMetal, kTexMetal, kTexMetal));
    b.push_back(MapRoom({576, -256, 0}, {1088, 256, 384}, kTexMetal, kTexFlagstone, kTexMetal));
    b.push_back(MapRoom({640, -256, -64}, {736, 256, 0}, kTexBrick, kTexBrick, kTexBrick));
    b.push_back(MapVolume({640, -256, -64}, {736, 256, -24}, MapContents::Lava, kTexLava));
    b.push_back(MapBlock({640, -48, -64}, {736, 48, 0}, kTexBrick, kTexMetal));
    b.push_back(MapBlock({960, -256, 0}, {1088, 256, 128}, kTexBrick, kTexGrate));
    for (int step = 0; step < 8; ++step)
        b.push_back(
            MapBlock({768 + 24 * step, -256, 0}, {960, -176, 16 * (step + 1)}, kTexBrick, kTexFlagstone));
    b.push_back(MapRoom({896, -64, -16}, {960, 64, 0}, kTexMetal, kTexMetal, kTexMetal));

    // Beyond the ledge, the exit chamber with its signal panel and lamp.
    b.push_back(MapRoom({1088, -48, 128}, {1152, 48, 240}, kTexMetal, kTexMetal, kTexMetal));
    b.push_back(MapRoom({1152, -96, 128}, {1280, 96, 288}, kTexMetal, kTexGrate, kTexMetal));
    b.push_back(MapBlock({1280, -32, 176}, {1296, 32, 240}, kTexSignal));
    b.push_back(MapBlock({1200, -112, 224}, {1232, -96, 256}, kTexLamp));

    MapSource source;
    source.entities.push_back(std::move(world));
    source.entities.push_back(MapPointEntity("info_player_start", {-448, 0, 24}, {{"angle", "0"}}));
    source.entities.push_back(
        MapPointEntity("info_intermission", {-400, -200, 200}, {{"angles", "20 45 0"}}));
    source.entities.push_back(MapBrushEntity("door_slide", {MapBlock({8, -48, 0}, {24, 48, 112}, kTexDoor)},
                                             {{"travel", "0 0 104"}, {"speed", "120"}, {"wait", "3"}}));
    source.entities.push_back(MapBrushEntity("lift_platform",
                                             {MapBlock({896, -64, -16}, {960, 64, 0}, kTexGrate)},
                                             {{"travel", "0 0 128"}, {"speed", "100"}, {"wait", "2"}}));
    source.entities.push_back(MapBrushEntity(
        "exit_gate", {MapBlock({1216, -64, 128}, {1264, 64, 240}, kTexTrigger)}, {{"map", kVaultMapName}}));
    source.entities.push_back(MapPointEntity("pickup_medkit", {96, -272, 8}));
    source.entities.push_back(MapPointEntity("critter_ashcrawler", {848, 160, 24}, {{"angle", "180"}}));
    // A torch on the bracket of the north pillar, in view from the start at the left.
    source.entities.push_back(
        MapPointEntity("decor", {-304, 122, 44}, {{"model", "progs/flame.mdl"}, {"angle", "0"}}));
    // An arc of lightning along the lava channel, above the heads of those on the bridge.
    source.entities.push_back(MapPointEntity("arc_trap", {688, -240, 88}, {{"travel", "0 480 0"}}));
    // The show spots that impulses 11 to 15 go to: the courtyard's pool under the sky, the
    // meadow in the rain, the player's start, the forge's arc, and the hall seen from its south
    // side (a rocket fired from the start crosses the view there).
    source.entities.push_back(MapPointEntity("show_spot1", {64, -280, 24}, {{"angles", "-20 45 0"}}));
    source.entities.push_back(MapPointEntity("show_spot2", {288, -440, 64}, {{"angles", "-25 270 0"}}));
    source.entities.push_back(MapPointEntity("show_spot3", {-448, 0, 24}, {{"angles", "0 0 0"}}));
    source.entities.push_back(MapPointEntity("show_spot4", {592, -64, 24}, {{"angles", "-10 30 0"}}));
    source.entities.push_back(MapPointEntity("show_spot5", {-400, -224, 24}, {{"angles", "0 90 0"}}));
    // Show pieces on the hall floor between the player's start and the door, one of each kind
    // of model: they stand where the view from the start sees them beside the door.
    for (const SampleDecoration& piece : kStartDecorations)
        source.entities.push_back(MapPointEntity(
            "decor", piece.origin, {{"model", piece.model}, {"angle", std::to_string(piece.yaw)}}));

    // Warm light in the hall with a red lamp by its south wall, daylight and a blue lamp in the
    // courtyard, a blue-white glow over the pool, fire over the lava.
    const std::string warm = "1 0.85 0.6", fire = "1 0.45 0.15";
    source.entities.push_back(MapLightEntity({-448, 0, 200}, 300, warm));
    source.entities.push_back(MapLightEntity({-160, 0, 200}, 300, warm));
    source.entities.push_back(MapLightEntity(kRedLampOrigin, kColouredLampLevel, kRedLampColour));
    source.entities.push_back(MapLightEntity({-496, 0, 168}, 200));
    source.entities.push_back(MapLightEntity({-256, 240, 168}, 200));
    source.entities.push_back(MapLightEntity({-96, 224, 160}, 200, warm));
    source.entities.push_back(MapLightEntity({16, 0, 96}, 160));
    source.entities.push_back(MapLightEntity({128, -256, 200}, 280));
    source.entities.push_back(MapLightEntity({448, 256, 200}, 280));
    source.entities.push_back(MapLightEntity({128, 256, 200}, 250));
    source.entities.push_back(MapLightEntity({448, -256, 200}, 250));
    source.entities.push_back(MapLightEntity({288, 0, 64}, 260, "0.55 0.75 1"));
    source.entities.push_back(MapLightEntity(kBlueLampOrigin, kColouredLampLevel, kBlueLampColour));
    source.entities.push_back(MapLightEntity({560, 0, 96}, 160));
    source.entities.push_back(MapLightEntity({688, -160, 96}, 300, fire));
    source.entities.push_back(MapLightEntity({688, 160, 96}, 300, fire));
    source.entities.push_back(MapLightEntity({848, 0, 300}, 320, "1 0.95 0.85"));
    source.entities.push_back(MapLightEntity({1024, 0, 256}, 250));
    source.entities.push_back(MapLightEntity({864, -216, 160}, 220, warm));
    source.entities.push_back(MapLightEntity({1216, 0, 256}, 250, "0.7 1 0.7"));
    // Daylight over the meadow, a row of lights along each third of it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int x = kMeadowMins[0] + (kMeadowMaxs[0] - kMeadowMins[0]) * (2 * i + 1) / 6;
            const int y = kMeadowMins[1] + (kMeadowMaxs[1] - kMeadowMins[1]) * (2 * j + 1) / 6;
            source.entities.push_back(MapLightEntity({x, y, 240}, 420, "1 0.97 0.9"));
        }
    return source;
}
