/*
 * Checks that the error calls format their arguments printf-style and throw, each with its own
 * exception type, and that Sys_Exit throws a request with status 0.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each error formats its message, cut to its 1024-byte buffer, and throws its own type.
template <typename Error, typename Raise>
void ExpectMessage(Raise raise, const std::string& expected) {
    // An exception of another type passes this catch and makes gtest fail the test.
    try {
        raise();
        FAIL() << "no exception";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }
}

TEST(Errors, FormatAndThrow) {
    const std::string long_text(3000, 'q');
    // 2 + 1021 characters make 1023, which leaves one byte of the buffer for the closing zero.
    const std::string cut = "x " + std::string(1021, 'q');
    ExpectMessage<FatalError>([] { Sys_Fatal("Error opening %s: %s", "a.cfg", "denied"); },
                              "Error opening a.cfg: denied");
    ExpectMessage<FatalError>([&] { Sys_Fatal("x %s", long_text.c_str()); }, cut);
    ExpectMessage<HostError>([] { Host_Error("bad %d", 7); }, "bad 7");
    ExpectMessage<HostError>([&] { Host_Error("x %s", long_text.c_str()); }, cut);
    ExpectMessage<HostEndGame>([&] { Host_EndGame("x %s", long_text.c_str()); }, cut);
    try {
        Sys_Exit();
        FAIL() << "no exception";
    } catch (const ExitRequest& request) {
        EXPECT_EQ(request.status, 0);
    }
}

}  // namespace
