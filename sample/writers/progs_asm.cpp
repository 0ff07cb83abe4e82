/*
 * Assembles a program image in memory: strings, globals, fields, functions and statements, joined
 * behind one header by finish(). ProgsAssembler owns the tables, and at most one ProgsFunction is
 * open at a time, collecting its own statements while it takes its parameters, locals and
 * temporaries from the assembler's globals. end_function() resolves that function's jumps and
 * moves its code into the shared statement list; function() and finish() call it themselves. Names
 * given to function_value() are looked up only in finish(), so functions can refer to each other
 * before they are defined.
 */
#include "writers/progs_asm.h"

#include "server/vm/fields.h"
#include "server/vm/globals.h"

#include <cstring>

namespace {

// Word 0 stays unused and statement 0 is a DONE, so that index 0 means "none" everywhere.
[[maybe_unused]] constexpr int kFirstStatement = 1;

// Globals are stored as integer words, so a float goes in by its bit pattern: 1.0f becomes
// 0x3F800000. memcpy copies the bits without breaking the aliasing rules.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

int Size(int type) {
    return PR_TypeSize(type);
}

}  // namespace

ProgsFunction::ProgsFunction(ProgsAssembler& owner, std::string name, std::vector<int> parm_sizes,
                             std::string file)
    : owner_(owner), name_(std::move(name)), file_(std::move(file)), parm_sizes_(std::move(parm_sizes)) {
    if (parm_sizes_.size() > static_cast<std::size_t>(kMaxParms))
        throw ProgsAsmError(name_ + ": more than 8 parameters");
    // Parameters take consecutive words from the current end of the globals: with sizes 1, 3, 1
    // and an end of 200 they start at 200, 201 and 204. end_function() measures the function's
    // block from here, so this is read before the first allocation.
    parm_start_ = static_cast<int>(owner_.globals_.size());
    for (int size : parm_sizes_) {
        if (size != 1 && size != 3) throw ProgsAsmError(name_ + ": a parameter takes 1 or 3 words");
        parm_words_.push_back(owner_.allocate(size));
        local_words_ += size;
    }
}

int ProgsFunction::parm(int i) const {
    if (i < 0 || i >= static_cast<int>(parm_words_.size()))
        throw ProgsAsmError(name_ + ": no parameter " + std::to_string(i));
    return parm_words_[i];
}

// A local is a temporary that also has a name: word() finds it through locals_, and the file's
// definition table lists it beside the globals.
int ProgsFunction::local(const std::string& name, int type) {
    const int word = temp(Size(type));
    locals_[name] = word;
    owner_.add_global_def(name, type, word, false);
    return word;
}

int ProgsFunction::temp(int size) {
    local_words_ += size;
    return owner_.allocate(size);
}

// Locals come first, so a local hides a global of the same name while its function is being
// written.
int ProgsFunction::word(const std::string& name) const {
    if (auto found = locals_.find(name); found != locals_.end()) return found->second;
    return owner_.global_word(name);
}

// A label's id is its index in label_targets_, where -1 means not bound yet. Code can therefore
// jump forward to a label and bind it later.
ProgsLabel ProgsFunction::label() {
    label_targets_.push_back(-1);
    return {static_cast<int>(label_targets_.size()) - 1};
}

void ProgsFunction::bind(ProgsLabel label) {
    if (label.id < 0 || label.id >= static_cast<int>(label_targets_.size()))
        throw ProgsAsmError(name_ + ": bad label");
    // The target is the number of the next statement to be written, counted from the function's
    // start. Jumps read it only in end_function(), so if a label is bound twice the last place
    // holds for all of them.
    label_targets_[label.id] = statement_count();
}

void ProgsFunction::op(Opcode op, int a, int b, int c) {
    raw(op, a, b, c);
}

