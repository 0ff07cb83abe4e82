// Fatal errors and orderly exits. Both travel as exceptions to the program's entry, which
// runs the shutdown and ends the process; destructors of everything in between run.
#pragma once

#include <stdexcept>
#include <string>

// Thrown by Sys_Fatal. The message is already formatted (at most 1023 bytes).
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown by Sys_Exit and by a quit signal; the entry runs the shutdown and ends with `status`.
struct ExitRequest {
    int status = 0;
};

// Formats the message (cut to 1023 bytes) and throws FatalError. Never returns.
[[noreturn, gnu::format(printf, 1, 2)]] void Sys_Fatal(const char* format, ...);

// Throws ExitRequest{0}. Never returns.
[[noreturn]] void Sys_Exit();
