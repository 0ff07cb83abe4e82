/*
 * Turns overlapping boxes into a grid of cells with one contents value each, and derives from such
 * a grid the one that a moving box collides with. MapGrid_FromBoxes paints the boxes onto the
 * cells in a fixed order; MapGrid_ForHull shifts the grid lines by the box's reach, tests each new
 * cell through MapCellCounts and lets Simplified merge equal slabs. Cell ranges are half-open, and
 * the lines must be sorted and unique before SizeGrid derives the cells from them.
 */
#include "writers/map_grid.h"

#include <algorithm>
#include <stdexcept>

namespace {

void SortUnique(std::vector<int>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// n lines bound n - 1 cells. All three axes need their final lines first, since the contents array
// is sized from them and overwritten.
void SizeGrid(MapGrid& grid, MapContents fill) {
    for (int a = 0; a < 3; ++a) grid.cells[a] = static_cast<int>(grid.lines[a].size()) - 1;
    grid.contents.assign(static_cast<std::size_t>(grid.count()), fill);
}

// Exact only when the coordinate is itself a line, as it is for the boxes that a grid was built
// from.
int LineIndex(const std::vector<int>& lines, int coordinate) {
    return static_cast<int>(std::lower_bound(lines.begin(), lines.end(), coordinate) - lines.begin());
}

// Calls visit(cell index) for every cell inside the box.
template <typename Visit>
void ForCellsOfBox(const MapGrid& grid, const MapBox& box, Visit visit) {
    // With lines -32, 0, 64, 96 a box from 0 to 64 gets lo 1 and hi 2, so only cell 1 is visited
    // on that axis.
    MapCell lo, hi;
    for (int a = 0; a < 3; ++a) {
        lo[a] = LineIndex(grid.lines[a], box.mins[a]);
        hi[a] = LineIndex(grid.lines[a], box.maxs[a]);
    }
    MapCell c;
    for (c[2] = lo[2]; c[2] < hi[2]; ++c[2])
        for (c[1] = lo[1]; c[1] < hi[1]; ++c[1])
            for (c[0] = lo[0]; c[0] < hi[0]; ++c[0]) visit(grid.index(c));
}

bool IsVolume(MapContents contents) {
    return contents == MapContents::Water || contents == MapContents::Slime ||
           contents == MapContents::Lava || contents == MapContents::Sky;
}

// Drops the lines whose two neighbouring slabs are alike: they separate nothing.
MapGrid Simplified(const MapGrid& grid) {
    std::array<std::vector<int>, 3> kept;  // old cell index where each new cell starts
    for (int a = 0; a < 3; ++a) {
        const int u = (a + 1) % 3, v = (a + 2) % 3;
        kept[a].push_back(0);
        for (int l = 1; l < grid.cells[a]; ++l) {
            // Compares slab l with the one below it; a single differing cell ends both loops and
            // keeps the line. Slabs solid, solid, empty, empty, solid keep the starts 0, 2 and 4.
            bool alike = true;
            MapCell c{};
            for (c[v] = 0; alike && c[v] < grid.cells[v]; ++c[v])
                for (c[u] = 0; alike && c[u] < grid.cells[u]; ++c[u]) {
                    MapCell below = c;
                    below[a] = l - 1;
                    c[a] = l;
                    alike = grid.at(below) == grid.at(c);
                }
            if (!alike) kept[a].push_back(l);
        }
    }
    MapGrid out;
    for (int a = 0; a < 3; ++a) {
        for (int start : kept[a]) out.lines[a].push_back(grid.lines[a][start]);
        out.lines[a].push_back(grid.lines[a].back());
    }
    SizeGrid(out, MapContents::Empty);
    // The slabs of a merged run are equal, so the first old cell of a run speaks for all of it.
    MapCell c;
    for (c[2] = 0; c[2] < out.cells[2]; ++c[2])
        for (c[1] = 0; c[1] < out.cells[1]; ++c[1])
            for (c[0] = 0; c[0] < out.cells[0]; ++c[0])
                out.contents[out.index(c)] = grid.at({kept[0][c[0]], kept[1][c[1]], kept[2][c[2]]});
    return out;
}

}  // namespace

MapBoxCells MapGrid_FromBoxes(const std::vector<MapBox>& boxes, MapContents outside) {
    if (boxes.empty()) throw std::runtime_error("map: a model without boxes");
    MapBoxCells out;
    MapGrid& grid = out.grid;
    MapVec lo = boxes[0].mins, hi = boxes[0].maxs;
    for (const MapBox& box : boxes) {
        for (int a = 0; a < 3; ++a) {
            if (box.mins[a] >= box.maxs[a]) throw std::runtime_error("map: a box without volume");
            grid.lines[a].push_back(box.mins[a]);
            grid.lines[a].push_back(box.maxs[a]);
            lo[a] = std::min(lo[a], box.mins[a]);
            hi[a] = std::max(hi[a], box.maxs[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        // With the margin of 32, box faces may lie from -32735 to 32735.
        if (lo[a] - kMapGridMargin < -kMaxMapCoordinate || hi[a] + kMapGridMargin > kMaxMapCoordinate)
            throw std::runtime_error("map: a box beyond the coordinate range");
        grid.lines[a].push_back(lo[a] - kMapGridMargin);
        grid.lines[a].push_back(hi[a] + kMapGridMargin);
        SortUnique(grid.lines[a]);
    }
    SizeGrid(grid, outside);
    out.owner.assign(grid.contents.size(), -1);
    out.room.assign(grid.contents.size(), -1);

    // Rooms open the solid, liquids and sky fill rooms, solid boxes stand in both.
    const int count = static_cast<int>(boxes.size());
    // Within a pass the later box wins a shared cell.
    for (int i = 0; i < count; ++i) {
        if (boxes[i].contents != MapContents::Empty) continue;
        ForCellsOfBox(grid, boxes[i], [&](int cell) {
            grid.contents[cell] = MapContents::Empty;
            out.owner[cell] = i;
            out.room[cell] = i;
        });
    }
    for (int i = 0; i < count; ++i) {
        if (!IsVolume(boxes[i].contents)) continue;
        ForCellsOfBox(grid, boxes[i], [&](int cell) {
            grid.contents[cell] = boxes[i].contents;
            // Room keeps its index from the first pass, so a water cell still tells which room it
            // lies in.
            out.owner[cell] = i;
        });
    }
    for (int i = 0; i < count; ++i) {
        if (boxes[i].contents != MapContents::Solid) continue;
        ForCellsOfBox(grid, boxes[i], [&](int cell) {
            grid.contents[cell] = MapContents::Solid;
            out.owner[cell] = i;
        });
    }
    return out;
}

MapGrid MapGrid_ForHull(const MapGrid& points, const MapHullBox& hull, bool outside_solid) {
    MapGrid grid;
    for (int a = 0; a < 3; ++a) {
        for (int line : points.lines[a]) {
            // The result for a moving box can only change where one of its faces meets a wall. A
            // wall at 0 and a box reaching from -16 to 16 give lines at -16 and 16; between them
            // the box straddles the wall.
            grid.lines[a].push_back(line - hull.maxs[a]);
            grid.lines[a].push_back(line - hull.mins[a]);
        }
        SortUnique(grid.lines[a]);
    }
    SizeGrid(grid, MapContents::Empty);
    const MapCellCounts solid(points, MapContents::Solid);
    const MapCellCounts sky(points, MapContents::Sky);

    // For each axis and cell: the range of `points` cells that the box around the cell's
    // centre overlaps, and whether the box reaches beyond that grid.
    std::array<std::vector<int>, 3> first, last;
    std::array<std::vector<bool>, 3> beyond;
    for (int a = 0; a < 3; ++a) {
        const std::vector<int>& p = points.lines[a];
        for (int i = 0; i < grid.cells[a]; ++i) {
            // The centre lies strictly between two lines, so no box face coincides with a wall
            // there and one test holds for the whole inside of the cell.
            const double centre = 0.5 * (grid.lines[a][i] + grid.lines[a][i + 1]);
            const double lo = centre + hull.mins[a], hi = centre + hull.maxs[a];
            int f = 0;
            while (f < points.cells[a] && p[f + 1] <= lo) ++f;
            // For walls -32, 0, 64, 96 and a reach of 16 either way, centre 32 spans 16 to 48 and
            // gives [1, 2); centre 0 spans -16 to 16 and gives [0, 2). A box wholly off the grid
            // gets an empty range.
            int l = f;
            while (l < points.cells[a] && p[l] < hi) ++l;
            first[a].push_back(f);
            last[a].push_back(l);
            beyond[a].push_back(lo < p.front() || hi > p.back());
        }
    }
    MapCell c;
    for (c[2] = 0; c[2] < grid.cells[2]; ++c[2])
        for (c[1] = 0; c[1] < grid.cells[1]; ++c[1])
            for (c[0] = 0; c[0] < grid.cells[0]; ++c[0]) {
                bool blocked = false;
                if (outside_solid) blocked = beyond[0][c[0]] || beyond[1][c[1]] || beyond[2][c[2]];
                if (!blocked) {
                    const MapCell lo = {first[0][c[0]], first[1][c[1]], first[2][c[2]]};
                    const MapCell hi = {last[0][c[0]], last[1][c[1]], last[2][c[2]]};
                    blocked = solid.count(lo, hi) + sky.count(lo, hi) > 0;
                }
                if (blocked) grid.contents[grid.index(c)] = MapContents::Solid;
            }
    return Simplified(grid);
}

// Entry (x, y, z) counts the matching cells below x, y and z. The extra layer at index 0 stays
// zero, so the recurrence needs no border cases, and the ascending loops fill the neighbours
// before they are read.
MapCellCounts::MapCellCounts(const MapGrid& grid, MapContents kind) {
    for (int a = 0; a < 3; ++a) size_[a] = grid.cells[a] + 1;
    sums_.assign(static_cast<std::size_t>(size_[0]) * size_[1] * size_[2], 0);
    for (int z = 1; z < size_[2]; ++z)
        for (int y = 1; y < size_[1]; ++y)
            for (int x = 1; x < size_[0]; ++x) {
                const int here = grid.at({x - 1, y - 1, z - 1}) == kind ? 1 : 0;
                sums_[(z * size_[1] + y) * size_[0] + x] =
                    here + at(x - 1, y, z) + at(x, y - 1, z) + at(x, y, z - 1) - at(x - 1, y - 1, z) -
                    at(x - 1, y, z - 1) - at(x, y - 1, z - 1) + at(x - 1, y - 1, z - 1);
            }
}

int MapCellCounts::count(const MapCell& lo, const MapCell& hi) const {
    if (lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]) return 0;
    // Eight reads, whatever the size of the range. On one axis, matches 1, 0, 1 give the table 0,
    // 1, 1, 2, and [1, 3) yields 2 - 1 = 1.
    return at(hi[0], hi[1], hi[2]) - at(lo[0], hi[1], hi[2]) - at(hi[0], lo[1], hi[2]) -
           at(hi[0], hi[1], lo[2]) + at(lo[0], lo[1], hi[2]) + at(lo[0], hi[1], lo[2]) +
           at(hi[0], lo[1], lo[2]) - at(lo[0], lo[1], lo[2]);
}
