// Keys and bindings: every key event of the program passes through Key_HandleEvent, which runs
// the key's binding as console text or hands the key to the console line, the chat line, the
// menus or the quick menu, depending on where keys go (key_dest). The key numbers, the
// binding table and the entries other parts of the program call are in client/client.h.
#pragma once

#include "client/client.h"

#include <string>

// The calls that keys make into later subsystems. host/ fills them at start-up; an empty hook
// does nothing (or answers as a host without that subsystem would). Hooks because the menus
// and the screen lie above client/, in ui/, and the tests put their own clipboard in.
struct key_hooks_t {
    void (*toggle_main_menu)() = nullptr;  // opens the main menu, or closes it when open
    void (*open_main_menu)() = nullptr;    // "toggleconsole" without a connection
    void (*menu_key)(int key) = nullptr;
    void (*quick_menu_key)(int key) = nullptr;
    void (*close_quick_menu)() = nullptr;
    // No map runs, so the console covers the whole screen.
    bool (*console_full_screen)() = nullptr;
    void (*redraw_screen)() = nullptr;
    // The clipboard's text; false when there is no clipboard or it holds no text.
    bool (*clipboard_text)(std::string& out) = nullptr;
    int (*screen_height)() = nullptr;  // pixels
};
extern key_hooks_t key_hooks;

// Builds the key tables and the console's history lines, and registers "bind", "unbind",
// "unbindall", "bindlist" and the commands that switch where keys go: "toggleconsole" (the
// console opens, or closes into the game when connected), "messagemode" and "messagemode2"
// (chat to all or to the team, only when connected) and "messagemode3" (team chat in the
// console).
void Key_Startup();

// A key name or a single character to its number; -1 for none, an empty text or an unknown name.
int Key_StringToKeynum(const char* text);
// Appends a "bind" line for every key with a non-empty binding, written so that "exec" reads
// each back as it was (the text loses any double quote, which no console word can hold).
void Key_SaveBindings(std::string& out);

bool Key_IsDown(int key);  // held down now (false outside 0..255)
void Key_ClearChat();      // empties the chat line
