/*
 * Places each entity for the current frame between its last two server updates, runs its effects
 * and fills the list of entities to draw. CL_UpdateEntities asks CL_LerpFraction how far the
 * client time has come between the messages; that call may also correct cl.time. Each entity's new
 * origin and angles are then passed to CL_EntityEffects, whose helpers start particles and lights
 * and may spin or bob the entity itself. Those changes do not pile up, because the next frame
 * computes the place afresh from the messages. Old places are shifted down before the move, so
 * trails can span several frames.
 */
#include "client/cl_ents.h"

#include "assets/model.h"
#include "client/chase.h"
#include "client/cl_main.h"
#include "client/cl_trace.h"
#include "client/client.h"
#include "core/console.h"
#include "render/render.h"
#include "server/server.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The spin angle moves 100 degrees a second, in the steps of a 16-bit angle.
constexpr double kSpinSpeed = 100;
constexpr double kAngleSteps = 65536;
// Radians of the per-entity bobbing phase between neighbouring entity records.
constexpr float kPhaseStep = 2.39996323f;

// Dynamic lights of the effects, in seconds after the client time that they die.
constexpr float kShortLight = 0.001f, kFrameLight = 0.01f, kFlashLight = 0.1f;
// The white coronas of EngineClass::SmallWhiteFlare and LargeWhiteFlare; the small one also
// marks every entity under mod_predator.
constexpr float kSmallFlareSize = 200, kSmallFlareAlpha = 20;
constexpr float kLargeFlareSize = 2000, kLargeFlareAlpha = 100;
// The coronas of the light effect bits: the muzzle flash takes the small size above.
constexpr float kBrightFlareSize = 150, kLightFlareAlpha = 20;
// The rocket's jet: this long along the flight line, reaching this share of it behind.
constexpr float kRocketJetLength = 28, kRocketJetBehind = 0.4f;
constexpr Vec3 kWhiteLight{1, 1, 1};
constexpr Vec3 kWarmLight{1, 0.7f, 0.5f};
constexpr Vec3 kTracerLight{0.42f, 0.42f, 0.06f};
constexpr Vec3 kTracer2Light{0.88f, 0.58f, 0.31f};

// Palette colours of the tracer trails.
constexpr int kGlowTracerColour = 63, kTracerColour = 236;
// Particles a falling-weather entity adds over its box each frame.
constexpr int kWeatherCount = 1;
// Spark showers of the effect bits rise straight up.
constexpr Vec3 kShowerDirection{0, 0, 10};
// Entities of the lightning effect kind further than this from last frame's spot do not glow.
constexpr float kLightningGap = 100;

constexpr float kBrightShade = 255;

// Takes the short way round: from 350 to 10 degrees the difference is -340, which becomes 20. One
// correction is enough for angles less than a full turn apart.
float WrapAngle(float delta) {
    if (delta > 180) return delta - 360;
    if (delta < -180) return delta + 360;
    return delta;
}

// 100 degrees a second of client time, reduced to a whole 16-bit angle.
float SpinAngle() {
    // The angle comes from the clock and not from a running sum, so spinning entities agree and
    // nothing drifts. At 4.5 seconds, 450 degrees are 81920 steps; the mask leaves 16384, which is
    // 90 degrees. A full turn takes 3.6 seconds.
    const double raw = kSpinSpeed * cl.time * (kAngleSteps / 360.0);
    const long long steps = static_cast<long long>(raw) & 0xffff;
    return static_cast<float>(static_cast<double>(steps) * (360.0 / kAngleSteps));
}

// The sine of twice the angle s in degrees, so a bob repeats every 180 degrees, or 1.8 seconds. It
// is 1 at 45 degrees and 0 at both 0 and 360, so there is no jump when the spin angle wraps.
float Sin2(float s) {
    return std::sin(s * kPiF / 90);
}

