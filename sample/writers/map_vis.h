// Leaf visibility and the ambient sound levels of leafs.
#pragma once

#include "writers/map_tree.h"

#include <array>
#include <cstdint>

// The compressed row in which all `visleafs` leafs are visible: one bit per leaf, with runs of
// zero bytes written as a zero and a count.
Bytes MapVis_AllVisibleRow(int visleafs);

// The murmur of water and slime, the wind of the sky and the roar of lava heard in an open
// leaf: loudest inside or beside the volume, silent from kMapAmbientRange units away.
inline constexpr double kMapAmbientRange = 384;
inline constexpr int kMapAmbientLoudest = 160;
std::array<std::uint8_t, kAmbientCount> MapVis_Ambient(const MapTreeLeaf& leaf, const MapTree& tree,
                                                       const MapGrid& grid);
