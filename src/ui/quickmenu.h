// The quick menu: a small list menu that lives entirely in console variables (a title, nine
// captions, nine commands, a selection and a size). Scripts, menu files, presets and the game
// logic fill it; the screen draws it over the game while `menu_mode` is non-zero; it takes keys
// while they go to KeyDest::QuickMenu. Choosing an entry runs its command through the command
// buffer. Also the editor page's menu file (menu_editor.cpp). Main thread only.
#pragma once

#include "core/cvar.h"

inline constexpr int kQuickMenuEntries = 9;
inline constexpr int kQuickMenuTextLimit = 100;  // characters drawn of each caption
inline constexpr int kQuickMenuPresetNameMax = 254;
inline constexpr int kQuickMenuPointerGlyph = 141;

// menu_0 is the title, menu_1..9 the captions; xmenu_0 the spare command slot, xmenu_1..9 the
// entries' commands.
extern cvar_rec quickmenu_caption[kQuickMenuEntries + 1];
extern cvar_rec quickmenu_command[kQuickMenuEntries + 1];
extern cvar_rec menu_select, menu_items, menu_scale, menu_image;

// Registers the variables (with `minimap`), the quick-menu commands, the HUD file commands and
// the automap commands. Once, at client start-up.
void QuickMenu_Init();
// Draws the title, the nine captions and the selection (the screen calls it while menu_mode is
// non-zero); dims the screen first while it holds the keys outside a demo.
void QuickMenu_Draw();
// A key while the quick menu holds the keys: Enter runs the selection, Escape and space close
// it, Up/Right go up, Down/Left go down.
void QuickMenu_HandleKey(int key);
// The command variable of entry n (1..9); xmenu_0 for any other n.
cvar_rec* QuickMenu_ItemCommandVar(int n);

// The commands ("menu_up", "menu_down", "menu_big", "menu_small", "menu_exec", "menu_clear",
// "additem", "qmodal", "qmenumode", "qclose", "qmenu").
void QuickMenu_UpCmd();
void QuickMenu_DownCmd();
void QuickMenu_BiggerCmd();
void QuickMenu_SmallerCmd();
void QuickMenu_ExecCmd();
// Empties the title, the captions and the commands (also when a new level loads).
void QuickMenu_ClearCmd();
void QuickMenu_AddItemCmd();
void QuickMenu_ToggleModalCmd();
void QuickMenu_PresetModalCmd();
// Keys back to the game and menu_mode "0".
void QuickMenu_CloseCmd();
// Loads a preset by name; an unknown name prints the list of presets.
void QuickMenu_PresetCmd();

// Writes the quick menu as "<game folder>/new.menu.txt" (replaced whole, so a failed write
// leaves the old file), which the "menu" command reads back. Double quotes and line breaks are
// left out of the values so that every value reads back as one setting. False on failure
// (after printing why).
bool QuickMenu_SaveNewFile();
