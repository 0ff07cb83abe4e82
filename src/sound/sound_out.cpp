// The sound output: the direct output (the device reads the mixer's circular buffer at its
// play position) and the block output (1024-byte blocks handed over after each mix).
#include "sound/sound_out.h"

#include <cstdlib>
#include <cstring>

#include "core/args.h"
#include "core/console.h"
#include "os/window.h"
#include "sound/sound.h"

namespace {

// The buffer is interleaved, so one frame holds a sample for each channel: 2 channels of 16 bits
// take 4 bytes.
constexpr int kSndChannels = 2;
constexpr int kSndBits = 16;
constexpr char kBusyTitle[] = "Sound not available";
constexpr char kBusyText[] =
    "The sound hardware is in use by another app.\n\nSelect Retry to try to start sound again or "
    "Cancel to run Korva with no sound.";

AudioOpenResult DefaultOpen(const AudioFormat& format, AudioEffects effects) {
    return Audio_Open(format, effects);
}

bool DefaultRetry(const char* title, const char* text) {
    return Win_MessageBox(WinBoxKind::Question, title, text);
}

// Both outputs share this state, and the position, submit and lock calls choose their path by
// `direct_active` and `wave_active`. `record` and `buffer` have static storage, so the pointer in
// `snd.shm` stays valid after SNDDMA_Close.
struct SndOutState {
    SndOutDevice device{DefaultOpen, DefaultRetry};
    sound_dma record{};
    std::uint8_t buffer[kSndOutBufferBytes];

    bool direct_active = false;
    bool wave_active = false;
    bool wave_only = false;
    bool direct_used = false;
    bool wave_used = false;
    bool first_start = true;

    // Direct output.
    int buffer_bytes = 0;
    int start_position = 0;  // bytes
    bool primary_format_set = false;
    bool locked = false;

    // Block output: blocks handed to the device and blocks it finished.
    int sent = 0;
    int completed = 0;
};

SndOutState out;

// Shift that turns bytes into samples: 16 bits give 16 / 8 - 1 = 1, 8 bits give 0. SetFormat must
// have run first, or the shift would be -1.
int SampleShift() {
    return out.record.sample_bits / 8 - 1;
}

// The output format; "-sndspeed" n sets the rate.
void SetFormat() {
    out.record = sound_dma{};
    out.record.channels = kSndChannels;
    out.record.sample_bits = kSndBits;
    const char* speed = Com_ArgValue("-sndspeed");
    out.record.speed = speed ? std::atoi(speed) : kSndOutDefaultSpeed;
}

AudioFormat Format() {
    return AudioFormat{out.record.speed, out.record.channels, out.record.sample_bits};
}

// Opens the device, asking whether to try again while another program holds it.
AudioOpenResult OpenDevice(AudioEffects effects) {
    // Only Busy asks the user, so a Busy result reaches the caller only after the user has
    // declined to retry.
    for (;;) {
        const AudioOpenResult result = out.device.open(Format(), effects);
        if (result == AudioOpenResult::Failed) Con_DevWrite("Audio device: %s\n", Audio_LastError());
        if (result != AudioOpenResult::Busy) return result;
        if (!out.device.retry(kBusyTitle, kBusyText)) return AudioOpenResult::Busy;
    }
}

// Waits for a lost device to come back, at most the retry count; false when it never does.
bool DeviceRestored() {
    for (int tries = 0; !Audio_Alive(); ++tries)
        if (tries >= kSndOutLockRetries) return false;
    return true;
}

void DescribeBuffer(int bytes) {
    out.record.sound_alive = 1;
    out.record.split_buffer = 0;
    // Samples of all channels together: 65536 bytes at 16 bits are 32768. SNDDMA_GetPosition uses
    // this number minus one as a mask, so it must be a power of two.
    out.record.samples = bytes / (out.record.sample_bits / 8);
    out.record.sample_position = 0;
    out.record.submission_chunk = 1;
    out.record.buffer = out.buffer;
}

}  // namespace

