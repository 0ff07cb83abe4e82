// The med kit: a player who is hurt and touches it is healed; it vanishes and comes back later.
#include "game/program.h"

#include "server/sv_phys.h"
#include "server/world.h"

namespace {

constexpr float kHeal = 25;
constexpr float kRespawnTime = 20;
constexpr float kLargeSkin = 1;  // "progs/health.mdl": 0 small, 1 large

// Shows self as a med kit that can be picked up (the size relinks it as a trigger).
void WriteShow(GameProgram& game) {
    Code c = game.function("medkit_show");
    const Val self = c.self();
    c.set(self, "solid", c.num(Game::AsFloat(SolidType::Trigger)));
    c.call("setmodel", {self, c.str("progs/health.mdl")});
    c.call("setsize", {self, c.vec(-16, -16, 0), c.vec(16, 16, 32)});
}

void WriteMedkit(GameProgram& game) {
    {
        Code c = game.function("pickup_medkit");
        const Val self = c.self();
        c.set(self, "movetype", c.num(Game::AsFloat(MoveType::None)));
        c.set(self, "skin", c.num(kLargeSkin));
        c.add_flag(self, EntityFlag::Item);
        c.set(self, "touch", c.fn("medkit_touch"));
        c.call("medkit_show");
        // Settle on the floor once the level's brushes are in.
        c.think("medkit_settle", 0.2f);
    }
    {
        Code c = game.function("medkit_settle");
        const Val self = c.self();
        c.set_part(self, "origin", 2, c.add(Code::part(c.get(self, "origin"), 2), c.num(6)));
        c.if_(c.not_(c.call("droptofloor")), [&] {
            c.call("dprint", {c.str("med kit fell out of the level at "),
                              c.call("vtos", {c.get(self, "origin")}), c.str("\n")});
            c.call("remove", {self});
        });
    }
    {
        Code c = game.function("medkit_touch");
        const Val self = c.self(), other = c.other();
        c.if_(c.not_(c.has_flag(other, EntityFlag::Client)), [&] { c.ret(); });
        const Val health = c.get(other, "health");
        c.if_(c.or_(c.le(health, c.num(0)), c.ge(health, c.num(Game::kPlayerHealth))), [&] { c.ret(); });
        c.set(other, "health", c.min(c.add(health, c.num(kHeal)), c.num(Game::kPlayerHealth)));
        c.call("sprint", {other, c.str("You receive 25 health\n")});
        c.call("sound", {other, c.num(Game::kChanItem), c.str("items/health.wav"), c.num(1),
                         c.num(Game::kAttnNormal)});
        c.call("stuffcmd", {other, c.str("bf\n")});
        // Gone until it comes back: not drawn, not touched.
        c.set(self, "model", c.str(""));
        c.set(self, "solid", c.num(Game::AsFloat(SolidType::Not)));
        c.think("medkit_respawn", kRespawnTime);
    }
    {
        Code c = game.function("medkit_respawn");
        c.call("medkit_show");
        c.call("sound", {c.self(), c.num(Game::kChanVoice), c.str("items/respawn.wav"), c.num(1),
                         c.num(Game::kAttnNormal)});
    }
}

}  // namespace

void Game_DeclarePickups(GameProgram& game) {
    for (const char* name : {"medkit_show", "medkit_settle", "medkit_touch", "medkit_respawn"})
        game.declare(name);
}

void Game_WritePickups(GameProgram& game) {
    WriteShow(game);
    WriteMedkit(game);
}
