// The start-up script and the default settings.
#include "game/content.h"

namespace {

// Run by the host at start-up. "stuffcmds" last, so that "+map start" on the command line
// runs after every setting is in place.
constexpr const char* kStartup =
    "// Start-up script of the sample game.\n"
    "exec default.cfg\n"
    "exec config.cfg\n"
    "exec autoexec.cfg\n"
    "stuffcmds\n";

// No ';' in the comments: the command buffer splits lines there before it sees a comment.
constexpr const char* kDefaults =
    "// Default bindings and settings. The config.cfg written on exit comes after them.\n"
    "unbindall\n"
    "\n"
    "// moving\n"
    "bind w +forward\n"
    "bind s +back\n"
    "bind a +moveleft\n"
    "bind d +moveright\n"
    "bind UPARROW +forward\n"
    "bind DOWNARROW +back\n"
    "bind LEFTARROW +left\n"
    "bind RIGHTARROW +right\n"
    "bind SPACE +jump\n"
    "bind c +movedown\n"
    "bind SHIFT +speed\n"
    "bind ALT +strafe\n"
    "bind e +use\n"
    "\n"
    "// looking\n"
    "bind PGUP +lookup\n"
    "bind PGDN +lookdown\n"
    "bind END centerview\n"
    "in_mlook 1\n"
    "lookspring 0\n"
    "sensitivity 3\n"
    "\n"
    "// fighting\n"
    "bind MOUSE1 +attack\n"
    "bind CTRL +attack\n"
    "bind MOUSE2 +jump\n"
    "bind MWHEELUP \"impulse 10\"\n"
    "bind MWHEELDOWN \"impulse 10\"\n"
    "bind 1 \"impulse 1\"\n"
    "bind 2 \"impulse 2\"\n"
    "bind 3 \"impulse 3\"\n"
    "bind 4 \"impulse 4\"\n"
    "bind 5 \"impulse 5\"\n"
    "bind 6 \"impulse 6\"\n"
    "bind 7 \"impulse 7\"\n"
    "bind 8 \"impulse 8\"\n"
    "bind / \"impulse 10\"\n"
    "\n"
    "// talking, console and menus\n"
    "bind t messagemode\n"
    "bind y messagemode2\n"
    "bind ` toggleconsole\n"
    "bind ~ toggleconsole\n"
    "bind ESCAPE togglemenu\n"
    "bind F1 help\n"
    "bind F2 menu_save\n"
    "bind F3 menu_load\n"
    "bind F4 menu_options\n"
    "bind F5 menu_multiplayer\n"
    "bind F10 menu_quit\n"
    "bind F12 screenshot\n"
    "bind PRINTSCR screenshot\n"
    "bind PAUSE pause\n"
    "bind - sizedown\n"
    "bind = sizeup\n"
    "\n"
    "viewsize 100\n"
    "crosshair 1\n";

void BuildScripts(SampleOutput& out) {
    out.write_loose("korva.rc", TextBytes(kStartup));
    out.write_loose("default.cfg", TextBytes(kDefaults));
}
const SampleRegistration registered{0, "scripts", BuildScripts};

}  // namespace
