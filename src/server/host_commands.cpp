#include "server/host_commands.h"

#include "core/cmd.h"
#include "core/console.h"
#include "os/error.h"
#include "os/terminal.h"

void Host_QuitCmd() {
    // Until the menus exist there is no quit page to open, so every quit ends the program.
    Sys_Exit();
}

void Host_RegisterCommands() {
    Cmd_AddCommand("quit", Host_QuitCmd);
}
