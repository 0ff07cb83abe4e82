/*
 * Turns the program's arguments into a bounded list, a single text and the game flags.
 * Com_SetupArgs must run before the lookups, which search com_argv, and before Com_Setup, which
 * copies com_cmdline into the cmdline variable.
 */
#include "core/args.h"

#include "core/byteorder.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"

#include <cstring>

int com_argc = 0;
const char** com_argv = nullptr;
char com_cmdline[kCmdLineSize];

int com_standard_game = 1;
int com_addon1 = 0;
int com_addon2 = 0;

namespace {

// The kept arguments, the "-safe" switches and the blank that follows the last one.
constexpr int kArgSlots = kMaxArgs + kSafeArgCount + 1;

constexpr const char* kSafeArgs[kSafeArgCount] = {"-stdvid", "-nolan",   "-nosound", "-nocdaudio",
                                                  "-nojoy",  "-nomouse", "-dibonly"};
constexpr char kAfterLastArg[] = " ";

const char* arg_list[kArgSlots];

cvar_rec cmdline("cmdline", "0", CVAR_SERVER);

// Joins the arguments with a blank after each and cuts the text at 1023 characters, which leaves
// room for the terminator.
void BuildCommandLine(int argc, const char** argv) {
    constexpr int kLimit = kCmdLineSize - 1;
    int length = 0;
    for (int i = 0; i < argc && length < kLimit; ++i) {
        for (const char* c = argv[i] ? argv[i] : ""; *c && length < kLimit; ++c) com_cmdline[length++] = *c;
        if (length < kLimit) com_cmdline[length++] = ' ';
    }
    com_cmdline[length] = 0;
}

}  // namespace

void Com_SetupArgs(int argc, const char** argv) {
    if (argc > kMaxArgs) argc = kMaxArgs;
    if (argc < 0) argc = 0;
    BuildCommandLine(argc, argv);

    bool safe = false;
    int count = 0;
    for (; count < argc; ++count) {
        arg_list[count] = argv[count] ? argv[count] : "";
        if (std::strcmp(arg_list[count], "-safe") == 0) safe = true;
    }
    // The switches go after the kept arguments. In the fullest case 50 + 7 entries are followed by
    // the closing blank, exactly the 58 slots of arg_list.
    if (safe)
        for (const char* arg : kSafeArgs) arg_list[count++] = arg;
    arg_list[count] = kAfterLastArg;
    com_argc = count;
    com_argv = arg_list;

    com_standard_game = 1;
    com_addon1 = 0;
    com_addon2 = 0;
    // Looked up after "-safe" is expanded and com_argv is set, because Com_FindArg reads that
    // list.
    if (Com_FindArg("-skarn")) {
        com_addon1 = 1;
        com_standard_game = 0;
    }
    if (Com_FindArg("-tavrenic")) {
        com_addon2 = 1;
        com_standard_game = 0;
    }
}

int Com_FindArg(const char* text) {
    if (!text) return 0;
    // Starts at 1 to skip the program name, which leaves 0 free to mean "not found".
    for (int i = 1; i < com_argc; ++i)
        if (com_argv[i] && std::strcmp(text, com_argv[i]) == 0) return i;
    return 0;
}

const char* Com_ArgValue(const char* text) {
    const int index = Com_FindArg(text);
    if (index == 0 || index + 1 >= com_argc) return nullptr;
    return com_argv[index + 1];
}

void Com_Setup(const char* basedir) {
    Byte_Setup();
    Cvar_RegisterVariable(&cmdline);
    Cmd_AddCommand("path", Com_PathCmd);
    Com_StrCopyTo(com_basedir, basedir ? basedir : "");
    Com_SetupFileSystem();
    // The variable has to be registered before its text can be set.
    Cvar_Set("cmdline", com_cmdline);
}
