#include "os/process.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

namespace {

// The status word of waitpid as an exit code: a signal's end counts as 128 + the signal.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int Sys_StartProcess(const char* const* argv, const char* folder) {
    if (!argv || !argv[0]) return -1;
    // The child reports a failed exec through a pipe that closes on a successful one, so that
    // a missing program is a failed start rather than an exit code.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (child == 0) {
        close(report[0]);
        int error = 0;
        if (folder && chdir(folder) != 0) {
            error = errno;
        } else {
            execvp(argv[0], const_cast<char* const*>(argv));
            error = errno;
        }
        [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        return -1;
    }
    return static_cast<int>(child);
}

ProcessState Sys_PollProcess(int process, int& exit_code) {
    if (process <= 0) return ProcessState::Unknown;
    int status = 0;
    const pid_t done = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    if (done == 0) return ProcessState::Running;
    if (done < 0) return ProcessState::Unknown;
    exit_code = ExitCodeOf(status);
    return ProcessState::Exited;
}

int Sys_WaitProcess(int process) {
    if (process <= 0) return -1;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(static_cast<pid_t>(process), &status, 0);
    } while (done < 0 && errno == EINTR);
    return done < 0 ? -1 : ExitCodeOf(status);
}
