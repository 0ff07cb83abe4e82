/*
 * Runs the built-in behaviours of map entities whose think or touch word holds the native function
 * value. NAT_Dispatch takes self and other from the active program, selects the clogic program and
 * passes them to Run, which picks a handler by self's NativeClass word. The handlers keep their
 * state in ordinary entity fields, often under an unrelated name: an ammo word may hold a sound
 * index, a view angle an offset. A behaviour that has to run again by time sets its own NextThink,
 * and some change the class word to become another behaviour. Client effects go through hooks that
 * are tested before each call, so the same code runs where they are unset.
 */
#include "server/sv_native.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "core/console.h"
#include "core/cvar.h"
#include "render/render.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "server/sv_phys.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "server/world.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

native_hooks_t native_hooks;

namespace {

// Entity fields store enum values as floats, so these are converted once here for the Solid writes
// below.
constexpr float kSolidNot = static_cast<float>(SolidType::Not);
constexpr float kSolidBox = static_cast<float>(SolidType::BBox);
constexpr float kSolidSlideBox = static_cast<float>(SolidType::SlideBox);
constexpr const char* kGlareModel = "progs/fx_glare.mdl";

// Reads a float field by its word number, so that Ammo can step through neighbouring fields in a
// loop.
float Word(const edict* ed, int word) {
    return ed->get_float(static_cast<EntityField>(word));
}
void SetWord(edict* ed, int word, float value) {
    ed->set_float(static_cast<EntityField>(word), value);
}

// Half of the model's box in x and y and half of the toucher's origin z: where the force field
// and the pushable push from. Stored in S's offset words as well.
Vec3 PushCentre(edict* self, const edict* other) {
    Vec3 centre(0, 0, other->get_vector(EntityField::Origin).z * 0.5f);
    const int index = PR_FloatToInt(self->get_float(EntityField::ModelIndex));
    // Index 0 or an empty model slot leaves x and y at 0, so the push then starts from the map's
    // origin in those two axes.
    if (index > 0 && index < kMaxModels && sv.models[index]) {
        const modelslot_t* model = sv.models[index];
        centre.x = (model->mins.x + model->maxs.x) * 0.5f;
        centre.y = (model->mins.y + model->maxs.y) * 0.5f;
    }
    self->set_vector(EntityField::ViewAngles, centre);
    return centre;
}

// The precache index of a model, 0 when the level does not hold it (the piece is then drawn
// without a model rather than ending the game).
int PrecachedModelIndex(const char* name) {
    // Slot 0 is skipped because 0 is the "not found" answer, and the first null entry ends the
    // list.
    for (int i = 1; i < kMaxModels && sv.model_precache[i]; ++i) {
        if (std::strcmp(sv.model_precache[i], name) == 0) return i;
    }
    return 0;
}

// For moves that must show at once in the entity's absolute box: Drive tests that box straight
// after moving, so writing the origin alone would not do.
void SetOrigin(edict* ed, const Vec3& origin) {
    ed->set_vector(EntityField::Origin, origin);
    SV_LinkEntity(ed, false);
}

// The game logic goes first: when it has a function of this name, that call replaces the native
// healing. Otherwise self's Health is the ceiling and each touch gives one point; with a ceiling
// of 100, a toucher at 99 goes to 100 and the next touch changes nothing.
void Healer(edict* self, edict* other) {
    if (PR_CallNamedFunction("touch_func_healer", &pr_clogic)) return;
    const float health = other->get_float(EntityField::Health);
    if (health < self->get_float(EntityField::Health)) other->set_float(EntityField::Health, health + 1);
}

// Gives one unit per touch, up to the amounts self holds in the same four words. The three words
// after AmmoShells are tried first, in order, and the shells come last, so a toucher short of
// several kinds fills them one after another.
void Ammo(edict* self, edict* other) {
    constexpr int kFirst = static_cast<int>(EntityField::AmmoShells);
    for (int word = kFirst + 1; word <= kFirst + 3; ++word) {
        if (Word(other, word) < Word(self, word)) {
            SetWord(other, word, Word(other, word) + 1);
            return;
        }
    }
    if (Word(other, kFirst) < Word(self, kFirst)) SetWord(other, kFirst, Word(other, kFirst) + 1);
}

// Turns one degree per call, then shifts the origin by an offset kept in self's ViewAngles. The
// offset is in the turned frame: x runs forward, z up, and y to the left, which is why the right
// vector is subtracted.
void Rotate(edict* self) {
    Vec3 angles = self->get_vector(EntityField::Angles);
    angles.y += 1;
    self->set_vector(EntityField::Angles, angles);
    Vec3 forward, right, up;
    Math_AnglesToVectors(angles, &forward, &right, &up);
    const Vec3 offset = self->get_vector(EntityField::ViewAngles);
    const Vec3 origin = self->get_vector(EntityField::Origin);
    self->set_vector(EntityField::Origin, origin + forward * offset.x - right * offset.y + up * offset.z);
}

// The push is the toucher's distance from the centre, added to its velocity. A toucher at (110,
// 40, 60) with a model centre of (100, 40) gets a centre z of 30 and so gains (10, 0, 30). The
// small lift and the cleared flag then take it off the ground.
void ForceField(edict* self, edict* other) {
    const Vec3 centre = PushCentre(self, other);
    Vec3 origin = other->get_vector(EntityField::Origin);
    other->set_vector(EntityField::Velocity, other->get_vector(EntityField::Velocity) + (origin - centre));
    origin.z += 0.1f;
    other->set_vector(EntityField::Origin, origin);
    other->clear_flag(EntityFlag::OnGround);
    Con_Write("hola!\n");
}

// The reverse of ForceField: self moves, away from the toucher. With self at rest, a centre x of
// 200 and a toucher at x 50, the sum is 150 and is cut to 100. Self is lifted only when it stood
// on the ground.
void Pushable(edict* self, edict* other) {
    const Vec3 centre = PushCentre(self, other);
    Vec3 velocity =
        self->get_vector(EntityField::Velocity) + (centre - other->get_vector(EntityField::Origin));
    if (velocity.z > 5) velocity.z = 5;
    if (velocity.x > 100) velocity.x = 100;
    if (velocity.y > 100) velocity.y = 100;
    self->set_vector(EntityField::Velocity, velocity);
    if (self->has_flag(EntityFlag::OnGround)) {
        Vec3 origin = self->get_vector(EntityField::Origin);
        origin.z += 0.1f;
        self->set_vector(EntityField::Origin, origin);
        self->clear_flag(EntityFlag::OnGround);
    }
}

// Health counts the touches left. A wall with health 2 goes to 1 and then 0, and the third touch
// turns it into a Pushable by rewriting its class word. That touch does not push yet; the next one
// reaches Pushable through the same touch value.
void WeakWall(edict* self) {
    const float health = self->get_float(EntityField::Health);
    if (health <= 0) {
        self->set_float(EntityField::MoveType, static_cast<float>(MoveType::Bounce));
        self->set_float(EntityField::Solid, kSolidSlideBox);
        self->set_int(EntityField::Touch, kNativeFunctionValue);
        self->set_float(EntityField::NativeClass, static_cast<float>(NativeClass::Pushable));
        return;
    }
    self->set_float(EntityField::Health, health - 1);
    Con_Write("touch!\n");
}

// An upside-down copy of the toucher, standing below it.
void FloorMirror(edict* self, edict* other) {
    if (PR_CallNamedFunction("touch_func_floormirror", &pr_clogic)) return;
    self->set_float(EntityField::MoveType, static_cast<float>(MoveType::None));
    // The copy takes the place below the toucher without blocking it, so it is made non-solid and
    // given no movement of its own.
    self->set_float(EntityField::Solid, kSolidNot);
    self->set_float(EntityField::ModelIndex, other->get_float(EntityField::ModelIndex));
    Vec3 origin = other->get_vector(EntityField::Origin);
    Vec3 angles = self->get_vector(EntityField::Angles);
    angles.z = 180;
    self->set_vector(EntityField::Angles, angles);
    // Lowers the copy by the full height of the toucher's box: with AbsMin z 0, AbsMax z 56 and an
    // origin z of 24, the copy's origin z is -32.
    origin.z -= other->get_vector(EntityField::AbsMax).z - other->get_vector(EntityField::AbsMin).z;
    self->set_vector(EntityField::Origin, origin);
}

// Marks the toucher as standing, even when its origin is already at or above the top of self's
// box. Below the top, the origin is raised to it and only a falling velocity is cancelled, so an
// upward jump keeps its speed.
void Floor(edict* self, edict* other) {
    other->set_flag(EntityFlag::OnGround);
    const float top = self->get_vector(EntityField::AbsMax).z;
    Vec3 origin = other->get_vector(EntityField::Origin);
    if (origin.z < top) {
        origin.z = top;
        other->set_vector(EntityField::Origin, origin);
        Vec3 velocity = other->get_vector(EntityField::Velocity);
        if (velocity.z < 0) {
            velocity.z = 0;
            other->set_vector(EntityField::Velocity, velocity);
        }
    }
}

// The next think is set before the hook is tested, so the entity keeps its rhythm without a
// client. Each axis of the end point is drawn on its own from -300 to 300 around the origin; a
// random 0.75 gives +150.
void LaserToPlayer(edict* self, float time) {
    self->set_float(EntityField::NextThink, time + 0.1f);
    const Vec3 from = self->get_vector(EntityField::Origin);
    const Vec3 to(from.x + (Math_Random01() * 2 - 1) * 300, from.y + (Math_Random01() * 2 - 1) * 300,
                  from.z + (Math_Random01() * 2 - 1) * 300);
    if (native_hooks.particle_line) native_hooks.particle_line(from, to);
}

// The yaw step is a hundredth of the angular velocity for each think, and thinks come 0.1 seconds
// apart. A y value of 100 therefore turns the fan about 1 degree per think, or 10 a second, before
// the angle is quantised.
void Fan(edict* self, float time) {
    Vec3 angles = self->get_vector(EntityField::Angles);
    angles.y = Math_QuantiseAngle(angles.y + self->get_vector(EntityField::AngularVelocity).y * 0.01f);
    self->set_vector(EntityField::Angles, angles);
    self->set_float(EntityField::NextThink, time + 0.1f);
}

// Throws one piece and schedules the next throw 1 to 2 seconds later. The piece gets its own
// native think, which releases it after 2.5 seconds; without that, pieces would pile up in the
// entity list.
void Spark(edict* self, float time) {
    edict* piece = ED_Alloc();
    const Vec3 origin = self->get_vector(EntityField::Origin);
    piece->set_vector(EntityField::Origin, origin);
    const int model = PrecachedModelIndex(kGlareModel);
    piece->set_float(EntityField::ModelIndex, static_cast<float>(model));
    piece->set_int(EntityField::Model, self->get_int(EntityField::Model));
    piece->set_float(EntityField::MoveType, static_cast<float>(MoveType::Bounce));
    piece->set_float(EntityField::Solid, kSolidBox);
    const Vec3 spread = self->get_vector(EntityField::Angles);
    Vec3 velocity;
    // Self's Angles serve as the spread per axis, not as a direction. An axis with spread 0 gets
    // no velocity, and because the vector is normalised next, only the ratio between the axes
    // counts.
    for (int axis = 0; axis < 3; ++axis) velocity[axis] = (Math_Random01() - 0.5f) * spread[axis];
    Math_MakeUnit(velocity);
    piece->set_vector(EntityField::Velocity, velocity);
    piece->engine_class = EngineClass::Spark;
    SV_LinkEntity(piece, false);
    if (native_hooks.red_line) native_hooks.red_line(origin, piece->get_vector(EntityField::Origin));
    Con_Write("hello! %d\n", model);
    piece->set_int(EntityField::Think, kNativeFunctionValue);
    piece->set_float(EntityField::NativeClass, static_cast<float>(NativeClass::SparkPiece));
    piece->set_float(EntityField::NextThink, time + 2.5f);
    self->set_float(EntityField::NextThink, time + 1 + Math_Random01());
}

// Acts only on a toucher that stands and does not press jump. Clearing OnGround makes the
// following touches return early until the flag is set again, so MoveDirection is added once per
// landing and does not build up with each touch.
void Conveyor(edict* self, edict* other) {
    if (other->get_float(EntityField::JumpButton) != 0 || !other->has_flag(EntityFlag::OnGround)) return;
    other->clear_flag(EntityFlag::OnGround);
    other->set_vector(EntityField::Velocity, other->get_vector(EntityField::Velocity) +
                                                 self->get_vector(EntityField::MoveDirection));
    Vec3 origin = other->get_vector(EntityField::Origin);
    origin.z += 0.1f;
    other->set_vector(EntityField::Origin, origin);
}

// A vehicle carries its driver along `direction` while its box stays clear, and goes back
// (or sends the driver back) when it ends up in something.
void Drive(edict* self, edict* other, const Vec3& direction) {
    const Vec3 zero;
    // Self already in something goes back to OldOrigin, which is updated only after a clear final
    // check below, and the driver is not moved in this call.
    if (!NAT_BoxIsClear(self, zero)) {
        SetOrigin(self, self->get_vector(EntityField::OldOrigin));
        return;
    }
    // The probe looks one `direction` ahead, but the move is `direction` times Frags: with Frags 4
    // and direction (1, 0, 0) both entities move 4 units. The box is therefore tested again after
    // the move.
    if (NAT_BoxIsClear(self, direction)) {
        const Vec3 move = direction * self->get_float(EntityField::Frags);
        SetOrigin(self, self->get_vector(EntityField::Origin) + move);
        SetOrigin(other, other->get_vector(EntityField::Origin) + move);
    }
    // This test reads the absolute box, so it depends on SetOrigin having relinked self. When it
    // fails, only the driver goes back now; self keeps its old OldOrigin and returns there on the
    // next call if it is still blocked.
    if (!NAT_BoxIsClear(self, zero)) {
        SetOrigin(other, other->get_vector(EntityField::OldOrigin));
    } else {
        self->set_vector(EntityField::OldOrigin, self->get_vector(EntityField::Origin));
    }
}

// The driver steers by looking. Dropping z without normalising again keeps the vehicle level but
// shortens the step as the view tilts: at a pitch of 60 degrees it is half as long.
void Vehicle(edict* self, edict* other) {
    if (!other->has_flag(EntityFlag::OnGround)) return;
    Vec3 forward;
    Math_AnglesToVectors(other->get_vector(EntityField::ViewAngles), &forward, nullptr, nullptr);
    forward.z = 0;
    Drive(self, other, forward);
}

// Differs from Vehicle in that the car has a heading of its own. It turns at most 1 degree per
// touch toward the driver's view and moves along its own yaw, so a driver who looks 90 degrees
// aside needs about 90 touches to bring it round.
void ZumaCar(edict* self, edict* other) {
    if (!other->has_flag(EntityFlag::OnGround)) return;
    Vec3 angles = self->get_vector(EntityField::Angles);
    const float view_yaw = Math_QuantiseAngle(other->get_vector(EntityField::ViewAngles).y);
    angles.y = NAT_TurnToward(view_yaw, 1, angles.y);
    self->set_vector(EntityField::Angles, angles);
    Vec3 forward;
    Math_AnglesToVectors(angles, &forward, nullptr, nullptr);
    forward.z = 0;
    Drive(self, other, forward);
}

// The height is computed afresh from the clock, not added to the last one, so it cannot drift.
// MoveDirection z is the middle height and temp1 the swing: 100 and 16 give 84 to 116, with a full
// cycle of about 31 seconds.
void Bobber(edict* self, float time) {
    self->set_float(EntityField::NextThink, time + 0.05f);
    Vec3 origin = self->get_vector(EntityField::Origin);
    origin.z = static_cast<float>(std::sin(sv.time * 0.2) * temp1.value) +
               self->get_vector(EntityField::MoveDirection).z;
    SetOrigin(self, origin);
    Con_Write("zis :%f\n", origin.z);
}

// Reached by think or touch, whichever comes first. AmmoNails holds the sound index and AmmoCells
// the volume, where 255 is full before the cvar scales it. The entity is released even when no
// sound hook is set, so self must not be used after this call.
void SoundObject(edict* self) {
    if (pf_hooks.play_sound_at) {
        const float volume = self->get_float(EntityField::AmmoCells) / 255.0f * sound_ecovol.value;
        pf_hooks.play_sound_at(-1, 0, PR_FloatToInt(self->get_float(EntityField::AmmoNails)),
                               self->get_vector(EntityField::Origin), volume, 1);
    }
    ED_Release(self);
}

// Think and touch calls arrive here alike, with no mark to tell them apart. Handlers that use
// `other` rely on the Other global having been set for a touch.
void Run(NativeClass native, edict* self, edict* other, float time) {
    switch (native) {
        case NativeClass::Healer:
            Healer(self, other);
            break;
        case NativeClass::Ammo:
            Ammo(self, other);
            break;
        case NativeClass::Rotate:
            Rotate(self);
            break;
        case NativeClass::ForceField:
            ForceField(self, other);
            break;
        case NativeClass::Pushable:
            Pushable(self, other);
            break;
        case NativeClass::WeakWall:
            WeakWall(self);
            break;
        case NativeClass::FloorMirror:
            FloorMirror(self, other);
            break;
        case NativeClass::Floor:
            Floor(self, other);
            break;
        case NativeClass::LaserToPlayer:
            LaserToPlayer(self, time);
            break;
        case NativeClass::Fan:
            Fan(self, time);
            break;
        case NativeClass::Spark:
            Spark(self, time);
            break;
        case NativeClass::SparkPiece:
            // The think that Spark gave the piece ends here; removing it is all this class does.
            ED_Release(self);
            break;
        case NativeClass::Conveyor:
            Conveyor(self, other);
            break;
        case NativeClass::Vehicle:
            Vehicle(self, other);
            break;
        case NativeClass::Bobber:
            Bobber(self, time);
            break;
        case NativeClass::ZumaCar:
            ZumaCar(self, other);
            break;
        case NativeClass::SoundObject:
            SoundObject(self);
            break;
        default:
            // Ladders and every class without a behaviour of its own let the toucher climb.
            other->set_float(EntityField::MoveType, static_cast<float>(MoveType::Swing));
            break;
    }
}

}  // namespace

