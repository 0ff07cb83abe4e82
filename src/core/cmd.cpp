// The command buffer, the command and alias lists and the line executor.
#include "core/cmd.h"

#include "core/args.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/reader.h"
#include "core/strings.h"
#include "core/token.h"
#include "os/error.h"
#include "os/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Once this is true, Cmd_AddCommand ends the program instead of adding a command.
bool cmd_registration_closed = false;

namespace {

// The client message code that carries a console line to the server.
constexpr int kStringCommandCode = 4;
constexpr int kMatchCellWidth = 20;
constexpr int kDefaultScreenWidth = 640;
constexpr int kCharWidth = 8;
constexpr int kPrintTxtChunk = 256;
constexpr int kTabStop = 8;
constexpr int kPrintTxtNameSize = 256;

struct command_entry {
    command_entry* next;
    const char* name;  // the registering caller's text, not copied
    xcommand_t handler;
};

// Entry and value are separate zone blocks, and FreeAlias releases both. The value ends with a
// line feed, ready to go into the command buffer.
struct alias_entry {
    alias_entry* next;
    char name[kMaxAliasName];
    char* value;
};

// There is one current command. Running another line replaces its tokens, argument text and
// source, so a handler must not rely on them after it runs a line itself.
struct cmd_state {
    // Pending text without a terminator; cursize marks its end.
    sizebuf text;
    // Set by "wait" and counted down in Cbuf_Run, which stops after the current line while it is
    // set.
    bool wait = false;
    int wait_count = 0;
    command_entry* commands = nullptr;
    alias_entry* aliases = nullptr;

    // The current command. The tokens are zone copies; the raw argument text points into a
    // copy of the line, so both stay valid until the next line is tokenized.
    int argc = 0;
    char* argv[kMaxArgTokens] = {};
    const char* args = nullptr;
    std::string line;
    CmdSource source = CmdSource::Command;
};

cmd_state cmd;

// Zero and the line feed count as blank too, so loops that skip blanks must test for the end of
// the text, and for a line feed where it matters, before calling this.
bool IsBlank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 32 || byte >= 128;
}

// Holds the screen's disabled-for-loading flag set while a long list prints.
class ScreenHold {
public:
    // Saves the old value rather than assuming false, so a list printed while the flag was already
    // set leaves it set.
    ScreenHold() : saved_(scr_disabled_for_loading) { scr_disabled_for_loading = true; }
    ~ScreenHold() { scr_disabled_for_loading = saved_; }
    ScreenHold(const ScreenHold&) = delete;
    ScreenHold& operator=(const ScreenHold&) = delete;

private:
    bool saved_;
};

bool HasPrefix(const char* name, const char* prefix, int length) {
    return Com_StrCompareN(prefix, name, length) == 0;
}

void FreeAlias(alias_entry* alias) {
    Z_Free(alias->value);
    Z_Free(alias);
}

// The file's text from a loaded block, ending with a line feed so that its last line cannot
// run into the text that follows it in the buffer.
std::string ScriptText(const std::uint8_t* data, const char* name) {
    // A negative load size is treated as an empty file; cast to size_t unchanged it would become a
    // huge length.
    Reader file(data, static_cast<std::size_t>(std::max(com_loadsize, 0)), name);
    std::string text = file.text(file.size());
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

void Cmd_ListCmd() {
    ScreenHold hold;
    const char* prefix = Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : nullptr;
    const int length = prefix ? Com_StrLen(prefix) : 0;
    int count = 0;
    for (const command_entry* entry = cmd.commands; entry; entry = entry->next) {
        if (prefix && !HasPrefix(entry->name, prefix, length)) continue;
        Con_Write("   %s\n", entry->name);
        ++count;
    }
    Con_Write("%i commands", count);
    if (prefix) Con_Write(" beginning with \"%s\"", prefix);
    Con_Write("\n");
}

void Cmd_UnaliasCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("unalias <name> : delete alias\n");
        return;
    }
    const char* name = Cmd_ArgAt(1);
    // Walks the links rather than the entries, so removing the first alias needs no special case.
    for (alias_entry** link = &cmd.aliases; *link; link = &(*link)->next) {
        if (Com_StrCompare((*link)->name, name) != 0) continue;
        alias_entry* gone = *link;
        *link = gone->next;
        FreeAlias(gone);
        return;
    }
}