int SNDDMA_InitDirect() {
    SetFormat();
    snd.shm = &out.record;

    switch (OpenDevice(AudioEffects::Looping)) {
        case AudioOpenResult::Opened:
            break;
        // Busy means the user chose Cancel, and SNDDMA_Open then leaves the block output alone;
        // after Failed it may still try it.
        case AudioOpenResult::Busy:
            Con_Write("DirectSoundCreate failure\n  hardware already in use\n");
            return kSndDirectNoSound;
        case AudioOpenResult::Failed:
            Con_Write("DirectSound create failed\n");
            return kSndDirectFailed;
    }

    out.primary_format_set = false;
    if (!Com_FindArg("-snoforceformat")) {
        // The device plays the format it was opened with, so setting it always succeeds.
        if (out.first_start) Con_Write("Set primary sound buffer format: yes\n");
        out.primary_format_set = true;
    }

    out.buffer_bytes = kSndOutBufferBytes;
    // With "-snoforceformat" the flag is false, so "-primarysound" has no effect.
    if (out.primary_format_set && Com_FindArg("-primarysound")) {
        Con_Write("Using primary sound buffer\n");
    } else {
        // The record takes over the format the device reports before DescribeBuffer works out the
        // sample count from its width.
        const AudioFormat got = Audio_Format();
        out.record.channels = got.channels;
        out.record.sample_bits = got.bits;
        out.record.speed = got.rate;
        if (out.first_start) Con_Write("Using secondary sound buffer\n");
    }

    Audio_SetLoopBuffer(out.buffer, out.buffer_bytes);
    Audio_Play();
    if (out.first_start)
        Con_Write("   %d channel(s)\n   %d bits/sample\n   %d bytes/sec\n", out.record.channels,
                  out.record.sample_bits, out.record.speed);

    // Start from silence, and measure the play position from where the device stands now.
    if (!DeviceRestored()) {
        Con_Write("SNDDMA_InitDirect: DS: couldn't restore buffer\n");
        SNDDMA_Close();
        return kSndDirectFailed;
    }
    Audio_Lock();
    std::memset(out.buffer, 0, sizeof out.buffer);
    Audio_Unlock();
    Audio_Pause();
    // Becomes the zero point that SNDDMA_GetPosition subtracts, so the reported position starts at
    // 0 wherever the device stands.
    out.start_position = Audio_LoopPosition();
    Audio_Play();

    DescribeBuffer(out.buffer_bytes);
    out.direct_active = true;
    return kSndDirectOk;
}

int SNDDMA_InitWaveOut() {
    SetFormat();
    snd.shm = &out.record;
    out.sent = out.completed = 0;

    switch (OpenDevice(AudioEffects::Queued)) {
        case AudioOpenResult::Opened:
            break;
        case AudioOpenResult::Busy:
            Con_Write("waveOutOpen failure;\n  hardware already in use\n");
            return 0;
        case AudioOpenResult::Failed:
            Con_Write("waveOutOpen failed\n");
            return 0;
    }
    std::memset(out.buffer, 0, sizeof out.buffer);
    Audio_Play();

    DescribeBuffer(kSndOutBufferBytes);
    out.wave_active = true;
    return 1;
}

int SNDDMA_Open() {
    out.wave_only = Com_FindArg("-wavonly") != 0;
    out.direct_active = out.wave_active = false;

    // Stays Failed when the direct output is skipped, so "-wavonly" still reaches the block output
    // below.
    int status = kSndDirectFailed;
    if (!out.wave_only && (out.first_start || out.direct_used)) {
        status = SNDDMA_InitDirect();
        if (status == kSndDirectOk) {
            out.direct_used = true;
            if (out.first_start) Con_Write("DirectSound initialized\n");
        } else {
            out.direct_used = false;
            Con_Write("DirectSound failed to init\n");
        }
    }

    // After the first start this needs `wave_used`, so a direct output that fails on a restart is
    // not replaced by the block output.
    if (!out.direct_active && status != kSndDirectNoSound && (out.first_start || out.wave_used)) {
        out.wave_used = SNDDMA_InitWaveOut() != 0;
        if (!out.wave_used)
            Con_Write("Wave sound failed to init\n");
        else if (out.first_start)
            Con_Write("Wave sound initialized\n");
    }

    out.first_start = false;
    return out.direct_active || out.wave_active ? 1 : 0;
}

