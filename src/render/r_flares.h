// Flares (coronas) and glows. A flare is an additive textured billboard that any part of the
// engine may ask for at a point during the frame; the requests are gathered in a fixed table
// and drawn once in the scene pass, either always or only when nothing hides the point. A glow
// is an additive fan drawn around an entity whose model has a glow radius.
#pragma once

#include "core/mathlib.h"
#include "render/render.h"

#include <cstdint>

struct clentity_t;

// Slots in the table; slot 0 is never used, so one fewer flares fit.
inline constexpr int kMaxFlares = 128;
// Kinds of flare: kept until the table is cleared; drawn without the visibility test (once);
// drawn with the depth test on (once, when visible). Every other kind is drawn once when visible.
inline constexpr int kFlareKindLasting = 1;
inline constexpr int kFlareKindAlways = 2;
inline constexpr int kFlareKindDepthTested = 666;
// The billboard's half extent along the view's right and up vectors, in units of its size.
inline constexpr float kFlareCorner = 0.75f;
// Glows of ModelEffect::TintedGlow models: the range and strength of the tint.
inline constexpr float kGlowTintRange = 1024;
inline constexpr float kGlowTintScale = 0.75f;
inline constexpr float kGlowRaise = 4;

struct flareslot_t {
    int active = 0;
    Vec3 origin;
    int size = 0;  // the billboard's scale
    int kind = 0;
    int alpha = 0;  // drawn with its low byte
    std::uint8_t red = 0, green = 0, blue = 0;
    int texture = 0;
};

extern flareslot_t flare_slots[kMaxFlares];

// Takes the highest free slot (127 down to 1); the flare is dropped when all are in use. Size
// and alpha are truncated to integers, the colour components to bytes.
void Flare_Add(const Vec3& origin, float size, int kind, float alpha, float red, float green, float blue,
               int texture);
// Flare_Add with the particle textures' flare image.
void Flare_AddColored(const Vec3& origin, float size, int kind, float alpha, float red, float green,
                      float blue);
// Draws the table once per scene pass (nothing while r_drawflares is 0). Every flare but the
// lasting kind leaves the table here, drawn or not; all but kFlareKindAlways are drawn only when
// the line from the view origin reaches them unobstructed.
void Flare_DrawAll();
// The additive fan around an entity whose model has a glow radius; nothing while the view
// origin lies within the radius.
void R_DrawEntityGlow(clentity_t* entity);
