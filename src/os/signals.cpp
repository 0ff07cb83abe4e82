#include "os/signals.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t quit_signalled = 0;

extern "C" void OnQuitSignal(int) {
    quit_signalled = 1;
}
}  // namespace

void Sys_InstallQuitSignals() {
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes carry on after the signal; sleeps and polls still return early, so
    // the quit is seen within the frame.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Sys_QuitSignalled() {
    return quit_signalled != 0;
}