void Cmd_UnaliasAllCmd() {
    while (alias_entry* alias = cmd.aliases) {
        // The list moves on before the entry is freed, since its next pointer is gone afterwards.
        cmd.aliases = alias->next;
        FreeAlias(alias);
    }
}

// Arguments "+map start -nosound +skill 2" become the lines "map start " and "skill 2"; the
// "-nosound" part is passed over.
void Cmd_StuffCmds() {
    if (Cmd_ArgCount() != 1) {
        Con_Write("stuffcmds : execute command line parameters\n");
        return;
    }
    std::string joined;
    for (int i = 1; i < com_argc; ++i) {
        if (i > 1) joined += ' ';
        joined += com_argv[i];
    }
    // Each "+" starts a command that runs to the next switch of either kind.
    std::string lines;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] != '+') continue;
        std::size_t end = i + 1;
        while (end < joined.size() && joined[end] != '+' && joined[end] != '-') ++end;
        lines.append(joined, i + 1, end - i - 1);
        lines += '\n';
        // Steps back one so that the loop's increment lands on the character that ended the
        // command, which may be the next "+".
        i = end - 1;
    }
    if (!lines.empty()) Cbuf_PrependText(lines.c_str());
}

void Cmd_ExecCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("exec <filename> : execute a script file\n");
        Con_Write("%d ,exec <%s>\n", Cmd_ArgCount(), Cmd_ArgAt(1));
        return;
    }
    std::string text;
    {
        // The text is copied into a string before this scope ends, so nothing below depends on the
        // loaded block.
        const HunkMark mark;
        std::string name = Cmd_ArgAt(1);
        std::uint8_t* data = Com_LoadToHunk(name.c_str());
        // The extension is tried only for a name without a dot, and only after the plain name
        // fails.
        if (!data && name.find('.') == std::string::npos) {
            name += ".cfg";
            data = Com_LoadToHunk(name.c_str());
        }
        if (!data) {
            Con_Write("couldn't exec %s\n", name.c_str());
            return;
        }
        text = ScriptText(data, name.c_str());
    }
    // Goes to the front of the buffer, so the script runs before the lines that were waiting
    // behind "exec".
    Cbuf_PrependText(text.c_str());
}

void Cmd_MenuCmd() {
    const char* menu = Cmd_ArgAt(1);
    const std::string names[] = {
        Com_Format("%s.menu.txt", menu),
        Com_Format("%s/%s.menu.txt", com_gamedir, menu),
        Com_Format("%s/menu/%s.menu.txt", com_gamedir, menu),
    };
    std::string text;
    {
        const HunkMark mark;
        std::uint8_t* data = nullptr;
        const std::string* tried = nullptr;
        // The first name that loads wins. After a failure, tried points to the last name, which is
        // the one reported.
        for (const std::string& name : names) {
            tried = &name;
            data = Com_LoadToHunk(name.c_str());
            if (data) break;
        }
        if (!data) {
            Con_Write("no.. %s file\n", tried->c_str());
            if (developer.value != 0) Con_Write("couldn't exec %s\n", tried->c_str());
            return;
        }
        text = ScriptText(data, tried->c_str());
    }
    // Set only once a file has loaded, so a missing menu leaves the mode alone.
    Cvar_Set("menu_mode", "1");
    Cbuf_PrependText(text.c_str());
}

// A word of a line, expanded with the client's macros when "cl_parsesay" asks for it.
const char* EchoWord(const char* word) {
    if (core_hooks.expand_macros && Cvar_NumberOf("cl_parsesay") != 0) return core_hooks.expand_macros(word);
    return word;
}

