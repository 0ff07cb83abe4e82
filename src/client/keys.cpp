// Key events, the key names, the bindings and their commands, and the chat line.
#include "client/keys.h"

#include "client/cl_main.h"
#include "client/console_line.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/strings.h"
#include "os/error.h"
#include "ui/screen.h"

#include <cstring>
#include <string>

// Takes raw key events and sends each to the place named by key_dest: a binding, the console line,
// the chat line or a menu. Key_HandleEvent tracks the pressed state, filters repeats, deals with
// escape and releases, and hands the remaining presses to KeyPressed. Bindings are not run
// directly but added as text to the command buffer. The lookup tables in keys are filled by
// BuildTables, so Key_Startup must run before the first event. Bindings are stored under the
// unshifted key, while text input gets the shifted character.
key_hooks_t key_hooks;
KeyDest key_dest = KeyDest::Game;
// Owns its strings, which Key_Bind allocates with new[]. Null means the key was not bound yet, and
// an empty string means it was unbound.
char* key_bind_table[kNumKeys] = {};
// Counts events. A negative value makes Key_HandleEvent swallow events until the count rises above
// 0: from -1 the next event gives 0 and is swallowed, and the one after gives 1 and passes.
int key_count = 0;

namespace {

constexpr int kChatSize = 256;  // the chat line holds at most 255 characters
// Space (32) is left out, so it is written by its name SPACE and not as a bare blank.
constexpr int kFirstPrintable = 33;
constexpr int kLastPrintable = 126;
constexpr int kFirstUnboundNotice = 200;  // mouse, joystick and extra buttons tell when unbound
constexpr const char* kKeyNotFound = "<KEY NOT FOUND>";
constexpr const char* kUnknownKey = "<UNKNOWN KEYNUM>";

struct key_name {
    const char* name;
    int key;
};

// When a number has several names, the first row names it.
constexpr key_name kKeyNames[] = {
    {"TAB", 9},
    {"ENTER", 13},
    {"ESCAPE", 27},
    {"SPACE", 32},
    {"BACKSPACE", 127},
    {"UPARROW", 128},
    {"DOWNARROW", 129},
    {"LEFTARROW", 130},
    {"RIGHTARROW", 131},
    {"ALT", 132},
    {"CTRL", 133},
    {"SHIFT", 134},
    {"F1", 135},
    {"F2", 136},
    {"F3", 137},
    {"F4", 138},
    {"F5", 139},
    {"F6", 140},
    {"F7", 141},
    {"F8", 142},
    {"F9", 143},
    {"F10", 144},
    {"F11", 145},
    {"F12", 146},
    {"INS", 147},
    {"DEL", 148},
    {"PGDN", 149},
    {"PGUP", 150},
    {"HOME", 151},
    {"END", 152},
    {"MOUSE1", 200},
    {"MOUSE2", 201},
    {"MOUSE3", 202},
    {"MOUSE4", 244},
    {"MOUSE5", 245},
    {"MOUSE6", 246},
    {"MOUSE7", 247},
    {"MOUSE8", 248},
    {"MOUSE9", 249},
    {"MOUSE10", 250},
    {"JOY1", 203},
    {"JOY2", 204},
    {"JOY3", 205},
    {"JOY4", 206},
    {"AUX1", 207},
    {"AUX2", 208},
    {"AUX3", 209},
    {"AUX4", 210},
    {"AUX5", 211},
    {"AUX6", 212},
    {"AUX7", 213},
    {"AUX8", 214},
    {"AUX9", 215},
    {"AUX10", 216},
    {"AUX11", 217},
    {"AUX12", 218},
    {"AUX13", 219},
    {"AUX14", 220},
    {"AUX15", 221},
    {"AUX16", 222},
    {"AUX17", 223},
    {"AUX18", 224},
    {"AUX19", 225},
    {"AUX20", 226},
    {"AUX21", 227},
    {"AUX22", 228},
    {"AUX23", 229},
    {"AUX24", 230},
    {"AUX25", 231},
    {"AUX26", 232},
    {"AUX27", 233},
    {"AUX28", 234},
    {"AUX29", 235},
    {"AUX30", 236},
    {"AUX31", 237},
    {"AUX32", 238},
    {"NUMLOCK", 153},
    {"KP_NUMLCK", 153},
    {"KP_NUMLOCK", 153},
    {"KP_SLASH", 154},
    {"KP_DIVIDE", 154},
    {"KP_STAR", 155},
    {"KP_MULTIPLY", 155},
    {"KP_MINUS", 156},
    {"KP_HOME", 157},
    {"KP_7", 157},
    {"KP_UPARROW", 158},
    {"KP_8", 158},
    {"KP_PGUP", 159},
    {"KP_9", 159},
    {"KP_PLUS", 160},
    {"KP_LEFTARROW", 161},
    {"KP_4", 161},
    {"KP_5", 162},
    {"KP_RIGHTARROW", 163},
    {"KP_6", 163},
    {"KP_END", 164},
    {"KP_1", 164},
    {"KP_DOWNARROW", 165},
    {"KP_2", 165},
    {"KP_PGDN", 166},
    {"KP_3", 166},
    {"KP_INS", 168},
    {"KP_0", 168},
    {"KP_DEL", 169},
    {"KP_DOT", 169},
    {"KP_ENTER", 167},
    {"PRINTSCR", 253},
    {"PAUSE", 255},
    {"MWHEELUP", 239},
    {"MWHEELDOWN", 240},
    {"SEMICOLON", 59},
};

// The shifted characters of a US keyboard, besides the capital letters.
constexpr int kShiftPairs[][2] = {
    {'1', '!'}, {'2', '@'}, {'3', '#'},  {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
    {'8', '*'}, {'9', '('}, {'0', ')'},  {'-', '_'}, {'=', '+'}, {',', '<'}, {'.', '>'},
    {'/', '?'}, {';', ':'}, {'\'', '"'}, {'[', '{'}, {']', '}'}, {'`', '~'}, {'\\', '|'},
};

// Keys that edit the console line rather than run their binding while the console is open.
constexpr int kConsoleSpecialKeys[] = {
    Key::Enter,     Key::Tab,        Key::LeftArrow, Key::RightArrow, Key::UpArrow, Key::DownArrow,
    Key::Backspace, Key::Del,        Key::Ins,       Key::PgUp,       Key::PgDn,    Key::Shift,
    Key::MWheelUp,  Key::MWheelDown, Key::Home,      Key::End,
};

struct key_state {
    bool down[kNumKeys] = {};
    // Presses since the last release. 1 is a fresh press and anything higher is the keyboard
    // repeating.
    int repeats[kNumKeys] = {};
    // The character each key gives with shift held, or the key itself when shift changes nothing.
    int shifted[kNumKeys] = {};
    // Keys that go to the console line when it has the input. The others run their binding.
    bool console_key[kNumKeys] = {};
    // Keys that run their binding even while a menu has the input.
    bool menu_bound[kNumKeys] = {};
    // One short string per key, so names returned by Key_NumberToName for different keys do not
    // overwrite each other.
    char single_names[kNumKeys][2] = {};
    bool shift_down = false;
    int last_key = 0;
    char chat[kChatSize] = {};
    int chat_length = 0;
};

key_state keys;

// Guards the arrays indexed by key. Most helpers below index without a test and rely on their
// callers having checked.
bool ValidKey(int key) {
    return key >= 0 && key < kNumKeys;
}

void BuildTables() {
    for (int key = 0; key < kNumKeys; ++key) {
        // Every key first maps to itself. The letters and pairs below then replace some entries,
        // so this loop has to come first.
        keys.shifted[key] = key;
        keys.single_names[key][0] = static_cast<char>(key);
        keys.single_names[key][1] = 0;
    }
    for (int key = 'a'; key <= 'z'; ++key) keys.shifted[key] = key - 'a' + 'A';
    for (const auto& pair : kShiftPairs) keys.shifted[pair[0]] = pair[1];

    // The range ends at 127 so that it covers Backspace along with the printable characters.
    for (int key = 32; key <= 127; ++key) keys.console_key[key] = true;
    for (int key : kConsoleSpecialKeys) keys.console_key[key] = true;
    keys.console_key[static_cast<unsigned char>('`')] =
        false;  // the console toggle keys never reach the line
    keys.console_key[static_cast<unsigned char>('~')] = false;

    keys.menu_bound[Key::Escape] = true;
    for (int key = Key::F1; key <= Key::F12; ++key) keys.menu_bound[key] = true;
}

// Text and menus use the translated key, while binding lookups keep the raw number.
int Translated(int key) {
    return keys.shift_down ? keys.shifted[key] : key;
}

// Queues the binding as a command line. Key 119 bound to "+forward" queues "+forward 119", so the
// button knows which key holds it.
void RunBinding(int key) {
    const char* binding = key_bind_table[key];
    if (!binding) return;
    std::string text = binding;
    if (binding[0] == '+')
        text += " " + std::to_string(key) + "\n";  // the button command learns its key
    else
        text += "\n";
    Cbuf_AddText(text.c_str());
}

// The matching release of a "+" binding, with the key that held it.
void ReleaseBinding(int key) {
    const char* binding = key_bind_table[key];
    // Other bindings act once on the press and have nothing to undo.
    if (!binding || binding[0] != '+') return;
    // Replaces the leading + with - and adds the same key number as the press: "+forward" on key
    // 119 gives "-forward 119".
    const std::string text = "-" + std::string(binding + 1) + " " + std::to_string(key) + "\n";
    Cbuf_AddText(text.c_str());
}

void LeaveChat() {
    Key_ClearChat();
    key_dest = KeyDest::Game;
}

void Key_Message(int key) {
    if (key == Key::Enter) {
        // chat_team was set by the command that opened the chat, and it chooses between the two
        // say commands.
        std::string text = con.chat_team ? "say_team \"" : "say \"";
        text += keys.chat;
        text += "\"\n";
        Cbuf_AddText(text.c_str());
        LeaveChat();
        return;
    }
    if (key == Key::Escape) {
        LeaveChat();
        return;
    }
    if (key == Key::Backspace) {
        // An empty chat line ignores Backspace, which keeps the length from going below 0.
        if (keys.chat_length) keys.chat[--keys.chat_length] = 0;
        return;
    }
    // The last character that fits goes to index 254, which leaves index 255 for the terminator.
    if (key < 32 || key > 126 || keys.chat_length >= kChatSize - 1) return;
    keys.chat[keys.chat_length++] = static_cast<char>(key);
    keys.chat[keys.chat_length] = 0;
}

void QuickMenuKey(int key) {
    // With the variable at 0 the quick menu is switched off, so a key sent to it closes the menu
    // instead.
    if (menu_mode_var.value != 0) {
        if (key_hooks.quick_menu_key) key_hooks.quick_menu_key(key);
    } else if (key_hooks.close_quick_menu) {
        key_hooks.close_quick_menu();
    }
}

void ToggleMainMenu() {
    if (key_hooks.toggle_main_menu) key_hooks.toggle_main_menu();
}

// Escape backs out of whatever has the input: chat is discarded, a menu gets the key itself, and
// the game or console opens the main menu.
void EscapePressed() {
    switch (key_dest) {
        case KeyDest::Game:
        case KeyDest::Console:
            ToggleMainMenu();
            return;
        case KeyDest::Message:
        case KeyDest::ConsoleChat:
            LeaveChat();
            return;
        case KeyDest::Menu:
            if (key_hooks.menu_key) key_hooks.menu_key(Key::Escape);
            return;
        case KeyDest::QuickMenu:
            if (key_hooks.close_quick_menu) key_hooks.close_quick_menu();
            return;
    }
    // Reached when key_dest holds a value that is not one of the cases, since each case returns.
    Sys_Fatal("Bad key_dest");
}

void KeyPressed(int key) {
    switch (key_dest) {
        case KeyDest::Menu:
            // The test and the binding use the raw key. Translation happens just for the menu
            // hook.
            if (keys.menu_bound[key])
                RunBinding(key);
            else if (key_hooks.menu_key)
                key_hooks.menu_key(Translated(key));
            return;
        case KeyDest::Console:
            // The raw key decides where the press goes, and the translated one is typed: shift
            // with 2 is tested as 2 and arrives as @.
            if (keys.console_key[key])
                Key_Console(Translated(key));
            else
                RunBinding(key);
            return;
        case KeyDest::Game: {
            // A console that fills the screen takes the typing keys even though key_dest is still
            // Game.
            const bool full_screen = key_hooks.console_full_screen && key_hooks.console_full_screen();
            if (full_screen && keys.console_key[key])
                Key_Console(Translated(key));
            else
                RunBinding(key);
            return;
        }
        case KeyDest::Message:
            Key_Message(Translated(key));
            return;
        case KeyDest::ConsoleChat: {
            // The key reaches the console line too, so ENTER both sends the chat and the line.
            const int translated = Translated(key);
            Key_Message(translated);
            Key_Console(translated);
            return;
        }
        case KeyDest::QuickMenu:
            QuickMenuKey(Translated(key));
            return;
    }
    Sys_Fatal("Bad key_dest");
}

// The name as the configuration writes it: quoted unless it reads back as one plain word.
// No console word can hold a lone double quote, so that key cannot be written (and since keys
// arrive unshifted, no key event can bind it either).
bool SavedKeyName(int key, std::string& out) {
    const char* name = Key_NumberToName(key);
    // Tells the caller to leave the key out instead of writing a line that cannot be read back.
    if (std::strchr(name, '"')) return false;
    bool plain = true;
    for (const char* c = name; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // Blanks, control bytes, high bytes and the characters the command parser treats specially
        // all need quotes. The key ; is named by its own character and so is saved in quotes.
        if (byte <= 32 || byte >= 128 || std::strchr(";'{}():/\\", *c)) plain = false;
    }
    out = plain ? std::string(name) : "\"" + std::string(name) + "\"";
    return true;
}

// The key named by argument 1 of the command; -1, said on the console, when there is none.
int KeyFromArg() {
    const char* name = Cmd_ArgAt(1);
    const int key = Key_StringToKeynum(name);
    if (key == -1) Con_Write("\"%s\" isn't a valid key\n", name);
    return key;
}

void Key_BindCmd() {
    const int argc = Cmd_ArgCount();
    // The command has to arrive as one argument, so a binding of several words must be quoted, as
    // in bind F1 "toggleconsole; bindlist".
    if (argc != 2 && argc != 3) {
        Con_Write("bind <key> [command] : attach a command to a key\n");
        return;
    }
    const int key = KeyFromArg();
    if (key == -1) return;
    if (argc == 2) {
        const char* name = Cmd_ArgAt(1);
        // An unbound key holds an empty string and is shown as = "", while a key that was not
        // bound before is reported as not bound.
        if (key_bind_table[key])
            Con_Write("\"%s\" = \"%s\"\n", name, key_bind_table[key]);
        else
            Con_Write("\"%s\" is not bound\n", name);
        return;
    }
    Key_Bind(key, Cmd_ArgAt(2));
}

void Key_UnbindCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("unbind <key> : remove commands from a key\n");
        return;
    }
    const int key = KeyFromArg();
    if (key == -1) return;
    // Stores an empty string rather than null. RunBinding then queues a bare newline, and saving
    // and listing skip the key.
    Key_Bind(key, "");
}

