// "progs.dat": the names that every part of the game shares, the level's set-up (worldspawn,
// lights, markers and show pieces), damage, the player's parameters across levels, and the
// assembly of the parts into one file.
#include "game/program.h"
#include "game/content.h"

#include "net/protocol.h"

namespace {

// Every model and sound that the game uses; worldspawn precaches them all before any other
// entity spawns, so that the parts may use them freely.
const char* const kModels[] = {
    "progs/player.mdl",    "progs/v_shotgun.mdl",   "progs/soldier.mdl", "progs/health.mdl",
    "progs/v_rockets.mdl", "progs/v_lightning.mdl", "progs/missile.mdl",
};
const char* const kSounds[] = {
    "player/jump.wav",   "player/land.wav",    "player/pain1.wav",   "player/pain2.wav",
    "player/death.wav",  "player/h2ojump.wav", "misc/h2ohit1.wav",   "weapons/shotgun.wav",
    "items/health.wav",  "items/respawn.wav",  "soldier/sight.wav",  "soldier/pain.wav",
    "soldier/death.wav", "soldier/attack.wav", "doors/move.wav",     "doors/stop.wav",
    "plats/move.wav",    "plats/stop.wav",     "weapons/rocket.wav", "weapons/lightning.wav",
};

void DeclareShared(GameProgram& game) {
    struct Slot {
        const char* name;
        int slot;
        int result;
    };
    static const Slot kBuiltins[] = {
        {"makevectors", 1, kTypeVoid},
        {"setorigin", 2, kTypeVoid},
        {"setmodel", 3, kTypeVoid},
        {"setsize", 4, kTypeVoid},
        {"random", 7, kTypeFloat},
        {"sound", 8, kTypeVoid},
        {"normalize", 9, kTypeVector},
        {"vlen", 12, kTypeFloat},
        {"vectoyaw", 13, kTypeFloat},
        {"spawn", 14, kTypeEntity},
        {"remove", 15, kTypeVoid},
        {"traceline", 16, kTypeVoid},
        {"checkclient", 17, kTypeEntity},
        {"find", 18, kTypeEntity},
        {"precache_sound", 19, kTypeString},
        {"precache_model", 20, kTypeString},
        {"stuffcmd", 21, kTypeVoid},
        {"bprint", 23, kTypeVoid},
        {"sprint", 24, kTypeVoid},
        {"dprint", 25, kTypeVoid},
        {"vtos", 27, kTypeString},
        {"walkmove", 32, kTypeFloat},
        {"droptofloor", 34, kTypeFloat},
        {"lightstyle", 35, kTypeVoid},
        {"aim", 44, kTypeVector},
        {"particle", 48, kTypeVoid},
        {"ChangeYaw", 49, kTypeVoid},
        {"WriteByte", 52, kTypeVoid},
        {"movetogoal", 67, kTypeVoid},
        {"makestatic", 69, kTypeVoid},
        {"changelevel", 70, kTypeVoid},
        {"centerprint", 73, kTypeVoid},
    };
    for (const Slot& b : kBuiltins) game.builtin(b.name, b.slot, b.result);

    // The player's words that the engine sends to the client.
    game.field_at("weapon", kTypeFloat, EntityField::Weapon);
    game.field_at("weaponmodel", kTypeString, EntityField::WeaponModel);
    game.field_at("weaponframe", kTypeFloat, EntityField::WeaponFrame);
    game.field_at("currentammo", kTypeFloat, EntityField::CurrentAmmo);
    game.field_at("items", kTypeFloat, EntityField::Items);
    game.field_at("netname", kTypeString, EntityField::NetName);
    game.field_at("armorvalue", kTypeFloat, EntityField::ArmorValue);
    game.field_at("dmg_take", kTypeFloat, EntityField::DamageTaken);
    game.field_at("dmg_save", kTypeFloat, EntityField::DamageSaved);
    game.field_at("dmg_inflictor", kTypeEntity, EntityField::DamageInflictor);

    // Keys of the maps' entities ("light" arrives as "light_lev").
    game.field("light_lev", kTypeFloat);
    game.field("travel", kTypeVector);
    game.field("wait", kTypeFloat);
    game.field("map", kTypeString);

    // The game's own words.
    game.field("th_die", kTypeFunction);   // runs on self when its health runs out
    game.field("th_pain", kTypeFunction);  // (attacker, amount) on self when hurt and alive
    game.field("dead", kTypeFloat);
    game.field("attack_finished", kTypeFloat);
    game.field("pain_finished", kTypeFloat);
    game.field("state", kTypeFloat);
    game.field("dmg", kTypeFloat);

    game.declare("damage");
    game.declare("advance_frame");
}

// Hurts `target` (an entity that takes damage) by `amount` from `attacker`; runs its death or
// pain function as self.
void WriteDamage(GameProgram& game) {
    Code c = game.function("damage", {kTypeEntity, kTypeEntity, kTypeFloat});
    const Val target = c.param(0), attacker = c.param(1), amount = c.param(2);
    c.if_(c.eq(c.get(target, "takedamage"), c.num(Game::kNoDamage)), [&] { c.ret(); });
    c.set(target, "health", c.sub(c.get(target, "health"), amount));
    // The client shows the blow and where it came from.
    c.if_(c.has_flag(target, EntityFlag::Client), [&] {
        c.set(target, "dmg_take", c.add(c.get(target, "dmg_take"), amount));
        c.set(target, "dmg_inflictor", attacker);
    });
    const Val saved = c.local("saved_self", c.self());
    c.assign(c.self(), target);
    c.if_(
        c.le(c.get(target, "health"), c.num(0)), [&] { c.call_value(c.get(target, "th_die")); },
        [&] {
            c.call_value(c.get(target, "th_pain"), {attacker, amount});
        });
    c.assign(c.self(), saved);
}

// Steps self's frame through first..last, starting over at first from outside the run.
void WriteAdvanceFrame(GameProgram& game) {
    Code c = game.function("advance_frame", {kTypeFloat, kTypeFloat});
    const Val first = c.param(0), last = c.param(1);
    const Val frame = c.get(c.self(), "frame");
    c.if_(
        c.or_(c.lt(frame, first), c.ge(frame, last)), [&] { c.set(c.self(), "frame", first); },
        [&] { c.set(c.self(), "frame", c.add(frame, c.num(1))); });
}

void WriteLevel(GameProgram& game) {
    {
        Code c = game.function("worldspawn");
        for (const char* model : kModels) c.call("precache_model", {c.str(model)});
        for (const char* sound : kSounds) c.call("precache_sound", {c.str(sound)});
        // Style 0 is the steady light of every surface without a style of its own.
        c.call("lightstyle", {c.num(0), c.str("m")});
    }
    {
        // The engine has lit the map already: the entity is not needed while playing.
        Code c = game.function("light");
        c.call("remove", {c.self()});
    }
    {
        // A show piece: the model that its "model" key names, standing where the map puts it.
        // It never moves or thinks, so it goes to every client once as a static entity.
        Code c = game.function("decor");
        const Val model = c.get(c.self(), "model");
        c.call("precache_model", {model});
        c.call("setmodel", {c.self(), model});
        c.call("makestatic", {c.self()});
    }
    // Markers: they stay as they are for the functions that look for them.
    game.function("info_player_start");
    game.function("info_intermission");
    // The game keeps no state that a frame must start with.
    game.function("frame_start");
}

void WriteConnections(GameProgram& game) {
    {
        Code c = game.function("client_connect");
        c.call("bprint", {c.get(c.self(), "netname"), c.str(" entered the game\n")});
    }
    {
        Code c = game.function("client_disconnect");
        c.call("bprint", {c.get(c.self(), "netname"), c.str(" left the game\n")});
    }
    {
        // A new player: full health and a first supply of shells.
        Code c = game.function("new_parms");
        c.assign(c.global("spawn_parm1"), c.num(Game::kPlayerHealth));
        c.assign(c.global("spawn_parm2"), c.num(Game::kStartShells));
    }
    {
        // On to the next level with what self has, with at least half health to start it with.
        Code c = game.function("change_parms");
        c.if_(c.le(c.get(c.self(), "health"), c.num(0)), [&] {
            c.call("new_parms");
            c.ret();
        });
        const Val health = c.min(c.get(c.self(), "health"), c.num(Game::kPlayerHealth));
        c.assign(c.global("spawn_parm1"), c.max(health, c.num(Game::kPlayerHealth / 2)));
        c.assign(c.global("spawn_parm2"), c.get(c.self(), "ammo_shells"));
    }
}

void BuildProgram(SampleOutput& output) {
    output.pack("progs.dat", Sample_GameProgram());
}

const SampleRegistration registered{70, "program", BuildProgram};

}  // namespace

Bytes Sample_GameProgram() {
    GameProgram game;
    DeclareShared(game);
    Game_DeclarePlayer(game);
    Game_DeclareMonster(game);
    Game_DeclarePickups(game);
    Game_DeclareMovers(game);
    Game_DeclareWeapons(game);

    WriteDamage(game);
    WriteAdvanceFrame(game);
    WriteLevel(game);
    WriteConnections(game);
    Game_WritePlayer(game);
    Game_WriteMonster(game);
    Game_WritePickups(game);
    Game_WriteMovers(game);
    Game_WriteWeapons(game);
    return game.finish();
}
