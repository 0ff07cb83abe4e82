// Liquid surfaces and the extra passes over drawn surfaces. Liquids (water, slime, lava,
// teleporters and invisible effect surfaces) are cut into small pieces at map load; each frame
// their texture coordinates ripple, their heights wave, and while they are drawn they scatter
// the automatic liquid effects (lava sparks and smoke, teleport rings, mist, bubbles, rain and
// snow from effect surfaces). The layers are extra blended passes over an already drawn surface:
// caustics, geometric caustics, detail, environment map and chrome, a script's detail texture,
// grass and smoke.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"
#include "net/protocol.h"

struct clentity_t;
struct glpoly_t;
struct modelslot_t;
struct msurface_t;

inline constexpr int kTurbTableSize = 256;
inline constexpr float kTurbAmplitude = 8;
inline constexpr float kTurbIndexScale = 40.74365894697049f;  // 128 / pi
inline constexpr float kLiquidTexScale = 0.015f;
inline constexpr float kCausticsTexScale = -0.0234375f;
inline constexpr float kGeoCausticsPhase = 5;
inline constexpr int kEffectColourDigit = 8;  // the name character that says "has an effect colour"

// Liquid classes by the first characters of the texture name.
enum class LiquidKind { Water, Lava, Teleport, EffectOnly };

// "r_wavestyle" ("0", archived): 1 waves along x only. Registered by R_LiquidStartup.
extern cvar_rec r_wavestyle;

// The effects the surfaces start: emitters of the effect particles, the projectiles' spark
// burst, flares and the animated-sky script. Hooks so that the surface tests count what each
// layer starts; host/ fills them, and an empty entry is left out (no particles).
struct surface_fx_hooks_t {
    void (*raindrop)(const Vec3& point) = nullptr;
    void (*snowflake)(const Vec3& point) = nullptr;
    void (*light_mote)(const Vec3& point, int kind) = nullptr;
    void (*colour_blobs)(const Vec3& point, const Vec3& velocity, int count, const Vec3& colour, int size,
                         int variant) = nullptr;
    void (*lava_spurt)(const Vec3& point, int count) = nullptr;
    void (*surface_mist)(const Vec3& point, const int* colour, int style) = nullptr;
    void (*red_smoke_puff)(const Vec3& point) = nullptr;
    void (*grey_smoke_puff)(const Vec3& point) = nullptr;
    void (*white_smoke_puff)(const Vec3& point) = nullptr;
    void (*focus_ring)(const Vec3& point) = nullptr;
    void (*implosion)(const Vec3& point) = nullptr;
    void (*bubble)(const Vec3& point) = nullptr;
    void (*meteor)(const Vec3& point) = nullptr;
    void (*cloud_puff)(const Vec3& point) = nullptr;
    void (*spark_burst)(const Vec3& point) = nullptr;
    void (*white_flare)(const Vec3& origin, float size, int kind, float alpha) = nullptr;
    // The animated-sky script: whether one is loaded, its cycle (writes the six faces when the
    // entry changes) and its tint.
    bool (*sky_script_active)() = nullptr;
    bool (*sky_advance_script)(double time, int (&faces)[6]) = nullptr;
    void (*sky_apply_colour)() = nullptr;
};
extern surface_fx_hooks_t surface_fx_hooks;

// Lava spark bursts made this level (bounded by r_autohell); the level reset clears it.
extern int r_lava_spark_bursts;
void R_ResetLavaSparks();

// Registers r_wavestyle (renderer start-up).
void R_LiquidStartup();
LiquidKind R_LiquidKind(const char* texture_name);

// Draws a liquid surface's pieces with rippled coordinates and waved heights (the texture is
// bound by the caller) and scatters its automatic effects while the game runs and has the keys.
void R_DrawLiquidSurface(msurface_t* surface);
// The effect of an effect-only surface, by the fourth name character ('d', 'r', 'l', 'p', 's').
void R_LiquidParticle(char kind, const Vec3& point);

// Layers over every polygon of a drawn surface. Each needs its texture (skipped without it).
void R_DrawCausticsLayer(msurface_t* surface);
void R_DrawGeoCausticsLayer(msurface_t* surface);
void R_DrawDetailLayer(msurface_t* surface);
void R_DrawScriptDetailLayer(msurface_t* surface, int texture, float scale);
void R_DrawEnvMapLayer(msurface_t* surface);  // only while gl_envmap is on
void R_DrawChromeLayer(msurface_t* surface);
void R_DrawAutoGrass(msurface_t* surface);
void R_DrawScriptGrass(msurface_t* surface, modelslot_t* model, float density);
void R_SurfaceSmoke(msurface_t* surface);

// The world surface's layers after its lightmapped pass (gl_caustics, gl_geocaustics, the grass
// and smoke flags, gl_detail), the chrome (EngineClass::Glass) or environment-map
// (EngineClass::Ice) layer of a brush entity, and the layers one texture-script stage names.
void R_DrawSurfaceLayers(msurface_t* surface, glpoly_t* poly);
void R_DrawEntityLayer(msurface_t* surface, glpoly_t* poly, EngineClass engine_class);
void R_DrawStageLayers(msurface_t* surface, glpoly_t* poly, int stage);
