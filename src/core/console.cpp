/*
 * Formats printed text and hands it to the terminal, the log file and a ring of fixed-width rows.
 * Con_Write and its variants meet in RouteText, which picks the destinations from flags;
 * Con_AddText wraps the text and calls StartLine for each new row. The shared `con.current` is a
 * line counter that RingLine folds onto a row, so new lines replace the oldest without moving
 * text. Con_FitWidth lays the ring out again and renumbers its lines. Until Con_Setup has
 * finished, prints do not reach the ring.
 */
#include "core/console.h"

#include "core/args.h"
#include "core/cmd.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/terminal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

console_state con;
cvar_rec con_notifytime("con_notifytime", "3");
cvar_rec developer("developer", "0");

namespace {

constexpr int kDefaultLineWidth = 78;
// At 24 pixels the width formula gives 24 / 8 - 2 = 1 column; anything narrower gives 0 or less,
// which cannot divide the ring into rows.
constexpr int kNarrowScreen = 24;  // pixels; below this the console keeps its default width
// Wider screens keep this many columns, so that the ring always holds many lines.
constexpr int kMaxLineWidth = 1024;
constexpr int kQuietPrintBuffer = 1024;
constexpr int kMaxDumpNumber = 9998;
constexpr unsigned char kHighlight = 0x80;
constexpr unsigned char kTalkMark = 1;
constexpr unsigned char kHighlightMark = 2;
constexpr char kServerLog[] = "brimvale_server.log";
constexpr char kClientLog[] = "brimvale_client.log";

// Con_Write and Con_DevWrite reuse these buffers on every call. A print made by the talk sound
// overwrites the outer call's text, which works because playing the sound is the last step of
// Con_AddText.
struct console_private {
    char print_buffer[kConPrintBuffer];
    char dev_buffer[kConPrintBuffer];
    // Set by a fit for a screen too narrow to wrap for; further narrow fits keep the text.
    bool narrow = false;
};

console_private priv;

double RealClock() {
    return core_hooks.real_clock ? core_hooks.real_clock() : Sys_Seconds();
}

char* RingLine(int line) {
    const int row = ((line % con.totallines) + con.totallines) % con.totallines;
    return con.text + static_cast<std::size_t>(row) * con.linewidth;
}

void StartLine() {
    con.x = 0;
    // A scrolled-back view is counted from the newest line, so it grows with the counter to stay
    // on the same text; 0 stays 0 and follows new output.
    if (con.backscroll) ++con.backscroll;
    ++con.current;
    std::memset(RingLine(con.current), ' ', static_cast<std::size_t>(con.linewidth));
    con.notify_times[con.current % kConNotifyLines] = static_cast<float>(RealClock());
}

// Characters of the word that starts here, up to a whole line.
int WordLength(const unsigned char* text) {
    int length = 0;
    while (length < con.linewidth && text[length] >= 33 && text[length] <= 127) ++length;
    return length;
}

void RouteText(const char* text) {
    if (sys_dedicated) Sys_ConsoleWrite(text);
    if (con.debuglog) Con_WriteLog(text);
    if (con.initialized && !sys_dedicated) Con_AddText(text);
}

bool LineIsBlank(const char* line) {
    for (int i = 0; i < con.linewidth; ++i)
        if (line[i] != ' ') return false;
    return true;
}

void Con_DumpCmd() {
    std::string name;
    for (int number = 0; number <= kMaxDumpNumber; ++number) {
        char text[sizeof com_gamedir + 32];
        std::snprintf(text, sizeof text, "%s/condump%5.5d.txt", com_gamedir, number);
        name = text;
        if (Sys_FileExists(name.c_str()) == -1) break;
    }
    Com_MakeDirs(name.c_str());
    const int slot = Sys_TryOpenForWrite(name.c_str());
    if (slot < 0) {
        Con_Write("ERROR: couldn't open file.\n");
        return;
    }

    // The ring holds the last `totallines` lines, so this is the oldest one left; blank rows
    // before the first text are skipped.
    int line = std::max(0, con.current - con.totallines + 1);
    while (line <= con.current && LineIsBlank(RingLine(line))) ++line;

    std::vector<char> out(static_cast<std::size_t>(con.linewidth) + 1);
    for (; line <= con.current; ++line) {
        const char* text = RingLine(line);
        int length = con.linewidth;
        while (length > 0 && text[length - 1] == ' ') --length;
        int kept = 0;
        // A character that loses its highlight bit and becomes 0 ends the line's text.
        while (kept < length && (text[kept] & 0x7F) != 0) {
            out[kept] = static_cast<char>(text[kept] & 0x7F);
            ++kept;
        }
        out[kept++] = '\n';
        Sys_WriteFile(slot, out.data(), kept);
    }
    Sys_CloseFile(slot);
    Con_Write("Dumped console text to %s.\n", name.c_str());
}

void DebugLogCmd() {
    con.debuglog = !con.debuglog;
    // The flag is flipped first, so the "on" message is itself logged and the "off" message is
    // not.
    Con_Write(con.debuglog ? "Debug log on.\n" : "Debug log off.\n");
}

// Formats into `buffer` (cut to fit) and routes the text like any other.
[[gnu::format(printf, 3, 0)]] void RouteFormatted(char* buffer, std::size_t size, const char* format,
                                                  va_list args) {
    std::vsnprintf(buffer, size, format, args);
    RouteText(buffer);
}

}  // namespace

void Con_Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RouteFormatted(priv.print_buffer, sizeof priv.print_buffer, format, args);
    va_end(args);
}

void Con_DevWrite(const char* format, ...) {
    if (developer.value == 0) return;
    va_list args;
    va_start(args, format);
    RouteFormatted(priv.dev_buffer, sizeof priv.dev_buffer, format, args);
    va_end(args);
}

