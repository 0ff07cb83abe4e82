// The map writer: its files hold whole records with indexes in range, its hulls say solid
// where the boxes (grown by the player's box) are, and its lightmaps follow the lights. Then
// the sample's maps: playable, lit in colour, and the start map's terrain over its meadow.
#include "assets/model.h"
#include "assets/terrain.h"
#include "core/strings.h"
#include "game/maps_parts.h"
#include "game/terrain.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "writers/map.h"
#include "writers/map_light.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A plain reading of a map file, as the loader reads it, for checking what the writer wrote.
class MapView {
public:
    // Reads the version and then one offset and length pair of 8 bytes per lump, starting at byte
    // 4. Reads go through at(), so a file that is too short throws instead of giving stray values.
    explicit MapView(Bytes file) : file_(std::move(file)) {
        version = I32(0);
        for (int i = 0; i < kMapLumpCount; ++i) lumps[i] = {I32(4 + 8 * i), I32(8 + 8 * i)};
    }

    // Puts the value together from bytes, lowest first, so the result depends neither on the
    // machine's byte order nor on alignment. The shifts are done unsigned, as the top byte may
    // reach the sign bit.
    std::int32_t I32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(file_.at(at + i)) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    std::int16_t I16(std::size_t at) const {
        return static_cast<std::int16_t>(file_.at(at) | (file_.at(at + 1) << 8));
    }
    // Goes through the signed read and back without loss: bytes FF FF give -1 from I16 and 65535
    // here. Fields that hold plain indexes use this one to reach beyond 32767.
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(I16(at)); }
    float F32(std::size_t at) const {
        const std::uint32_t bits = static_cast<std::uint32_t>(I32(at));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::uint8_t U8(std::size_t at) const { return file_.at(at); }

    // Valid for lumps with a fixed record size. Some entries of kMapRecordSize can be 0, which
    // ExpectWellFormed tests for, and for those this would divide by zero.
    int Count(int lump) const { return lumps[lump].second / kMapRecordSize[lump]; }
    // The byte offset of record i of a lump.
    std::size_t At(int lump, int i, int field = 0) const {
        return static_cast<std::size_t>(lumps[lump].first) +
               static_cast<std::size_t>(i) * kMapRecordSize[lump] + field;
    }
    std::size_t size() const { return file_.size(); }

    // Node fields.
    int NodePlane(int n) const { return I32(At(kLumpNodes, n)); }
    // A child of 0 or more is another node; a negative one names a leaf as -1 - child, so -1 is
    // leaf 0 and -4 is leaf 3.
    int NodeChild(int n, int side) const { return I16(At(kLumpNodes, n, 4 + 2 * side)); }
    int NodeFirstFace(int n) const { return U16(At(kLumpNodes, n, 20)); }
    int NodeFaceCount(int n) const { return U16(At(kLumpNodes, n, 22)); }
    // Leaf fields.
    int LeafContents(int l) const { return I32(At(kLumpLeafs, l)); }
    // A negative offset means that the leaf has no visibility row.
    int LeafVisOffset(int l) const { return I32(At(kLumpLeafs, l, 4)); }
    int LeafFirstMark(int l) const { return I16(At(kLumpLeafs, l, 20)); }
    int LeafMarkCount(int l) const { return I16(At(kLumpLeafs, l, 22)); }
    // Plane fields.
    int PlaneType(int p) const { return I32(At(kLumpPlanes, p, 16)); }
    float PlaneDist(int p) const { return F32(At(kLumpPlanes, p, 12)); }
    float PlaneNormal(int p, int a) const { return F32(At(kLumpPlanes, p, 4 * a)); }
    // Face fields.
    int FacePlane(int f) const { return I16(At(kLumpFaces, f)); }
    int FaceSide(int f) const { return I16(At(kLumpFaces, f, 2)); }
    int FaceFirstEdge(int f) const { return I32(At(kLumpFaces, f, 4)); }
    int FaceEdgeCount(int f) const { return I16(At(kLumpFaces, f, 8)); }
    int FaceTexInfo(int f) const { return I16(At(kLumpFaces, f, 10)); }
    int FaceStyle(int f, int k) const { return U8(At(kLumpFaces, f, 12 + k)); }
    int FaceLightOffset(int f) const { return I32(At(kLumpFaces, f, 16)); }
    // Submodel fields.
    float ModelBound(int m, int k) const { return F32(At(kLumpModels, m, 4 * k)); }
    // The head nodes start at byte 36 and take 4 bytes per hull. Hull 0's head is an index into
    // the nodes, the heads of the other hulls are indexes into the clip nodes.
    int ModelHead(int m, int hull) const { return I32(At(kLumpModels, m, 36 + 4 * hull)); }
    int ModelVisLeafs(int m) const { return I32(At(kLumpModels, m, 52)); }
    int ModelFirstFace(int m) const { return I32(At(kLumpModels, m, 56)); }
    int ModelFaceCount(int m) const { return I32(At(kLumpModels, m, 60)); }

    std::array<float, 3> Vertex(int v) const {
        return {F32(At(kLumpVertexes, v)), F32(At(kLumpVertexes, v, 4)), F32(At(kLumpVertexes, v, 8))};
    }
    // The face's vertexes in edge order, as the loader walks them.
    std::vector<std::array<float, 3>> FacePoints(int f) const {
        std::vector<std::array<float, 3>> out;
        for (int k = 0; k < FaceEdgeCount(f); ++k) {
            // The sign gives the direction in which the face walks an edge: 5 yields the first
            // vertex of edge 5, and -5 its second. Two faces can share an edge this way. Each step
            // adds just the starting vertex, as the next edge supplies the end.
            const int e = I32(At(kLumpSurfEdges, FaceFirstEdge(f) + k));
            out.push_back(Vertex(e >= 0 ? U16(At(kLumpEdges, e)) : U16(At(kLumpEdges, -e, 2))));
        }
        return out;
    }
    // Axis k is four floats: a direction and an offset. The dot product of a point with the
    // direction, plus the offset, is its texture coordinate.
    std::array<float, 4> TexAxis(int texinfo, int k) const {
        const std::size_t at = At(kLumpTexInfo, texinfo, 16 * k);
        return {F32(at), F32(at + 4), F32(at + 8), F32(at + 12)};
    }
    int TexInfoTexture(int t) const { return I32(At(kLumpTexInfo, t, 32)); }
    int TexInfoFlags(int t) const { return I32(At(kLumpTexInfo, t, 36)); }
    std::string TextureName(int t) const {
        const std::size_t lump = static_cast<std::size_t>(lumps[kLumpTextures].first);
        // The lump opens with a count and a table of offsets, which are measured from the start of
        // the lump and not of the file.
        const std::size_t at = lump + static_cast<std::size_t>(I32(lump + 4 + 4 * t));
        std::string name(reinterpret_cast<const char*>(&file_.at(at)), kTextureNameSize);
        return name.substr(0, name.find('\0'));
    }
    std::string Entities() const {
        // The length is taken from the lump, so the text returned includes a closing zero byte if
        // the file has one.
        return std::string(reinterpret_cast<const char*>(&file_.at(lumps[kLumpEntities].first)),
                           static_cast<std::size_t>(lumps[kLumpEntities].second));
    }

    // Texture mins and extents by the loader's rule.
    void Extents(int f, std::array<int, 2>& mins, std::array<int, 2>& extents) const {
        // Finds the range of the face's texture coordinates and widens it outwards to whole steps
        // of 16. Coordinates from 5 to 70 give steps 0 to 5, hence a minimum of 0 and an extent of
        // 80. The light samples are counted from these numbers, so a different rounding would
        // shift the whole lightmap.
        for (int k = 0; k < 2; ++k) {
            const std::array<float, 4> axis = TexAxis(FaceTexInfo(f), k);
            double lo = 999999, hi = -99999;
            for (const auto& p : FacePoints(f)) {
                const double v = p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2] + axis[3];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            const int bmin = static_cast<int>(std::floor(lo / 16)),
                      bmax = static_cast<int>(std::ceil(hi / 16));
            mins[k] = bmin * 16;
            extents[k] = (bmax - bmin) * 16;
        }
    }

    // The contents at a point in a hull: hull 0 walks the nodes to a leaf, the others the clip nodes.
    int Contents(int model, int hull, const std::array<double, 3>& p) const {
        // Both walks go down one child per plane until the number turns negative. In hull 0 that
        // number names a leaf, whose contents are looked up; in the clip hulls it is the contents
        // value itself. The loops end because children come later than their parents, which
        // ExpectWellFormed checks.
        int node = ModelHead(model, hull);
        if (hull == 0) {
            while (node >= 0) node = NodeChild(node, Side(NodePlane(node), p));
            return LeafContents(-1 - node);
        }
        while (node >= 0) {
            const std::size_t at = At(kLumpClipNodes, node);
            // A clip node is a 4 byte plane index followed by two 2 byte children, so side 1 is
            // found at byte 6.
            node = I16(at + 4 + 2 * Side(I32(at), p));
        }
        return node;
    }

    int version = 0;
    std::array<std::pair<int, int>, kMapLumpCount> lumps{};

private:
    int Side(int plane, const std::array<double, 3>& p) const {
        // Distance along the plane's normal, where below zero means the back, side 1. A point
        // exactly on the plane counts as front, so the tests keep their points a little off the
        // surfaces.
        double d = -PlaneDist(plane);
        for (int a = 0; a < 3; ++a) d += PlaneNormal(plane, a) * p[a];
        return d < 0 ? 1 : 0;
    }
    Bytes file_;
};

