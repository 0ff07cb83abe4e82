#include "core/error.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr int kErrorBufferSize = 1024;
}

void Host_Error(const char* format, ...) {
    char message[kErrorBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw HostError(message);
}

void Host_EndGame(const char* format, ...) {
    char message[kErrorBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw HostEndGame(message);
}
