// The standard builtins: vectors and numbers, entities and their models, traces, sounds,
// printing, monster moves, the message writers and the precache lists.
#include "server/pr_builtins.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/protocol.h"
#include "os/error.h"
#include "render/render.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_monster.h"
#include "server/sv_native.h"
#include "server/sv_spawn.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/edict_text.h"
#include "server/vm/interpreter.h"
#include "server/world.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Implements the functions that game logic calls by slot number. A builtin reads its parameters
// from the interpreter, works on edicts, server state or message buffers, and hands results back
// through the PR_Return calls or through program globals such as the trace results. Output that a
// local client could act on goes through pf_hooks when PF_OutputAsMessages is false, and into
// message buffers otherwise. Joined text, converted text and the visibility row sit in single
// shared buffers, so a later call overwrites an earlier result. PR_RegisterServerBuiltins must run
// before a program does, and the precache calls work only while the level loads.
pf_client_hooks pf_hooks;

namespace {

constexpr int kConcatBufferSize = 256;
constexpr int kTempStringSize = 124;
constexpr int kSoundChannels = 8;
constexpr int kVolumeSteps = 256;
constexpr float kVolumeScale = 255.0f;
constexpr double kCheckClientInterval = 0.1;
constexpr float kDropDistance = 256.0f;
constexpr float kAimHeight = 20.0f;
constexpr float kAimRange = 2048.0f;
constexpr int kDamageAim = 2;
constexpr float kFarSound = 1000.0f;
// Far inside the range of long long (about 9.2e18), so a value that passes this test in PF_ftos
// can be cast without undefined behaviour.
constexpr float kIntegralTextLimit = 1e15f;

// Game programs pass these numbers as parameter 0 of the Write builtins, so the values are part of
// the interface and must not be renumbered. WriteDest turns any other number into a program error.
enum class WriteDestination : int { Broadcast = 0, One = 1, All = 2, Init = 3 };

// PF_ConcatArgs returns this same buffer each time: use the text up before joining other
// arguments.
char concat_buffer[kConcatBufferSize];
// Light styles set from text that does not last (engine buffers, zone strings) keep a copy.
std::string style_copies[kMaxLightStyleSlots];
char temp_string[kTempStringSize];
// The visibility row of the client in sv.lastcheck, one bit per leaf. NewCheckClient fills it and
// PF_checkclient reads it for every caller until the next client is chosen.
std::array<std::uint8_t, kVisRowSize> checkpvs;

// Reads the global afresh on each call, so the result follows any change to self. Code that may
// run other game functions has to save and restore that word, as PF_walkmove does.
edict* Self() {
    return PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Self));
}

// The range is half open: a pointer just past the string area is not inside it. Without a loaded
// string area nothing counts as inside, and callers then take a copy.
bool InProgramStrings(const char* text) {
    const char* base = pr_progset->strings;
    return base && text >= base && text < base + pr_progset->strings_size;
}

// Text that must last for the level: program strings do; anything else is copied.
const char* LevelCopy(const char* text) {
    if (InProgramStrings(text)) return text;
    const int size = Com_StrLen(text) + 1;
    char* copy = static_cast<char*>(Hunk_AllocName(size, "precache"));
    std::memcpy(copy, text, static_cast<std::size_t>(size));
    return copy;
}

// For text outside the program strings the result points into `copy`, so it lasts only until that
// string is changed. PF_lightstyle passes one string per style, so a style set many times reuses
// its own slot, where LevelCopy would take new hunk memory on each call.
const char* LevelText(const char* text, std::string& copy) {
    if (InProgramStrings(text)) return text;
    copy = text;
    return copy.c_str();
}

// The name after the flame substitution: some flame models are shown as their fire versions
// when the fire particles are on and the level has them.
const char* FlameSubstitute(const char* name) {
    if (gl_particle_fire.value == 0) return name;
    // Returns the list's own pointer, not the wanted text. The list is filled from the front
    // without gaps, so the first null entry ends the search.
    auto precached = [](const char* wanted) -> const char* {
        for (int i = 0; i < kMaxModels && sv.model_precache[i]; ++i)
            if (std::strcmp(sv.model_precache[i], wanted) == 0) return sv.model_precache[i];
        return nullptr;
    };
    if (std::strcmp(name, "progs/flame.mdl") == 0) {
        if (const char* fire = precached("progs/fire.mdl")) return fire;
    } else if (std::strcmp(name, "progs/flame2.mdl") == 0 || std::strcmp(name, "progs/flame3.mdl") == 0) {
        if (const char* fire = precached("progs/fire2.mdl")) return fire;
    }
    return name;
}

// --- vectors and numbers ---

void PF_makevectors() {
    Vec3 forward, right, up;
    Math_AnglesToVectors(PR_ParmVector(0), &forward, &right, &up);
    // The three directions go back through globals, not as a return value. PF_aim reads Forward
    // later, so a program has to call makevectors before aim.
    PR_SetGlobalVector(GlobalWord::Forward, forward);
    PR_SetGlobalVector(GlobalWord::Right, right);
    PR_SetGlobalVector(GlobalWord::Up, up);
}

void PF_random() {
    PR_ReturnFloat(Math_Random01());
}

void PF_normalize() {
    Vec3 v = PR_ParmVector(0);
    Math_MakeUnit(v);
    PR_ReturnVector(v);
}

void PF_vlen() {
    PR_ReturnFloat(Math_Length(PR_ParmVector(0)));
}

// Game logic sees the angles of a direction in whole degrees, 0..360.
void PF_vectoyaw() {
    PR_ReturnFloat(Math_WholeDegrees(Math_VectorToAngles(PR_ParmVector(0))[YAW]));
}

