// The frame clocks: the host writes them once a frame, the layers above the core read them.
// With them, the host's variables that scale time for those layers.
#pragma once

#include "core/cvar.h"

extern double host_realclock;  // seconds since start-up, at the start of this frame
// The length of this frame in seconds: the real time since the last one, scaled by slowmo and
// kept within the host's bounds, or host_framerate when that is set.
extern double host_frameseconds;
extern int host_framenumber;  // frames run since start-up

// slowmo scales the frame time and animation blends; host_delayer scales the particles' time step;
// sys_ticrate is the interval at which a client of a many-player game sends its moves.
extern cvar_rec slowmo, host_delayer, sys_ticrate;