// The writer's contents values are the engine's.
static_assert(static_cast<int>(MapContents::Empty) == CONTENTS_EMPTY);
static_assert(static_cast<int>(MapContents::Solid) == CONTENTS_SOLID);
static_assert(static_cast<int>(MapContents::Water) == CONTENTS_WATER);
static_assert(static_cast<int>(MapContents::Slime) == CONTENTS_SLIME);
static_assert(static_cast<int>(MapContents::Lava) == CONTENTS_LAVA);
static_assert(static_cast<int>(MapContents::Sky) == CONTENTS_SKY);

// Plain integers, since contents come out of the file as numbers and are compared with these.
constexpr int kEmpty = static_cast<int>(MapContents::Empty);
constexpr int kSolid = static_cast<int>(MapContents::Solid);
constexpr int kWater = static_cast<int>(MapContents::Water);
constexpr int kSky = static_cast<int>(MapContents::Sky);

// Entry i is the grey (i, i, i), so a texture's index is also its brightness and no texture adds a
// tint to the light.
MapPalette GreyPalette() {
    MapPalette palette{};
    for (int i = 0; i < kPaletteColours; ++i)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    return palette;
}

MapTexture Flat(const std::string& name, int width, int height, std::uint8_t index) {
    return {name, width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index)};
}

