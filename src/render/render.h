// The renderer as the rest of the engine sees it; the only render header that the client, the
// screen, the server and the platform include. It holds the frame (the view parameters that the
// view computation fills before every R_RenderView, the frame state of the scene passes and the
// list of entities to draw, which the client rebuilds each frame), the variables that other
// folders read, the drawing toolkit that the 2-D layers share with the passes, and the effects
// that the client and the server start. The drawing routines of the passes live in the other
// files of this folder.
#pragma once

#include "assets/model.h"
#include "client/client.h"
#include "core/cvar.h"
#include "core/mathlib.h"
// The drawing toolkit: the vertex batch and the GL state guard are whole components (a class
// with private state, inline helpers), which the 2-D layers draw with exactly as the passes do.
#include "render/batch.h"
#include "render/gl_state.h"

struct fxparticle_t;
struct picinfo_t;

// ---- The frame ----

inline constexpr int MAX_VISEDICTS = 1024;

// The plane-side classification of a frustum plane that is not axial.
inline constexpr int kPlaneAnyZ = 5;

struct frustumplane_t {
    Vec3 normal;
    float dist = 0;
    int type = kPlaneAnyZ;
    int signbits = 0;  // bit i set when normal component i is negative
};

// Filled by the view computation before every R_RenderView.
struct refdef_t {
    Vec3 vieworg;
    Vec3 viewangles;  // pitch, yaw, roll in degrees
    float fov_x = 90, fov_y = 90;
    int x = 0, y = 0, width = 0, height = 0;  // the view rectangle on the 2-D screen
};

// The state of the scene passes.
struct frame_state_t {
    Vec3 origin;  // the render origin, a copy of the view origin
    Vec3 forward, right, up;
    int framecount = 0;  // one more each scene pass
    mleaf_t* viewleaf = nullptr;
    mleaf_t* oldviewleaf = nullptr;
    frustumplane_t frustum[4];
    float world_matrix[16] = {};
    float depth_min = 0, depth_max = 1;
    clentity_t* current_entity = nullptr;
    Vec3 modelorg;  // the view origin relative to the current entity
    Vec3 shadelight;
    const float* shade_rows[2] = {};  // the two shading rows of the alias mesh code
    float shade_blend = 0;
    int world_polys = 0, entity_polys = 0;
    int mirror = 0;          // a mirror surface was seen in this frame
    int in_mirror_pass = 0;  // the mirrored scene pass is running
    int viewmodel = 0;       // set while the weapon model draws
    Vec3 sun;
    clentity_t world_entity;  // its model is the client's world model
};

extern refdef_t r_refdef;
extern frame_state_t r_frame;

struct visible_entities_t {
    clentity_t* list[MAX_VISEDICTS] = {};
    int count = 0;
};
extern visible_entities_t r_visibleents;

// Appends an entity to the visible list; false (and nothing added) when the list is full.
bool R_AddVisibleEntity(clentity_t* entity);

// The view blend colour (red, green, blue, alpha in 0..1) that the view computation leaves for
// the full-screen blend polygon.
extern float r_view_blend[4];

// Draws the whole view. Host_Error "R_RenderView: NULL worldmodel" without a world model.
void R_RenderView();
// |ax - bx| + |ay - by| + |az - bz|.
float Vec_ManhattanDistance(const Vec3& a, const Vec3& b);
// Returns the entity's fragments to the free list.
void R_UnlinkEntityFrags(clentity_t* entity);

// ---- Variables that other folders read ----

// Registered by R_Startup, like the next three groups: the client's bobbing, effects, fog and
// rocket trails.
extern cvar_rec r_bobbing, r_staticfx, gl_fogenable, gl_fogred, gl_fogblue, gl_foggreen, gl_xrayblast,
    gl_rocketStyle, extra_fx;
// The status bar's and the console's translucency, the centre print's place and font.
extern cvar_rec sbar_alpha, sbar_weaponsalpha, con_alpha, con_3dfont, centerfade, centeryoffset,
    print_center_to_console;
// Map shots on the loading screen, the frame-rate complaint, fire particles for the programs,
// the ambient sound switch and the echo volume.
extern cvar_rec mapshots, fpscroak, gl_particle_fire, sound_block, sound_ecovol;
// The timed command ("crono"), its step and its command text.
extern cvar_rec crono, cronostep, cronocmd;
// Read by the frame but registered by the client in its table's order.
extern cvar_rec r_aspect, mod_lsig, mod_focus, r_cloudplane, mod_tenebrae, r_cloudimage;

