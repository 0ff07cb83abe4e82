// The built-in effect table: glows, coronas, full brightness, shadows and the effect kind of
// the models that stand for lights, fires, projectiles and effect carriers, keyed by name.
#pragma once

struct modelslot_t;

// The effect kind that a model script gives a slot the table left without one.
inline constexpr int kScriptedEffectKind = 29;
// The effect kind of players and monsters; their `variant` tells which of seven they are.
inline constexpr int kCharacterEffectKind = 27;

// Resets the slot's glow, colour, shadow, no-shadow and fullbright fields and applies the row
// that matches its name (exact names first, then the longest matching "prefix*" row). Effect
// kind, corona and variant keep their values unless the row sets them. Null does nothing.
// Every loader calls it after reading a model; a model script may override it afterwards.
void Mod_AssignEffects(modelslot_t* slot);
