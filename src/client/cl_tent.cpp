/*
 * Turns the server's temporary-entity messages into lights, sounds, sparks, projectiles and beams.
 * CL_ParseTEnt reads a type byte, takes the kRows entry of that index, reads the arguments its
 * layout describes and runs the light, projectile, emitter, sound and effects-program function the
 * row names, in that order. Impact positions travel between these steps in the shared vectors
 * tent_v1 to tent_v3 rather than as parameters. Beams last longer than their message: AddBeam
 * stores them in cl_beams, and CL_UpdateTempEntities rebuilds each live one as a chain of model
 * entities from the pool behind CL_AllocTempEntity. CL_TempEntitySetup has to run first, because a
 * sound that is still null plays nothing.
 */
#include "client/cl_tent.h"

#include "net/protocol.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "assets/palette.h"
#include "client/chase.h"
#include "client/cl_main.h"
#include "client/view.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/message.h"
#include "core/strings.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// A slot counts as free when its model is null or its end time has passed; expired beams are not
// erased, they just wait to be reused by AddBeam.
beam_t cl_beams[MAX_BEAMS];
// Entries of cl_temp_entities in use since the last CL_UpdateTempEntities, which starts the count
// again from 0.
int cl_num_temp_entities = 0;
sfx_t* cl_sfx_autofoot = nullptr;
sfx_t* cl_sfx_autofot2 = nullptr;