// ---- Textures and 2-D drawing (with the batch and the GL state guard above) ----

// Binds a texture number on the current unit, after drawing what is batched (which was meant
// for the texture bound before). The one way of binding a texture.
void GL_Bind(int texnum);
// Draws the picture at (x, y) through its script stages; the picture's s0 holds the index of
// the first stage. Each stage takes its animation frame, else its own texture, else the
// picture's; texture coordinates go through the scroll and wave of the stage.
void R_RscriptDrawPic(int x, int y, const picinfo_t* picture);
// Registers both automap commands (the quick-menu start-up calls it).
void R_AutomapAddCommands();

// ---- Flares ----

// Empties the flare table (a new map, the client's level reset).
void Flare_ClearAll();
// A white flare; nothing at all while r_drawflares is 0.
void Flare_AddWhite(const Vec3& origin, float size, int kind, float alpha);

// ---- Effects that the client and the server start ----
//
// Each emitter takes what particles its pool has left (an empty pool silently makes fewer, or
// none) and fills them in; the simulation does the rest.

// The point emitters: effects that need nothing but a point, which the game program starts by
// name through its builtins and the client starts from its messages and entities.
// Impacts and explosions (fx_impacts).
void R_FxImpactFlare(const Vec3& point);
void R_FxGunshotDust(const Vec3& point);
void R_FxExplosionSmoke(const Vec3& point);
void R_FxTarExplosion(const Vec3& point);
void R_FxSparkBurst232(const Vec3& point);
void R_FxSmokeAndSparks(const Vec3& point);
void R_FxImplosion(const Vec3& point);
void R_FxFocusRing(const Vec3& point);
void R_FxFocusFlare(const Vec3& point);
void R_FxFocusFlicker(const Vec3& point);
void R_FxFocusBurst(const Vec3& point);
void R_FxGlowToPoint(const Vec3& point);
void R_FxSmallExplosion(const Vec3& point);
void R_FxImpactSmoke(const Vec3& point);
void R_FxExplosionSmall3(const Vec3& point);
void R_FxTwoToneBurst(const Vec3& point);
void R_FxLavaBurst(const Vec3& point);
void R_FxTeleportFlash(const Vec3& point);
void R_FxTwinkle(const Vec3& point);
void R_FxAlienExplosion(const Vec3& point);

// Puffs, smoke, weather, liquids and the marker (fx_ambient).
void R_FxGreySmokePuff(const Vec3& point);
void R_FxWhiteSmokePuff(const Vec3& point);
void R_FxRedSmokePuff(const Vec3& point);
void R_FxCloudPuff(const Vec3& point);
void R_FxRisingSmoke(const Vec3& point);
void R_FxSteam(const Vec3& point);
void R_FxBigSmokeCloud(const Vec3& point);
void R_FxSnowflake(const Vec3& point);
void R_FxRaindrop(const Vec3& point);
void R_FxMeteor(const Vec3& point);
// The same meteor at the point itself; the particle, or null when the pool is empty.
fxparticle_t* R_FxMeteor2(const Vec3& point);
void R_FxPinkPuff(const Vec3& point);
void R_FxFogPuff(const Vec3& point);
// Nothing unless the point lies in water.
void R_FxBubble(const Vec3& point);
void R_FxBloodBubble(const Vec3& point);
void R_FxSplash(const Vec3& point);
void R_FxMarker(const Vec3& point);

// Flashes, flames and glows (fx_trails).
void R_FxElectricFlash(const Vec3& point);
void R_FxMissileFlame(const Vec3& point);
void R_FxPlasmaGlow2(const Vec3& point);
void R_FxGreenGlow(const Vec3& point);
void R_FxBlueSpark(const Vec3& point);
void R_FxGreenGlow2(const Vec3& point);
void R_FxBlueSpark2(const Vec3& point);

// Bursts of bouncing sparks (sparks).
void R_SparkBurst128(const Vec3& point);
void R_SparkBurst3(const Vec3& point);
void R_SparkBurst12(const Vec3& point);
void R_SparkBigBurst(const Vec3& point);
void R_SparkBurst256(const Vec3& point);
void R_SparkSingle(const Vec3& point);
void R_SparkSmoke16(const Vec3& point);
// Fog around a point: R_FxFogBank for a place that stands in for an entity (one kept place, so
// that its timing carries from call to call).
void R_FxFogBankAt(const Vec3& point);

