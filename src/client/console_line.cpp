// The console's edit line and its history ring.
#include "client/console_line.h"

#include "client/keys.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/hooks.h"
#include "core/strings.h"

#include <algorithm>
#include <cstring>
#include <string>

// Edits the console's input line in place inside a ring of lines, where edit_line is the line
// being typed and history_line the one last recalled. Key_Console receives a translated key and
// either changes the text at the cursor, walks the history, scrolls the console or submits. Index
// 0 of a line holds the prompt, so typed text starts at index 1 and the editing keys keep the
// cursor at 1 or above. Key_ResetEditLines sets up that state and has to run before the first key.
edit_line_state key_edit;

namespace {

constexpr int kScrollDivisor = 16;  // a page of scroll-back is the console height / 16
constexpr int kCharHeight = 8;
constexpr int kRuleLength = 35;
constexpr char kRuleLeft = 29;
constexpr char kRuleMiddle = 30;
constexpr char kRuleRight = 31;

// The pointer belongs to the current edit_line. Fetch it again after edit_line moves, as
// SubmitLine does.
char* EditText() {
    return key_edit.lines[key_edit.edit_line];
}

int Length(const char* line) {
    return static_cast<int>(std::strlen(line));
}

int Previous(int line) {
    return (line - 1) & (kEditLines - 1);
}

int Next(int line) {
    return (line + 1) & (kEditLines - 1);
}

void SubmitLine() {
    char* line = EditText();
    // Skips the prompt, so the command buffer gets just the typed text. The newline that follows
    // ends the command.
    Cbuf_AddText(line + 1);
    Cbuf_AddText("\n");
    Con_Write("%s\n", line);
    // The submitted line stays where it is and becomes history. The next slot is emptied below,
    // which drops the oldest line once the ring has gone round.
    key_edit.edit_line = Next(key_edit.edit_line);
    key_edit.history_line = key_edit.edit_line;
    line = EditText();
    line[0] = kPrompt;
    line[1] = 0;
    key_edit.cursor = 1;
    // Without the hook the client counts as not connected, so the screen is redrawn at once.
    const bool connected = core_hooks.client_connected && core_hooks.client_connected();
    if (!connected && key_hooks.redraw_screen) key_hooks.redraw_screen();
}

void PrintRule() {
    std::string rule = "\n";
    rule += kRuleLeft;
    rule.append(kRuleLength, kRuleMiddle);
    rule += kRuleRight;
    rule += "\n";
    Con_WriteText(rule.c_str());
}

// The text in many is a format that takes the count as its one %i, while one is printed as it
// stands.
void PrintGroup(int count, const char* one, const char* many) {
    if (count == 1)
        Con_WriteText(one);
    else
        Con_Write(many, count);
}

void CompleteLine() {
    char typed[kEditLineSize];
    Com_StrCopyTo(typed, EditText() + 1);
    const int commands = Cmd_CountMatches(typed);
    const int variables = Cvar_CountMatches(typed);
    const int aliases = Cmd_CountAliasMatches(typed);
    // With no match the typed line and the cursor stay as they were.
    if (commands + variables + aliases == 0) return;

    // Aliases do not count towards this test. One command and one alias with the same start skip
    // the lists, and the alias wins below because it is looked up first.
    if (commands + variables > 1) {
        PrintRule();
        if (commands) {
            PrintGroup(commands, "1 possible command:\n", "%i possible commands:\n");
            Cmd_PrintMatches(typed);
        }
        if (variables) {
            PrintGroup(variables, "1 possible variable:\n", "%i possible variables:\n");
            Cvar_ListMatches(typed);
        }
        if (aliases) {
            PrintGroup(aliases, "1 possible alias:\n", "%i possible aliases:\n");
            Cmd_PrintAliasMatches(typed);
        }
        return;
    }

    const char* match = Cmd_MatchAlias(typed);
    if (!match) match = Cvar_FirstMatch(typed);
    if (!match) match = Cmd_MatchCommand(typed);
    if (!match) return;
    std::string line(1, kPrompt);
    line += match;
    // The space lets the user type an argument straight after the completed name.
    line += ' ';
    Com_StrCopyTo(key_edit.lines[key_edit.edit_line], line.c_str());
    key_edit.cursor = Length(EditText());
}

void Paste() {
    std::string text;
    if (!key_hooks.clipboard_text || !key_hooks.clipboard_text(text)) return;
    char* line = EditText();
    const int length = Length(line);
    // kEditLineMax is the longest text a line may hold, prompt included. The terminator then sits
    // at index kEditLineMax at the furthest.
    const int room = kEditLineMax - length;
    // Counts up to the first null character and cuts the paste to the room left. A full line gives
    // 0 and nothing changes.
    const int pasted = std::min(room, static_cast<int>(std::strlen(text.c_str())));
    if (pasted <= 0) return;
    std::memcpy(line + length, text.data(), static_cast<std::size_t>(pasted));
    line[length + pasted] = 0;
    key_edit.cursor = std::min(key_edit.cursor + pasted, length + pasted);
}

void TypeCharacter(int key) {
    if (key_edit.cursor >= kEditLineMax) return;
    char* line = EditText();
    int length = Length(line);
    const int at = key_edit.cursor;
    if (key_edit.insert_mode) {
        // A full line loses its last character to make room.
        if (length == kEditLineMax) line[--length] = 0;
        // Moves the tail together with its terminator. For "]ac" with the cursor at 2, the length
        // is 3, so 3 - 2 + 1 = 2 bytes move and a typed b gives "]abc".
        std::memmove(line + at + 1, line + at, static_cast<std::size_t>(length - at) + 1);
        line[at] = static_cast<char>(key);
    } else {
        line[at] = static_cast<char>(key);
        // Overwriting at the end has just replaced the terminator, so a new one is needed.
        if (at == length) line[at + 1] = 0;
    }
    ++key_edit.cursor;
}

void RemoveAt(int at) {
    char* line = EditText();
    // The length counted from the removed character equals the number of bytes after it including
    // the terminator, so the line stays terminated.
    std::memmove(line + at, line + at + 1, std::strlen(line + at));
}

// Copies a history line into the edit line and puts the cursor at its end.
void RecallLine() {
    Com_StrCopyTo(key_edit.lines[key_edit.edit_line], key_edit.lines[key_edit.history_line]);
    key_edit.cursor = Length(EditText());
}

void HistoryBack() {
    do {
        key_edit.history_line = Previous(key_edit.history_line);
    } while (key_edit.history_line != key_edit.edit_line && !key_edit.lines[key_edit.history_line][1]);
    // The search came round without finding another filled line. Stepping to the slot after the
    // edit line stops at the oldest end of the ring instead of wrapping to the newest.
    if (key_edit.history_line == key_edit.edit_line) key_edit.history_line = Next(key_edit.edit_line);
    RecallLine();
}

void HistoryForward() {
    if (key_edit.history_line == key_edit.edit_line) return;
    do {
        key_edit.history_line = Next(key_edit.history_line);
    } while (key_edit.history_line != key_edit.edit_line && !key_edit.lines[key_edit.history_line][1]);
    if (key_edit.history_line == key_edit.edit_line) {
        EditText()[0] = kPrompt;
        key_edit.cursor = 1;
    } else {
        RecallLine();
    }
}

int MaxBackscroll() {
    const int height = key_hooks.screen_height ? key_hooks.screen_height() : 0;
    // The last page stays on screen: 1024 lines at a screen height of 480 give 1024 - 60 - 1 =
    // 963. A buffer shorter than the screen gives 0.
    return std::max(0, con.totallines - height / kCharHeight - 1);
}

}  // namespace

