// Runs the real program as a child with pipes on its standard input and output, for the
// system tests. Every wait is bounded.
#pragma once

#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts `program` with `args` in `folder` (the current folder when empty). The descriptors
    // in `inherited` stay open in the child under the same numbers.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& folder = "", const std::vector<int>& inherited = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    void write(const std::string& text);
    void close_input();
    // Reads output until `text` has appeared or `seconds` pass; true when it appeared.
    bool wait_for_output(const std::string& text, double seconds);
    // Reads the output waiting now, without waiting (keeps a chatty child from blocking).
    void read_pending() { read_available(0); }
    // All output read so far (standard output and standard error together).
    const std::string& output() const { return output_; }
    void signal(int number);
    // Waits for the exit at most `seconds`; returns the exit status, or -1 on a time-out or a
    // death by signal (the child is then killed).
    int wait_exit(double seconds);
    // Whether the child still runs, without waiting; an ended child is reaped and its status kept.
    bool running();
    // The signal that ended the child, or 0 while it runs or when it exited by itself.
    int exit_signal() const { return signal_; }
    // Processor time (user + system) used so far, in seconds.
    double cpu_seconds() const;

private:
    void read_available(double seconds);
    void reaped(int status);
    int pid_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    bool exited_ = false;
    int status_ = -1;
    int signal_ = 0;
    std::string output_;
};
