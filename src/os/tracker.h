// Tracker music through libmikmod. The library mixes into a buffer of ours, filled ahead by
// Tracker_Update on the main thread, which the audio device's music source drains. One module
// plays at a time; main thread only apart from the device's pull.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kTrackerRate = 44100;  // mixing rate; the device's rate is met when pulled
inline constexpr int kTrackerVoices = 128;
inline constexpr int kTrackerMaxVolume = 128;

struct TrackerModule;  // a loaded module, owned by the library

// Registers our output driver and every module loader, selects 16-bit stereo software mixing
// with interpolation at kTrackerRate and starts the library with the driver's parameter text.
// Registers the music source with the audio device. False on failure, with the library's
// reason in *reason.
bool Tracker_Init(std::string* reason);
void Tracker_Exit();  // after this only Tracker_Init is valid
// For tests: Tracker_Init succeeded and Tracker_Exit has not run since.
bool Tracker_Ready();

TrackerModule* Tracker_Load(const char* path);  // null when it cannot be read
std::string Tracker_Title(const char* path);    // the module's title, "" when none
// Frees a module, also one that is playing; null is ignored.
void Tracker_Free(TrackerModule* module);
void Tracker_Start(TrackerModule* module);  // plays it from the beginning
// Stops the module and drops the sound mixed ahead.
void Tracker_Stop();
bool Tracker_Active();               // false once the module has ended or stopped
void Tracker_SetVolume(int volume);  // 0..kTrackerMaxVolume
void Tracker_Update();               // mixes ahead into the buffer

// The music source's pull, for tests that have no device: drains `frames` frames at `rate`.
void Tracker_PullForTest(std::int32_t* sums, int frames, int rate);