void Key_ResetEditLines() {
    for (auto& line : key_edit.lines) {
        line[0] = kPrompt;
        line[1] = 0;
    }
    key_edit.edit_line = 0;
    key_edit.history_line = 0;
    key_edit.cursor = 1;
    key_edit.insert_mode = false;
}

void Key_ClearEditLine() {
    char* line = EditText();
    line[0] = kPrompt;
    line[1] = 0;
    key_edit.cursor = 1;
}

const char* Key_EditLineText() {
    return EditText();
}

void Key_Console(int key) {
    char* line = EditText();
    const int length = Length(line);
    switch (key) {
        case Key::Enter:
            SubmitLine();
            return;
        case Key::Tab:
            CompleteLine();
            return;
        case Key::Backspace:
            // The test protects the prompt at index 0. The cursor steps back first, so the
            // character before it is the one removed.
            if (key_edit.cursor > 1) RemoveAt(--key_edit.cursor);
            return;
        case Key::Del:
            if (key_edit.cursor < length) RemoveAt(key_edit.cursor);
            return;
        case Key::LeftArrow:
            if (key_edit.cursor > 1) --key_edit.cursor;
            return;
        case Key::RightArrow: {
            // At the end of the line each press retypes a character of the line before.
            const char* previous = key_edit.lines[Previous(key_edit.edit_line)];
            if (key_edit.cursor == length) {
                // With "]map" before and "]ma" typed, the cursor is 3 and the p at index 3 is
                // copied. The second test leaves room for the terminator.
                if (Length(previous) > key_edit.cursor && key_edit.cursor < kEditLineMax) {
                    line[key_edit.cursor] = previous[key_edit.cursor];
                    line[++key_edit.cursor] = 0;
                }
            } else if (key_edit.cursor < length) {
                ++key_edit.cursor;
            }
            return;
        }
        case Key::Ins:
            key_edit.insert_mode = !key_edit.insert_mode;
            return;
        case Key::UpArrow:
            HistoryBack();
            return;
        case Key::DownArrow:
            HistoryForward();
            return;
        case Key::PgUp:
        case Key::MWheelUp:
            // A visible height of 240 moves 15 lines per press, and the result stops at the oldest
            // page.
            con.backscroll = std::min(con.backscroll + con.visible_height / kScrollDivisor, MaxBackscroll());
            return;
        case Key::PgDn:
        case Key::MWheelDown:
            con.backscroll = std::max(con.backscroll - con.visible_height / kScrollDivisor, 0);
            return;
        case Key::Home:
            con.backscroll = MaxBackscroll();
            return;
        case Key::End:
            con.backscroll = 0;
            return;
        default:
            break;
    }
    // Without a clipboard hook the test fails and the v is typed like any other letter.
    if ((key == 'v' || key == 'V') && Key_IsDown(Key::Ctrl) && key_hooks.clipboard_text) {
        Paste();
        return;
    }
    if (key >= 32 && key <= 126) TypeCharacter(key);
}
