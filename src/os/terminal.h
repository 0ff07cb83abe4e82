// The dedicated server's text console on standard input and output. It works on a terminal
// (keys are read one at a time and echoed here) and on pipes (whole lines, no echo). Output
// is flushed as it is written, and lands on the console's screen too (os/conscreen.h). At the
// end of its input the console stays quiet. Keys typed through the console host come first.
#pragma once

#include <string>

extern bool sys_dedicated;  // "-dedicated" was given: the console is the dedicated one

// Prepares standard input (a terminal goes to character mode without echo; the old mode comes
// back at exit) and ignores SIGPIPE, so a closed output drops text instead of ending the server.
// Returns false when the terminal cannot be set up.
bool Sys_ConsoleOpen();
// Restores the terminal as it was; safe to call more than once.
void Sys_ConsoleClose();
// Writes text as it is (no formatting) and flushes; does nothing when not dedicated.
void Sys_ConsoleWrite(const char* text);
// Formats into a 1024-byte buffer (longer text is cut) and writes it when dedicated.
[[gnu::format(printf, 1, 2)]] void Sys_ConsolePrint(const char* format, ...);
// The next complete line typed at the console, or null. With `return_on_enter` set, an empty
// line is returned as "\r" (used by the fatal-error wait). The text stays valid until the next call.
const char* Sys_ConsoleInput(bool return_on_enter = false);
// True when standard input is a terminal.
bool Sys_ConsoleIsTerminal();
// Waits (sleeping) until Enter is pressed on a terminal or through the console host, at most
// `seconds`. Returns at once when standard input is not a terminal and no console host runs.
void Sys_ConsoleWaitForEnter(double seconds);
// True when the console's input has ended (a closed pipe or end of file); for tests.
bool Sys_ConsoleInputEnded();
// Forgets pending input and the end of input, as at start-up (for tests that replace standard input).
void Sys_ConsoleResetInput();