// Takes the opcode as a plain int, as emit_jump() passes it. Operands are stored in 16 bits, so
// word numbers and offsets have to fit.
void ProgsFunction::raw(int op, int a, int b, int c) {
    code_.push_back({static_cast<std::uint16_t>(op), static_cast<std::int16_t>(a),
                     static_cast<std::int16_t>(b), static_cast<std::int16_t>(c)});
}

// Writes the jump with a zero operand and records a fixup, because the target may not be known
// yet. `slot` tells end_function() which operand to fill: 0 for a, 1 for b.
int ProgsFunction::emit_jump(int op, int a, int b, ProgsLabel to, int slot) {
    const int at = statement_count();
    raw(op, a, b, 0);
    fixups_.push_back({at, slot, to.id});
    return at;
}

// An unconditional jump keeps its offset in a. The conditional ones need a for the word they test,
// so theirs goes in b.
void ProgsFunction::jump(ProgsLabel to) {
    emit_jump(OP_GOTO, 0, 0, to, 0);
}

void ProgsFunction::branch_if(int condition, ProgsLabel to) {
    emit_jump(OP_IF, condition, 0, to, 1);
}

void ProgsFunction::branch_unless(int condition, ProgsLabel to) {
    emit_jump(OP_IFNOT, condition, 0, to, 1);
}

// Copies the arguments into the shared parameter words, then calls through a global that holds the
// function's index, such as the word from function_value(). The copies run from first to last, so
// an argument that itself lies in an earlier parameter word is overwritten before it is read.
void ProgsFunction::call(int function_global, const std::vector<Arg>& args) {
    if (args.size() > static_cast<std::size_t>(kMaxParms))
        throw ProgsAsmError(name_ + ": more than 8 arguments");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int parm_word = PR_ParmWord(static_cast<int>(i));
        op(args[i].size == 3 ? OP_STORE_V : OP_STORE_F, args[i].word, parm_word);
    }
    // Relies on the call opcodes being consecutive by argument count: two arguments give OP_CALL0
    // + 2.
    op(static_cast<Opcode>(OP_CALL0 + static_cast<int>(args.size())), function_global);
}

void ProgsFunction::ret(int value) {
    op(OP_RETURN, value);
}

// Entry 0 of the definition, function and statement tables is a placeholder. The fixed words exist
// from the start, so allocate() hands out words only from kFixedGlobalWords up.
ProgsAssembler::ProgsAssembler(int crc) : crc_(crc) {
    strings_.push_back(0);  // offset 0 is the empty string
    globals_.assign(kFixedGlobalWords, 0);
    reserved_.assign(kFixedGlobalWords, true);
    global_defs_.push_back({kTypeVoid, 0, ""});
    field_defs_.push_back({kTypeVoid, 0, ""});
    functions_.push_back(Record{});  // function 0: none
    statements_.push_back({OP_DONE, 0, 0, 0});
}

ProgsAssembler::~ProgsAssembler() = default;