void Cmd_EchoCmd() {
    std::string text;
    for (int i = 1; i < Cmd_ArgCount(); ++i) {
        text += EchoWord(Cmd_ArgAt(i));
        text += ' ';
    }
    text += '\n';
    Con_WriteText(text.c_str());
}

void Cmd_AliasCmd() {
    if (Cmd_ArgCount() == 1) {
        Con_Write("Current alias commands:\n");
        for (const alias_entry* alias = cmd.aliases; alias; alias = alias->next)
            Con_Write("%s : %s\n", alias->name, alias->value);
        return;
    }
    const char* name = Cmd_ArgAt(1);
    // The limit includes the terminator, so the longest name has kMaxAliasName - 1 characters.
    if (Com_StrLen(name) >= kMaxAliasName) {
        Con_Write("Alias name is too long\n");
        return;
    }
    // The value is cut to one buffer line and always ends with its line feed.
    std::string value;
    // Words are joined with a blank after each: "alias go exec a" stores "exec a " plus the line
    // feed.
    for (int i = 2; i < Cmd_ArgCount(); ++i) {
        value += Cmd_ArgAt(i);
        value += ' ';
    }
    // Two characters are held back, for the line feed and the terminator.
    if (value.size() > static_cast<std::size_t>(kCmdLineBuffer - 2)) value.resize(kCmdLineBuffer - 2);
    value += '\n';

    alias_entry* alias = cmd.aliases;
    while (alias && Com_StrCompare(alias->name, name) != 0) alias = alias->next;
    // A known alias gets a new value but keeps its entry and its place in the list; a new one goes
    // to the front.
    if (alias) {
        Z_Free(alias->value);
    } else {
        alias = static_cast<alias_entry*>(Z_Malloc(sizeof(alias_entry)));
        Com_StrCopyTo(alias->name, name);
        alias->next = cmd.aliases;
        cmd.aliases = alias;
    }
    alias->value = Com_StrDupZone(value.c_str());
}

void Cmd_WaitCmd() {
    // Only records the request; Cbuf_Run acts on it when this handler returns.
    cmd.wait = true;
    // A count below 1 still waits once, so the flag is always cleared again.
    cmd.wait_count = Cmd_ArgCount() > 1 ? std::max(1, std::atoi(Cmd_ArgAt(1))) : 1;
}

