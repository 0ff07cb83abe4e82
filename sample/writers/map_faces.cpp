/*
 * Finds the visible rectangles on the splitting planes of a tree and gives them their outlines.
 * For each such node, NodeFaces compares the cells on both sides of the plane (Add), joins
 * neighbours of equal texture into rectangles (Merge), then cuts these to size and records the
 * leaves they look into (Emit). MapFaces_Wind has to run after that, on the complete list, since
 * an outline depends on the corners of the other faces. Coordinates stay integers throughout, so
 * shared corners compare exactly equal.
 */
#include "writers/map_faces.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

// Where two open contents meet, the surface belongs to the denser one.
int Density(MapContents contents) {
    // Empty falls to the default, so it loses to any liquid and to sky. Solid is handled in Add
    // before this is asked.
    switch (contents) {
        case MapContents::Water:
            return 1;
        case MapContents::Slime:
            return 2;
        case MapContents::Lava:
            return 3;
        case MapContents::Sky:
            return 4;
        default:
            return 0;
    }
}

// `looks_up` means toward +axis and matters only on axis 2. Walls take `texture`, as do floors and
// ceilings whose own name is empty.
const std::string& BoxTexture(const MapBox& box, int axis, bool looks_up) {
    if (axis == 2 && looks_up && !box.floor.empty()) return box.floor;
    if (axis == 2 && !looks_up && !box.ceiling.empty()) return box.ceiling;
    return box.texture;
}

// Holds references only, so the arguments of MapFaces_Build must outlive it. Cell c on an axis
// lies between grid lines c and c + 1, so the plane at line n parts cell n - 1 from cell n.
struct NodeFaces {
    const MapBoxCells& cells;
    const MapTree& tree;
    const std::vector<MapBox>& boxes;
    const std::map<std::string, int>& textures;
    std::vector<MapFace>& out;

    int TextureIndex(const std::string& name) const {
        auto found = textures.find(name);
        if (found == textures.end()) throw std::runtime_error("map: unknown texture \"" + name + "\"");
        return found->second;
    }

    // The face of a solid cell toward an open one: the solid box's texture, or, for the solid
    // outside every box, the texture of the room (or volume) that the open cell lies in.
    int SolidTexture(int solid, int open, int axis, bool looks_up) const {
        int box = cells.owner[solid];
        // The room is asked before the owner so that solid beside water in a room shows the room's
        // texture, not the water's.
        if (box < 0) box = cells.room[open] >= 0 ? cells.room[open] : cells.owner[open];
        if (box < 0) throw std::runtime_error("map: a face without a box");
        return TextureIndex(BoxTexture(boxes[box], axis, looks_up));
    }

