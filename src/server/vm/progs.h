// Game-logic program files and progsets. Each loaded file lives in a progset; exactly one progset
// is the active program, on whose tables the interpreter, the entity text code and the builtins
// work. "progs.dat" is the resting selection: every call into another progset ends with it
// selected again.
//
// A loaded program is checked once, at load, so that it cannot reach outside its own data:
// sections lie inside the file, global operands and definitions inside its globals, jumps and
// function starts inside its statements, names inside its strings. Opcodes and builtin numbers
// are checked when they run; entity, field, pointer, string and function values when they are used.
#pragma once

#include "core/mathlib.h"
#include "server/vm/globals.h"
#include "server/vm/progs_format.h"

#include <cstdint>

struct builtin_table_t;

inline constexpr int kProgsCachedNameSize = 80;

struct progset_t {
    const char* filename = "";  // the file it loads ("progs.dat", "fx.dat", ...)
    // The loaded program; null means the progset is empty. Its function count includes the
    // native function record that the loader appends.
    const progs_header_t* header = nullptr;
    int native_function = 0;  // index of that record: it runs builtin slot 120
    int edict_size = 0;       // bytes of one edict laid out by this program
    builtin_table_t* builtins = nullptr;
    // The one-name cache of PR_CallNamedFunction and PR_FindNamedFunction.
    char cached_name[kProgsCachedNameSize] = {};
    progs_function_t* cached_function = nullptr;

    // The program's tables (level or run memory, as the file was loaded).
    progs_statement_t* statements = nullptr;  // numstatements + 1: a final DONE
    progs_function_t* functions = nullptr;
    progs_def_t* globaldefs = nullptr;
    progs_def_t* fielddefs = nullptr;
    const char* strings = nullptr;
    pr_word* globals = nullptr;
    int numstatements = 0;
    int numfunctions = 0;  // with the native record
    int numglobaldefs = 0;
    int numfielddefs = 0;
    int strings_size = 0;
    int numglobals = 0;  // the file's count; the array holds at least kFixedGlobalWords
    int entityfields = 0;
};

// The six progsets: three of the server, three of the client.
extern progset_t pr_progs;    // "progs.dat": the main program, owner of the entities
extern progset_t pr_clogic;   // "clogic.dat": second spawn functions, native behaviours
extern progset_t pr_svhud;    // "svhud.dat": loaded, never run
extern progset_t pr_fx;       // "fx.dat"
extern progset_t pr_clhud;    // "clhud.dat"
extern progset_t pr_conproc;  // "conproc.dat": its calls see the client's time in global 31

// The active program. pr_globals is never null: before any load it points at zeroed words.
extern progset_t* pr_progset;
extern pr_word* pr_globals;

// The CRC-16 of every byte of the last file loaded (printed by the server information).
extern std::uint16_t pr_crc;
// Set when a loaded program's CRC was not the expected one (read by the client's baselines).
extern float old_progsdat;

// Loads a program file onto the hunk into `set` and makes it active. Returns the edict size, or
// 0 when the file cannot be read (the progset is then empty). A damaged file is a HostError
// naming the file and the fault; a wrong version, an unknown CRC or a saved field is fatal.
int PR_LoadProgset(const char* path, progset_t& set, int expected_crc);
// Loads "clogic.dat", "svhud.dat" and "progs.dat" for a new level (after level memory was
// released; progs.dat missing is fatal), lays the edict array out by progs.dat, finds the
// extension fields, and drops the previous level's engine strings. Leaves progs.dat active.
void PR_LoadServerProgsets();
// Empties a progset (its memory stays where it is).
void PR_ClearProgset(progset_t& set);
// Makes a loaded progset active; returns its edict size, or 0 (changing nothing) when it is
// null or empty. The interpreter's stacks are not touched.
int PR_SelectProgset(progset_t* set);

// Runs the named function of `set` to completion and returns its record, or null when the
// progset is empty or has no such function. Ends with progs.dat selected.
progs_function_t* PR_CallNamedFunction(const char* name, progset_t* set);
// The same lookup without running, with console messages. Ends with progs.dat selected.
progs_function_t* PR_FindNamedFunction(const char* name, progset_t* set);
// Runs `record` of `set` with `value` in parameter 0; returns 1 when it ran. Ends with progs.dat
// selected.
int PR_CallFunctionWithFloat(progs_function_t* record, progset_t* set, float value);

// Keeps a progset selected for a scope and selects progs.dat at its end.
class ProgsetScope {
public:
    explicit ProgsetScope(progset_t* set);
    ~ProgsetScope();
    ProgsetScope(const ProgsetScope&) = delete;
    ProgsetScope& operator=(const ProgsetScope&) = delete;
    int edict_size() const { return edict_size_; }

private:
    int edict_size_;
};

// String values. A value from 0 up is an offset into the active program's strings; a negative
// value is a handle on text that lives outside any program (valid whichever program is active).
//
// The text of a string value; a value that is neither is a program error.
const char* PR_GetString(int value);
// The same without the error: null for a bad value (for printing).
const char* PR_StringOrNull(int value);
// A value for text the engine owns: its offset when it lies in the active program's strings,
// else a handle that lasts until the next server program load (the text must live that long).
// The same pointer gets the same handle.
int PR_SetString(const char* text);
// A handle that lasts for the run, for text in buffers that live as long (builtins' buffers).
int PR_SetPermanentString(const char* text);
// A copy of the text kept until the next server program load, and its handle.
int PR_NewString(const char* text);
// Forgets a handle (the text is about to be freed); later use of the value is a program error.
void PR_DropString(int value);
// Drops every handle that PR_SetString and PR_NewString made (the level ended).
void PR_ClearLevelStrings();

// The active program's globals by fixed word.
inline float& PR_GlobalFloat(GlobalWord word) {
    return pr_globals[static_cast<int>(word)].f;
}
inline std::int32_t& PR_GlobalInt(GlobalWord word) {
    return pr_globals[static_cast<int>(word)].i;
}
inline Vec3 PR_GlobalVector(GlobalWord word) {
    const pr_word* w = pr_globals + static_cast<int>(word);
    return {w[0].f, w[1].f, w[2].f};
}
inline void PR_SetGlobalVector(GlobalWord word, const Vec3& v) {
    pr_word* w = pr_globals + static_cast<int>(word);
    w[0].f = v.x;
    w[1].f = v.y;
    w[2].f = v.z;
}

// The name of a function record of the active program ("" for a bad record).
const char* PR_FunctionName(const progs_function_t* record);