void ProgsAssembler::system_globals() {
    struct Row {
        const char* name;
        int type;
        GlobalWord word;
    };
    static const Row rows[] = {
        {"self", kTypeEntity, GlobalWord::Self},
        {"other", kTypeEntity, GlobalWord::Other},
        {"world", kTypeEntity, GlobalWord::World},
        {"time", kTypeFloat, GlobalWord::Time},
        {"frame_time", kTypeFloat, GlobalWord::FrameTime},
        {"force_retouch", kTypeFloat, GlobalWord::ForceRetouch},
        {"map_name", kTypeString, GlobalWord::MapName},
        {"deathmatch", kTypeFloat, GlobalWord::Deathmatch},
        {"coop", kTypeFloat, GlobalWord::Coop},
        {"teamplay", kTypeFloat, GlobalWord::Teamplay},
        {"server_flags", kTypeFloat, GlobalWord::ServerFlags},
        {"total_secrets", kTypeFloat, GlobalWord::TotalSecrets},
        {"total_monsters", kTypeFloat, GlobalWord::TotalMonsters},
        {"found_secrets", kTypeFloat, GlobalWord::FoundSecrets},
        {"killed_monsters", kTypeFloat, GlobalWord::KilledMonsters},
        {"forward", kTypeVector, GlobalWord::Forward},
        {"up", kTypeVector, GlobalWord::Up},
        {"right", kTypeVector, GlobalWord::Right},
        {"trace_all_solid", kTypeFloat, GlobalWord::TraceAllSolid},
        {"trace_start_solid", kTypeFloat, GlobalWord::TraceStartSolid},
        {"trace_fraction", kTypeFloat, GlobalWord::TraceFraction},
        {"trace_end", kTypeVector, GlobalWord::TraceEndPos},
        {"trace_normal", kTypeVector, GlobalWord::TracePlaneNormal},
        {"trace_dist", kTypeFloat, GlobalWord::TracePlaneDist},
        {"trace_entity", kTypeEntity, GlobalWord::TraceEnt},
        {"trace_in_open", kTypeFloat, GlobalWord::TraceInOpen},
        {"trace_in_water", kTypeFloat, GlobalWord::TraceInWater},
        {"msg_entity", kTypeEntity, GlobalWord::MsgEntity},
        {"frame_start", kTypeFunction, GlobalWord::StartFrame},
        {"player_pre_think", kTypeFunction, GlobalWord::PlayerPreThink},
        {"player_post_think", kTypeFunction, GlobalWord::PlayerPostThink},
        {"suicide", kTypeFunction, GlobalWord::ClientKill},
        {"client_connect", kTypeFunction, GlobalWord::ClientConnect},
        {"put_in_server", kTypeFunction, GlobalWord::PutClientInServer},
        {"client_disconnect", kTypeFunction, GlobalWord::ClientDisconnect},
        {"new_parms", kTypeFunction, GlobalWord::SetNewParms},
        {"change_parms", kTypeFunction, GlobalWord::SetChangeParms},
    };
    for (const Row& row : rows) global_at(row.name, row.type, static_cast<int>(row.word));
    global_at("result", kTypeVector, static_cast<int>(GlobalWord::Return));
    for (int i = 0; i < kMaxParms; ++i) global_at("parm" + std::to_string(i), kTypeVector, PR_ParmWord(i));
    for (int i = 0; i < kSpawnParmCount; ++i)
        global_at("spawn_parm" + std::to_string(i + 1), kTypeFloat,
                  static_cast<int>(GlobalWord::SpawnParm1) + i, true);
}

