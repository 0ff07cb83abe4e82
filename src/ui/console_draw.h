// Drawing the console: the pulled-down panel with the ring's lines and the edit line, and the
// notify lines with the chat entry at the top of the screen.
#pragma once

// The panel `height` pixels tall; with `draw_input` the edit line while the keys go to the
// console (or the console covers the screen). Nothing below 1 pixel.
void Con_DrawPanel(int height, bool draw_input);
// The lines of the last con_notifytime seconds from the top, and the chat prompt while the
// keys go to chat.
void Con_DrawNotifyLines();
