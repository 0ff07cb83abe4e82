// The builtin table: engine functions that a program calls by slot number (a function record whose
// first statement is -n calls slot n). One table of 440 slots serves every progset. Owners of
// builtins register rows of {slot, name, function}; a slot nobody filled raises the program
// error "unimplemented builtin" when it runs, never before.
//
// A builtin takes no arguments and returns nothing: it reads parameter i from global word
// 4 + 3 x i of the active program (pr_vm.argc holds how many were passed) and leaves its result
// in words 1..3. The helpers below do that with the checks that values from a program need.
#pragma once

#include "core/mathlib.h"
#include "server/vm/globals.h"
#include "server/vm/progs.h"

#include <cstddef>

struct edict;

inline constexpr int kBuiltinCount = 440;

using builtin_t = void (*)();

struct builtin_row {
    int slot;
    const char* name;
    builtin_t function;
};

struct builtin_table_t {
    builtin_t functions[kBuiltinCount];
    const char* names[kBuiltinCount];
    int count = kBuiltinCount;
};

// Every slot starts as PF_MissingBuiltin.
extern builtin_table_t PR_BuiltinTable;

// Fills the rows' slots. A slot outside 0..439, or one already filled by another function, is
// fatal (two owners claimed it).
void PR_RegisterBuiltins(const builtin_row* rows, std::size_t count);
template <std::size_t N>
void PR_RegisterBuiltins(const builtin_row (&rows)[N]) {
    PR_RegisterBuiltins(rows, N);
}
// Puts a slot back to PF_MissingBuiltin.
void PR_UnregisterBuiltin(int slot);
// Raises the program error "unimplemented builtin".
void PF_MissingBuiltin();

// Parameters of the current builtin call.
inline float PR_ParmFloat(int i) {
    return pr_globals[PR_ParmWord(i)].f;
}
inline int PR_ParmInt(int i) {
    return pr_globals[PR_ParmWord(i)].i;
}
inline Vec3 PR_ParmVector(int i) {
    const pr_word* w = pr_globals + PR_ParmWord(i);
    return {w[0].f, w[1].f, w[2].f};
}
// The text of a string parameter (a bad value is a program error).
inline const char* PR_ParmString(int i) {
    return PR_GetString(PR_ParmInt(i));
}
// The edict of an entity parameter (a bad value is a program error).
edict* PR_ParmEntity(int i);

// Results.
inline void PR_ReturnFloat(float value) {
    PR_GlobalFloat(GlobalWord::Return) = value;
}
inline void PR_ReturnInt(int value) {
    PR_GlobalInt(GlobalWord::Return) = value;
}
inline void PR_ReturnVector(const Vec3& value) {
    PR_SetGlobalVector(GlobalWord::Return, value);
}
void PR_ReturnEntity(const edict* ed);
