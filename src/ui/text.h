// Text from the 16 x 16 charset: single characters, strings with colour codes, the centre
// print that the server and game logic send.
//
// Colour codes in strings: "&f" and five characters, the first three decimal digits red,
// green and blue in ninths (the other two are skipped); "&r" back to white. A string that ends
// inside a code ends the drawing. Main thread only.
#pragma once

#include "core/cvar.h"

inline constexpr int kCenterTextSize = 1024;  // at most 1023 characters kept
inline constexpr int kCenterLineLength = 40;
inline constexpr int kCenterWrappedLineLength = 4090;  // lines of the "/O" style

extern cvar_rec scr_centertime, scr_printspeed;

struct centerprint_state_t {
    char text[kCenterTextSize] = {};
    float start_time = 0;  // client time when set
    float time_left = 0;
    int lines = 0;
};
extern centerprint_state_t scr_center;

// The four corners of character `c`'s cell of the 16 x 16 charset over the rectangle at (x, y),
// w x h pixels, inside a Quads batch primitive.
void Draw_GlyphQuad(float x, float y, float w, float h, int c);

// The charset textures (0 = none): the main one and the optional large centre-print one.
struct charset_state_t {
    int main = 0;
    int large = 0;
};
extern charset_state_t charsets;

// Registers scr_centertime and scr_printspeed and loads the charsets (external images first,
// else the WAD lump "conchars").
void Draw_LoadCharsets();
// One 8 x 8 character; nothing for a space or y < -7. With con_3dfont a drop shadow.
void Draw_Glyph(int x, int y, int c);
// One character of the large charset, width x height pixels, at (x * (width / 8),
// y * (height / 8)).
void Draw_GlyphScaled(int x, int y, int c, int height, int width);
// A string with colour codes in 8 x 8 cells; length 0 means the whole string. Characters past
// screen width - 16 wrap one row lower.
void Draw_TextString(int x, int y, const char* text, int length);
// The same, every character from the alternate half of the charset.
void Draw_AltTextString(int x, int y, const char* text, int length);
// The same with square cells of max(size / 5, 1) x 8 pixels.
void Draw_TextStringScaled(int x, int y, const char* text, int length, int size);

// Starts a centre print of `text` (cut to 1023 characters) for scr_centertime seconds.
void SCR_SetCenterText(const char* text);
// Counts the centre print's time down by the host frame time and draws it while it lasts
// (always during an intermission) and the keys go to the game.
void SCR_DrawCenterPrintIfDue();
// Draws the centre print now, whatever its time.
void SCR_DrawCenterPrint();