void PF_vectoangles() {
    const Vec3 angles = Math_VectorToAngles(PR_ParmVector(0));
    // A direction says nothing about roll, so the third angle is 0. Pitch and yaw get the same
    // whole-degree treatment as in PF_vectoyaw.
    PR_ReturnVector({Math_WholeDegrees(angles[PITCH]), Math_WholeDegrees(angles[YAW]), 0});
}

void PF_rint() {
    const float x = PR_ParmFloat(0);
    // Adding half with the sign of x before the fraction is cut rounds halves away from zero: 2.5
    // becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3, and 2.4 becomes 2.9 and gives 2.
    PR_ReturnFloat(static_cast<float>(PR_FloatToInt(x > 0 ? x + 0.5f : x - 0.5f)));
}

void PF_floor() {
    PR_ReturnFloat(std::floor(PR_ParmFloat(0)));
}

void PF_ceil() {
    PR_ReturnFloat(std::ceil(PR_ParmFloat(0)));
}

void PF_fabs() {
    PR_ReturnFloat(std::fabs(PR_ParmFloat(0)));
}

void PF_ftos() {
    const float value = PR_ParmFloat(0);
    char text[kTempStringSize];
    // The range test comes first: converting an infinity or NaN to an integer is undefined.
    if (std::fabs(value) < kIntegralTextLimit && value == static_cast<float>(static_cast<long long>(value))) {
        // Whole numbers are written without a point, so 3.0 gives "3".
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        // This prints six decimals, which the loop below trims: 0.5 is first "0.500000" and ends
        // as "0.5". Infinity and NaN also come here; their text has no point, so nothing is
        // trimmed.
        std::snprintf(text, sizeof text, "%1f", value);
        // Trailing zeros go, down to one digit after the point.
        const char* point = std::strchr(text, '.');
        if (point) {
            int end = Com_StrLen(text) - 1;
            // The index of the first digit after the point. The loop stops there, so a tiny value
            // printed as "0.000000" ends as "0.0" and not as "0.".
            const int keep = static_cast<int>(point - text) + 1;
            while (end > keep && text[end] == '0') text[end--] = 0;
        }
    }
    PR_ReturnInt(PF_TempString(text));
}

void PF_vtos() {
    const Vec3 v = PR_ParmVector(0);
    char text[kTempStringSize];
    // Each number takes at least five characters with one decimal, so (1, 2.5, -30) gives "'  1.0
    // 2.5 -30.0'". Programs that compare or parse this text depend on the padding and the quotes.
    std::snprintf(text, sizeof text, "'%5.1f %5.1f %5.1f'", v.x, v.y, v.z);
    PR_ReturnInt(PF_TempString(text));
}

// --- entities ---

void PF_setorigin() {
    edict* e = PR_ParmEntity(0);
    e->set_vector(EntityField::Origin, PR_ParmVector(1));
    // The entity is linked again at its new place, without touching triggers. Writing the origin
    // field alone would leave the world's record of it at the old place.
    SV_LinkEntity(e, false);
}

