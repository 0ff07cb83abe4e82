// The typed layer over the program assembler that the game's parts are written in.
#include "game/program.h"

#include "server/vm/globals.h"

namespace {

// The size is counted in global words: 3 for a vector, 1 for a float, string, entity, field or
// function.
int SizeOf(int type) {
    return PR_TypeSize(type);
}

// Types without a case of their own, such as void and pointer, take the float opcode, which
// handles one word. Vectors need theirs because they fill three words: a float store would copy x
// and leave y and z behind.
Opcode ByType(int type, Opcode f, Opcode v, Opcode s, Opcode e, Opcode fld, Opcode fnc) {
    switch (type) {
        case kTypeVector:
            return v;
        case kTypeString:
            return s;
        case kTypeEntity:
            return e;
        case kTypeField:
            return fld;
        case kTypeFunction:
            return fnc;
        default:
            return f;
    }
}

// Copies from one global word to another; StoreThrough() writes through a pointer into an entity
// instead.
Opcode Store(int type) {
    return ByType(type, OP_STORE_F, OP_STORE_V, OP_STORE_S, OP_STORE_ENT, OP_STORE_FLD, OP_STORE_FNC);
}

Opcode StoreThrough(int type) {
    return ByType(type, OP_STOREP_F, OP_STOREP_V, OP_STOREP_S, OP_STOREP_ENT, OP_STOREP_FLD, OP_STOREP_FNC);
}

Opcode Load(int type) {
    return ByType(type, OP_INDIRECT_F, OP_INDIRECT_V, OP_INDIRECT_S, OP_INDIRECT_ENT, OP_INDIRECT_FLD,
                  OP_INDIRECT_FNC);
}

// Field values have no comparison opcode of their own, so they borrow the entity one, which
// compares one integer word.
Opcode Equal(int type) {
    return ByType(type, OP_EQ_F, OP_EQ_V, OP_EQ_S, OP_EQ_E, OP_EQ_E, OP_EQ_FNC);
}

Opcode NotEqual(int type) {
    return ByType(type, OP_NE_F, OP_NE_V, OP_NE_S, OP_NE_E, OP_NE_E, OP_NE_FNC);
}

Opcode Not(int type) {
    return ByType(type, OP_NOT_F, OP_NOT_V, OP_NOT_S, OP_NOT_ENT, OP_NOT_ENT, OP_NOT_FNC);
}

// The system globals and fields that the assembler names, with their types.
struct Typed {
    const char* name;
    int type;
};
// These are types only: system_globals() supplies the words. Code::global() needs a name in both
// places, and the spawn_parm names are added by the constructor's loop.
const Typed kSystemGlobals[] = {
    {"self", kTypeEntity},
    {"other", kTypeEntity},
    {"world", kTypeEntity},
    {"time", kTypeFloat},
    {"frame_time", kTypeFloat},
    {"force_retouch", kTypeFloat},
    {"map_name", kTypeString},
    {"deathmatch", kTypeFloat},
    {"coop", kTypeFloat},
    {"teamplay", kTypeFloat},
    {"server_flags", kTypeFloat},
    {"total_secrets", kTypeFloat},
    {"total_monsters", kTypeFloat},
    {"found_secrets", kTypeFloat},
    {"killed_monsters", kTypeFloat},
    {"forward", kTypeVector},
    {"up", kTypeVector},
    {"right", kTypeVector},
    {"trace_all_solid", kTypeFloat},
    {"trace_start_solid", kTypeFloat},
    {"trace_fraction", kTypeFloat},
    {"trace_end", kTypeVector},
    {"trace_normal", kTypeVector},
    {"trace_dist", kTypeFloat},
    {"trace_entity", kTypeEntity},
    {"trace_in_open", kTypeFloat},
    {"trace_in_water", kTypeFloat},
    {"msg_entity", kTypeEntity},
};
const Typed kSystemFields[] = {
    {"modelindex", kTypeFloat}, {"absmin", kTypeVector},       {"absmax", kTypeVector},
    {"local_time", kTypeFloat}, {"movetype", kTypeFloat},      {"solid", kTypeFloat},
    {"origin", kTypeVector},    {"oldorigin", kTypeVector},    {"velocity", kTypeVector},
    {"angles", kTypeVector},    {"avelocity", kTypeVector},    {"punchangle", kTypeVector},
    {"classname", kTypeString}, {"model", kTypeString},        {"frame", kTypeFloat},
    {"skin", kTypeFloat},       {"effects", kTypeFloat},       {"mins", kTypeVector},
    {"maxs", kTypeVector},      {"size", kTypeVector},         {"touch", kTypeFunction},
    {"use", kTypeFunction},     {"think", kTypeFunction},      {"blocked", kTypeFunction},
    {"nextthink", kTypeFloat},  {"groundentity", kTypeEntity}, {"health", kTypeFloat},
    {"speed", kTypeFloat},      {"native_class", kTypeFloat},  {"ammo_shells", kTypeFloat},
    {"ammo_nails", kTypeFloat}, {"ammo_rockets", kTypeFloat},  {"ammo_cells", kTypeFloat},
    {"takedamage", kTypeFloat}, {"chain", kTypeEntity},        {"view_ofs", kTypeVector},
    {"button0", kTypeFloat},    {"button2", kTypeFloat},       {"impulse", kTypeFloat},
    {"fixangle", kTypeFloat},   {"view_angles", kTypeVector},  {"idealpitch", kTypeFloat},
    {"enemy", kTypeEntity},     {"flags", kTypeFloat},         {"colormap", kTypeFloat},
    {"team", kTypeFloat},       {"teleport_time", kTypeFloat}, {"waterlevel", kTypeFloat},
    {"watertype", kTypeFloat},  {"ideal_yaw", kTypeFloat},     {"yaw_speed", kTypeFloat},
    {"aiment", kTypeEntity},    {"goalentity", kTypeEntity},   {"spawnflags", kTypeFloat},
    {"owner", kTypeEntity},     {"movedir", kTypeVector},      {"message", kTypeString},
    {"sounds", kTypeFloat},     {"noise", kTypeString},
};

}  // namespace

