// Map_Build: the world and the brush models built from their boxes, written as the header and
// the fifteen lumps in the order and record layout that the map loader reads.
#include "writers/map.h"
#include "writers/map_faces.h"
#include "writers/map_grid.h"
#include "writers/map_light.h"
#include "writers/map_textures.h"
#include "writers/map_tree.h"
#include "writers/map_vis.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Leaf 0 is the one solid leaf that every model shares.
constexpr int kSolidLeaf = 0;

// One set of boxes with all that is derived from it. Entry 0 of the two hull arrays stays empty,
// because hull 0 is `tree` itself.
struct Model {
    MapBoxCells cells;
    MapTree tree;
    std::vector<MapFace> faces;
    std::array<MapGrid, kMapHullCount> hull_grids;
    std::array<MapTree, kMapHullCount> hull_trees;
    MapVec mins{}, maxs{};
};

// Called after an item has been added, so a count equal to the limit still passes. The throw ends
// the whole build, and no partial file is returned.
void Check(bool ok, const std::string& what, int limit) {
    if (!ok)
        throw std::runtime_error("map: more " + what + " than the format holds (" + std::to_string(limit) +
                                 ")");
}

// Returns the value of the first matching key, or null. The pointer refers into the entity and
// lives as long as it does.
const std::string* Key(const MapEntity& entity, const std::string& name) {
    for (const auto& [key, value] : entity.keys)
        if (key == name) return &value;
    return nullptr;
}

// Collects the lumps piece by piece while it walks the models. The counters and index maps are
// never reset, so one object serves one Build. It keeps references to the source and the palette,
// which must outlive it.
class Writer {
public:
    Writer(const MapSource& source, const MapPalette& palette)
        : source_(source), palette_(palette), hl_(source.version == kMapVersionHL) {
        if (source.version != kMapVersionK1 && source.version != kMapVersionHL)
            throw std::runtime_error("map: version must be 29 or 30");
        if (source.entities.empty() || source.entities[0].brushes.empty())
            throw std::runtime_error("map: entity 0 must be the world, with its boxes");
        for (std::size_t i = 0; i < source.textures.size(); ++i) {
            MapTexture_Check(source.textures[i]);
            if (!texture_index_.emplace(source.textures[i].name, static_cast<int>(i)).second)
                throw std::runtime_error("map: texture " + source.textures[i].name + " given twice");
            // Indexed like the source's textures, so a face's texture number can be looked up here
            // directly.
            warped_.push_back(MapTexture_IsWarped(source.textures[i].name));
        }
        edges_.push_back({0, 0});  // edge 0 cannot be used backwards, so it is never used
    }

