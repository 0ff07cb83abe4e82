// The placeholder texture that stands in for any map texture that is absent or has no image.
#pragma once

#include <cstdint>

struct texture_t;

inline constexpr int kNoTextureSize = 16;
inline constexpr int kNoTextureLevels = 4;  // 16, 8, 4 and 2 texels square

// The record named "notexture" (16 x 16), null until R_MakeNoTexture ran, and its palette
// indices by level: the top-left and bottom-right quarters are 255, the others 0.
extern texture_t* r_notexture_mip;
extern std::uint8_t* r_notexture_levels[kNoTextureLevels];

// Builds the record on the hunk (block "notexture"). Called once by Host_Startup, below the
// level mark, so that it outlives every level.
void R_MakeNoTexture();
