// The part of the client's wiring that needs no screen, for a client that runs without one.
#pragma once

// The client's hooks that neither draw nor need the renderer: the centre print, sounds and
// precaching, the frame's entity and temporary entity updates, the damage kick, entity
// fragments, HUD slots and the teamplay triggers. Host_InstallClientHooks sets these too.
void Host_WireClientWithoutScreen();
