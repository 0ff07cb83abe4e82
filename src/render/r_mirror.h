// Mirrors: map surfaces flagged as mirrors that the world walk gathers while r_mirroralpha is
// below 1. When one was seen, the scene is drawn a second time reflected in its plane into the
// back half of the depth range, and the surface is then drawn over the reflection with partial
// alpha. The main view then uses the front half of the depth range.
#pragma once

#include "assets/model.h"

// The plane of the mirror being drawn (the last one after the pass).
extern mplane_t r_mirror_plane;

// Clears the frame for a view that may hold mirrors: depth, and colour unless gl_clear is 0
// (gl_clear 2 takes the fog colour as the clear colour for the clears that follow); the depth
// range in use becomes the front half; depth function less-or-equal.
void R_ClearFrame();
// Projection set-up while a mirror was seen: mirrors the projection across the screen's
// vertical axis for an upright mirror plane (normal without z), else across the horizontal;
// culls back faces. Leaves the projection matrix current.
void R_MirrorFlip();
// Draws the reflection of every surface of the mirror chain, then the surface over it. Adds the
// player's own entity to the visible list (while there is room). Leaves the view origin and
// angles at the last mirror's values; empties the chain and clears both mirror flags.
void R_RenderMirror();
