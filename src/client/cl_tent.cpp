#include "client/cl_tent.h"

#include "net/protocol.h"

#include "assets/model.h"
#include "client/chase.h"
#include "client/cl_main.h"
#include "client/view.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/message.h"
#include "core/strings.h"
#include "host/host.h"
#include "render/particles/fx_ambient.h"
#include "render/particles/fx_impacts.h"
#include "render/particles/fx_trails.h"
#include "render/particles/sparks.h"
#include "render/r_flares.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "server/hull_trace.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/vm/progs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

beam_t cl_beams[MAX_BEAMS];
projectile_t cl_projectiles[kMaxProjectiles];
int cl_num_temp_entities = 0;
sfx_t* cl_sfx_autofoot = nullptr;
sfx_t* cl_sfx_autofot2 = nullptr;

namespace {

// The effects program's function of each built-in type (null: none).
const char* const kProgramFunctions[TempEntity::kCount] = {
    "Te_Spike",
    "Te_SuperSpike",
    "Te_GunShot",
    "Te_Explosion",
    "Te_TarExplosion",
    nullptr,
    nullptr,
    "Te_WizSpike",
    "Te_KnightWizSpike",
    nullptr,
    "Te_LavaSplash",
    "Te_Teleport",
    "Te_Explosion2",
    nullptr,
    "Te_Snow",
    "Te_Rain",
    "Te_Plasma",
    "Te_RailTrail",
    "Te_CustomFX",
    "Te_ExplosionSmall",
    "Te_ExplosionSmall2",
    "Te_ExplosionSmall3",
    "Te_AlienExplosion",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Te_Trails",
    nullptr,
    nullptr,
    nullptr,
    "Te_ImplosionFX",
    "Te_StaticFog",
    "Te_ParticleBlast",
};

constexpr char kNetworkMessageFunction[] = "Te_NetworkMessage";
constexpr int kStaticFxVersion = 1;

// Projectile kinds and lifetime modes.
enum ProjectileKind : int {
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
    PRJ_UNTIL_CLEARED = 1,
    PRJ_TIMED = 2,
    PRJ_FADE_TO_END = 3,
    PRJ_FADE_STEADY = 4,
    PRJ_ONE_FRAME = 5,
    PRJ_FADE_SOFT = 6,
};
constexpr float kProjectileLifetime = 43;
constexpr float kProjectileMinValue = 0.1f;
constexpr float kProjectileFadeStep = 0.1f;
constexpr float kProjectileFadeGuard = 0.001f;
constexpr float kStaticFxValueScale = 100;
// Lightning projectiles make 3 arcs a second; a long frame is not made up for without end.
constexpr float kArcsPerSecond = 3;
constexpr int kMaxArcsPerFrame = 30;

constexpr int kRandomMask = 0x7fff;
constexpr float kRandomMax = 32767.0f;

constexpr float kBeamStraightStep = 30;
constexpr float kBeamShortSegment = 20;
constexpr int kGlowStepMin = 2, kGlowStepRange = 159;  // 2..160 units
constexpr int kGlowChance = 10;
constexpr int kBeamLightKey = 9000;
constexpr int kNoEntity = -1;

// Sounds and beam models of the events.
struct tent_sounds_t {
    sfx_t* wizhit = nullptr;
    sfx_t* knighthit = nullptr;
    sfx_t* tink1 = nullptr;
    sfx_t* ric1 = nullptr;
    sfx_t* ric2 = nullptr;
    sfx_t* ric3 = nullptr;
    sfx_t* r_exp3 = nullptr;
    sfx_t* lhit = nullptr;
    sfx_t* lstart = nullptr;
    sfx_t* thunder = nullptr;
    sfx_t* dland = nullptr;
    sfx_t* bossout = nullptr;
    sfx_t* beat = nullptr;
    sfx_t* hitspark[4] = {};
};
tent_sounds_t tent_sfx;

constexpr char kBoltModel[] = "progs/bolt.mdl";
constexpr char kBolt2Model[] = "progs/bolt2.mdl";
constexpr char kBolt3Model[] = "progs/bolt3.mdl";
constexpr char kBeamModel[] = "progs/beam.mdl";
constexpr char kStarModel[] = "progs/star2.mdl";

// The event's vectors: kept between events, as an impact direction is not drawn in a demo.
Vec3 tent_v1, tent_v2, tent_v3;

int Rand15() {
    return std::rand() & kRandomMask;
}

float Random01() {
    return static_cast<float>(Rand15()) / kRandomMax;
}

float Percent() {
    return Random01() * 100;
}

bool FxActive() {
    return !cl.paused && key_dest == KeyDest::Game;
}

sfx_t* Precache(const char* name) {
    return cl_hooks.precache_sound ? cl_hooks.precache_sound(name) : nullptr;
}

void PlayAt(sfx_t* sound, const Vec3& origin) {
    if (sound && cl_hooks.start_sound) cl_hooks.start_sound(kNoEntity, 0, sound, origin, 1, 1);
}

void Light(int key, const Vec3& origin, float radius, float seconds, float decay, float r = 1, float g = 1,
           float b = 1) {
    dynlight_t* light = CL_NewDlight(key);
    light->origin = origin;
    light->radius = radius;
    light->die = static_cast<float>(cl.time) + seconds;
    light->decay = decay;
    light->colour[0] = r;
    light->colour[1] = g;
    light->colour[2] = b;
}

void ExtraLight() {
    if (extra_fx.value != 0) Light(0, tent_v1, 32, 0.5f, 10);
}

void ExtraProjectile(int kind) {
    if (extra_fx.value != 0)
        CL_AddProjectile(tent_v1, tent_v2, kind, PRJ_FADE_TO_END, kProjectileLifetime, 1, 2);
}

void RicochetSound() {
    if (std::rand() % 5 != 0) {
        PlayAt(tent_sfx.tink1, tent_v1);
        return;
    }
    switch (std::rand() % 4) {
        case 1:
            PlayAt(tent_sfx.ric1, tent_v1);
            break;
        case 2:
            PlayAt(tent_sfx.ric2, tent_v1);
            break;
        default:
            PlayAt(tent_sfx.ric3, tent_v1);
            break;
    }
}

bool Solid(const Vec3& point) {
    return World_ImpactContents(point) != CONTENTS_EMPTY;
}

// Points the impact away from the solid space next to it.
void ImpactDirection() {
    if (cl_link.demoplayback) return;
    const float r = static_cast<float>(5 + std::rand() % 21);
    const float m = static_cast<float>(std::rand() % 41 - 20);
    Vec3 d;
    const Vec3& p = tent_v1;
    if (Solid(p - Vec3{0, 0, r})) d.z = -m;
    if (Solid(p + Vec3{0, 0, r})) d.z += m;
    if (Solid(p - Vec3{r, 0, 0})) d.x = m;
    if (Solid(p + Vec3{r, 0, 0})) d.x -= m;
    if (Solid(p - Vec3{0, r, 0})) d.y = m;
    if (Solid(p + Vec3{0, r, 0})) d.y -= m;
    tent_v2 = d;
}

void ReadVec(Vec3& out) {
    for (int i = 0; i < 3; ++i) out[i] = MSG_GetCoord();
}

modelslot_t* BeamModel(const char* name) {
    modelslot_t* model = nullptr;
    // A new name that the model table has no room for is missing as well.
    bool known = false;
    for (int i = 0; i < mod_numknown && !known; ++i) known = std::strcmp(mod_known[i].name, name) == 0;
    if (name[0] && (known || mod_numknown < MAX_MOD_KNOWN)) model = Mod_LoadByName(name, false);
    if (!model) Host_Error("Mod_NumForName: %s not found", name);
    return model;
}

void AddBeam(int entity, modelslot_t* model, const Vec3& start, const Vec3& end, int flags) {
    beam_t* slot = nullptr;
    for (beam_t& b : cl_beams) {
        if (b.entity == entity) {
            slot = &b;
            break;
        }
    }
    if (!slot) {
        for (beam_t& b : cl_beams) {
            if (!b.model || b.endtime < cl.time) {
                slot = &b;
                break;
            }
        }
    }
    if (!slot) {
        Con_Write("beam list overflow!\n");
        return;
    }
    slot->entity = entity;
    slot->model = model;
    slot->endtime = static_cast<float>(cl.time) + kBeamLifetime;
    slot->start = start;
    slot->end = end;
    slot->flags = flags;
}

void ParseBeam(const char* model_name) {
    const int entity = MSG_GetShort();
    Vec3 start, end;
    ReadVec(start);
    ReadVec(end);
    AddBeam(entity, BeamModel(model_name), start, end, 0);
}

void ParseNamedBeam() {
    const int entity = MSG_GetShort();
    Vec3 start, end;
    ReadVec(start);
    ReadVec(end);
    const int flags = MSG_GetByte();
    char name[kModelNameSize];
    Com_StrCopyTo(name, MSG_GetString());
    AddBeam(entity, BeamModel(name), start, end, flags);
}

void ParseStaticFx() {
    const int version = MSG_GetByte();
    if (version != kStaticFxVersion) Host_Error("StaticFX proto unsuported version %d \n", version);
    Vec3 origin, second;
    ReadVec(origin);
    ReadVec(second);
    const int kind = MSG_GetByte();
    const int mode = MSG_GetByte();
    const int lifetime = MSG_GetByte();
    const float value = static_cast<float>(MSG_GetByte()) / kStaticFxValueScale;
    const int extra = MSG_GetByte();
    CL_AddProjectile(origin, second, kind, mode, static_cast<float>(lifetime), value, extra);
}

// The built-in effect of one event type; false for a type without one.
bool BuiltinEffect(int type) {
    const Vec3 none;
    switch (type) {
        case TempEntity::Spike:
            ExtraLight();
            ExtraProjectile(PRJ_SPARK_SHOWER);
            R_SparkEmit(tent_v1, 3, 100, 1, 0);
            ImpactDirection();
            R_FxSpikeImpact(tent_v1, tent_v2);
            if (Percent() < 10) R_FxImpactFlare(tent_v1);
            if (Percent() < 4) R_FxImpactSmoke(tent_v1);
            RicochetSound();
            return true;
        case TempEntity::SuperSpike:
            ImpactDirection();
            R_FxSpikeImpact(tent_v1, tent_v2);
            R_FxImpactFlare(tent_v1);
            ExtraProjectile(PRJ_SPARK_SHOWER);
            R_SparkEmit(tent_v1, 32, 100, 1, 0);
            ExtraLight();
            if (Percent() < 5) R_FxFocusFlare(tent_v1);
            RicochetSound();
            return true;
        case TempEntity::GunShot:
            ExtraLight();
            ImpactDirection();
            R_FxSparkShower(tent_v1, tent_v2);
            for (int i = 0; i < 3; ++i) R_FxGunshotDust(tent_v1);
            if (Percent() > 95) R_SparkEmit(tent_v1, 4, 100, 1, 0);
            if (Percent() < 4) R_FxImpactFlare(tent_v1);
            return true;
        case TempEntity::Explosion: {
            R_SparkExplosion(tent_v1);
            R_FxExplosionSmoke(tent_v1);
            R_SparkRing8(tent_v1);
            if (extra_fx.value > 1) {
                colourshift_t& shift = cl.cshifts[CSHIFT_BONUS];
                shift.destcolor[0] = 215;
                shift.destcolor[1] = 126;
                shift.destcolor[2] = 112;
                shift.percent = shift.percent + 10 > 255 ? 255 : shift.percent + 10;
                cl.punchangle.x += 1;
            }
            ExtraProjectile(PRJ_SPARK_SHOWER);
            Light(0, tent_v1, 500, 0.5f, 200);
            PlayAt(tent_sfx.r_exp3, tent_v1);
            R_FxExplosionFlames(tent_v1);
            Flare_AddWhite(tent_v1, 300, 0, 320);
            return true;
        }
        case TempEntity::TarExplosion:
            R_FxTarExplosion(tent_v1);
            Light(0, tent_v1, 300, 0.5f, 300, 1, 0, 1);
            PlayAt(tent_sfx.r_exp3, tent_v1);
            return true;
        case TempEntity::Lightning1:
            ParseBeam(kBoltModel);
            return true;
        case TempEntity::Lightning2:
            ParseBeam(kBolt2Model);
            return true;
        case TempEntity::Lightning3:
            ParseBeam(kBolt3Model);
            return true;
        case TempEntity::Beam:
            ParseBeam(kBeamModel);
            return true;
        case TempEntity::StarBeam:
            ParseBeam(kStarModel);
            return true;
        case TempEntity::ModelBeam:
            ParseNamedBeam();
            return true;
        case TempEntity::StaticFx:
            ParseStaticFx();
            return true;
        case TempEntity::WizSpike:
            R_FxPaletteEffect(tent_v1, none, 20, 30);
            PlayAt(tent_sfx.wizhit, tent_v1);
            ExtraLight();
            return true;
        case TempEntity::KnightSpike:
            R_FxPaletteEffect(tent_v1, none, 226, 20);
            PlayAt(tent_sfx.knighthit, tent_v1);
            ExtraLight();
            return true;
        case TempEntity::LavaSplash:
            R_FxLavaBurst(tent_v1);
            if (extra_fx.value != 0) {
                for (int i = 0; i < 2; ++i)
                    CL_AddProjectile(tent_v1, tent_v2, PRJ_FLAME, PRJ_FADE_SOFT, kProjectileLifetime, 1, 2);
                PlayAt(tent_sfx.bossout, tent_v1);
            }
            return true;
        case TempEntity::Teleport:
            R_FxTeleportFlash(tent_v1);
            Flare_AddWhite(tent_v1, 2000, 0, 100);
            ExtraLight();
            ExtraProjectile(PRJ_LIGHTNING);
            R_SparkRing8(tent_v1);
            return true;
        case TempEntity::Explosion2: {
            const int start = MSG_GetByte();
            const int count = MSG_GetByte();
            R_FxColorExplosion(tent_v1, start, count);
            Light(0, tent_v1, 300, 0.5f, 300);
            PlayAt(tent_sfx.r_exp3, tent_v1);
            return true;
        }
        case TempEntity::Snow:
            R_FxSnowFall(tent_v1, tent_v2, MSG_GetShort());
            return true;
        case TempEntity::Rain:
            R_FxRainFall(tent_v1, tent_v2, MSG_GetShort());
            return true;
        case TempEntity::Plasma:
            PlayAt(tent_sfx.wizhit, tent_v1);
            ExtraLight();
            return true;
        case TempEntity::RailTrail:
            R_FxRailTrail(tent_v1, tent_v2, tent_v3);
            return true;
        case TempEntity::CustomFx: {
            int b[6];
            for (int& v : b) v = MSG_GetByte();
            R_FxCustom(tent_v1, tent_v2, tent_v3, b[0], b[1], static_cast<float>(b[2]),
                       static_cast<float>(b[3]), b[4], 18);
            return true;
        }
        case TempEntity::ExplosionSmall:
            R_FxSmallExplosion(tent_v1);
            Light(0, tent_v1, 20, 0.1f, 100);
            PlayAt(tent_sfx.r_exp3, tent_v1);
            return true;
        case TempEntity::ExplosionSmall2:
            R_FxExplosionSmoke(tent_v1);
            Light(0, tent_v1, 80, 0.1f, 200);
            PlayAt(tent_sfx.r_exp3, tent_v1);
            return true;
        case TempEntity::ExplosionSmall3:
            R_FxExplosionSmall3(tent_v1);
            Light(0, tent_v1, 280, 0.3f, 200);
            PlayAt(tent_sfx.r_exp3, tent_v1);
            return true;
        case TempEntity::AlienExplosion:
            R_FxAlienExplosion(tent_v1);
            Light(0, tent_v1, 80, 0.1f, 200);
            PlayAt(tent_sfx.r_exp3, tent_v1);
            return true;
        case TempEntity::Trails:
            R_FxTrail(tent_v1, tent_v2, tent_v3);
            return true;
        case TempEntity::Implosion:
            R_FxImplosion(tent_v1);
            return true;
        case TempEntity::StaticFog:
            R_FxFogPuff(tent_v1);
            return true;
        case TempEntity::ParticleBlast: {
            const int a = MSG_GetByte();
            const int b = MSG_GetByte();
            R_FxParticleBlast(tent_v1, tent_v2, a, tent_v3, b);
            return true;
        }
        default:
            return false;
    }
}

// How many of V1, V2 and V3 an event type starts with.
int VectorsOf(int type) {
    switch (type) {
        case TempEntity::Snow:
        case TempEntity::Rain:
            return 2;
        case TempEntity::RailTrail:
        case TempEntity::CustomFx:
        case TempEntity::Trails:
        case TempEntity::ParticleBlast:
            return 3;
        case TempEntity::Lightning1:
        case TempEntity::Lightning2:
        case TempEntity::Lightning3:
        case TempEntity::Beam:
        case TempEntity::StarBeam:
        case TempEntity::ModelBeam:
        case TempEntity::StaticFx:
            return 0;
        default:
            return type < TempEntity::NetworkFirst                              ? 1
                   : type >= TempEntity::Implosion && type < TempEntity::kCount ? 1
                                                                                : 0;
    }
}

bool UseProgram() {
    return pr_fx.header && cl_fxprog.value != 0;
}

void SetProgramVectors() {
    pr_word* globals = pr_fx.globals;
    for (int i = 0; i < 3; ++i) {
        globals[PR_ParmWord(0) + i].f = tent_v1[i];
        globals[PR_ParmWord(1) + i].f = tent_v2[i];
    }
}

bool ViewEntityIs(int entity) {
    return entity == cl.viewentity && cl.viewentity >= 0 && cl.viewentity < MAX_EDICTS;
}

int WholeDegrees(float radians) {
    int degrees = static_cast<int>(radians * 180 / std::numbers::pi_v<float>);
    if (degrees < 0) degrees += 360;
    return degrees;
}

// Glows from `from` toward `to`; the steps make glows only when `active`.
void LightningGlows(const Vec3& from, const Vec3& to, bool active) {
    Vec3 dir = to - from;
    const float length = Math_MakeUnit(dir);
    Vec3 last = from;
    float walked = 0;
    for (;;) {
        walked += static_cast<float>(kGlowStepMin + std::rand() % kGlowStepRange);
        if (walked >= length) break;
        const Vec3 point = from + dir * walked;
        if (active && std::rand() % kGlowChance == 0) {
            R_FxLightningGlow(last, point);
            last = point;
        }
    }
    R_FxLightningGlow(last, to);
}

// One beam's frame; false when the temporary entities ran out.
bool UpdateBeam(beam_t& beam, int index) {
    if (r_beamadjust.value != 0 && chase_active.value == 0 && ViewEntityIs(beam.entity)) {
        const Vec3& origin = cl_entities[cl.viewentity].origin;
        Vec3 shift = origin - beam.start;
        if (r_beamadjust.value == 1) shift.z = 0;
        beam.start = beam.start + shift;
        beam.end = beam.end + shift;
    }
    Vec3 u = beam.end - beam.start;
    const Vec3 d = u;
    float length = Math_MakeUnit(u);
    Vec3 point = beam.start + u * static_cast<float>(1 + std::rand() % 8);

    const bool active = FxActive();
    if (active) {
        R_FxBeamImpact(beam.end, Vec3{});
        if (extra_fx.value != 0 && Percent() > 55) R_SparkBurst3(beam.end);
        if (gl_xrayblast.value != 0) {
            R_FxFocusFlicker(beam.end);
            R_FxElectricFlash(beam.end);
            Light(kBeamLightKey + index, beam.end, 300, 0.5f, 200, 0.1f, 0.5f, 1.0f);
        }
        if (gl_xrayblast.value > 1 &&
            (cl_link.demoplayback || cl_link.state != ca_connected || std::rand() % 100 < 2))
            CL_AddProjectile(beam.end, Vec3{}, PRJ_ELECTRIC, PRJ_FADE_TO_END, kProjectileLifetime, 1, 2);
    }

    int yaw, pitch;
    if (d.x == 0 && d.y == 0) {
        yaw = 0;
        pitch = d.z > 0 ? 90 : 270;
    } else {
        yaw = WholeDegrees(std::atan2(d.y, d.x));
        pitch = WholeDegrees(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)));
    }

    if (cl.worldmodel) {
        const mleaf_t* leaf = Mod_PointInLeaf(beam.end, cl.worldmodel);
        if (leaf && leaf->contents == CONTENTS_WATER) beam.flags |= BEAM_RANDOM_STEPS | BEAM_SHORT_SEGMENTS;
    }

    if (std::rand() & 1) {
        while (length > 0) {
            clentity_t* entity = CL_AllocTempEntity();
            if (!entity) return false;
            entity->model = beam.model;
            entity->origin = point;
            entity->angles = Vec3{static_cast<float>(pitch), static_cast<float>(yaw),
                                  (beam.flags & BEAM_NO_ROLL) ? 0.0f : static_cast<float>(std::rand() % 360)};
            if (beam.flags & BEAM_RANDOM_STEPS) {
                point = point + Scale(u, Vec3{static_cast<float>(13 + std::rand() % 8),
                                              static_cast<float>(13 + std::rand() % 8),
                                              static_cast<float>(13 + std::rand() % 8)});
            } else {
                point = point + u * kBeamStraightStep;
            }
            length -= (beam.flags & BEAM_SHORT_SEGMENTS) ? kBeamShortSegment : kBeamStraightStep;
        }
    }
    LightningGlows(beam.start, beam.end, active);
    return true;
}