// A phase of its own for each entity record that stays the same for it.
float EntityPhase(const clentity_t* entity) {
    // The address divided by the record size gives neighbours in an array consecutive numbers. The
    // remainder by 4096 keeps the product small enough for a float to hold its fraction well.
    const auto slot = reinterpret_cast<std::uintptr_t>(entity) / sizeof(clentity_t);
    return std::fmod(static_cast<float>(slot % 4096) * kPhaseStep, 2 * kPiF);
}

dynlight_t* Light(int key, const Vec3& origin, float radius, float lifetime,
                  const Vec3& colour = kWhiteLight) {
    dynlight_t* light = CL_NewDlight(key);
    light->origin = origin;
    light->radius = radius;
    light->die = static_cast<float>(cl.time) + lifetime;
    light->colour = colour;
    return light;
}

// The entity's model box, placed at its origin.
void ModelBox(const clentity_t* entity, Vec3& mins, Vec3& maxs) {
    mins = entity->origin;
    maxs = entity->origin;
    // Without a model the box shrinks to the origin, so box emitters still get a valid place.
    if (!entity->model) return;
    mins += entity->model->mins;
    maxs += entity->model->maxs;
}

// The particle effects of the effect bits, read in the entity's own effects field.
void EffectBitEmitters(clentity_t* entity) {
    const int effects = entity->effects;
    if (effects & EF_BRIGHTFIELD) {
        if (r_efflies.value != 0)
            R_FxEntityFlies(entity);
        else
            R_FxBrightField(entity);
    }
    if (effects & EF_BLUEGLOW) R_FxBlueGlow(entity, 0);
    if (effects & EF_TORCHFLAME) R_FxTorchFlame(entity, 0);
    if (effects & EF_FIRE) R_FxFire(entity);
    if (effects & EF_SPARKSHOWER) R_FxSparkShower(entity->origin, kShowerDirection);
    if (effects & EF_BURNINGBOX) {
        Vec3 mins, maxs;
        ModelBox(entity, mins, maxs);
        // Each axis is drawn on its own: with a box from 10 to 30, a random 0.5 gives 20.
        const Vec3 at{mins.x + Math_Random01() * (maxs.x - mins.x),
                      mins.y + Math_Random01() * (maxs.y - mins.y),
                      mins.z + Math_Random01() * (maxs.z - mins.z)};
        R_FxBurningBox(at, 1 + Math_Random01() * 3);
    }
}

void ExtraEmitters(int extra, clentity_t* entity) {
    // The bits are independent, so one entity can run several of these at once. EXF_BOBBING is
    // handled by CL_EntityEffects, after these emitters have used the unshifted origin.
    if (extra & EXF_ENERGYTRAIL) R_FxEnergyTrail(entity->origin, entity);
    if (extra & EXF_SMALLFLAME) R_FxSmallFlame(entity, 0);
    if (extra & EXF_STEAM) R_FxSteam(entity->origin);
    if (extra & EXF_FOGBANK) R_FxFogBank(entity);
    if (extra & EXF_SPARKSHOWER) R_FxSparkShower(entity->origin, kShowerDirection);
    if (extra & EXF_PLASMAGLOW) R_FxPlasmaGlow(entity);
    if (extra & EXF_BUBBLESPHERE) R_FxBubbleSphere(entity);
}

void WeatherBox(void (*fall)(const Vec3&, const Vec3&, int), const clentity_t* entity) {
    Vec3 mins, maxs;
    ModelBox(entity, mins, maxs);
    fall(mins, maxs, kWeatherCount);
}