// Finds the model in the precache list, stores its name and index in the entity, then takes the
// size from the model's bounds. The size call also relinks the entity, so it comes after the two
// model fields are written.
void PF_setmodel() {
    edict* e = PR_ParmEntity(0);
    const char* name = FlameSubstitute(PR_ParmString(1));
    // Starts at -1 and not 0 because entry 0 of the list can match as well.
    int index = -1;
    for (int i = 0; i < kMaxModels && sv.model_precache[i]; ++i) {
        if (std::strcmp(sv.model_precache[i], name) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) PR_ProgramError("no precache: %s\n", name);
    // Stores the list's text, which lasts for the level, and not the parameter, which may be a
    // temporary string. After a flame substitution the field therefore holds the fire model's
    // name.
    e->set_int(EntityField::Model, PR_SetString(sv.model_precache[index]));
    e->set_float(EntityField::ModelIndex, static_cast<float>(index));
    const modelslot_t* model = sv.models[index];
    // A precache entry may have no loaded model behind it; the entity then gets a zero size.
    if (model)
        PF_SetEntitySize(e, model->mins, model->maxs);
    else
        PF_SetEntitySize(e, {}, {});
}

void PF_setsize() {
    PF_SetEntitySize(PR_ParmEntity(0), PR_ParmVector(1), PR_ParmVector(2));
}

void PF_spawn() {
    PR_ReturnEntity(ED_Alloc());
}

const char* CurrentFunctionName() {
    return PR_FunctionName(pr_vm.xfunction);
}

void PF_error() {
    Con_Write("======SERVER ERROR in %s:\n%s\n", CurrentFunctionName(), PF_ConcatArgs(0));
    // The dump has to come before Host_Error, because control does not come back from there.
    ED_Dump(Self());
    Host_Error("Program error");
}

void PF_objerror() {
    Con_Write("======OBJECT ERROR in %s:\n%s\n", CurrentFunctionName(), PF_ConcatArgs(0));
    edict* self = Self();
    // Dumped while the entity is still in use, then released, so that the report shows the fields
    // as they were at the error.
    ED_Dump(self);
    ED_Release(self);
    Host_Error("Program error");
}

void PF_remove() {
    edict* e = PR_ParmEntity(0);
    // Entity 0 is the world, which other builtins return to mean "none", so releasing it is an
    // error. Host_Error leaves the function here and the release below is not reached.
    if (NUM_FOR_EDICT(e) == 0) {
        Con_Write("Tries to remove world!\n");
        Con_Write("======SERVER ERROR in %s:\n%s\n", CurrentFunctionName(), "");
        ED_Dump(Self());
        Host_Error("Program error");
    }
    ED_Release(e);
}

// Steps through the entities in number order, skipping free ones. Passing the world starts the
// walk at entity 1, and getting the world back marks its end.
void PF_nextent() {
    int n = NUM_FOR_EDICT(PR_ParmEntity(0));
    for (;;) {
        ++n;
        if (n >= pr_edicts.count) {
            PR_ReturnEntity(EDICT_NUM(0));
            return;
        }
        edict* ed = EDICT_NUM(n);
        if (!ed->free) {
            PR_ReturnEntity(ed);
            return;
        }
    }
}

// Searches upwards from the entity after the given one for a string field equal to the wanted
// text. A program starts with the world and passes each result back in to get the next match; the
// world as result means there are no more.
void PF_Find() {
    int n = NUM_FOR_EDICT(PR_ParmEntity(0));
    // Checked before the loop because the value is used as a raw index into each entity's fields.
    const int field = PF_FieldWord(PR_ParmInt(1));
    const char* wanted = PR_ParmString(2);
    for (++n; n < pr_edicts.count; ++n) {
        edict* ed = EDICT_NUM(n);
        if (ed->free) continue;
        const char* text = PR_StringOrNull(ed->fields()[field].i);
        // A field with no string is null here and is skipped, so it must be tested before the
        // comparison.
        if (text && std::strcmp(text, wanted) == 0) {
            PR_ReturnEntity(ed);
            return;
        }
    }
    PR_ReturnEntity(EDICT_NUM(0));
}

void PF_Findradius() {
    const Vec3 origin = PR_ParmVector(0);
    const float radius = PR_ParmFloat(1);
    edict* chain = EDICT_NUM(0);
    for (int n = 1; n < pr_edicts.count; ++n) {
        edict* ed = EDICT_NUM(n);
        // Non-solid entities are left out, so a program cannot find them by radius even when they
        // are close.
        if (ed->free || ed->get_float(EntityField::Solid) == static_cast<float>(SolidType::Not)) continue;
        const Vec3 centre = SV_EntityCentre(ed);
        // The distance runs from the given point to the middle of the entity, not to its origin.
        // An entity exactly at the radius is included.
        if (Math_Length(origin - centre) > radius) continue;
        // Each match is put in front of the chain: matches 3, 7 and 9 come back as 9, then 7, then
        // 3, then the world. The links live in the entities themselves, so a second call can
        // rewrite a chain that a program is still walking.
        ed->set_int(EntityField::Chain, EDICT_TO_PROG(chain));
        chain = ed;
    }
    PR_ReturnEntity(chain);
}

void PF_checkbottom() {
    PR_ReturnFloat(static_cast<float>(SV_StandsOnGround(PR_ParmEntity(0))));
}

void PF_pointcontents() {
    PR_ReturnFloat(static_cast<float>(World_ContentsAtPoint(PR_ParmVector(0))));
}

void PF_coredump() {
    ED_DumpAll();
}

void PF_traceon() {
    pr_vm.trace = true;
}

void PF_traceoff() {
    pr_vm.trace = false;
}

void PF_eprint() {
    ED_Dump(PR_ParmEntity(0));
}

void PF_break() {
    Con_Write("break statement\n");
}

// --- traces and monsters ---

void StoreTrace(const tracehit& trace) {
    PR_GlobalFloat(GlobalWord::TraceAllSolid) = static_cast<float>(trace.allsolid);
    PR_GlobalFloat(GlobalWord::TraceStartSolid) = static_cast<float>(trace.startsolid);
    PR_GlobalFloat(GlobalWord::TraceFraction) = trace.fraction;
    PR_GlobalFloat(GlobalWord::TraceInWater) = static_cast<float>(trace.inwater);
    PR_GlobalFloat(GlobalWord::TraceInOpen) = static_cast<float>(trace.inopen);
    PR_SetGlobalVector(GlobalWord::TraceEndPos, trace.endpos);
    PR_SetGlobalVector(GlobalWord::TracePlaneNormal, trace.plane.normal);
    PR_GlobalFloat(GlobalWord::TracePlaneDist) = trace.plane.dist;
    // When nothing was hit the world is stored, so game logic can use the trace entity without a
    // test for null. The next trace overwrites all of these globals.
    PR_GlobalInt(GlobalWord::TraceEnt) = EDICT_TO_PROG(trace.ent ? trace.ent : EDICT_NUM(0));
}

void PF_traceline() {
    const Vec3 start = PR_ParmVector(0);
    const Vec3 end = PR_ParmVector(1);
    const int type = PF_IntParm(2);
    edict* pass = PR_ParmEntity(3);
    // Empty mins and maxs make this a trace of a point, and `pass` is the entity handed to the
    // trace as the one to leave out.
    StoreTrace(SV_Trace(start, {}, {}, end, static_cast<TraceType>(type), pass));
}

void PF_walkmove() {
    edict* ent = Self();
    const float yaw = PR_ParmFloat(0);
    const float distance = PR_ParmFloat(1);
    const int flags = ent->flags();
    const int can_walk = static_cast<int>(EntityFlag::Fly) | static_cast<int>(EntityFlag::Swim) |
                         static_cast<int>(EntityFlag::OnGround);
    // An entity that neither flies, swims nor stands on the ground cannot take a step; it stays
    // put and the program gets 0.
    if (!(flags & can_walk)) {
        PR_ReturnFloat(0);
        return;
    }
    const float radians = yaw * math_deg_to_rad;
    // Yaw is in degrees and the step is level: yaw 90 with distance 16 gives about (0, 16, 0).
    const Vec3 move{std::cos(radians) * distance, std::sin(radians) * distance, 0};
    // Touch functions may run during the step; the caller's function and entity go on after it.
    progs_function_t* const function = pr_vm.xfunction;
    const int self = PR_GlobalInt(GlobalWord::Self);
    const int moved = SV_MonsterStep(ent, move, true);
    pr_vm.xfunction = function;
    PR_GlobalInt(GlobalWord::Self) = self;
    PR_ReturnFloat(static_cast<float>(moved));
}

void PF_droptofloor() {
    edict* ent = Self();
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    const Vec3 end = origin - Vec3{0, 0, kDropDistance};
    const tracehit trace = SV_Trace(origin, ent->get_vector(EntityField::Mins),
                                    ent->get_vector(EntityField::Maxs), end, TraceType::Normal, ent);
    // A fraction of 1 means no floor within 256 units, and allsolid means the box was stuck along
    // the whole path. Either way the entity is left as it was and the result is 0.
    if (trace.fraction == 1 || trace.allsolid) {
        PR_ReturnFloat(0);
        return;
    }
    ent->set_vector(EntityField::Origin, trace.endpos);
    SV_LinkEntity(ent, false);
    ent->set_flag(EntityFlag::OnGround);
    // The entity stood on is recorded along with the OnGround flag, so the two agree; the world
    // takes the place of a null hit.
    ent->set_int(EntityField::GroundEntity, EDICT_TO_PROG(trace.ent ? trace.ent : EDICT_NUM(0)));
    PR_ReturnFloat(1);
}

void PF_movetogoal() {
    SV_MoveTowardGoal(PR_ParmFloat(0));
}

void PF_changeyaw() {
    edict* ent = Self();
    const float current = Math_QuantiseAngle(ent->get_float(EntityField::Yaw));
    const float ideal = ent->get_float(EntityField::IdealYaw);
    const float speed = ent->get_float(EntityField::YawSpeed);
    if (current == ideal) return;
    // The branches below pick the shorter way round. From 350 to 10 the difference is -340, which
    // becomes +20; from 10 to 350 it is 340, which becomes -20.
    float move = ideal - current;
    if (ideal > current) {
        if (move >= 180) move -= 360;
    } else {
        if (move <= -180) move += 360;
    }
    // The turn is limited to the yaw speed in either direction. With +20 to go and a speed of 15
    // the entity turns 15 in this call and the remaining 5 in a later one.
    if (move > 0) {
        if (move > speed) move = speed;
    } else if (move < -speed) {
        move = -speed;
    }
    ent->set_float(EntityField::Yaw, Math_QuantiseAngle(current + move));
}

// False only when teamplay is on, the aimer has a team above 0 and the target has the same one.
// Two entities with team 0 may therefore aim at each other, while two with team 4 may not.
bool TeamsAllow(const edict* aimer, const edict* target) {
    if (teamplay.value == 0) return true;
    const float team = aimer->get_float(EntityField::Team);
    return team <= 0 || team != target->get_float(EntityField::Team);
}

// Tries straight ahead first. If that meets no allowed target, it picks the visible one closest to
// the line of aim and returns a direction corrected in height only.
void PF_aim() {
    edict* ent = PR_ParmEntity(0);
    const Vec3 forward = PR_GlobalVector(GlobalWord::Forward);
    const Vec3 start = ent->get_vector(EntityField::Origin) + Vec3{0, 0, kAimHeight};
    const Vec3 end = start + forward * kAimRange;
    tracehit trace = SV_Trace(start, {}, {}, end, TraceType::Normal, ent);
    if (trace.ent && PR_FloatToInt(trace.ent->get_float(EntityField::TakeDamage)) == kDamageAim &&
        TeamsAllow(ent, trace.ent)) {
        PR_ReturnVector(forward);
        return;
    }
    // `best` is the cosine of an angle, so a larger value means closer to the line of aim.
    // Starting from sv_aim sets the widest angle accepted: 0.93 would allow about 22 degrees.
    float best = sv_aim.value;
    edict* bestent = nullptr;
    for (int n = 1; n < pr_edicts.count; ++n) {
        edict* check = EDICT_NUM(n);
        if (check == ent || check->free) continue;
        if (PR_FloatToInt(check->get_float(EntityField::TakeDamage)) != kDamageAim) continue;
        if (!TeamsAllow(ent, check)) continue;
        const Vec3 centre = SV_EntityCentre(check);
        Vec3 dir = centre - start;
        Math_MakeUnit(dir);
        const float dist = Dot(dir, forward);
        // Tested before the trace, so that only candidates that could win cost a trace. On an
        // equal value the later entity replaces the earlier one.
        if (dist < best) continue;
        trace = SV_Trace(start, {}, {}, centre, TraceType::Normal, ent);
        // The trace has to end on the candidate itself; anything else in between hides it.
        if (trace.ent == check) {
            best = dist;
            bestent = check;
        }
    }
    if (!bestent) {
        PR_ReturnVector(forward);
        return;
    }
    const Vec3 d = bestent->get_vector(EntityField::Origin) - ent->get_vector(EntityField::Origin);
    // Keeps the player's own horizontal heading and takes only the height from the target. With
    // forward (1, 0, 0) and d = (100, 10, 50) the product is 100, the result (100, 0, 50), and the
    // unit vector about (0.89, 0, 0.45); the sideways 10 is not corrected.
    Vec3 result = forward * Dot(d, forward);
    result.z = d.z;
    Math_MakeUnit(result);
    PR_ReturnVector(result);
}

// Chooses the next client to look at; stores the visibility row at its eyes.
int NewCheckClient(int check) {
    // Brings the old number into 1..maxclients first, because the loop ends only when it meets
    // `check` again. PF_checkclient has already ruled out a server with no clients.
    if (check < 1) check = 1;
    if (check > svs.maxclients) check = svs.maxclients;
    // Starts with the one after the last choice, so that clients take turns: with 4 clients and
    // check 3 the order is 4, 1, 2 and then 3.
    int i = check == svs.maxclients ? 1 : check + 1;
    edict* ent = nullptr;
    for (;; ++i) {
        if (i == svs.maxclients + 1) i = 1;
        ent = EDICT_NUM(i);
        if (i == check) break;  // back to the previous one: taken whatever its state
        if (ent->free || ent->get_float(EntityField::Health) <= 0) continue;
        if (ent->has_flag(EntityFlag::NoTarget)) continue;
        break;
    }
    // Cleared first, so that with no world model or no leaf at the eyes the row says that nothing
    // is visible.
    checkpvs.fill(0);
    if (sv.worldmodel) {
        const Vec3 eye = ent->get_vector(EntityField::Origin) + ent->get_vector(EntityField::ViewOffset);
        mleaf_t* leaf = Mod_PointInLeaf(eye, sv.worldmodel);
        if (leaf) {
            const std::uint8_t* row = Mod_LeafVisBits(leaf, sv.worldmodel);
            // One bit per leaf, rounded up to whole bytes: 100 leaves need 13 bytes. The copy is
            // cut at the size of checkpvs.
            const int bytes = (sv.worldmodel->numleafs + 7) >> 3;
            std::memcpy(checkpvs.data(), row,
                        static_cast<std::size_t>(bytes < kVisRowSize ? bytes : kVisRowSize));
        }
    }
    return i;
}

void PF_checkclient() {
    if (svs.maxclients < 1) {
        PR_ReturnEntity(EDICT_NUM(0));
        return;
    }
    // A new client is chosen at most once in 0.1 seconds and shared by all callers in between, so
    // many monsters asking in one frame cost one choice.
    if (sv.time - sv.lastchecktime >= kCheckClientInterval) {
        sv.lastcheck = NewCheckClient(sv.lastcheck);
        sv.lastchecktime = sv.time;
    }
    edict* ent = EDICT_NUM(sv.lastcheck);
    // Tested again on each call: the client may have died since it was chosen, or have been taken
    // whatever its state because no other qualified.
    if (ent->free || ent->get_float(EntityField::Health) <= 0) {
        PR_ReturnEntity(EDICT_NUM(0));
        return;
    }
    edict* self = Self();
    if (!sv.worldmodel) {
        PR_ReturnEntity(EDICT_NUM(0));
        return;
    }
    const Vec3 eye = self->get_vector(EntityField::Origin) + self->get_vector(EntityField::ViewOffset);
    mleaf_t* leaf = Mod_PointInLeaf(eye, sv.worldmodel);
    // The row has no bit for leaf 0, so bit 0 stands for leaf 1. Leaf 10 gives l = 9, which is bit
    // 1 of byte 1. Leaf 0 and a missing leaf both give -1 and count as not visible.
    const long long l = leaf ? static_cast<long long>(leaf - sv.worldmodel->leafs) - 1 : -1;
    if (l < 0 || l >= static_cast<long long>(kVisRowSize) * 8 || !(checkpvs[l >> 3] & (1 << (l & 7)))) {
        PR_ReturnEntity(EDICT_NUM(0));
        return;
    }
    // The row only says that the caller's leaf may see the client's leaf; no trace is made here
    // for a clear line of sight.
    PR_ReturnEntity(ent);
}

// --- sounds, effects and light styles ---

void PF_sound() {
    edict* entity = PR_ParmEntity(0);
    const int channel = PF_IntParm(1) % kSoundChannels;
    const char* sample = PR_ParmString(2);
    // Turns a volume of 0..1 into 0..255 with the fraction cut: 1.0 gives 255 and 0.5 gives 127.
    // The local branch divides by 255 again before it plays the sound.
    const int volume = PR_FloatToInt(PR_ParmFloat(3) * kVolumeScale) % kVolumeSteps;
    const float attenuation = PR_ParmFloat(4);
    const bool as_messages = PF_OutputAsMessages();
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // too.
    if (!(attenuation >= 0 && attenuation <= kMaxSoundAttenuation))
        Sys_Fatal(as_messages ? "SV_StartSound: attenuation = %f" : "S_StartSound: attenuation = %f",
                  static_cast<double>(attenuation));
    if (as_messages) {
        SV_StartSound(entity, channel, sample, volume, attenuation);
        return;
    }
    // 0 means not found here, which is why the search starts at entry 1.
    int index = 0;
    for (int i = 1; i < kMaxSounds && sv.sound_precache[i]; ++i) {
        if (std::strcmp(sv.sound_precache[i], sample) == 0) {
            index = i;
            break;
        }
    }
    if (!index) {
        Con_Write("S_StartSound: %s not precacheed\n", sample);
        return;
    }
    const Vec3 origin = SV_EntityCentre(entity);
    Vec3 view;
    // The distance test applies only when the cvar is on and a client supplies a view origin;
    // `view` is not read unless the hook has returned true.
    if (sp_nofarsound.value != 0 && pf_hooks.view_origin && pf_hooks.view_origin(view) &&
        Math_Length(origin - view) > kFarSound)
        return;
    Con_Write("Wata?\n");
    if (pf_hooks.play_sound_at)
        pf_hooks.play_sound_at(NUM_FOR_EDICT(entity), channel, index, origin,
                               static_cast<float>(volume) / kVolumeScale, attenuation);
}

void PF_particle() {
    const Vec3 origin = PR_ParmVector(0);
    const Vec3 direction = PR_ParmVector(1);
    const int colour = PF_IntParm(2);
    const int count = PF_IntParm(3);
    if (PF_OutputAsMessages())
        SV_QueueParticleEffect(origin, direction, colour, count);
    else if (pf_hooks.palette_effect)
        pf_hooks.palette_effect(origin, direction, colour, count);
}

void PF_lightstyle() {
    const int style = PF_IntParm(0);
    const char* value = PR_ParmString(1);
    // Has to come before the next line, which uses the number as an index into two arrays.
    if (style < 0 || style >= kMaxLightStyleSlots) PR_ProgramError("bad light style %d", style);
    sv.lightstyles[style] = LevelText(value, style_copies[style]);
    // While the level is not yet active only the table is set and no messages go out.
    if (sv.state != ServerState::Active) return;
    for (int i = 0; i < svs.maxclients; ++i) {
        svclient& client = svs.clients[i];
        if (!client.active && !client.spawned) continue;
        MSG_PutChar(client.message, Svc::LightStyle);
        MSG_PutChar(client.message, style);
        MSG_PutString(client.message, value);
    }
}

void PF_ambientsound() {
    ED_MakeStaticSound(PR_ParmVector(0), PR_ParmString(1), PR_ParmFloat(2), PR_ParmFloat(3));
}

// --- printing and commands ---

void PF_bprint() {
    const char* text = PF_ConcatArgs(0);
    if (!PF_OutputAsMessages()) {
        Con_Write("%s", text);
        return;
    }
    for (int i = 0; i < svs.maxclients; ++i) {
        svclient& client = svs.clients[i];
        if (!client.active || !client.spawned) continue;
        MSG_PutByte(client.message, Svc::Print);
        MSG_PutString(client.message, text);
    }
}

// Text for one client: code `code` to its message, or the console (and `local`) locally.
void ClientText(int code, const char* complaint, void (*local)(const char*)) {
    edict* ent = PR_ParmEntity(0);
    const char* text = PF_ConcatArgs(1);
    // A wrong entity only gets a console complaint and the program goes on, unlike PF_ClientParm,
    // which stops it with a program error.
    if (!PF_IsClient(ent)) {
        Con_Write("%s", complaint);
        return;
    }
    if (PF_OutputAsMessages()) {
        svclient& client = PF_ClientOf(ent);
        MSG_PutChar(client.message, code);
        MSG_PutString(client.message, text);
        return;
    }
    Con_Write("%s", text);
    if (local) local(text);
}

void PF_sprint() {
    ClientText(Svc::Print, "tried to sprint to a non-client\n", nullptr);
}

void PF_centerprint() {
    // The hook is read at the moment of the call and may be empty; ClientText tests it before
    // using it.
    ClientText(Svc::CenterPrint, "tried to sprint to a non-client\n", pf_hooks.centre_print);
}

void PF_dprint() {
    Con_DevWrite("%s", PF_ConcatArgs(0));
}

void PF_stuffcmd() {
    svclient& client = PF_ClientParm(0, "Parm 0 not a client");
    SV_PutStuffText(client.message, PR_ParmString(1));
}

void PF_localcmd() {
    Cbuf_AddText(PR_ParmString(0));
}

void PF_cvar() {
    PR_ReturnFloat(Cvar_NumberOf(PR_ParmString(0)));
}

void PF_cvar_set() {
    Cvar_Set(PR_ParmString(0), PR_ParmString(1));
}

void PF_changelevel() {
    // Only one level change per level: touching several exits in one frame must not stack them.
    if (svs.changelevel_issued) return;
    svs.changelevel_issued = 1;
    const char* map = PR_ParmString(0);
    // Sized from the map name so that a long one is not cut. The fixed parts need 14 bytes
    // ("changelevel " is 12, then the newline and the final zero), which the 16 extra cover.
    std::vector<char> line(std::strlen(map) + 16);
    std::snprintf(line.data(), line.size(), "changelevel %s\n", map);
    Cbuf_AddText(line.data());
}

void PF_setspawnparms() {
    const svclient& client = PF_ClientParm(0, "Entity is not a client");
    // Relies on the spawn parameters being consecutive words in the globals, starting at
    // SpawnParm1.
    for (int i = 0; i < kNumSpawnParms; ++i)
        pr_globals[static_cast<int>(GlobalWord::SpawnParm1) + i].f = client.spawn_parms[i];
}

void PF_precache_file() {
    // Nothing is loaded or listed; the program just gets the name back, as it does from the other
    // precache calls.
    PR_ReturnInt(PR_ParmInt(0));
}

// --- message writers ---

sizebuf& WriteDest() {
    switch (static_cast<WriteDestination>(PF_IntParm(0))) {
        case WriteDestination::Broadcast:
            return sv.datagram;
        case WriteDestination::One: {
            // Read at each write, so the program has to set this global before every run of writes
            // to a single client and keep it unchanged until the message is complete.
            edict* ent = PROG_TO_EDICT(PR_GlobalInt(GlobalWord::MsgEntity));
            if (!PF_IsClient(ent)) PR_ProgramError("WriteDest: not a client");
            return PF_ClientOf(ent).message;
        }
        case WriteDestination::All:
            return sv.reliable_datagram;
        case WriteDestination::Init:
            return sv.signon;
    }
    PR_ProgramError("WriteDest: bad destination");
}

// A buffer that cannot grow drops a write that does not fit, and every later one of the frame,
// so that a message is never sent cut in the middle.
template <typename Write>
void GuardedWrite(int length, Write write) {
    sizebuf& to = WriteDest();
    if (to.overflowed) return;
    // With maxsize 1024 and cursize 1023 a short would need 1025, so it is dropped and the flag is
    // set. A single byte written next would fit but is dropped as well, since it belongs to a
    // message that has lost a part.
    if (!to.allowoverflow && to.cursize + length > to.maxsize) {
        to.overflowed = 1;
        return;
    }
    write(to);
}

void PF_WriteByte() {
    // The length given must equal what the MSG call appends, or the room test is wrong: 1 for a
    // byte, char or angle, 2 for a short, coordinate or entity number, 4 for a long.
    GuardedWrite(1, [](sizebuf& to) { MSG_PutByte(to, PF_IntParm(1)); });
}

void PF_WriteChar() {
    GuardedWrite(1, [](sizebuf& to) { MSG_PutChar(to, PF_IntParm(1)); });
}

void PF_WriteShort() {
    GuardedWrite(2, [](sizebuf& to) { MSG_PutShort(to, PF_IntParm(1)); });
}

void PF_WriteLong() {
    GuardedWrite(4, [](sizebuf& to) { MSG_PutLong(to, PF_IntParm(1)); });
}

void PF_WriteAngle() {
    GuardedWrite(1, [](sizebuf& to) { MSG_PutAngle(to, PR_ParmFloat(1)); });
}

void PF_WriteCoord() {
    GuardedWrite(2, [](sizebuf& to) { MSG_PutCoord(to, PR_ParmFloat(1)); });
}

void PF_WriteString() {
    const char* text = PR_ParmString(1);
    // The extra byte is the zero that ends the string in the message.
    GuardedWrite(Com_StrLen(text) + 1, [text](sizebuf& to) { MSG_PutString(to, text); });
}

void PF_WriteEntity() {
    const int number = NUM_FOR_EDICT(PR_ParmEntity(1));
    GuardedWrite(2, [number](sizebuf& to) { MSG_PutShort(to, number); });
}

void PF_makestatic() {
    edict* ent = PR_ParmEntity(0);
    // The message is built from the entity's fields, so it has to be written before the entity is
    // released.
    PF_WriteStaticEntity(ent, PR_GetString(ent->get_int(EntityField::Model)));
    ED_Release(ent);
}

// The numbers are what compiled game programs call, so a row may be added but an existing one must
// keep its slot. Slots 75 to 77 lead to the same functions as 20, 19 and 68.
const builtin_row kStandardRows[] = {
    {1, "makevectors", PF_makevectors},
    {2, "setorigin", PF_setorigin},
    {3, "setmodel", PF_setmodel},
    {4, "setsize", PF_setsize},
    {6, "break", PF_break},
    {7, "random", PF_random},
    {8, "sound", PF_sound},
    {9, "normalize", PF_normalize},
    {10, "error", PF_error},
    {11, "objerror", PF_objerror},
    {12, "vlen", PF_vlen},
    {13, "vectoyaw", PF_vectoyaw},
    {14, "spawn", PF_spawn},
    {15, "remove", PF_remove},
    {16, "traceline", PF_traceline},
    {17, "checkclient", PF_checkclient},
    {18, "find", PF_Find},
    {19, "precache_sound", PF_precache_sound},
    {20, "precache_model", PF_precache_model},
    {21, "stuffcmd", PF_stuffcmd},
    {22, "findradius", PF_Findradius},
    {23, "bprint", PF_bprint},
    {24, "sprint", PF_sprint},
    {25, "dprint", PF_dprint},
    {26, "ftos", PF_ftos},
    {27, "vtos", PF_vtos},
    {28, "coredump", PF_coredump},
    {29, "traceon", PF_traceon},
    {30, "traceoff", PF_traceoff},
    {31, "eprint", PF_eprint},
    {32, "walkmove", PF_walkmove},
    {34, "droptofloor", PF_droptofloor},
    {35, "lightstyle", PF_lightstyle},
    {36, "rint", PF_rint},
    {37, "floor", PF_floor},
    {38, "ceil", PF_ceil},
    {40, "checkbottom", PF_checkbottom},
    {41, "pointcontents", PF_pointcontents},
    {43, "fabs", PF_fabs},
    {44, "aim", PF_aim},
    {45, "cvar", PF_cvar},
    {46, "localcmd", PF_localcmd},
    {47, "nextent", PF_nextent},
    {48, "particle", PF_particle},
    {49, "ChangeYaw", PF_changeyaw},
    {51, "vectoangles", PF_vectoangles},
    {52, "WriteByte", PF_WriteByte},
    {53, "WriteChar", PF_WriteChar},
    {54, "WriteShort", PF_WriteShort},
    {55, "WriteLong", PF_WriteLong},
    {56, "WriteCoord", PF_WriteCoord},
    {57, "WriteAngle", PF_WriteAngle},
    {58, "WriteString", PF_WriteString},
    {59, "WriteEntity", PF_WriteEntity},
    {67, "movetogoal", PF_movetogoal},
    {68, "precache_file", PF_precache_file},
    {69, "makestatic", PF_makestatic},
    {70, "changelevel", PF_changelevel},
    {72, "cvar_set", PF_cvar_set},
    {73, "centerprint", PF_centerprint},
    {74, "ambientsound", PF_ambientsound},
    {75, "precache_model2", PF_precache_model},
    {76, "precache_sound2", PF_precache_sound},
    {77, "precache_file2", PF_precache_file},
    {78, "setspawnparms", PF_setspawnparms},
};

// Walks a precache list; the name is entered at the first empty entry.
template <typename Enter>
void Precache(const char** list, int size, const char* name, const char* overflow, Enter enter) {
    if (sv.state != ServerState::Loading)
        PR_ProgramError("PF_Precache_*: Precache can only be done in spawn functions");
    // Refuses an empty name and one that starts with a space or control character. The cast keeps
    // bytes above 127 from being negative and refused by mistake.
    if (static_cast<unsigned char>(name[0]) <= ' ') PR_ProgramError("Bad string");
    // One pass both looks the name up and finds room for it. A name already listed is met before
    // the first empty entry, so repeated calls neither add it nor load it again.
    for (int i = 0; i < size; ++i) {
        if (!list[i]) {
            // Stored before `enter` runs, because the model version loads by the name in the list.
            list[i] = LevelCopy(name);
            enter(i);
            return;
        }
        if (std::strcmp(list[i], name) == 0) return;
    }
    // Reached only when every entry is taken and none of them matches.
    PR_ProgramError("%s", overflow);
}

}  // namespace