void UpdateProjectile(projectile_t& p) {
    const float step = static_cast<float>(cl.frametime);
    switch (p.kind) {
        case PRJ_FLAME:
            R_FxFlameBurst(p.origin, p.value);
            break;
        case PRJ_BURNING_BOX:
            R_FxBurningBox(p.origin, p.value);
            break;
        case PRJ_EMBERS:
            R_FxEmberGlow(p.origin, p.value);
            break;
        case PRJ_PALE_GLOW:
            R_FxPaleGlow(p.origin, p.value);
            break;
        case PRJ_BLACK_SMOKE:
            R_FxBlackSmoke(p.origin, p.value);
            break;
        case PRJ_SMOKE_SPARKS:
            if (std::rand() & 1) R_FxSmokeAndSparks(p.origin);
            break;
        case PRJ_ELECTRIC:
            if ((1 + Random01() * 109) * step > 90) R_FxElectricFlash(p.origin);
            if ((1 + Random01() * 1000) * step > 990) R_FxImpactFlare(p.origin);
            if (Random01() * 1000 * step > 998) R_SparkBurst12(p.origin);
            break;
        case PRJ_SPARK_SHOWER:
            if ((1 + Random01() * 1000) * step > 980) R_FxSparkShower(p.origin, Vec3{});
            break;
        case PRJ_LIGHTNING:
            for (int i = 0; i < kMaxArcsPerFrame && static_cast<float>(i) < kArcsPerSecond * step; ++i) {
                const float a = std::trunc(10 + Random01() * (p.value * 100 - 10));
                const Vec3 to = p.origin + Vec3{(Random01() * 2 - 1) * a, (Random01() * 2 - 1) * a,
                                                (Random01() * 2 - 1) * a};
                R_FxLightningGlow(p.origin, to);
                if (Percent() < 2) CL_ParticleLine(p.origin, to);
            }
            break;
        default:
            break;
    }

    const float left = std::fabs(static_cast<float>(cl.time) - p.endtime) + kProjectileFadeGuard;
    switch (p.mode) {
        case PRJ_TIMED:
            if (p.endtime < cl.time) p.inuse = 0;
            return;
        case PRJ_FADE_TO_END:
            p.value -= p.value / left;
            break;
        case PRJ_FADE_STEADY:
            p.value -= kProjectileFadeStep;
            break;
        case PRJ_ONE_FRAME:
            p.inuse = 0;
            return;
        case PRJ_FADE_SOFT:
            p.value -= kProjectileFadeStep * p.value / left;
            break;
        default:
            return;
    }
    if (p.value < kProjectileMinValue) p.inuse = 0;
}