namespace {

constexpr char kNetworkMessageFunction[] = "Te_NetworkMessage";

// The value travels as a whole byte in hundredths, so 150 on the wire becomes 1.5.
constexpr float kStaticFxValueScale = 100;

constexpr float kBeamStraightStep = 30;
constexpr float kBeamShortSegment = 20;
// Base of the dynamic light keys for beam ends; the beam's slot index is added, so slot 3 uses
// 9003 and two beams do not share a key. Event lights use key 0.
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
// Unlike the three bolts, which CL_TempEntitySetup loads, this model and the star are loaded by
// BeamModel when the first event asks for them.
constexpr char kBeamModel[] = "progs/beam.mdl";
constexpr char kStarModel[] = "progs/star2.mdl";

// The event's vectors: kept between events, as an impact direction is not drawn in a demo.
Vec3 tent_v1, tent_v2, tent_v3;

// Scales a random fraction to a percentage, so a test such as Percent() < 4 passes about four
// times in a hundred.
float Percent() {
    return Math_Random01() * 100;
}

// False while the game is paused or the keys go elsewhere, such as to the console. UpdateBeam uses
// it to hold back end-point effects that would otherwise pile up at a beam that is standing still.
bool FxActive() {
    return !cl.paused && key_dest == KeyDest::Game;
}

sfx_t* Precache(const char* name) {
    return S_CacheSoundName(name);
}

// A null sound or an unset start_sound hook is silently skipped, so callers need not check whether
// a sound was loaded. The sound belongs to no entity.
void PlayAt(sfx_t* sound, const Vec3& origin) {
    if (sound && cl_hooks.start_sound) cl_hooks.start_sound(kNoEntity, 0, sound, origin, 1, 1);
}

// A dynamic light of an event: radius 0 is none; an extra light shows only with `extra_fx`.
struct tent_light_t {
    float radius = 0;
    float seconds = 0;
    float decay = 0;
    float red = 1, green = 1, blue = 1;
    bool extra = false;
};
constexpr tent_light_t kNoLight{};
constexpr tent_light_t kExtraLight{32, 0.5f, 10, 1, 1, 1, true};
constexpr tent_light_t kBlastLight{500, 0.5f, 200};
constexpr tent_light_t kTarBlastLight{300, 0.5f, 300, 1, 0, 1};
constexpr tent_light_t kColourBlastLight{300, 0.5f, 300};
constexpr tent_light_t kSmallBlastLight{20, 0.1f, 100};
constexpr tent_light_t kSmokeBlastLight{80, 0.1f, 200};
constexpr tent_light_t kMediumBlastLight{280, 0.3f, 200};
constexpr tent_light_t kAlienBlastLight{80, 0.1f, 200};
constexpr tent_light_t kBeamEndLight{300, 0.5f, 200, 0.1f, 0.5f, 1.0f};

void Light(int key, const Vec3& origin, const tent_light_t& shape) {
    dynlight_t* light = CL_NewDlight(key);
    light->origin = origin;
    light->radius = shape.radius;
    // The lifetime is stored as an absolute client time: a blast light of 0.5 seconds made at time
    // 12 dies at 12.5.
    light->die = static_cast<float>(cl.time) + shape.seconds;
    light->decay = shape.decay;
    light->colour = {shape.red, shape.green, shape.blue};
}

void ExtraProjectile(ProjectileKind kind) {
    // Takes tent_v2 as it stands when called. CL_ParseTEnt calls this before the row's emitter, so
    // for an event that reads V1 alone the second vector is the one left by earlier events.
    if (extra_fx.value != 0)
        R_ProjectileAdd(tent_v1, tent_v2, kind, PRJ_FADE_TO_END, kProjectileLifetime, 1, 2);
}

void RicochetSound() {
    // Four impacts in five give the plain tink. The rest ricochet, and as the third ricochet fills
    // two of the four places below, it is heard about once in ten impacts and the other two about
    // once in twenty each.
    if (std::rand() % 5 != 0) {
        PlayAt(tent_sfx.tink1, tent_v1);
        return;
    }
    // One draw in four each: the first and second ricochet, else the third.
    sfx_t* const ricochets[] = {tent_sfx.ric3, tent_sfx.ric1, tent_sfx.ric2, tent_sfx.ric3};
    PlayAt(ricochets[std::rand() % 4], tent_v1);
}

bool Solid(const Vec3& point) {
    return World_ImpactContents(point) != CONTENTS_EMPTY;
}

// Points the impact away from the solid space next to it.
void ImpactDirection() {
    // During a demo tent_v2 keeps its old value and no random numbers are drawn here.
    if (cl_link.demoplayback) return;
    // Probe distance of 5 to 25 units, drawn once and used for all six probes; m below is the
    // strength, -20 to 20. Each axis is set by its own pair of probes, and solid space on both
    // sides cancels out: with m = 12, a floor and a ceiling in reach give -12 + 12 = 0.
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

// Does not return null: an empty name, a name the full table cannot take and a model that fails to
// load all end in Host_Error. The name may come straight from a message (the ModelBeam event), so
// it is checked before the loader sees it.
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
    // The first pass matches by entity, expired or not, so a repeated message moves that entity's
    // beam and extends its life instead of adding a second one. This must come before the search
    // for a free slot, or a continuous beam would fill the list.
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
    // With every slot live and owned by another entity, the new beam is dropped with a console
    // message; running beams are left alone.
    if (!slot) {
        Con_Write("beam list overflow!\n");
        return;
    }
    slot->entity = entity;
    slot->model = model;
    slot->endtime = static_cast<float>(cl.time) + kBeamLifetime;
    slot->start = start;
    slot->end = end;
    // Overwriting the flags also drops the step bits that UpdateBeam sets on a beam ending in
    // water, so they are worked out afresh after each message.
    slot->flags = flags;
}

// ---- The event table ----

// What follows an event's type byte.
enum class TentArgs : std::uint8_t {
    Program,    // nothing the client reads: the effects program reads the rest itself
    Vectors,    // V1 (and V2, V3), then a short count or some bytes
    Beam,       // short entity, coord x3 start, coord x3 end
    NamedBeam,  // as Beam, then byte flags and string model
    StaticFx,   // byte version, coord x3 origin, coord x3 second vector, then the bytes
};

// Describes the wire format of an event, so a wrong number here shifts every later read of the
// message. For example, kV1V2Count takes six coordinates and a short, and kV1V2V3Custom nine
// coordinates and six bytes.
struct tent_layout_t {
    TentArgs args = TentArgs::Program;
    int vectors = 0;     // V1..V3 read, in that order
    bool count = false;  // a short after the vectors
    int bytes = 0;       // bytes after the vectors
};
// Size of tent_event_t::bytes. RowsWellFormed rejects at compile time a row that asks for more,
// which is what keeps ReadArguments inside the array.
constexpr int kMaxEventBytes = 6;
constexpr tent_layout_t kProgramArgs{};
constexpr tent_layout_t kV1{TentArgs::Vectors, 1};
constexpr tent_layout_t kV1Colours{TentArgs::Vectors, 1, false, 2};  // colour start, colour count
constexpr tent_layout_t kV1V2Count{TentArgs::Vectors, 2, true};
constexpr tent_layout_t kV1V2V3{TentArgs::Vectors, 3};
constexpr tent_layout_t kV1V2V3Custom{TentArgs::Vectors, 3, false, 6};
constexpr tent_layout_t kV1V2V3TwoBytes{TentArgs::Vectors, 3, false, 2};
constexpr tent_layout_t kBeamArgs{TentArgs::Beam};
constexpr tent_layout_t kNamedBeamArgs{TentArgs::NamedBeam};
constexpr tent_layout_t kStaticFxArgs{TentArgs::StaticFx, 0, false, 5};

// The arguments of one event other than V1..V3, which stay in tent_v1..tent_v3.
struct tent_event_t {
    int entity = 0;
    Vec3 start, end;
    int flags = 0;
    char model[kModelNameSize] = {};
    int count = 0;
    int bytes[kMaxEventBytes] = {};
};

using tent_sound_slot = sfx_t* tent_sounds_t::*;

// One event type: how it is read, the built-in emitters, its light, its extra projectile (kind,
// PRJ_NONE none), its sound at V1, and the effects program's function run after it.
struct tent_row_t {
    int type;
    tent_layout_t layout;
    void (*effect)(const tent_event_t&) = nullptr;
    tent_light_t light = kNoLight;
    ProjectileKind projectile = PRJ_NONE;
    // A pointer to a member rather than a sound, because the table is built at compile time while
    // the sounds are loaded later; CL_ParseTEnt looks it up in tent_sfx when the event plays.
    tent_sound_slot sound = nullptr;
    const char* function = nullptr;
};

void Beam(const tent_event_t& e, const char* model) {
    AddBeam(e.entity, BeamModel(model), e.start, e.end, e.flags);
}

void SpikeEffect(const tent_event_t&) {
    R_SparkEmit(tent_v1, 3, 100, 1, 0);
    // Has to run before R_FxSpikeImpact, which takes the direction it leaves in tent_v2.
    ImpactDirection();
    R_FxSpikeImpact(tent_v1, tent_v2);
    if (Percent() < 10) R_FxImpactFlare(tent_v1);
    if (Percent() < 4) R_FxImpactSmoke(tent_v1);
    RicochetSound();
}

void SuperSpikeEffect(const tent_event_t&) {
    ImpactDirection();
    R_FxSpikeImpact(tent_v1, tent_v2);
    R_FxImpactFlare(tent_v1);
    R_SparkEmit(tent_v1, 32, 100, 1, 0);
    if (Percent() < 5) R_FxFocusFlare(tent_v1);
    RicochetSound();
}

void GunShotEffect(const tent_event_t&) {
    ImpactDirection();
    R_FxSparkShower(tent_v1, tent_v2);
    for (int i = 0; i < 3; ++i) R_FxGunshotDust(tent_v1);
    if (Percent() > 95) R_SparkEmit(tent_v1, 4, 100, 1, 0);
    if (Percent() < 4) R_FxImpactFlare(tent_v1);
}

void ExplosionEffect(const tent_event_t&) {
    R_SparkExplosion(tent_v1);
    R_FxExplosionSmoke(tent_v1);
    R_SparkRing8(tent_v1);
    // The screen tint and view kick need extra_fx above 1. Each explosion adds 10 to the tint,
    // stopping at 255 (250 gives 255, not 260), and the kicks add up in the same way.
    if (extra_fx.value > 1) {
        colourshift_t& shift = cl.cshifts[CSHIFT_BONUS];
        shift.destcolor[0] = 215;
        shift.destcolor[1] = 126;
        shift.destcolor[2] = 112;
        shift.percent = shift.percent + 10 > 255 ? 255 : shift.percent + 10;
        cl.punchangle.x += 1;
    }
    R_FxExplosionFlames(tent_v1);
    Flare_AddWhite(tent_v1, 300, 0, 320);
}

void LavaSplashEffect(const tent_event_t&) {
    R_FxLavaBurst(tent_v1);
    if (extra_fx.value == 0) return;
    for (int i = 0; i < 2; ++i)
        R_ProjectileAdd(tent_v1, tent_v2, PRJ_FLAME, PRJ_FADE_SOFT, kProjectileLifetime, 1, 2);
    // Played here and not through the row's sound field, because it is heard only with extra_fx
    // on.
    PlayAt(tent_sfx.bossout, tent_v1);
}

void TeleportEffect(const tent_event_t&) {
    R_FxTeleportFlash(tent_v1);
    Flare_AddWhite(tent_v1, 2000, 0, 100);
    R_SparkRing8(tent_v1);
}

void StaticFxEffect(const tent_event_t& e) {
    const int* b = e.bytes;
    R_ProjectileAdd(e.start, e.end, static_cast<ProjectileKind>(b[0]), static_cast<ProjectileMode>(b[1]),
                    static_cast<float>(b[2]), static_cast<float>(b[3]) / kStaticFxValueScale, b[4]);
}

constexpr tent_row_t Program(int type) {
    return {type, kProgramArgs};
}

// Indexed directly by the type byte, so a row's position is its meaning and new types must go in
// at their own number. Fields left out take the defaults of tent_row_t: the beam rows have no
// light, sound or program function, since their effect just stores the beam.
constexpr tent_row_t kRows[] = {
    {TempEntity::Spike, kV1, SpikeEffect, kExtraLight, PRJ_SPARK_SHOWER, nullptr, "Te_Spike"},
    {TempEntity::SuperSpike, kV1, SuperSpikeEffect, kExtraLight, PRJ_SPARK_SHOWER, nullptr, "Te_SuperSpike"},
    {TempEntity::GunShot, kV1, GunShotEffect, kExtraLight, PRJ_NONE, nullptr, "Te_GunShot"},
    {TempEntity::Explosion, kV1, ExplosionEffect, kBlastLight, PRJ_SPARK_SHOWER, &tent_sounds_t::r_exp3,
     "Te_Explosion"},
    {TempEntity::TarExplosion, kV1, [](const tent_event_t&) { R_FxTarExplosion(tent_v1); }, kTarBlastLight,
     PRJ_NONE, &tent_sounds_t::r_exp3, "Te_TarExplosion"},
    {TempEntity::Lightning1, kBeamArgs, [](const tent_event_t& e) { Beam(e, kBoltModel); }},
    {TempEntity::Lightning2, kBeamArgs, [](const tent_event_t& e) { Beam(e, kBolt2Model); }},
    {TempEntity::WizSpike, kV1, [](const tent_event_t&) { R_FxPaletteEffect(tent_v1, Vec3{}, 20, 30); },
     kExtraLight, PRJ_NONE, &tent_sounds_t::wizhit, "Te_WizSpike"},
    {TempEntity::KnightSpike, kV1, [](const tent_event_t&) { R_FxPaletteEffect(tent_v1, Vec3{}, 226, 20); },
     kExtraLight, PRJ_NONE, &tent_sounds_t::knighthit, "Te_KnightWizSpike"},
    {TempEntity::Lightning3, kBeamArgs, [](const tent_event_t& e) { Beam(e, kBolt3Model); }},
    {TempEntity::LavaSplash, kV1, LavaSplashEffect, kNoLight, PRJ_NONE, nullptr, "Te_LavaSplash"},
    {TempEntity::Teleport, kV1, TeleportEffect, kExtraLight, PRJ_LIGHTNING, nullptr, "Te_Teleport"},
    {TempEntity::Explosion2, kV1Colours,
     [](const tent_event_t& e) { R_FxColorExplosion(tent_v1, e.bytes[0], e.bytes[1]); }, kColourBlastLight,
     PRJ_NONE, &tent_sounds_t::r_exp3, "Te_Explosion2"},
    {TempEntity::Beam, kBeamArgs, [](const tent_event_t& e) { Beam(e, kBeamModel); }},
    {TempEntity::Snow, kV1V2Count, [](const tent_event_t& e) { R_FxSnowFall(tent_v1, tent_v2, e.count); },
     kNoLight, PRJ_NONE, nullptr, "Te_Snow"},
    {TempEntity::Rain, kV1V2Count, [](const tent_event_t& e) { R_FxRainFall(tent_v1, tent_v2, e.count); },
     kNoLight, PRJ_NONE, nullptr, "Te_Rain"},
    {TempEntity::Plasma, kV1, nullptr, kExtraLight, PRJ_NONE, &tent_sounds_t::wizhit, "Te_Plasma"},
    {TempEntity::RailTrail, kV1V2V3, [](const tent_event_t&) { R_FxRailTrail(tent_v1, tent_v2, tent_v3); },
     kNoLight, PRJ_NONE, nullptr, "Te_RailTrail"},
    // The sixth byte is read and not used.
    {TempEntity::CustomFx, kV1V2V3Custom,
     [](const tent_event_t& e) {
         const int* b = e.bytes;
         R_FxCustom(tent_v1, tent_v2, tent_v3, b[0], b[1], static_cast<float>(b[2]), static_cast<float>(b[3]),
                    b[4], 18);
     },
     kNoLight, PRJ_NONE, nullptr, "Te_CustomFX"},
    {TempEntity::ExplosionSmall, kV1, [](const tent_event_t&) { R_FxSmallExplosion(tent_v1); },
     kSmallBlastLight, PRJ_NONE, &tent_sounds_t::r_exp3, "Te_ExplosionSmall"},
    {TempEntity::ExplosionSmall2, kV1, [](const tent_event_t&) { R_FxExplosionSmoke(tent_v1); },
     kSmokeBlastLight, PRJ_NONE, &tent_sounds_t::r_exp3, "Te_ExplosionSmall2"},
    {TempEntity::ExplosionSmall3, kV1, [](const tent_event_t&) { R_FxExplosionSmall3(tent_v1); },
     kMediumBlastLight, PRJ_NONE, &tent_sounds_t::r_exp3, "Te_ExplosionSmall3"},
    {TempEntity::AlienExplosion, kV1, [](const tent_event_t&) { R_FxAlienExplosion(tent_v1); },
     kAlienBlastLight, PRJ_NONE, &tent_sounds_t::r_exp3, "Te_AlienExplosion"},
    // Read by the effects program alone ("Te_NetworkMessage").
    Program(23),
    Program(24),
    Program(25),
    Program(26),
    Program(27),
    Program(28),
    Program(29),
    Program(30),
    Program(31),
    Program(32),
    Program(33),
    Program(34),
    Program(35),
    Program(36),
    Program(37),
    Program(38),
    Program(39),
    Program(40),
    Program(41),
    Program(42),
    Program(43),
    Program(44),
    Program(45),
    {TempEntity::Trails, kV1V2V3, [](const tent_event_t&) { R_FxTrail(tent_v1, tent_v2, tent_v3); }, kNoLight,
     PRJ_NONE, nullptr, "Te_Trails"},
    {TempEntity::StarBeam, kBeamArgs, [](const tent_event_t& e) { Beam(e, kStarModel); }},
    {TempEntity::ModelBeam, kNamedBeamArgs, [](const tent_event_t& e) { Beam(e, e.model); }},
    {TempEntity::StaticFx, kStaticFxArgs, StaticFxEffect},
    {TempEntity::Implosion, kV1, [](const tent_event_t&) { R_FxImplosion(tent_v1); }, kNoLight, PRJ_NONE,
     nullptr, "Te_ImplosionFX"},
    {TempEntity::StaticFog, kV1, [](const tent_event_t&) { R_FxFogPuff(tent_v1); }, kNoLight, PRJ_NONE,
     nullptr, "Te_StaticFog"},
    {TempEntity::ParticleBlast, kV1V2V3TwoBytes,
     [](const tent_event_t& e) { R_FxParticleBlast(tent_v1, tent_v2, e.bytes[0], tent_v3, e.bytes[1]); },
     kNoLight, PRJ_NONE, nullptr, "Te_ParticleBlast"},
};

constexpr bool RowsWellFormed() {
    int i = 0;
    for (const tent_row_t& row : kRows) {
        // Position and type must agree: a row for type 24 standing at index 23 stops the build
        // here.
        if (row.type != i++) return false;
        if (row.layout.bytes > kMaxEventBytes || row.layout.vectors > 3) return false;
        // Ties the two facts together in both directions: a row is left to the effects program
        // exactly when it has no emitter, no function and a type in the network range. A built-in
        // row that forgot its layout would fail this test.
        if ((row.layout.args == TentArgs::Program) !=
            (row.effect == nullptr && row.function == nullptr && row.type >= TempEntity::NetworkFirst &&
             row.type <= TempEntity::NetworkLast))
            return false;
    }
    // The table must be as long as kCount, since CL_ParseTEnt checks the type against kCount
    // before indexing.
    return i == TempEntity::kCount;
}
static_assert(RowsWellFormed(), "one row per event type, in type order");

// Reads what follows the type byte as the row says.
void ReadArguments(const tent_layout_t& layout, tent_event_t& e) {
    switch (layout.args) {
        case TentArgs::Program:
            return;
        case TentArgs::Vectors: {
            Vec3* const vectors[3] = {&tent_v1, &tent_v2, &tent_v3};
            // Vectors beyond the layout's number are not touched and keep the values of earlier
            // events.
            for (int i = 0; i < layout.vectors; ++i) ReadVec(*vectors[i]);
            break;
        }
        case TentArgs::Beam:
        case TentArgs::NamedBeam:
            // Beam end points go into the event, not into tent_v1 and tent_v2, so a beam does not
            // disturb the vectors kept for impacts.
            e.entity = MSG_GetShort();
            ReadVec(e.start);
            ReadVec(e.end);
            if (layout.args == TentArgs::NamedBeam) {
                e.flags = MSG_GetByte();
                Com_StrCopyTo(e.model, MSG_GetString());
            }
            return;
        case TentArgs::StaticFx: {
            // The version is checked before anything else is read, because the layout that follows
            // is known for this one version; any other ends in Host_Error.
            const int version = MSG_GetByte();
            if (version != TempEntity::kStaticFxVersion)
                Host_Error("StaticFX proto unsuported version %d \n", version);
            ReadVec(e.start);
            ReadVec(e.end);
            break;
        }
    }
    // Reached by the Vectors and StaticFx layouts; the beam cases have already returned. The short
    // comes before the bytes.
    if (layout.count) e.count = MSG_GetShort();
    for (int i = 0; i < layout.bytes; ++i) e.bytes[i] = MSG_GetByte();
}

// Tested anew for each event, so clearing cl_fxprog stops the program calls at once. Setting it
// later helps only if the program was loaded, which the header test covers.
bool UseProgram() {
    return pr_fx.header && cl_fxprog.value != 0;
}

// Writes the first two vectors straight into the program's parameter words, three floats each, as
// PR_CallNamedFunction takes no arguments of its own. The third vector is not passed.
void SetProgramVectors() {
    pr_word* globals = pr_fx.globals;
    for (int i = 0; i < 3; ++i) {
        globals[PR_ParmWord(0) + i].f = tent_v1[i];
        globals[PR_ParmWord(1) + i].f = tent_v2[i];
    }
}

bool ViewEntityIs(int entity) {
    // The range test is there for the caller, which uses cl.viewentity as an index into
    // cl_entities right afterwards.
    return entity == cl.viewentity && cl.viewentity >= 0 && cl.viewentity < MAX_EDICTS;
}

// One beam's frame; false when the temporary entities ran out.
bool UpdateBeam(beam_t& beam, int index) {
    if (r_beamadjust.value != 0 && chase_active.value == 0 && ViewEntityIs(beam.entity)) {
        const Vec3& origin = cl_entities[cl.viewentity].origin;
        // Moves both ends by the same amount, so the beam follows the player without changing
        // length or direction. With r_beamadjust at 1 the height is kept: a start of (0, 0, 40)
        // and a player at (10, 0, 24) give a shift of (10, 0, 0) instead of (10, 0, -16). The
        // moved ends are stored in the beam.
        Vec3 shift = origin - beam.start;
        if (r_beamadjust.value == 1) shift.z = 0;
        beam.start = beam.start + shift;
        beam.end = beam.end + shift;
    }
    Vec3 u = beam.end - beam.start;
    // Kept at full length for the angles below, because the next line turns u into a unit vector.
    const Vec3 d = u;
    float length = Math_MakeUnit(u);
    // The chain starts 1 to 8 units along the beam, drawn again on each update, which makes the
    // segments jitter.
    Vec3 point = beam.start + u * static_cast<float>(1 + std::rand() % 8);

    const bool active = FxActive();
    if (active) {
        R_FxBeamImpact(beam.end, Vec3{});
        if (extra_fx.value != 0 && Percent() > 55) R_SparkBurst3(beam.end);
        if (gl_xrayblast.value != 0) {
            R_FxFocusFlicker(beam.end);
            R_FxElectricFlash(beam.end);
            Light(kBeamLightKey + index, beam.end, kBeamEndLight);
        }
        // In a live connection the electric projectile comes up about twice in a hundred updates;
        // in a demo or without a connection it is added on each update that gets here.
        if (gl_xrayblast.value > 1 &&
            (cl_link.demoplayback || cl_link.state != ca_connected || std::rand() % 100 < 2))
            R_ProjectileAdd(beam.end, Vec3{}, PRJ_ELECTRIC, PRJ_FADE_TO_END, kProjectileLifetime, 1, 2);
    }

    const Vec3 angles = Math_VectorToAngles(d);
    const float yaw = Math_WholeDegrees(angles[YAW]);
    const float pitch = Math_WholeDegrees(angles[PITCH]);

    if (cl.worldmodel) {
        const mleaf_t* leaf = Mod_PointInLeaf(beam.end, cl.worldmodel);
        // The bits are added to the stored beam, so they stay set on later updates until AddBeam
        // replaces the flags.
        if (leaf && leaf->contents == CONTENTS_WATER) beam.flags |= BEAM_RANDOM_STEPS | BEAM_SHORT_SEGMENTS;
    }

    // The model chain is drawn on about half of the updates, which makes the beam flicker; the
    // particle line at the end is drawn either way.
    if (std::rand() & 1) {
        while (length > 0) {
            clentity_t* entity = CL_AllocTempEntity();
            // False makes CL_UpdateTempEntities stop at once: the remaining beams get no segments
            // and R_ProjectileRun is not called for that update.
            if (!entity) return false;
            entity->model = beam.model;
            entity->origin = point;
            entity->angles =
                Vec3{pitch, yaw, (beam.flags & BEAM_NO_ROLL) ? 0.0f : static_cast<float>(std::rand() % 360)};
            if (beam.flags & BEAM_RANDOM_STEPS) {
                // Each axis gets its own factor of 13 to 20, so the chain wanders off the straight
                // line instead of merely changing pace.
                point = point + Scale(u, Vec3{static_cast<float>(13 + std::rand() % 8),
                                              static_cast<float>(13 + std::rand() % 8),
                                              static_cast<float>(13 + std::rand() % 8)});
            } else {
                point = point + u * kBeamStraightStep;
            }
            // The length counts down by a fixed amount whatever the real step was, so the loop
            // ends after a known number of segments. A beam of 100 units takes four at 30 (100,
            // 70, 40, 10) and five at 20.
            length -= (beam.flags & BEAM_SHORT_SEGMENTS) ? kBeamShortSegment : kBeamStraightStep;
        }
    }
    R_FxParticleLine(beam.start, beam.end, active);
    return true;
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
    // A message that ends before its type byte reads as -1.
    const tent_row_t* row = type >= 0 && type < TempEntity::kCount ? &kRows[type] : nullptr;
    // The type byte is already consumed, and the program reads what follows. Types outside the
    // table take this path too, so they are an error only when the program is off or lacks the
    // function; going on without reading the rest would leave the message out of step.
    if (!row || row->layout.args == TentArgs::Program) {
        if (!program || !PR_CallNamedFunction(kNetworkMessageFunction, &pr_fx))
            Host_Error("CL_ParseTEnt: bad type");
        return;
    }

    tent_event_t event;
    ReadArguments(row->layout, event);
    // Filled in before the emitters run, with the vectors as read. Beams and static effects have
    // no vectors in this sense and leave the parameters alone.
    if (program && row->layout.vectors > 0) SetProgramVectors();

    const tent_light_t& light = row->light;
    // Lights marked extra need extra_fx; the blast lights show regardless. The light sits at V1,
    // so it has to follow ReadArguments.
    if (light.radius > 0 && (!light.extra || extra_fx.value != 0)) Light(0, tent_v1, light);
    if (row->projectile) ExtraProjectile(row->projectile);
    if (row->effect) row->effect(event);
    // Sounds named in the row play after the emitter; emitters that choose their own, such as the
    // ricochets, leave this field null.
    if (row->sound) PlayAt(tent_sfx.*row->sound, tent_v1);

    if (program && row->function) {
        // The program may change the vectors it was given; give them again after an impact
        // direction was drawn.
        SetProgramVectors();
        PR_CallNamedFunction(row->function, &pr_fx);
    }
}

clentity_t* CL_AllocTempEntity() {
    // Two limits apply, the pool and the visible list, and null means either is full. Testing both
    // before taking an entry keeps an entity from being counted without being drawn.
    if (r_visibleents.count >= MAX_VISEDICTS || cl_num_temp_entities >= MAX_TEMP_ENTITIES) return nullptr;
    clentity_t* entity = &cl_temp_entities[cl_num_temp_entities++];
    *entity = clentity_t{};
    // The entry was just cleared of its previous use, so the colour map has to be set again;
    // model, origin and angles are left to the caller. The pointer is good until the next
    // CL_UpdateTempEntities hands the pool out again.
    entity->colormap = host_colormap;
    R_AddVisibleEntity(entity);
    return entity;
}

void CL_UpdateTempEntities() {
    // Gives back all segments of the previous update. r_visibleents is not reset here, so entities
    // already listed there reduce the room left for beams.
    cl_num_temp_entities = 0;
    for (int i = 0; i < MAX_BEAMS; ++i) {
        beam_t& beam = cl_beams[i];
        // A beam whose end time equals the current time is still drawn; AddBeam uses the same
        // comparison, so a slot is never both drawn and free.
        if (!beam.model || beam.endtime < cl.time) continue;
        if (!UpdateBeam(beam, i)) return;
    }
    R_ProjectileRun();
}

// Forgets all beams, pooled entities and projectiles. The sounds in tent_sfx are kept, so
// CL_TempEntitySetup need not run again afterwards.
void CL_ClearTempEntities() {
    for (beam_t& b : cl_beams) b = beam_t{};
    for (clentity_t& e : cl_temp_entities) e = clentity_t{};
    cl_num_temp_entities = 0;
    R_ProjectileClear();
}

void CL_RandomHitEffect(const Vec3& point) {
    // Picks one of the four spark sounds at random; a slot whose sound is null just makes that hit
    // silent, and the sparks appear all the same.
    PlayAt(tent_sfx.hitspark[std::rand() % 4], point);
    R_SparkEmit(point, 32, 100, 5, 0);
}