void Cmd_PrintTxtCmd() {
    // Lines that arrive with another source are ignored without a message, so files are printed
    // only for commands run locally.
    if (Cmd_Source() != CmdSource::Command) return;
    if (Cmd_ArgCount() != 2) {
        Con_Write("printtxt <txtfile> : prints a text file\n");
        return;
    }
    char name[kPrintTxtNameSize];
    Com_StrCopyTo(name, Cmd_ArgAt(1));
    Com_EnsureExtension(name, ".txt", sizeof(name));
    const std::string path = FS_GamePath(name);
    if (path.empty()) return;  // refused, and already reported
    const FileHandle file = Sys_OpenStream(path.c_str(), "r");
    if (!file) {
        Con_Write("ERROR: couldn't open %s\n", name);
        return;
    }
    Con_Write("\n");
    char chunk[kPrintTxtChunk];
    // Kept outside the loop because a long line arrives in several chunks and its tab stops must
    // carry on across them.
    int column = 0;
    while (std::fgets(chunk, sizeof(chunk), file.get())) {
        std::string out;
        for (const char* c = chunk; *c; ++c) {
            if (*c == '\t') {
                // Writes at least one space, then fills to the next multiple of 8: a tab at column
                // 3 gives 5 spaces, one at column 8 gives 8.
                do {
                    out += ' ';
                    ++column;
                } while (column % kTabStop != 0);
                continue;
            }
            out += *c;
            column = *c == '\n' ? 0 : column + 1;
        }
        Con_WriteText(out.c_str());
    }
    Con_Write("\n\n");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The command buffer

void Cbuf_Setup() {
    cmd.text = sizebuf{};
    SZ_Create(cmd.text, kCbufSize);
    cmd.wait = false;
    cmd.wait_count = 0;
}

void Cbuf_AddText(const char* text) {
    const int length = Com_StrLen(text);
    // Text that does not fit is dropped whole, so no half command is left in the buffer. The
    // comparison keeps at least one byte free.
    if (cmd.text.cursize + length >= cmd.text.maxsize) {
        Con_Write("Cbuf_AddText: overflow\n");
        return;
    }
    SZ_Append(cmd.text, text, length);
}

// Puts text ahead of what is pending and adds no separator; the text must end with a line feed, or
// its last line joins the first pending one.
void Cbuf_PrependText(const char* text) {
    const std::string copy = text;  // the text may come from the buffer itself
    const int length = static_cast<int>(copy.size());
    const int pending = cmd.text.cursize;
    if (pending + length >= cmd.text.maxsize) {
        Con_Write("Cbuf_AddText: overflow\n");
        return;
    }
    // Old text moves up before the new text is written over its place. The ranges can overlap,
    // which memmove allows.
    std::memmove(cmd.text.data + length, cmd.text.data, static_cast<std::size_t>(pending));
    std::memcpy(cmd.text.data, copy.data(), static_cast<std::size_t>(length));
    cmd.text.cursize = pending + length;
}

int Cbuf_PendingBytes() {
    return cmd.text.cursize;
}

// Runs pending lines until the buffer is empty, a "wait" takes effect or the line limit is
// reached. The limit lets the call return even when an alias keeps calling itself.
void Cbuf_Run() {
    for (int ran = 0; cmd.text.cursize > 0 && ran < kCbufLinesPerRun; ++ran) {
        char* text = reinterpret_cast<char*>(cmd.text.data);
        const int size = cmd.text.cursize;

        // A separator counts only outside quotes; once one kind of quote appeared in the
        // line, the other kind is plain text.
        int doubles = 0;
        int singles = 0;
        int end = 0;
        for (; end < size; ++end) {
            const char c = text[end];
            // In 'say "a;b"; echo c' the first semicolon falls inside quotes, with doubles at 1,
            // and is kept; the second comes when doubles is 2 and ends the command.
            if (c == '"' && singles == 0) ++doubles;
            if (c == '\'' && doubles == 0) ++singles;
            const bool outside = doubles % 2 == 0 && singles % 2 == 0;
            if (c == ';' && outside) break;
            if (c == '\n') {
                if (outside) break;
                // A line feed inside open quotes becomes a space, so the quoted text continues
                // with the next line.
                text[end] = ' ';
            }
        }

        char line[kCmdLineBuffer];
        const int kept = std::min(end, kCmdLineBuffer - 1);  // the rest of a long line is dropped
        std::memcpy(line, text, static_cast<std::size_t>(kept));
        line[kept] = 0;

        // Takes the separator along with the line; text that ends without one is taken to its end.
        const int consumed = end < size ? end + 1 : size;
        // The line leaves the buffer before it runs, because commands such as "exec" and aliases
        // insert text at the front.
        cmd.text.cursize = size - consumed;
        std::memmove(text, text + consumed, static_cast<std::size_t>(cmd.text.cursize));

        Cmd_RunLine(line, CmdSource::Command);

        if (cmd.wait) {
            // A plain "wait" starts at 1, drops to 0 here and clears the flag; the rest of the
            // buffer is left for the next call.
            if (--cmd.wait_count <= 0) cmd.wait = false;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void Cmd_Setup() {
    Cmd_AddCommand("cmdlist", Cmd_ListCmd);
    Cmd_AddCommand("unalias", Cmd_UnaliasCmd);
    Cmd_AddCommand("unaliasall", Cmd_UnaliasAllCmd);
    Cmd_AddCommand("stuffcmds", Cmd_StuffCmds);
    Cmd_AddCommand("exec", Cmd_ExecCmd);
    Cmd_AddCommand("menu", Cmd_MenuCmd);
    Cmd_AddCommand("echo", Cmd_EchoCmd);
    Cmd_AddCommand("alias", Cmd_AliasCmd);
    Cmd_AddCommand("cmd", Cmd_SendToServer);
    Cmd_AddCommand("wait", Cmd_WaitCmd);
    Cmd_AddCommand("printtxt", Cmd_PrintTxtCmd);
}

// Refuses a name already used by a command, or by a variable with text, and keeps the first owner.
// New entries go to the front, so lists and completion meet the latest registration first.
void Cmd_AddCommand(const char* name, xcommand_t handler) {
    if (cmd_registration_closed) Sys_Fatal("Cmd_AddCommand after host_initialized");
    if (Cvar_TextOf(name)[0] != 0) {
        Con_Write("Cmd_AddCommand: %s already defined as a var\n", name);
        return;
    }
    if (Cmd_IsCommand(name)) {
        Con_Write("Cmd_AddCommand: %s already defined\n", name);
        return;
    }
    command_entry* entry = Hunk_AllocArray<command_entry>(1, "command");
    // Only the pointer is stored, so the name must stay valid as long as the command exists; a
    // string literal does.
    entry->name = name;
    entry->handler = handler;
    entry->next = cmd.commands;
    cmd.commands = entry;
}

int Cmd_IsCommand(const char* name) {
    for (const command_entry* entry = cmd.commands; entry; entry = entry->next)
        if (Com_StrCompare(entry->name, name) == 0) return 1;
    return 0;
}

// Replaces the current command with the words of a line. Tokens are fresh zone copies, while
// cmd.args points into cmd.line and keeps the original quotes and spacing.
void Cmd_Tokenize(const char* line) {
    for (int i = 0; i < cmd.argc; ++i) Z_Free(cmd.argv[i]);
    cmd.argc = 0;
    cmd.args = nullptr;
    std::string copy = line ? line : "";  // the line may be the previous raw argument text
    cmd.line.swap(copy);

    // A line feed inside a single-quoted section does not end the command.
    bool in_double = false;
    bool in_single = false;
    const char* text = cmd.line.c_str();
    for (;;) {
        while (*text && *text != '\n' && IsBlank(*text)) ++text;
        if (*text == 0) break;
        if (*text == '\n' && !in_single) break;
        // Set when the second word is reached: 'say  hi "x y"' gives the raw text 'hi "x y"',
        // without the blanks after the name.
        if (cmd.argc == 1) cmd.args = text;

        // Looks ahead to the first character of the next word. A quote there switches the matching
        // state, unless the other kind is open, and in_single decides whether a line feed ends the
        // line.
        const char* start = text;
        while (*start && IsBlank(*start)) ++start;
        if (*start == '"') {
            if (in_double)
                in_double = false;
            else if (!in_single)
                in_double = true;
        } else if (*start == '\'') {
            if (in_single)
                in_single = false;
            else if (!in_double)
                in_single = true;
        }

        const char* rest = Com_NextToken(text);
        if (!rest) break;
        // Words past the limit are not stored as tokens, but the raw argument text still contains
        // them.
        if (cmd.argc < kMaxArgTokens) cmd.argv[cmd.argc++] = Com_StrDupZone(com_token);
        text = rest;
    }
}

int Cmd_ArgCount() {
    return cmd.argc;
}

const char* Cmd_ArgAt(int index) {
    // An index out of range returns a constant text rather than null, so handlers can read
    // optional arguments without a check.
    if (index < 0 || index >= cmd.argc) return "";
    return cmd.argv[index];
}

const char* Cmd_ArgsText() {
    return cmd.args ? cmd.args : "";
}

CmdSource Cmd_Source() {
    return cmd.source;
}

// Looks a name up among commands, then aliases, then variables, so a command hides an alias of the
// same name. Names are compared without regard to case in the first two lists.
void Cmd_RunLine(const char* line, CmdSource source) {
    cmd.source = source;
    Cmd_Tokenize(line);
    if (cmd.argc == 0) return;
    const char* name = cmd.argv[0];

    for (const command_entry* entry = cmd.commands; entry; entry = entry->next) {
        if (Com_StrCompareNoCase(name, entry->name) != 0) continue;
        // A command registered with a null handler is one that the server carries out.
        if (entry->handler)
            entry->handler();
        else
            Cmd_SendToServer();
        return;
    }
    for (const alias_entry* alias = cmd.aliases; alias; alias = alias->next) {
        if (Com_StrCompareNoCase(name, alias->name) != 0) continue;
        // The alias does not run here. Its text waits at the front of the buffer until Cbuf_Run
        // reaches it, and then runs with source Command, whatever the source of this line.
        Cbuf_PrependText(alias->value);
        return;
    }
    if (cvar_rec* variable = Cvar_Lookup(name)) {
        // A name alone prints the value; otherwise the second word is the new value and further
        // words are ignored.
        if (cmd.argc == 1)
            Con_Write("\"%s\" is \"%s\"\n", variable->name, variable->string);
        else
            Cvar_Set(variable->name, cmd.argv[1]);
        return;
    }
    // Scripts call an "OnConnect" alias that a user may or may not have defined.
    if (Com_StrCompare(name, "OnConnect") == 0) {
        if (developer.value != 0) Con_Write("%s alias not set\n", name);
        return;
    }
    Con_Write("Unknown command \"%s\"\n", name);
}

void Cmd_SendToServer() {
    const char* name = Cmd_ArgAt(0);
    // The client's functions are reached through hooks that may be unset; without a connection
    // test the command counts as not connected.
    if (!core_hooks.client_connected || !core_hooks.client_connected()) {
        Con_Write("Can't \"%s\", not connected\n", name);
        return;
    }
    if (developer.value != 0) Con_Write("Sending cmd '%s' to server...\n", name);
    // During demo playback the command is dropped here, before a message buffer is requested.
    if (core_hooks.demo_playback && core_hooks.demo_playback()) return;
    sizebuf* message = core_hooks.client_message ? core_hooks.client_message() : nullptr;
    if (!message) return;

    // The server knows no command "cmd": its words are the line that the server receives.
    std::string line;
    if (Com_StrCompareNoCase(name, "cmd") == 0) {
        // "cmd" alone has nothing to send; "cmd kick bob" sends "kick bob".
        if (Cmd_ArgCount() <= 1) return;
        line = Cmd_ArgsText();
    } else {
        line = name;
        if (Cmd_ArgCount() > 1) {
            line += ' ';
            if (Com_StrCompareNoCase(name, "say") != 0 && Com_StrCompareNoCase(name, "say_team") != 0) {
                line += Cmd_ArgsText();
            } else {
                const char* said =
                    core_hooks.expand_macros ? core_hooks.expand_macros(Cmd_ArgsText()) : Cmd_ArgsText();
                const auto first = static_cast<unsigned char>(said[0]);
                // Cmd_Tokenize treats such bytes as blanks and would skip them at the start of a
                // word; quotes make them part of the text.
                const bool quote = first != 0 && (first < 32 || first >= 128);
                line += quote ? "\"" + std::string(said) + "\"" : std::string(said);
            }
        }
    }
    // The code, the line and its terminator must fit: a full message is fatal, and a typed
    // line must not end the program.
    if (!message->allowoverflow && message->cursize + static_cast<long>(line.size()) + 2 > message->maxsize) {
        Con_Write("\"%s\" is too long to send to the server\n", name);
        return;
    }
    MSG_PutByte(*message, kStringCommandCode);
    SZ_AppendText(*message, line.c_str());
}

// ---------------------------------------------------------------------------------------------
// Completion

const char* Cmd_MatchCommand(const char* prefix) {
    // An empty prefix matches nothing here, which keeps completion of an empty line from picking
    // an arbitrary command.
    const int length = Com_StrLen(prefix);
    if (length == 0) return nullptr;
    for (const command_entry* entry = cmd.commands; entry; entry = entry->next)
        if (HasPrefix(entry->name, prefix, length)) return entry->name;
    return nullptr;
}

int Cmd_CountMatches(const char* prefix) {
    const int length = Com_StrLen(prefix);
    if (length == 0) return 0;
    int count = 0;
    for (const command_entry* entry = cmd.commands; entry; entry = entry->next)
        if (HasPrefix(entry->name, prefix, length)) ++count;
    return count;
}

void Cmd_PrintMatches(const char* prefix) {
    const int length = Com_StrLen(prefix);
    // Holds pointers to the registered names, which stay valid while the columns are printed.
    std::vector<const char*> names;
    if (length > 0) {
        for (const command_entry* entry = cmd.commands; entry; entry = entry->next)
            if (HasPrefix(entry->name, prefix, length)) names.push_back(entry->name);
    }
    Cmd_PrintColumns(names.data(), static_cast<int>(names.size()));
}

// Lays names out in cells of 20 characters. At 640 pixels a row has 80 columns: short names bring
// the column to 20, 40 and 60, and as 60 is over 53 the row is padded to 77 and the count
// restarts, three names to a row.
void Cmd_PrintColumns(const char* const* names, int count) {
    int pixels = core_hooks.screen_width ? core_hooks.screen_width() : 0;
    // Covers both a missing hook and a screen without a width yet.
    if (pixels == 0) pixels = kDefaultScreenWidth;
    const int width = pixels / kCharWidth;

    std::string text;
    int column = 0;
    for (int i = 0; i < count; ++i) {
        const int start = column;
        text += names[i];
        column += Com_StrLen(names[i]);
        while (column - start < kMatchCellWidth && column < width - 3) {
            text += ' ';
            ++column;
        }
        if (column > width - 27) {
            while (column < width - 3) {
                text += ' ';
                ++column;
            }
            column = 0;
        }
    }
    const std::size_t limit = kMatchTextSize - 3;  // room for the closing "\n\n" and the terminator
    // Cuts the list before the closing line feeds are added, so they survive however many names
    // there are.
    if (text.size() > limit) text.resize(limit);
    text += "\n\n";
    Con_WriteText(text.c_str());
}

bool Cmd_AliasExists(const char* name) {
    for (const alias_entry* alias = cmd.aliases; alias; alias = alias->next)
        if (Com_StrCompare(alias->name, name) == 0) return true;
    return false;
}

// Returns the entry's own text, not a copy; it is gone once the alias is deleted.
const char* Cmd_MatchAlias(const char* prefix) {
    const int length = Com_StrLen(prefix);
    if (length == 0) return nullptr;
    for (const alias_entry* alias = cmd.aliases; alias; alias = alias->next)
        if (HasPrefix(alias->name, prefix, length)) return alias->name;
    return nullptr;
}

int Cmd_CountAliasMatches(const char* prefix) {
    const int length = Com_StrLen(prefix);
    if (length == 0) return 0;
    int count = 0;
    for (const alias_entry* alias = cmd.aliases; alias; alias = alias->next)
        if (HasPrefix(alias->name, prefix, length)) ++count;
    return count;
}

void Cmd_PrintAliasMatches(const char* prefix) {
    const int length = Com_StrLen(prefix);
    // Borrowed pointers into the alias entries; no alias is changed before they are printed.
    std::vector<const char*> names;
    if (length > 0) {
        for (const alias_entry* alias = cmd.aliases; alias; alias = alias->next)
            if (HasPrefix(alias->name, prefix, length)) names.push_back(alias->name);
    }
    Cmd_PrintColumns(names.data(), static_cast<int>(names.size()));
}

// The caller owns the copy and releases it with Z_Free, as Cmd_Tokenize does with tokens and
// FreeAlias with values. The extra byte carries the terminator.
char* Com_StrDupZone(const char* text) {
    const int length = Com_StrLen(text);
    char* copy = static_cast<char*>(Z_Malloc(length + 1));
    std::memcpy(copy, text, static_cast<std::size_t>(length) + 1);
    return copy;
}
