#include "platform/capture.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/strings.h"
#include "os/error.h"
#include "platform/avi.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

cvar_rec capture_codec("capture_codec", "0", CVAR_ARCHIVE);
cvar_rec capture_fps("capture_fps", "30.0", CVAR_ARCHIVE);

namespace {

constexpr float kMinCaptureFps = 1;
constexpr float kMaxCaptureFps = 1000;
constexpr int kCapturePathSize = 1024;

struct capture_state_t {
    std::unique_ptr<AviWriter> writer;
    char path[kCapturePathSize] = {};
    std::int64_t video_index = 0;  // frames whose sound has been taken from the buffer
    std::int64_t sound_steps = 0;  // host frames of sound the mixer was moved on by
    std::int16_t pending[kCaptureAudioFrames * 2] = {};
    int pending_frames = 0;
    bool overflow_reported = false;
    std::vector<std::uint8_t> pixels;  // the frame being read back; grows with the view
    std::vector<std::int16_t> chunk;   // one host frame of sound, padded with silence
};
capture_state_t capture;

// Sound reaches the capture only from a 16-bit stereo output.
int CaptureSoundRate() {
    if (!snd.started || !snd.shm || snd.shm->channels != 2 || snd.shm->sample_bits != 16) return 0;
    return snd.shm->speed;
}

// The stereo frames of host frame `index`: taken from the file's own rates so that the sound
// never drifts from the picture, whatever the rounding of one frame's share.
int FramesForStep(std::int64_t index, int sound_rate, int video_rate) {
    if (video_rate <= 0 || sound_rate <= 0) return 0;
    const std::int64_t per = static_cast<std::int64_t>(sound_rate) * kAviTimeScale;
    const auto at = [&](std::int64_t i) { return (i * per * 2 + video_rate) / (2 * video_rate); };
    return static_cast<int>(at(index + 1) - at(index));
}

// Why the frame rate cannot be served, or null. A host frame of sound plus the mixer's lead
// must fit the capture buffer.
const char* RefusedFps(float fps, int sound_rate) {
    if (!std::isfinite(fps) || fps < kMinCaptureFps || fps > kMaxCaptureFps)
        return "it must lie between 1 and 1000";
    if (sound_rate > 0) {
        const int step = static_cast<int>(std::ceil(sound_rate / fps));
        const float mixahead = _snd_mixahead.value > 0 ? _snd_mixahead.value : 0;
        const int lead = static_cast<int>(std::ceil(sound_rate * mixahead));
        if (step + (lead > step ? lead : step) > kCaptureAudioFrames) return "a frame's sound does not fit";
    }
    return nullptr;
}

// The codec named by capture_codec: none when it is empty or begins with '0'.
std::uint32_t CodecFromText(const char* text) {
    if (!text || !text[0] || text[0] == '0') return kAviCodecNone;
    char code[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i]; ++i) code[i] = text[i];
    const std::uint32_t named = Avi_FourCC(code[0], code[1], code[2], code[3]);
    std::uint32_t upper = 0;
    for (int i = 0; i < 4; ++i)
        upper |= static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(code[i]))) << (8 * i);
    return upper == kAviCodecMjpg ? kAviCodecMjpg : named;
}

// Finalises and forgets the writer; false when the file could not be completed.
bool EndCapture() {
    if (!capture.writer) return true;
    const bool ok = capture.writer->Close();
    if (!ok) Con_Write("Problem finishing %s: %s\n", capture.path, capture.writer->error());
    capture.writer.reset();
    capture.pending_frames = 0;
    return ok;
}

// Starts a capture to "capture/<name>" in the game folder; false (with a message) when it did
// not start.
bool StartCapture(const char* name) {
    if (std::strstr(name, "..")) {
        Con_Write("Relative pathnames are not allowed.\n");
        return false;
    }
    const float fps = capture_fps.value;
    const int sound_rate = CaptureSoundRate();
    if (const char* why = RefusedFps(fps, sound_rate)) {
        Con_Write("capture_fps %s can't be served: %s\n", capture_fps.string, why);
        return false;
    }
    char file[kCapturePathSize];
    Com_StrCopyTo(file, name);
    Com_EnsureExtension(file, ".avi", sizeof file);
    char path[kCapturePathSize];
    std::snprintf(path, sizeof path, "%s/%s/%s", com_gamedir, kCaptureFolder, file);
    Con_Write("Output to: %s\n", path);

    // A capture still running is finished first, so a new file of the same name replaces it.
    EndCapture();
    const std::uint32_t codec = CodecFromText(capture_codec.string);
    auto writer = std::make_unique<AviWriter>(path, codec, fps, sound_rate);
    if (!writer->is_open()) {
        Com_MakeDirs(path);
        writer = std::make_unique<AviWriter>(path, codec, fps, sound_rate);
    }
    if (!writer->is_open()) {
        Con_Write("Error opening %s: %s\n", path, writer->error());
        Cvar_SetNumber("host_framerate", 0);
        return false;
    }
    if (codec != kAviCodecNone && codec != kAviCodecMjpg)
        Con_Write("capture_codec %s is not known: no picture will be written\n", capture_codec.string);
    Cvar_SetNumber("host_framerate", 1 / fps);
    Com_StrCopyTo(capture.path, path);
    capture.writer = std::move(writer);
    capture.video_index = 0;
    capture.sound_steps = 0;
    capture.pending_frames = 0;
    capture.overflow_reported = false;
    return true;
}

void StopCapture() {
    if (!capture.writer) {
        Con_Write("Not capturing\n");
        return;
    }
    EndCapture();
    Cvar_SetNumber("host_framerate", 0);
    Con_Write("Stopped capturing\n");
}