void EffectBits(int effects, clentity_t* entity, int key) {
    if (effects & EF_MUZZLEFLASH) {
        Vec3 forward;
        Math_AnglesToVectors(entity->angles, &forward, nullptr, nullptr);
        // The light sits 18 units ahead and 16 up, near where a weapon would be, while the corona
        // stays at the entity's origin.
        Vec3 origin = entity->origin + 18 * forward;
        origin.z += 16;
        dynlight_t* light = Light(key, origin, 200, kFlashLight, kWarmLight);
        light->minlight = 1;
        Flare_AddWhite(entity->origin, kSmallFlareSize, 0, kLightFlareAlpha);
    }
    if (effects & EF_BRIGHTLIGHT) {
        Vec3 origin = entity->origin;
        origin.z += 16;
        Light(key, origin, 300, kShortLight, kWarmLight);
        Flare_AddWhite(entity->origin, kBrightFlareSize, 0, kLightFlareAlpha);
    }
    if (effects & EF_DIMLIGHT) {
        // The mask yields 0 to 31, so the radius flickers between 230 and 261.
        Light(key, entity->origin, static_cast<float>(230 + (std::rand() & 31)), kShortLight);
        // A corona that flickers in size from frame to frame.
        Flare_AddWhite(entity->origin, static_cast<float>((std::rand() - 2) & 31), 0, kLightFlareAlpha);
    }
}

// Engine classes that only run a falling-weather emitter over the entity's box.
struct weather_class {
    EngineClass engine_class;
    void (*fall)(const Vec3&, const Vec3&, int);
};
constexpr weather_class kWeatherClasses[] = {
    {EngineClass::Snow, R_FxSnowFall},    {EngineClass::Snow2, R_FxSnowFall2},
    {EngineClass::Embers, R_FxEmberFall}, {EngineClass::Dust, R_FxDustFall},
    {EngineClass::Ash, R_FxAshFall},
};

// Engine classes that only run an emitter of the entity.
struct emitter_class {
    EngineClass engine_class;
    void (*emit)(clentity_t*);
};
constexpr emitter_class kEmitterClasses[] = {
    {EngineClass::SmokeField, R_FxSmokeField},
    {EngineClass::Fire, R_FxFire},
    {EngineClass::Drip, R_FxDrip},
    {EngineClass::Fire2, R_FxFire2},
    {EngineClass::FireBall, R_FxFireBall},
    {EngineClass::SmokeColumn1, R_FxSmokeColumn1},
    {EngineClass::SmokeColumn3, R_FxSmokeColumn3},
    {EngineClass::SmokeColumn2, R_FxSmokeColumn2},
    {EngineClass::BlueFlame, R_FxBlueFlame},
};

// A smoking flame, three flames thick on a random half of the frames, with a light of its own.
void FlameLight(clentity_t* entity, int key) {
    R_FxSmokeColumn2(entity);
    R_FxFlame(entity, 0);
    if (std::rand() & 1) {
        R_FxFlame(entity, 0);
        R_FxFlame(entity, 0);
    }
    Light(key, entity->origin, static_cast<float>(150 + (std::rand() & 7)), 0);
}

