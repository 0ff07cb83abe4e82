// One host frame, and the recovery from errors raised inside it.
#include "core/host_clock.h"
#include "host/host.h"

#include "client/cl_main.h"
#include "client/keys.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/error.h"
#include "core/hooks.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/clock.h"
#include "os/error.h"
#include "os/signals.h"
#include "os/terminal.h"
#include "platform/capture.h"
#include "platform/input_devices.h"
#include "platform/window_events.h"
#include "render/render.h"
#include "server/host_lists.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "sound/cd_audio.h"
#include "sound/sound.h"
#include "ui/screen.h"

#include <cstdlib>
#include <string>

namespace {

constexpr double kMinFrameSeconds = 0.001;
constexpr double kMaxFrameSeconds = 0.1;
constexpr float kFallbackMaxFps = 80;
constexpr int kProfileFrames = 1000;
constexpr double kMillisecondsPerSecond = 1000.0;

bool error_entered = false;
double profile_seconds = 0;
int profile_frames = 0;
double speeds_time3 = 0;  // the clock after the previous frame's sound update

// A Host_Error: the local server ends, the client disconnects (a remote server's connection
// or a demo's playback too, which would otherwise fail again in every frame), the demo loop
// stops and the frame is abandoned.
void RecoverFromError(const HostError& error) {
    if (error_entered) Sys_Fatal("Host_Error: recursively entered");
    error_entered = true;
    try {
        SCR_HideLoadingPlaque();
        Con_Write("Host_Error: %s\n", error.what());
        Host_ShutdownServer(false);
        if (sys_dedicated) Sys_Fatal("Host_Error: %s\n", error.what());
        CL_DropConnection();
        host_demoloop.next = -1;
    } catch (const HostError&) {
        Sys_Fatal("Host_Error: recursively entered");
    } catch (const HostEndGame&) {
        Sys_Fatal("Host_Error: recursively entered");
    }
    error_entered = false;
}

// A Host_EndGame: an orderly end of the game; a running demo loop goes on with its next demo.
void RecoverFromEndGame(const HostEndGame& end) {
    if (developer.value) Con_Write("Host_EndGame: %s\n", end.what());
    try {
        Host_ShutdownServer(false);
        if (sys_dedicated) Sys_Fatal("Host_EndGame: %s\n", end.what());
        if (host_demoloop.next != -1)
            CL_PlayNextDemo();
        else
            CL_DropConnection();
    } catch (const HostError& error) {
        RecoverFromError(error);
    }
}

// Runs `step` with the frame's abort point around it.
template <typename Step>
void WithAbortPoint(Step step) {
    try {
        step();
    } catch (const HostError& error) {
        RecoverFromError(error);
    } catch (const HostEndGame& end) {
        RecoverFromEndGame(end);
    }
}

void ReadDedicatedConsole() {
    while (const char* line = Sys_ConsoleInput()) {
        Cbuf_AddText(line);
        Cbuf_AddText("\n");
    }
}

void FrameSteps(float elapsed) {
    std::rand();  // keeps the random sequence moving once per frame
    host_realclock += elapsed;
    if (max_fps.value < 1) Cvar_SetNumber("max_fps", kFallbackMaxFps);
    // A timedemo and a demo capture run as fast as the machine allows.
    const bool unlimited = cl_link.timedemo || Capture_IsDemoCapture();
    if (!unlimited && host_realclock - host_lastframeclock < 1.0 / max_fps.value) return;

    host_frameseconds = host_realclock - host_lastframeclock;
    if (slowmo.value != 0) host_frameseconds *= slowmo.value;
    host_lastframeclock = host_realclock;
    if (host_framerate.value > 0) {
        host_frameseconds = host_framerate.value;
    } else if (host_frameseconds > kMaxFrameSeconds) {
        host_frameseconds = kMaxFrameSeconds;
    } else if (host_frameseconds < kMinFrameSeconds) {
        host_frameseconds = kMinFrameSeconds;
    }

    Sys_PumpMessages();
    if (!sys_dedicated) Input_JoyButtons();
    Cbuf_Run();
    NET_RunPolls();
    // The client sends exactly once a frame: before the local server runs, or after it when
    // there is none.
    if (sv.active) CL_WriteToServer();
    ReadDedicatedConsole();
    Host_RunServerFrame(key_dest == KeyDest::Game);
    if (!sv.active) CL_WriteToServer();

    host_worldclock += host_frameseconds;
    if (cl_link.state == ca_connected) CL_ReadFromServer();

    double time1 = 0, time2 = 0;
    if (host_speeds.value) time1 = Sys_Seconds();
    if (!sys_dedicated) SCR_RefreshScreen();
    if (host_speeds.value) time2 = Sys_Seconds();
    if (cl_link.signon == Signon::Done) {
        S_FrameUpdate(r_frame.origin, r_frame.forward, r_frame.right, r_frame.up);
        CL_FadeDlights();
    } else {
        S_FrameUpdate(Vec3{}, Vec3{}, Vec3{}, Vec3{});
    }
    CDAudio_Frame();

    if (host_speeds.value) {
        const int server = static_cast<int>((time1 - speeds_time3) * kMillisecondsPerSecond);
        const int graphics = static_cast<int>((time2 - time1) * kMillisecondsPerSecond);
        speeds_time3 = Sys_Seconds();
        const int sound = static_cast<int>((speeds_time3 - time2) * kMillisecondsPerSecond);
        Con_Write("%3i tot %3i server %3i gfx %3i snd\n", server + graphics + sound, server, graphics, sound);
    }
    host_framenumber++;
}

}  // namespace

void Host_FrameBody(float elapsed) {
    WithAbortPoint([elapsed] { FrameSteps(elapsed); });
}

void Host_RunFrame(float elapsed) {
    if (!serverprofile.value) {
        Host_FrameBody(elapsed);
        return;
    }
    const double before = Sys_Seconds();
    Host_FrameBody(elapsed);
    profile_seconds += Sys_Seconds() - before;
    if (++profile_frames < kProfileFrames) return;
    const int msec = static_cast<int>(profile_seconds * kMillisecondsPerSecond / profile_frames);
    Con_Write("serverprofile: %2i clients %2i msec\n", SV_ActiveClientCount(), msec);
    profile_seconds = 0;
    profile_frames = 0;
}

void Host_RunCommands() {
    WithAbortPoint([] { Cbuf_Run(); });
}

void Sys_PumpMessages() {
    if (Sys_QuitSignalled()) Sys_Exit();
    if (!sys_dedicated) VID_PumpMessages();
}
