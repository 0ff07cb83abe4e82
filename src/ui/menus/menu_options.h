// The key-bindings page's view of the key layer: which keys a command is bound to, and the
// page's waiting state. The options and setting pages' open/draw/key entries are declared
// in menu.h. Main thread only.
#pragma once

inline constexpr int kBindRowCount = 28;

// The first two keys (in key-number order) whose binding begins with `command`, compared over
// the command's length, so a longer command counts too; -1 where there is none.
void M_FindKeysForCommand(const char* command, int found[2]);
// For tests: whether the key-bindings page is waiting for the key to bind to its current row.
bool M_KeysPageWaiting();
// For tests: the command of a key-bindings row (0..27); "" outside the table.
const char* M_BindRowCommand(int row);
