// Bringing the client entities to the client time once a frame: interpolation between the last
// two server frames (or a jump), the visible-entity list, and the effects that each entity
// carries (lights, flares, spins, bobbing and its emitters).
#pragma once

#include "client/client.h"
#include "net/protocol.h"

struct clentity_t;

// An entity that moved more than this on one axis between two server frames jumps.
inline constexpr float kTeleportDistance = 100;
// The longest gap between two server frames that is interpolated over.
inline constexpr double kMaxLerpGap = 0.1;

// Effect bits of an entity (the server's effects field).
enum EntityEffect : int {
    EF_BRIGHTFIELD = 1,
    EF_MUZZLEFLASH = 2,
    EF_BRIGHTLIGHT = 4,
    EF_DIMLIGHT = 8,
    EF_BLUEGLOW = 0x20,
    EF_TORCHFLAME = 0x40,
    EF_FIRE = 0x80,
    EF_BURNINGBOX = 0x400,
    EF_SPARKSHOWER = 0x800,
};
// Extra effect flags.
enum ExtraEffect : int {
    EXF_ENERGYTRAIL = 1,
    EXF_SMALLFLAME = 2,
    EXF_STEAM = 4,
    EXF_PLASMAGLOW = 8,
    EXF_FOGBANK = 0x10,
    EXF_SPARKSHOWER = 0x20,
    EXF_BUBBLESPHERE = 0x40,
    EXF_BOBBING = 0x80,
};
// Model flags (alias model headers).
enum ModelFlag : int {
    MF_ROCKET = 1,
    MF_GRENADE = 2,
    MF_GIB = 4,
    MF_ROTATE = 8,
    MF_TRACER = 0x10,
    MF_GIB_SECOND = 0x20,
    MF_TRACER_SECOND = 0x40,
    MF_SPARKS = 0x80,
    MF_FLOAT = 0x100,
};
// The interpolation fraction 0..1 between the last two server frames; also sets cl.time (when it
// is clamped) and cl.frametime.
float CL_LerpFraction();
// Interpolates and relinks every entity, runs its effects and rebuilds the visible list.
void CL_UpdateEntities();
