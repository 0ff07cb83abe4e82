// Program files: loading and checking them, the six progsets, the active-program switch and the
// calls into a chosen progset.
#include "server/vm/progs.h"

#include "core/console.h"
#include "core/crc.h"
#include "core/error.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/reader.h"
#include "core/strings.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"

#include <algorithm>
#include <cstring>
#include <string>

progset_t pr_progs{.filename = "progs.dat"};
progset_t pr_clogic{.filename = "clogic.dat"};
progset_t pr_svhud{.filename = "svhud.dat"};
progset_t pr_fx{.filename = "fx.dat"};
progset_t pr_clhud{.filename = "clhud.dat"};
progset_t pr_conproc{.filename = "conproc.dat"};

namespace {

// Every engine access to a fixed global stays inside these until a program is loaded, and
// vector operands of a program's last global stay inside its own array's spare words.
constexpr int kGlobalSpareWords = 3;
// Stands in for the globals of a progset that has none, so that pr_globals never has to be null.
// Its 95 words cover each fixed global and a vector at the last one.
pr_word empty_globals[kFixedGlobalWords + kGlobalSpareWords];

// A file may not lay out more entity fields than an array of kMaxEdicts edicts can address
// with 32-bit entity values.
constexpr int kMaxEntityFields = 65536;

}  // namespace

progset_t* pr_progset = &pr_progs;
pr_word* pr_globals = empty_globals;
// Computed over the bytes of the file most recently loaded. It is separate from the CRC in the
// file's header, which decides whether the program is accepted.
std::uint16_t pr_crc = 0;
float old_progsdat = 0;

namespace {

// The one place that sets the two pointers, so they cannot name different programs. It accepts an
// empty progset, unlike PR_SelectProgset.
void Activate(progset_t* set) {
    pr_progset = set;
    pr_globals = set->globals ? set->globals : empty_globals;
}

// The header, the fields and 4 more bytes, rounded up to a multiple of 8. If the header is itself
// a multiple of 8, 105 fields add 424 bytes, and 106 fields need 428 and so add 432.
int EdictSizeFor(int entityfields) {
    return (kEdictHeaderSize + 4 * entityfields + 4 + 7) & ~7;
}

// The file's tables, read and checked before the progset takes them over.
class ProgramLoader {
public:
    ProgramLoader(const std::uint8_t* data, int size, const char* path)
        : file_(data, static_cast<std::size_t>(size), path) {}

    // The file stores these 15 words one after another, so the order of the reads is the format;
    // moving a line would shift each later value.
    void read_header() {
        header_.version = file_.i32();
        header_.crc = file_.i32();
        header_.ofs_statements = file_.i32();
        header_.numstatements = file_.i32();
        header_.ofs_globaldefs = file_.i32();
        header_.numglobaldefs = file_.i32();
        header_.ofs_fielddefs = file_.i32();
        header_.numfielddefs = file_.i32();
        header_.ofs_functions = file_.i32();
        header_.numfunctions = file_.i32();
        header_.ofs_strings = file_.i32();
        header_.numstrings = file_.i32();
        header_.ofs_globals = file_.i32();
        header_.numglobals = file_.i32();
        header_.entityfields = file_.i32();
    }
    const progs_header_t& header() const { return header_; }

    // The strings come first and the checks last, since the checks compare names with the string
    // area and jumps with the statement count. The entity field count is checked before the field
    // definitions are measured against it.
    void read_tables() {
        read_strings();
        read_globals();
        read_statements();
        read_functions();
        globaldefs_ = read_defs(header_.ofs_globaldefs, header_.numglobaldefs, numglobaldefs_, false);
        fielddefs_ = read_defs(header_.ofs_fielddefs, header_.numfielddefs, numfielddefs_, true);
        if (header_.entityfields < 0 || header_.entityfields > kMaxEntityFields)
            file_.fail("bad entity field count " + std::to_string(header_.entityfields));
        check_statements();
        check_functions();
        check_defs(globaldefs_, numglobaldefs_, header_.numglobals, "global");
        check_defs(fielddefs_, numfielddefs_, header_.entityfields, "field");
    }

