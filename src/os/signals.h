// SIGINT and SIGTERM act as the window system's quit message.
#pragma once

// Installs the handlers. They only set a flag; the message pump acts on it.
void Sys_InstallQuitSignals();
// True once a quit signal arrived.
bool Sys_QuitSignalled();