void ProgsAssembler::system_fields() {
    struct Row {
        const char* name;
        int type;
        EntityField word;
    };
    static const Row rows[] = {
        {"modelindex", kTypeFloat, EntityField::ModelIndex},
        {"absmin", kTypeVector, EntityField::AbsMin},
        {"absmax", kTypeVector, EntityField::AbsMax},
        {"local_time", kTypeFloat, EntityField::LocalTime},
        {"movetype", kTypeFloat, EntityField::MoveType},
        {"solid", kTypeFloat, EntityField::Solid},
        {"origin", kTypeVector, EntityField::Origin},
        {"oldorigin", kTypeVector, EntityField::OldOrigin},
        {"velocity", kTypeVector, EntityField::Velocity},
        {"angles", kTypeVector, EntityField::Angles},
        {"avelocity", kTypeVector, EntityField::AngularVelocity},
        {"punchangle", kTypeVector, EntityField::PunchAngle},
        {"classname", kTypeString, EntityField::ClassName},
        {"model", kTypeString, EntityField::Model},
        {"frame", kTypeFloat, EntityField::Frame},
        {"skin", kTypeFloat, EntityField::Skin},
        {"effects", kTypeFloat, EntityField::Effects},
        {"mins", kTypeVector, EntityField::Mins},
        {"maxs", kTypeVector, EntityField::Maxs},
        {"size", kTypeVector, EntityField::Size},
        {"touch", kTypeFunction, EntityField::Touch},
        {"use", kTypeFunction, EntityField::Use},
        {"think", kTypeFunction, EntityField::Think},
        {"blocked", kTypeFunction, EntityField::Blocked},
        {"nextthink", kTypeFloat, EntityField::NextThink},
        {"groundentity", kTypeEntity, EntityField::GroundEntity},
        {"health", kTypeFloat, EntityField::Health},
        {"speed", kTypeFloat, EntityField::Frags},
        {"native_class", kTypeFloat, EntityField::NativeClass},
        {"ammo_shells", kTypeFloat, EntityField::AmmoShells},
        {"ammo_nails", kTypeFloat, EntityField::AmmoNails},
        {"ammo_rockets", kTypeFloat, EntityField::AmmoRockets},
        {"ammo_cells", kTypeFloat, EntityField::AmmoCells},
        {"takedamage", kTypeFloat, EntityField::TakeDamage},
        {"chain", kTypeEntity, EntityField::Chain},
        {"view_ofs", kTypeVector, EntityField::ViewOffset},
        {"button0", kTypeFloat, EntityField::AttackButton},
        {"button2", kTypeFloat, EntityField::JumpButton},
        {"impulse", kTypeFloat, EntityField::Impulse},
        {"fixangle", kTypeFloat, EntityField::FixAngle},
        {"view_angles", kTypeVector, EntityField::ViewAngles},
        {"idealpitch", kTypeFloat, EntityField::IdealPitch},
        {"enemy", kTypeEntity, EntityField::Enemy},
        {"flags", kTypeFloat, EntityField::Flags},
        {"colormap", kTypeFloat, EntityField::Colormap},
        {"team", kTypeFloat, EntityField::Team},
        {"teleport_time", kTypeFloat, EntityField::TeleportTime},
        {"waterlevel", kTypeFloat, EntityField::WaterLevel},
        {"watertype", kTypeFloat, EntityField::WaterType},
        {"ideal_yaw", kTypeFloat, EntityField::IdealYaw},
        {"yaw_speed", kTypeFloat, EntityField::YawSpeed},
        {"aiment", kTypeEntity, EntityField::AimEntity},
        {"goalentity", kTypeEntity, EntityField::GoalEntity},
        {"spawnflags", kTypeFloat, EntityField::SpawnFlags},
        {"owner", kTypeEntity, EntityField::Owner},
        {"movedir", kTypeVector, EntityField::MoveDirection},
        {"message", kTypeString, EntityField::Message},
        {"sounds", kTypeFloat, EntityField::Sounds},
        {"noise", kTypeString, EntityField::Noise},
    };
    for (const Row& row : rows) field_at(row.name, row.type, static_cast<int>(row.word));
    // Raises the entity size to the minimum, so that fields added later with field() start at
    // kMinEntityFields or above.
    reserve_fields(kMinEntityFields);
}

// Stores each distinct text once, with a closing zero, and returns its byte offset. In a fresh
// assembler "abc" gets offset 1 and takes four bytes, so the next new text starts at 5.
int ProgsAssembler::string(const std::string& text) {
    if (text.empty()) return 0;
    if (auto found = string_offsets_.find(text); found != string_offsets_.end()) return found->second;
    const int offset = static_cast<int>(strings_.size());
    strings_.insert(strings_.end(), text.begin(), text.end());
    strings_.push_back(0);
    string_offsets_[text] = offset;
    return offset;
}

// Extends the globals at the end with zeroed words and returns the number of the first. Callers
// keep that number, not a pointer, because growing the vector can move it.
int ProgsAssembler::allocate(int words) {
    const int word = static_cast<int>(globals_.size());
    globals_.resize(globals_.size() + words, 0);
    reserved_.resize(globals_.size(), true);
    return word;
}

