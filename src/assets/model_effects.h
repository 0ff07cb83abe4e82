// The built-in effect table: glows, coronas, full brightness, shadows and the effect kind of
// the models that stand for lights, fires, projectiles and effect carriers, keyed by name.
#pragma once

#include <cstdint>

struct modelslot_t;

// What the model-effects dispatcher (render/r_modelfx.h) runs each time an entity of the model
// is drawn; a slot's `effect`. The table of Mod_AssignEffects sets these by file name, a model
// script sets Scripted; the client's relinking and the renderer look at a few of them too.
enum class ModelEffect : std::int32_t {
    None = 0,
    Missile = 1,  // sparks under the missile; a blue jet with gl_rocketStyle 1
    Flame = 2,    // a flame with its own light and no corona
    Torch = 3,
    Brazier = 4,
    NoMesh = 5,  // the alias mesh is not drawn, only its shadow and layers
    BlueFire = 6,
    BlueFlicker = 7,  // blue glow on every second frame at random
    Fire = 8,
    FireBall = 9,
    SmallFlame = 10,
    Steam = 11,
    FogBank = 12,
    Waterfall = 13,
    SparkShower = 14,
    TintedGlow = 15,  // the glow is tinted by distance and raised a little
    GreenGlow = 16,
    BlueSparks = 17,
    Sun = 18,
    Lightning = 19,  // flares and a flash; a lightning glow joins it to last frame's spot
    SpikeBeam = 20,
    CeilingLight = 21,
    Glow = 22,
    BloodBubbles = 23,
    Grass = 24,  // fades out with distance; static ones get a random yaw
    Lantern = 25,
    LaserBeam = 26,
    Footsteps = 27,  // players and monsters; the slot's `variant` tells which of seven
    Scripted = 29,   // a model script matched a model the table left without a kind
    EnergyTrail = 33,
    Light = 34,
    ScriptEffects = 35,  // runs the model script's effect values as entity effects
    RisingSmoke = 36,
    Flies = 37,
    Hearth = 38,
    CeilingLamp = 39,
    HitSparks = 41,
};

// Resets the slot's glow, colour, shadow, no-shadow and fullbright fields and applies the row
// that matches its name (exact names first, then the longest matching "prefix*" row). Effect
// kind, corona and variant keep their values unless the row sets them. Null does nothing.
// Every loader calls it after reading a model; a model script may override it afterwards.
void Mod_AssignEffects(modelslot_t* slot);
