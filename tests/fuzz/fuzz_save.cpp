// Save games: the input is loaded with "load" as the player loads a save (the sample's map it
// names is spawned, the program state overwritten, the program's RestoreGame run), and then the
// restored level runs for a few frames, so that what the save put into entities is used.
#include "fuzz_support.h"
#include "net_session.h"

#include "core/cmd.h"
#include "host/host.h"
#include "server/server.h"

namespace {

constexpr char kSaveFile[] = "fuzz.sav";
constexpr int kFramesAfterLoad = 3;
constexpr float kFrameSeconds = 0.05f;

void Start() {
    FuzzCoreOptions options;
    options.with_sample = true;
    Fuzz_StartCore(options);
    Session_StartServer();
}

// A load replaces the level's memory, however far it got: the input's end must keep it.
struct keep_level {
    keep_level() = default;
    keep_level(const keep_level&) = delete;
    keep_level& operator=(const keep_level&) = delete;
    ~keep_level() { Fuzz_MarkSetUp(); }
};

void LoadAndPlay() {
    {
        keep_level keep;
        Cmd_RunLine("load fuzz", CmdSource::Command);
    }
    for (int i = 0; i < kFramesAfterLoad && sv.active; ++i) Host_FrameBody(kFrameSeconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    Fuzz_WriteGameFile(kSaveFile, data, size);
    // A sound's attenuation out of range ends the game with a message by design.
    return Fuzz_Run(LoadAndPlay, {"attenuation = "});
}