void Key_UnbindAllCmd() {
    // Skips the keys that hold null, so they stay null.
    for (int key = 0; key < kNumKeys; ++key)
        if (key_bind_table[key]) Key_Bind(key, "");
}

void Key_BindListCmd() {
    for (int key = 0; key < kNumKeys; ++key)
        if (key_bind_table[key] && key_bind_table[key][0])
            Con_Write("%s \"%s\"\n", Key_NumberToName(key), key_bind_table[key]);
}

bool Connected() {
    return cl_link.state == ca_connected;
}

// Without a connection the console cannot close into a game: the main menu opens instead.
void ToggleConsoleCmd() {
    // A second use closes the console. Any other destination, chat and menus included, switches to
    // it.
    if (key_dest == KeyDest::Console) {
        if (Connected()) {
            key_dest = KeyDest::Game;
            // Drops a half-typed command, so the console opens with an empty line next time.
            Key_ClearEditLine();
        } else if (key_hooks.open_main_menu) {
            key_hooks.open_main_menu();
        }
    } else {
        key_dest = KeyDest::Console;
    }
    if (cl_hooks.hide_loading_plaque) cl_hooks.hide_loading_plaque();
    // Runs on opening and closing alike.
    Con_ClearNotifyTimes();
}

void MessageModeCmd() {
    // Without a connection the command does nothing, and key_dest stays as it was.
    if (!Connected()) return;
    key_dest = KeyDest::Message;
    con.chat_team = false;
}

