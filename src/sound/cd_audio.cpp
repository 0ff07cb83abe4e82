// CD music: the player's flags, the remap table and the "cd" command, over the CD player of
// the operating-system layer.
#include "sound/cd_audio.h"

#include <cstdint>
#include <cstdlib>

#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "os/cdrom.h"
#include "os/terminal.h"
#include "sound/sound.h"

namespace {

struct CdAudioState {
    bool initialized = false;
    bool enabled = false;
    // False makes the next track start, or the next command that needs a disc, examine the drive
    // again.
    bool disc_valid = false;
    bool playing = false;
    // Set by a pause and cleared by a halt; CDAudio_Continue does nothing without it.
    bool was_playing = false;
    bool looping = false;
    std::uint8_t max_track = 0;
    // The disc's own number, after remapping. It stays set through a pause, for resuming and for
    // "cd info".
    std::uint8_t play_track = 0;
    // Indexed by the track asked for, giving the disc track to play.
    std::uint8_t remap[kCdRemapSize] = {};
    float volume = 0;  // the last applied bgmvolume
};

CdAudioState cdaudio;

void IdentityRemap() {
    for (int n = 0; n < kCdRemapSize; ++n) cdaudio.remap[n] = static_cast<std::uint8_t>(n);
}

void CheckDisc() {
    // Cleared first, so that every early return below leaves the disc marked as unusable.
    cdaudio.disc_valid = false;
    bool ready = false;
    if (Cd_MediaReady(&ready) != CD_OK) {
        Con_DevWrite("CDAudio: drive ready test - get status failed\n");
        return;
    }
    if (!ready) {
        Con_DevWrite("CDAudio: drive not ready\n");
        return;
    }
    int tracks = 0;
    if (Cd_TrackCount(&tracks) != CD_OK) {
        Con_DevWrite("CDAudio: get tracks - status failed\n");
        return;
    }
    if (tracks < 1) {
        Con_DevWrite("CDAudio: no music tracks\n");
        return;
    }
    cdaudio.disc_valid = true;
    // Capped to fit the byte: a count of 300 is kept as 255 instead of wrapping to 44.
    cdaudio.max_track = static_cast<std::uint8_t>(tracks > 255 ? 255 : tracks);
}

// Plays a track of the disc as it stands (already remapped).
void PlayDiscTrack(int track, bool looping) {
    if (!cdaudio.enabled) return;
    // Checked here as well, because a looping track restarts through this function without passing
    // CDAudio_StartTrack.
    if (!cdaudio.disc_valid) {
        CheckDisc();
        if (!cdaudio.disc_valid) return;
    }
    // A number the disc lacks stops the music, so asking for track 0 works as a stop.
    if (track < 1 || track > cdaudio.max_track) {
        CDAudio_Halt();
        return;
    }
    bool audio = false;
    if (int error = Cd_TrackIsAudio(track, &audio)) {
        Con_DevWrite("MCI_STATUS failed (%i)\n", error);
        return;
    }
    if (!audio) {
        Con_Write("CDAudio: track %i is not audio\n", track);
        return;
    }
    int length = 0, start = 0;
    if (int error = Cd_TrackLength(track, &length)) {
        Con_DevWrite("MCI_STATUS failed (%i)\n", error);
        return;
    }
    if (int error = Cd_TrackStart(track, &start)) {
        Con_DevWrite("MCI_STATUS failed (%i)\n", error);
        return;
    }
    // Asking for the track already playing lets it run on without a restart, with its looping flag
    // as it was. Another track is halted first.
    if (cdaudio.playing) {
        if (cdaudio.play_track == track) return;
        CDAudio_Halt();
    }
    // The range is given as two positions: a start of 1000 with a length of 500 plays from 1000 to
    // 1500.
    if (int error = Cd_Play(start, start + length)) {
        Con_DevWrite("CDAudio: MCI_PLAY failed (%i)\n", error);
        return;
    }
    cdaudio.looping = looping;
    cdaudio.play_track = static_cast<std::uint8_t>(track);
    cdaudio.playing = true;
    // With the music switched off, the track is started and paused at once, so that switching it
    // on has something to resume. Holding needs the playing flag, hence its place after the
    // assignment.
    if (cdaudio.volume == 0) CDAudio_Hold();
}

CdNotifyKind KindOf(CdNotice notice) {
    switch (notice) {
        case CdNotice::Finished:
            return CdNotifyKind::Successful;
        case CdNotice::Superseded:
            return CdNotifyKind::Superseded;
        case CdNotice::Aborted:
            return CdNotifyKind::Aborted;
        default:
            return CdNotifyKind::Failure;
    }
}

// The disc may be changed while the door is open, so what was known about it is dropped and read
// again on next use.
void Eject() {
    if (cdaudio.playing) CDAudio_Halt();
    if (int error = Cd_OpenDoor()) Con_Write("MCI_SET_DOOR_OPEN failed (%i)\n", error);
    cdaudio.disc_valid = false;
}

void PrintInfo() {
    Con_Write("%u tracks\n", static_cast<unsigned>(cdaudio.max_track));
    const char* how = cdaudio.looping ? "looping" : "playing";
    if (cdaudio.playing)
        Con_Write("Currently %s track %u\n", how, static_cast<unsigned>(cdaudio.play_track));
    else if (cdaudio.was_playing)
        Con_Write("Paused %s track %u\n", how, static_cast<unsigned>(cdaudio.play_track));
    Con_Write("Volume is %f\n", static_cast<double>(cdaudio.volume));
}

void Remap() {
    // The first two arguments are "cd" and "remap". For "cd remap 5 6" the count is 2, which sets
    // entry 1 to 5 and entry 2 to 6; entries beyond those given keep their values.
    const int count = Cmd_ArgCount() - 2;
    if (count <= 0) {
        // Lists just the entries that differ from their own number.
        for (int n = 1; n < kCdRemapSize; ++n)
            if (cdaudio.remap[n] != n)
                Con_Write("  %u -> %u\n", static_cast<unsigned>(n), static_cast<unsigned>(cdaudio.remap[n]));
        return;
    }
    for (int n = 1; n <= count && n < kCdRemapSize; ++n)
        cdaudio.remap[n] = static_cast<std::uint8_t>(std::atoi(Cmd_ArgAt(n + 1)));
}

}  // namespace

