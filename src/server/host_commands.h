// The host's console commands: game, connection and sign-on.
#pragma once

// Registers the host commands and their variables (host start-up).
void Host_RegisterCommands();
// "quit": on the console or a dedicated host the program ends; elsewhere the quit page opens.
void Host_QuitCmd();
