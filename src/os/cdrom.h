// Audio CD playback through libcdio: a drive, or a BIN/CUE image named in its place. The
// player reads the disc's audio sectors into the audio device's CD source, from a start sector
// up to an end sector, and reports on the main thread how each play ended. Positions are
// sectors counted from the start of the disc (75 a second); tracks are numbered from 1.
// Every call that can fail returns 0 on success or one of the CdError codes.
#pragma once

#include <cstdint>

inline constexpr int kCdSectorsPerSecond = 75;
inline constexpr int kCdSampleRate = 44100;  // 16-bit stereo
inline constexpr int kCdFramesPerSector = 588;

enum CdError : int {
    CD_OK = 0,
    CD_ERR_NO_DRIVE = 1,   // nothing could be opened
    CD_ERR_NOT_OPEN = 2,   // no device is open
    CD_ERR_NO_DISC = 3,    // the table of contents cannot be read
    CD_ERR_BAD_TRACK = 4,  // outside 1..track count
    CD_ERR_RANGE = 5,      // a play range outside the disc or empty
    CD_ERR_DOOR = 6,       // the drive refused to open or close its tray
};

// How a play ended, as reported once on the main thread.
enum class CdNotice : int {
    None,        // nothing to report
    Finished,    // the end sector was reached
    Superseded,  // a new play replaced it
    Aborted,     // stopped or paused
    Failed,      // the disc could not be read
};

// Opens `source` (a drive or a .cue/.bin image), or the default drive when it is null or empty.
// Registers the CD source with the audio device. An open device is closed first.
int Cd_Open(const char* source);
void Cd_Close();    // stops playing; the CD source then adds nothing
int Cd_DeviceId();  // non-zero while open; names the device in notices

// Whether a readable disc is present; its number of tracks (0 when none).
int Cd_MediaReady(bool* ready);
int Cd_TrackCount(int* tracks);
int Cd_TrackIsAudio(int track, bool* audio);
int Cd_TrackLength(int track, int* sectors);
// First sector of a track; track count + 1 gives the end of the disc.
int Cd_TrackStart(int track, int* sector);

// Plays sectors [from, to) into the CD source; a play in progress is superseded.
int Cd_Play(int from, int to);
int Cd_Stop();                 // ends the play (Aborted); the position stays
int Cd_Pause();                // the same, for resuming from Cd_Position
int Cd_Position(int* sector);  // the next sector to be played
bool Cd_Playing();

int Cd_OpenDoor();  // the disc is no longer ready until the tray is closed again
int Cd_CloseDoor();

// The notice of the last play that ended since the previous call (main thread).
CdNotice Cd_TakeNotice();

// The CD source's pull, for tests that have no device: adds `frames` frames at `rate`.
void Cd_PullForTest(std::int32_t* sums, int frames, int rate);
