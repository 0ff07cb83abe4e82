// The numbers of the map file: versions, lumps, record sizes, contents values, hull boxes and
// the limits that the map loader and the renderer hold a map to.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kMapVersionK1 = 29;
inline constexpr int kMapVersionHL = 30;

enum MapLump : int {
    kLumpEntities,
    kLumpPlanes,
    kLumpTextures,
    kLumpVertexes,
    kLumpVisibility,
    kLumpNodes,
    kLumpTexInfo,
    kLumpFaces,
    kLumpLighting,
    kLumpClipNodes,
    kLumpLeafs,
    kLumpMarkSurfaces,
    kLumpEdges,
    kLumpSurfEdges,
    kLumpModels,
    kMapLumpCount
};
inline constexpr int kMapHeaderSize = 4 + 8 * kMapLumpCount;

// Record sizes in the file, by lump (0 for the lumps that are not arrays of records).
inline constexpr std::array<int, kMapLumpCount> kMapRecordSize = {0, 20, 0,  12, 0, 24, 40, 20,
                                                                  0, 8,  28, 2,  4, 4,  64};

enum class MapContents : int { Empty = -1, Solid = -2, Water = -3, Slime = -4, Lava = -5, Sky = -6 };

// Texture info flag: no lightmap and no limit on the extents (sky and liquids).
inline constexpr int kTexInfoSpecial = 1;

// One lightmap texel covers 16 x 16 texture units; extents above 4080 are refused.
inline constexpr int kLightSampleSize = 16;
inline constexpr int kMaxLightExtent = 4080;
inline constexpr int kLightStyleCount = 4;
inline constexpr std::uint8_t kLightStyleNormal = 0;
inline constexpr std::uint8_t kLightStyleNone = 255;
inline constexpr int kAmbientCount = 4;
enum MapAmbient : int { kAmbientWater, kAmbientSky, kAmbientSlime, kAmbientLava };

inline constexpr int kMipLevels = 4;
inline constexpr int kTextureNameSize = 16;
inline constexpr int kMiptexHeaderSize = kTextureNameSize + 8 + 4 * kMipLevels;
inline constexpr int kPaletteColours = 256;

// The ".lit" file beside a version-29 map: magic, version, then RGB for each light byte.
inline constexpr char kLitMagic[4] = {'K', 'L', 'I', 'T'};
inline constexpr int kLitVersion = 1;
inline constexpr int kLitHeaderSize = 8;

// The boxes that collision traces against in hulls 1..3 (hull 0 is a point).
struct MapHullBox {
    std::array<int, 3> mins;
    std::array<int, 3> maxs;
};
inline constexpr int kMapHullCount = 4;
inline constexpr std::array<MapHullBox, kMapHullCount> kMapHullsK1 = {{
    {{0, 0, 0}, {0, 0, 0}},
    {{-16, -16, -24}, {16, 16, 32}},
    {{-32, -32, -24}, {32, 32, 64}},
    {{-16, -16, -24}, {16, 16, 32}},
}};
inline constexpr std::array<MapHullBox, kMapHullCount> kMapHullsHL = {{
    {{0, 0, 0}, {0, 0, 0}},
    {{-16, -16, -36}, {16, 16, 36}},
    {{-32, -32, -32}, {32, 32, 32}},
    {{-16, -16, -18}, {16, 16, 18}},
}};

// Limits of the record fields: int16 node children, leaf mark ranges and face references,
// uint16 vertex indices and node face ranges.
inline constexpr int kMaxMapNodes = 32767;
inline constexpr int kMaxMapLeafs = 32767;
inline constexpr int kMaxMapFaces = 32767;
inline constexpr int kMaxMapMarkSurfaces = 32767;
inline constexpr int kMaxMapTexInfo = 32767;
inline constexpr int kMaxMapPlanes = 32767;
inline constexpr int kMaxMapVertexes = 65535;
inline constexpr int kMaxMapCoordinate = 32767;