    // The order of steps matters: all models must exist before anything is written, WriteLeafs
    // must number the leafs before WriteModel refers to them, and the planes are complete only
    // after the clip hulls, so Assemble comes last.
    MapFiles Build() {
        const auto& hulls = hl_ ? kMapHullsHL : kMapHullsK1;
        models_.push_back(BuildModel(source_.entities[0].brushes, MapContents::Solid, hulls));
        for (std::size_t e = 1; e < source_.entities.size(); ++e) {
            // Entities without boxes, such as lights, make no model. EntityText skips the same
            // ones, which keeps its "*N" numbers in step with `models_`.
            if (source_.entities[e].brushes.empty()) continue;
            for (const MapBox& box : source_.entities[e].brushes)
                if (box.contents != MapContents::Solid)
                    throw std::runtime_error("map: the boxes of a brush entity must be solid");
            models_.push_back(BuildModel(source_.entities[e].brushes, MapContents::Empty, hulls));
        }
        lights_ = MapLight_Sources(source_.entities);

        WriteLeafs();
        for (std::size_t m = 0; m < models_.size(); ++m) WriteModel(static_cast<int>(m));
        WriteClipHulls();
        WriteModels();

        MapFiles out;
        out.bsp = Assemble();
        // The colours of a version 29 map go into the separate file; the map itself then holds
        // their grey values from Lighting.
        if (!hl_) {
            ByteWriter lit;
            lit.append(kLitMagic, sizeof kLitMagic);
            lit.i32(kLitVersion);
            lit.append(light_rgb_);
            out.lit = lit.bytes();
        }
        return out;
    }

private:
    // `outside` is what lies around the boxes: Solid for the world, Empty for a brush entity. It
    // also serves below to tell the two apart.
    Model BuildModel(const std::vector<MapBox>& boxes, MapContents outside,
                     const std::array<MapHullBox, kMapHullCount>& hulls) {
        Model model;
        model.cells = MapGrid_FromBoxes(boxes, outside);
        model.tree = MapTree_Build(model.cells.grid);
        model.faces = MapFaces_Build(model.cells, model.tree, boxes, texture_index_);
        // Only faces of the same model share vertices this way; a brush entity does not split the
        // edges of the world.
        MapFaces_Wind(model.faces, warped_);
        for (int h = 1; h < HullCount(); ++h) {
            model.hull_grids[h] = MapGrid_ForHull(model.cells.grid, hulls[h], outside == MapContents::Solid);
            model.hull_trees[h] = MapTree_Build(model.hull_grids[h]);
        }
        // Without an open cell there would be no faces and no leafs to stand in, so such a world
        // is refused here. The world's bounds are its outermost grid lines.
        if (outside == MapContents::Solid) {
            const MapGrid& grid = model.cells.grid;
            bool open = false;
            for (MapContents c : grid.contents) open = open || c != MapContents::Solid;
            if (!open) throw std::runtime_error("map: the world has no open space");
            for (int a = 0; a < 3; ++a) {
                model.mins[a] = grid.lines[a].front();
                model.maxs[a] = grid.lines[a].back();
            }
        } else {
            // A brush model's bounds are the union of its boxes, not the extent of its grid.
            model.mins = boxes[0].mins;
            model.maxs = boxes[0].maxs;
            for (const MapBox& box : boxes)
                for (int a = 0; a < 3; ++a) {
                    model.mins[a] = std::min(model.mins[a], box.mins[a]);
                    model.maxs[a] = std::max(model.maxs[a], box.maxs[a]);
                }
        }
        return model;
    }

    // Version 29 shares hull 1's clip nodes with hull 3 (the boxes are the same).
    int HullCount() const { return hl_ ? 4 : 3; }

    // Gives one index to each pair of axis and distance and writes the plane when it is first met,
    // so index and lump position agree. Normals point along +axis only; a face that looks the
    // other way sets its side flag instead. Nodes, faces and clip nodes share these planes.
    int Plane(int axis, int dist) {
        auto [it, added] = planes_.emplace(std::make_pair(axis, dist), static_cast<int>(planes_.size()));
        if (added) {
            for (int a = 0; a < 3; ++a) plane_lump_.f32(a == axis ? 1.0f : 0.0f);
            plane_lump_.f32(static_cast<float>(dist));
            plane_lump_.i32(axis);
            Check(static_cast<int>(planes_.size()) <= kMaxMapPlanes, "planes", kMaxMapPlanes);
        }
        return it->second;
    }

    // Equal points get one index, which SurfEdge relies on to recognise an edge shared by two
    // faces.
    int Vertex(const MapVec& p) {
        auto [it, added] = vertexes_.emplace(p, static_cast<int>(vertexes_.size()));
        if (added) {
            for (int a = 0; a < 3; ++a) vertex_lump_.f32(static_cast<float>(p[a]));
            Check(static_cast<int>(vertexes_.size()) <= kMaxMapVertexes, "vertexes", kMaxMapVertexes);
        }
        return it->second;
    }

    // A surface edge: an edge used forwards, or the negated index of one used backwards.
    int SurfEdge(int from, int to) {
        // Two faces that meet run along their common edge in opposite directions. If edge 7 is
        // stored as {3, 4}, a request for 4 to 3 returns -7. The sign carries the direction, so
        // index 0 could not be reversed.
        auto reverse = edge_index_.find({to, from});
        if (reverse != edge_index_.end()) return -reverse->second;
        auto [it, added] = edge_index_.emplace(std::make_pair(from, to), static_cast<int>(edges_.size()));
        if (added) edges_.push_back({from, to});
        return it->second;
    }

    // Texture axes depend only on the face's axis and offsets are 0, so faces with the same
    // texture and axis share one record.
    int TexInfo(int texture, int axis) {
        auto [it, added] =
            texinfos_.emplace(std::make_pair(texture, axis), static_cast<int>(texinfos_.size()));
        if (added) {
            const MapTexAxes axes = MapFace_TexAxes(axis);
            for (const MapVec* v : {&axes.s, &axes.t}) {
                for (int a = 0; a < 3; ++a) texinfo_lump_.f32(static_cast<float>((*v)[a]));
                texinfo_lump_.f32(0);
            }
            texinfo_lump_.i32(texture);
            // Warped textures are flagged as special: their faces get no lightmap, as WriteFace
            // also assumes.
            texinfo_lump_.i32(warped_[texture] ? kTexInfoSpecial : 0);
            Check(static_cast<int>(texinfos_.size()) <= kMaxMapTexInfo, "texture infos", kMaxMapTexInfo);
        }
        return it->second;
    }