// The system words go into the assembler before anything else, since the loop over the functions
// below looks up their global words by name.
GameProgram::GameProgram() {
    as_.system_globals();
    as_.system_fields();
    for (const Typed& g : kSystemGlobals) global_types_[g.name] = g.type;
    for (const Typed& f : kSystemFields) field_types_[f.name] = f.type;
    // Numbering starts at 1, so the first is "spawn_parm1".
    for (int i = 1; i <= kSpawnParmCount; ++i) global_types_["spawn_parm" + std::to_string(i)] = kTypeFloat;
    // The functions that the engine calls by their fixed global words.
    static const char* const kSystemFunctions[] = {
        "frame_start",   "player_pre_think",  "player_post_think", "suicide",      "client_connect",
        "put_in_server", "client_disconnect", "new_parms",         "change_parms",
    };
    for (const char* name : kSystemFunctions) {
        declare(name);
        // The engine's word receives the function's index before any body exists. declare() must
        // therefore come first, and the body is written later under the same name.
        as_.set_int(as_.global_word(name), as_.function_index(name));
    }
}

// The name goes into both the assembler and the type table, because Code::get() and set() take the
// word from one and the opcode's type from the other.
void GameProgram::field(const std::string& name, int type) {
    as_.field(name, type);
    field_types_[name] = type;
}

void GameProgram::field_at(const std::string& name, int type, EntityField word) {
    as_.field_at(name, type, static_cast<int>(word));
    field_types_[name] = type;
}

void GameProgram::global(const std::string& name, int type) {
    as_.global(name, type);
    global_types_[name] = type;
}

void GameProgram::builtin(const std::string& name, int slot, int result) {
    as_.builtin(name, slot);
    results_[name] = result;
}

// Declaring a name again overwrites its result type, and the default is void. Repeating a
// declaration without the type would make call() drop the result.
void GameProgram::declare(const std::string& name, int result) {
    as_.declare_function(name);
    results_[name] = result;
}