int SNDDMA_GetPosition() {
    int bytes;
    // Adding the buffer size keeps the difference positive once the device has wrapped behind the
    // start: start 1000 and device at 500 give 65036 bytes, sample 32518. The block output counts
    // the blocks handed over, not those played.
    if (out.direct_active)
        bytes = (Audio_LoopPosition() - out.start_position + out.buffer_bytes) % out.buffer_bytes;
    else if (out.wave_active)
        bytes = out.sent * kSndOutBlockBytes;
    else
        return 0;
    // The mask wraps the growing block count to the buffer: 70 blocks are 71680 bytes, sample
    // 35840, which becomes 3072.
    return (bytes >> SampleShift()) & (out.record.samples - 1);
}

void SNDDMA_Submit() {
    if (!out.wave_active) return;

    const std::int64_t done = Audio_BlocksDone();
    for (;;) {
        // Tested before the device's count, so `completed` cannot pass `sent`. It also holds on
        // the first call, when nothing has been sent yet, so the message appears then too.
        if (out.completed == out.sent) {
            Con_DevWrite("Sound overrun\n");
            break;
        }
        if (out.completed >= done) break;
        ++out.completed;
    }

    // The shift is applied to a number of blocks here, so at 16 bits the loop runs until 8 are
    // pending: 7 >> 1 is 3 and goes on, 8 >> 1 is 4 and stops.
    while (((out.sent - out.completed) >> SampleShift()) < kSndOutBlocksAhead) {
        // `sent` keeps counting while the slot wraps: block 70 is taken from slot 6, at byte 6144.
        const int block = out.sent % kSndOutBlocks;
        if (!Audio_QueueBlock(out.buffer + block * kSndOutBlockBytes, kSndOutBlockBytes)) {
            Con_Write("Failed to write block to device\n");
            // Closing sets both counts to 0, which would satisfy the loop condition again, so the
            // return must follow.
            SNDDMA_Close();
            return;
        }
        ++out.sent;
    }
}

void SNDDMA_Close() {
    if (out.locked) SNDDMA_UnlockBuffer();
    Audio_SetLoopBuffer(nullptr, 0);
    Audio_Close();
    out.direct_active = out.wave_active = false;
    out.sent = out.completed = 0;
    out.buffer_bytes = out.start_position = 0;
}

bool SNDDMA_DirectActive() {
    return out.direct_active;
}
bool SNDDMA_WaveActive() {
    return out.wave_active;
}

SndLockResult SNDDMA_LockBuffer(std::uint8_t** buffer) {
    *buffer = nullptr;
    if (out.wave_active) {
        // The device copies each block when it is handed over, so the buffer is the mixer's.
        *buffer = out.buffer;
        // `locked` stays false on this path, so the matching unlock does nothing.
        return SndLockResult::Ok;
    }
    if (!out.direct_active) return SndLockResult::Failed;
    // Checked before locking, so a Lost result leaves nothing to unlock and the caller's pointer
    // null.
    if (!DeviceRestored()) return SndLockResult::Lost;
    Audio_Lock();
    out.locked = true;
    *buffer = out.buffer;
    return SndLockResult::Ok;
}

void SNDDMA_UnlockBuffer() {
    if (!out.locked) return;
    out.locked = false;
    Audio_Unlock();
}

void S_MuteOutput() {
    if (!out.wave_active) return;
    // A nesting count: only the first of several mutes resets the queue, and each needs its own
    // S_UnmuteOutput to bring the count back to 0.
    if (++snd.blocked == 1) Audio_ResetQueue();
}

void S_UnmuteOutput() {
    if (!out.wave_active) return;
    --snd.blocked;
}

void SNDDMA_SetDevice(const SndOutDevice& device) {
    out.device.open = device.open ? device.open : DefaultOpen;
    out.device.retry = device.retry ? device.retry : DefaultRetry;
}