    // Hands the finished tables to the progset. It runs after every check has passed, so a progset
    // with a header always holds a complete program.
    void commit(progset_t& set) {
        auto* header = Hunk_AllocArray<progs_header_t>(1, "progshdr");
        *header = header_;
        // Counts the appended native record as well, so its number, equal to the file's own
        // function count, is a valid function number.
        header->numfunctions = numfunctions_ + 1;
        set.header = header;
        set.native_function = numfunctions_;
        set.statements = statements_;
        set.functions = functions_;
        set.globaldefs = globaldefs_;
        set.fielddefs = fielddefs_;
        set.strings = strings_;
        set.globals = globals_;
        set.numstatements = numstatements_;
        set.numfunctions = numfunctions_ + 1;
        set.numglobaldefs = numglobaldefs_;
        set.numfielddefs = numfielddefs_;
        set.strings_size = strings_size_;
        set.numglobals = header_.numglobals;
        set.entityfields = header_.entityfields;
        set.edict_size = EdictSizeFor(header_.entityfields);
        // A cached record would point into the function table of the program that was here before.
        set.cached_name[0] = '\0';
        set.cached_function = nullptr;
    }

private:
    std::string where(const char* table, int index) const {
        return std::string(table) + " " + std::to_string(index);
    }

    void read_strings() {
        Reader strings = file_.sub(header_.ofs_strings, header_.numstrings);
        // Every string value must end inside the area, so the area itself must end with a NUL.
        if (header_.numstrings < 1 || strings.data()[header_.numstrings - 1] != 0)
            file_.fail("the strings do not end with a NUL");
        // Only the pointer is kept and it outlives the local reader, so the loaded file must stay
        // in memory as long as the program does.
        strings_ = reinterpret_cast<const char*>(strings.data());
        strings_size_ = header_.numstrings;
    }

    void read_globals() {
        int count = 0;
        // The size is computed in 64 bits, so a huge count in the header cannot wrap around to a
        // small size before the reader sees it.
        Reader words = file_.records(header_.ofs_globals, std::int64_t{header_.numglobals} * 4, 4, count);
        // A program with 60 globals still gets 92 + 3 = 95 words, and one with 5000 gets 5003.
        // Words beyond the file's own count are not read from it.
        const int allocated = std::max(count, kFixedGlobalWords) + kGlobalSpareWords;
        globals_ = Hunk_AllocArray<pr_word>(allocated, "progglob");
        for (int i = 0; i < count; ++i) globals_[i].i = words.i32();
    }

    void read_statements() {
        Reader records =
            file_.records(header_.ofs_statements, std::int64_t{header_.numstatements} * kProgsStatementSize,
                          kProgsStatementSize, numstatements_);
        // One more DONE after the last statement: running off the end returns. One before the
        // first, so that the interpreter may stand just before a function that starts at 0.
        statements_ = Hunk_AllocArray<progs_statement_t>(numstatements_ + 2, "progstmt") + 1;
        for (int i = 0; i < numstatements_; ++i) {
            progs_statement_t& s = statements_[i];
            // The opcode is unsigned, so one comparison finds values beyond the table. The
            // operands are signed, because a jump may go backward.
            s.op = records.u16();
            s.a = records.i16();
            s.b = records.i16();
            s.c = records.i16();
        }
    }

    void read_functions() {
        Reader records =
            file_.records(header_.ofs_functions, std::int64_t{header_.numfunctions} * kProgsFunctionSize,
                          kProgsFunctionSize, numfunctions_);
        // Room for the native record after the file's own.
        functions_ = Hunk_AllocArray<progs_function_t>(numfunctions_ + 1, "progfunc");
        for (int i = 0; i < numfunctions_; ++i) {
            progs_function_t& f = functions_[i];
            f.first_statement = records.i32();
            f.parm_start = records.i32();
            f.locals = records.i32();
            f.profile = records.i32();
            f.s_name = records.i32();
            f.s_file = records.i32();
            f.numparms = records.i32();
            records.bytes(f.parm_size, kMaxParms);
        }
        // A call of the native record runs the engine-native entity behaviour.
        progs_function_t& native = functions_[numfunctions_];
        native = progs_function_t{};
        native.first_statement = kNativeFunctionValue;
        // The native record borrows its names from the file's last function, so that a lookup of
        // its name finds a valid string offset.
        if (numfunctions_ > 0) {
            const progs_function_t& last = functions_[numfunctions_ - 1];
            native.parm_start = last.parm_start;
            native.s_name = last.s_name;
            native.s_file = last.s_file;
        }
    }

