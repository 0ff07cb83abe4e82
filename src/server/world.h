// The server's collision: entities filed in a fixed tree of area nodes, linking (absolute box,
// map leaves, trigger touches), and traces of a moving box against the world and the entities.
#pragma once

#include "assets/terrain.h"
#include "core/link.h"
#include "core/mathlib.h"
#include "server/vm/fields.h"

struct edict;
struct hull_t;

// What a trace may hit.
enum class TraceType : int { Normal = 0, NoMonsters = 1, Missile = 2 };

inline constexpr int kAreaDepth = 4;
inline constexpr int kAreaNodes = 32;

struct areanode {
    int axis = -1;  // 0 or 1 for a split on x or y; -1 a leaf
    float dist = 0;
    areanode* children[2] = {};  // 0 above dist, 1 below
    link_t trigger_edicts;
    link_t solid_edicts;
};

extern areanode sv_areanodes[kAreaNodes];
extern int sv_numareanodes;

// Builds the server's box hull (SV_ResetWorldLinks runs it too).
void SV_SetupBoxHull();
// The box hull with the six distances of mins..maxs.
hull_t* SV_BoxHull(const Vec3& mins, const Vec3& maxs);

// Level start: the box hulls of both sides, and an empty area tree over the world model's box.
void SV_ResetWorldLinks();
// Takes the entity out of its area list; nothing when it is not linked.
void SV_UnlinkEntity(edict* ent);
// Recomputes the absolute box, the leaf list and the filing; with `touch_triggers` runs the touch
// functions of the triggers it overlaps. Host_Error for a rotated brush entity with a bad model index.
void SV_LinkEntity(edict* ent, bool touch_triggers);

// Contents of the world's hull 0 at a point.
int SV_WorldPointContents(const Vec3& point);
// The world when the entity's box at its origin starts in solid (or in the terrain), else null.
edict* SV_EntityInSolid(edict* ent);

// The move of a box against one entity (the world included).
tracehit SV_ClipToEntity(edict* ent, const Vec3& start, const Vec3& mins, const Vec3& maxs, const Vec3& end);
// The move of a box against the world and every entity in its way but `pass` (may be null).
tracehit SV_Trace(const Vec3& start, const Vec3& mins, const Vec3& maxs, const Vec3& end, TraceType type,
                  edict* pass);
