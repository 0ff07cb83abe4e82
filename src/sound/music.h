// Tracker music modules from the game folder's "soundtrack" folder, with the commands
// "playmod", "setmodvolume", "resetmod" and "stopmod". The variables `smodname` and
// `smodvolume` belong to the sound core. A module that reaches its end starts again.
#pragma once

// S_SoundInit: registers the commands and starts the music library ("Could not initialize
// mikmod, reason: %s\n" when it cannot start; the commands then do nothing).
void Music_Init();
// Every sound update (S_FrameUpdate, S_MixExtra) while sound is started and not blocked:
// restarts an ended module, else feeds the library.
void Music_Update();
void Music_Stop();          // stopping all sounds: the module stops and stays stopped
void Music_Shutdown();      // S_CloseOutput: stops and frees the module, shuts the library down
bool Music_ModuleLoaded();  // for tests

void Music_PlayModCmd();       // "playmod [name]"
void Music_SetModVolumeCmd();  // "setmodvolume v"
void Music_ResetModCmd();      // "resetmod"
void Music_StopModCmd();       // "stopmod"
