/*
 * Cuts a grid into a tree of axis-aligned boxes, with one kind of contents in each leaf, and
 * answers point and segment queries by walking that tree. MapTree_Build() makes a cell counter for
 * each contents the grid holds, and Builder::Build() chooses cuts from them, adding to one shared
 * tree as it recurses. The queries need the grid the tree was built from, because nodes store line
 * numbers, not coordinates.
 */
#include "writers/map_tree.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr MapContents kAllContents[] = {MapContents::Empty, MapContents::Solid, MapContents::Water,
                                        MapContents::Slime, MapContents::Lava,  MapContents::Sky};

struct Builder {
    const MapGrid& grid;
    MapTree& tree;
    // Parallel lists: counts[k] counts the cells of kinds[k].
    std::vector<MapContents> kinds;
    std::vector<MapCellCounts> counts;

    static long Volume(const MapCell& lo, const MapCell& hi) {
        return static_cast<long>(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    }

    // Cells that are not of the range's most common contents: 0 when the range is uniform.
    long Impurity(const MapCell& lo, const MapCell& hi, const std::vector<int>& present) const {
        // Counts of 7, 2 and 1 in a range of 10 cells give 3.
        long most = 0;
        for (int k : present) most = std::max<long>(most, counts[k].count(lo, hi));
        return Volume(lo, hi) - most;
    }

    int AddLeaf(MapContents contents, const MapCell& lo, const MapCell& hi) {
        const int leaf = static_cast<int>(tree.leaves.size());
        tree.leaves.push_back({contents, lo, hi});
        MapCell c;
        for (c[2] = lo[2]; c[2] < hi[2]; ++c[2])
            for (c[1] = lo[1]; c[1] < hi[1]; ++c[1])
                for (c[0] = lo[0]; c[0] < hi[0]; ++c[0]) tree.leaf_of_cell[grid.index(c)] = leaf;
        // Leaf 0 becomes -1 and leaf 3 becomes -4, so no leaf is mistaken for node 0; the same sum
        // turns -4 back into 3.
        return -1 - leaf;
    }

    int Build(const MapCell& lo, const MapCell& hi) {
        std::vector<int> present;
        const long volume = Volume(lo, hi);
        for (int k = 0; k < static_cast<int>(kinds.size()); ++k) {
            const int n = counts[k].count(lo, hi);
            if (n == volume) return AddLeaf(kinds[k], lo, hi);
            // A kind missing here is missing from every smaller range too, so the trial cuts can
            // skip it.
            if (n > 0) present.push_back(k);
        }
        // The split that leaves the fewest cells of a minority contents, then the most even one.
        long best_cost = std::numeric_limits<long>::max(), best_balance = 0;
        int best_axis = 0, best_line = 0;
        for (int a = 0; a < 3; ++a) {
            // Lines strictly inside the range leave cells on both sides, so each recursion works
            // on a smaller range.
            for (int l = lo[a] + 1; l < hi[a]; ++l) {
                MapCell back_hi = hi, front_lo = lo;
                back_hi[a] = l;
                front_lo[a] = l;
                const long cost = Impurity(lo, back_hi, present) + Impurity(front_lo, hi, present);
                const long balance = std::labs(Volume(lo, back_hi) - Volume(front_lo, hi));
                if (cost < best_cost || (cost == best_cost && balance < best_balance)) {
                    best_cost = cost;
                    best_balance = balance;
                    best_axis = a;
                    best_line = l;
                }
            }
        }
        const int node = static_cast<int>(tree.nodes.size());
        // The node takes its place before its children are built, which gives the preorder. The
        // links are filled in later by index, as the recursion can move the vector's storage.
        tree.nodes.push_back({best_axis, best_line, {0, 0}, lo, hi});
        MapCell back_hi = hi, front_lo = lo;
        back_hi[best_axis] = best_line;
        front_lo[best_axis] = best_line;
        const int front = Build(front_lo, hi);
        const int back = Build(lo, back_hi);
        tree.nodes[node].child = {front, back};
        return node;
    }
};

double PlaneDist(const MapTreeNode& node, const MapGrid& grid) {
    return grid.lines[node.axis][node.line];
}

// Walks down while the segment lies on one side of each plane and splits it where it crosses one.
// The part that starts at p1 is tested first.
bool Blocked(const MapTree& tree, const MapGrid& grid, int child, const std::array<double, 3>& p1,
             const std::array<double, 3>& p2) {
    while (child >= 0) {
        const MapTreeNode& node = tree.nodes[child];
        const double dist = PlaneDist(node, grid);
        const double t1 = p1[node.axis] - dist, t2 = p2[node.axis] - dist;
        if (t1 >= 0 && t2 >= 0) {
            child = node.child[0];
        } else if (t1 < 0 && t2 < 0) {
            child = node.child[1];
        } else {
            // One of t1 and t2 is negative and the other is not, so the divisor is not zero: 16
            // and -48 give 0.25, a quarter of the way to p2.
            const double frac = t1 / (t1 - t2);
            std::array<double, 3> mid;
            for (int a = 0; a < 3; ++a) mid[a] = p1[a] + frac * (p2[a] - p1[a]);
            const int side = t1 < 0 ? 1 : 0;
            return Blocked(tree, grid, node.child[side], p1, mid) ||
                   Blocked(tree, grid, node.child[1 - side], mid, p2);
        }
    }
    const MapContents contents = tree.leaves[-1 - child].contents;
    return contents == MapContents::Solid || contents == MapContents::Sky;
}

}  // namespace

MapTree MapTree_Build(const MapGrid& grid) {
    MapTree tree;
    tree.leaf_of_cell.assign(grid.contents.size(), 0);
    Builder builder{grid, tree, {}, {}};
    for (MapContents kind : kAllContents) {
        MapCellCounts counts(grid, kind);
        if (counts.count({0, 0, 0}, grid.cells) == 0) continue;
        builder.kinds.push_back(kind);
        builder.counts.push_back(std::move(counts));
    }
    const int root = builder.Build({0, 0, 0}, grid.cells);
    // A uniform grid comes back as leaf 0, that is -1. The queries start at node 0, so a node with
    // both children -1 serves as the root.
    if (root < 0) tree.nodes.push_back({0, 0, {root, root}, {0, 0, 0}, grid.cells});
    return tree;
}

MapContents MapTree_PointContents(const MapTree& tree, const MapGrid& grid,
                                  const std::array<double, 3>& point) {
    int child = 0;
    while (child >= 0) {
        const MapTreeNode& node = tree.nodes[child];
        child = node.child[point[node.axis] - PlaneDist(node, grid) < 0 ? 1 : 0];
    }
    return tree.leaves[-1 - child].contents;
}

bool MapTree_Blocked(const MapTree& tree, const MapGrid& grid, const std::array<double, 3>& p1,
                     const std::array<double, 3>& p2) {
    return Blocked(tree, grid, 0, p1, p2);
}