// A room 512 x 512 x 192 with a pillar, a pool of water on the floor, a patch of sky in the
// ceiling, a red light, and a door (submodel 1) in one corner.
MapSource Fixture(int version) {
    MapSource source;
    source.version = version;
    source.textures = {Flat("wall", 64, 64, 100), Flat("floor", 64, 64, 80), Flat("*water", 64, 64, 40),
                       Flat("sky", 256, 128, 200), Flat("door", 32, 64, 120)};
    MapEntity world;
    world.keys = {{"classname", "worldspawn"}, {"message", "Fixture"}};
    // The first box is the open room and the others lie inside it. Where they overlap, the tests
    // expect the later box to win: (96, 0, 64) is solid although the room covers it.
    world.brushes = {
        {{-256, -256, 0}, {256, 256, 192}, MapContents::Empty, "wall", "floor", "wall"},
        {{64, -32, 0}, {128, 32, 128}, MapContents::Solid, "wall", "", ""},
        {{-192, -192, 0}, {-64, -64, 32}, MapContents::Water, "*water", "", ""},
        {{-64, -64, 160}, {64, 64, 192}, MapContents::Sky, "sky", "", ""},
    };
    MapEntity light;
    // The green and blue parts are a quarter of the red, which the lightmap test relies on to
    // recognise the light by its colour.
    light.keys = {{"classname", "light"}, {"origin", "0 0 100"}, {"light", "400"}, {"_color", "1 0.25 0.25"}};
    MapEntity door;
    door.keys = {{"classname", "door"}};
    // The door stands against the wall at y = 256 and fills y from 200. As a second entity with
    // brushes it becomes a submodel with hulls of its own.
    door.brushes = {{{-16, 200, 0}, {16, 256, 96}, MapContents::Solid, "door", "", ""}};
    source.entities = {world, light, door};
    return source;
}

