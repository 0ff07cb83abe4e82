// The hills of the "start" meadow: a terrain grid laid over the meadow's brush floor, and the
// map configuration that places it and switches it on when the level starts.
#pragma once

#include "writers/map.h"

#include <cstdint>
#include <string>
#include <vector>

// The meadow room of "start", south of the courtyard.
inline constexpr MapVec kMeadowMins{-224, -1376, -16};
inline constexpr MapVec kMeadowMaxs{800, -352, 320};

// The grid: 514 x 514 height bytes, row x then column y. Two world units a grid step, so that
// its 513 steps span the meadow; half a unit a height step, from the meadow's floor up.
inline constexpr int kTerrainGridSize = 514;
inline constexpr int kTerrainStep = 2;
inline constexpr float kTerrainHeightScale = 0.5f;
// Grid point (0, 0) at height 0 lies one step outside the meadow's south-west corner.
inline constexpr MapVec kTerrainOrigin{kMeadowMins[0] - 1, kMeadowMins[1] - 1, kMeadowMins[2]};

// The height bytes of "maps/start.raw": gentle hills of 12 to 44 units, sinking to near the
// floor at the meadow's walls.
std::vector<std::uint8_t> Sample_TerrainHeights();
