// The program argument list, the game flags, and common start-up.
#pragma once

inline constexpr int kMaxArgs = 50;        // arguments kept from the command line, argument 0 included
inline constexpr int kSafeArgCount = 7;    // switches that "-safe" adds
inline constexpr int kCmdLineSize = 1024;  // the "cmdline" text

extern int com_argc;
extern const char** com_argv;  // com_argv[com_argc] is always " ", so a value after a last switch reads 0
extern char com_cmdline[kCmdLineSize];

// Game flags: the standard game, or one of the two add-on packs ("-skarn", "-tavrenic").
extern int com_standard_game;
extern int com_addon1;
extern int com_addon2;

// Keeps the arguments (at most 50), expands "-safe", builds the "cmdline" text, sets the game flags.
void Com_SetupArgs(int argc, const char** argv);
// First index 1..argc-1 whose argument equals `text` exactly, else 0.
int Com_FindArg(const char* text);
// The argument after switch `text`, or null when the switch is absent or last.
const char* Com_ArgValue(const char* text);

// Chooses the byte-order functions, registers `cmdline` and "path", builds the search path.
void Com_Setup(const char* basedir);