// Every count, offset and index of the file, as the loader and the renderer depend on them.
void ExpectWellFormed(const MapView& map, const Bytes& lit) {
    // The lump ranges come first because all later reads start from them. A failed ASSERT leaves
    // just this function, so the calling test carries on after it.
    for (int i = 0; i < kMapLumpCount; ++i) {
        const auto [offset, length] = map.lumps[i];
        ASSERT_GE(offset, kMapHeaderSize) << "lump " << i;
        ASSERT_GE(length, 0) << "lump " << i;
        ASSERT_LE(static_cast<std::size_t>(offset) + length, map.size()) << "lump " << i;
        if (kMapRecordSize[i]) {
            EXPECT_EQ(length % kMapRecordSize[i], 0) << "lump " << i;
        }
    }
    const int planes = map.Count(kLumpPlanes), faces = map.Count(kLumpFaces), nodes = map.Count(kLumpNodes);
    const int leafs = map.Count(kLumpLeafs), clips = map.Count(kLumpClipNodes),
              texinfos = map.Count(kLumpTexInfo);
    const int edges = map.Count(kLumpEdges), surfedges = map.Count(kLumpSurfEdges);
    const int marks = map.Count(kLumpMarkSurfaces), models = map.Count(kLumpModels);
    const int vertexes = map.Count(kLumpVertexes);
    const bool hl = map.version == kMapVersionHL;
    const int light_size = map.lumps[kLumpLighting].second;

    // Textures: a count, offsets inside the lump, sizes in whole 16s.
    const std::size_t tex_lump = static_cast<std::size_t>(map.lumps[kLumpTextures].first);
    const int textures = map.I32(tex_lump);
    for (int t = 0; t < textures; ++t) {
        const int offset = map.I32(tex_lump + 4 + 4 * t);
        // The texture data cannot begin before the table ends: with 5 textures the table takes 4 +
        // 20 bytes, so 24 is the lowest offset allowed.
        ASSERT_GE(offset, 4 + 4 * textures);
        const std::size_t at = tex_lump + offset;
        const int width = map.I32(at + 16), height = map.I32(at + 20);
        EXPECT_TRUE(width > 0 && width % 16 == 0 && height > 0 && height % 16 == 0) << map.TextureName(t);
        if (map.I32(at + 24) == 0) {  // no pixels: the loader looks the name up in the WAD3 files
            EXPECT_TRUE(hl);
            EXPECT_LE(static_cast<int>(at - tex_lump) + kMiptexHeaderSize, map.lumps[kLumpTextures].second);
            continue;
        }
        const int n = width * height;
        // The four sizes of a texture hold n, n/4, n/16 and n/64 pixels, together 85n/64. For 64 x
        // 64 that is 4096 + 1024 + 256 + 64 = 5440. Sides in whole 16s make the division exact.
        int expected_end = map.I32(at + 24) + n * 85 / 64;
        if (hl) {
            // In this version the pixels are followed by the texture's own palette: a 2 byte
            // colour count and then 3 bytes per colour.
            EXPECT_EQ(map.U16(at + expected_end), kPaletteColours);
            expected_end += 2 + 3 * kPaletteColours;
        }
        EXPECT_LE(static_cast<int>(at - tex_lump) + expected_end, map.lumps[kLumpTextures].second);
    }
    for (int t = 0; t < texinfos; ++t) EXPECT_LT(map.TexInfoTexture(t), textures);

    for (int e = 0; e < surfedges; ++e) {
        // Edge 0 cannot be used, because its number has no negative form and FacePoints could not
        // tell its two directions apart.
        const int edge = map.I32(map.At(kLumpSurfEdges, e));
        EXPECT_TRUE(edge != 0 && std::abs(edge) < edges) << "surface edge " << e;
    }
    for (int e = 0; e < edges; ++e) {
        EXPECT_LT(map.U16(map.At(kLumpEdges, e)), vertexes);
        EXPECT_LT(map.U16(map.At(kLumpEdges, e, 2)), vertexes);
    }
    for (int f = 0; f < faces; ++f) {
        ASSERT_LT(map.FacePlane(f), planes);
        ASSERT_LT(map.FaceTexInfo(f), texinfos);
        ASSERT_GE(map.FaceEdgeCount(f), 3);
        ASSERT_LE(map.FaceFirstEdge(f) + map.FaceEdgeCount(f), surfedges);
        const bool special = map.TexInfoFlags(map.FaceTexInfo(f)) & kTexInfoSpecial;
        std::array<int, 2> mins, extents;
        map.Extents(f, mins, extents);
        // Surfaces with the special flag are exempt from the size limit, which holds for the
        // lightmapped ones.
        if (!special) {
            EXPECT_TRUE(extents[0] <= kMaxLightExtent && extents[1] <= kMaxLightExtent) << "face " << f;
        }
        if (map.FaceLightOffset(f) >= 0) {
            // Samples sit every 16 units with one at both ends, so an extent of 64 x 32 has 5 x 3
            // = 15 of them. That is 15 bytes as grey and 45 where the map itself stores colour.
            const int texels = (extents[0] / 16 + 1) * (extents[1] / 16 + 1);
            EXPECT_LE(map.FaceLightOffset(f) + (hl ? 3 : 1) * texels, light_size) << "face " << f;
            EXPECT_EQ(map.FaceStyle(f, 0), kLightStyleNormal);
        }
    }
    // Nodes and clip nodes list only later nodes as children, so that each model's hulls run
    // from its head node to the end of the array.
    for (int n = 0; n < nodes; ++n) {
        EXPECT_LT(map.NodePlane(n), planes);
        for (int side = 0; side < 2; ++side) {
            // Children after their parent also rule out loops, so that a walk such as
            // MapView::Contents always comes to an end.
            const int child = map.NodeChild(n, side);
            if (child >= 0) {
                EXPECT_TRUE(child > n && child < nodes) << "node " << n;
            } else {
                EXPECT_LT(-1 - child, leafs) << "node " << n;
            }
        }
        EXPECT_LE(map.NodeFirstFace(n) + map.NodeFaceCount(n), faces);
    }
    for (int c = 0; c < clips; ++c) {
        EXPECT_LT(map.I32(map.At(kLumpClipNodes, c)), planes);
        for (int side = 0; side < 2; ++side) {
            const int child = map.I16(map.At(kLumpClipNodes, c, 4 + 2 * side));
            // Clip hulls know open and solid and nothing else; water and sky exist in hull 0
            // alone, through its leafs.
            EXPECT_TRUE((child > c && child < clips) || child == kEmpty || child == kSolid)
                << "clip node " << c;
        }
    }
    for (int m = 0; m < marks; ++m) {
        const int face = map.I16(map.At(kLumpMarkSurfaces, m));
        EXPECT_TRUE(face >= 0 && face < faces);
    }
    // Leaf 0 is the solid leaf. It is left out of the visible leafs, hence the limit of leafs - 1
    // below, and visible leaf v is leaf v + 1 of the lump.
    EXPECT_EQ(map.LeafContents(0), kSolid);
    const int visleafs = map.ModelVisLeafs(0);
    EXPECT_LE(visleafs, leafs - 1);
    for (int l = 0; l < leafs; ++l) {
        EXPECT_LE(map.LeafFirstMark(l) + map.LeafMarkCount(l), marks);
        EXPECT_GE(map.LeafFirstMark(l), 0);
        const int visofs = map.LeafVisOffset(l);
        if (visofs < 0) continue;
        // The row decodes to a bit for every visible leaf.
        std::vector<std::uint8_t> row;
        std::size_t at = static_cast<std::size_t>(map.lumps[kLumpVisibility].first + visofs);
        const std::size_t end =
            static_cast<std::size_t>(map.lumps[kLumpVisibility].first + map.lumps[kLumpVisibility].second);
        // Rows are packed: a byte other than zero stands for itself, and a zero is followed by the
        // number of zero bytes it replaces. With 10 visible leafs the row needs (10 + 7) / 8 = 2
        // bytes, and FF 03 sets all ten bits. Both reads check the lump's end first, so a broken
        // row stops the check.
        while (row.size() < static_cast<std::size_t>((visleafs + 7) / 8)) {
            ASSERT_LT(at, end);
            const std::uint8_t b = map.U8(at++);
            if (b) {
                row.push_back(b);
            } else {
                ASSERT_LT(at, end);
                row.insert(row.end(), map.U8(at++), 0);
            }
        }
        // The writer is expected to mark the visible leafs as seen from everywhere, so a single
        // cleared bit fails.
        for (int v = 0; v < visleafs; ++v)
            EXPECT_TRUE(row[v >> 3] & (1 << (v & 7))) << "leaf " << l << " sees " << v + 1;
    }
    for (int m = 0; m < models; ++m) {
        const int hulls = hl ? 4 : 3;
        EXPECT_TRUE(map.ModelHead(m, 0) >= 0 && map.ModelHead(m, 0) < nodes);
        for (int h = 1; h < hulls; ++h) EXPECT_TRUE(map.ModelHead(m, h) >= 0 && map.ModelHead(m, h) < clips);
        EXPECT_LE(map.ModelFirstFace(m) + map.ModelFaceCount(m), faces);
        // Smaller minimums than maximums on all three axes mean that no model is empty or flat.
        for (int a = 0; a < 3; ++a) EXPECT_LT(map.ModelBound(m, a), map.ModelBound(m, 3 + a));
    }
    // Every face of the world looks into open space, and an opaque one has solid behind it.
    for (int f = map.ModelFirstFace(0); f < map.ModelFirstFace(0) + map.ModelFaceCount(0); ++f) {
        const auto points = map.FacePoints(f);
        // Takes the average of the face's vertexes and probes half a unit to either side of it,
        // which is clear of the plane itself but still close to the surface.
        std::array<double, 3> centre{};
        for (const auto& p : points)
            for (int a = 0; a < 3; ++a) centre[a] += p[a] / points.size();
        const int plane = map.FacePlane(f);
        // A face on side 1 looks against its plane's normal, so the step has to be turned round
        // for it.
        const double facing = map.FaceSide(f) ? -1 : 1;
        std::array<double, 3> front = centre, behind = centre;
        for (int a = 0; a < 3; ++a) {
            front[a] += facing * map.PlaneNormal(plane, a) * 0.5;
            behind[a] -= facing * map.PlaneNormal(plane, a) * 0.5;
        }
        EXPECT_NE(map.Contents(0, 0, front), kSolid) << "face " << f;
        // Special surfaces are left out here, since what lies behind one need not be solid: the
        // pool's surface has water under it.
        if (!(map.TexInfoFlags(map.FaceTexInfo(f)) & kTexInfoSpecial)) {
            EXPECT_EQ(map.Contents(0, 0, behind), kSolid) << "face " << f;
        }
    }
    if (hl) {
        // Version 30 keeps three bytes per sample in the map's own lighting lump, so a separate
        // colour file would have nothing to add.
        EXPECT_TRUE(lit.empty());
    } else {
        // The colour file runs parallel to the grey lump: a header and then three bytes for each
        // grey byte, which lets one face offset serve both.
        ASSERT_EQ(lit.size(), kLitHeaderSize + 3 * static_cast<std::size_t>(light_size));
        EXPECT_EQ(std::memcmp(lit.data(), kLitMagic, 4), 0);
        EXPECT_EQ(lit[4], kLitVersion);
    }
    const std::string entities = map.Entities();
    // An ASSERT, because back() on an empty string is undefined.
    ASSERT_FALSE(entities.empty());
    EXPECT_EQ(entities.back(), '\0');
}

