// Outside programs: started from an argument list (never through a shell) in a given folder,
// then polled for their end.
#pragma once

// The state of a started program.
enum class ProcessState : int { Running = 0, Exited = 1, Unknown = 2 };

// Starts argv[0] (searched on PATH) with `argv` (null-terminated) in `folder` (null: the
// current one). Returns the process id, or -1 when it could not be started.
int Sys_StartProcess(const char* const* argv, const char* folder);
// Asks without waiting: Running, Exited (with `exit_code` set), or Unknown when the process is
// not ours or cannot be asked about (it is forgotten then).
ProcessState Sys_PollProcess(int process, int& exit_code);
// Waits for the end; the exit code, or -1 when it cannot be had.
int Sys_WaitProcess(int process);
