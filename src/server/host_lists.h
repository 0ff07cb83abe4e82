// The demo loop, the file listings and the settings files of the host: "startdemos", "demos",
// "stopdemo", "maplist", "modlist", "cfglist", "demlist", "hr", "maps", "savemapcfg",
// "savemenucfg", and the script commands "trigger" and "triggerlist" that run on the server.
#pragma once

#include "server/server.h"

// "startdemos <names>": queues at most kMaxDemos names and starts the loop when no game or demo
// runs; on a dedicated host it only starts "map start" when no level is running.
void Host_StartdemosCmd();
// "demos": ends the local game and plays the next demo of the loop (restarting a stopped loop).
void Host_DemosCmd();
// "stopdemo": ends demo playback; nothing while no demo plays or on a dedicated host.
void Host_StopdemoCmd();

// Listings on the console. Names are printed three to a line, the first two of each three
// filled with blanks to 16 characters; one "\n" after the last.
void Host_PrintListing(const char* const* names, int count);
void Host_MaplistCmd();
void Host_ModlistCmd();
void Host_CfglistCmd();
void Host_DemlistCmd();
void Host_HrCmd();
void Host_MapsCmd();

// Settings files: the map's fog, sky and effect variables, and the quick menu of the map.
void Host_SaveMapCfgCmd();
void Host_SaveMenuCfgCmd();

// "trigger <name>": on a local server, runs the touch functions of the entities with that
// targetname; "triggerlist" prints every entity with a targetname.
void Host_TriggerCmd();
void Host_TriggerListCmd();
