// The particle-effect builtins (slots 121..172): each starts one emitter of the local renderer's
// particle systems, reading its arguments from the parameter block, without a network message.
// Only the process that runs the game logic draws them.
#pragma once

// Fills slots 121..172 of PR_BuiltinTable; calling it again changes nothing.
void PR_RegisterEffectBuiltins();