void MessageMode2Cmd() {
    if (!Connected()) return;
    key_dest = KeyDest::Message;
    con.chat_team = true;
}

// Chat typed in the console: allowed without a connection.
void MessageMode3Cmd() {
    key_dest = KeyDest::ConsoleChat;
    con.chat_team = true;
}

}  // namespace

void Key_Startup() {
    // The tables and the edit lines come before the commands are registered, so nothing can reach
    // them unprepared.
    BuildTables();
    Key_ResetEditLines();
    Cmd_AddCommand("bind", Key_BindCmd);
    Cmd_AddCommand("unbind", Key_UnbindCmd);
    Cmd_AddCommand("unbindall", Key_UnbindAllCmd);
    Cmd_AddCommand("bindlist", Key_BindListCmd);
    Cmd_AddCommand("toggleconsole", ToggleConsoleCmd);
    Cmd_AddCommand("messagemode", MessageModeCmd);
    Cmd_AddCommand("messagemode2", MessageMode2Cmd);
    Cmd_AddCommand("messagemode3", MessageMode3Cmd);
}

// Turns a name from a command into a key number, or -1. A single character stands for its own
// code, so "a" gives 97 and "1" gives 49, and case matters: "A" gives 65. Longer names are looked
// up without regard to case, so "space" gives 32.
int Key_StringToKeynum(const char* text) {
    if (!text || !text[0]) return -1;
    // The cast keeps characters above 127 positive. A negative result could be taken for -1 or
    // index before the tables.
    if (!text[1]) return static_cast<unsigned char>(text[0]);
    for (const key_name& row : kKeyNames)
        if (Com_StrCompareNoCase(text, row.name) == 0) return row.key;
    return -1;
}

