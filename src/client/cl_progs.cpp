// The client's game-logic programs: loading them, the console commands that "conproc.dat"
// defines, and the calls the client makes into them.
#include "client/cl_progs.h"

#include "client/cl_main.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/strings.h"
#include "server/server.h"

#include <cstdint>

bool cl_fxprogs_loaded = false;

namespace {

constexpr int kConprocArgs = 6;
constexpr int kConprocArgSize = 200;  // at most 199 characters of an argument
constexpr int kConprocRegisterSlot = 173;

// The arguments of a console procedure, handed to the program as string values; the buffers
// live for the run, so their handles do too.
char conproc_args[kConprocArgs][kConprocArgSize];

// Ends a load or call with "progs.dat" the active program again, also before it is loaded.
void SelectProgsDat() {
    if (PR_SelectProgset(&pr_progs)) return;
    // An empty progset cannot be selected; clearing it while it is the active one points the
    // active program at the zeroed words.
    pr_progset = &pr_progs;
    PR_ClearProgset(pr_progs);
}

// Slot 173 (name): registers a console command of that name handled by the console program.
void PF_RegisterConprocCommand() {
    const char* name = PR_ParmString(0);
    if (cmd_registration_closed) {
        Con_Write("Can't add command %s after start-up\n", name);
        return;
    }
    // A name that is taken is refused (with its message) by Cmd_AddCommand; any other is copied,
    // since the command keeps the pointer for the run.
    if (Cmd_IsCommand(name) || Cvar_TextOf(name)[0] != 0) {
        Cmd_AddCommand(name, CL_ConprocCommand);
        return;
    }
    Cmd_AddCommand(Com_StrDupZone(name), CL_ConprocCommand);
}

// Loads one client program. A damaged file or a program error in "Loaded" costs that program
// only: at start-up nothing else would catch it.
int LoadClientProgram(const char* path, progset_t& set) {
    try {
        const int size = PR_LoadProgset(path, set, kProgsCrcStandard);
        if (size && &set == &pr_conproc) PR_CallNamedFunction("Loaded", &pr_conproc);
        return size;
    } catch (const HostError& error) {
        Con_Write("%s\n", error.what());
        PR_ClearProgset(set);
        return 0;
    }
}

const builtin_row kClientProgsRows[] = {
    {kConprocRegisterSlot, "registercommand", PF_RegisterConprocCommand},
};

}  // namespace

void CL_LoadClientProgs() {
    PR_RegisterBuiltins(kClientProgsRows);
    const std::uint16_t crc = pr_crc;

    PR_ClearProgset(pr_fx);
    PR_ClearProgset(pr_clhud);
    PR_ClearProgset(pr_conproc);
    cl_fxprogs_loaded = false;
    pr_fx.builtins = &PR_BuiltinTable;
    pr_clhud.builtins = &PR_BuiltinTable;
    pr_conproc.builtins = &PR_BuiltinTable;

    if (cl_fxprog.value != 0) {
        if (const int size = LoadClientProgram("fx.dat", pr_fx)) {
            cl_fxprogs_loaded = true;
            pr_fx.edict_size = size;
        }
        if (const int size = LoadClientProgram("clhud.dat", pr_clhud)) pr_clhud.edict_size = size;
        LoadClientProgram("conproc.dat", pr_conproc);
    }

    // The server's program keeps its selection and the CRC that the server information prints.
    pr_crc = crc;
    SelectProgsDat();
}

void CL_ConprocCommand() {
    if (!pr_conproc.header) return;
    PR_SelectProgset(&pr_conproc);
    const int count = Cmd_ArgCount() - 1 < kConprocArgs ? Cmd_ArgCount() - 1 : kConprocArgs;
    for (int i = 0; i < count; ++i) {
        Com_StrCopyTo(conproc_args[i], Cmd_ArgAt(i + 1));
        pr_globals[PR_ParmWord(i)].i = PR_SetPermanentString(conproc_args[i]);
    }
    PR_CallNamedFunction(Cmd_ArgAt(0), &pr_conproc);
    SelectProgsDat();
}

int CL_HudFunction(const char* name) {
    if (!pr_clhud.header) return 0;
    const progs_function_t* record = PR_FindNamedFunction(name, &pr_clhud);
    SelectProgsDat();
    return record ? static_cast<int>(record - pr_clhud.functions) : 0;
}

void CL_CallHudFunction(int function, float argument) {
    if (!pr_clhud.header || function <= 0 || function >= pr_clhud.numfunctions) return;
    PR_CallFunctionWithFloat(&pr_clhud.functions[function], &pr_clhud, argument);
    SelectProgsDat();
}

void CL_CallConsoleProgram(const char* name) {
    if (!pr_conproc.header) return;
    PR_CallNamedFunction(name, &pr_conproc);
    SelectProgsDat();
}