TEST(MapWriter, LumpsAreWholeAndIndexesInRange) {
    struct Variant {
        int version;
        bool embed_textures;
    };
    for (const Variant variant :
         {Variant{kMapVersionK1, true}, Variant{kMapVersionHL, true}, Variant{kMapVersionHL, false}}) {
        const int version = variant.version;
        SCOPED_TRACE(testing::Message()
                     << "version " << version << (variant.embed_textures ? "" : ", textures in WAD3"));
        MapSource source = Fixture(version);
        // Without embedded textures the texture records carry names and sizes but no pixels, the
        // case that ExpectWellFormed accepts for version 30.
        source.embed_textures = variant.embed_textures;
        const MapFiles files = Map_Build(source, GreyPalette());
        const MapView map(files.bsp);
        EXPECT_EQ(map.version, version);
        ExpectWellFormed(map, files.lit);
        // The world and the door. The light has no brushes and so makes no model, and the door is
        // tied to its own by the key checked below.
        EXPECT_EQ(map.Count(kLumpModels), 2);
        EXPECT_NE(map.Entities().find("\"model\" \"*1\""), std::string::npos);
    }
}

TEST(MapWriter, Hull0SaysWhatIsAtAPoint) {
    const MapView map(Map_Build(Fixture(kMapVersionK1), GreyPalette()).bsp);
    struct Case {
        int model;
        std::array<double, 3> point;
        int contents;
    };
    // The points lie about one unit to either side of the box faces, so a plane that is misplaced
    // or turned round changes an answer.
    const Case cases[] = {
        {0, {96, 0, 64}, kSolid},                                  // inside the pillar
        {0, {129, 0, 64}, kEmpty},                                 // just beside it
        {0, {63, 0, 64}, kEmpty},                                  // just before it
        {0, {96, 0, 129}, kEmpty},                                 // just above it
        {0, {0, 0, 1}, kEmpty},                                    // on the floor
        {0, {0, 0, -1}, kSolid},                                   // under the floor
        {0, {0, 257, 50}, kSolid},                                 // beyond a wall
        {0, {-128, -128, 16}, kWater},                             // in the pool
        {0, {-128, -128, 33}, kEmpty},                             // above the pool
        {0, {0, 0, 170}, kSky},        {0, {0, 0, 5000}, kSolid},  // far outside
        {1, {0, 228, 48}, kSolid},                                 // inside the door
        {1, {0, 190, 48}, kEmpty},                                 // in front of it
        {1, {0, 0, 64}, kEmpty},                                   // the door's own space holds nothing else
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.Contents(c.model, 0, c.point), c.contents)
            << "model " << c.model << " at " << c.point[0] << " " << c.point[1] << " " << c.point[2];
}