int CDAudio_Init() {
    // Failing here leaves initialized false, which turns CDAudio_Frame and CDAudio_Shutdown into
    // no-ops.
    if (sys_dedicated || Com_FindArg("-nocdaudio")) return -1;
    if (int error = Cd_Open(Com_ArgValue("-cddev"))) {
        Con_Write("CDAudio_Init: MCI_OPEN failed (%i)\n", error);
        return -1;
    }
    IdentityRemap();
    cdaudio.initialized = true;
    cdaudio.enabled = true;
    // Recorded now so that the first frame does not take the current setting for a change.
    cdaudio.volume = bgmvolume.value;
    CheckDisc();
    if (!cdaudio.disc_valid) {
        Con_Write("CDAudio_Init: No CD in player.\n");
        cdaudio.enabled = false;
    }
    // The command is added even when no disc was found, since it is the way to enable the player
    // later.
    if (!Cmd_IsCommand("cd")) Cmd_AddCommand("cd", CDAudio_Cmd);
    Con_DevWrite("CD Audio Initialized\n");
    return 0;
}

void CDAudio_Shutdown() {
    if (!cdaudio.initialized) return;
    // The halt has to come before the close, while the device is still open.
    if (cdaudio.playing) CDAudio_Halt();
    Cd_Close();
    cdaudio.initialized = false;
}

void CDAudio_StartTrack(int track, bool looping) {
    if (!cdaudio.enabled) return;
    if (!cdaudio.disc_valid) {
        CheckDisc();
        if (!cdaudio.disc_valid) return;
    }
    // Only the remap table's entries are tracks; anything else plays nothing.
    const int disc_track = track >= 0 && track < kCdRemapSize ? cdaudio.remap[track] : 0;
    PlayDiscTrack(disc_track, looping);
}

void CDAudio_Halt() {
    // Does nothing while disabled, so callers that switch the player off must halt first.
    if (!cdaudio.enabled || !cdaudio.playing) return;
    // A failed stop is merely reported; the flags are cleared all the same.
    if (int error = Cd_Stop()) Con_DevWrite("MCI_STOP failed (%i)", error);
    cdaudio.was_playing = false;
    cdaudio.playing = false;
}

void CDAudio_Hold() {
    if (!cdaudio.enabled || !cdaudio.playing) return;
    if (int error = Cd_Pause()) Con_DevWrite("MCI_PAUSE failed (%i)", error);
    // The guard above has shown playing to be true, so this records a track that can be resumed.
    cdaudio.was_playing = cdaudio.playing;
    cdaudio.playing = false;
}