    progs_def_t* read_defs(std::int32_t offset, std::int32_t count, int& out_count, bool fields) {
        Reader records = file_.records(offset, std::int64_t{count} * kProgsDefSize, kProgsDefSize, out_count);
        // At least one record is requested, so an empty table still has an allocation behind its
        // pointer.
        auto* defs = Hunk_AllocArray<progs_def_t>(std::max(out_count, 1), "progdefs");
        for (int i = 0; i < out_count; ++i) {
            progs_def_t& d = defs[i];
            d.type = records.u16();
            d.ofs = records.u16();
            d.s_name = records.i32();
            if (fields && (d.type & kDefSaveGlobal))
                Sys_Fatal("PR_LoadProgset: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
        }
        return defs;
    }

    // Testing the start is enough: the area ends with a NUL, so a string that starts inside it
    // also ends inside it.
    bool is_string(std::int32_t offset) const { return offset >= 0 && offset < strings_size_; }

    // Checks once what the interpreter then relies on for each statement it runs. For a global
    // only the first word is checked; a vector at the last global runs two words further, into the
    // spare words behind the array.
    void check_statements() {
        const int globals = header_.numglobals;
        for (int i = 0; i < numstatements_; ++i) {
            const progs_statement_t& s = statements_[i];
            const opcode_operands kinds = PR_OperandKinds(s.op);
            const OperandKind kind[3] = {kinds.a, kinds.b, kinds.c};
            const std::int16_t value[3] = {s.a, s.b, s.c};
            for (int k = 0; k < 3; ++k) {
                if (kind[k] == OperandKind::Global && (value[k] < 0 || value[k] >= globals))
                    file_.fail(where("statement", i) + ": operand " + std::to_string(value[k]) +
                               " lies outside the " + std::to_string(globals) + " globals");
                if (kind[k] == OperandKind::Jump) {
                    const int target = i + value[k];
                    // A jump may land on the extra DONE after the last statement, which returns.
                    // With 100 statements, a jump of 2 at statement 98 reaches 100 and passes,
                    // while 3 is refused.
                    if (target < 0 || target > numstatements_)
                        file_.fail(where("statement", i) + ": jump to " + std::to_string(target) +
                                   " lies outside the statements");
                }
            }
        }
    }

    void check_functions() {
        const int globals = header_.numglobals;
        for (int i = 0; i < numfunctions_; ++i) {
            const progs_function_t& f = functions_[i];
            if (!is_string(f.s_name) || !is_string(f.s_file))
                file_.fail(where("function", i) + ": its name lies outside the strings");
            if (f.first_statement < 0) continue;  // a builtin: its slot is checked when it runs
            // Starting exactly at the end is allowed: such a function meets the added DONE and
            // returns at once.
            if (f.first_statement > numstatements_)
                file_.fail(where("function", i) + ": it starts outside the statements");
            if (f.numparms < 0 || f.numparms > kMaxParms)
                file_.fail(where("function", i) + ": bad parameter count " + std::to_string(f.numparms));
            // Parameter words are added up apart from the locals, because Enter copies them by
            // their own sizes and would write past the globals if only the locals were checked.
            // The 64-bit sums cannot overflow.
            std::int64_t parm_words = 0;
            for (int p = 0; p < f.numparms; ++p) {
                if (f.parm_size[p] > 3)
                    file_.fail(where("function", i) + ": a parameter is wider than a vector");
                parm_words += f.parm_size[p];
            }
            const std::int64_t start = f.parm_start;
            if (f.locals < 0 || start < 0 || start + f.locals > globals || start + parm_words > globals)
                file_.fail(where("function", i) + ": its locals lie outside the globals");
        }
    }

    void check_defs(const progs_def_t* defs, int count, int words, const char* kind) {
        for (int i = 0; i < count; ++i) {
            const progs_def_t& d = defs[i];
            if (!is_string(d.s_name)) file_.fail(where(kind, i) + ": its name lies outside the strings");
            // A void definition names a place and holds nothing, so it may stand at the end.
            const bool is_void = (d.type & ~kDefSaveGlobal) == kTypeVoid;
            // The whole value must fit, not just its first word: among 105 words a vector at 102
            // passes, and at 103 it would need word 105 and is refused.
            if (is_void ? d.ofs > words : d.ofs + PR_TypeSize(d.type) > words)
                file_.fail(where(kind, i) + ": offset " + std::to_string(d.ofs) + " lies outside its " +
                           std::to_string(words) + " words");
        }
    }

    Reader file_;
    progs_header_t header_{};
    progs_statement_t* statements_ = nullptr;
    progs_function_t* functions_ = nullptr;
    progs_def_t* globaldefs_ = nullptr;
    progs_def_t* fielddefs_ = nullptr;
    const char* strings_ = nullptr;
    pr_word* globals_ = nullptr;
    int numstatements_ = 0;
    // The file's own count, without the native record; the checks run up to this number, and the
    // native record sits at this index.
    int numfunctions_ = 0;
    int numglobaldefs_ = 0;
    int numfielddefs_ = 0;
    int strings_size_ = 0;
};

// Decides by the CRC in the header whether the engine accepts the program. The expected value
// leaves old_progsdat as it was, the two other known values set it to 1 or 0, and anything else is
// fatal.
void ClassifyCrc(const char* path, int crc, int expected_crc, int file_size) {
    if (crc == expected_crc) {
        Con_Write(" *Loaded %s occupy %iK.\n", path, file_size / 1024);
        return;
    }
    old_progsdat = 1;
    if (crc == kProgsCrcStandard) {
        Con_Write("Lindrelkorva or Standard Korva Compatible Mod. CRC is %i\n", crc);
    } else if (crc == kProgsCrcEnhanced) {
        old_progsdat = 0;
        Con_Write("Enhanced Brimvale Mod found. CRC is %i.\n", crc);
    } else {
        Sys_Fatal("Unknowm mod. %s has CRC %i", path, crc);
    }
}

// Only this one progset gets the client's clock. The write goes to the globals of the active
// program, so the progset must be selected before the call.
void CopyClientTime(progset_t* set) {
    if (set == &pr_conproc && vm_hooks.client_time)
        PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(vm_hooks.client_time());
}

// Selects the program, then takes the cached index of the name or searches the program for it.
// Null when not found.
progs_function_t* LookUp(const char* name, progset_t* set, bool verbose) {
    if (pr_progset != set) PR_SelectProgset(set);
    if (verbose) Con_Write("Search for %s function, cache is %s.\n", name, set->cached_name);
    progs_function_t* record = nullptr;
    // The cache holds the last name found, which spares the search when the same function is
    // called again and again. A failed search leaves the entry as it was.
    if (set->cached_function && std::strcmp(name, set->cached_name) == 0) {
        record = set->cached_function;
        if (verbose) Con_Write("%s already know %d!\n", name, ED_FunctionIndex(record));
    } else {
        record = ED_FunctionByName(name);
        if (!record) {
            if (verbose) Con_Write("Search %s failed.\n", name);
            return nullptr;
        }
        // A name too long for the cache is not cached, so the cache never answers for another.
        if (std::strlen(name) < sizeof set->cached_name) {
            Com_StrCopyTo(set->cached_name, name);
            set->cached_function = record;
        }
    }
    if (verbose) Con_Write("Search %s-%d Sucesfull.\n", name, ED_FunctionIndex(record));
    return record;
}

// The header is set only when a load is complete, so a null header marks a progset that was never
// loaded, was cleared or failed to load.
bool IsEmpty(const progset_t* set) {
    return !set || !set->header;
}

}  // namespace

// Selects the progset for the lifetime of the object and keeps the entity size that the selection
// returned.
ProgsetScope::ProgsetScope(progset_t* set) : edict_size_(PR_SelectProgset(set)) {}

ProgsetScope::~ProgsetScope() {
    // Ends with progs.dat selected, not with whatever was active before. A running program that
    // reaches this through a builtin is made active again by the interpreter after the builtin
    // returns.
    PR_SelectProgset(&pr_progs);
}

// Empties a progset but keeps its file name and builtin table, which do not come from the file.
void PR_ClearProgset(progset_t& set) {
    const char* filename = set.filename;
    builtin_table_t* builtins = set.builtins;
    set = progset_t{};
    set.filename = filename;
    set.builtins = builtins;
    // If this progset is active, pr_globals still points at the old globals; activating it again
    // moves the pointer to the empty ones.
    if (pr_progset == &set) Activate(&set);
}

// Returns the entity size of the loaded program, or 0 if the file could not be loaded, in which
// case the progset is left empty. A file that loads but has the wrong version or an unknown CRC is
// fatal.
int PR_LoadProgset(const char* path, progset_t& set, int expected_crc) {
    Crc_Start(pr_crc);
    std::uint8_t* data = Com_LoadToHunk(path);
    if (!data) {
        Con_Write("Can't load %s gamelogic\n", path);
        PR_ClearProgset(set);
        return 0;
    }
    const int size = com_loadsize;
    for (int i = 0; i < size; ++i) Crc_AddByte(pr_crc, data[i]);

    // Until the new program is whole the progset is empty, so that nothing runs half a program.
    PR_ClearProgset(set);
    ProgramLoader loader(data, size, path);
    loader.read_header();
    const progs_header_t& header = loader.header();
    if (header.version != kProgsVersion)
        Sys_Fatal("%s has wrong version number (%i should be %i)", path, header.version, kProgsVersion);
    ClassifyCrc(path, header.crc, expected_crc, size);
    loader.read_tables();
    loader.commit(set);
    // The program just loaded stays active, so after several loads the last one is the selected
    // one.
    Activate(&set);
    return set.edict_size;
}

void PR_LoadServerProgsets() {
    pr_clogic.builtins = &PR_BuiltinTable;
    pr_progs.builtins = &PR_BuiltinTable;
    pr_svhud.builtins = &PR_BuiltinTable;
    PR_ClearLevelStrings();

    // This program and the next are optional: a failed load leaves only a developer message and an
    // empty progset. Without progs.dat the server cannot run, so that failure is fatal.
    if (!PR_LoadProgset("clogic.dat", pr_clogic, kProgsCrcStandard))
        Con_DevWrite("Can't load clogic.dat file!\n");
    if (!PR_LoadProgset("svhud.dat", pr_svhud, kProgsCrcStandard))
        Con_DevWrite("Can't load svhud.dat file!\n");
    const int edict_size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard);
    if (!edict_size) Sys_Fatal("PR_LoadProgset: couldn't load progs.dat");

