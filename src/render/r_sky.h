// The sky: a sky box of six pictures drawn around the viewer, or the map's own sky texture
// projected onto the sky surfaces and scrolled with time. The sky surfaces also rain, snow,
// drop meteors, make daylight clouds and throw lightning with thunder, as the console
// variables or the sky texture's flags ask.
#pragma once

#include <cstdint>

struct msurface_t;

inline constexpr int kSkyBoxFaces = 6;
inline constexpr int kSkyNameSize = 256;  // 255 characters and the terminator
inline constexpr int kSkySourceWidth = 256;
inline constexpr int kSkySourceHeight = 128;
inline constexpr int kSkyLayerSide = 128;
inline constexpr float kSkyBoxHalfSize = 3072;
inline constexpr float kSkyProjection = 378;  // distance of the projected sky layer

// Faces in the order of the file suffixes.
enum SkyFace : int { SKY_RT = 0, SKY_BK, SKY_LF, SKY_FT, SKY_UP, SKY_DN };

struct sky_state_t {
    char name[kSkyNameSize] = {};  // empty: no sky box
    int faces[kSkyBoxFaces] = {};  // texture numbers, 0 for a face that did not load
    int solid_texture = 0;         // the two layers' numbers, taken once and reused
    int alpha_texture = 0;
    float scroll = 0;  // the scroll value of the current pass
};
extern sky_state_t r_sky;

// Registers "loadsky" (renderer start-up).
void R_SkyStartup();
// Builds the solid (right half) and alpha (left half) layers from a 256 x 128 sky image of 1
// (palette indices; index 0 of the alpha layer turns transparent) or 4 (RGBA) bytes a pixel.
void R_BuildSkyTextures(const std::uint8_t* pixels, int bytes_per_pixel);
// Sets the sky box; each face is "gfx/env/<name><suffix>", else "env/<name><suffix>", else the
// fallback face. An empty name means no sky box.
void R_ChangeSkybox(const char* name);
bool R_SkyBoxLoaded();
const char* R_SkyBoxName();
// "loadsky [name]".
void R_LoadSkyCmd();
// Six faces around the view origin.
void R_DrawSkyBox();
// The sky surfaces of the chain (fog off unless gl_fogsky), with their weather.
void R_DrawSkyChain(msurface_t* chain);
void R_DrawSkyPolys(msurface_t* chain);