bool PF_IsClient(const edict* ed) {
    const int n = NUM_FOR_EDICT(ed);
    // The last test covers a server whose client array does not exist yet; PF_ClientOf indexes
    // that array without a test of its own.
    return n >= 1 && n <= svs.maxclients && svs.clients;
}

svclient& PF_ClientOf(const edict* ed) {
    // Edict 0 is the world, so client numbers start at 1 and the array at 0: edict 1 has record 0.
    return svs.clients[NUM_FOR_EDICT(ed) - 1];
}

svclient& PF_ClientParm(int parm, const char* not_client) {
    edict* ent = PR_ParmEntity(parm);
    if (!PF_IsClient(ent)) PR_ProgramError("%s", not_client);
    return PF_ClientOf(ent);
}

int PF_FieldWord(int value) {
    if (value < 0 || value >= pr_edicts.field_words) PR_ProgramError("bad field %d", value);
    return value;
}

const char* PF_ConcatArgs(int first) {
    concat_buffer[0] = 0;
    for (int i = first; i < pr_vm.argc; ++i) {
        const char* part = PR_ParmString(i);
        // Measured again for each part, since the previous one may have been cut. The copy gets
        // only the room that is left, so a full buffer ignores the remaining parts.
        const std::size_t used = std::strlen(concat_buffer);
        Com_StrCopyBounded(concat_buffer + used, part, sizeof concat_buffer - used);
    }
    return concat_buffer;
}

