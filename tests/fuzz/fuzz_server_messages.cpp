// The client's reading of a server's messages: the client has signed on to the sample game's
// first map (its sign-on, recorded once from the sample's server at start-up, is parsed as a
// remote server's would be), and every input is a run of messages from that server, each
// parsed and followed by the client frame's entity update. Nothing is drawn: the renderer's
// hooks stay empty.
//
// An input is a list of records: a little-endian 16-bit length, then that many bytes (fewer
// at the end).
//
// The client keeps its state from one input to the next, refused messages included, since a
// refusal leaves the tables valid; it signs on again from the recording when an input left it
// without a level (a server information cut short, say) or started a local server.
#include "fuzz_support.h"
#include "net_session.h"

#include "client/cl_main.h"
#include "client/client.h"
#include "client/teamplay.h"
#include "os/error.h"
#include "server/server.h"
#include "server/sv_clients.h"

namespace {

// Frames recorded after the sign-on: entities and sounds are under way when the inputs start.
constexpr int kRecordedFrames = 12;

std::vector<SessionMessage> signon;
int level_resets = 0;
bool needs_signon = true;

void SignOn() {
    if (sv.active) Host_ShutdownServer(false);
    Session_ClientSignOn(signon);
    needs_signon = false;
}

void Start() {
    FuzzCoreOptions options;
    options.with_sample = true;
    options.args = {"-simsound"};
    Fuzz_StartCore(options);
    Session_StartServer(true);
    const SessionRecording recording = Session_Record(kRecordedFrames);
    signon = recording.signon;
    signon.insert(signon.end(), recording.walk.begin(), recording.walk.end());
    cl_hooks.reset_triggers = [] {
        CL_ResetTriggers();
        ++level_resets;
    };
    SignOn();
    Fuzz_MarkSetUp();
}

void RunRecords(FuzzInput& input) {
    while (input.rest_size() > 0 && cl_link.state == ca_connected) {
        const int length = input.byte() | (input.byte() << 8);
        const int taken =
            length < static_cast<int>(input.rest_size()) ? length : static_cast<int>(input.rest_size());
        const std::uint8_t* bytes = input.rest();
        for (int i = 0; i < taken; ++i) input.byte();
        Session_ClientParse(bytes, taken);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    FuzzInput input(data, size);
    return Fuzz_Run([&] {
        SessionKeepsLevel keep;
        if (needs_signon) SignOn();
        // A refused message leaves every table as valid as before it: the next input goes on
        // from there as if the server had kept sending.
        cl_link.state = ca_connected;
        level_resets = 0;
        try {
            RunRecords(input);
        } catch (const ExitRequest&) {
            // A server may make the client run "quit".
        } catch (...) {
            // A new level cut short by the refusal is no level to go on with.
            needs_signon = sv.active || !cl.worldmodel || level_resets > 0;
            throw;
        }
        needs_signon = sv.active || !cl.worldmodel;
    });
}
