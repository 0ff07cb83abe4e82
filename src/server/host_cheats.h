// Cheat commands and the model viewer. The player cheats act on the player of the client being
// served; "cheatme", "cheat_jump", "telecheat", "teleclear" and "rotate90" act on the program's
// current entity; the model viewer works on the first entity of class "viewthing".
#pragma once

#include "server/server.h"

// Player cheats: typed here they go to the server; from a client, nothing in deathmatch.
void Host_GodCmd();
void Host_NotargetCmd();
void Host_NoclipCmd();
void Host_FlyCmd();
void Host_GiveCmd();
// Cheats on the program's current entity (nothing in deathmatch).
void Host_CheatmeCmd();
void Host_CheatJumpCmd();
void Host_TelecheatCmd();
void Host_TeleclearCmd();
// Turns the program's current entity a quarter turn to the left (view and body, fixed on the
// client); any mode, nothing without a level. The host registers it with the screen's commands.
void Host_Rotate90Cmd();
// The model viewer.
void Host_ViewmodelCmd();
void Host_ViewframeCmd();
void Host_ViewnextCmd();
void Host_ViewprevCmd();
