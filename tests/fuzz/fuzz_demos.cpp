// Demo playback: a fuzzed file in the game folder is played with "timedemo", so that each
// client frame takes the next record (its length, the view angles and the message) and the
// parser reads the message, until the file ends, a record is refused or the client stops.
// Nothing is drawn: the renderer's hooks stay empty.
//
// Like a demo played after another, a demo without a server information of its own plays on
// the level the client last had: at first the sample's first map, signed on from a recording
// of the sample's server, and again whenever a demo left the client with no level at all.
#include "fuzz_support.h"
#include "net_session.h"

#include "client/cl_main.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/host_clock.h"
#include "os/error.h"
#include "server/server.h"
#include "server/sv_clients.h"

namespace {

constexpr float kFrameSeconds = 0.05f;
// A demo of more records than this is cut short: each input stays quick.
constexpr int kMaxFrames = 2000;

std::vector<SessionMessage> signon;

void Start() {
    FuzzCoreOptions options;
    options.with_sample = true;
    options.args = {"-simsound"};
    Fuzz_StartCore(options);
    Session_StartServer(true);
    signon = Session_Record(0).signon;
    Session_ClientSignOn(signon);
    Fuzz_MarkSetUp();
}

void Play() {
    Cmd_RunLine("timedemo fuzz", CmdSource::Command);
    for (int frame = 0; frame < kMaxFrames && cl_link.demoplayback; ++frame) {
        ++host_framenumber;
        host_frameseconds = kFrameSeconds;
        CL_ReadFromServer();
    }
}

// Whatever the demo did, the next one starts from a client that plays nothing, on a level.
void EndPlayback() {
    if (sv.active) Host_ShutdownServer(false);
    Session_ClientDrop();
    if (!cl.worldmodel) Session_ClientSignOn(signon);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    Fuzz_WriteGameFile("fuzz.dem", data, size);
    Fuzz_Run([&] {
        SessionKeepsLevel keep;
        try {
            Play();
        } catch (const ExitRequest&) {
            // A demo may make the client run "quit".
        }
    });
    return Fuzz_Run([] {
        SessionKeepsLevel keep;
        EndPlayback();
    });
}