int PF_TempString(const char* text) {
    // Skips the copy when the caller passes the buffer itself, so that it is never copied onto
    // itself.
    if (text != temp_string) Com_StrCopyTo(temp_string, text);
    return PR_SetPermanentString(temp_string);
}

bool PF_OutputAsMessages() {
    // Messages are the default: both an empty hook and one that returns false lead to true here.
    return !(pf_hooks.local_output && pf_hooks.local_output());
}

void PF_precache_sound() {
    const char* name = PR_ParmString(0);
    PR_ReturnInt(PR_ParmInt(0));
    // Sounds need no step on entry: only the name is listed here, and its position in the list is
    // the index PF_sound looks up.
    Precache(sv.sound_precache, kMaxSounds, name, "PF_precache_sound: overflow", [](int) {});
}

void PF_precache_model() {
    const int value = PR_ParmInt(0);
    // The substitution works only if the fire model is already in the list, so the order of the
    // precache calls matters. Otherwise the flame model is entered under its own name.
    const char* name = FlameSubstitute(PR_GetString(value));
    // The program gets back the name it passed, even when the fire version is the one listed.
    PR_ReturnInt(value);
    Precache(sv.model_precache, kMaxModels, name, "PF_precache_model: overflow",
             [](int i) { sv.models[i] = Mod_LoadByName(sv.model_precache[i], true); });
}