void UpdateProjectiles() {
    if (r_staticfx.value == 0 || !FxActive()) return;
    for (projectile_t& p : cl_projectiles)
        if (p.inuse) UpdateProjectile(p);
}

}  // namespace

void CL_TempEntitySetup() {
    tent_sfx.wizhit = Precache("wizard/hit.wav");
    tent_sfx.knighthit = Precache("hknight/hit.wav");
    tent_sfx.tink1 = Precache("weapons/tink1.wav");
    tent_sfx.ric1 = Precache("weapons/ric1.wav");
    tent_sfx.ric2 = Precache("weapons/ric2.wav");
    tent_sfx.ric3 = Precache("weapons/ric3.wav");
    tent_sfx.r_exp3 = Precache("weapons/r_exp3.wav");
    tent_sfx.lhit = Precache("weapons/lhit.wav");
    tent_sfx.lstart = Precache("weapons/lstart.wav");
    tent_sfx.thunder = Precache("ambience/thunder1.wav");
    tent_sfx.dland = Precache("demon/dland2.wav");
    tent_sfx.bossout = Precache("boss1/out1.wav");
    cl_sfx_autofoot = Precache("autofoot.wav");
    cl_sfx_autofot2 = Precache("autofot2.wav");
    tent_sfx.beat = Precache("beat1.wav");
    // Each hit-spark slot holds its own sound, so every hit can sound.
    tent_sfx.hitspark[0] = Precache("spark1.wav");
    tent_sfx.hitspark[1] = Precache("spark2.wav");
    tent_sfx.hitspark[2] = Precache("spark3.wav");
    tent_sfx.hitspark[3] = Precache("spark4.wav");
    // The beam models load now; one that is missing ends only the connection that asks for it.
    for (const char* name : {kBoltModel, kBolt2Model, kBolt3Model}) Mod_LoadByName(name, false);
}