TEST(MapWriter, ClipHullsGrowTheSolidByTheHullBox) {
    struct Case {
        int version, model, hull;
        std::array<double, 3> point;
        int contents;
    };
    // The limits are the box faces moved by half the hull's width. The pillar begins at x = 64, so
    // with 16 to a side the origin is stopped at 48: 47 is open and 49 solid. The wall at 256
    // gives 240 for hull 1 and 224 for hull 2, and the door at y = 200 gives 184.
    const Case cases[] = {
        // Standing on the floor: the feet 24 below the origin in version 29, 36 in version 30.
        {29, 0, 1, {0, 0, 24.5}, kEmpty},    {29, 0, 1, {0, 0, 23.5}, kSolid},
        {29, 0, 1, {47, 0, 64}, kEmpty},  // the box's side 1 unit short of the pillar
        {29, 0, 1, {49, 0, 64}, kSolid},  // and 1 unit into it
        {29, 0, 1, {239, -200, 64}, kEmpty}, {29, 0, 1, {241, -200, 64}, kSolid},
        {29, 0, 1, {96, 0, 152.5}, kEmpty},  // above the pillar, head under the ceiling
        {29, 0, 1, {0, 0, -100}, kSolid},    {29, 0, 2, {223, -200, 64}, kEmpty},
        {29, 0, 2, {225, -200, 64}, kSolid}, {29, 0, 3, {241, -200, 64}, kSolid},  // hull 3 shares hull 1
        {29, 1, 1, {0, 183, 48}, kEmpty},                                          // in front of the door
        {29, 1, 1, {0, 185, 48}, kSolid},    {30, 0, 1, {0, 0, 36.5}, kEmpty},
        {30, 0, 1, {0, 0, 35.5}, kSolid},    {30, 0, 2, {0, 0, 32.5}, kEmpty},
        {30, 0, 2, {0, 0, 31.5}, kSolid},    {30, 0, 3, {0, 0, 18.5}, kEmpty},
        {30, 0, 3, {0, 0, 17.5}, kSolid},    {30, 1, 3, {0, 183, 48}, kEmpty},
        {30, 1, 3, {0, 185, 48}, kSolid},
    };
    // Both maps come from the same fixture, so a difference in the answers comes from the hull
    // sizes of the version.
    const MapView k1(Map_Build(Fixture(kMapVersionK1), GreyPalette()).bsp);
    const MapView hl(Map_Build(Fixture(kMapVersionHL), GreyPalette()).bsp);
    for (const Case& c : cases)
        EXPECT_EQ((c.version == kMapVersionK1 ? k1 : hl).Contents(c.model, c.hull, c.point), c.contents)
            << "version " << c.version << " model " << c.model << " hull " << c.hull << " at " << c.point[0]
            << " " << c.point[1] << " " << c.point[2];
}

// The light sample of the floor at (x, y): grey from the map, RGB from the ".lit" file.
struct FloorSample {
    // Stays at -1 when no face was found, a value that no stored sample can have.
    int grey = -1;
    std::array<int, 3> rgb{};
};
FloorSample SampleFloor(const MapView& map, const Bytes& lit, double x, double y) {
    // Looks through the world's faces for a lit floor under (x, y) and converts the point to a
    // sample number. Counting starts at face 0, so the world's faces must be the first in the
    // lump.
    for (int f = 0; f < map.ModelFaceCount(0); ++f) {
        const int plane = map.FacePlane(f);
        // Keeps the faces that lie on the plane z = 0 and look upwards; a floor at another height
        // is not found.
        if (map.PlaneType(plane) != 2 || map.PlaneDist(plane) != 0 || map.FaceSide(f) != 0) continue;
        const auto points = map.FacePoints(f);
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& p : points) {
            x0 = std::min<double>(x0, p[0]);
            x1 = std::max<double>(x1, p[0]);
            y0 = std::min<double>(y0, p[1]);
            y1 = std::max<double>(y1, p[1]);
        }
        // Compares with the face's bounding rectangle, which is exact for rectangular faces along
        // the axes.
        if (x < x0 || x > x1 || y < y0 || y > y1 || map.FaceLightOffset(f) < 0) continue;
        std::array<int, 2> mins, extents;
        map.Extents(f, mins, extents);
        const std::array<float, 4> s = map.TexAxis(map.FaceTexInfo(f), 0),
                                   t = map.TexAxis(map.FaceTexInfo(f), 1);
        // Turns the point into texture coordinates and then into the nearest sample, 16 units
        // apart. The z part of the axis is left out because z is 0 on this floor. A point 37 units
        // past the minimum gives 37 / 16 = 2.3, so sample 2.
        const int i = static_cast<int>(std::lround((x * s[0] + y * s[1] + s[3] - mins[0]) / 16));
        const int j = static_cast<int>(std::lround((x * t[0] + y * t[1] + t[3] - mins[1]) / 16));
        // Rows are stored one after another. With an extent of 64 a row has 5 samples, so i = 2 in
        // row j = 1 is sample 7 after the face's offset.
        const int texel = map.FaceLightOffset(f) + j * (extents[0] / 16 + 1) + i;
        FloorSample out;
        out.grey = map.U8(static_cast<std::size_t>(map.lumps[kLumpLighting].first + texel));
        // The same sample number serves the colour file, times three and past its header.
        for (int c = 0; c < 3; ++c)
            out.rgb[c] = lit.at(kLitHeaderSize + 3 * static_cast<std::size_t>(texel) + c);
        return out;
    }
    ADD_FAILURE() << "no lit floor face at " << x << " " << y;
    return {};
}

