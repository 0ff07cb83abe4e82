// The map's surfaces: coloured lightmaps in 128 x 128 blocks built when a map starts and kept
// current as light styles change and dynamic lights move; the visible leaves; the front-to-back
// walk of the world's node tree that draws visible surfaces with their lightmaps (one pass on
// two texture units with multitexture, else two passes); the sky, liquid and mirror chains; and
// brush-model entities (doors, lifts) drawn the same way.
#pragma once

#include "net/protocol.h"

#include <cstdint>

struct clentity_t;
struct msurface_t;
struct texture_t;
struct glpoly_t;

inline constexpr int kLightmapBlockSize = 128;  // texels on each side of a block
inline constexpr int kMaxLightmapBlocks = 512;
inline constexpr int kLightmapBytes = 4;    // RGBA, alpha 255
inline constexpr int kLightTexelSize = 16;  // world units per lightmap texel
inline constexpr int kNoStyle = 255;        // ends a surface's style list
inline constexpr int kMaxTextureAnimationSteps = 100;
// A surface faces the view when the plane distance of the entity-relative view origin passes this.
inline constexpr float kBackfaceEpsilon = 0.01f;

// Surface flags besides the map loader's (automatic grass grows on SURF_LAYERED surfaces).
inline constexpr int SURF_SMOKE = 0x200;

// The change rectangle of a block; empty is left = top = 128, width = height = 0.
struct lightrect_t {
    int left = kLightmapBlockSize, top = kLightmapBlockSize, width = 0, height = 0;
};

struct lightmap_state_t {
    int first_texture = 0;  // the first of the 512 reserved texture numbers, 0 before reserving
    int allocated[kMaxLightmapBlocks][kLightmapBlockSize];  // column heights
    bool modified[kMaxLightmapBlocks];
    lightrect_t changed[kMaxLightmapBlocks];
    std::uint8_t texels[kMaxLightmapBlocks][kLightmapBlockSize * kLightmapBlockSize * kLightmapBytes];
    int visframe = 0;        // visibility frame number of R_MarkVisibleLeafs
    bool version30 = false;  // translucent brush entities use the alpha test
};
extern lightmap_state_t r_lightmaps;

// The surfaces that later passes draw; each chain is emptied after its pass.
extern msurface_t* r_sky_chain;
extern msurface_t* r_liquid_chain;
extern msurface_t* r_mirror_chain;

// Set while the wireframe pass of the world or of a brush entity draws outlines.
extern int r_wireframe_pass;

// Drawing of later parts of the renderer that the surfaces call. Each may be null. Hooks so
// that the world tests draw the surfaces alone, or with only the parts they set; host/ fills them.
struct surface_hooks_t {
    void (*draw_sky_box)() = nullptr;
    void (*draw_sky_chain)(msurface_t* chain) = nullptr;
    bool (*sky_box_loaded)() = nullptr;
    void (*draw_liquid_surface)(msurface_t* surface) = nullptr;
    // The surface layers of an ordinary surface after its lightmapped pass (caustics, grass,
    // smoke, detail), and of the chrome and environment-map brush entities.
    void (*draw_layers)(msurface_t* surface, glpoly_t* poly) = nullptr;
    void (*draw_chrome)(msurface_t* surface, glpoly_t* poly, EngineClass engine_class) = nullptr;
    // The layers of one texture-script stage (environment map, grass, caustics, detail,
    // smoke), after the stage's polygon.
    void (*draw_stage_layers)(msurface_t* surface, glpoly_t* poly, int stage) = nullptr;
    void (*model_effects)(clentity_t* entity) = nullptr;
};
extern surface_hooks_t surface_hooks;

// Builds every lightmap and surface polygon of the client's models; once per map.
// Host_Error "AllocBlock: full, ..." when the lightmaps do not fit in 512 blocks.
void GL_CreateAllLightmaps();
// The block number for a width x height lightmap and its position in it (lowest, then leftmost).
int AllocBlock(int width, int height, int* s, int* t);
// Empties the allocation table (a new map).
void R_ClearLightmapAllocation();
// Marks the leaves (and their parents) seen from the view leaf for this visibility frame.
void R_MarkVisibleLeafs();
void R_DrawWorldModel();
void R_DrawLiquidChain();
void R_DrawBmodelEntity(clentity_t* entity);
// The texture frame to draw for the current entity and client time. Fatal on a broken chain.
texture_t* R_TextureAnimation(texture_t* texture);
// Draws the texture-script stages of a multitextured surface, lightmapped from `block`.
void R_DrawScriptStages(msurface_t* surface, glpoly_t* poly, int first_stage, int block);
// Builds the surface's lightmap as RGBA rows `stride` texels apart.
void R_BuildLightMap(msurface_t* surface, std::uint8_t* dest, int stride);
// Counts a world polygon and rebuilds the surface's lightmap into its block when a style or a
// dynamic light changed it.
void R_RenderDynamicLightmaps(msurface_t* surface);
// Binds a block's lightmap texture, uploading its changed rows first.
void R_BindLightmap(int block);
// The polygon of an ordinary surface from the map's edges (called for each at map start).
void R_BuildSurfacePolygon(msurface_t* surface, struct modelslot_t* model);