// Only one body is open at a time. Starting a new one appends the final OP_DONE to the previous
// body, so finish using one Code object before asking for the next.
Code GameProgram::function(const std::string& name, std::vector<int> parm_types, int result) {
    if (open_) open_->op(OP_DONE);
    as_.declare_function(name);
    // A body started without a result type keeps the one from an earlier declare(): a name
    // declared as float stays float here. A name seen for the first time is recorded as void.
    if (result != kTypeVoid || !results_.count(name)) results_[name] = result;
    std::vector<int> sizes;
    // The assembler knows parameters by size alone: an entity and a vector become {1, 3}. The
    // types themselves go to Code, for param().
    for (int type : parm_types) sizes.push_back(SizeOf(type));
    ProgsFunction& f = as_.function(name, sizes);
    // Kept until the next function() or finish() call, so the ProgsFunction has to stay at this
    // address while other functions are declared in between.
    open_ = &f;
    return Code(*this, f, std::move(parm_types));
}

Bytes GameProgram::finish() {
    // Every body ends in a return, so that no function runs on into the next.
    if (open_) open_->op(OP_DONE);
    open_ = nullptr;
    return as_.finish();
}

int GameProgram::field_type(const std::string& name) const {
    auto found = field_types_.find(name);
    if (found == field_types_.end()) throw ProgsAsmError("no field named " + name);
    return found->second;
}

int GameProgram::global_type(const std::string& name) const {
    auto found = global_types_.find(name);
    if (found == global_types_.end()) throw ProgsAsmError("no global named " + name);
    return found->second;
}

// Throws for a name that was neither declared nor started. This is why the parts declare their
// functions before any bodies are written: calls can then go to functions whose bodies come later.
int GameProgram::result_type(const std::string& name) const {
    auto found = results_.find(name);
    if (found == results_.end()) throw ProgsAsmError("no function named " + name);
    return found->second;
}

// The first request for a name makes the word and later ones reuse it.
int GameProgram::function_global(const std::string& name) {
    result_type(name);  // known, or throws
    auto found = function_globals_.find(name);
    if (found != function_globals_.end()) return found->second;
    const int word = as_.function_value(name);
    function_globals_[name] = word;
    return word;
}

Code::Code(GameProgram& game, ProgsFunction& f, std::vector<int> parm_types)
    : game_(game), f_(f), parm_types_(std::move(parm_types)) {}

// An index past the declared parameter types throws std::out_of_range while the program is being
// built.
Val Code::param(int i) const {
    return {f_.parm(i), parm_types_.at(static_cast<std::size_t>(i))};
}

// The word holds the constant itself, so don't assign() to it. Take a local() copy when the value
// has to change.
Val Code::num(float value) {
    return {game_.assembler().constant(value), kTypeFloat};
}

Val Code::vec(float x, float y, float z) {
    return {game_.assembler().constant_vector(x, y, z), kTypeVector};
}

Val Code::str(const std::string& text) {
    return {game_.assembler().constant_string(text), kTypeString};
}

Val Code::fn(const std::string& function) {
    return {game_.function_global(function), kTypeFunction};
}

// Names the live word, not a copy. A Val from self() follows each later change of self, so code
// that switches self must save it in another word first, as call_as() does.
Val Code::global(const std::string& name) {
    return {game_.assembler().global_word(name), game_.global_type(name)};
}

Val Code::local(const std::string& name, Val value) {
    const Val made{f_.local(name, value.type), value.type};
    assign(made, value);
    return made;
}

// Each call takes new words and none are given back, so a result is not overwritten by later
// expressions.
Val Code::temp(int type) {
    return {f_.temp(SizeOf(type)), type};
}

// The value's type is kTypeField whatever the field holds, and its word is the global that
// identifies the field.
Val Code::field_ref(const std::string& field) {
    game_.field_type(field);  // known, or throws
    return {game_.assembler().field_named(field).global, kTypeField};
}