// Marks a range at a fixed place, growing the globals to reach it. With 100 words present,
// reserving 3 at 110 makes 113; words 100 to 109 are zero, stay unreserved and are not handed out
// later, as allocate() works only from the end.
void ProgsAssembler::reserve_word(int word, int size) {
    if (word < 0) throw ProgsAsmError("negative global word");
    if (word + size > static_cast<int>(globals_.size())) {
        globals_.resize(word + size, 0);
        reserved_.resize(globals_.size(), false);
    }
    for (int i = 0; i < size; ++i) reserved_[word + i] = true;
}

// The save flag is combined with the type in one number. A repeated name leaves both definitions
// in the file, while lookups by name get the newer word.
void ProgsAssembler::add_global_def(const std::string& name, int type, int word, bool saved) {
    global_defs_.push_back({type | (saved ? kDefSaveGlobal : 0), word, name});
    if (!name.empty()) globals_by_name_[name] = word;
}

int ProgsAssembler::global(const std::string& name, int type, bool saved) {
    // The word would fall into the block that end_function() records as the open function's
    // locals.
    if (open_) throw ProgsAsmError("global " + name + " inside function " + open_->name_);
    const int word = allocate(Size(type));
    add_global_def(name, type, word, saved);
    return word;
}

int ProgsAssembler::global_at(const std::string& name, int type, int word, bool saved) {
    reserve_word(word, Size(type));
    add_global_def(name, type, word, saved);
    return word;
}

int ProgsAssembler::global_word(const std::string& name) const {
    auto found = globals_by_name_.find(name);
    if (found == globals_by_name_.end()) throw ProgsAsmError("no global named " + name);
    return found->second;
}

// Equal constants share one word, so code must not store into it. The key is the bit pattern,
// which keeps 0.0 and -0.0 apart.
int ProgsAssembler::constant(float value) {
    const std::uint32_t bits = FloatBits(value);
    if (auto found = float_constants_.find(bits); found != float_constants_.end()) return found->second;
    const int word = allocate(1);
    globals_[word] = static_cast<std::int32_t>(bits);
    float_constants_[bits] = word;
    return word;
}

int ProgsAssembler::constant_vector(float x, float y, float z) {
    const int word = allocate(3);
    set_float(word, x);
    set_float(word + 1, y);
    set_float(word + 2, z);
    return word;
}

// Shares on two levels: one global word for each text, and through string() one copy of the
// characters, which names and set_string() use too.
int ProgsAssembler::constant_string(const std::string& text) {
    if (auto found = string_constants_.find(text); found != string_constants_.end()) return found->second;
    const int word = allocate(1);
    globals_[word] = string(text);
    string_constants_[text] = word;
    return word;
}

int ProgsAssembler::constant_int(int value) {
    const int word = allocate(1);
    globals_[word] = value;
    return word;
}

// The word stays zero until finish() replaces it with the index of the named function, so the name
// need not be declared yet. A name still unknown by then makes finish() throw.
int ProgsAssembler::function_value(const std::string& name) {
    const int word = allocate(1);
    function_values_.push_back({word, name});
    return word;
}

void ProgsAssembler::set_float(int word, float value) {
    globals_.at(word) = static_cast<std::int32_t>(FloatBits(value));
}

void ProgsAssembler::set_int(int word, int value) {
    globals_.at(word) = value;
}

void ProgsAssembler::set_string(int word, const std::string& text) {
    globals_.at(word) = string(text);
}

// Takes the next free words of the entity: with entity_fields_ at 110, a three-word field gets 110
// to 112 and the next one starts at 113.
ProgsField ProgsAssembler::field(const std::string& name, int type) {
    return field_at(name, type, entity_fields_);
}