TEST(MapWriter, LightmapsFollowTheLights) {
    const MapFiles files = Map_Build(Fixture(kMapVersionK1), GreyPalette());
    const MapView map(files.bsp);
    const FloorSample under = SampleFloor(map, files.lit, 0, 0);
    const FloorSample near = SampleFloor(map, files.lit, 0, -96);
    const FloorSample far = SampleFloor(map, files.lit, -224, 224);
    // The light hangs at (0, 0, 100), so the three points are about 100, 139 and 332 units from
    // it, and the brightness must fall in that order.
    EXPECT_GT(under.grey, near.grey);
    EXPECT_GT(near.grey, far.grey);
    EXPECT_GT(under.rgb[0], 2 * under.rgb[2]);  // the light is red
    // Behind the pillar, seen from the light, the floor is in shadow; as far the other way it is lit.
    const FloorSample shadow = SampleFloor(map, files.lit, 176, 0);
    const FloorSample open = SampleFloor(map, files.lit, 0, 176);
    // The line from the light to (176, 0, 0) meets the pillar at x = 64 at a height of about 64,
    // well below its top at 128. With the only light blocked, exactly the least light of the map
    // remains.
    EXPECT_EQ(shadow.grey, kMapMinLight);
    EXPECT_GT(open.grey, shadow.grey + 20);
}

// The entity blocks of a map's entity text, as key-value maps.
std::vector<std::map<std::string, std::string>> ParseEntities(const std::string& text) {
    std::vector<std::map<std::string, std::string>> out;
    std::size_t at = 0;
    // Reads the next quoted string and moves the shared position past its closing quote, so two
    // calls in a row give a key and its value.
    auto quoted = [&](std::string& value) {
        const std::size_t open = text.find('"', at);
        const std::size_t close = text.find('"', open + 1);
        value = text.substr(open + 1, close - open - 1);
        at = close + 1;
    };
    while ((at = text.find('{', at)) != std::string::npos) {
        const std::size_t end = text.find('}', at);
        std::map<std::string, std::string> entity;
        // Goes on while the next quote lies before the closing brace. When no quote is left, find
        // returns npos, the largest value, and the loop ends as well. A brace inside a value would
        // end the block early.
        while (text.find('"', at) < end) {
            std::string key, value;
            quoted(key);
            quoted(value);
            // If a key is repeated in a block, the last value stays.
            entity[key] = value;
        }
        out.push_back(entity);
        at = end;
    }
    return out;
}

// The files of a pack, by name.
std::map<std::string, Bytes> ReadPack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, Bytes> out;
    // A pack that cannot be opened gives no data and ends here with an empty result, which the
    // callers take as a reason to skip.
    if (data.size() < 12) return out;
    // The constructor also fills the version and lumps from the pack's bytes; those mean nothing
    // here and are not used.
    const MapView header(data);  // only for its little-endian reads
    const int offset = header.I32(4), length = header.I32(8);
    // A directory entry takes 64 bytes: a name of up to 56, padded with zeros, then the position
    // and the size as 4 bytes each.
    for (int i = 0; i < length / 64; ++i) {
        const std::size_t entry = static_cast<std::size_t>(offset) + 64 * i;
        std::string name(reinterpret_cast<const char*>(&data.at(entry)), 56);
        name = name.substr(0, name.find('\0'));
        const int position = header.I32(entry + 56), size = header.I32(entry + 60);
        out[name] = Bytes(data.begin() + position, data.begin() + position + size);
    }
    return out;
}

TEST(MapWriter, TheSampleMapsAreWellFormedAndPlayable) {
    const std::map<std::string, Bytes> pack = ReadPack(std::string(BRIMVALE_SAMPLE_DIR) + "/ov1/pak0.pak");
    if (!pack.count("maps/start.bsp")) GTEST_SKIP() << "the sample game has not been built";
    std::set<std::string> textures;
    for (const auto& [name, data] : pack) {
        // The length is tested first because size() - 4 is unsigned and would wrap round for a
        // shorter name.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bsp") != 0) continue;
        SCOPED_TRACE(name);
        const MapView map(data);
        const std::string base = name.substr(0, name.size() - 4);
        ASSERT_TRUE(pack.count(base + ".lit"));
        ExpectWellFormed(map, pack.at(base + ".lit"));
        const int count = map.I32(static_cast<std::size_t>(map.lumps[kLumpTextures].first));
        // Collects the first two characters of the names over all the maps; the check after the
        // loop needs the sum and not one map that has everything.
        for (int t = 0; t < count; ++t) textures.insert(map.TextureName(t).substr(0, 2));

        int starts = 0;
        for (const auto& entity : ParseEntities(map.Entities())) {
            const std::string& classname = entity.at("classname");
            // Exits lead to maps of the pack.
            if (entity.count("map")) {
                EXPECT_TRUE(pack.count("maps/" + entity.at("map") + ".bsp")) << entity.at("map");
            }
            if (classname != "info_player_start" && classname.compare(0, 7, "critter") != 0) continue;
            starts += classname == "info_player_start";
            // The player's box fits at the spot and stands on the floor.
            std::array<double, 3> origin{};
            std::istringstream(entity.at("origin")) >> origin[0] >> origin[1] >> origin[2];
            // The same spot must be open in the player's hull and solid one unit lower. Over a
            // floor at 0, with feet 24 below the origin, a height of 24.5 passes: 24.5 is open and
            // 23.5 is solid. An origin that floats or sinks by more fails one of the two checks.
            EXPECT_EQ(map.Contents(0, 1, origin), kEmpty) << classname;
            origin[2] -= 1;
            EXPECT_EQ(map.Contents(0, 1, origin), kSolid) << classname;
        }
        // Counted per map, so a second start is as wrong as a missing one.
        EXPECT_EQ(starts, 1);
    }
    // Between them the maps show every kind of surface the loader singles out.
    for (const char* prefix : {"sk", "*w", "*l", "*s", "mi", "+0", "+1"})
        EXPECT_TRUE(textures.count(prefix)) << prefix;
}