// Engine-class effects; false when the entity is to have no further effects this frame.
bool EngineClassEffects(EngineClass engine_class, clentity_t* entity, int key, float s) {
    // A class found in either table does nothing else here, but true is still returned, so the
    // effects of the model's flags follow.
    for (const weather_class& row : kWeatherClasses) {
        if (row.engine_class == engine_class) {
            WeatherBox(row.fall, entity);
            return true;
        }
    }
    for (const emitter_class& row : kEmitterClasses) {
        if (row.engine_class == engine_class) {
            row.emit(entity);
            return true;
        }
    }
    // References into the entity: the cases below change the place and angles it is drawn with
    // this frame.
    Vec3& angles = entity->angles;
    float& z = entity->origin.z;
    switch (engine_class) {
        case EngineClass::SpinPitch:
            angles[PITCH] = s;
            break;
        case EngineClass::SpinRoll:
            angles[ROLL] = s;
            break;
        case EngineClass::SpinYaw:
            angles[YAW] = s;
            break;
        case EngineClass::SpinAll:
            angles = {s, s, s};
            break;
        case EngineClass::Bob:
            // The sine term runs from 0 to 10. Bob adds it, SinkDeep adds 10 minus it and Sink
            // adds 5 minus it, a range of -5 to 5. At s = 45 they add 10, 0 and -5.
            z += 5 * Sin2(s) + 5;
            break;
        case EngineClass::SinkDeep:
            z += 10 - (5 * Sin2(s) + 5);
            break;
        case EngineClass::Sink:
            z += 5 - (5 * Sin2(s) + 5);
            break;
        case EngineClass::Vehicle:
            // The same swing of 0 to 10 as Bob, but shifted by the entity's own phase so that
            // neighbours do not rise together.
            z += 5 * std::sin(s * kPiF / 90 + EntityPhase(entity)) + 5;
            break;
        case EngineClass::SmokeTrail:
            R_FxSmokeTrail(entity->origin, entity, 0);
            break;
        case EngineClass::FallingSmokeTrail:
            R_FxSmokeTrail(entity->origin, entity, 1);
            break;
        case EngineClass::BubbleTrail:
            R_FxBubbleTrail(entity->origin, entity);
            break;
        case EngineClass::Spark:
            R_FxGlowTracer(entity->previous_origin, entity->origin, entity, kGlowTracerColour);
            break;
        case EngineClass::SmallWhiteFlare:
            Flare_AddWhite(entity->origin, kSmallFlareSize, 0, kSmallFlareAlpha);
            break;
        case EngineClass::LargeWhiteFlare:
            Flare_AddWhite(entity->origin, kLargeFlareSize, 0, kLargeFlareAlpha);
            break;
        case EngineClass::FlickerLight:
            // On about half of the frames there is no light, and false makes CL_EntityEffects skip
            // the model's flag effects too.
            if (std::rand() & 1) return false;
            Light(key, entity->origin, static_cast<float>(250 + (std::rand() & 31)), 0);
            break;
        case EngineClass::FlameLight:
            FlameLight(entity, key);
            break;
        case EngineClass::BrightShade:
            entity->last_shadelight = {kBrightShade, kBrightShade, kBrightShade};
            break;
        case EngineClass::DarkShade:
            entity->last_shadelight = {-kBrightShade, -kBrightShade, -kBrightShade};
            break;
        default:
            break;
    }
    return true;
}

void ModelFlagEffects(int model_flags, clentity_t* entity, int key, float s) {
    if (model_flags & MF_ROTATE) {
        entity->angles[YAW] = s;
        if (r_bobbing.value != 0) entity->origin.z += 5 * Sin2(s) + 5;
    }
    if (model_flags & MF_ROCKET) {
        R_FxMissileTrail(entity);
        Light(key, entity->trail_start, 150, kFrameLight);
        // The model is tested because CL_EntityEffects checks only the entity pointer and can be
        // called for one without a model.
        const modelslot_t* model = entity->model;
        const bool blue_fire =
            model && ((model->effect == ModelEffect::Missile && gl_rocketStyle.value == 1) ||
                      model->script.use_BLUEFIRE2);
        if (blue_fire) {
            // A spark jet along the flight line, mostly ahead of the rocket.
            Vec3 forward;
            Math_AnglesToVectors(entity->angles, &forward, nullptr, nullptr);
            // The z is flipped because a model's pitch has the opposite sign to a view's. The jet
            // then runs from 28 * 0.4 = 11.2 units behind the origin to 28 ahead.
            const Vec3 jet = Vec3(forward.x, forward.y, -forward.z) * kRocketJetLength;
            R_SparkTrail(entity->origin - jet * kRocketJetBehind, entity->origin + jet, SparkTrail::Rocket);
        }
    }
    if (model_flags & MF_GRENADE) {
        R_FxGrenadeTrail(entity->trail_start, entity->origin, entity);
        Light(key, entity->origin, 25, kFrameLight);
    }
    // Either bit, or both together, gives a single trail.
    if (model_flags & (MF_GIB | MF_GIB_SECOND)) R_FxBloodTrail(entity->origin, entity);
    if (model_flags & MF_TRACER) {
        R_FxGlowTracer(entity->previous_origin, entity->origin, entity, kGlowTracerColour);
        Light(key, entity->origin, 250, kFrameLight, kTracerLight);
    }
    if (model_flags & MF_TRACER_SECOND) {
        R_FxTracerTrail(entity->trail_start, entity->origin, entity, kTracerColour);
        Light(key, entity->origin, 250, kFrameLight, kTracer2Light);
    }
    if (model_flags & MF_SPARKS) {
        // A triangle of sparks over the entity's last three places.
        R_SparkTrail(entity->origin, entity->trail_start, SparkTrail::Crackle);
        R_SparkTrail(entity->trail_start, entity->trail_extra, SparkTrail::Crackle);
        R_SparkTrail(entity->origin, entity->trail_extra, SparkTrail::Crackle);
    }
    if (model_flags & MF_FLOAT) entity->origin.z += 5 * std::sin(s * kPiF / 90 + EntityPhase(entity)) + 5;
}

}  // namespace

