// The machine's start-up and its console commands over the edicts.
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "server/vm/edict.h"
#include "server/vm/edict_text.h"
#include "server/vm/interpreter.h"

#include <cstdlib>

namespace {

cvar_rec nomonsters("nomonsters", "0");
cvar_rec gamecfg("gamecfg", "0");
cvar_rec scratch1("scratch1", "0");
cvar_rec scratch2("scratch2", "0");
cvar_rec scratch3("scratch3", "0");
cvar_rec scratch4("scratch4", "0");
cvar_rec savedgamecfg("savedgamecfg", "0", CVAR_ARCHIVE);
cvar_rec saved1("saved1", "0", CVAR_ARCHIVE);
cvar_rec saved2("saved2", "0", CVAR_ARCHIVE);
cvar_rec saved3("saved3", "0", CVAR_ARCHIVE);
cvar_rec saved4("saved4", "0", CVAR_ARCHIVE);

cvar_rec* const vm_variables[] = {&nomonsters,   &gamecfg, &scratch1, &scratch2, &scratch3, &scratch4,
                                  &savedgamecfg, &saved1,  &saved2,   &saved3,   &saved4};

void EdictCmd() {
    const int n = std::atoi(Cmd_ArgAt(1));
    if (n < 0 || n >= pr_edicts.count) {
        Con_Write("Bad edict number\n");
        return;
    }
    ED_Dump(EDICT_NUM(n));
}

void EdictsCmd() {
    ED_DumpAll();
}

void EdictCountCmd() {
    const edict_counts counts = ED_CountEdicts();
    Con_Write("num_edicts:%3i\n", counts.all);
    Con_Write("active    :%3i\n", counts.in_use);
    Con_Write("view      :%3i\n", counts.with_model);
    Con_Write("touch     :%3i\n", counts.solid);
    Con_Write("step      :%3i\n", counts.step);
}

// The listing of the busiest functions belongs to a server state that no path reaches, so the
// command is there for scripts that name it and prints nothing.
void ProfileCmd() {}

}  // namespace

void PR_InitVM() {
    PR_ClearProgset(pr_clogic);
    PR_ClearProgset(pr_progs);
    Cmd_AddCommand("edict", EdictCmd);
    Cmd_AddCommand("edicts", EdictsCmd);
    Cmd_AddCommand("edictcount", EdictCountCmd);
    Cmd_AddCommand("profile", ProfileCmd);
    for (cvar_rec* variable : vm_variables) Cvar_RegisterVariable(variable);
}
