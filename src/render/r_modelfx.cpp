/*
 * Turns what an entity's model asks for into particles, coronas, dynamic lights, beams and
 * footstep sounds. R_ModelEffects leaves early while effects are held, then walks a fixed row of
 * tests in which a script word or the model's effect kind switches an effect on, so one entity can
 * run several in a call. Between calls the entity itself keeps the state: its last step frame,
 * next spark time and fade. Within a call, the ceiling point found by the lamp tests is handed on
 * to the hearth, so those tests must come first.
 */
#include "render/r_modelfx.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "client/client.h"
#include "core/console.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/particles/fx_ambient.h"
#include "render/particles/fx_impacts.h"
#include "render/particles/fx_pool.h"
#include "render/particles/fx_trails.h"
#include "render/particles/sparks.h"
#include "render/r_flares.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "server/server.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

constexpr float kCeilingProbe = 33;
constexpr float kFootstepProbe = 33;
constexpr int kFootstepChannel = 3;
constexpr int kNoEntity = -1;
constexpr float kGrassFadeStart = 3;
constexpr float kGrassFadeRate = 0.0025f;
constexpr float kGrassHiddenAlpha = 0.1f;
constexpr float kSpikeReach = 425;
constexpr float kLaserReach = 9096;
constexpr int kTorchFlareTexture = 1;

// The frames of each character variant on which a foot lands.
struct step_frames_t {
    int count;
    int frames[4];
};
// Indexed by the model's variant, so the order of the rows matters. The count keeps the
// zero-filled tail of a two-frame row from matching frame 0.
constexpr step_frames_t kStepFrames[] = {
    {4, {1, 4, 7, 10}},     // player
    {2, {74, 78}},          // soldier
    {2, {25, 29}},          // enforcer
    {2, {22, 25}},          // demon
    {2, {26, 30}},          // ogre
    {4, {12, 14, 19, 23}},  // knight
    {4, {17, 23, 30, 33}},  // shambler
};

float R() {
    return static_cast<float>(Math_Rand15());
}

int Trunc(float v) {
    return static_cast<int>(v);
}

// Lays the three client arrays end to end, so that a static and a temporary entity with the same
// index get different light keys: static entity 5 has MAX_EDICTS + 5.
int EntityKey(const clentity_t* e) {
    if (e >= cl_entities && e < cl_entities + MAX_EDICTS) return static_cast<int>(e - cl_entities);
    if (e >= cl_static_entities && e < cl_static_entities + MAX_STATIC_ENTITIES)
        return MAX_EDICTS + static_cast<int>(e - cl_static_entities);
    if (e >= cl_temp_entities && e < cl_temp_entities + MAX_TEMP_ENTITIES)
        return MAX_EDICTS + MAX_STATIC_ENTITIES + static_cast<int>(e - cl_temp_entities);
    // An entity outside the three arrays shares the key of cl_entities[0].
    return 0;
}

void Light(int key, const Vec3& origin, float radius, float seconds, float decay, float r, float g, float b) {
    dynlight_t* light = CL_NewDlight(key);
    light->origin = origin;
    light->radius = radius;
    // A moment on the client clock, not a duration.
    light->die = static_cast<float>(cl.time) + seconds;
    light->decay = decay;
    light->colour = {r, g, b};
}

// The coronas of a lamp under a ceiling and the light it casts; returns the ceiling point.
// `always` is the hearth-less lamp of its own kind: every corona and the light whatever the
// variable and the trace say.
Vec3 CeilingLight(clentity_t* e, bool always) {
    const Vec3 origin = e->origin;
    Vec3 hit = origin + Vec3{0, 0, kCeilingProbe};
    // `hit` goes in as the end of the probe and comes back as the trace result. A fraction below 1
    // means that something was met within the probe's 33 units.
    const float fraction = View_TraceWorld(origin, hit, &hit, nullptr);
    const float fluor = r_autofluor.value;
    if (fraction < 1 || always) {
        if (R() * 0.0030519f < 2) R_FxSparkShower(hit, Vec3{});
        // The three coronas hang 1, 5 and 10 units below the ceiling point and grow from 70..90
        // over 170..290 to 290..400, with a new random size at each call. For an ordinary lamp
        // r_autofluor must be above 1 for the second, above 2 for the third and above 3 for the
        // light.
        Flare_AddColored(hit - Vec3{0, 0, 1}, Trunc(70 + R() * 0.00061037f), 0, 125, 100, 100, 255);
        if (always || fluor > 1)
            Flare_AddColored(hit - Vec3{0, 0, 5}, Trunc(170 + R() * 0.0036622f), 0, 25, 120, 120, 225);
        if (always || fluor > 2)
            Flare_AddColored(hit - Vec3{0, 0, 10}, Trunc(290 + R() * 0.0033570f), 0, 115, 250, 180, 105);
        if (always || fluor > 3 || mod_tenebrae.value != 0)
            Light(EntityKey(e), hit - Vec3{0, 0, 15}, 300, always ? 33.0f : 13.0f, 200, 1, 1, 1);
    }
    if (always || fluor > 1) Flare_AddColored(origin, Trunc(50 + R() * 0.0015259f), 0, 10, 200, 200, 240);
    Flare_AddColored(origin, Trunc(100 + R() * 0.0030519f), 0, 5, 200, 200, 240);
    return hit;
}

