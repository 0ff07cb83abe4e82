// Writes map files (version 29 with its ".lit" file, or version 30) from axis-aligned boxes.
//
// The world is solid except where a box opens it: a point is solid when it lies inside a
// solid box; else it takes the contents of the last liquid or sky box that holds it; else it is
// empty when it lies inside a room (a box of contents Empty); else it is solid. Faces are drawn
// where solid meets open space, and on the surfaces of liquids and sky. A brush entity's boxes
// are solid in the open air around them and become the submodel "*N" named by its "model" key.
//
// Entities whose classname starts with "light" light the map from their "origin": "light" is
// the level (default 300; 128 is full brightness), "_color" the colour ("r g b", 0..1 or 0..255).
#pragma once

#include "writers/bytes.h"
#include "writers/map_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using MapVec = std::array<int, 3>;
using MapPalette = std::array<std::uint8_t, 3 * kPaletteColours>;

struct MapBox {
    MapVec mins{};
    MapVec maxs{};
    MapContents contents = MapContents::Solid;
    std::string texture;  // sideways faces; for a liquid or sky box, its surface
    std::string floor;    // faces that look up (empty: `texture`)
    std::string ceiling;  // faces that look down (empty: `texture`)
};

struct MapEntity {
    std::vector<std::pair<std::string, std::string>> keys;  // written in this order
    std::vector<MapBox> brushes;                            // the world, or a brush entity's boxes
};

// An 8-bit texture; width and height are multiples of 16, pixels are palette indices.
struct MapTexture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct MapSource {
    std::vector<MapEntity> entities;  // entity 0 is "worldspawn": its brushes are the world
    std::vector<MapTexture> textures;
    int version = kMapVersionK1;
    // Version 30: false writes only the names and sizes, so the loader takes the textures from
    // the WAD3 files that the worldspawn "wad" key names (the caller gives that key, and can
    // write such a file with WadWriter(true) and Map_TextureRecord).
    bool embed_textures = true;
};

struct MapFiles {
    Bytes bsp;
    Bytes lit;  // the ".lit" file of a version-29 map; empty for version 30
};

// Builds the map. Throws std::runtime_error for a source that cannot be written (an unknown
// texture, a texture size not a multiple of 16, no open space, a count beyond the format).
MapFiles Map_Build(const MapSource& source, const MapPalette& palette);

// One texture record as the textures lump and WAD3 files hold it: name, size, four mip levels
// and, when `own_palette` is given, the 256-colour palette that version 30 carries.
Bytes Map_TextureRecord(const MapTexture& texture, const MapPalette* own_palette);