// Impacts, explosions and the server's generic particle message (fx_impacts).
// The server's particle message: origin, direction (three signed bytes / 16), count, colour.
void R_FxReadParticleMessage();
// Count 128 is always the yellow spark burst; other counts make palette-coloured particles,
// changed by the colour when mod_extendedparticle is on.
void R_FxPaletteEffect(const Vec3& origin, const Vec3& direction, int colour, int count);
// A colour count below 1 counts as 1.
void R_FxColorExplosion(const Vec3& origin, int firstColour, int colourCount);
void R_FxSparkShower(const Vec3& origin, const Vec3& direction);
void R_FxSpikeImpact(const Vec3& origin, const Vec3& normal);
void R_FxBeamImpact(const Vec3& origin, const Vec3& direction);
void R_FxCustom(const Vec3& origin, const Vec3& colour, const Vec3& velocity, int count, int texture,
                float bounce, float size, int life, int flags);
void R_FxRailTrail(const Vec3& start, const Vec3& end, const Vec3& angles);
void R_FxTrail(const Vec3& start, const Vec3& end, const Vec3& angles);
void R_FxParticleBlast(const Vec3& origin, const Vec3& velocity, int count, const Vec3& colour, int jitter);
void R_FxExplosionFlames(const Vec3& origin);
void R_FxFlameBurst(const Vec3& origin, float scale);

// Weather and burning things placed in a map (fx_ambient). Box emitters start each particle
// at a random spot of the box's top face, 10 units below it: x = c1.x + (c2.x - c1.x) x
// (r AND 2047) / 2048, y likewise, z = c2.z - 10.
// Falls over the box c1..c2; `count` particles at most (none for a count below 1).
void R_FxSnowFall(const Vec3& c1, const Vec3& c2, int count);
void R_FxSnowFall2(const Vec3& c1, const Vec3& c2, int count);
void R_FxEmberFall(const Vec3& c1, const Vec3& c2, int count);
void R_FxDustFall(const Vec3& c1, const Vec3& c2, int count);
void R_FxAshFall(const Vec3& c1, const Vec3& c2, int count);
void R_FxRainFall(const Vec3& c1, const Vec3& c2, int count);
// Fog: one particle on average around the entity, and none in half of the calls.
void R_FxFogBank(clentity_t* entity);
// Burning effects; `scale` grows size, speed and spread.
void R_FxBlackSmoke(const Vec3& point, float scale);
void R_FxBurningBox(const Vec3& point, float scale);
void R_FxEmberGlow(const Vec3& point, float scale);
void R_FxPaleGlow(const Vec3& point, float size);
void R_FxLightningGlow(const Vec3& from, const Vec3& to);
// Lightning glows from `from` toward `to` in random steps of 2..160 units, ending at `to`. With
// `steps` false the walk draws the same random numbers but only the last glow, from `from`.
void R_FxParticleLine(const Vec3& from, const Vec3& to, bool steps);

// Effects attached to moving entities (fx_trails). Gated emitters make at most one particle per
// entity every 0.01 s of client time (the entity's fx_time). Smoke and bubble trails spend the
// entity's trail_strength (9.0 when the entity re-appears, 0.05 a particle) and stop at 0.
// Entity fields.
void R_FxBubbleSphere(clentity_t* entity);
// A swarm that grows over 20 s and thins out over the next 40 s (the entity's fx_time).
void R_FxEntityFlies(clentity_t* entity);
void R_FxBrightField(clentity_t* entity);
void R_FxSmokeField(clentity_t* entity);
// Trails.
// Rocket: a white flare and one or four flame clusters between the previous origin and the
// origin; a stale previous origin (x 0, far away) is brought to the origin.
void R_FxMissileTrail(clentity_t* entity);
void R_FxGrenadeTrail(const Vec3& from, const Vec3& to, clentity_t* entity);
void R_FxSmokeColumn1(clentity_t* entity);
void R_FxSmokeColumn2(clentity_t* entity);
void R_FxSmokeColumn3(clentity_t* entity);
void R_FxBubbleTrail(const Vec3& point, clentity_t* entity);
// Style 1 makes the smoke fall and fade (flags 0x100), else it wanders.
void R_FxSmokeTrail(const Vec3& point, clentity_t* entity, int style);
void R_FxBloodTrail(const Vec3& point, clentity_t* entity);
// `colour` is a palette index (taken modulo 256).
void R_FxTracerTrail(const Vec3& from, const Vec3& to, clentity_t* entity, int colour);
// Nothing without an entity or when the two points are the same.
void R_FxGlowTracer(const Vec3& from, const Vec3& to, clentity_t* entity, int colour);
void R_FxEnergyTrail(const Vec3& point, clentity_t* entity);
// Flames and glows on entities; `flag` set puts a flame at the entity's feet (frame nonzero: a
// wide, hot one).
void R_FxTorchFlame(clentity_t* entity, int flag);
void R_FxFlame(clentity_t* entity, int flag);
void R_FxSmallFlame(clentity_t* entity, int flag);
void R_FxFire(clentity_t* entity);
void R_FxFire2(clentity_t* entity);
void R_FxBlueFlame(clentity_t* entity);
void R_FxDrip(clentity_t* entity);
void R_FxFireBall(clentity_t* entity);
void R_FxPlasmaGlow(clentity_t* entity);
void R_FxBlueGlow(clentity_t* entity, int flag);