// Returns a pointer to static storage that the caller must not free. Printable keys give their own
// character, so 59 gives ";" and not the SEMICOLON of the table.
const char* Key_NumberToName(int key) {
    if (key == -1) return kKeyNotFound;
    if (key >= kFirstPrintable && key <= kLastPrintable) {
        // Writes the character again, so the name is right even before BuildTables has run. The
        // second byte is already 0.
        keys.single_names[key][0] = static_cast<char>(key);
        return keys.single_names[key];
    }
    for (const key_name& row : kKeyNames)
        if (row.key == key) return row.name;
    return kUnknownKey;
}

// Replaces the key's binding with its own copy of the text, which must not be null. Keys out of
// range are ignored.
void Key_Bind(int key, const char* text) {
    if (!ValidKey(key)) return;
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    // Freed after the copy is made, so text may point at the very binding being replaced.
    delete[] key_bind_table[key];
    key_bind_table[key] = copy;
}

// Appends to out and does not clear it. A key bound to "+forward" gives a line such as bind w
// "+forward".
void Key_SaveBindings(std::string& out) {
    for (int key = 0; key < kNumKeys; ++key) {
        const char* binding = key_bind_table[key];
        // Unbound keys leave no line in the saved text, whether they hold null or an empty string.
        if (!binding || !binding[0]) continue;
        std::string name;
        if (!SavedKeyName(key, name)) continue;
        out += "bind " + name + " \"";
        // A double quote would end the command early and shift every quote after it.
        for (const char* c = binding; *c; ++c)
            if (*c != '"') out += *c;
        out += "\"\n";
    }
}