void Footsteps(clentity_t* e, const modelslot_t* m) {
    const int variant = m->variant;
    // A value of 1 leaves the steps to variant 0, the player; values other than 0 and 1 admit the
    // monsters too.
    if (r_autofoot.value == 0 || (r_autofoot.value == 1 && variant > 0)) return;
    if (variant < 0 || variant >= static_cast<int>(std::size(kStepFrames))) return;
    // The same animation frame can be drawn many times; without this test the sound would start
    // again at each draw.
    if (e->frame == e->last_step_frame) return;
    const step_frames_t& steps = kStepFrames[variant];
    bool step = false;
    for (int i = 0; i < steps.count; ++i) step = step || steps.frames[i] == e->frame;
    if (!step) return;
    // A trace that runs its full length met no floor: the model is in the air and makes no step.
    if (View_TraceWorld(e->origin, e->origin - Vec3{0, 0, kFootstepProbe}, nullptr, nullptr) >= 1) return;
    sfx_t* sound = (variant == 2 || variant == 4 || variant == 6) ? cl_sfx_autofot2 : cl_sfx_autofoot;
    // The volume varies between 0.9 and 1.0.
    if (sound)
        CL_StartSound(kNoEntity, kFootstepChannel, sound, e->origin, (90 + R() * 0.0003052f) * 0.01f, 1);
    // Stored only for a step on the ground. A landing frame therefore sounds again once another
    // landing frame has taken its place, as with alternating feet: 74, 78, 74.
    e->last_step_frame = e->frame;
}

Vec3 Forward(const clentity_t* e) {
    Vec3 forward;
    Math_AnglesToVectors(e->angles, &forward, nullptr, nullptr);
    Math_MakeUnit(forward);
    return forward;
}

// Follows the heading with the height mirrored, as SpikeBeam does, but lets the world cut the ray
// short and draws only as far as the point met.
void LaserBeam(clentity_t* e) {
    const Vec3 f = Forward(e);
    const Vec3 origin = e->origin;
    Vec3 hit = origin + Vec3{kLaserReach * f.x, kLaserReach * f.y, -kLaserReach * f.z};
    View_TraceWorld(origin, hit, &hit, nullptr);
    R_SparkStreak(origin, hit, 0.1f, 3, Vec3{255, 255, 1});

    // Half the height of the beam, 2..3 units, drawn afresh at each call so that the beam
    // flickers.
    const float half = 2 + R() * 0.0000305f;
    GlState state;
    state.Disable(GL_TEXTURE_2D);
    Batch_Begin(BatchPrimitive::Quads, BATCH_COLOUR);
    // The alpha falls from 1 at the model to 0 at the far end. The corners go round the quad (near
    // bottom, far bottom, far top, near top); another order would twist it.
    Batch_Colour(0.7f, 0, 0, 1);
    Batch_Vertex(origin.x, origin.y, origin.z - half);
    Batch_Colour(0.7f, 0, 0, 0);
    Batch_Vertex(hit.x, hit.y, hit.z - half);
    Batch_Vertex(hit.x, hit.y, hit.z + half);
    Batch_Colour(0.7f, 0, 0, 1);
    Batch_Vertex(origin.x, origin.y, origin.z + half);
    Batch_End();
    // Flushed while `state` is in scope, so that the quad is drawn with texturing still off.
    Batch_Flush();
    // Back to white, so that later drawing is not tinted by the beam's colour.
    glColor4f(1, 1, 1, 1);
}

bool EffectsHeld() {
    // The server's pause flag counts only while a server is active here.
    return cl.paused || (sv.active && sv.paused) || key_dest != KeyDest::Game;
}