// The result is a copy made at this point in the program. If health is 100 and set() then writes
// 70, a Val read earlier still holds 100; call get() again for the new value.
Val Code::get(Val entity, const std::string& field) {
    const Val out = temp(game_.field_type(field));
    f_.op(Load(out.type), entity.word, game_.assembler().field_named(field).global, out.word);
    return out;
}

// Takes two steps: OP_ADDRESS makes a pointer to the entity's field, then the store goes through
// it. The field's type picks the opcode, not the value's, so a float given to a vector field would
// also read the two words after it.
void Code::set(Val entity, const std::string& field, Val value) {
    const int type = game_.field_type(field);
    const Val pointer = temp(kTypePointer);
    f_.op(OP_ADDRESS, entity.word, game_.assembler().field_named(field).global, pointer.word);
    f_.op(StoreThrough(type), value.word, pointer.word);
}

// get() returns a copy, so the changed vector must be written back whole. With velocity (10, 20,
// 30), axis 2 and value 0, the field becomes (10, 20, 0).
void Code::set_part(Val entity, const std::string& field, int axis, Val value) {
    const Val whole = get(entity, field);
    assign(part(whole, axis), value);
    set(entity, field, whole);
}

void Code::assign(Val to, Val from) {
    // The source operand comes first and the destination second, the reverse of the parameters.
    // The destination's type decides how many words are copied.
    f_.op(Store(to.type), from.word, to.word);
}

Val Code::binary(Opcode op, Val a, Val b, int type) {
    const Val out = temp(type);
    f_.op(op, a.word, b.word, out.word);
    return out;
}

// Only the type of `a` is looked at, so both operands must be of the same type.
Val Code::add(Val a, Val b) {
    return a.type == kTypeVector ? binary(OP_ADD_V, a, b, kTypeVector) : binary(OP_ADD_F, a, b, kTypeFloat);
}

Val Code::sub(Val a, Val b) {
    return a.type == kTypeVector ? binary(OP_SUB_V, a, b, kTypeVector) : binary(OP_SUB_F, a, b, kTypeFloat);
}

// Two vectors give their dot product as a float: (1, 2, 3) and (4, 5, 6) give 32. A vector and a
// float, in either order, give the scaled vector.
Val Code::mul(Val a, Val b) {
    if (a.type == kTypeVector && b.type == kTypeVector) return binary(OP_MUL_V, a, b, kTypeFloat);
    if (a.type == kTypeVector) return binary(OP_MUL_VF, a, b, kTypeVector);
    if (b.type == kTypeVector) return binary(OP_MUL_FV, a, b, kTypeVector);
    return binary(OP_MUL_F, a, b, kTypeFloat);
}

Val Code::div(Val a, Val b) {
    return binary(OP_DIV, a, b, kTypeFloat);
}

Val Code::lt(Val a, Val b) {
    return binary(OP_LT, a, b, kTypeFloat);
}

Val Code::gt(Val a, Val b) {
    return binary(OP_GT, a, b, kTypeFloat);
}

Val Code::le(Val a, Val b) {
    return binary(OP_LE, a, b, kTypeFloat);
}

Val Code::ge(Val a, Val b) {
    return binary(OP_GE, a, b, kTypeFloat);
}

// The opcode follows the type of `a`; `b` has to match it.
Val Code::eq(Val a, Val b) {
    return binary(Equal(a.type), a, b, kTypeFloat);
}

Val Code::ne(Val a, Val b) {
    return binary(NotEqual(a.type), a, b, kTypeFloat);
}

// There is no short circuit: the code for both operands has already been emitted and runs every
// time. Where the second test depends on the first, nest if_() calls.
Val Code::and_(Val a, Val b) {
    return binary(OP_AND, a, b, kTypeFloat);
}

Val Code::or_(Val a, Val b) {
    return binary(OP_OR, a, b, kTypeFloat);
}

Val Code::not_(Val a) {
    const Val out = temp(kTypeFloat);
    f_.op(Not(a.type), a.word, 0, out.word);
    return out;
}

Val Code::bits(Val a, Val b) {
    return binary(OP_BITAND, a, b, kTypeFloat);
}

