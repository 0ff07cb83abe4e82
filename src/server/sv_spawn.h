// Map entity spawning: turns a map's entity text into edicts while a level loads, filtered by
// skill and deathmatch, handing each to the spawn function of its class name in "progs.dat",
// then to "clogic.dat"; some class names the engine handles itself (static decorations and
// sounds, replacement classes, brush entities with a native behaviour).
#pragma once

#include "core/mathlib.h"

struct edict;

// Spawns the level's entities from the text (the first block fills the world). A block that does
// not start with "{" is fatal. Call while the level is loading, with "progs.dat" active.
void ED_LoadFromFile(const char* text);

// The precache builtins on a name (allowed only while the level loads).
void ED_PrecacheModelByName(const char* name);
void ED_PrecacheSoundByName(const char* name);
// Precaches the model and writes a static-entity message (code 20) for the edict.
void ED_MakeStatic(edict* ed, const char* model);
// Writes a static entity with alpha (code 45): the alpha field x 255 when the program has one,
// else `default_alpha`.
void ED_MakeStaticAlpha(edict* ed, const char* model, float default_alpha);
// Writes a static sound (code 29) when the sound is precached; else prints "no precache: %s\n".
void ED_MakeStaticSound(const Vec3& origin, const char* sound, float volume, float attenuation);