// The sound of one video frame: the oldest pending frames, padded with silence when the mixer
// fell short, so that sound and picture keep the same length.
void WriteFrameSound(bool write) {
    AviWriter& writer = *capture.writer;
    const int frames = FramesForStep(capture.video_index++, writer.sound_rate(), writer.video_rate());
    if (frames <= 0) return;
    const int taken = frames < capture.pending_frames ? frames : capture.pending_frames;
    if (write) {
        capture.chunk.resize(static_cast<std::size_t>(frames) * 2);
        std::memcpy(capture.chunk.data(), capture.pending, static_cast<std::size_t>(taken) * kAviAudioBlock);
        std::memset(capture.chunk.data() + taken * 2, 0,
                    static_cast<std::size_t>(frames - taken) * kAviAudioBlock);
        if (!writer.AudioFrame(frames, capture.chunk.data())) Con_AddText("Problem capturing audio!\n");
    }
    capture.pending_frames -= taken;
    std::memmove(capture.pending, capture.pending + taken * 2,
                 static_cast<std::size_t>(capture.pending_frames) * kAviAudioBlock);
}

void CaptureStartCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("capture_start <filename>: Start capturing to named file.\n");
        return;
    }
    StartCapture(Cmd_ArgAt(1));
}

void CaptureStopCmd() {
    StopCapture();
}

void CaptureDemoCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("capturedemo <demoname> : capture <demoname>.dem then exit\n");
        return;
    }
    char name[kCapturePathSize];
    Com_StrCopyTo(name, Cmd_ArgAt(1));
    Con_Write("Capturing %s.dem\n", name);
    if (const char* why = RefusedFps(capture_fps.value, CaptureSoundRate())) {
        Con_Write("capture_fps %s can't be served: %s\n", capture_fps.string, why);
        return;
    }
    char line[kCapturePathSize + 16];
    std::snprintf(line, sizeof line, "playdemo \"%s\"", name);
    Cmd_RunLine(line, CmdSource::Command);
    if (!cl_link.demoplayback) return;
    // The film is named for the demo, not for its file.
    char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    if (dot && (!slash || dot > slash)) *dot = 0;
    if (!StartCapture(name)) {
        CL_DropConnection();
        return;
    }
    cl_link.capturedemo = 1;
}

}  // namespace

void Capture_Init() {
    Cvar_RegisterVariable(&capture_codec);
    Cvar_RegisterVariable(&capture_fps);
    Cmd_AddCommand("capture_start", CaptureStartCmd);
    Cmd_AddCommand("capture_stop", CaptureStopCmd);
    Cmd_AddCommand("capturedemo", CaptureDemoCmd);
}

bool Capture_IsRunning() {
    return capture.writer != nullptr;
}

bool Capture_IsActive() {
    return capture.writer && scr.con_current <= 0 && !scr.draw_loading;
}

bool Capture_IsDemoCapture() {
    return cl_link.capturedemo != 0;
}

void Capture_VideoFrame() {
    if (!Capture_IsActive()) return;
    const int width = scr.view_width, height = scr.view_height;
    bool written = false;
    if (width > 0 && height > 0 && width <= kAviMaxSide && height <= kAviMaxSide) {
        const int row = Avi_RowBytes(width);
        const std::size_t size = static_cast<std::size_t>(row) * height;
        if (capture.pixels.size() < size) {
            try {
                capture.pixels.resize(size);
            } catch (const std::bad_alloc&) {
                return;  // no room for the frame: it is skipped
            }
        }
        std::uint8_t* pixels = capture.pixels.data();
        Batch_Flush();
        // Rows padded to four bytes, bottom-up: the layout of an uncompressed frame.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        const int gl_y = static_cast<int>(scr.height) - scr.view_y - height;
        glReadPixels(scr.view_x, gl_y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* p = pixels + static_cast<std::size_t>(y) * row;
            for (int x = 0; x < width; ++x, p += 3) {
                const std::uint8_t red = p[0];
                p[0] = p[2];
                p[2] = red;
            }
            for (int pad = width * 3; pad < row; ++pad) pixels[static_cast<std::size_t>(y) * row + pad] = 0;
        }
        written = capture.writer->VideoFrame(width, height, pixels);
    }
    if (!written) Con_AddText("Problem capturing video frame!\n");
    WriteFrameSound(written);
}

void Capture_SoundFrame(const int16_t* samples, int frames) {
    if (!Capture_IsActive() || capture.writer->sound_rate() == 0 || frames <= 0 || !samples) return;
    const int room = kCaptureAudioFrames - capture.pending_frames;
    const int taken = frames < room ? frames : room;
    std::memcpy(capture.pending + capture.pending_frames * 2, samples,
                static_cast<std::size_t>(taken) * kAviAudioBlock);
    capture.pending_frames += taken;
    if (taken < frames && !capture.overflow_reported) {
        capture.overflow_reported = true;
        Con_DevWrite("Capture: the mixer ran ahead of the picture; %i frames of sound dropped\n",
                     frames - taken);
    }
}

int Capture_AdvanceSoundTime(int& sound_time) {
    if (!Capture_IsActive() || capture.writer->sound_rate() == 0) return 0;
    sound_time +=
        FramesForStep(capture.sound_steps++, capture.writer->sound_rate(), capture.writer->video_rate());
    return 1;
}

void Capture_DemoFinished() {
    if (!cl_link.capturedemo) return;
    cl_link.capturedemo = 0;
    StopCapture();
    CL_DropConnection();
    Host_ShutdownServer(false);
    Sys_Exit();
}

void Capture_Shutdown() {
    cl_link.capturedemo = 0;
    EndCapture();
}