    void Add(const MapTreeNode& node, int node_index) {
        const MapGrid& grid = cells.grid;
        // The other two axes follow in cyclic order: axis 2 gives u = 0 and v = 1. MapFace::min
        // and max use the same order.
        const int a = node.axis, u = (a + 1) % 3, v = (a + 2) % 3;
        const int nu = node.hi[u] - node.lo[u], nv = node.hi[v] - node.lo[v];
        // Per facing (0 toward +axis, 1 toward -axis) the texture of each cell-sized piece.
        std::array<std::vector<int>, 2> texture;
        // Pieces are numbered j * nu + i, and -1 marks a piece without a face.
        texture[0].assign(static_cast<std::size_t>(nu) * nv, -1);
        texture[1].assign(static_cast<std::size_t>(nu) * nv, -1);
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                MapCell below{}, above{};
                below[u] = above[u] = node.lo[u] + i;
                below[v] = above[v] = node.lo[v] + j;
                below[a] = node.line - 1;
                above[a] = node.line;
                const int lo = grid.index(below), hi = grid.index(above);
                const MapContents c_lo = grid.contents[lo], c_hi = grid.contents[hi];
                const int piece = j * nu + i;
                // Equal contents show no surface between them, even when they come from different
                // boxes.
                if (c_lo == c_hi) continue;
                if (c_lo == MapContents::Solid) {
                    // No face is made that looks into a sky cell; the same test guards the other
                    // cases below.
                    if (c_hi != MapContents::Sky) texture[0][piece] = SolidTexture(lo, hi, a, true);
                } else if (c_hi == MapContents::Solid) {
                    if (c_lo != MapContents::Sky) texture[1][piece] = SolidTexture(hi, lo, a, false);
                } else {
                    // The surface between two open contents shows from both sides, so water can be
                    // seen from above and from below. With sky on one side only the face that
                    // looks out of the sky remains.
                    const int denser = Density(c_lo) > Density(c_hi) ? lo : hi;
                    const int surface = TextureIndex(boxes[cells.owner[denser]].texture);
                    if (c_hi != MapContents::Sky) texture[0][piece] = surface;
                    if (c_lo != MapContents::Sky) texture[1][piece] = surface;
                }
            }
        for (int facing = 0; facing < 2; ++facing) Merge(node, node_index, facing, texture[facing]);
    }

    // Greedy rectangles of equal texture, no side longer than kMaxFaceSize unless one cell is.
    void Merge(const MapTreeNode& node, int node_index, int facing, std::vector<int>& texture) {
        const MapGrid& grid = cells.grid;
        const int a = node.axis, u = (a + 1) % 3, v = (a + 2) % 3;
        const int nu = node.hi[u] - node.lo[u], nv = node.hi[v] - node.lo[v];
        const std::vector<int>& lu = grid.lines[u];
        const std::vector<int>& lv = grid.lines[v];
        auto size_u = [&](int i0, int i1) { return lu[node.lo[u] + i1] - lu[node.lo[u] + i0]; };
        auto size_v = [&](int j0, int j1) { return lv[node.lo[v] + j1] - lv[node.lo[v] + j0]; };
        // Each rectangle starts at the first unclaimed piece, grows along u, then takes whole rows
        // along v. Claimed pieces are set to -1, which keeps them from being used twice.
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const int t = texture[j * nu + i];
                if (t < 0) continue;
                int w = 1, h = 1;
                // The limit is tested in map units before a cell is added. With cells 512, 512 and
                // 256 wide, w stops at 2, because 1280 would exceed 1024. The first cell is taken
                // untested; Emit cuts it if it is too wide.
                while (i + w < nu && texture[j * nu + i + w] == t && size_u(i, i + w + 1) <= kMaxFaceSize)
                    ++w;
                for (;;) {
                    if (j + h >= nv || size_v(j, j + h + 1) > kMaxFaceSize) break;
                    bool row = true;
                    for (int k = 0; k < w && row; ++k) row = texture[(j + h) * nu + i + k] == t;
                    if (!row) break;
                    ++h;
                }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) texture[(j + y) * nu + i + x] = -1;
                Emit(node, node_index, facing, t, {node.lo[u] + i, node.lo[v] + j},
                     {node.lo[u] + i + w, node.lo[v] + j + h});
            }
    }

    // One rectangle of cells, cut into pieces when a single cell is wider than the limit.
    void Emit(const MapTreeNode& node, int node_index, int facing, int texture, std::array<int, 2> c0,
              std::array<int, 2> c1) {
        const MapGrid& grid = cells.grid;
        const int a = node.axis, u = (a + 1) % 3, v = (a + 2) % 3;
        const std::array<int, 2> axes = {u, v};
        std::array<int, 2> pieces;
        for (int k = 0; k < 2; ++k) {
            const int size = grid.lines[axes[k]][c1[k]] - grid.lines[axes[k]][c0[k]];
            // Rounds up, so a side of 3000 gives 3 pieces with cuts at 1000 and 2000.
            pieces[k] = (size + kMaxFaceSize - 1) / kMaxFaceSize;
        }
        for (int pv = 0; pv < pieces[1]; ++pv)
            for (int pu = 0; pu < pieces[0]; ++pu) {
                MapFace face;
                face.axis = a;
                face.dist = grid.lines[a][node.line];
                face.back = facing == 1;
                face.node = node_index;
                face.texture = texture;
                const std::array<int, 2> p = {pu, pv};
                for (int k = 0; k < 2; ++k) {
                    const int lo = grid.lines[axes[k]][c0[k]], hi = grid.lines[axes[k]][c1[k]];
                    // The end of one piece and the start of the next come from the same integer
                    // expression, so they meet without a gap even when the division is not exact.
                    face.min[k] = lo + (hi - lo) * p[k] / pieces[k];
                    face.max[k] = lo + (hi - lo) * (p[k] + 1) / pieces[k];
                }
                std::set<int> leaves;
                MapCell c{};
                // These are the cells in front of the face: above the plane for facing 0, below it
                // for facing 1.
                c[a] = facing == 0 ? node.line : node.line - 1;
                for (c[v] = c0[1]; c[v] < c1[1]; ++c[v])
                    for (c[u] = c0[0]; c[u] < c1[0]; ++c[u]) {
                        // The comparisons are strict, so a cell that only touches the piece along
                        // an edge does not count. The set removes leaves met through several
                        // cells.
                        const bool inside =
                            grid.lines[u][c[u]] < face.max[0] && grid.lines[u][c[u] + 1] > face.min[0] &&
                            grid.lines[v][c[v]] < face.max[1] && grid.lines[v][c[v] + 1] > face.min[1];
                        if (inside) leaves.insert(tree.leaf_of_cell[grid.index(c)]);
                    }
                face.leaves.assign(leaves.begin(), leaves.end());
                out.push_back(std::move(face));
            }
    }
};

