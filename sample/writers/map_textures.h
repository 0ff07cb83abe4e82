// The textures lump, and the texture names that the loader gives meaning to.
#pragma once

#include "writers/map.h"

#include <string_view>
#include <vector>

// "sky...": drawn as sky, 256 x 128 in two halves. "*..." (or "!..."): a warped liquid.
bool MapTexture_IsSky(std::string_view name);
bool MapTexture_IsLiquid(std::string_view name);
// Sky and liquids carry no lightmap.
inline bool MapTexture_IsWarped(std::string_view name) {
    return MapTexture_IsSky(name) || MapTexture_IsLiquid(name);
}

// Throws unless the name fits, the size is a whole number of 16s and the pixels fill it.
void MapTexture_Check(const MapTexture& texture);

// The lump: a count, offsets from its start, then the records (4-byte aligned). With
// `embed` false the records hold only name and size (the loader then looks in WAD3 files).
Bytes MapTexture_Lump(const std::vector<MapTexture>& textures, const MapPalette* own_palette, bool embed);