void CL_ParseTEnt() {
    const bool program = UseProgram();
    const int type = MSG_GetByte();
    const int vectors = VectorsOf(type);
    if (vectors > 0) ReadVec(tent_v1);
    if (vectors > 1) ReadVec(tent_v2);
    if (vectors > 2) ReadVec(tent_v3);
    if (program && vectors > 0) SetProgramVectors();

    if (BuiltinEffect(type)) {
        const char* function = type < TempEntity::kCount ? kProgramFunctions[type] : nullptr;
        if (program && function) {
            // The program may change the vectors it was given; give them again after an impact
            // direction was drawn.
            SetProgramVectors();
            PR_CallNamedFunction(function, &pr_fx);
        }
        return;
    }
    if (!program || !PR_CallNamedFunction(kNetworkMessageFunction, &pr_fx))
        Host_Error("CL_ParseTEnt: bad type");
}

clentity_t* CL_AllocTempEntity() {
    if (r_visibleents.count >= MAX_VISEDICTS || cl_num_temp_entities >= MAX_TEMP_ENTITIES) return nullptr;
    clentity_t* entity = &cl_temp_entities[cl_num_temp_entities++];
    *entity = clentity_t{};
    entity->colormap = host_colormap;
    R_AddVisibleEntity(entity);
    return entity;
}