void NAT_Dispatch() {
    // Both references are read before the scope below switches programs, because the globals
    // belong to the program that is active at the time.
    const int self_value = PR_GlobalInt(GlobalWord::Self);
    const int other_value = PR_GlobalInt(GlobalWord::Other);
    edict* self = PROG_TO_EDICT(self_value);
    edict* other = PROG_TO_EDICT(other_value);
    const float time = static_cast<float>(sv.time);

    ProgsetScope scope(&pr_clogic);
    // Handed over to the clogic globals so that functions called by name, such as
    // touch_func_healer, see the same pair of entities and the current time.
    PR_GlobalInt(GlobalWord::Self) = self_value;
    PR_GlobalInt(GlobalWord::Other) = other_value;
    PR_GlobalFloat(GlobalWord::Time) = time;
    Run(static_cast<NativeClass>(PR_FloatToInt(self->get_float(EntityField::NativeClass))), self, other,
        time);
}

void NAT_RegisterBuiltin() {
    static const builtin_row rows[] = {{kNativeBehaviourSlot, "native behaviour", NAT_Dispatch}};
    PR_RegisterBuiltins(rows);
}

int NAT_BoxIsClear(const edict* ent, const Vec3& offset) {
    const Vec3 lo = ent->get_vector(EntityField::AbsMin);
    const Vec3 hi = ent->get_vector(EntityField::AbsMax);
    const Vec3 mid = (lo + hi) * 0.5f;
    // With a zero offset the first two points are opposite corners of the box, and the rest add
    // five more corners, the bottom centre, and two points on the high-y side. These are single
    // samples, not a sweep of the volume.
    const Vec3 points[] = {
        hi + offset,         lo + offset,        {hi.x, lo.y, lo.z},   {lo.x, hi.y, lo.z},
        {hi.x, lo.y, hi.z},  {lo.x, hi.y, hi.z}, {mid.x, mid.y, lo.z}, {mid.x, hi.y, mid.z},
        {mid.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
    };
    for (const Vec3& point : points) {
        // Anything but empty counts as blocked, so water stops a vehicle as a wall does.
        if (World_ContentsAtPoint(point) != CONTENTS_EMPTY) return 0;
    }
    return 1;
}

int NAT_CanSeeFromEye(edict* ent, const edict* target) {
    const float eye = ent->get_vector(EntityField::ViewOffset).z;
    Vec3 start = ent->get_vector(EntityField::Origin);
    Vec3 end = target->get_vector(EntityField::Origin);
    start.z += eye;
    end.z += eye;
    const Vec3 zero;
    // Zero extents make this a line rather than a box, and passing `ent` keeps the trace from
    // hitting the viewer itself. The fraction stays exactly 1 only when nothing is hit on the way.
    const tracehit trace = SV_Trace(start, zero, zero, end, TraceType::NoMonsters, ent);
    return trace.fraction == 1 ? 1 : 0;
}

float NAT_TurnToward(float ideal_yaw, float speed, float current_yaw) {
    // Brought into -180..180 so that the turn takes the short way round. From 350 toward 10 the
    // difference is -340, which becomes 20; a speed of 1 gives 351, and a speed of 20 gives 370,
    // wrapped to 10.
    float difference = ideal_yaw - current_yaw;
    while (difference > 180) difference -= 360;
    while (difference < -180) difference += 360;
    if (difference > speed) difference = speed;
    if (difference < -speed) difference = -speed;
    float yaw = current_yaw + difference;
    yaw = std::fmod(yaw, 360.0f);
    // fmod keeps the sign of its argument, so a yaw of -5 stays -5 and needs the added turn to
    // become 355.
    if (yaw < 0) yaw += 360;
    return yaw;
}

// Think and touch both lead to SoundObject, so the sound plays where the object first hits
// something, or after one second of flight at 500 units a second. The caller must not keep the
// returned entity beyond that, since SoundObject releases it.
edict* NAT_ThrowSoundObject(const Vec3& origin, const Vec3& angles, int sound_index, int volume) {
    edict* object = ED_Alloc();
    object->set_int(EntityField::Think, kNativeFunctionValue);
    object->set_int(EntityField::Touch, kNativeFunctionValue);
    object->set_float(EntityField::NextThink, static_cast<float>(sv.time) + 1);
    object->set_float(EntityField::NativeClass, static_cast<float>(NativeClass::SoundObject));
    // Must match what SoundObject reads back: the index in AmmoNails, the volume on a scale of 255
    // in AmmoCells.
    object->set_float(EntityField::AmmoNails, static_cast<float>(sound_index));
    object->set_float(EntityField::AmmoCells, static_cast<float>(volume));
    object->set_float(EntityField::MoveType, static_cast<float>(MoveType::Fly));
    object->set_float(EntityField::Solid, kSolidBox);
    object->set_vector(EntityField::Origin, origin);
    Vec3 forward;
    Math_AnglesToVectors(angles, &forward, nullptr, nullptr);
    object->set_vector(EntityField::Velocity, forward * 500);
    SV_LinkEntity(object, false);
    return object;
}