void PF_SetEntitySize(edict* ed, const Vec3& mins, const Vec3& maxs) {
    // All three axes are checked before any field is written, so a bad box leaves the entity
    // unchanged. Equal values are allowed and give a size of 0 on that axis.
    for (int i = 0; i < 3; ++i)
        if (mins[i] > maxs[i]) PR_ProgramError("backwards mins/maxs");
    ed->set_vector(EntityField::Mins, mins);
    ed->set_vector(EntityField::Maxs, maxs);
    // Size is derived from the other two and has to be rewritten whenever they change, before the
    // entity is linked.
    ed->set_vector(EntityField::Size, maxs - mins);
    SV_LinkEntity(ed, false);
}

void PF_PutStaticFields(sizebuf& message, int code, edict* ed, const char* model) {
    MSG_PutByte(message, code);
    MSG_PutByte(message, SV_ModelIndex(model));
    MSG_PutByte(message, PR_FloatToInt(ed->get_float(EntityField::Frame)));
    MSG_PutByte(message, PR_FloatToInt(ed->get_float(EntityField::Colormap)));
    MSG_PutByte(message, PR_FloatToInt(ed->get_float(EntityField::Skin)));
    const Vec3 origin = ed->get_vector(EntityField::Origin);
    const Vec3 angles = ed->get_vector(EntityField::Angles);
    for (int i = 0; i < 3; ++i) {
        MSG_PutCoord(message, origin[i]);
        MSG_PutAngle(message, angles[i]);
    }
}

