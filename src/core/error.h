// Recoverable errors. Host_Error and Host_EndGame throw; the host catches them at the start of
// the frame (or around start-up scripts), ends the local server and the connection, and goes on.
// Fatal errors are Sys_Fatal's (os/error.h).
#pragma once

#include "os/error.h"

#include <stdexcept>

// A recoverable error; what() is the formatted message (at most 1023 bytes).
struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An orderly end of the current game; what() is the formatted message.
struct HostEndGame : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Formats the message into 1024 bytes and throws HostError. Never returns.
[[noreturn, gnu::format(printf, 1, 2)]] void Host_Error(const char* format, ...);
// Formats the message into 1024 bytes and throws HostEndGame. Never returns.
[[noreturn, gnu::format(printf, 1, 2)]] void Host_EndGame(const char* format, ...);
