// The script vocabulary over console variables: arithmetic and bit operations, text building,
// toggles, links, comment lines, developer echo and built-in binding profiles.
#pragma once

// Registers the script commands (and "set" and "cvarlist"). "trigger" and "triggerlist" belong
// to the server and "slider" to the menus, which register them with their owners.
void Script_Init();