void PF_WriteStaticEntity(edict* ed, const char* model) {
    sizebuf message;
    // The message takes 14 bytes: five single bytes, then three pairs of a 2-byte coordinate and a
    // 1-byte angle.
    std::uint8_t storage[32];
    SZ_Attach(message, storage, sizeof storage);
    PF_PutStaticFields(message, Svc::SpawnStatic, ed, model);
    PF_AppendWhole(sv.signon, message, kMaxSignonBuffer);
}

bool PF_AppendWhole(sizebuf& to, const sizebuf& message, int limit) {
    // The caller's limit holds even for a buffer that may grow: with 1000 bytes used, 30 more and
    // a limit of 1024, the message is refused. An earlier overflow refuses everything.
    if (to.overflowed || to.cursize + message.cursize > limit) return false;
    // A buffer of fixed size must also have the room itself, whatever limit the caller gave.
    if (!to.allowoverflow && to.cursize + message.cursize > to.maxsize) return false;
    SZ_Append(to, message.data, message.cursize);
    return true;
}

int PF_IntParm(int parm) {
    return PR_FloatToInt(PR_ParmFloat(parm));
}

pf_message::pf_message() {
    // The buffer points into this object's own storage, which is why the type cannot be copied: a
    // copy would point into the original.
    SZ_Attach(buffer, storage, sizeof storage);
    buffer.allowoverflow = 1;
}

pf_message::~pf_message() {
    // Only a message that outgrew `storage` has heap memory to free; otherwise `data` still points
    // into the object.
    if (buffer.owns_heap_storage) std::free(buffer.data);
}

bool PF_DatagramHasRoom() {
    return sv.datagram.cursize <= kDatagramEventLimit;
}

void PF_ToDatagram(const pf_message& message) {
    PF_AppendWhole(sv.datagram, message.buffer, kMaxDatagram);
}

void PF_ToClient(svclient& client, const pf_message& message) {
    SZ_Append(client.message, message.buffer.data, message.buffer.cursize);
}

void PR_RegisterServerBuiltins() {
    PR_RegisterBuiltins(kStandardRows);
    PR_RegisterExtensionBuiltins();
    PR_RegisterHudBuiltins();
    PR_RegisterTempEntityBuiltins();
    PR_RegisterFileBuiltins();
    NAT_RegisterBuiltin();
}