void CL_UpdateTempEntities() {
    cl_num_temp_entities = 0;
    for (int i = 0; i < MAX_BEAMS; ++i) {
        beam_t& beam = cl_beams[i];
        if (!beam.model || beam.endtime < cl.time) continue;
        if (!UpdateBeam(beam, i)) return;
    }
    UpdateProjectiles();
}

void CL_ClearTempEntities() {
    for (beam_t& b : cl_beams) b = beam_t{};
    for (clentity_t& e : cl_temp_entities) e = clentity_t{};
    cl_num_temp_entities = 0;
    CL_ClearProjectiles();
}

void CL_AddProjectile(const Vec3& origin, const Vec3& second, int kind, int mode, float lifetime, float value,
                      int extra) {
    for (projectile_t& p : cl_projectiles) {
        if (p.inuse) continue;
        p.kind = kind;
        p.mode = mode;
        p.value = value;
        p.endtime = static_cast<float>(cl.time) + lifetime;
        p.origin = origin;
        p.second = second;
        p.inuse = 1;
        p.extra = extra;
        return;
    }
    Con_Write("OVERFLOW: PRJ flood\n");
}

void CL_ClearProjectiles() {
    for (projectile_t& p : cl_projectiles) p = projectile_t{};
}

void CL_SparkBurst(const Vec3& point) {
    CL_AddProjectile(point, Vec3{}, PRJ_FLAME, PRJ_UNTIL_CLEARED, kProjectileLifetime, 1, 2);
    CL_AddProjectile(point, Vec3{}, PRJ_FLAME, PRJ_TIMED, kProjectileLifetime, 1, 2);
}

void CL_RandomHitEffect(const Vec3& point) {
    PlayAt(tent_sfx.hitspark[std::rand() % 4], point);
    R_SparkEmit(point, 32, 100, 5, 0);
}

void CL_ParticleLine(const Vec3& from, const Vec3& to) {
    LightningGlows(from, to, true);
}
