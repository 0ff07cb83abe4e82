// The command buffer, console commands, aliases and the line executor. Everything the user,
// the scripts, the menus, key bindings and the server ask for passes through here as text.
#pragma once

inline constexpr int kCbufSize = 32768;
inline constexpr int kMaxArgTokens = 80;
inline constexpr int kMaxAliasName = 32;
inline constexpr int kCmdLineBuffer = 1024;  // one line of the buffer; longer lines are cut
// Lines that one Cbuf_Run executes at most, so that an alias that runs itself cannot hang a
// frame: the rest waits for the next run.
inline constexpr int kCbufLinesPerRun = 10000;
inline constexpr int kMatchTextSize = 2048;  // the printed completion list is cut to this

using xcommand_t = void (*)();

// Where the current command came from.
enum class CmdSource : int { Client = 0, Command = 1 };

// Creates the empty buffer (on the hunk) with no "wait" pending.
void Cbuf_Setup();
// Appends text; "Cbuf_AddText: overflow\n" and dropped when it does not fit.
void Cbuf_AddText(const char* text);
// Inserts text before the pending text; dropped with the same message when both do not fit.
void Cbuf_PrependText(const char* text);
// Runs pending lines until the buffer is empty, a "wait" ends the run or kCbufLinesPerRun
// lines ran. A pending "wait" count lets each later run execute one line and count down.
void Cbuf_Run();
int Cbuf_PendingBytes();  // for tests

// Registers "cmdlist", "exec", "alias", "wait" and the other commands of the buffer.
void Cmd_Setup();
// Registers a command (fatal after start-up). A null handler forwards the line to the server.
void Cmd_AddCommand(const char* name, xcommand_t handler);
int Cmd_IsCommand(const char* name);
void Cmd_Tokenize(const char* line);
int Cmd_ArgCount();
const char* Cmd_ArgAt(int index);  // the empty string when out of range
const char* Cmd_ArgsText();        // raw text after the command name, or ""
// Tokenizes and dispatches one line: command (any case), alias (any case), variable (exact).
void Cmd_RunLine(const char* line, CmdSource source);
CmdSource Cmd_Source();
// Appends the current command to the client's reliable message as a string command.
void Cmd_SendToServer();

// Completion for the console line: first match, count, and a printed list.
const char* Cmd_MatchCommand(const char* prefix);
int Cmd_CountMatches(const char* prefix);
void Cmd_PrintMatches(const char* prefix);
// Prints names in 20-character cells, filling each line to the screen's width, then "\n\n"
// (the layout of both completion lists).
void Cmd_PrintColumns(const char* const* names, int count);
// Whether an alias of exactly this name (case counts) exists.
bool Cmd_AliasExists(const char* name);
const char* Cmd_MatchAlias(const char* prefix);
int Cmd_CountAliasMatches(const char* prefix);
void Cmd_PrintAliasMatches(const char* prefix);

char* Com_StrDupZone(const char* text);  // a zone copy; free it with Z_Free

// Closes registration (after start-up Cmd_AddCommand is fatal).
extern bool cmd_registration_closed;
