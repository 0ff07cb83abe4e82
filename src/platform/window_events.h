// The window's messages: activation and focus, the close request with its confirmation, the
// mouse buttons and wheel, the print-screen hot key, and the keyboard, whose positions (PC
// scan codes) go through the scan table to the engine's key numbers and on to the key layer.
#pragma once

#include "os/window.h"

inline constexpr int kScanTableSize = 128;

// The key number of a scan code (0 for none); codes of 128 or more give 0.
int VID_TranslateScanCode(int scan_code);
// Activation: mutes or unmutes, grabs or lets the mouse go, and gives back or takes again the
// fullscreen display mode.
void VID_OnActivate(bool active, bool minimised);
// Acts on one window event (the window procedure).
void VID_MainWndProc(const WinEvent& event);
// Dispatches every pending window event; a quit ends the program (Sys_Exit). The main
// loop's pump: it also clears the request to skip showing the frame.
void VID_PumpMessages();
// Waits at most `milliseconds` for a window event to arrive (a window in the background).
void VID_WaitForInput(int milliseconds);
// Asks "Are you sure you want to quit?" and ends the program on yes.
void VID_ConfirmQuit();
