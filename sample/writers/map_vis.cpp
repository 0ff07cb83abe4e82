/*
 * Builds the run-length coded visibility row, and the ambient sound levels of one leaf from its
 * box distance to each leaf of the tree that makes a sound.
 */
#include "writers/map_vis.h"

#include <algorithm>
#include <cmath>

namespace {

int AmbientOf(MapContents contents) {
    switch (contents) {
        case MapContents::Water:
            return kAmbientWater;
        case MapContents::Slime:
            return kAmbientSlime;
        case MapContents::Lava:
            return kAmbientLava;
        case MapContents::Sky:
            return kAmbientSky;
        default:
            return -1;
    }
}

double Gap(const MapTreeLeaf& a, const MapTreeLeaf& b, const MapGrid& grid) {
    double sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<int>& lines = grid.lines[axis];
        // Zero where the boxes touch or overlap on this axis. Gaps of 30, 40 and 0 give a distance
        // of 50.
        const double gap =
            std::max({0, lines[b.lo[axis]] - lines[a.hi[axis]], lines[a.lo[axis]] - lines[b.hi[axis]]});
        sum += gap * gap;
    }
    return std::sqrt(sum);
}

}  // namespace

Bytes MapVis_AllVisibleRow(int visleafs) {
    // Ten leafs take two bytes, 0xFF and 0x03; the spare high bits stay zero.
    Bytes row(static_cast<std::size_t>((visleafs + 7) / 8), 0);
    for (int leaf = 0; leaf < visleafs; ++leaf) row[leaf >> 3] |= static_cast<std::uint8_t>(1 << (leaf & 7));
    Bytes out;
    for (std::size_t i = 0; i < row.size();) {
        if (row[i]) {
            out.push_back(row[i++]);
            continue;
        }
        std::size_t run = 0;
        while (i < row.size() && row[i] == 0 && run < 255) {
            ++i;
            ++run;
        }
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(run));
    }
    return out;
}

std::array<std::uint8_t, kAmbientCount> MapVis_Ambient(const MapTreeLeaf& leaf, const MapTree& tree,
                                                       const MapGrid& grid) {
    std::array<std::uint8_t, kAmbientCount> out{};
    for (const MapTreeLeaf& other : tree.leaves) {
        const int channel = AmbientOf(other.contents);
        if (channel < 0) continue;
        // The nearest source sets the level, as sources do not add up. A gap of 96 gives 160 *
        // 0.75 = 120; beyond the range the value is negative and cannot beat the initial 0.
        const double loudness = kMapAmbientLoudest * (1 - Gap(leaf, other, grid) / kMapAmbientRange);
        if (loudness > out[channel]) out[channel] = static_cast<std::uint8_t>(loudness);
    }
    return out;
}
