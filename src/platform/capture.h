// Capture: records what the game shows and plays into an AVI file. Each rendered frame becomes
// one video frame and the sound mixed for that frame one audio chunk; while capturing the host
// runs fixed frames of 1 / capture_fps seconds and the mixer paints exactly one frame of sound
// per host frame. Commands "capture_start", "capture_stop" and "capturedemo". Main thread only.
#pragma once

#include "core/cvar.h"
#include "platform/vid.h"

#include <cstdint>

inline constexpr int kCaptureAudioFrames = 11025;         // pending stereo frames the capture buffers
inline constexpr const char* kCaptureFolder = "capture";  // below the game folder

extern cvar_rec capture_codec, capture_fps;

// True while a capture runs, the console is up and no loading screen is drawn. Every capture
// step does nothing while this is false (the mixer then runs in real time).
bool Capture_IsActive();
// True while a file is being written, whatever the console shows (for tests).
bool Capture_IsRunning();
// True while a "capturedemo" run is going (the host lifts its frame-rate limit).
bool Capture_IsDemoCapture();

// Reads the screen's 3-D view from the back buffer and writes it as one video frame. Called at
// the end of each screen refresh, before the buffer swap.
void Capture_VideoFrame();
// One block of freshly mixed sound: `frames` stereo frames of interleaved 16-bit samples (left,
// right). Called by the mixer's transfer after each piece it writes to the output.
void Capture_SoundFrame(const int16_t* samples, int frames);
// While capturing: advances `sound_time` (the mixer's time in stereo frames) by one host frame
// of sound and returns 1. Otherwise leaves it and returns 0 (the mixer reads its device).
int Capture_AdvanceSoundTime(int& sound_time);
// Finalises a running capture; the host calls it when the program quits.
void Capture_Shutdown();