    // Keeps the low 16 bits. A number from 32768 to 65535 keeps its bit pattern: 40000 is stored
    // as -25536 and gives 40000 again when read as unsigned.
    static std::int16_t Short(int value) { return static_cast<std::int16_t>(value); }

    // `lo` and `hi` are cell indexes and `hi` is one past the last cell, so lines[hi] is the far
    // side of the box.
    void WriteBounds(ByteWriter& out, const MapGrid& grid, const MapCell& lo, const MapCell& hi) {
        for (int a = 0; a < 3; ++a) out.i16(Short(grid.lines[a][lo[a]]));
        for (int a = 0; a < 3; ++a) out.i16(Short(grid.lines[a][hi[a]]));
    }

    // Leaf 0 (solid), the world's open leafs with their visibility and mark surfaces, then one
    // empty leaf for the open space of every brush model.
    void WriteLeafs() {
        const Model& world = models_[0];
        // Solid tree leaves all map to leaf 0, the others count up from 1. Tree leaves solid,
        // empty, water, solid become 0, 1, 2, 0; then `visleafs_` is 2 and the empty leaf of the
        // brush models is number 3.
        leaf_number_.assign(world.tree.leaves.size(), kSolidLeaf);
        int count = 1;
        for (std::size_t i = 0; i < world.tree.leaves.size(); ++i)
            if (world.tree.leaves[i].contents != MapContents::Solid) leaf_number_[i] = count++;
        visleafs_ = count - 1;
        // The added 1 is the empty leaf for brush models, written at the end.
        Check(count + 1 <= kMaxMapLeafs, "leafs", kMaxMapLeafs);
        // One row serves every open leaf of the world, which is why they are all written with
        // visibility offset 0.
        vis_lump_ = MapVis_AllVisibleRow(visleafs_);

        // Faces are numbered in model order, so the world's are 0 .. count - 1.
        std::vector<std::vector<int>> marks(world.tree.leaves.size());
        // Turns the faces' lists of leaves around into a list of faces for each leaf. This holds
        // only while the world is the first model written.
        for (std::size_t f = 0; f < world.faces.size(); ++f)
            for (int leaf : world.faces[f].leaves) marks[leaf].push_back(static_cast<int>(f));

        WriteLeaf(MapContents::Solid, -1, nullptr, {}, {}, 0, 0, {});
        for (std::size_t i = 0; i < world.tree.leaves.size(); ++i) {
            const MapTreeLeaf& leaf = world.tree.leaves[i];
            // Skips the same leaves as the numbering above; otherwise the records would not match
            // `leaf_number_`.
            if (leaf.contents == MapContents::Solid) continue;
            // Mark surfaces of a leaf lie in one run, given by its start and length.
            const int first = mark_count_;
            for (int face : marks[i]) mark_lump_.i16(Short(face));
            mark_count_ += static_cast<int>(marks[i].size());
            Check(mark_count_ <= kMaxMapMarkSurfaces, "mark surfaces", kMaxMapMarkSurfaces);
            WriteLeaf(leaf.contents, 0, &world.cells.grid, leaf.lo, leaf.hi, first,
                      static_cast<int>(marks[i].size()), MapVis_Ambient(leaf, world.tree, world.cells.grid));
        }
        model_empty_leaf_ = count;
        WriteLeaf(MapContents::Empty, -1, nullptr, {}, {}, 0, 0, {});
    }

    // A `visofs` of -1 means no visibility data, and a null `grid` writes zero bounds. Both are
    // used for the shared solid leaf and for the empty leaf of the brush models.
    void WriteLeaf(MapContents contents, int visofs, const MapGrid* grid, const MapCell& lo,
                   const MapCell& hi, int first_mark, int mark_count,
                   const std::array<std::uint8_t, kAmbientCount>& ambient) {
        leaf_lump_.i32(static_cast<int>(contents));
        leaf_lump_.i32(visofs);
        if (grid) {
            WriteBounds(leaf_lump_, *grid, lo, hi);
        } else {
            for (int k = 0; k < 6; ++k) leaf_lump_.i16(0);
        }
        leaf_lump_.i16(Short(first_mark));
        leaf_lump_.i16(Short(mark_count));
        for (std::uint8_t level : ambient) leaf_lump_.u8(level);
    }

