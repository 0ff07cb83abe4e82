// The interpreter: the 66 opcodes, the call and locals stacks, the trace and the program error.
#include "server/vm/interpreter.h"

#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/strings.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/edict_text.h"
#include "server/vm/progs.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

// Runs game-logic bytecode: entering a function stacks a frame, a dispatch loop executes
// statements, and the run ends when its first function returns. Nested runs share the frames,
// saved locals and report position in pr_vm, while each keeps its own statement pointer and
// runaway count. Statement operands index the globals unchecked because the loader has checked
// them; entity, field and pointer values arise at run time and are checked at use. Locals live at
// fixed places in the globals, so entering saves them and leaving restores them, which makes
// recursion possible. Errors print from pr_vm before it is reset.
interpreter_state pr_vm;

namespace {

// Indexed by opcode number, so the order must match the opcode enumeration and the handler table
// in PR_ExecuteProgram. The six loads share one name because they differ only in the type of the
// value.
constexpr const char* kOpcodeNames[kOpcodeCount] = {
    "DONE",       "MUL_F",      "MUL_V",      "MUL_FV",    "MUL_VF",    "DIV",      "ADD_F",    "ADD_V",
    "SUB_F",      "SUB_V",      "EQ_F",       "EQ_V",      "EQ_S",      "EQ_E",     "EQ_FNC",   "NE_F",
    "NE_V",       "NE_S",       "NE_E",       "NE_FNC",    "LE",        "GE",       "LT",       "GT",
    "INDIRECT",   "INDIRECT",   "INDIRECT",   "INDIRECT",  "INDIRECT",  "INDIRECT", "ADDRESS",  "STORE_F",
    "STORE_V",    "STORE_S",    "STORE_ENT",  "STORE_FLD", "STORE_FNC", "STOREP_F", "STOREP_V", "STOREP_S",
    "STOREP_ENT", "STOREP_FLD", "STOREP_FNC", "RETURN",    "NOT_F",     "NOT_V",    "NOT_S",    "NOT_ENT",
    "NOT_FNC",    "IF",         "IFNOT",      "CALL0",     "CALL1",     "CALL2",    "CALL3",    "CALL4",
    "CALL5",      "CALL6",      "CALL7",      "CALL8",     "STATE",     "GOTO",     "AND",      "OR",
    "BITAND",     "BITOR"};

constexpr int kOpcodeNameWidth = 10;
constexpr int kTraceCellWidth = 20;
constexpr int kErrorMessageSize = 1024;
constexpr double kThinkInterval = 0.1;
constexpr double kTurboStep = 0.05;
constexpr double kTurboMinimum = 0.0001;

// Skips the switch when the program is already active, which is the usual case after a builtin
// call.
void Activate(progset_t* set) {
    if (pr_progset != set) PR_SelectProgset(set);
}

// After any error that leaves the interpreter, the next level must find it idle.
void ResetAfterError() {
    // Dropping the depth and the used count is enough to empty both stacks: entries above them are
    // overwritten before they are read again.
    pr_vm.depth = 0;
    pr_vm.local_used = 0;
    // The next outermost call keeps these as its bottom frame, and the function that failed
    // may belong to a program that is gone by then (the level ended with the error).
    pr_vm.xfunction = nullptr;
    pr_vm.xprogram = nullptr;
    pr_vm.xstatement = 0;
    PR_SelectProgset(&pr_progs);
}

// Resets the interpreter when an exception passes through a run. It compares exception counts
// instead of testing for any exception, so a run that starts and returns normally while another
// exception is already unwinding does not wipe the state.
struct UnwindGuard {
    int exceptions = std::uncaught_exceptions();
    UnwindGuard() = default;
    UnwindGuard(const UnwindGuard&) = delete;
    UnwindGuard& operator=(const UnwindGuard&) = delete;
    ~UnwindGuard() {
        if (std::uncaught_exceptions() > exceptions) ResetAfterError();
    }
};

// Checked access to entity memory. Values come from the program and are trusted in nothing.
[[noreturn, gnu::noinline]] void BadEntity(int value) {
    PR_ProgramError("bad entity value %d", value);
}
[[noreturn, gnu::noinline]] void BadField(int value) {
    PR_ProgramError("bad field value %d", value);
}
[[noreturn, gnu::noinline]] void BadPointer(int value) {
    PR_ProgramError("bad pointer value %d", value);
}

// Turns an entity value, a byte offset from the start of the entity array, into an address. The
// unsigned cast makes a negative value huge, so one comparison covers both ends. With no entities
// the product is 0 and the test stops there, before the division by the stride.
inline std::uint8_t* EntityAt(int value) {
    const edict_table& table = pr_edicts;
    const unsigned offset = static_cast<unsigned>(value);
    if (offset >= static_cast<unsigned>(table.count) * static_cast<unsigned>(table.stride) ||
        offset % static_cast<unsigned>(table.stride) != 0)
        BadEntity(value);
    return table.base + offset;
}

// Finds `size` consecutive field words of an entity. Subtracting on the right side avoids an
// overflow in word + size: with 105 field words a vector at 102 fits, while at 103 only 2 words
// are left and the load is an error.
inline pr_word* FieldOf(int entity, int field, int size) {
    std::uint8_t* base = EntityAt(entity);
    const unsigned word = static_cast<unsigned>(field);
    const unsigned words = static_cast<unsigned>(pr_edicts.field_words);
    if (word >= words || static_cast<unsigned>(size) > words - word) BadField(field);
    return reinterpret_cast<pr_word*>(base + kEdictHeaderSize) + word;
}

// Checks a value made by the ADDRESS opcode again at the store, because by then it is just an
// integer in a global that the program may have changed. It must fall in a live entity, past the
// header, on a word boundary, with room for `size` words.
inline pr_word* PointerOf(int value, int size) {
    const edict_table& table = pr_edicts;
    const unsigned offset = static_cast<unsigned>(value);
    if (offset >= static_cast<unsigned>(table.count) * static_cast<unsigned>(table.stride)) BadPointer(value);
    const unsigned within = offset % static_cast<unsigned>(table.stride);
    // A store reaches only the field area, never the engine header.
    if (within < static_cast<unsigned>(kEdictHeaderSize)) BadPointer(value);
    const unsigned field_byte = within - kEdictHeaderSize;
    const unsigned words = static_cast<unsigned>(table.field_words);
    if (field_byte % 4 != 0 || field_byte / 4 >= words ||
        static_cast<unsigned>(size) > words - field_byte / 4)
        BadPointer(value);
    return reinterpret_cast<pr_word*>(table.base + offset);
}

// Tells whether the world entity refuses assignments. Without the hook it counts as unprotected,
// as it does while the server is not active and the world's fields can still be filled in.
bool WorldProtected() {
    return vm_hooks.server_active && vm_hooks.server_active();
}

// Builtin numbers are negated function values, held wide so that no value overflows.
void CallBuiltin(long long slot, const char* bad_format) {
    if (slot < 0 || slot >= PR_BuiltinTable.count) PR_ProgramError(bad_format, slot);
    PR_BuiltinTable.functions[slot]();
}

// Makes f the current function and returns the index before its first statement, since the
// dispatch step advances before it fetches. The saved statement comes from xstatement, so a caller
// must record its call statement there first.
[[gnu::always_inline]] inline int Enter(progset_t* prog, progs_function_t* f) {
    if (!f) Host_Error("PR_EnterFunction: NULL function\n");
    interpreter_state& vm = pr_vm;
    vm.stack[vm.depth] = {vm.xstatement, vm.xfunction, vm.xprogram};
    ++vm.depth;
    // The depth is raised before the test, so the frame just stored shows in the stack trace.
    // Entry 32 of the stack array stays free for the running function that PR_PrintStackTrace
    // writes there.
    if (vm.depth >= kMaxStackDepth) PR_ProgramError("stack overflow");

    // The locals must be saved before the arguments are copied, because the arguments land in the
    // same words. In a recursive call those words still hold the caller's values.
    const int locals = f->locals;
    if (vm.local_used + locals > kLocalStackSize)
        PR_ProgramError("PR_ExecuteProgram: locals stack overflow\n");
    pr_word* G = prog->globals;
    // Locals are a handful of words: a plain loop beats a call of memcpy.
    pr_word* saved = vm.local_stack + vm.local_used;
    const pr_word* from_locals = G + f->parm_start;
    for (int k = 0; k < locals; ++k) saved[k] = from_locals[k];
    vm.local_used += locals;

    // Arguments arrive three words apart but are packed in the locals. With parm_start 100 and
    // sizes 1 and 3, word 4 goes to 100 and words 7..9 go to 101..103.
    int to = f->parm_start;
    for (int i = 0; i < f->numparms; ++i) {
        const pr_word* from = G + PR_ParmWord(i);
        for (int j = 0; j < f->parm_size[i]; ++j) G[to++] = from[j];
    }
    vm.xfunction = f;
    vm.xprogram = prog;
    return f->first_statement - 1;
}

// Restores the caller's locals and frame; returns the statement to resume after.
[[gnu::always_inline]] inline int Leave(progset_t* prog) {
    interpreter_state& vm = pr_vm;
    if (vm.depth <= 0) Host_Error("prog stack underflow");
    const progs_function_t* f = vm.xfunction;
    const int locals = f ? f->locals : 0;
    vm.local_used -= locals;
    if (vm.local_used < 0) PR_ProgramError("PR_ExecuteProgram: locals stack underflow\n");
    // The words go back to the place Enter took them from, so `prog` must be the program that the
    // function belongs to.
    pr_word* to = prog->globals + f->parm_start;
    const pr_word* saved = vm.local_stack + vm.local_used;
    for (int k = 0; k < locals; ++k) to[k] = saved[k];
    --vm.depth;
    const pr_frame_t& frame = vm.stack[vm.depth];
    vm.xfunction = frame.function;
    vm.xprogram = frame.program;
    return frame.statement;
}

// Appends one operand as "index(name)value", padded to a fixed width. The definitions are searched
// from the start and the first one at that offset names the cell; this linear search is only paid
// for while tracing or reporting an error.
void GlobalCell(std::string& out, const progset_t* prog, int index, bool with_value) {
    char cell[512];
    const progs_def_t* def = nullptr;
    if (prog->globaldefs) {
        for (int i = 0; i < prog->numglobaldefs; ++i) {
            if (prog->globaldefs[i].ofs == index) {
                def = &prog->globaldefs[i];
                break;
            }
        }
    }
    if (!def || index < 0 || index >= prog->numglobals) {
        std::snprintf(cell, sizeof cell, "%i(?]", index);
    } else {
        const char* name = prog->strings + def->s_name;
        if (with_value) {
            const std::string value = PR_ValueText(def->type, prog->globals + index);
            std::snprintf(cell, sizeof cell, "%i(%s)%s", index, name, value.c_str());
        } else {
            std::snprintf(cell, sizeof cell, "%i(%s)", index, name);
        }
    }
    out += cell;
    for (int length = static_cast<int>(std::strlen(cell)); length < kTraceCellWidth; ++length) out += ' ';
    out += ' ';
}

// Describes a statement as it stands before it runs, so the operand that receives the result is
// shown by name without its old value. The index may equal numstatements, because the loader adds
// a DONE record there. Without a usable program the text is empty.
std::string StatementText(const progset_t* prog, int index) {
    std::string out;
    if (!prog || !prog->statements || index < 0 || index > prog->numstatements) return out;
    const progs_statement_t& s = prog->statements[index];
    if (s.op < kOpcodeCount) {
        out += kOpcodeNames[s.op];
        out += ' ';
        for (int length = static_cast<int>(std::strlen(kOpcodeNames[s.op])); length < kOpcodeNameWidth;
             ++length)
            out += ' ';
    }
    if (s.op == OP_IF || s.op == OP_IFNOT) {
        std::string cell;
        GlobalCell(cell, prog, s.a, true);
        char text[600];
        // The branch distance is printed as stored, relative to this statement, not as a target
        // index.
        std::snprintf(text, sizeof text, "%sbranch %i", cell.c_str(), s.b);
        out += text;
    } else if (s.op == OP_GOTO) {
        char text[32];
        std::snprintf(text, sizeof text, "branch %i", s.a);
        out += text;
    } else if (s.op >= OP_STORE_F && s.op <= OP_STORE_FNC) {
        GlobalCell(out, prog, s.a, true);
        GlobalCell(out, prog, s.b, false);
    } else {
        if (s.a) GlobalCell(out, prog, s.a, true);
        if (s.b) GlobalCell(out, prog, s.b, true);
        if (s.c) GlobalCell(out, prog, s.c, false);
    }
    out += '\n';
    return out;
}

// Reads a string of a given program instead of the active one, since the frames of one stack trace
// may belong to different programs.
const char* ProgramText(const progset_t* prog, int offset) {
    if (!prog || !prog->strings || offset < 0 || offset >= prog->strings_size) return "";
    return prog->strings + offset;
}

inline bool VectorIsZero(const pr_word* v) {
    return v[0].f == 0 && v[1].f == 0 && v[2].f == 0;
}

inline float Truth(bool value) {
    return value ? 1.0f : 0.0f;
}

const char* StringAt(int value) {
    return PR_GetString(value);
}

// Equal values name the same string, so they need no lookup. Other pairs are compared by content,
// and the result is cut to -1, 0 or 1, because NE_S hands it to the program as a number.
int CompareStrings(int a, int b) {
    if (a == b) return 0;
    const int order = std::strcmp(StringAt(a), StringAt(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Credits the current function with the statements run since the mark.
[[gnu::always_inline]] inline void Credit(int& mark, int runaway) {
    pr_vm.xfunction->profile += mark - runaway;
    mark = runaway;
}

// Each unit of the setting takes 0.05 s off the 0.1 s step: 0 gives 0.1, 1 gives 0.05, and 2
// leaves nothing, so the minimum of 0.0001 keeps the next think after the current time.
double NextThinkTime(float time) {
    const float turbo = mod_turbo.value;
    if (turbo == 0) return time + kThinkInterval;
    const double step = kThinkInterval - turbo * kTurboStep;
    return step > 0 ? time + step : time + kTurboMinimum;
}

// Does the three parts of a STATE statement on the current entity: it schedules the next think,
// sets the animation frame from operand a and the think function from operand b.
void RunState(const pr_word* G, const progs_statement_t& s) {
    edict* self = PROG_TO_EDICT(G[static_cast<int>(GlobalWord::Self)].i);
    self->set_float(EntityField::NextThink,
                    static_cast<float>(NextThinkTime(G[static_cast<int>(GlobalWord::Time)].f)));
    if (self->get_float(EntityField::Frame) != G[s.a].f) self->set_float(EntityField::Frame, G[s.a].f);
    self->set_int(EntityField::Think, G[s.b].i);
}

}  // namespace

int PR_FloatToInt(float value) {
    // Written as a negated range test so that NaN, which fails every comparison, also gives
    // INT_MIN. Inside the range the cast drops the fraction: 3.9 gives 3 and -3.9 gives -3.
    if (!(value > -2147483649.0f && value < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(value);
}

int PR_EnterFunction(const progs_function_t* record) {
    // The record is passed on as writable because the running function's profile counter is stored
    // in it.
    return Enter(pr_progset, const_cast<progs_function_t*>(record));
}

void PR_PrintStackTrace() {
    interpreter_state& vm = pr_vm;
    if (vm.depth <= 0) {
        Con_Write("<NO STACK>\n");
        return;
    }
    // The running function is not in a frame yet, only its callers are, so it is put in the entry
    // above the top one and printed first. The outermost run's frame has no caller and prints as a
    // null function.
    vm.stack[vm.depth].function = vm.xfunction;
    vm.stack[vm.depth].program = vm.xprogram;
    for (int i = vm.depth; i >= 0; --i) {
        const pr_frame_t& frame = vm.stack[i];
        if (!frame.function) {
            Con_Write("<NULL FUNCTION>\n");
            continue;
        }
        Con_Write("%12s : %s\n", ProgramText(frame.program, frame.function->s_file),
                  ProgramText(frame.program, frame.function->s_name));
    }
}

void PR_ProgramError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = Com_VFormat(kErrorMessageSize, format, args);
    va_end(args);

    // The order matters: the statement text and the trace read pr_vm, so they come before the
    // reset, and the reset comes before Host_Error, which does not return here.
    if (pr_vm.xprogram) Con_WriteText(StatementText(pr_vm.xprogram, pr_vm.xstatement).c_str());
    PR_PrintStackTrace();
    Con_Write("%s\n", message.c_str());
    ResetAfterError();
    Host_Error("Program error");
}

// One function with one dispatch loop on purpose: the statement pointer, the runaway counter and
// the globals stay in registers across every handler, and each handler jumps straight to the
// next. Splitting the opcode groups into functions behind a switch costs the interpreter
// benchmark more than its budget allows; keep new opcodes inside the loop.
void PR_ExecuteProgram(int fnum) {
    if (fnum < 0) {
        if (fnum <= -kBuiltinCount)
            PR_ProgramError("Bad builtin call number '%lld'", -static_cast<long long>(fnum));
        PR_BuiltinTable.functions[-fnum]();
        return;
    }
    progset_t* const prog = pr_progset;
    if (fnum == 0 || fnum >= prog->numfunctions) {
        // The current entity is dumped only if its value is a whole multiple of the stride and
        // within the live count. Value 0, the world, is not dumped.
        const int self = PR_GlobalInt(GlobalWord::Self);
        if (self > 0 && pr_edicts.stride > 0 && self % pr_edicts.stride == 0 &&
            self / pr_edicts.stride < pr_edicts.count)
            ED_Dump(PROG_TO_EDICT(self));
        Host_Error("PR_ExecuteProgram: NULL function");
    }
    // A builtin's record (the native one among them) runs its builtin.
    if (prog->functions[fnum].first_statement < 0) {
        CallBuiltin(-static_cast<long long>(prog->functions[fnum].first_statement),
                    "Bad builtin call number as '%lld'");
        return;
    }

    UnwindGuard guard;
    interpreter_state& vm = pr_vm;
    // The depth before this run's own frame. A nested run stops when its function returns to this
    // level and leaves the frames of the outer run untouched.
    const int exit_depth = vm.depth;
    vm.trace = false;

    progs_function_t* const functions = prog->functions;
    const progs_statement_t* const statements = prog->statements;
    pr_word* const G = prog->globals;
    const int numfunctions = prog->numfunctions;

    // The profile counters count statements; the runaway counter already does, so each function
    // is credited with the difference whenever it stops being the current one.
    int runaway = pr_vm.runaway_limit;
    int profile_mark = runaway;

    // The statement being run; the loader keeps a word of room before the first statement, so
    // that a function starting at 0 can stand one before it.
    const progs_statement_t* s = statements + Enter(prog, &functions[fnum]);

    // Threaded dispatch: every handler ends in its own jump to the next handler, which the
    // processor predicts far better than one shared jump. Labels follow the opcode order; the
    // last entry takes the opcodes beyond the table. While tracing, a second table sends every
    // statement through the trace first, so the plain path never tests the flag.
    static const void* const kHandlers[kOpcodeCount + 1] = {
        &&op_return, &&op_mul_f,  &&op_mul_v,   &&op_mul_fv,   &&op_mul_vf,  &&op_div,    &&op_add_f,
        &&op_add_v,  &&op_sub_f,  &&op_sub_v,   &&op_eq_f,     &&op_eq_v,    &&op_eq_s,   &&op_eq_e,
        &&op_eq_e,   &&op_ne_f,   &&op_ne_v,    &&op_ne_s,     &&op_ne_e,    &&op_ne_e,   &&op_le,
        &&op_ge,     &&op_lt,     &&op_gt,      &&op_load,     &&op_load_v,  &&op_load,   &&op_load,
        &&op_load,   &&op_load,   &&op_address, &&op_store,    &&op_store_v, &&op_store,  &&op_store,
        &&op_store,  &&op_store,  &&op_storep,  &&op_storep_v, &&op_storep,  &&op_storep, &&op_storep,
        &&op_storep, &&op_return, &&op_not_f,   &&op_not_v,    &&op_not_s,   &&op_not_e,  &&op_not_e,
        &&op_if,     &&op_ifnot,  &&op_call,    &&op_call,     &&op_call,    &&op_call,   &&op_call,
        &&op_call,   &&op_call,   &&op_call,    &&op_call,     &&op_state,   &&op_goto,   &&op_and,
        &&op_or,     &&op_bitand, &&op_bitor,   &&bad_opcode};
    // Every entry leads to the trace label, including the last one, so an opcode beyond the table
    // is printed before it is reported as an error.
    static const void* const kTraceHandlers[kOpcodeCount + 1] = {
        &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace,
        &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace,
        &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace,
        &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace,
        &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace,
        &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace,
        &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace};
    const void* const* handlers = kHandlers;

#define PR_A (G + s->a)
#define PR_B (G + s->b)
#define PR_C (G + s->c)
// The pointer advances before the fetch, so anything that redirects it must aim one statement
// before its target. The countdown stops the run before the statement that brings it to 0, so a
// limit of 1000 executes 999 statements.
#define PR_NEXT()                                                         \
    do {                                                                  \
        ++s;                                                              \
        if (--runaway == 0) [[unlikely]]                                  \
            goto runaway_stop;                                            \
        goto* handlers[s->op < kOpcodeCount ? s->op : int{kOpcodeCount}]; \
    } while (0)

    PR_NEXT();

trace:
    // The current statement is recorded only before what can report it (errors, calls, the
    // trace), which keeps it off the plain arithmetic's path.
    vm.xstatement = static_cast<int>(s - statements);
    Con_WriteText(StatementText(prog, static_cast<int>(s - statements)).c_str());
    // This jump names kHandlers directly: going through `handlers` would lead back to this label
    // without end.
    goto* kHandlers[s->op < kOpcodeCount ? s->op : int{kOpcodeCount}];

runaway_stop:
    Credit(profile_mark, runaway);
    vm.xstatement = static_cast<int>(s - statements);
    // With this setting a runaway run ends quietly instead of raising an error. The stopped
    // statement's first operand becomes the result if it is a global, and only the frames this run
    // added are unwound, so an outer run can go on.
    if (mod_prydon.value != 0) {
        Con_Write("RUNAWAY ESCAPING!!\n");
        if (PR_OperandKinds(s->op).a == OperandKind::Global) {
            G[1] = G[s->a];
            G[2] = G[s->a + 1];
            G[3] = G[s->a + 2];
        }
        while (vm.depth > exit_depth) Leave(prog);
        return;
    }
    PR_ProgramError("runaway loop error");

bad_opcode:
    vm.xstatement = static_cast<int>(s - statements);
    PR_ProgramError("Bad opcode %i", s->op);

op_add_f:
    PR_C->f = PR_A->f + PR_B->f;
    PR_NEXT();
op_add_v:
    PR_C[0].f = PR_A[0].f + PR_B[0].f;
    PR_C[1].f = PR_A[1].f + PR_B[1].f;
    PR_C[2].f = PR_A[2].f + PR_B[2].f;
    PR_NEXT();
op_sub_f:
    PR_C->f = PR_A->f - PR_B->f;
    PR_NEXT();
op_sub_v:
    PR_C[0].f = PR_A[0].f - PR_B[0].f;
    PR_C[1].f = PR_A[1].f - PR_B[1].f;
    PR_C[2].f = PR_A[2].f - PR_B[2].f;
    PR_NEXT();
op_mul_f:
    PR_C->f = PR_A->f * PR_B->f;
    PR_NEXT();
op_mul_v:
    // A vector times a vector is the dot product, so the result is one float and not a vector.
    PR_C->f = PR_A[0].f * PR_B[0].f + PR_A[1].f * PR_B[1].f + PR_A[2].f * PR_B[2].f;
    PR_NEXT();
op_mul_fv : {
    // The factor is read before any result word is written, since the result may share its words
    // with the operands.
    const float scale = PR_A->f;
    PR_C[0].f = scale * PR_B[0].f;
    PR_C[1].f = scale * PR_B[1].f;
    PR_C[2].f = scale * PR_B[2].f;
    PR_NEXT();
}
op_mul_vf : {
    const float scale = PR_B->f;
    PR_C[0].f = scale * PR_A[0].f;
    PR_C[1].f = scale * PR_A[1].f;
    PR_C[2].f = scale * PR_A[2].f;
    PR_NEXT();
}
op_div:
    PR_C->f = PR_A->f / PR_B->f;
    PR_NEXT();
op_bitand:
    // Programs keep bit masks as floats, so both sides go through int and back: 6.0 and 3.0 give
    // 2.0. A float holds every integer exactly only up to 2^24, so larger masks may lose low bits.
    PR_C->f = static_cast<float>(PR_FloatToInt(PR_A->f) & PR_FloatToInt(PR_B->f));
    PR_NEXT();
op_bitor:
    PR_C->f = static_cast<float>(PR_FloatToInt(PR_A->f) | PR_FloatToInt(PR_B->f));
    PR_NEXT();
op_ge:
    PR_C->f = Truth(PR_A->f >= PR_B->f);
    PR_NEXT();
op_le:
    PR_C->f = Truth(PR_A->f <= PR_B->f);
    PR_NEXT();
op_gt:
    PR_C->f = Truth(PR_A->f > PR_B->f);
    PR_NEXT();
op_lt:
    PR_C->f = Truth(PR_A->f < PR_B->f);
    PR_NEXT();
op_and:
    PR_C->f = Truth(PR_A->f != 0 && PR_B->f != 0);
    PR_NEXT();
op_or:
    PR_C->f = Truth(PR_A->f != 0 || PR_B->f != 0);
    PR_NEXT();
op_not_f:
    PR_C->f = Truth(PR_A->f == 0);
    PR_NEXT();
op_not_v:
    PR_C->f = Truth(VectorIsZero(PR_A));
    PR_NEXT();
op_not_s:
    vm.xstatement = static_cast<int>(s - statements);
    // An empty string counts as false just like the value 0, which is tested first to spare the
    // lookup.
    PR_C->f = Truth(PR_A->i == 0 || StringAt(PR_A->i)[0] == '\0');
    PR_NEXT();
op_not_e:
    PR_C->f = Truth(PR_A->i == 0);
    PR_NEXT();
op_eq_f:
    PR_C->f = Truth(PR_A->f == PR_B->f);
    PR_NEXT();
op_eq_v:
    PR_C->f = Truth(PR_A[0].f == PR_B[0].f && PR_A[1].f == PR_B[1].f && PR_A[2].f == PR_B[2].f);
    PR_NEXT();
op_eq_s:
    vm.xstatement = static_cast<int>(s - statements);
    PR_C->f = Truth(CompareStrings(PR_A->i, PR_B->i) == 0);
    PR_NEXT();
op_eq_e:
    // Entities and functions share this handler, as both are plain integers that are equal only
    // when they are the same one.
    PR_C->f = Truth(PR_A->i == PR_B->i);
    PR_NEXT();
op_ne_f:
    PR_C->f = Truth(PR_A->f != PR_B->f);
    PR_NEXT();
op_ne_v:
    PR_C->f = Truth(PR_A[0].f != PR_B[0].f || PR_A[1].f != PR_B[1].f || PR_A[2].f != PR_B[2].f);
    PR_NEXT();
op_ne_s:
    vm.xstatement = static_cast<int>(s - statements);
    // The result keeps the sign of the comparison: "abc" against "abd" stores -1, not 1. Any
    // difference is still non-zero for a branch.
    PR_C->f = static_cast<float>(CompareStrings(PR_A->i, PR_B->i));
    PR_NEXT();
op_ne_e:
    PR_C->f = Truth(PR_A->i != PR_B->i);
    PR_NEXT();

// Copies the raw word, so one handler serves every single-word type. Stores write to operand b,
// unlike the arithmetic, which writes to c.
op_store:
    *PR_B = *PR_A;
    PR_NEXT();
op_store_v:
    PR_B[0] = PR_A[0];
    PR_B[1] = PR_A[1];
    PR_B[2] = PR_A[2];
    PR_NEXT();
op_storep:
    vm.xstatement = static_cast<int>(s - statements);
    *PointerOf(PR_B->i, 1) = *PR_A;
    PR_NEXT();
op_storep_v : {
    vm.xstatement = static_cast<int>(s - statements);
    // ADDRESS has checked only the first word of the field, so the three words of a vector are
    // checked here before any of them is written.
    pr_word* to = PointerOf(PR_B->i, 3);
    to[0] = PR_A[0];
    to[1] = PR_A[1];
    to[2] = PR_A[2];
    PR_NEXT();
}
op_address : {
    vm.xstatement = static_cast<int>(s - statements);
    const int entity = PR_A->i;
    // Called only for its check; the address it returns is not needed, because programs hold
    // offsets and not machine pointers.
    EntityAt(entity);
    const int field = PR_B->i;
    if (static_cast<unsigned>(field) >= static_cast<unsigned>(pr_edicts.field_words)) BadField(field);
    if (entity == 0 && WorldProtected()) PR_ProgramError("assignment to world entity");
    // Builds the offset that PointerOf takes apart again: field 10 lies 40 bytes after the end of
    // the entity's header.
    PR_C->i = entity + kEdictHeaderSize + 4 * field;
    PR_NEXT();
}
op_load:
    vm.xstatement = static_cast<int>(s - statements);
    *PR_C = *FieldOf(PR_A->i, PR_B->i, 1);
    PR_NEXT();
op_load_v : {
    vm.xstatement = static_cast<int>(s - statements);
    const pr_word* from = FieldOf(PR_A->i, PR_B->i, 3);
    PR_C[0] = from[0];
    PR_C[1] = from[1];
    PR_C[2] = from[2];
    PR_NEXT();
}

op_ifnot:
    // Branch distances count from the branch itself, and the dispatch step adds one. At statement
    // 10 with a distance of 5, the pointer moves to 14 and then to 15. The raw word is tested, so
    // the same opcode serves floats, entities and functions.
    if (PR_A->i == 0) s += s->b - 1;
    PR_NEXT();
op_if:
    if (PR_A->i != 0) s += s->b - 1;
    PR_NEXT();
op_goto:
    s += s->a - 1;
    PR_NEXT();

op_call : {
    // Needed for more than reports: Enter stores this index in the frame, and the return resumes
    // after it.
    vm.xstatement = static_cast<int>(s - statements);
    // The call opcodes are consecutive, so the difference is the argument count: CALL3 gives 3.
    vm.argc = s->op - OP_CALL0;
    const int fn = PR_A->i;
    if (fn == 0) PR_ProgramError("NULL function at OP_CALL");
    long long slot;
    if (fn < 0) {
        // A function value that marks a builtin, as entity fields hold for -120.
        slot = -static_cast<long long>(fn);
    } else {
        if (fn >= numfunctions) PR_ProgramError("Bad function number %d at OP_CALL", fn);
        progs_function_t* f = &functions[fn];
        if (f->first_statement >= 0) {
            // The caller is credited up to and including the call, before Enter makes the callee
            // current.
            Credit(profile_mark, runaway);
            s = statements + Enter(prog, f);
            PR_NEXT();
        }
        slot = -static_cast<long long>(f->first_statement);
    }
    CallBuiltin(slot, "Bad builtin call number as '%lld'");
    // A builtin may run other programs; this one goes on with its own.
    Activate(prog);
    // A builtin can switch tracing on or off. The table is chosen again only here, so the change
    // takes effect from the next statement of this run.
    handlers = vm.trace ? kTraceHandlers : kHandlers;
    PR_NEXT();
}

op_return:
    vm.xstatement = static_cast<int>(s - statements);
    // Three words are copied whatever the result type is. This must come before Leave, because the
    // operand may be a local whose words Leave overwrites with the caller's values.
    G[1] = PR_A[0];
    G[2] = PR_A[1];
    G[3] = PR_A[2];
    Credit(profile_mark, runaway);
    s = statements + Leave(prog);
    // After the run's own function has returned there is no statement of this run to resume, so
    // the pointer from Leave is dropped.
    if (vm.depth == exit_depth) return;
    PR_NEXT();

op_state:
    vm.xstatement = static_cast<int>(s - statements);
    RunState(G, *s);
    PR_NEXT();

#undef PR_NEXT
#undef PR_A
#undef PR_B
#undef PR_C
}