void Brazier(clentity_t* e, const Vec3& origin) {
    R_FxTorchFlame(e, 1);
    // The wide jet starts up to 9 units off the centre sideways and from 10 below to 13 above it;
    // the next one stays within 6 units.
    R_FxFlameJet(origin + Vec3{R() * 0.00054933f - 9, R() * 0.00054933f - 9, R() * 0.00070193f - 10}, 0,
                 Trunc(6 + R() * 0.0003052f));
    R_FxFlameJet(origin + Vec3{R() * 0.00036622f - 6, R() * 0.00036622f - 6, R() * 0.00036622f - 6}, 0,
                 Trunc(6 + R() * 0.00012207f));
    Flare_Add(origin, 40, 0, 10, 199, 139, 139, R_FxTextureOfKind(kTorchFlareTexture));
    Flare_AddColored(origin + Vec3{0, 0, 4}, 60, 0, 80, 150, 0, 0);
}

void FireLamp(clentity_t* e, const Vec3& origin) {
    R_FxTorchFlame(e, 0);
    // About 16 calls in 1000 leave a puff, and 1 in 100 throws sparks.
    if (R() * 0.0076296f > 246) R_FxTrailPuff(origin + Vec3{0, 0, 4});
    if (R() * 0.0122074f < 4) R_FxSparkShower(origin, Vec3{0, 0, 4});
    Flare_AddColored(origin, 28, 0, 90, 250, 0, 0);
    Flare_AddColored(origin + Vec3{0, 0, 10}, 90, 0, 50, 245, 210, 65);
}

void Lightning(const Vec3& origin) {
    // A small corona that jitters by up to 2 units on each axis around the steady one below.
    Flare_AddColored(origin + Vec3{R() * 0.00012207f - 2, R() * 0.00012207f - 2, R() * 0.00012207f - 2}, 6, 0,
                     90, 255, 100, 100);
    Flare_AddColored(origin, 18, 0, 90, 250, 0, 0);
    R_FxFocusBurst(origin);
    R_FxElectricFlash(origin);
}

// The beam runs along the model's heading, mirrored in height.
void SpikeBeam(const clentity_t* e, const Vec3& origin) {
    const Vec3 f = Forward(e);
    R_FxModelBeam(origin, origin + Vec3{kSpikeReach * f.x, kSpikeReach * f.y, -kSpikeReach * f.z});
}

void Hearth(clentity_t* e, const Vec3& origin, const Vec3& ceiling) {
    Flare_AddColored(origin, Trunc(100 + R() * 0.0030519f), 0, 115, 250, 180, 105);
    Light(EntityKey(e), ceiling, 200, 3, 200, 1.0f, 0.7f, 0.6f);
    R_FxSmallFlame(e, 1);
}

// Grass thins out with distance from the eye and is hidden beyond the fade.
void FadeGrass(clentity_t* e, const Vec3& origin) {
    // With these constants the alpha is 3 - 0.0025 * distance: full up to 800 units, 0.5 at 1000
    // and 0 at 1200, beyond which the grass is hidden.
    const float alpha = kGrassFadeStart - Math_Length(origin - r_frame.origin) * kGrassFadeRate;
    if (alpha < 0) {
        e->alpha = kGrassHiddenAlpha;
        e->engine_class = EngineClass::FadedOut;
    } else {
        // The class is set in both branches, so that hidden grass shows again when the eye comes
        // back.
        e->engine_class = EngineClass::None;
        e->alpha = alpha > 1 ? 1 : alpha;
    }
}

void HitSparks(clentity_t* e, const Vec3& origin) {
    // The next burst comes 1 to 20 seconds from now.
    e->next_hit_time = static_cast<float>(cl.time) + (10 + R() * 0.0057985f) * 0.1f;
    CL_RandomHitEffect(origin);
}

}  // namespace