    // A model's nodes after those of the models before it, and its faces likewise.
    void WriteModel(int m) {
        const Model& model = models_[m];
        // Indexes inside a model start at 0, so these bases turn them into indexes into the shared
        // lumps. They must be taken before the counters move on.
        const int node_base = node_count_;
        const int face_base = face_count_;
        head_nodes_.push_back({});
        head_nodes_[m][0] = node_base;
        first_face_.push_back(face_base);

        // A node names its faces by first index and count. That works because MapFaces_Build puts
        // out the faces node by node, so those of one node lie together. A node without faces
        // keeps 0 and 0.
        std::vector<int> first(model.tree.nodes.size(), 0), count(model.tree.nodes.size(), 0);
        for (std::size_t f = 0; f < model.faces.size(); ++f) {
            const int node = model.faces[f].node;
            if (count[node] == 0) first[node] = face_base + static_cast<int>(f);
            ++count[node];
        }
        for (std::size_t n = 0; n < model.tree.nodes.size(); ++n) {
            const MapTreeNode& node = model.tree.nodes[n];
            node_lump_.i32(Plane(node.axis, model.cells.grid.lines[node.axis][node.line]));
            for (int child : node.child) {
                if (child >= 0) {
                    node_lump_.i16(Short(node_base + child));
                } else {
                    // The tree and the file both store a leaf as -1 minus its number, but they
                    // number leaves differently. Child -3 is tree leaf 2; if that is leaf 5 in the
                    // file, -6 is written.
                    node_lump_.i16(Short(-1 - LeafNumber(m, -1 - child)));
                }
            }
            WriteBounds(node_lump_, model.cells.grid, node.lo, node.hi);
            node_lump_.u16(static_cast<std::uint16_t>(first[n]));
            node_lump_.u16(static_cast<std::uint16_t>(count[n]));
        }
        node_count_ += static_cast<int>(model.tree.nodes.size());
        Check(node_count_ <= kMaxMapNodes, "nodes", kMaxMapNodes);

        // Faces are written in list order, which the numbers in `first` and in the mark surfaces
        // depend on.
        for (const MapFace& face : model.faces) WriteFace(face);
        Check(face_count_ <= kMaxMapFaces, "faces", kMaxMapFaces);
    }

    // Open leaves of a brush model all lead to the one shared empty leaf, as only the world has
    // leafs of its own.
    int LeafNumber(int model, int tree_leaf) const {
        if (models_[model].tree.leaves[tree_leaf].contents == MapContents::Solid) return kSolidLeaf;
        return model == 0 ? leaf_number_[tree_leaf] : model_empty_leaf_;
    }

    void WriteFace(const MapFace& face) {
        const int first_edge = surfedge_count_;
        std::vector<int> vertexes;
        for (const MapVec& p : face.winding) vertexes.push_back(Vertex(p));
        // The modulo closes the loop from the last vertex back to the first. Each face gets its
        // own run of surface edges, even where the edges are shared.
        for (std::size_t k = 0; k < vertexes.size(); ++k) {
            surfedge_lump_.i32(SurfEdge(vertexes[k], vertexes[(k + 1) % vertexes.size()]));
            ++surfedge_count_;
        }
        const bool lit = !warped_[face.texture];
        // The node that holds the face has already entered this plane, so the lookup gives the
        // node's own plane number.
        face_lump_.i16(Short(Plane(face.axis, face.dist)));
        face_lump_.i16(face.back ? 1 : 0);
        face_lump_.i32(first_edge);
        face_lump_.i16(Short(static_cast<int>(vertexes.size())));
        face_lump_.i16(Short(TexInfo(face.texture, face.axis)));
        // A lit face uses one style, the normal one, in the first slot. Unlit faces have no style
        // at all.
        for (int style = 0; style < kLightStyleCount; ++style)
            face_lump_.u8(lit && style == 0 ? kLightStyleNormal : kLightStyleNone);
        if (lit) {
            // Taken before MapLight_Face, since this is where the samples of this face will begin.
            const int texel = static_cast<int>(light_rgb_.size() / 3);
            if (MapLight_Extents(face).extents[0] > kMaxLightExtent ||
                MapLight_Extents(face).extents[1] > kMaxLightExtent)
                throw std::runtime_error("map: a face too large for its lightmap");
            // Faces of brush models are lit against the world's tree and grid too, so their own
            // boxes play no part here.
            MapLight_Face(face, lights_, models_[0].tree, models_[0].cells.grid, light_rgb_);
            // Version 30 stores three bytes per sample, version 29 one grey byte. With 300 bytes
            // of colour already present, the offset is 300 in version 30 and 100 in version 29.
            face_lump_.i32(hl_ ? 3 * texel : texel);
        } else {
            face_lump_.i32(-1);
        }
        ++face_count_;
    }

