/*
 * Draws the console panel and the recent lines shown without it, both read from the ring of text
 * lines in `con`. Each of the two entry points holds a TextScope while it draws, sends its rows
 * through DrawRingLine, and ends in PutGlyph for every character. One text_run_t passes from row
 * to row, so a colour set in one line carries into the next until it is changed. The heights used
 * are left in `con.visible_height` and `scr.notify_height`.
 */
#include "ui/console_draw.h"

#include "client/client.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "render/render.h"
#include "ui/draw.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCell = 8;
constexpr int kCursorOverwrite = 11;
constexpr int kCursorInsert = 141;
constexpr int kChatCursorOff = 10;
constexpr int kChatCursorOn = 11;
constexpr int kScrollMarkSpacing = 32;  // one '^' for every 4 characters

struct text_run_t {
    float colour[3] = {1, 1, 1};
};

void PutGlyph(int x, int y, int c, const float colour[3]) {
    c &= 255;
    if (c == ' ') return;
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    Batch_Colour(colour[0], colour[1], colour[2], 1);
    Draw_GlyphQuad(static_cast<float>(x), static_cast<float>(y), kCell, kCell, c);
    Batch_End();
}

// The charset bound with its glyphs tinted by their vertex colours, for one panel's drawing.
struct TextScope {
    GlState state;
    TextScope() {
        state.TexEnv(GL_MODULATE);
        GL_Bind(charsets.main);
    }
    ~TextScope() {
        // Members are destroyed after this body, so the queued glyphs are flushed before `state`
        // goes.
        Batch_Flush();
        glColor4f(1, 1, 1, 1);
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One ring line of `width` characters from x = 8; colour codes take no cells.
void DrawRingLine(const char* text, int width, int y, text_run_t& run) {
    int x = kCell;
    for (int i = 0; i < width; ++i) {
        const char c = text[i];
        if (c == '&' && i + 1 < width) {
            if (text[i + 1] == 'f' && i + 4 < width && IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
                IsDigit(text[i + 4])) {
                // Each digit is one channel in ninths: 9 is full, 5 is about 0.56, 0 is none. An
                // '&' that starts no known code is drawn as a character.
                for (int k = 0; k < 3; ++k) run.colour[k] = (text[i + 2 + k] - '0') / 9.0f;
                i += 6;
                continue;
            }
            if (text[i + 1] == 'r') {
                run.colour[0] = run.colour[1] = run.colour[2] = 1;
                i += 2;
                continue;
            }
        }
        PutGlyph(x, y, static_cast<unsigned char>(c), run.colour);
        x += kCell;
    }
}

const char* RingLine(int line) {
    return con.text + static_cast<long>(line % con.totallines) * con.linewidth;
}

bool CursorShows() {
    // Flips each time the clock advances by 0.25: 1.1 gives 4, hidden, and 1.3 gives 5, shown.
    return static_cast<long long>(host_realclock * 4) & 1;
}

void DrawEditLine(int height) {
    static char line[kEditLineSize + 1];
    const char* text = Key_EditLineText();
    std::memset(line, ' ', kEditLineSize);
    line[kEditLineSize] = 0;
    const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(kEditLineSize));
    std::memcpy(line, text, length);
    const int cursor = std::clamp(key_edit.cursor, 0, kEditLineSize - 1);
    if (CursorShows())
        line[cursor] = static_cast<char>(key_edit.insert_mode ? kCursorInsert : kCursorOverwrite);
    int first = 0;
    // Scrolls just enough to keep the cursor in the last cell: width 38 and cursor 50 start at
    // character 13.
    if (cursor >= con.linewidth) first = cursor - con.linewidth + 1;
    const float white[3] = {1, 1, 1};
    for (int i = 0; i < con.linewidth && first + i < kEditLineSize; ++i)
        PutGlyph(kCell + kCell * i, height - 16, static_cast<unsigned char>(line[first + i]), white);
}

}  // namespace

void Con_DrawPanel(int height, bool draw_input) {
    if (height < 1 || !con.text) return;
    Draw_ConsoleBackdrop(height);
    con.visible_height = height;

    // The rows end where the input line begins, at height - 16: a height of 203 gives 23 rows from
    // y = 3, ending at 187.
    int rows = (height - 16) / kCell;
    int y = height % kCell;
    if (con.backscroll) rows -= 2;

    const TextScope text;
    text_run_t run;
    for (int i = con.current - rows + 1; i <= con.current; ++i, y += kCell) {
        const int line = std::max(i - con.backscroll, 0);
        DrawRingLine(RingLine(line), con.linewidth, y, run);
    }
    if (con.backscroll) {
        const float white[3] = {1, 1, 1};
        for (int k = 0; k < con.linewidth / 4; ++k) PutGlyph(kCell + kScrollMarkSpacing * k, y, '^', white);
    }
    if (draw_input && (key_dest == KeyDest::Console || scr.con_forced_up)) DrawEditLine(height);
}

void Con_DrawNotifyLines() {
    if (!con.text) return;
    const TextScope text;
    text_run_t run;
    int y = 0;
    for (int i = con.current - (kConNotifyLines - 1); i <= con.current; ++i) {
        // Skips numbers from before the first line and lines the ring has already overwritten.
        if (i < 0 || i <= con.current - con.totallines) continue;
        const float time = con.notify_times[i % kConNotifyLines];
        if (time == 0 || host_realclock - time > con_notifytime.value) continue;
        DrawRingLine(RingLine(i), con.linewidth, y, run);
        y += kCell;
    }

    const char* prompt = nullptr;
    if (key_dest == KeyDest::Message)
        prompt = con.chat_team ? "say_team:" : "say:";
    else if (key_dest == KeyDest::ConsoleChat)
        prompt = "] ";
    if (prompt) {
        const float white[3] = {1, 1, 1};
        const int prompt_length = static_cast<int>(std::strlen(prompt));
        for (int i = 0; i < prompt_length; ++i) PutGlyph(kCell + kCell * i, y, prompt[i], white);
        // A chat line longer than the screen shows its end, where the typing is.
        const char* chat = Key_ChatText();
        const int length = static_cast<int>(std::strlen(chat));
        // At width 320 with "say:" this is 38 - 4 - 3 = 31 characters, so a chat of 40 starts at
        // character 9. At least one character is always allowed.
        const int room = std::max((static_cast<int>(scr.width) - 16) / kCell - prompt_length - 3, 1);
        const int first = std::max(length - room, 0);
        int x = kCell * prompt_length + 16;
        for (int i = first; i < length; ++i, x += kCell)
            PutGlyph(x, y, static_cast<unsigned char>(chat[i]), white);
        PutGlyph(x, y, CursorShows() ? kChatCursorOn : kChatCursorOff, white);
        y += kCell;
    }
    scr.notify_height = std::max(scr.notify_height, y);
}