// The spark particles (sparks): untextured additive discs that bounce off the world.
// Up to `count` sparks of `kind` (SparkKind) at `origin` in the kind's colour; nothing while
// keys go anywhere but the game, for a count below 1 or a kind outside 0..5. Stops on an empty
// pool and returns the number made.
int R_SparkEmit(const Vec3& origin, int count, float speed, float life, int kind);
void R_SparkExplosion(const Vec3& p);
void R_SparkRing8(const Vec3& p);
// The styles of R_SparkTrail: coloured segments, streaks and embers.
namespace SparkTrail {
enum : int {
    AmberPuff = 0,  // amber sparks and pale puffs
    Puff = 1,
    Red = 2,
    Green = 3,
    Embers = 4,  // a burst of embers at the far end
    Yellow = 5,
    Pink = 6,
    Crackle = 7,  // a pale blue streak: crackling models
    PinkStreak = 8,
    DarkRedStreak = 9,
    WhiteStreak = 10,
    Rocket = 11,  // the jet along a rocket's flight line
    OrangeDust = 12,
};
}  // namespace SparkTrail
// The trail of `style` along from..to; other styles make nothing.
void R_SparkTrail(const Vec3& from, const Vec3& to, int style);

// The dust motes around the viewer (dust).
// Registers r_autodust and r_dustspeed (with the chase camera's variables, in their order).
void Dust_RegisterVariables();
// Marks every mote for respawn (video start-up and mode changes).
void Dust_Reset();

// ---- The projectile list ----
//
// Long-lived point emitters that run each frame until their lifetime mode ends them. Messages
// and programs give kinds and modes as numbers; a number without a name is kept and makes
// nothing (an unknown kind) or never ends by itself (an unknown mode).
enum ProjectileKind : int {
    PRJ_NONE = 0,
    PRJ_FLAME = 1,
    PRJ_BURNING_BOX = 2,
    PRJ_EMBERS = 4,
    PRJ_PALE_GLOW = 5,
    PRJ_BLACK_SMOKE = 7,
    PRJ_SMOKE_SPARKS = 8,
    PRJ_ELECTRIC = 9,
    PRJ_SPARK_SHOWER = 10,
    PRJ_LIGHTNING = 11,
};
enum ProjectileMode : int {
    PRJ_MODE_NONE = 0,
    PRJ_UNTIL_CLEARED = 1,
    PRJ_TIMED = 2,  // ends when its lifetime is over
    PRJ_FADE_TO_END = 3,
    PRJ_FADE_STEADY = 4,  // 0.1 a frame
    PRJ_ONE_FRAME = 5,
    PRJ_FADE_SOFT = 6,
};
inline constexpr float kProjectileLifetime = 43;
// Takes the first free projectile record, ending `lifetime` seconds of client time from now;
// prints "OVERFLOW: PRJ flood\n" when none is free.
void R_ProjectileAdd(const Vec3& origin, const Vec3& second, ProjectileKind kind, ProjectileMode mode,
                     float lifetime, float value, int extra);
// Empties the projectile list (each new map, the level reset).
void R_ProjectileClear();
// Once per frame after the beams: each projectile runs its emitter, then ages by its mode.
// Nothing with r_staticfx 0, while paused or while keys go anywhere but the game.
void R_ProjectileRun();
