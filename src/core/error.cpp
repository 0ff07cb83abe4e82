/*
 * Formats a printf-style message into a string, closes the argument list and only then throws the
 * message, as HostError or HostEndGame, so va_end runs before the stack unwinds.
 */
#include "core/error.h"

#include "core/strings.h"

#include <cstdarg>
#include <string>

namespace {
constexpr int kErrorBufferSize = 1024;
}

void Host_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = Com_VFormat(kErrorBufferSize, format, args);
    va_end(args);
    throw HostError(message);
}

void Host_EndGame(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = Com_VFormat(kErrorBufferSize, format, args);
    va_end(args);
    throw HostEndGame(message);
}
