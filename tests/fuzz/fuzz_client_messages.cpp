// The server's reading of a client's messages: the sample game's first map runs, one client has
// joined through the loopback driver and signed on as the real client does, and every input is
// a run of messages from that client, each followed by a server frame that reads and answers
// it (moves, string commands, disconnects, and whatever the game logic does with them).
//
// An input is a list of records: a little-endian 16-bit word whose low 15 bits are a length
// and whose top bit marks an unreliable message, then that many bytes (fewer at the end).
//
// The level keeps running from one input to the next, as a server does while its clients come
// and go; a client that an input got dropped signs on again before the next, and a level that
// an error ended is started again.
#include "fuzz_support.h"
#include "net_session.h"

namespace {

constexpr int kLengthBits = 0x7FFF;
constexpr int kUnreliableBit = 0x8000;

void StartServer() {
    FuzzCoreOptions options;
    options.with_sample = true;
    Fuzz_StartCore(options);
    Session_StartServer();
    Session_Join();
    Fuzz_MarkSetUp();
}

void RunRecords(FuzzInput& input) {
    while (input.rest_size() > 0 && Session_SignedOn()) {
        const int word = input.byte() | (input.byte() << 8);
        const int length = word & kLengthBits;
        const int taken =
            length < static_cast<int>(input.rest_size()) ? length : static_cast<int>(input.rest_size());
        const std::uint8_t* bytes = input.rest();
        for (int i = 0; i < taken; ++i) input.byte();
        Session_Send(bytes, taken, (word & kUnreliableBit) == 0);
        Session_Frame();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (StartServer(), true);
    (void)started;
    FuzzInput input(data, size);
    return Fuzz_Run([&] {
        SessionKeepsLevel keep;
        Session_Join();
        RunRecords(input);
    });
}
