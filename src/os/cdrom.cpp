// The CD player: libcdio reads audio sectors of a drive or an image, and the audio device's CD
// source plays them. All libcdio calls happen under the device lock, so the device's thread
// and the main thread never use the handle at the same time.
#include "os/cdrom.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/audio.h"
#include "os/pull_rate.h"

namespace {

constexpr int kReadSectors = 8;  // sectors read at a time by the device's thread

struct CdState {
    CdIo_t* handle = nullptr;
    std::string source;  // what was opened, for reopening after an eject
    driver_id_t driver = DRIVER_UNKNOWN;
    bool image = false;  // an image has a tray only in name
    bool door_open = false;
    int device_id = 0;
    int next_device_id = 1;

    // Playback, shared with the device's thread.
    bool playing = false;
    int position = 0;  // next sector to read
    int end = 0;       // first sector not played
    std::int16_t buffer[kReadSectors * kCdFramesPerSector * 2] = {};
    int buffer_frames = 0;
    int buffer_index = 0;
    PullRate rate;
    CdNotice notice = CdNotice::None;
};

CdState cd;

void QuietLog(cdio_log_level_t, const char*) {}

struct Locked {
    Locked() { Audio_Lock(); }
    ~Locked() { Audio_Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Ends the current play with the given notice (device lock held).
void EndPlay(CdNotice notice) {
    if (!cd.playing) return;
    // Sectors read ahead but not played go back, so a resume starts where the sound stopped.
    cd.position -= (cd.buffer_frames - cd.buffer_index) / kCdFramesPerSector;
    if (cd.position < 0) cd.position = 0;
    cd.playing = false;
    cd.buffer_frames = 0;
    cd.buffer_index = 0;
    cd.rate = PullRate{};
    cd.notice = notice;
}

// The device's thread: the next frame of the play, reading sectors as needed.
bool NextFrame(std::int16_t frame[2]) {
    if (!cd.playing || !cd.handle) return false;
    if (cd.buffer_index >= cd.buffer_frames) {
        if (cd.position >= cd.end) {
            cd.playing = false;
            cd.notice = CdNotice::Finished;
            return false;
        }
        int count = cd.end - cd.position;
        if (count > kReadSectors) count = kReadSectors;
        if (cdio_read_audio_sectors(cd.handle, cd.buffer, cd.position, static_cast<unsigned>(count)) !=
            DRIVER_OP_SUCCESS) {
            cd.playing = false;
            cd.buffer_frames = 0;
            cd.notice = CdNotice::Failed;
            return false;
        }
        cd.position += count;
        cd.buffer_frames = count * kCdFramesPerSector;
        cd.buffer_index = 0;
    }
    // Audio sectors hold little-endian samples; the buffer was filled byte for byte.
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&cd.buffer[2 * cd.buffer_index]);
    frame[0] = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    frame[1] = static_cast<std::int16_t>(bytes[2] | (bytes[3] << 8));
    cd.buffer_index++;
    return true;
}

void PullCd(void*, std::int32_t* sums, int frames, int rate) {
    if (!cd.playing && !cd.rate.primed) return;
    PullRate_Add(cd.rate, kCdSampleRate, rate, sums, frames, NextFrame);
    if (!cd.playing) cd.rate = PullRate{};
}

bool IsImageDriver(driver_id_t driver) {
    return driver == DRIVER_BINCUE || driver == DRIVER_NRG || driver == DRIVER_CDRDAO;
}

int OpenHandle() {
    cd.handle = cdio_open(cd.source.empty() ? nullptr : cd.source.c_str(), cd.driver);
    return cd.handle ? CD_OK : CD_ERR_NO_DRIVE;
}

int TrackRange(int* first, int* last) {
    if (!cd.handle) return CD_ERR_NOT_OPEN;
    if (cd.door_open) return CD_ERR_NO_DISC;
    const track_t count = cdio_get_num_tracks(cd.handle);
    const track_t start = cdio_get_first_track_num(cd.handle);
    if (count == CDIO_INVALID_TRACK || start == CDIO_INVALID_TRACK) return CD_ERR_NO_DISC;
    *first = start;
    *last = start + count - 1;
    return CD_OK;
}

int CheckTrack(int track) {
    int first = 0, last = 0;
    if (int error = TrackRange(&first, &last)) return error;
    return track >= first && track <= last ? CD_OK : CD_ERR_BAD_TRACK;
}

}  // namespace

int Cd_Open(const char* source) {
    Cd_Close();
    cdio_log_set_handler(QuietLog);
    Locked lock;
    cd.source = source ? source : "";
    cd.driver = DRIVER_UNKNOWN;
    if (cd.source.empty()) {
        char* drive = cdio_get_default_device(nullptr);
        if (!drive) return CD_ERR_NO_DRIVE;
        cd.source = drive;
        std::free(drive);
        cd.driver = DRIVER_DEVICE;
    }
    if (int error = OpenHandle()) return error;
    cd.driver = cdio_get_driver_id(cd.handle);
    cd.image = IsImageDriver(cd.driver);
    cd.door_open = false;
    cd.device_id = cd.next_device_id++;
    cd.playing = false;
    cd.notice = CdNotice::None;
    cd.rate = PullRate{};
    Audio_SetSource(AudioSource::Cd, PullCd, nullptr);
    return CD_OK;
}

void Cd_Close() {
    Audio_SetSource(AudioSource::Cd, nullptr, nullptr);
    Locked lock;
    cd.playing = false;
    cd.buffer_frames = cd.buffer_index = 0;
    if (cd.handle) cdio_destroy(cd.handle);
    cd.handle = nullptr;
    cd.device_id = 0;
    cd.notice = CdNotice::None;
}

int Cd_DeviceId() {
    return cd.device_id;
}

int Cd_MediaReady(bool* ready) {
    Locked lock;
    *ready = false;
    if (!cd.device_id) return CD_ERR_NOT_OPEN;
    if (cd.door_open) return CD_OK;
    if (!cd.handle && OpenHandle() != CD_OK) return CD_OK;
    *ready = cdio_get_num_tracks(cd.handle) != CDIO_INVALID_TRACK;
    return CD_OK;
}

int Cd_TrackCount(int* tracks) {
    Locked lock;
    *tracks = 0;
    int first = 0, last = 0;
    if (int error = TrackRange(&first, &last)) return error;
    *tracks = last;
    return CD_OK;
}

int Cd_TrackIsAudio(int track, bool* audio) {
    Locked lock;
    *audio = false;
    if (int error = CheckTrack(track)) return error;
    *audio = cdio_get_track_format(cd.handle, static_cast<track_t>(track)) == TRACK_FORMAT_AUDIO;
    return CD_OK;
}

int Cd_TrackLength(int track, int* sectors) {
    Locked lock;
    *sectors = 0;
    if (int error = CheckTrack(track)) return error;
    *sectors = static_cast<int>(cdio_get_track_sec_count(cd.handle, static_cast<track_t>(track)));
    return CD_OK;
}

int Cd_TrackStart(int track, int* sector) {
    Locked lock;
    *sector = 0;
    int first = 0, last = 0;
    if (int error = TrackRange(&first, &last)) return error;
    if (track == last + 1) {
        *sector = static_cast<int>(cdio_get_track_lsn(cd.handle, CDIO_CDROM_LEADOUT_TRACK));
        return CD_OK;
    }
    if (track < first || track > last) return CD_ERR_BAD_TRACK;
    *sector = static_cast<int>(cdio_get_track_lsn(cd.handle, static_cast<track_t>(track)));
    return CD_OK;
}

int Cd_Play(int from, int to) {
    Locked lock;
    if (!cd.handle) return CD_ERR_NOT_OPEN;
    if (cd.door_open) return CD_ERR_NO_DISC;
    const int disc_end = static_cast<int>(cdio_get_track_lsn(cd.handle, CDIO_CDROM_LEADOUT_TRACK));
    if (from < 0 || to <= from || to > disc_end) return CD_ERR_RANGE;
    if (cd.playing) {
        EndPlay(CdNotice::Superseded);
    } else if (cd.notice == CdNotice::Finished) {
        // The end of the previous play has not been taken yet: it must not end this one.
        cd.notice = CdNotice::Superseded;
    }
    cd.position = from;
    cd.end = to;
    cd.buffer_frames = cd.buffer_index = 0;
    cd.rate = PullRate{};
    cd.playing = true;
    return CD_OK;
}

int Cd_Stop() {
    Locked lock;
    if (!cd.handle) return CD_ERR_NOT_OPEN;
    EndPlay(CdNotice::Aborted);
    return CD_OK;
}

int Cd_Pause() {
    return Cd_Stop();
}

int Cd_Position(int* sector) {
    Locked lock;
    *sector = 0;
    if (!cd.handle) return CD_ERR_NOT_OPEN;
    int position = cd.position;
    if (cd.playing) position -= (cd.buffer_frames - cd.buffer_index) / kCdFramesPerSector;
    *sector = position;
    return CD_OK;
}

bool Cd_Playing() {
    Locked lock;
    return cd.playing;
}

int Cd_OpenDoor() {
    Locked lock;
    if (!cd.device_id) return CD_ERR_NOT_OPEN;
    EndPlay(CdNotice::Aborted);
    if (!cd.image && cd.handle) {
        // Ejecting gives up the handle; it is opened again when the tray closes.
        if (cdio_eject_media(&cd.handle) != DRIVER_OP_SUCCESS) {
            if (!cd.handle) OpenHandle();
            return CD_ERR_DOOR;
        }
    }
    cd.door_open = true;
    return CD_OK;
}

int Cd_CloseDoor() {
    Locked lock;
    if (!cd.device_id) return CD_ERR_NOT_OPEN;
    if (!cd.image) {
        driver_id_t driver = cd.driver;
        if (cdio_close_tray(cd.source.c_str(), &driver) != DRIVER_OP_SUCCESS) return CD_ERR_DOOR;
        if (!cd.handle) OpenHandle();
    }
    cd.door_open = false;
    return CD_OK;
}

CdNotice Cd_TakeNotice() {
    Locked lock;
    const CdNotice notice = cd.notice;
    cd.notice = CdNotice::None;
    return notice;
}

void Cd_PullForTest(std::int32_t* sums, int frames, int rate) {
    Locked lock;
    PullCd(nullptr, sums, frames, rate);
}