void Key_ResetStates() {
    for (int key = 0; key < kNumKeys; ++key) {
        keys.down[key] = false;
        // With the count at 0, the next press of a key counts as fresh even if its release was not
        // seen.
        keys.repeats[key] = 0;
    }
}

int Key_LastPressed() {
    return keys.last_key;
}

bool Key_IsDown(int key) {
    // The range test comes first and guards the array, so an invalid number simply reads as not
    // down.
    return ValidKey(key) && keys.down[key];
}

const char* Key_ChatText() {
    return keys.chat;
}

void Key_ClearChat() {
    // The terminator and the length must change together, because Key_Message appends at
    // chat_length.
    keys.chat[0] = 0;
    keys.chat_length = 0;
}

void Key_HandleEvent(int key, bool down) {
    if (!ValidKey(key)) return;
    // Recorded before the events are filtered, so Key_IsDown and Key_LastPressed are right even
    // for a swallowed key.
    keys.down[key] = down;
    if (!down) keys.repeats[key] = 0;
    keys.last_key = key;
    if (++key_count <= 0) return;  // the binding menu is capturing this key

    if (down) {
        ++keys.repeats[key];
        // Repeats end here, so a held letter is typed once. Backspace and Pause are let through,
        // and holding Backspace keeps deleting.
        if (keys.repeats[key] > 1 && key != Key::Backspace && key != Key::Pause) return;
        if (key >= kFirstUnboundNotice && !key_bind_table[key])
            Con_DevWrite("%s is unbound, hit F4 to set.\n", Key_NumberToName(key));
    }

    // Follows both press and release, ahead of the routing below, so the next key is translated
    // with the right state.
    if (key == Key::Shift) keys.shift_down = down;

    // Handled before the bindings, so whatever is bound to escape does not run. Its release is
    // dropped.
    if (key == Key::Escape) {
        if (down) EscapePressed();
        return;
    }

    if (!down) {
        // Does not look at key_dest. A button pressed in the game is still let go when its key
        // comes up in the console or a menu.
        ReleaseBinding(key);
        // The shifted character may have a "+" binding of its own: releasing 2 also releases what
        // is bound to @.
        if (keys.shifted[key] != key) ReleaseBinding(keys.shifted[key]);
        return;
    }

    const bool demo = core_hooks.demo_playback && core_hooks.demo_playback();
    // During a demo the typing keys open the main menu. Keys outside console_key, such as F1 or
    // the backquote, still run their bindings.
    if (demo && key_dest == KeyDest::Game && keys.console_key[key]) {
        ToggleMainMenu();
        return;
    }

    KeyPressed(key);
}
