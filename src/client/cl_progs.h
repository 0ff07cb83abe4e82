// The client's own game-logic programs, run on the server's interpreter and builtin table:
// "fx.dat" (effects called by the temporary entities), "clhud.dat" (HUD statistics) and
// "conproc.dat" (console commands written in game logic). Every call into them ends with
// "progs.dat" selected again.
#pragma once

// Set when "fx.dat" loaded (the temporary entities then call its effect functions).
extern bool cl_fxprogs_loaded;

// Loads the three programs when cl_fxprog is non-zero (otherwise none is read) and calls
// "Loaded" of "conproc.dat". Once, after the start-up scripts ran and before the host sets its
// hunk mark: the programs stay on the hunk for the run. Also fills builtin slot 173.
void CL_LoadClientProgs();
// The handler of every console command that "conproc.dat" registered through slot 173: passes
// up to six arguments as string parameters and calls the function of the command's name.
void CL_ConprocCommand();

// The index of the named "clhud.dat" function, 0 when it is not loaded or has no such function.
int CL_HudFunction(const char* name);
// Calls the "clhud.dat" function of that index with one float; a bad index does nothing.
void CL_CallHudFunction(int function, float argument);
