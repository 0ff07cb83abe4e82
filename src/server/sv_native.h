// Engine-native entity behaviours: map entities whose think or touch word holds -120 run builtin
// slot 120, which selects a behaviour by the entity's native class (field word 50) and runs it
// with "clogic.dat" selected. Each call ends with "progs.dat" selected.
#pragma once

#include "core/mathlib.h"
#include "server/vm/progs_format.h"

struct edict;

// The builtin slot kNativeBehaviourSlot (progs_format.h) runs a native behaviour: a think or touch
// word holding kNativeFunctionValue calls it.

// Native classes (field word 50) and the map classes that use them.
enum class NativeClass : int {
    Ladder = 0,         // "func_ladder" (also any unlisted class)
    Healer = 1,         // "func_healer"
    Ammo = 2,           // "func_ammo"
    Rotate = 3,         // "func_rotate"
    ForceField = 4,     // "func_forcefield"
    Pushable = 5,       // "func_pushable"
    WeakWall = 6,       // "func_weakwall"
    FloorMirror = 7,    // "func_floormirror"
    Floor = 8,          // "func_floor"
    LaserToPlayer = 9,  // "decor_lasertoplayer"
    Fan = 11,           // "misc_fan"
    Spark = 12,         // "misc_spark"
    SparkPiece = 13,    // the pieces a spark throws
    Conveyor = 14,      // "func_conveyor"
    Vehicle = 15,       // "func_vehicle1"
    Bobber = 16,        // bobs up and down (set by game logic)
    ZumaCar = 17,       // "decor_zumacar"
    SoundObject = 20,   // a thrown sound object
};

// Effects of the behaviours that only a client shows; empty on a dedicated server. (The thrown
// sound object plays through pf_hooks.play_sound_at.)
struct native_hooks_t {
    // A line of particles (the laser decoration).
    void (*particle_line)(const Vec3& from, const Vec3& to) = nullptr;
    // The red line effect from a spark to the piece it throws.
    void (*red_line)(const Vec3& from, const Vec3& to) = nullptr;
};
extern native_hooks_t native_hooks;

// Builtin slot 120: reads self and other from the active program and runs the behaviour of
// self's native class.
void NAT_Dispatch();
// Registers NAT_Dispatch in builtin slot 120.
void NAT_RegisterBuiltin();
// 1 when all ten test points of the entity's absolute box (two of them shifted by `offset`)
// are empty.
int NAT_BoxIsClear(const edict* ent, const Vec3& offset);
// 1 when a point trace from E's eye to T's origin raised by the same height is unobstructed
// (monsters do not block).
int NAT_CanSeeFromEye(edict* ent, const edict* target);
// The current yaw moved toward the ideal one by at most `speed`, in 0..360.
float NAT_TurnToward(float ideal_yaw, float speed, float current_yaw);
// Creates the thrown sound object of class 20 at `origin`, flying along `angles` (sound_eco).
edict* NAT_ThrowSoundObject(const Vec3& origin, const Vec3& angles, int sound_index, int volume);