std::map<std::string, Bytes> SamplePack() {
    return ReadPack(std::string(BRIMVALE_SAMPLE_DIR) + "/ov1/pak0.pak");
}

TEST(SampleStart, ARedLampLightsTheHallFloorAndABlueOneTheCourtyards) {
    const std::map<std::string, Bytes> pack = SamplePack();
    if (!pack.count("maps/start.bsp")) GTEST_SKIP() << "the sample game has not been built";
    const MapView map(pack.at("maps/start.bsp"));
    const Bytes& lit = pack.at("maps/start.lit");
    // The floor sample is taken straight below the lamp, at the lamp's own x and y, where its
    // colour should outweigh that of other lights.
    const FloorSample red = SampleFloor(map, lit, kRedLampOrigin[0], kRedLampOrigin[1]);
    EXPECT_GT(red.rgb[0], 2 * red.rgb[1]);
    EXPECT_GT(red.rgb[0], 2 * red.rgb[2]);
    const FloorSample blue = SampleFloor(map, lit, kBlueLampOrigin[0], kBlueLampOrigin[1]);
    EXPECT_GT(blue.rgb[2], 2 * blue.rgb[0]);
    EXPECT_GT(blue.rgb[2], blue.rgb[1] + 50);
}

// The client's world model, as the terrain finds it on a listen host.
modelslot_t start_world;

// The map configuration, run as the client runs it on entering the level, switches the terrain
// on and lays it over the meadow: every drawn grid point lies in the open above the meadow's
// brush floor, and the hills rise gently.
TEST(SampleStart, ItsConfigLaysTheTerrainOverTheMeadowFloor) {
    const std::map<std::string, Bytes> pack = SamplePack();
    if (!pack.count("maps/start.bsp")) GTEST_SKIP() << "the sample game has not been built";
    const MapView map(pack.at("maps/start.bsp"));
    TestCore_Start({}, BRIMVALE_SAMPLE_DIR);
    Env_Init();
    Com_StrCopyTo(start_world.name, "maps/start.bsp");
    // The hook is not cleared when the test returns, so what it points to has to be a global and
    // not a local of the test.
    env_hooks.client_world = [] { return &start_world; };
    const std::string printed = Printed([] {
        // Executes the config through the command buffer and keeps running until nothing is
        // pending, so that the commands it adds are carried out too.
        Cbuf_AddText("exec maps/cfgs/start.cfg\n");
        while (Cbuf_PendingBytes() > 0) Cbuf_Run();
    });
    EXPECT_NE(printed.find("----- ENV Environment loaded -----"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Unknown"), std::string::npos) << printed;
    // An ASSERT, since everything below reads the grid and would mean nothing if the terrain had
    // not been attached to this world.
    ASSERT_EQ(start_world.env_grid, &env_grid);
    EXPECT_NE(env_engine.value, 0);
    Env_ApplyPlacement();

    // Copied after the placement has been applied, as the origin and scale belong to the grid and
    // are read from it here.
    const Vec3 origin = env_grid.origin, scale = env_grid.scale;
    auto world = [&](int x, int y) {
        // Heights are stored by x first: grid point (1, 0) is kEnvGridSize entries after (0, 0).
        // Swapping the two would mirror the hills.
        const int h = env_grid.heights[x * kEnvGridSize + y];
        return std::array<double, 3>{origin.x + x * scale.x, origin.y + y * scale.y, origin.z + h * scale.z};
    };
    // The strips drawn with the default step run over grid points 8 .. 504.
    constexpr int kFirst = 8, kLast = 504, kStep = 8;
    // Counters for the 63 x 63 points visited, from 8 to 504 in steps of 8. A comparison adds 0 or
    // 1, so one failing point among them shows in the totals.
    int buried = 0, unfloored = 0;
    double lowest = 1e9, highest = -1e9, steepest = 0;
    for (int x = kFirst; x <= kLast; x += kStep)
        for (int y = kFirst; y <= kLast; y += kStep) {
            std::array<double, 3> p = world(x, y);
            lowest = std::min(lowest, p[2]);
            highest = std::max(highest, p[2]);
            // The slope to the next drawn points, over one strip's width.
            if (x + kStep <= kLast && y + kStep <= kLast)
                for (const auto& next : {world(x + kStep, y), world(x, y + kStep)})
                    steepest = std::max(steepest, std::abs(next[2] - p[2]) / (kStep * scale.x));
            p[2] += 1;
            // Tested one unit above the terrain, so that a point lying exactly on a brush surface
            // does not count as buried.
            buried += map.Contents(0, 0, p) != kEmpty;
            // One unit below the grid's base must be solid, which shows that the meadow's brush
            // floor lies under the terrain at this point.
            p[2] = origin.z - 1;
            unfloored += map.Contents(0, 0, p) != kSolid;
        }
    EXPECT_EQ(buried, 0);
    EXPECT_EQ(unfloored, 0);
    EXPECT_GE(lowest, kMeadowMins[2]);
    EXPECT_GT(highest - lowest, 16);  // hills, not a flat floor
    EXPECT_LT(steepest, 0.5);         // and gentle ones
}

}  // namespace
