// The console's edit line: a ring of 32 lines of which one is being typed and the others are
// the history, with editing, command completion and clipboard paste. The ring itself is in
// client/client.h, which the console's drawing reads.
#pragma once

#include "client/client.h"

// Every line becomes the bare prompt, with the cursor after it (start-up).
void Key_ResetEditLines();
// Empties the line being typed (the console closed).
void Key_ClearEditLine();
// One key for the console line, already shift-translated.
void Key_Console(int key);