// Returns 0 at the older message's time, 1 at the newest, and the share between. With messages at
// 10.0 and 10.1 and the client at 10.05 it is 0.5. When a demo runs backwards, gap and numerator
// are both negative and the share comes out the same.
float CL_LerpFraction() {
    double gap = cl.mtime[0] - cl.mtime[1];
    // A zero gap must leave here, as it is the divisor below. In the other cases the client shows
    // the newest message as it is.
    if (gap == 0 || cl_nolerp.value != 0 || cl_link.timedemo || sv.active) {
        cl.time = cl.mtime[0];
        cl.frametime = cl.mtime[0] - cl.oldtime;
        return 1;
    }
    if (gap > kMaxLerpGap) {
        // After a long silence the older time is pulled up, so entities do not crawl across the
        // whole gap.
        cl.mtime[1] = cl.mtime[0] - kMaxLerpGap;
        gap = kMaxLerpGap;
    }
    const double f = (cl.time - cl.mtime[1]) / gap;
    if (f < 0) {
        // A small overshoot only clamps the share and leaves the clock alone; beyond one percent
        // of the gap the clock itself is moved. With a gap of 0.1 seconds that is one millisecond.
        // The upper end works in the same way.
        if (f < -0.01) {
            cl.time = cl.mtime[1];
            cl.frametime = cl.mtime[1] - cl.oldtime;
        }
        return 0;
    }
    if (f > 1) {
        if (f > 1.01) {
            cl.time = cl.mtime[0];
            cl.frametime = cl.mtime[0] - cl.oldtime;
        }
        return 1;
    }
    return static_cast<float>(f);
}

