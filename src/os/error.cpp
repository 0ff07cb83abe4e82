#include "os/error.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr int kFatalBufferSize = 1024;
}

void Sys_Fatal(const char* format, ...) {
    char message[kFatalBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a long message and always terminates it.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw FatalError(message);
}

void Sys_Exit() {
    throw ExitRequest{0};
}