    // Each hull of each model: a tree whose leaves are contents values.
    void WriteClipHulls() {
        for (std::size_t m = 0; m < models_.size(); ++m) {
            for (int h = 1; h < HullCount(); ++h) {
                const MapTree& tree = models_[m].hull_trees[h];
                const MapGrid& grid = models_[m].hull_grids[h];
                const int base = clip_count_;
                // WriteModel has already added the entry for model m, so the models must be
                // written before their clip hulls.
                head_nodes_[m][h] = base;
                for (const MapTreeNode& node : tree.nodes) {
                    // Hull grids have lines of their own, so this may add planes that no node or
                    // face uses.
                    clip_lump_.i32(Plane(node.axis, grid.lines[node.axis][node.line]));
                    for (int child : node.child)
                        clip_lump_.i16(Short(
                            child >= 0 ? base + child : static_cast<int>(tree.leaves[-1 - child].contents)));
                }
                clip_count_ += static_cast<int>(tree.nodes.size());
                Check(clip_count_ <= kMaxMapNodes, "clip nodes", kMaxMapNodes);
            }
            // The fourth entry points at the nodes of hull 1 instead of a second copy of them.
            if (!hl_) head_nodes_[m][3] = head_nodes_[m][1];
        }
    }

    void WriteModels() {
        for (std::size_t m = 0; m < models_.size(); ++m) {
            const Model& model = models_[m];
            for (int a = 0; a < 3; ++a) model_lump_.f32(static_cast<float>(model.mins[a]));
            for (int a = 0; a < 3; ++a) model_lump_.f32(static_cast<float>(model.maxs[a]));
            for (int a = 0; a < 3; ++a) model_lump_.f32(0);
            // Entry 0 is an index into the nodes, the others are indexes into the clip nodes.
            for (int head : head_nodes_[m]) model_lump_.i32(head);
            // Only the world counts its visible leafs; brush models have none of their own.
            model_lump_.i32(m == 0 ? visleafs_ : 0);
            model_lump_.i32(first_face_[m]);
            model_lump_.i32(static_cast<int>(model.faces.size()));
        }
    }

    // Key-value blocks; a brush entity gets the "model" key of its submodel.
    Bytes EntityText() const {
        std::string text;
        // Counts the brush entities in the order in which Build made their models: the first after
        // the world is "*1", which is `models_[1]`.
        int submodel = 0;
        for (std::size_t e = 0; e < source_.entities.size(); ++e) {
            const MapEntity& entity = source_.entities[e];
            text += "{\n";
            for (const auto& [key, value] : entity.keys) {
                // The text is written without escapes, so a quote inside a key or value would end
                // the string early and shift all that follows.
                if (key.find('"') != std::string::npos || value.find('"') != std::string::npos)
                    throw std::runtime_error("map: an entity key or value holds a quote");
                text += "\"" + key + "\" \"" + value + "\"\n";
            }
            if (e > 0 && !entity.brushes.empty()) {
                ++submodel;
                // The key is added by this function, so one given by the caller would leave the
                // entity with two.
                if (Key(entity, "model")) throw std::runtime_error("map: a brush entity names its own model");
                text += "\"model\" \"*" + std::to_string(submodel) + "\"\n";
            }
            text += "}\n";
        }
        Bytes out = TextBytes(text);
        // The zero byte ends the text and is counted in the lump's length.
        out.push_back(0);
        return out;
    }

    // Version 29 takes the plain average of the three colours, one byte per sample: (200, 100, 30)
    // gives 110. The sum is computed as int, so it cannot overflow a byte.
    Bytes Lighting() const {
        if (hl_) return light_rgb_;
        Bytes grey;
        for (std::size_t i = 0; i + 2 < light_rgb_.size(); i += 3)
            grey.push_back(
                static_cast<std::uint8_t>((light_rgb_[i] + light_rgb_[i + 1] + light_rgb_[i + 2]) / 3));
        return grey;
    }