void Con_QuietWrite(const char* format, ...) {
    char text[kQuietPrintBuffer];
    const bool was_disabled = scr_disabled_for_loading;
    scr_disabled_for_loading = true;
    va_list args;
    va_start(args, format);
    RouteFormatted(text, sizeof text, format, args);
    va_end(args);
    scr_disabled_for_loading = was_disabled;
}

void Con_WriteText(const char* text) {
    if (text) RouteText(text);
}

const char* Con_LogName() {
    return core_hooks.server_active && core_hooks.server_active() ? kServerLog : kClientLog;
}

void Con_WriteLog(const char* text) {
    // The name is looked up on each call, so output moves to the other log as soon as the server's
    // state changes. If the file cannot be opened, the text is dropped.
    const FileHandle file = Sys_OpenStream(Con_LogName(), "ab");
    if (file) std::fputs(text, file.get());
}

void Con_AddText(const char* text) {
    if (!con.text || !text) return;
    auto* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char mask = 0;
    const bool talk = p[0] == kTalkMark;
    if (p[0] == kTalkMark || p[0] == kHighlightMark) {
        mask = kHighlight;
        ++p;
    }

    bool in_word = false;
    for (; *p; ++p) {
        const unsigned char c = *p;
        // A word is measured where it starts, so that one longer than a line is broken at
        // the line's end rather than where its tail first fits on a line of its own.
        const bool word_char = c >= 33 && c <= 127;
        if (word_char && !in_word) {
            const int word = WordLength(p);
            // At width 78 and column 75, a 3-letter word fits exactly (78) but a 5-letter one
            // would reach 80, so it moves to a new line. WordLength stops at 78, so a word that
            // long fails the first test and is split at the edge.
            if (word < con.linewidth && con.x + word > con.linewidth) con.x = 0;
        }
        in_word = word_char;
        if (con.carriage_return) {
            con.carriage_return = false;
            // Stepping back cancels the increment in StartLine, so the text after a '\r' blanks
            // and rewrites the same row.
            --con.current;
        }
        // Rows are opened only when another character arrives. A final '\n' therefore adds no
        // empty row, while the second of two in a row does.
        if (con.x == 0) StartLine();

        if (c == '\n') {
            con.x = 0;
        } else if (c == '\r') {
            con.x = 0;
            con.carriage_return = true;
        } else {
            RingLine(con.current)[con.x] = static_cast<char>(c | mask);
            if (++con.x >= con.linewidth) con.x = 0;
        }
    }

    // After the text is stored, so that anything the sound prints comes after it.
    if (talk && core_hooks.local_sound) core_hooks.local_sound("misc/talk.wav");
}

void Con_FitWidth(int screen_width) {
    const int width = std::min(screen_width / 8 - 2, kMaxLineWidth);
    // Must come before the early return: going from narrow to 640 pixels gives 78 columns, equal
    // to the narrow default, and the flag would otherwise stay set.
    if (screen_width >= kNarrowScreen) priv.narrow = false;
    if (width == con.linewidth || !con.text) return;

    if (screen_width < kNarrowScreen) {
        // Clearing again on every frame without video would lose all text printed meanwhile.
        if (priv.narrow) return;
        priv.narrow = true;
        con.linewidth = kDefaultLineWidth;
        con.totallines = kConTextSize / con.linewidth;
        Con_Clear();
    } else {
        const int old_width = con.linewidth;
        const int old_lines = con.totallines;
        // Clearing wipes the ring and the new rows overlap the old ones, so the copy loop needs a
        // snapshot.
        const std::vector<char> old(con.text, con.text + kConTextSize);
        con.linewidth = width;
        con.totallines = kConTextSize / width;
        Con_Clear();
        if (old_width > 0) {
            const int lines = std::min(old_lines, con.totallines);
            // Rows are cut or padded, not joined: going from 78 to 38 columns keeps the first 38
            // characters of each. The newest row lands at the bottom, where `current` is set
            // below.
            const int chars = std::min(old_width, con.linewidth);
            for (int i = 0; i < lines; ++i) {
                const int old_row = ((con.current - i) % old_lines + old_lines) % old_lines;
                const char* from = old.data() + static_cast<std::size_t>(old_row) * old_width;
                char* to = con.text + static_cast<std::size_t>(con.totallines - 1 - i) * con.linewidth;
                std::memcpy(to, from, static_cast<std::size_t>(chars));
            }
        }
        Con_ClearNotifyTimes();
    }
    con.backscroll = 0;
    con.current = con.totallines - 1;
}

void Con_ClearNotifyTimes() {
    std::fill(std::begin(con.notify_times), std::end(con.notify_times), 0.0f);
}

void Con_Clear() {
    if (con.text) std::memset(con.text, ' ', kConTextSize);
}

void Con_Setup() {
    con.debuglog = Com_FindArg("-condebug") != 0;
    con.text = static_cast<char*>(Hunk_AllocName(kConTextSize, "context"));
    Con_Clear();
    // A width that is not positive tells Con_FitWidth that there are no old rows to copy. The ring
    // must already be allocated, or the fit returns without doing anything.
    con.linewidth = -1;
    priv.narrow = false;
    Con_FitWidth(core_hooks.screen_width ? core_hooks.screen_width() : 0);
    // Printed before `initialized` is set, so this line can reach the terminal and the log but not
    // the ring.
    Con_Write("Console initialized.\n");

    Cvar_RegisterVariable(&con_notifytime);
    Cmd_AddCommand("clear", Con_Clear);
    Cmd_AddCommand("condump", Con_DumpCmd);
    Cmd_AddCommand("condebug", DebugLogCmd);
    con.initialized = true;
}