// A field has two numbers: its word within an entity, and a global that holds that word number for
// code to use as an operand. The global is why no field can be added while a function is open, as
// it would join that function's locals.
ProgsField ProgsAssembler::field_at(const std::string& name, int type, int word) {
    if (open_) throw ProgsAsmError("field " + name + " inside function " + open_->name_);
    if (fields_.count(name)) throw ProgsAsmError("field " + name + " twice");
    field_defs_.push_back({type, word, name});
    entity_fields_ = std::max(entity_fields_, word + Size(type));
    ProgsField made{word, allocate(1)};
    globals_[made.global] = word;
    add_global_def(name, kTypeField, made.global, false);
    fields_[name] = made;
    return made;
}

const ProgsField& ProgsAssembler::field_named(const std::string& name) const {
    auto found = fields_.find(name);
    if (found == fields_.end()) throw ProgsAsmError("no field named " + name);
    return found->second;
}

void ProgsAssembler::reserve_fields(int count) {
    entity_fields_ = std::max(entity_fields_, count);
}

// Returns the function's index, making an undefined record the first time, so that a name can have
// an index before its body exists. finish() throws if the body never comes.
int ProgsAssembler::declare_function(const std::string& name) {
    if (auto found = function_indexes_.find(name); found != function_indexes_.end()) return found->second;
    Record record;
    record.name = name;
    functions_.push_back(record);
    const int index = static_cast<int>(functions_.size()) - 1;
    function_indexes_[name] = index;
    return index;
}

int ProgsAssembler::builtin(const std::string& name, int slot, std::vector<int> parm_sizes) {
    const int index = declare_function(name);
    Record& record = functions_[index];
    if (record.defined) throw ProgsAsmError("function " + name + " twice");
    // Slot 4 is stored as -4, which tells it apart from the positive statement index of a function
    // with a body.
    record.first_statement = -slot;
    record.parm_sizes = std::move(parm_sizes);
    record.file = "builtins";
    record.defined = true;
    return index;
}

// Ends the function in progress first, so a reference from an earlier call is dead from here on.
// The new one holds until the next function(), end_function() or finish().
ProgsFunction& ProgsAssembler::function(const std::string& name, std::vector<int> parm_sizes,
                                        const std::string& file) {
    end_function();
    const int index = declare_function(name);
    if (functions_[index].defined) throw ProgsAsmError("function " + name + " twice");
    open_.reset(new ProgsFunction(*this, name, std::move(parm_sizes), file));
    return *open_;
}

void ProgsAssembler::end_function() {
    if (!open_) return;
    // Moving the function out leaves nothing open even if a label error is thrown below; the local
    // pointer frees it on either path.
    std::unique_ptr<ProgsFunction> f = std::move(open_);
    Record& record = functions_[function_indexes_.at(f->name_)];
    const int first = static_cast<int>(statements_.size());
    for (const ProgsFunction::Fixup& fixup : f->fixups_) {
        const int target = fixup.label >= 0 && fixup.label < static_cast<int>(f->label_targets_.size())
                               ? f->label_targets_[fixup.label]
                               : -1;
        if (target < 0) throw ProgsAsmError(f->name_ + ": a label was never bound");
        progs_statement_t& s = f->code_[fixup.statement];
        // Offsets count from the jump itself: a jump at 2 to a label at 5 stores 3, and one at 7
        // back to 3 stores -4. They stay right when the code moves to its place in the shared
        // list.
        const int offset = target - fixup.statement;
        (fixup.slot == 0 ? s.a : s.b) = static_cast<std::int16_t>(offset);
    }
    statements_.insert(statements_.end(), f->code_.begin(), f->code_.end());
    record.first_statement = first;
    record.parm_start = f->parm_start_;
    // Every word taken while the function was open is saved across its calls: constants made
    // on the way are harmless to save, and the temporaries stay one block.
    record.locals = static_cast<int>(globals_.size()) - f->parm_start_;
    record.parm_sizes = f->parm_sizes_;
    record.file = f->file_;
    record.defined = true;
}

int ProgsAssembler::function_index(const std::string& name) const {
    auto found = function_indexes_.find(name);
    if (found == function_indexes_.end()) throw ProgsAsmError("no function named " + name);
    return found->second;
}

