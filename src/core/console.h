// Console text and print routing. Con_Write reaches the dedicated console, the debug log and
// the in-game console ring. Drawing the ring belongs to the client's screen layer.
#pragma once

#include "core/cvar.h"

inline constexpr int kConTextSize = 65535;
inline constexpr int kConNotifyLines = 8;
inline constexpr int kConPrintBuffer = 65536;

struct console_state {
    char* text = nullptr;  // the ring, totallines x linewidth bytes (hunk "context")
    int linewidth = 78;
    int totallines = kConTextSize / 78;
    int current = 0;  // line counter; the ring line is current % totallines
    int x = 0;        // column
    int backscroll = 0;
    bool carriage_return = false;
    float notify_times[kConNotifyLines] = {};
    int visible_height = 0;
    bool initialized = false;
    bool debuglog = false;
    bool chat_team = false;
};

extern console_state con;
extern cvar_rec con_notifytime;

// The main print: the dedicated console (on a dedicated host), the log file (while "-condebug"
// or "condebug" has it on) and the ring with its notify lines (once Con_Setup ran, windowed
// only). At most kConPrintBuffer - 1 characters of one call are kept.
[[gnu::format(printf, 1, 2)]] void Con_Write(const char* format, ...);
// Con_Write only while `developer` is not 0: diagnostics that players do not see.
[[gnu::format(printf, 1, 2)]] void Con_DevWrite(const char* format, ...);
// Con_Write with the screen's disabled-for-loading flag held for the call, so that the line
// does not make the screen layer draw a frame; at most 1023 characters.
[[gnu::format(printf, 1, 2)]] void Con_QuietWrite(const char* format, ...);
// Prints text as it is (never a format).
void Con_WriteText(const char* text);
// Appends text to the log file, whatever the debug-log flag says.
void Con_WriteLog(const char* text);
// Puts text into the ring: a first byte 1 (talk sound) or 2 highlights the rest.
void Con_AddText(const char* text);
// Re-wraps the ring for a screen `screen_width` pixels wide (width / 8 - 2 columns, at most
// 1024). Below 24 pixels the ring is emptied to 78 columns, once until a wider screen is seen.
void Con_FitWidth(int screen_width);
// Zeroes the times of the notify lines, so that none shows at the top of the screen.
void Con_ClearNotifyTimes();
// Blanks the whole ring (the "clear" command); the line counter and column stay.
void Con_Clear();
// Allocates the ring, registers con_notifytime and the console commands ("-condebug" logs).
void Con_Setup();
// The log file's name for the current state (server or client log).
const char* Con_LogName();

// "developer": diagnostics through Con_DevWrite (registered by the host in its order).
extern cvar_rec developer;