void CDAudio_Continue() {
    if (!cdaudio.enabled || !cdaudio.disc_valid || !cdaudio.was_playing) return;
    int from = 0, to = 0;
    // Resumes from the current position up to the start of the next track: track 3 runs to where
    // track 4 begins. The first error skips the remaining calls and leaves was_playing set, so
    // resuming can be tried again.
    int error = Cd_Position(&from);
    if (!error) error = Cd_TrackStart(cdaudio.play_track + 1, &to);
    if (!error) error = Cd_Play(from, to);
    if (error) {
        Con_DevWrite("CDAudio: MCI_PLAY failed (%i)\n", error);
        return;
    }
    cdaudio.playing = true;
}

void CDAudio_Frame() {
    if (!cdaudio.initialized) return;
    // The player reports the end of a play here, on the main thread.
    const CdNotice notice = Cd_TakeNotice();
    if (notice != CdNotice::None) CDAudio_HandleNotify(KindOf(notice), Cd_DeviceId());

    // The last applied value is compared with the setting. From 1, a change to 0.5 counts as off:
    // the setting is forced to 0 and the music is held. A later change to 0.7 forces it to 1 and
    // resumes.
    if (!cdaudio.enabled || bgmvolume.value == cdaudio.volume) return;
    if (cdaudio.volume == 0) {
        Cvar_SetNumber("bgmvolume", 1);
        // Read back from the setting so that the next frame finds both equal and does not toggle
        // again.
        cdaudio.volume = bgmvolume.value;
        CDAudio_Continue();
    } else {
        Cvar_SetNumber("bgmvolume", 0);
        cdaudio.volume = bgmvolume.value;
        CDAudio_Hold();
    }
}

int CDAudio_HandleNotify(CdNotifyKind kind, int device) {
    if (device != Cd_DeviceId()) return 1;
    switch (kind) {
        case CdNotifyKind::Successful:
            if (cdaudio.playing) {
                // Must be cleared before the restart: PlayDiscTrack would otherwise find the same
                // track marked as playing and return.
                cdaudio.playing = false;
                // The track number kept is the disc's own: it is not remapped again.
                if (cdaudio.looping) PlayDiscTrack(cdaudio.play_track, true);
            }
            return 0;
        case CdNotifyKind::Superseded:
        // The flags stay untouched, since a play that was replaced or cut off says nothing about
        // the one that may be running now.
        case CdNotifyKind::Aborted:
            return 0;
        case CdNotifyKind::Failure:
            Con_DevWrite("MCI_NOTIFY_FAILURE\n");
            // Besides halting, a failure drops the disc state, so the next start examines the
            // drive afresh.
            CDAudio_Halt();
            cdaudio.disc_valid = false;
            return 0;
    }
    Con_DevWrite("Unexpected MM_MCINOTIFY type (%i)\n", static_cast<int>(kind));
    return 1;
}

void CDAudio_Cmd() {
    if (Cmd_ArgCount() < 2) {
        Con_Write("Usage: %s <on|off|reset|remap|close|play|loop|stop|pause|resume|eject|info>\n",
                  Cmd_ArgAt(0));
        return;
    }
    const char* word = Cmd_ArgAt(1);
    auto is = [word](const char* name) { return Com_StrCompareNoCase(word, name) == 0; };
    if (is("on")) {
        cdaudio.enabled = true;
        return;
    }
    if (is("off")) {
        // Halting comes before disabling, because CDAudio_Halt ignores calls while disabled.
        if (cdaudio.playing) CDAudio_Halt();
        cdaudio.enabled = false;
        return;
    }
    if (is("reset")) {
        // Enabled first for the same reason: the halt below would otherwise be skipped.
        cdaudio.enabled = true;
        if (cdaudio.playing) CDAudio_Halt();
        IdentityRemap();
        CheckDisc();
        return;
    }
    if (is("remap")) {
        Remap();
        return;
    }
    if (is("close")) {
        if (int error = Cd_CloseDoor()) Con_Write("MCI_SET_DOOR_CLOSED failed (%i)\n", error);
        return;
    }
    // The words above work without a disc; those below need one, so the drive is examined once
    // more before giving up.
    if (!cdaudio.disc_valid) {
        CheckDisc();
        if (!cdaudio.disc_valid) {
            Con_Write("No CD in player.\n");
            return;
        }
    }
    if (is("play")) {
        CDAudio_StartTrack(std::atoi(Cmd_ArgAt(2)), false);
    } else if (is("loop")) {
        CDAudio_StartTrack(std::atoi(Cmd_ArgAt(2)), true);
    } else if (is("stop")) {
        CDAudio_Halt();
    } else if (is("pause")) {
        CDAudio_Hold();
    } else if (is("resume")) {
        CDAudio_Continue();
    } else if (is("eject")) {
        Eject();
    } else if (is("info")) {
        PrintInfo();
    }
}
