/*
 * Blocks the caller with a question on screen until 'y', 'n' or Escape is pressed; the screen
 * refresh draws it from scr.prompt while scr.draw_dialog is set.
 */
#include "ui/dialog.h"

#include "client/client.h"
#include "sound/sound.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace {

constexpr int kKeyYes = 'y';
constexpr int kKeyNo = 'n';

}  // namespace

int SCR_AskYesNo(const char* text) {
    if (cl_link.state == ca_dedicated) return 1;
    if (!screen_hooks.pump_messages) return 0;
    scr.prompt = text;
    scr.draw_dialog = true;
    SCR_RefreshScreen();
    scr.draw_dialog = false;
    S_ClearBuffer();

    // Only a key pressed while the prompt waits answers it.
    int key = 0;
    do {
        // -1 means no key yet; a count of 0 or more after the pump means one arrived.
        key_count = -1;
        screen_hooks.pump_messages();
        key = key_count >= 0 ? Key_LastPressed() : 0;
    } while (key != kKeyYes && key != kKeyNo && key != Key::Escape);
    key_count = 0;

    SCR_RefreshScreen();
    return key == kKeyYes ? 1 : 0;
}

void SCR_DrawPromptText() {
    const char* line = scr.prompt ? scr.prompt : "";
    int y = static_cast<int>(scr.height * 0.35);
    for (;;) {
        int length = 0;
        while (line[length] && line[length] != '\n' && length < kPromptLineLength) ++length;
        // A character is 8 pixels wide: 10 of them on an 800-pixel screen start at 360.
        if (length > 0) Draw_TextString((static_cast<int>(scr.width) - 8 * length) / 2, y, line, length);
        // Empty lines still take 8 pixels, and text past 40 characters is dropped, not wrapped.
        y += 8;
        while (*line && *line != '\n') ++line;
        if (!*line) break;
        ++line;
    }
}
