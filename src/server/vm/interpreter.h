// The interpreter: runs one function of the active program to completion. It is reentrant: a
// builtin may run another function, which stacks on the same call and locals stacks and runs until
// its own function returns. A program error prints the statement and the call stack, empties both
// stacks, selects "progs.dat" and ends in Host_Error "Program error".
#pragma once

#include "server/vm/progs_format.h"

#include <string>

inline constexpr int kMaxStackDepth = 32;
inline constexpr int kLocalStackSize = 2048;
inline constexpr int kRunawayLimit = 10000000;

struct progset_t;

struct pr_frame_t {
    int statement = 0;                     // where the caller resumes
    progs_function_t* function = nullptr;  // the caller
    const progset_t* program = nullptr;    // the caller's program
};

struct interpreter_state {
    pr_frame_t stack[kMaxStackDepth + 1];
    int depth = 0;
    pr_word local_stack[kLocalStackSize];
    int local_used = 0;
    // The statement and function being run, for error reports and the stack trace.
    int xstatement = 0;
    progs_function_t* xfunction = nullptr;
    const progset_t* xprogram = nullptr;
    int argc = 0;  // arguments of the current builtin call (0..8)
    // Statements one call may run before it is stopped as a runaway loop (tools that run
    // untrusted programs by the thousand lower it).
    int runaway_limit = kRunawayLimit;
    bool trace = false;  // print every statement before it runs
};

extern interpreter_state pr_vm;

// Runs function `fnum` of the active program; a negative number calls builtin slot -fnum.
// Function 0 or one beyond the table dumps the current entity and is Host_Error
// "PR_ExecuteProgram: NULL function".
void PR_ExecuteProgram(int fnum);
// Pushes the current frame, saves the function's locals, copies the arguments in and makes it
// current. Returns the statement index before its first statement.
int PR_EnterFunction(const progs_function_t* record);
// Prints the statement and stack trace and the message; empties the stacks, selects progs.dat,
// then Host_Error "Program error".
[[noreturn, gnu::format(printf, 1, 2)]] void PR_ProgramError(const char* format, ...);

// Prints the call stack as the program error does.
void PR_PrintStackTrace();

// The integer part of a float, toward zero; values beyond the int range give INT_MIN, as the
// processor's conversion does.
int PR_FloatToInt(float value);
