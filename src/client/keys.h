// Keys and bindings: every key event of the program passes through Key_HandleEvent, which runs
// the key's binding as console text or hands the key to the console line, the chat line, the
// menus or the quick menu, depending on where keys go (key_dest, core/console.h).
#pragma once

#include <string>

inline constexpr int kNumKeys = 256;

// Key numbers. Printable characters are their own lower-case character codes.
namespace Key {
enum : int {
    Tab = 9,
    Enter = 13,
    Escape = 27,
    Space = 32,
    Semicolon = 59,
    Backspace = 127,
    UpArrow = 128,
    DownArrow = 129,
    LeftArrow = 130,
    RightArrow = 131,
    Alt = 132,
    Ctrl = 133,
    Shift = 134,
    F1 = 135,  // F2 .. F12 follow
    F12 = 146,
    Ins = 147,
    Del = 148,
    PgDn = 149,
    PgUp = 150,
    Home = 151,
    End = 152,
    NumLock = 153,
    KpSlash = 154,
    KpStar = 155,
    KpMinus = 156,
    KpHome = 157,
    KpUpArrow = 158,
    KpPgUp = 159,
    KpPlus = 160,
    KpLeftArrow = 161,
    Kp5 = 162,
    KpRightArrow = 163,
    KpEnd = 164,
    KpDownArrow = 165,
    KpPgDn = 166,
    KpEnter = 167,
    KpIns = 168,
    KpDel = 169,
    Mouse1 = 200,  // MOUSE2, MOUSE3 follow
    Mouse3 = 202,
    Joy1 = 203,  // JOY2 .. JOY4 follow
    Aux1 = 207,  // AUX2 .. AUX32 follow
    MWheelUp = 239,
    MWheelDown = 240,
    Mouse4 = 244,  // MOUSE5 .. MOUSE10 follow
    Mouse10 = 250,
    PrintScr = 253,
    Pause = 255,
};
}  // namespace Key

// The calls that keys make into later subsystems. host/ fills them at start-up; an empty hook
// does nothing (or answers as a host without that subsystem would).
struct key_hooks_t {
    void (*toggle_main_menu)() = nullptr;  // opens the main menu, or closes it when open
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

// Bindings by key number: an owned copy, or null for a key that was never bound. "unbind"
// leaves an empty text.
extern char* key_bind_table[kNumKeys];

// Builds the key tables and the console's history lines, and registers "bind", "unbind",
// "unbindall" and "bindlist".
void Key_Startup();
// One key going down or up. Keys outside 0..255 are ignored.
void Key_HandleEvent(int key, bool down);
// Clears every down flag and repeat count (the window lost the focus).
void Key_ResetStates();

// A key name or a single character to its number; -1 for none, an empty text or an unknown name.
int Key_StringToKeynum(const char* text);
// "<KEY NOT FOUND>" for -1, "<UNKNOWN KEYNUM>" for a number without a name.
const char* Key_NumberToName(int key);
// Replaces the key's binding with a copy of the text (nothing for a key outside 0..255).
void Key_Bind(int key, const char* text);
// Appends a "bind" line for every key with a non-empty binding, written so that "exec" reads
// each back as it was (the text loses any double quote, which no console word can hold).
void Key_SaveBindings(std::string& out);

// The key last pressed or released, and the count of events seen. A count set below zero
// swallows the events until it is positive again (the binding menu captures a key so).
int Key_LastPressed();
extern int key_count;
bool Key_IsDown(int key);

// The chat line (key_dest Message or ConsoleChat); its team flag is con.chat_team.
const char* Key_ChatText();
void Key_ClearChat();
