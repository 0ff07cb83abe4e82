/*
 * Defines the frame clocks, zero at load, and three timing variables' defaults.
 */
#include "core/host_clock.h"

double host_realclock = 0;
double host_frameseconds = 0;
int host_framenumber = 0;

cvar_rec slowmo("slowmo", "1.0");
cvar_rec host_delayer("host_delayer", "1");
cvar_rec sys_ticrate("sys_ticrate", "0.05");