void CL_UpdateEntities() {
    const float f = CL_LerpFraction();
    r_visibleents.count = 0;
    cl.velocity = cl.mvelocity[1] + f * (cl.mvelocity[0] - cl.mvelocity[1]);
    // In a demo the view turns between the angles of the last two records. Otherwise cl.viewangles
    // is left untouched here.
    if (cl_link.demoplayback) {
        for (int j = 0; j < 3; ++j) {
            const float delta = WrapAngle(cl.mviewangles[0][j] - cl.mviewangles[1][j]);
            cl.viewangles[j] = cl.mviewangles[1][j] + f * delta;
        }
    }

    const int count = cl.num_entities < MAX_EDICTS ? cl.num_entities : MAX_EDICTS;
    // Entity 0 is the world, which is not placed or drawn through this list.
    for (int i = 1; i < count; ++i) {
        clentity_t* entity = &cl_entities[i];
        if (!entity->model) {
            // A forced relink without a model means that the entity has just vanished, so its old
            // links in the world are taken out.
            if (entity->forcelink) R_UnlinkEntityFrags(entity);
            continue;
        }
        // The newest message did not mention this entity, so it is no longer sent. Dropping the
        // model hides it, and clearing the effect state lets its emitters start afresh if it
        // returns.
        if (entity->msgtime != cl.mtime[0]) {
            entity->model = nullptr;
            for (float& word : entity->effect_state) word = 0;
            continue;
        }
        modelslot_t* model = entity->model;
        // Tested before the shift below, so the two places compared are those of the last two
        // frames drawn.
        if (model->effect == ModelEffect::Lightning &&
            Vec_ManhattanDistance(entity->origin, entity->previous_origin) < kLightningGap)
            R_FxLightningGlow(entity->previous_origin, entity->origin);
        // The oldest place is moved first, or it would be overwritten. If x was 10, 20 and 30 in
        // earlier frames and becomes 40 now, previous_origin is 30, trail_start 20 and trail_extra
        // 10.
        entity->trail_extra = entity->trail_start;
        entity->trail_start = entity->previous_origin;
        entity->previous_origin = entity->origin;

        // The older message holds no usable place for this entity, so it appears at the newest one
        // without gliding there.
        if (entity->forcelink) {
            entity->origin = entity->msg_origins[0];
            entity->angles = entity->msg_angles[0];
        } else {
            float share = f;
            const Vec3 delta = entity->msg_origins[0] - entity->msg_origins[1];
            for (int j = 0; j < 3; ++j) {
                // A jump beyond the limit on a single axis counts as a teleport, and the whole
                // entity goes straight to the new place.
                if (std::fabs(delta[j]) > kTeleportDistance) share = 1;
            }
            if (share >= 1) {
                for (float& word : entity->effect_state) word = 0;
            }
            // With 100 in the older message, 110 in the newer and a share of 0.25, the entity
            // stands at 102.5.
            entity->origin = entity->msg_origins[1] + share * delta;
            for (int j = 0; j < 3; ++j) {
                const float turn = WrapAngle(entity->msg_angles[0][j] - entity->msg_angles[1][j]);
                entity->angles[j] = entity->msg_angles[1][j] + share * turn;
            }
        }

        // Called only now because lights and particles start from the interpolated place, and
        // because bobbing added earlier would be overwritten.
        CL_EntityEffects(entity->effects, entity->extra_effects, entity->engine_class, model->model_flags,
                         entity, i);
        if (model->effect == ModelEffect::ScriptEffects) {
            Con_Write(" and 4 is %d \n", model->effect_values[2]);
            CL_EntityEffects(model->effect_values[0], model->effect_values[1],
                             static_cast<EngineClass>(model->effect_values[2]), model->model_flags, entity,
                             i);
        }
        // Every entity of the frame marked by a corona, seen through walls or not.
        if (mod_predator.value != 0) Flare_AddWhite(entity->origin, kSmallFlareSize, 0, kSmallFlareAlpha);
        if (entity->glow_size != 0)
            Light(i, entity->origin, entity->glow_size, kFrameLight, entity->glow_colour);
        // Cleared once the new place has been taken, so that the next frame interpolates.
        entity->forcelink = 0;

        // The player's own body is left out in first person, but its lights and particles have
        // already been made above. The same holds for hidden entities.
        if (i == cl.viewentity && chase_active.value == 0) continue;
        if (entity->engine_class == EngineClass::Hidden) continue;
        R_AddVisibleEntity(entity);
    }
    CL_LinkBrushEntities();
}

void CL_EntityEffects(int effects, int extra, EngineClass engine_class, int model_flags, clentity_t* entity,
                      int key) {
    // While the game is paused or the keys go elsewhere, spinning and bobbing stop as well: the
    // entity is drawn exactly where the messages put it.
    if (cl.paused || key_dest != KeyDest::Game || !entity) return;
    const float s = SpinAngle();
    if (effects) {
        EffectBits(effects, entity, key);
        EffectBitEmitters(entity);
    }
    ExtraEmitters(extra, entity);
    if (extra & EXF_BOBBING) entity->origin.z += 3 * Sin2(s) + 3;
    // The spins and bobs of the class come before the model's flags, so flag trails and lights
    // that use the origin start from the shifted place, and offsets from both add up.
    if (!EngineClassEffects(engine_class, entity, key, s)) return;
    ModelFlagEffects(model_flags, entity, key, s);
}
