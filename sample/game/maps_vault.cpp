// "ashvault": an arrival room with the way back, a corridor onto a landing, and stairs down into
// a sunken hall under a rainy sky, with a slime channel along its north side.
#include "game/maps_parts.h"

#include <string>

MapSource Sample_VaultMap() {
    MapEntity world;
    world.keys = {{"classname", "worldspawn"}, {"message", "The Ash Vault"}};
    std::vector<MapBox>& b = world.brushes;

    // The arrival room, with a lamp and an alcove holding the way back.
    b.push_back(MapRoom({0, -192, 0}, {384, 192, 192}, kTexBrick, kTexWood, kTexPlaster));
    b.push_back(MapBlock({-16, -24, 112}, {0, 24, 160}, kTexLamp));
    b.push_back(MapRoom({160, 192, 0}, {224, 240, 112}, kTexMetal, kTexMetal, kTexMetal));

    // The corridor, the landing and the stairs down into the hall.
    b.push_back(MapRoom({384, -48, 0}, {448, 48, 112}, kTexMetal, kTexMetal, kTexMetal));
    b.push_back(MapRoom({448, -320, -128}, {960, 320, 256}, kTexBrick, kTexFlagstone, kTexWood));
    b.push_back(MapBlock({448, -96, -128}, {576, 96, 0}, kTexBrick, kTexFlagstone));
    for (int step = 0; step < 7; ++step)
        b.push_back(MapBlock({576 + 32 * step, -96, -128}, {608 + 32 * step, 96, -16 - 16 * step}, kTexBrick,
                             kTexFlagstone));
    b.push_back(MapBlock({832, -224, -128}, {864, -192, 256}, kTexMetal));
    b.push_back(MapBlock({832, 96, -128}, {864, 128, 256}, kTexMetal));

    // The slime channel, the rainy sky, and a signal panel in the east wall.
    b.push_back(MapRoom({640, 160, -192}, {960, 320, -128}, kTexMetal, kTexMetal, kTexMetal));
    b.push_back(MapVolume({640, 160, -192}, {960, 320, -144}, MapContents::Slime, kTexSlime));
    b.push_back(MapVolume({576, -256, 256}, {896, 256, 320}, MapContents::Sky, kTexSkyStorm));
    b.push_back(MapBlock({960, -32, -64}, {976, 32, 0}, kTexSignal));

    MapSource source;
    source.entities.push_back(std::move(world));
    source.entities.push_back(MapPointEntity("info_player_start", {64, 0, 24}, {{"angle", "0"}}));
    source.entities.push_back(MapPointEntity("info_intermission", {600, -280, 200}, {{"angles", "30 45 0"}}));
    source.entities.push_back(MapBrushEntity(
        "exit_gate", {MapBlock({168, 208, 0}, {216, 236, 104}, kTexTrigger)}, {{"map", kStartMapName}}));
    source.entities.push_back(MapPointEntity("pickup_medkit", {900, -280, -120}));
    source.entities.push_back(MapPointEntity("critter_ashcrawler", {880, 0, -104}, {{"angle", "180"}}));

    const std::string warm = "1 0.85 0.6", slime = "0.6 1 0.4";
    source.entities.push_back(MapLightEntity({96, -96, 150}, 280, warm));
    source.entities.push_back(MapLightEntity({96, 96, 150}, 280, warm));
    source.entities.push_back(MapLightEntity({320, 0, 150}, 260, warm));
    source.entities.push_back(MapLightEntity({16, 0, 136}, 180));
    source.entities.push_back(MapLightEntity({192, 216, 80}, 160, "0.8 0.6 1"));
    source.entities.push_back(MapLightEntity({416, 0, 96}, 160));
    source.entities.push_back(MapLightEntity({512, 0, 128}, 260));
    source.entities.push_back(MapLightEntity({704, -200, 64}, 300));
    source.entities.push_back(MapLightEntity({900, -200, 64}, 280));
    source.entities.push_back(MapLightEntity({704, 220, -40}, 260, slime));
    source.entities.push_back(MapLightEntity({900, 220, -40}, 260, slime));
    source.entities.push_back(MapLightEntity({700, 0, 200}, 300, "0.8 0.85 1"));
    source.entities.push_back(MapLightEntity({930, 0, -32}, 200));
    return source;
}
