// The fatal-error path: the message goes to the log and the console, the host shuts down
// once, and the process ends with status 1.
#include "host/host.h"

#include "core/console.h"
#include "os/conhost.h"
#include "os/error.h"
#include "os/terminal.h"
#include "os/window.h"
#include "platform/vid.h"

#include <string>

namespace {

constexpr double kEnterWaitSeconds = 60.0;
constexpr const char* kStars = "***********************************\n";

bool fatal_entered = false;
bool teardown_done = false;

}  // namespace

int Host_HandleFatal(const char* message) {
    const bool second = fatal_entered;
    fatal_entered = true;

    std::string logged = message;
    if (logged.empty() || logged.back() != '\n') logged += '\n';
    Con_WriteLog(logged.c_str());

    if (sys_dedicated) {
        Sys_ConsoleWrite("\n");
        Sys_ConsoleWrite(kStars);
        Sys_ConsolePrint("ERROR: %s\n", message);
        Sys_ConsoleWrite("Press Enter to exit\n");
        Sys_ConsoleWrite(kStars);
        Sys_ConsoleWaitForEnter(kEnterWaitSeconds);
    } else {
        // The input is released once, so that the box can be answered.
        if (!second) VID_ReleaseInput();
        Win_FatalBox(second ? "Double Korva Error" : "Korva Error", message);
    }

    if (!teardown_done) {
        teardown_done = true;
        try {
            Host_Teardown();
        } catch (const FatalError& again) {
            Host_HandleFatal(again.what());
        } catch (const ExitRequest&) {}
    }
    ConHost_Stop();
    Sys_ConsoleClose();
    return 1;
}
