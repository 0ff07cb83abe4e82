/*
 * Starts a program with one pipe into its standard input and another that gathers its standard
 * output and error. The waiting methods alternate short reads with non-blocking checks for the
 * exit, so the child cannot stall on a full pipe while they wait. Once the child has been reaped,
 * exited_ keeps later calls from signalling or waiting on its pid, which the system may have given
 * to another process.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, const std::vector<int>& inherited) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // The child must not keep a write end of its own input, or it would never see end of file
        // after close_input().
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // Clears the close-on-exec flag, which would otherwise shut these descriptors at execv.
        for (int fd : inherited) fcntl(fd, F_SETFD, 0);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_fd_ = out[0];
    // Lets read_available() drain the pipe and return instead of blocking once it is empty.
    fcntl(output_fd_, F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_fd_ >= 0) close(output_fd_);
}

void ChildProcess::write(const std::string& text) {
    if (input_ < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        // With SIGPIPE ignored, a child that closed its input shows up here as a failed write, and
        // the remaining text is dropped.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void ChildProcess::close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

void ChildProcess::read_available(double seconds) {
    pollfd fd{output_fd_, POLLIN, 0};
    // Only the first bytes are waited for: 0.05 seconds becomes a poll of 50 ms, and 0 just looks.
    if (poll(&fd, 1, static_cast<int>(seconds * 1000)) <= 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(output_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::wait_for_output(const std::string& text, double seconds) {
    const double end = Now() + seconds;
    while (output_.find(text) == std::string::npos) {
        if (Now() > end) return false;
        read_available(0.05);
        if (output_.find(text) != std::string::npos) break;
        int status;
        if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped(status);
            // Text written just before the exit can still be in the pipe, so it is read before
            // giving the answer.
            read_available(0);
            return output_.find(text) != std::string::npos;
        }
        if (exited_) return false;
    }
    return true;
}

void ChildProcess::signal(int number) {
    if (!exited_) kill(pid_, number);
}

int ChildProcess::wait_exit(double seconds) {
    const double end = Now() + seconds;
    while (!exited_) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped(status);
            break;
        }
        read_available(0.02);
        if (Now() > end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            exited_ = true;
            status_ = -1;
        }
    }
    read_available(0);
    return status_;
}

bool ChildProcess::running() {
    int status;
    if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) reaped(status);
    return !exited_;
}

void ChildProcess::reaped(int status) {
    exited_ = true;
    // An exit with 3 gives status 3 and signal 0; a death by SIGKILL gives status -1 and signal 9.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

double ChildProcess::cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name in parentheses may itself hold spaces or brackets, so fields are counted
    // from the last ')', where field 3 begins two characters on.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    // Fields 14 and 15 count clock ticks: 150 + 50 at 100 ticks a second is 2 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