    Bytes Assemble() {
        ByteWriter edge_lump;
        // Includes the dummy edge 0, without which the edge numbers in the surface edges would be
        // off by one.
        for (const auto& [from, to] : edges_) {
            edge_lump.u16(static_cast<std::uint16_t>(from));
            edge_lump.u16(static_cast<std::uint16_t>(to));
        }
        std::array<Bytes, kMapLumpCount> lumps;
        lumps[kLumpEntities] = EntityText();
        lumps[kLumpPlanes] = plane_lump_.bytes();
        // The palette goes in only for version 30. Version 29 embeds its textures whatever
        // `embed_textures` says.
        lumps[kLumpTextures] =
            MapTexture_Lump(source_.textures, hl_ ? &palette_ : nullptr, !hl_ || source_.embed_textures);
        lumps[kLumpVertexes] = vertex_lump_.bytes();
        lumps[kLumpVisibility] = vis_lump_;
        lumps[kLumpNodes] = node_lump_.bytes();
        lumps[kLumpTexInfo] = texinfo_lump_.bytes();
        lumps[kLumpFaces] = face_lump_.bytes();
        lumps[kLumpLighting] = Lighting();
        lumps[kLumpClipNodes] = clip_lump_.bytes();
        lumps[kLumpLeafs] = leaf_lump_.bytes();
        lumps[kLumpMarkSurfaces] = mark_lump_.bytes();
        lumps[kLumpEdges] = edge_lump.bytes();
        lumps[kLumpSurfEdges] = surfedge_lump_.bytes();
        lumps[kLumpModels] = model_lump_.bytes();

        ByteWriter out;
        out.i32(source_.version);
        // Reserves the offset and length of each lump, because the offsets are known only once the
        // lumps are laid out below.
        for (int i = 0; i < kMapLumpCount; ++i) {
            out.i32(0);
            out.i32(0);
        }
        for (int i = 0; i < kMapLumpCount; ++i) {
            // Each lump starts on a multiple of 4. The padding belongs to no lump, since the
            // length patched in is that of the data alone.
            out.pad_to(4);
            // Entries follow the 4-byte version and take 8 bytes each: lump 2 has its offset at
            // byte 20 and its length at byte 24.
            out.patch_i32(4 + 8 * i, static_cast<std::int32_t>(out.size()));
            out.patch_i32(8 + 8 * i, static_cast<std::int32_t>(lumps[i].size()));
            out.append(lumps[i]);
        }
        return out.bytes();
    }

    const MapSource& source_;
    const MapPalette& palette_;
    const bool hl_;
    std::map<std::string, int> texture_index_;
    std::vector<bool> warped_;
    std::vector<Model> models_;
    std::vector<MapLightSource> lights_;

    // These maps go from a key to the index of its record, so that each distinct record is written
    // once. The next free index is the map's size, or for edges the size of `edges_`, which holds
    // the dummy as well.
    std::map<std::pair<int, int>, int> planes_;
    std::map<MapVec, int> vertexes_;
    std::map<std::pair<int, int>, int> edge_index_;
    std::vector<std::pair<int, int>> edges_;
    std::map<std::pair<int, int>, int> texinfos_;
    std::vector<int> leaf_number_;
    int visleafs_ = 0;
    int model_empty_leaf_ = 0;
    int mark_count_ = 0;
    int node_count_ = 0;
    int face_count_ = 0;
    int surfedge_count_ = 0;
    int clip_count_ = 0;
    // One entry per model, in the order of `models_`, as with `first_face_` below.
    std::vector<std::array<int, kMapHullCount>> head_nodes_;
    std::vector<int> first_face_;
    // Three bytes per sample for the lit faces of all models, in face order, whatever the version.
    std::vector<std::uint8_t> light_rgb_;
    Bytes vis_lump_;
    ByteWriter plane_lump_, vertex_lump_, node_lump_, texinfo_lump_, face_lump_, clip_lump_, leaf_lump_,
        mark_lump_, surfedge_lump_, model_lump_;
};

}  // namespace

MapFiles Map_Build(const MapSource& source, const MapPalette& palette) {
    return Writer(source, palette).Build();
}
