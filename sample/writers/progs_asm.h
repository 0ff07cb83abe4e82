// An assembler for game-logic program files: named globals, fields, constants and functions with
// labels, written out exactly as the engine's loader reads them (header, statements, global and
// field definitions, functions, strings, globals, and the system-definitions CRC it expects).
//
//     ProgsAssembler as;
//     as.system_globals();
//     const int fib = as.declare_function("fib");
//     ProgsFunction& f = as.function("fib", {1});
//     const int t = f.temp();
//     ProgsLabel small = f.label();
//     f.op(OP_LT, f.parm(0), as.constant(2), t);
//     f.branch_if(t, small);
//     ...
//     f.bind(small);
//     f.ret(f.parm(0));
//     as.end_function();
//     Bytes file = as.finish();
#pragma once

#include "server/vm/progs_format.h"
#include "writers/bytes.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Thrown for a program that cannot be written (unknown names, unbound labels, misuse).
struct ProgsAsmError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ProgsLabel {
    int id = -1;
};

// A field: its word in the entity's field area and the global that holds that word as a value.
struct ProgsField {
    int word = 0;
    int global = 0;
};

class ProgsAssembler;

// One function being written. Locals (parameters first) take consecutive global words.
class ProgsFunction {
public:
    // The global word of parameter i.
    int parm(int i) const;
    // A named local of `type` (3 words for a vector); its first word.
    int local(const std::string& name, int type = kTypeFloat);
    // An unnamed local of `size` words.
    int temp(int size = 1);
    // The word of a local, then of a global, by name; throws when neither exists.
    int word(const std::string& name) const;

    ProgsLabel label();
    void bind(ProgsLabel label);  // the next statement
    // One statement. Operands are global words (0 for unused ones).
    void op(Opcode op, int a = 0, int b = 0, int c = 0);
    // A statement with any opcode number and raw operands (for damaged or unusual programs).
    void raw(int op, int a, int b, int c);
    void jump(ProgsLabel to);                          // GOTO
    void branch_if(int condition, ProgsLabel to);      // IF
    void branch_unless(int condition, ProgsLabel to);  // IFNOT
    // Stores the arguments (word and size) into the parameter words and calls the function value
    // held in `function_global`.
    struct Arg {
        int word;
        int size = 1;
    };
    void call(int function_global, const std::vector<Arg>& args = {});
    void ret(int value = 0);  // RETURN (the word's vector goes to the result words)
    int statement_count() const { return static_cast<int>(code_.size()); }

private:
    friend class ProgsAssembler;
    ProgsFunction(ProgsAssembler& owner, std::string name, std::vector<int> parm_sizes, std::string file);
    int emit_jump(int op, int a, int b, ProgsLabel to, int slot);

    ProgsAssembler& owner_;
    std::string name_;
    std::string file_;
    std::vector<int> parm_sizes_;
    std::vector<int> parm_words_;
    int parm_start_ = 0;
    int local_words_ = 0;
    std::map<std::string, int> locals_;
    std::vector<progs_statement_t> code_;
    std::vector<int> label_targets_;
    struct Fixup {
        int statement;
        int slot;  // 0 a, 1 b
        int label;
    };
    std::vector<Fixup> fixups_;
};

class ProgsAssembler {
public:
    explicit ProgsAssembler(int crc = kProgsCrcStandard);
    ~ProgsAssembler();
    ProgsAssembler(const ProgsAssembler&) = delete;
    ProgsAssembler& operator=(const ProgsAssembler&) = delete;

    // Names the engine's fixed global words (self, other, world, time, parm0.., the system
    // functions) so that a program can use them by name.
    void system_globals();
    // Declares the system fields that the engine reads and writes, at their words, with the names
    // that map entity text uses for them ("classname", "origin", "angles", "model", ...).
    void system_fields();

    // A string's offset in the string area (one copy of each text).
    int string(const std::string& text);

    // A named global of `type` at the next free words; `saved` marks it for save games.
    int global(const std::string& name, int type = kTypeFloat, bool saved = false);
    // A named global at a fixed word (the word is reserved).
    int global_at(const std::string& name, int type, int word, bool saved = false);
    int global_word(const std::string& name) const;  // throws when unknown
    bool has_global(const std::string& name) const { return globals_by_name_.count(name) != 0; }

    // Unnamed constant globals (one word for each value).
    int constant(float value);
    int constant_vector(float x, float y, float z);
    int constant_string(const std::string& text);
    int constant_int(int value);
    // A global holding the index of the named function (resolved when the file is finished).
    int function_value(const std::string& name);
    // Sets a global's initial words.
    void set_float(int word, float value);
    void set_int(int word, int value);
    void set_string(int word, const std::string& text);

    // A field of `type` at the next free field words, with its global.
    ProgsField field(const std::string& name, int type = kTypeFloat);
    // A field at a fixed word.
    ProgsField field_at(const std::string& name, int type, int word);
    const ProgsField& field_named(const std::string& name) const;
    // The entity field count is at least this.
    void reserve_fields(int count);

    // A builtin's record: calls of it run builtin slot `slot`. Returns its function index.
    int builtin(const std::string& name, int slot, std::vector<int> parm_sizes = {});
    // Reserves a function's record index before its body is written (for calls ahead of it).
    int declare_function(const std::string& name);
    // Starts a function's body; ends the previous one. Locals take the words that follow.
    ProgsFunction& function(const std::string& name, std::vector<int> parm_sizes = {},
                            const std::string& file = "sample.kc");
    void end_function();
    int function_index(const std::string& name) const;  // throws when unknown
    int function_count() const { return static_cast<int>(functions_.size()); }

    int global_count() const { return static_cast<int>(globals_.size()); }
    int entity_field_count() const { return entity_fields_; }

    // The whole file.
    Bytes finish();

private:
    friend class ProgsFunction;
    struct Record {
        std::string name;
        std::string file;
        int first_statement = 0;
        int parm_start = 0;
        int locals = 0;
        std::vector<int> parm_sizes;
        bool defined = false;
    };
    struct Def {
        int type;
        int ofs;
        std::string name;
    };

    int allocate(int words);
    void add_global_def(const std::string& name, int type, int word, bool saved);
    void reserve_word(int word, int size);

    int crc_;
    Bytes strings_;
    std::map<std::string, int> string_offsets_;
    std::vector<std::int32_t> globals_;
    std::vector<bool> reserved_;
    std::vector<Def> global_defs_;
    std::map<std::string, int> globals_by_name_;
    std::vector<Def> field_defs_;
    std::map<std::string, ProgsField> fields_;
    int entity_fields_ = 0;
    std::map<std::uint32_t, int> float_constants_;
    std::map<std::string, int> string_constants_;
    std::vector<std::pair<int, std::string>> function_values_;
    std::vector<Record> functions_;
    std::map<std::string, int> function_indexes_;
    std::vector<progs_statement_t> statements_;
    std::unique_ptr<ProgsFunction> open_;
};