    // An entity value is a byte offset that depends on the entity size, so programs working on the
    // same entities must agree on it. The size each file would give by itself is replaced by that
    // of progs.dat.
    pr_progs.edict_size = edict_size;
    pr_clogic.edict_size = edict_size;
    pr_svhud.edict_size = edict_size;
    ED_SetLayout(edict_size, pr_progs.entityfields);
    PR_FindExtensionFields();
}

// Returns the entity size, or 0 for a null or empty progset, in which case the previous program
// stays selected.
int PR_SelectProgset(progset_t* set) {
    if (IsEmpty(set)) return 0;
    Activate(set);
    return set->edict_size;
}

// Finds the function by name and runs it. Null means that nothing ran, either because the progset
// is empty or because it has no such function. The scope selects progs.dat again even when an
// error unwinds through the call.
progs_function_t* PR_CallNamedFunction(const char* name, progset_t* set) {
    if (IsEmpty(set)) return nullptr;
    ProgsetScope scope(set);
    progs_function_t* record = LookUp(name, set, false);
    if (!record) return nullptr;
    CopyClientTime(set);
    PR_ExecuteProgram(ED_FunctionIndex(record));
    return record;
}

// Only looks the function up, with messages on the console, and does not run it. A hit also fills
// the cache that PR_CallNamedFunction uses.
progs_function_t* PR_FindNamedFunction(const char* name, progset_t* set) {
    if (IsEmpty(set)) {
        Con_Write("No game!\n");
        return nullptr;
    }
    ProgsetScope scope(set);
    return LookUp(name, set, true);
}

int PR_CallFunctionWithFloat(progs_function_t* record, progset_t* set, float value) {
    if (IsEmpty(set) || !record) return 0;
    ProgsetScope scope(set);
    // The record's position in this progset's table is its function number, so a record from
    // another progset gives a meaningless index; one outside the table is an error.
    const int index = static_cast<int>(record - set->functions);
    if (index < 0 || index >= set->numfunctions)
        Host_Error("PR_CallFunctionWithFloat: record of another program");
    CopyClientTime(set);
    // Written after the selection, so that it lands in the right program's globals. Entering the
    // function then copies it from there into its first local.
    PR_GlobalFloat(GlobalWord::Parm0) = value;
    PR_ExecuteProgram(index);
    return 1;
}

// Gives an empty string instead of null for a missing record or name, so callers can print the
// result directly.
const char* PR_FunctionName(const progs_function_t* record) {
    if (!record) return "";
    const char* name = PR_StringOrNull(record->s_name);
    return name ? name : "";
}
