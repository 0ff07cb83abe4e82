#include "os/terminal.h"

#include "os/conhost.h"
#include "os/conscreen.h"
#include "os/error.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

bool sys_dedicated = false;

namespace {

constexpr int kInputLineSize = 256;  // 255 characters and the terminator
constexpr int kPrintBufferSize = 1024;
constexpr int kInputQueueSize = 4096;  // bytes read from standard input, not yet looked at
constexpr int kStdin = 0;
constexpr int kStdout = 1;

constexpr char kBackspace = 8;
constexpr char kDelete = 127;  // what a terminal's Backspace key usually sends
constexpr char kEraseEcho[] = "\b \b";
constexpr char kEnterEcho[] = "\r\n";
constexpr char kEmptyEnter[] = "\r";

struct console_state {
    bool mode_saved = false;
    termios saved_mode = {};
    bool exit_handler_registered = false;

    char line[kInputLineSize] = {};
    int length = 0;
    char returned[kInputLineSize] = {};  // the last line handed out
    bool after_carriage_return = false;  // the '\n' of a "\r\n" pair ends no second line

    unsigned char queue[kInputQueueSize] = {};
    int head = 0;
    int tail = 0;
    bool end_of_input = false;  // the system reported the end; the queue may still hold bytes
    bool ended = false;         // everything up to the end has been handed out
};

console_state console;

void WriteOut(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(kStdout, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd wait = {kStdout, POLLOUT, 0};
                constexpr int kOutputWaitMs = 100;
                if (poll(&wait, 1, kOutputWaitMs) > 0) continue;
            }
            return;  // a closed or failing output loses the text, not the server
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// The screen shows what is typed, as a console window does; standard output only on a terminal.
void Echo(const char* text) {
    ConScreen_Write(text);
    if (Sys_ConsoleIsTerminal()) WriteOut(text, std::strlen(text));
}

// Moves whatever standard input has ready into the queue without waiting. False when nothing
// came (nothing pending, or the input is at its end).
bool FillQueue() {
    if (console.end_of_input) return false;
    pollfd ready = {kStdin, POLLIN, 0};
    const int count = poll(&ready, 1, 0);
    if (count < 0) {
        if (errno == EINTR) return false;
        Sys_Fatal("Error getting # of console events");
    }
    if (count == 0) return false;
    if (ready.revents & POLLNVAL) {
        console.end_of_input = true;  // no standard input at all
        return false;
    }
    const ssize_t got = read(kStdin, console.queue, sizeof console.queue);
    if (got > 0) {
        console.head = 0;
        console.tail = static_cast<int>(got);
        return true;
    }
    if (got == 0) {
        console.end_of_input = true;
        return false;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return false;
    if (errno == EIO) {
        console.end_of_input = true;  // the terminal hung up
        return false;
    }
    Sys_Fatal("Error reading console input");
}

const char* HandOutLine() {
    console.line[console.length] = 0;
    std::memcpy(console.returned, console.line, static_cast<std::size_t>(console.length) + 1);
    console.length = 0;
    return console.returned;
}

// One byte of input; the finished line when it ends one.
const char* TakeByte(unsigned char byte, bool return_on_enter) {
    const char c = static_cast<char>(byte);
    const bool swallow = console.after_carriage_return && c == '\n';
    console.after_carriage_return = c == '\r';
    if (swallow) return nullptr;

    if (c == '\r' || c == '\n') {
        Echo(kEnterEcho);
        if (console.length > 0) return HandOutLine();
        if (return_on_enter) {
            std::memcpy(console.returned, kEmptyEnter, sizeof kEmptyEnter);
            return console.returned;
        }
        return nullptr;
    }
    if (c == kBackspace || c == kDelete) {
        Echo(kEraseEcho);
        if (console.length > 0) --console.length;
        return nullptr;
    }
    // Bytes are signed: those from 128 up are below 32 here and ignored with the control codes.
    if (c >= 32 && console.length < kInputLineSize - 1) {
        const char echo[2] = {c, 0};
        Echo(echo);
        console.line[console.length++] = c;
    }
    return nullptr;
}

extern "C" void RestoreConsoleAtExit() {
    Sys_ConsoleClose();
}

double MonotonicSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

bool Sys_ConsoleOpen() {
    // A front-end that closes our output must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    if (!console.exit_handler_registered) {
        std::atexit(RestoreConsoleAtExit);
        console.exit_handler_registered = true;
    }
    if (!Sys_ConsoleIsTerminal() || console.mode_saved) return true;

    termios mode = {};
    if (tcgetattr(kStdin, &mode) != 0) return false;
    console.saved_mode = mode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(kStdin, TCSANOW, &mode) != 0) return false;
    console.mode_saved = true;
    return true;
}

void Sys_ConsoleClose() {
    if (!console.mode_saved) return;
    tcsetattr(kStdin, TCSANOW, &console.saved_mode);
    console.mode_saved = false;
}

void Sys_ConsoleWrite(const char* text) {
    if (!sys_dedicated || !text) return;
    // Text that went through the C streams first keeps its place.
    std::fflush(stdout);
    WriteOut(text, std::strlen(text));
    ConScreen_Write(text);
}

void Sys_ConsolePrint(const char* format, ...) {
    if (!sys_dedicated) return;
    char text[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Sys_ConsoleWrite(text);
}

const char* Sys_ConsoleInput(bool return_on_enter) {
    if (!sys_dedicated) return nullptr;
    // Keys typed through the console host come first; they work after the input has ended too.
    ConsoleKeyRecord key;
    while (ConKeys_Take(&key)) {
        if (key.key_down) continue;
        if (const char* line = TakeByte(static_cast<unsigned char>(key.character), return_on_enter))
            return line;
    }
    if (console.ended) return nullptr;
    while (console.head < console.tail || FillQueue()) {
        const unsigned char byte = console.queue[console.head++];
        if (const char* line = TakeByte(byte, return_on_enter)) return line;
    }
    if (console.end_of_input) {
        console.ended = true;
        // A last line without its line end still counts.
        if (console.length > 0) return HandOutLine();
    }
    return nullptr;
}

bool Sys_ConsoleIsTerminal() {
    return isatty(kStdin) == 1;
}

void Sys_ConsoleWaitForEnter(double seconds) {
    // A front-end on the console host link can press Enter as well.
    const bool hosted = ConHost_Running();
    if (!sys_dedicated || (!Sys_ConsoleIsTerminal() && !hosted)) return;
    const double deadline = MonotonicSeconds() + seconds;
    while (true) {
        if (Sys_ConsoleInput(true)) return;
        if (console.ended && !hosted) return;
        const double remaining = deadline - MonotonicSeconds();
        if (remaining <= 0) return;
        constexpr double kLongestPollSeconds = 1.0;
        constexpr double kHostedPollSeconds = 0.05;  // injected keys do not wake the poll
        const double longest = hosted ? kHostedPollSeconds : kLongestPollSeconds;
        const double step = remaining < longest ? remaining : longest;
        // An ended or piped input would not wait in the poll, so the link's pauses sleep.
        pollfd ready = {kStdin, POLLIN, 0};
        const bool poll_input = Sys_ConsoleIsTerminal() && !console.ended;
        poll(poll_input ? &ready : nullptr, poll_input ? 1 : 0, static_cast<int>(step * 1000.0) + 1);
    }
}

bool Sys_ConsoleInputEnded() {
    return console.ended;
}

void Sys_ConsoleResetInput() {
    console.length = 0;
    console.after_carriage_return = false;
    console.head = console.tail = 0;
    console.end_of_input = false;
    console.ended = false;
}
