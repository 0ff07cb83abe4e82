// The sample game's logic program, "progs.dat", written as C++ that drives the program
// assembler. `GameProgram` knows every field, global, builtin and function by name and type;
// `Code` writes one function's body with typed values, so that the game reads as statements:
//
//     Code c = game.function("medkit_touch");
//     c.if_(c.not_(c.has_flag(c.other(), EntityFlag::Client)), [&] { c.ret(); });
//     c.set(c.other(), "health", c.add(c.get(c.other(), "health"), c.num(25)));
//
// Each part of the game (player, monster, pick-ups, moving parts) is one file that adds its
// functions; program.cpp declares the shared names and puts the parts together.
#pragma once

#include "server/vm/fields.h"
#include "writers/bytes.h"
#include "writers/progs_asm.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A value in the program: the global word that holds it and its definition type.
struct Val {
    int word = 0;
    int type = kTypeVoid;
};

// The numbers of the game's own conventions (the engine's are in its headers).
namespace Game {
enum TakeDamage : int { kNoDamage = 0, kDamage = 1, kDamageAim = 2 };
// Sound channels: a new sound on the same entity and channel replaces the old one.
enum Channel : int { kChanAuto = 0, kChanWeapon = 1, kChanVoice = 2, kChanItem = 3, kChanBody = 4 };
enum Attenuation : int { kAttnNone = 0, kAttnNormal = 1, kAttnIdle = 2, kAttnStatic = 3 };
// The state of a door or lift: at rest closed (down), moving out, at rest open (up), moving back.
enum MoverState : int { kMoverClosed = 0, kMoverOpening = 1, kMoverOpen = 2, kMoverClosing = 3 };
// Write destinations of the message builtins.
enum WriteDest : int { kMsgBroadcast = 0, kMsgOne = 1, kMsgAll = 2, kMsgInit = 3 };
// Bits of the player's items word that the status bar reads.
enum Item : int {
    kItemShotgun = 1,
    kItemRocketLauncher = 32,
    kItemLightning = 64,
    kItemShells = 256,
    kItemRockets = 1024,
    kItemCells = 2048,
};

// An engine enumeration's value as the program's number.
constexpr float AsFloat(auto value) {
    return static_cast<float>(value);
}

inline constexpr float kThinkStep = 0.1f;
inline constexpr float kPlayerHealth = 100;
inline constexpr float kStartShells = 50;
inline constexpr float kStartRockets = 20;
inline constexpr float kStartCells = 100;
}  // namespace Game

class Code;

class GameProgram {
public:
    GameProgram();

    ProgsAssembler& assembler() { return as_; }

    // Declarations. A builtin's result type is that of the value it returns (void for none).
    void field(const std::string& name, int type);
    void field_at(const std::string& name, int type, EntityField word);
    void global(const std::string& name, int type);
    void builtin(const std::string& name, int slot, int result = kTypeVoid);
    // A program function that later code may call before its body is written.
    void declare(const std::string& name, int result = kTypeVoid);

    // Starts a function's body (parameter types in order); ends the previous one.
    Code function(const std::string& name, std::vector<int> parm_types = {}, int result = kTypeVoid);

    // The whole file.
    Bytes finish();

    int field_type(const std::string& name) const;
    int global_type(const std::string& name) const;
    int result_type(const std::string& name) const;
    // A global holding the function's index (one for each name).
    int function_global(const std::string& name);

private:
    ProgsAssembler as_;
    std::map<std::string, int> field_types_;
    std::map<std::string, int> global_types_;
    std::map<std::string, int> results_;
    std::map<std::string, int> function_globals_;
    ProgsFunction* open_ = nullptr;
};

// The body of one function. Every value made is a fresh word of the function, so values stay
// valid until the function returns (calls of other functions save and restore them).
class Code {
public:
    Code(GameProgram& game, ProgsFunction& f, std::vector<int> parm_types);

    Val param(int i) const;
    Val num(float value);
    Val vec(float x, float y, float z);
    Val str(const std::string& text);
    Val fn(const std::string& function);  // a function value
    // Word 0 always holds 0: no entity, no function.
    static Val none(int type) { return {0, type}; }
    Val global(const std::string& name);
    Val self() { return global("self"); }
    Val other() { return global("other"); }
    Val world() { return global("world"); }
    Val time() { return global("time"); }
    // A named local, initially a copy of `value`.
    Val local(const std::string& name, Val value);

    // Entity fields.
    Val field_ref(const std::string& field);  // the field itself, as the find builtin takes it
    Val get(Val entity, const std::string& field);
    void set(Val entity, const std::string& field, Val value);
    // One component (0 x, 1 y, 2 z) of a vector value, as a float that names the same word.
    static Val part(Val vector, int axis) { return {vector.word + axis, kTypeFloat}; }
    // Sets one component of an entity's vector field.
    void set_part(Val entity, const std::string& field, int axis, Val value);

    void assign(Val to, Val from);
    Val add(Val a, Val b);
    Val sub(Val a, Val b);
    Val mul(Val a, Val b);
    Val div(Val a, Val b);
    Val lt(Val a, Val b);
    Val gt(Val a, Val b);
    Val le(Val a, Val b);
    Val ge(Val a, Val b);
    Val eq(Val a, Val b);
    Val ne(Val a, Val b);
    Val and_(Val a, Val b);
    Val or_(Val a, Val b);
    Val not_(Val a);
    Val bits(Val a, Val b);  // bitwise and
    Val min(Val a, Val b);
    Val max(Val a, Val b);

    // Flags of the flags word.
    Val has_flag(Val entity, EntityFlag flag);
    void add_flag(Val entity, EntityFlag flag);
    void clear_flag(Val entity, EntityFlag flag);

    // Calls a builtin or program function; the result (a copy) when it has one.
    Val call(const std::string& function, const std::vector<Val>& args = {});
    // Calls the function value held in `function` (nothing when it holds none).
    void call_value(Val function, const std::vector<Val>& args = {});
    // Runs `function` with `entity` as self, then puts self back.
    void call_as(Val entity, const std::string& function, const std::vector<Val>& args = {});

    void if_(Val condition, const std::function<void()>& then, const std::function<void()>& otherwise = {});
    void ret();
    void ret(Val value);

    // Sets self's think function and its time, `delay` seconds from now.
    void think(const std::string& function, float delay);
    // The same for a mover, whose clock is its local time.
    void think_local(const std::string& function, Val delay);

private:
    Val temp(int type);
    Val binary(Opcode op, Val a, Val b, int type);

    GameProgram& game_;
    ProgsFunction& f_;
    std::vector<int> parm_types_;
};

// The parts of the game.
void Game_DeclarePlayer(GameProgram& game);
void Game_WritePlayer(GameProgram& game);
void Game_DeclareMonster(GameProgram& game);
void Game_WriteMonster(GameProgram& game);
void Game_DeclarePickups(GameProgram& game);
void Game_WritePickups(GameProgram& game);
void Game_DeclareMovers(GameProgram& game);
void Game_WriteMovers(GameProgram& game);
void Game_DeclareWeapons(GameProgram& game);
void Game_WriteWeapons(GameProgram& game);

// The assembled "progs.dat".
Bytes Sample_GameProgram();
