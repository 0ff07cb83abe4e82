// The status bar: armour, face, health and ammunition in large digits, the inventory, the frag
// lists, the scores of a dead player and the intermission and finale overlays. A position
// "bar (x, y)" is screen (x0 + x, screen height - 24 + y) with x0 = 0 in deathmatch, else the
// 320-pixel bar centred.
#pragma once

// Loads the pictures from the WAD (the add-on packs' with "-tavrenic" and "-skarn"); a second
// call does nothing.
void StatusBar_Init();
// The bar for the current status-bar height (scr.sb_lines), and the heartbeat sound.
void StatusBar_Draw();
void StatusBar_DrawIntermission();
void StatusBar_DrawFinale();
// `value` right-aligned in `digits` 24-pixel digit pictures at bar x, colour 0 or 1 (low);
// a longer number shows its last digits.
void StatusBar_DrawNumber(int x, int value, int digits, int colour);
// The decimal text that StatusBar_DrawNumber draws ("234" for 1234 in 3 digits).
void StatusBar_NumberText(int value, int digits, char* out, int out_size);
