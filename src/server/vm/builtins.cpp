// The builtin table and its registration.
#include "server/vm/builtins.h"

#include "os/error.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"

namespace {

constexpr const char* kMissingName = "";

// Being constexpr, it fills the table before dynamic initialisers run, so rows registered during
// start-up are not overwritten.
constexpr builtin_table_t EmptyTable() {
    builtin_table_t table{};
    for (int slot = 0; slot < kBuiltinCount; ++slot) {
        table.functions[slot] = PF_MissingBuiltin;
        table.names[slot] = kMissingName;
    }
    return table;
}

}  // namespace

builtin_table_t PR_BuiltinTable = EmptyTable();

void PF_MissingBuiltin() {
    PR_ProgramError("unimplemented builtin");
}

void PR_RegisterBuiltins(const builtin_row* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const builtin_row& row = rows[i];
        if (row.slot < 0 || row.slot >= kBuiltinCount)
            Sys_Fatal("PR_RegisterBuiltins: slot %d of %s is outside the table", row.slot, row.name);
        builtin_t& function = PR_BuiltinTable.functions[row.slot];
        // Registering the same function in a slot again is allowed; only a different one clashes.
        if (function != PF_MissingBuiltin && function != row.function)
            Sys_Fatal("PR_RegisterBuiltins: slot %d is taken by %s", row.slot,
                      PR_BuiltinTable.names[row.slot]);
        // A row without a function leaves the slot raising the program error instead of calling
        // null.
        function = row.function ? row.function : PF_MissingBuiltin;
        PR_BuiltinTable.names[row.slot] = row.name ? row.name : kMissingName;
    }
}

// A slot outside the table is ignored here, unlike in registration.
void PR_UnregisterBuiltin(int slot) {
    if (slot < 0 || slot >= kBuiltinCount) return;
    PR_BuiltinTable.functions[slot] = PF_MissingBuiltin;
    PR_BuiltinTable.names[slot] = kMissingName;
}

edict* PR_ParmEntity(int i) {
    // Programs hold an entity as a byte offset into the edict array, not as its number;
    // PROG_TO_EDICT checks the offset before use.
    return PROG_TO_EDICT(PR_ParmInt(i));
}

void PR_ReturnEntity(const edict* ed) {
    PR_ReturnInt(EDICT_TO_PROG(ed));
}