void R_ModelEffects(clentity_t* e) {
    if (EffectsHeld() || !e || !e->model) return;
    modelslot_t* m = e->model;
    const auto& s = m->script;
    const ModelEffect kind = m->effect;
    const Vec3 origin = e->origin;
    // Where the hearth's light goes: the ceiling point of a lamp row, else the point above the
    // model where that row would look for a ceiling.
    Vec3 ceiling = origin + Vec3{0, 0, kCeilingProbe};
    // A model that has both the script word and the matching kind still gets the effect once,
    // since the two meet in one test.
    auto on = [kind](int word, ModelEffect k) { return word != 0 || kind == k; };

    if (kind == ModelEffect::Torch) R_FxTorchFlame(e, 1);
    if (kind == ModelEffect::Brazier) Brazier(e, origin);
    // extra_fx starts at 1, so these sparks appear only after it has been raised above 2.
    if (on(s.use_FIRE2, ModelEffect::Missile) && extra_fx.value > 2) R_FxSparkShower(origin, Vec3{0, 0, -1});
    if (on(s.use_FIRELAMP, ModelEffect::Flame)) FireLamp(e, origin);
    // The coin toss skips about half the calls, which makes this glow flicker where the next one
    // is steady.
    if (on(s.use_BLUEFIRE2, ModelEffect::BlueFlicker) && (std::rand() & 1)) R_FxBlueGlow(e, 1);
    if (on(s.use_BLUEFIRE, ModelEffect::BlueFire)) R_FxBlueGlow(e, 1);
    if (on(s.use_DOWFIRE, ModelEffect::Fire)) R_FxFire(e);
    if (on(s.use_ENGINEFIRE2, ModelEffect::FireBall)) R_FxFireBall(e);
    if (on(s.use_BIGFIRE, ModelEffect::SmallFlame)) R_FxSmallFlame(e, 1);
    if (on(s.use_FOGMAKER, ModelEffect::Steam)) R_FxSteam(origin);
    if (on(s.use_FOGMAKERLITE, ModelEffect::FogBank)) R_FxFogBank(e);
    if (on(s.use_WATERFALL, ModelEffect::Waterfall)) R_FxPlasmaGlow(e);
    if (on(s.use_SPARKSHOWER, ModelEffect::SparkShower)) R_FxSparkShower(origin, Vec3{0, 0, -1});
    if (on(s.use_ALIENBLOOD, ModelEffect::GreenGlow)) R_FxGreenGlow(origin);
    if (on(s.use_BOLTFX, ModelEffect::BlueSparks) && R() * 0.0030519f < 4) R_FxBlueSpark(origin);
    if (on(s.use_SUN, ModelEffect::Sun)) R_FxFocusFlicker(origin);
    if (on(s.use_LASER, ModelEffect::Lightning)) Lightning(origin);
    if (on(s.use_SPIKE, ModelEffect::SpikeBeam) && R() * 0.0305185f < 5) SpikeBeam(e, origin);
    // A hearth gets a traced ceiling only through this test: its script must set use_LUX or glow,
    // and r_autofluor must not be 0. Otherwise its light stays 33 units above the model.
    if (on(s.use_LUX || s.glow, ModelEffect::CeilingLight) && r_autofluor.value != 0)
        ceiling = CeilingLight(e, false);
    if (kind == ModelEffect::CeilingLamp) ceiling = CeilingLight(e, true);
    // Lives for 0.01 seconds and is renewed by each call, so it ends almost as soon as the entity
    // is no longer drawn.
    if (on(s.use_LIGHT, ModelEffect::Light)) Light(EntityKey(e), origin, 350, 0.01f, 300, 1, 1, 1);
    if (kind == ModelEffect::Hearth) Hearth(e, origin, ceiling);
    if (on(s.use_VORE, ModelEffect::EnergyTrail)) R_FxEnergyTrail(origin, e);
    if (on(s.has_script_effects, ModelEffect::ScriptEffects))
        CL_EntityEffects(m->effect_values[0], m->effect_values[1],
                         static_cast<EngineClass>(m->effect_values[2]), m->model_flags, e, EntityKey(e));
    if (on(s.use_GIB, ModelEffect::BloodBubbles)) R_FxBloodBubble(origin);
    if (on(s.use_GRASS, ModelEffect::Grass)) FadeGrass(e, origin);
    if (on(s.use_LUX2, ModelEffect::Lantern))
        Flare_AddColored(origin, Trunc(70 + R() * 0.00061037f), 0, 95, 200, 200, 200);
    // The stored time spaces the bursts; without it they would come at each draw.
    if (kind == ModelEffect::HitSparks && e->next_hit_time < cl.time) HitSparks(e, origin);
    if (on(s.use_WALLSMOKE, ModelEffect::RisingSmoke)) R_FxRisingSmoke(origin);
    if (kind == ModelEffect::Flies) R_FxEntityFlies(e);
    if (on(s.use_LASERBEAM, ModelEffect::LaserBeam)) LaserBeam(e);
    if (kind == ModelEffect::Footsteps) Footsteps(e, m);
}

void R_DebugLine(const Vec3& from, const Vec3& to, float red, float green, float blue) {
    GlState state;
    state.Disable(GL_TEXTURE_2D);
    Batch_Begin(BatchPrimitive::Lines, BATCH_COLOUR);
    Batch_Colour(red, green, blue, 1);
    Batch_Vertex(from.x, from.y, from.z);
    Batch_Vertex(to.x, to.y, to.z);
    Batch_End();
    // As in LaserBeam, the flush comes before `state` ends, and the white colour after it.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}