// Turns rectangle coordinates back into a point, undoing the cyclic axis order used in Emit.
MapVec Corner(const MapFace& face, int cu, int cv) {
    MapVec p{};
    p[face.axis] = face.dist;
    p[(face.axis + 1) % 3] = cu;
    p[(face.axis + 2) % 3] = cv;
    return p;
}

// Clockwise seen from the side the face looks into.
std::array<MapVec, 4> Corners(const MapFace& face) {
    // Turning to the other side reverses the order. For a floor (axis 2, not back) the path runs
    // along +y, then +x, then -y, which is clockwise from above.
    const int u0 = face.min[0], u1 = face.max[0], v0 = face.min[1], v1 = face.max[1];
    if (face.back)
        return {Corner(face, u0, v0), Corner(face, u1, v0), Corner(face, u1, v1), Corner(face, u0, v1)};
    return {Corner(face, u0, v0), Corner(face, u0, v1), Corner(face, u1, v1), Corner(face, u1, v0)};
}

// The points on the line along axis e through p: keyed by e and p's other two coordinates.
using LineKey = std::array<int, 3>;
// Two points share a key exactly when they lie on the same line along axis e: with e = 0, (64, 0,
// 128) gives {0, 0, 128}.
LineKey KeyOf(int e, const MapVec& p) {
    return {e, p[(e + 1) % 3], p[(e + 2) % 3]};
}

}  // namespace

MapTexAxes MapFace_TexAxes(int axis) {
    switch (axis) {
        case 0:
            return {{0, 1, 0}, {0, 0, -1}};
        case 1:
            return {{1, 0, 0}, {0, 0, -1}};
        default:
            return {{1, 0, 0}, {0, -1, 0}};
    }
}

std::vector<MapFace> MapFaces_Build(const MapBoxCells& cells, const MapTree& tree,
                                    const std::vector<MapBox>& boxes,
                                    const std::map<std::string, int>& textures) {
    std::vector<MapFace> out;
    NodeFaces builder{cells, tree, boxes, textures, out};
    for (std::size_t n = 0; n < tree.nodes.size(); ++n)
        if (tree.nodes[n].splits()) builder.Add(tree.nodes[n], static_cast<int>(n));
    return out;
}

void MapFaces_Wind(std::vector<MapFace>& faces, const std::vector<bool>& warped) {
    // Each corner is entered on the three axis lines through it. Corners of warped faces count
    // too, so a lit wall also takes up the corners of water that touches its edge.
    std::map<LineKey, std::vector<int>> lines;
    for (const MapFace& face : faces)
        for (const MapVec& p : Corners(face))
            for (int e = 0; e < 3; ++e) lines[KeyOf(e, p)].push_back(p[e]);
    for (auto& [key, values] : lines) {
        // Sorting allows the binary searches below, and removing duplicates keeps a point from
        // entering a winding twice.
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }
    for (MapFace& face : faces) {
        const std::array<MapVec, 4> corners = Corners(face);
        face.winding.clear();
        for (int k = 0; k < 4; ++k) {
            const MapVec& p = corners[k];
            const MapVec& q = corners[(k + 1) % 4];
            face.winding.push_back(p);
            // Sky and liquid faces keep just their four corners.
            if (warped[face.texture]) continue;
            // Neighbouring corners of a rectangle differ on exactly one axis, and e stops there.
            // This needs faces with no side of length 0.
            int e = 0;
            while (p[e] == q[e]) ++e;
            const std::vector<int>& on_line = lines[KeyOf(e, p)];
            const int lo = std::min(p[e], q[e]), hi = std::max(p[e], q[e]);
            // Takes values strictly between the ends, since the corners are added on their own.
            // For an edge from 0 to 256 and values 0, 64, 128, 256, 320 this leaves 64 and 128.
            auto first = std::upper_bound(on_line.begin(), on_line.end(), lo);
            auto last = std::lower_bound(on_line.begin(), on_line.end(), hi);
            std::vector<int> between(first, last);
            // An edge that runs downward needs its points in falling order to keep the winding
            // going one way.
            if (p[e] > q[e]) std::reverse(between.begin(), between.end());
            for (int value : between) {
                MapVec point = p;
                point[e] = value;
                face.winding.push_back(point);
            }
        }
    }
}