// `out` is a word of its own, so neither operand is changed. With 30 and 100 it starts as 30, the
// test 100 < 30 fails, and 30 stays.
Val Code::min(Val a, Val b) {
    const Val out = temp(kTypeFloat);
    assign(out, a);
    if_(lt(b, a), [&] { assign(out, b); });
    return out;
}

Val Code::max(Val a, Val b) {
    const Val out = temp(kTypeFloat);
    assign(out, a);
    if_(gt(b, a), [&] { assign(out, b); });
    return out;
}

Val Code::has_flag(Val entity, EntityFlag flag) {
    // The and of the bit is the bit or 0: compare, so that the truth is exactly 1 or 0.
    return ne(bits(get(entity, "flags"), num(static_cast<float>(flag))), num(0));
}

void Code::add_flag(Val entity, EntityFlag flag) {
    set(entity, "flags", binary(OP_BITOR, get(entity, "flags"), num(static_cast<float>(flag)), kTypeFloat));
}

// Subtracts the bit only if it is set: for a flag worth 8, flags of 520 become 512, while 512
// loses 0 and stays as it is.
void Code::clear_flag(Val entity, EntityFlag flag) {
    const Val flags = get(entity, "flags");
    set(entity, "flags", sub(flags, bits(flags, num(static_cast<float>(flag)))));
}

Val Code::call(const std::string& function, const std::vector<Val>& args) {
    std::vector<ProgsFunction::Arg> passed;
    for (const Val& arg : args) passed.push_back({arg.word, SizeOf(arg.type)});
    f_.call(game_.function_global(function), passed);
    const int result = game_.result_type(function);
    if (result == kTypeVoid) return {};
    const Val out = temp(result);
    // The next call overwrites the shared return word, so the result is copied out at once. This
    // lets one expression use the results of two calls.
    assign(out, {static_cast<int>(GlobalWord::Return), result});
    return out;
}

// The test lets an entity leave a function field such as th_pain unset. Any result of the called
// function is dropped.
void Code::call_value(Val function, const std::vector<Val>& args) {
    if_(function, [&] {
        std::vector<ProgsFunction::Arg> passed;
        for (const Val& arg : args) passed.push_back({arg.word, SizeOf(arg.type)});
        f_.call(function.word, passed);
    });
}

void Code::call_as(Val entity, const std::string& function, const std::vector<Val>& args) {
    // self() names the live word, so its value must be copied before `entity` replaces it.
    const Val saved = temp(kTypeEntity);
    assign(saved, self());
    assign(self(), entity);
    call(function, args);
    assign(self(), saved);
}

// Both callbacks run once while the program is built, each emitting its statements; the choice
// between them is made when the program runs. A value first made inside a branch is written only
// if that branch runs, so don't rely on it afterwards.
void Code::if_(Val condition, const std::function<void()>& then, const std::function<void()>& otherwise) {
    const ProgsLabel skip = f_.label();
    f_.branch_unless(condition.word, skip);
    then();
    if (!otherwise) {
        f_.bind(skip);
        return;
    }
    const ProgsLabel end = f_.label();
    // Without this jump the first branch would run on into the second.
    f_.jump(end);
    f_.bind(skip);
    otherwise();
    f_.bind(end);
}

// Ends the function in the program, not the C++ code that builds it: statements added afterwards
// are still emitted.
void Code::ret() {
    f_.op(OP_RETURN);
}

// The value's type is not checked against the function's result type, which is what call() uses to
// copy it.
void Code::ret(Val value) {
    f_.ret(value.word);
}

// nextthink is a point in time, not a delay: at time 12 with a delay of 0.5 it becomes 12.5.
// `delay` is fixed when the program is built.
void Code::think(const std::string& function, float delay) {
    set(self(), "think", fn(function));
    set(self(), "nextthink", add(time(), num(delay)));
}

// `delay` is a Val here, so the program can compute it as it runs. With a local_time of 3 and a
// delay of 2, nextthink is 5, whatever the global time is.
void Code::think_local(const std::string& function, Val delay) {
    set(self(), "think", fn(function));
    set(self(), "nextthink", add(get(self(), "local_time"), delay));
}