Bytes ProgsAssembler::finish() {
    end_function();
    // Function 0 has no name and is exempt; builtins count as defined.
    for (const Record& record : functions_) {
        if (!record.name.empty() && !record.defined)
            throw ProgsAsmError("function " + record.name + " has no body");
    }
    for (const auto& [word, name] : function_values_) globals_[word] = function_index(name);

    // Names go into the string area before its size is known.
    std::vector<int> function_names, function_files, global_names, field_names;
    for (const Record& record : functions_) {
        function_names.push_back(string(record.name));
        function_files.push_back(string(record.file));
    }
    for (const Def& def : global_defs_) global_names.push_back(string(def.name));
    for (const Def& def : field_defs_) field_names.push_back(string(def.name));

    // Each offset adds the size of the section before it, so the writes below must keep this order
    // and write exactly these record sizes. The strings are not padded, so the globals can start
    // at an offset that is not a multiple of 4.
    const int statements_at = kProgsHeaderSize;
    const int globaldefs_at = statements_at + static_cast<int>(statements_.size()) * kProgsStatementSize;
    const int fielddefs_at = globaldefs_at + static_cast<int>(global_defs_.size()) * kProgsDefSize;
    const int functions_at = fielddefs_at + static_cast<int>(field_defs_.size()) * kProgsDefSize;
    const int strings_at = functions_at + static_cast<int>(functions_.size()) * kProgsFunctionSize;
    const int globals_at = strings_at + static_cast<int>(strings_.size());

    ByteWriter out;
    // Fifteen words; the count beside strings_at is in bytes, the others count entries.
    const std::int32_t header[kProgsHeaderWords] = {kProgsVersion, crc_,
                                                    statements_at, static_cast<int>(statements_.size()),
                                                    globaldefs_at, static_cast<int>(global_defs_.size()),
                                                    fielddefs_at,  static_cast<int>(field_defs_.size()),
                                                    functions_at,  static_cast<int>(functions_.size()),
                                                    strings_at,    static_cast<int>(strings_.size()),
                                                    globals_at,    static_cast<int>(globals_.size()),
                                                    entity_fields_};
    for (std::int32_t word : header) out.i32(word);
    for (const progs_statement_t& s : statements_) {
        out.u16(s.op);
        out.i16(s.a);
        out.i16(s.b);
        out.i16(s.c);
    }
    for (std::size_t i = 0; i < global_defs_.size(); ++i) {
        out.u16(static_cast<std::uint16_t>(global_defs_[i].type));
        out.u16(static_cast<std::uint16_t>(global_defs_[i].ofs));
        out.i32(global_names[i]);
    }
    for (std::size_t i = 0; i < field_defs_.size(); ++i) {
        out.u16(static_cast<std::uint16_t>(field_defs_[i].type));
        out.u16(static_cast<std::uint16_t>(field_defs_[i].ofs));
        out.i32(field_names[i]);
    }
    for (std::size_t i = 0; i < functions_.size(); ++i) {
        const Record& record = functions_[i];
        out.i32(record.first_statement);
        out.i32(record.parm_start);
        out.i32(record.locals);
        out.i32(0);
        out.i32(function_names[i]);
        out.i32(function_files[i]);
        out.i32(static_cast<int>(record.parm_sizes.size()));
        // Zeros fill the unused places so that each record has the same length: sizes 1 and 3 are
        // written as 1, 3 and then zeros.
        for (int p = 0; p < kMaxParms; ++p)
            out.u8(p < static_cast<int>(record.parm_sizes.size())
                       ? static_cast<std::uint8_t>(record.parm_sizes[p])
                       : 0);
    }
    out.bytes().insert(out.bytes().end(), strings_.begin(), strings_.end());
    for (std::int32_t word : globals_) out.i32(word);
    return out.bytes();
}
