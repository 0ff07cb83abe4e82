// CD music: the track the server asks for, the "cd" console command and the `bgmvolume`
// switch (any change of it toggles the music off or on). The samples go to the audio device's
// CD source; "-cddev <drive or image>" chooses the disc, "-nocdaudio" turns the player off.
#pragma once

inline constexpr int kCdRemapSize = 100;

// How a play ended, as passed to CDAudio_HandleNotify.
enum class CdNotifyKind : int { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };

// Host start-up: 0, or -1 when there is no player (sys_dedicated, "-nocdaudio", no drive).
// Registers "cd". Without a disc the player is disabled until "cd on" or "cd reset".
int CDAudio_Init();
void CDAudio_Shutdown();
// The host frame: delivers the end of a play to CDAudio_HandleNotify and applies `bgmvolume`.
void CDAudio_Frame();
void CDAudio_Cmd();       // "cd <on|off|reset|remap|close|play|loop|stop|pause|resume|eject|info>"
void CDAudio_Halt();      // stop
void CDAudio_Hold();      // pause
void CDAudio_Continue();  // resume a paused track
// 0 when handled; 1 for another device or an unknown kind.
int CDAudio_HandleNotify(CdNotifyKind kind, int device);
