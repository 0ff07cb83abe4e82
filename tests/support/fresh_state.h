// What one test leaves behind for the next when the whole test binary runs in one process:
// the core's lists, which lived in the last test's heap, the files it left open, the hooks
// its wiring set, and the state records of the components it ran. TestCore_Start forgets
// them before it lays out the heap again, so that a test starts as it would in a process of
// its own.
#pragma once

// Forgets the core's variable list, command registration lock and search path (the memory
// they lived in is about to be laid out again), closes every open file slot, empties every
// component's hook record, puts the components' state records and the network's driver
// tables back as the process started with them.
void TestState_Forget();
