// The moving parts of the maps and the exit: the sliding door, the lift and the exit gate.
// Doors and lifts are pushers, moved by their velocity and thinking on their own local clock.
#include "game/program.h"

#include "server/sv_phys.h"
#include "server/world.h"

namespace {

constexpr float kDoorSpeed = 100;
constexpr float kDoorWait = 3;
constexpr float kDoorDamage = 2;
constexpr float kLiftSpeed = 100;
constexpr float kLiftWait = 2;
constexpr float kLiftDamage = 1;

void PlaySound(Code& c, const char* sample) {
    c.call("sound", {c.self(), c.num(Game::kChanVoice), c.str(sample), c.num(1), c.num(Game::kAttnNormal)});
}

// Moving self to a place at a speed, then running a function.
void WriteMove(GameProgram& game) {
    {
        Code c = game.function("move_to", {kTypeVector, kTypeFloat, kTypeFunction});
        const Val self = c.self(), destination = c.param(0), speed = c.param(1), done = c.param(2);
        c.set(self, "move_done", done);
        c.set(self, "move_dest", destination);
        const Val delta = c.sub(destination, c.get(self, "origin"));
        c.if_(c.eq(delta, c.vec(0, 0, 0)), [&] {
            c.set(self, "velocity", c.vec(0, 0, 0));
            c.think_local("move_finish", c.num(Game::kThinkStep));
            c.ret();
        });
        const Val seconds = c.div(c.call("vlen", {delta}), speed);
        c.set(self, "velocity", c.mul(delta, c.div(c.num(1), seconds)));
        c.think_local("move_finish", seconds);
    }
    {
        // Exactly at the place, whatever the steps of the frames added up to.
        Code c = game.function("move_finish");
        const Val self = c.self();
        c.call("setorigin", {self, c.get(self, "move_dest")});
        c.set(self, "velocity", c.vec(0, 0, 0));
        c.call_value(c.get(self, "move_done"));
    }
    {
        // A trigger box owned by self that runs `touch` when something enters it.
        Code c = game.function("make_trigger", {kTypeVector, kTypeVector, kTypeFunction});
        const Val trigger = c.local("trigger", c.call("spawn"));
        c.set(trigger, "classname", c.str("mover_trigger"));
        c.set(trigger, "movetype", c.num(Game::AsFloat(MoveType::None)));
        c.set(trigger, "solid", c.num(Game::AsFloat(SolidType::Trigger)));
        c.set(trigger, "owner", c.self());
        c.set(trigger, "touch", c.param(2));
        c.call("setsize", {trigger, c.param(0), c.param(1)});
    }
    {
        // True for a living player: what opens doors and calls lifts.
        Code c = game.function("is_living_player", {kTypeEntity}, kTypeFloat);
        const Val who = c.param(0);
        c.ret(c.and_(c.has_flag(who, EntityFlag::Client), c.gt(c.get(who, "health"), c.num(0))));
    }
}

// Shared set-up of doors and lifts: a pusher brush that travels from where it is by "travel".
void SetUpMover(Code& c, float speed, float wait, float damage) {
    const Val self = c.self();
    c.set(self, "movetype", c.num(Game::AsFloat(MoveType::Push)));
    c.set(self, "solid", c.num(Game::AsFloat(SolidType::Bsp)));
    c.call("setmodel", {self, c.get(self, "model")});
    c.call("setorigin", {self, c.get(self, "origin")});
    c.if_(c.eq(c.get(self, "speed"), c.num(0)), [&] { c.set(self, "speed", c.num(speed)); });
    c.if_(c.eq(c.get(self, "wait"), c.num(0)), [&] { c.set(self, "wait", c.num(wait)); });
    c.set(self, "dmg", c.num(damage));
    c.set(self, "pos1", c.get(self, "origin"));
    c.set(self, "pos2", c.add(c.get(self, "origin"), c.get(self, "travel")));
    c.set(self, "state", c.num(Game::kMoverClosed));
}

void WriteDoor(GameProgram& game) {
    {
        // Opens when a player walks into it or comes near: a trigger a little larger surrounds it.
        Code c = game.function("door_slide");
        SetUpMover(c, kDoorSpeed, kDoorWait, kDoorDamage);
        const Val self = c.self();
        c.set(self, "touch", c.fn("door_touch"));
        c.set(self, "blocked", c.fn("door_blocked"));
        c.call("make_trigger", {c.sub(c.get(self, "absmin"), c.vec(48, 48, 8)),
                                c.add(c.get(self, "absmax"), c.vec(48, 48, 8)), c.fn("door_trigger_touch")});
    }
    {
        Code c = game.function("door_touch");
        c.if_(c.call("is_living_player", {c.other()}), [&] { c.call("door_open"); });
    }
    {
        Code c = game.function("door_trigger_touch");
        c.if_(c.call("is_living_player", {c.other()}),
              [&] { c.call_as(c.get(c.self(), "owner"), "door_open"); });
    }
    {
        // An open door waits again from now; a closed or closing one opens.
        Code c = game.function("door_open");
        const Val self = c.self(), state = c.get(self, "state");
        c.if_(c.eq(state, c.num(Game::kMoverOpening)), [&] { c.ret(); });
        c.if_(c.eq(state, c.num(Game::kMoverOpen)), [&] {
            c.set(self, "nextthink", c.add(c.get(self, "local_time"), c.get(self, "wait")));
            c.ret();
        });
        c.set(self, "state", c.num(Game::kMoverOpening));
        PlaySound(c, "doors/move.wav");
        c.call("move_to", {c.get(self, "pos2"), c.get(self, "speed"), c.fn("door_opened")});
    }
    {
        Code c = game.function("door_opened");
        c.set(c.self(), "state", c.num(Game::kMoverOpen));
        PlaySound(c, "doors/stop.wav");
        c.think_local("door_close", c.get(c.self(), "wait"));
    }
    {
        Code c = game.function("door_close");
        const Val self = c.self();
        c.set(self, "state", c.num(Game::kMoverClosing));
        PlaySound(c, "doors/move.wav");
        c.call("move_to", {c.get(self, "pos1"), c.get(self, "speed"), c.fn("door_closed")});
    }
    {
        Code c = game.function("door_closed");
        c.set(c.self(), "state", c.num(Game::kMoverClosed));
        PlaySound(c, "doors/stop.wav");
    }
    {
        // Something in the way is hurt, and a closing door goes back open.
        Code c = game.function("door_blocked");
        const Val self = c.self();
        c.call("damage", {c.other(), self, c.get(self, "dmg")});
        c.if_(c.eq(c.get(self, "state"), c.num(Game::kMoverClosing)), [&] { c.call("door_open"); });
    }
}

void WriteLift(GameProgram& game) {
    {
        // Rises when a player stands on it; a trigger covers its top along the whole travel.
        Code c = game.function("lift_platform");
        SetUpMover(c, kLiftSpeed, kLiftWait, kLiftDamage);
        const Val self = c.self();
        c.set(self, "blocked", c.fn("lift_blocked"));
        const Val low = c.add(c.get(self, "absmin"), c.vec(16, 16, 0));
        const Val high = c.sub(c.get(self, "absmax"), c.vec(16, 16, 0));
        const Val top = Code::part(c.get(self, "absmax"), 2);
        c.assign(Code::part(low, 2), top);
        c.assign(Code::part(high, 2), c.add(c.add(top, Code::part(c.get(self, "travel"), 2)), c.num(8)));
        c.call("make_trigger", {low, high, c.fn("lift_trigger_touch")});
    }
    {
        Code c = game.function("lift_trigger_touch");
        c.if_(c.call("is_living_player", {c.other()}),
              [&] { c.call_as(c.get(c.self(), "owner"), "lift_touched"); });
    }
    {
        // At the bottom it rises; at the top it waits for as long as someone stands on it.
        Code c = game.function("lift_touched");
        const Val self = c.self(), state = c.get(self, "state");
        c.if_(c.eq(state, c.num(Game::kMoverClosed)), [&] {
            c.call("lift_rise");
            c.ret();
        });
        c.if_(c.eq(state, c.num(Game::kMoverOpen)),
              [&] { c.set(self, "nextthink", c.add(c.get(self, "local_time"), c.get(self, "wait"))); });
    }
    {
        Code c = game.function("lift_rise");
        const Val self = c.self();
        c.set(self, "state", c.num(Game::kMoverOpening));
        PlaySound(c, "plats/move.wav");
        c.call("move_to", {c.get(self, "pos2"), c.get(self, "speed"), c.fn("lift_at_top")});
    }
    {
        Code c = game.function("lift_at_top");
        c.set(c.self(), "state", c.num(Game::kMoverOpen));
        PlaySound(c, "plats/stop.wav");
        c.think_local("lift_lower", c.get(c.self(), "wait"));
    }
    {
        Code c = game.function("lift_lower");
        const Val self = c.self();
        c.set(self, "state", c.num(Game::kMoverClosing));
        PlaySound(c, "plats/move.wav");
        c.call("move_to", {c.get(self, "pos1"), c.get(self, "speed"), c.fn("lift_at_bottom")});
    }
    {
        Code c = game.function("lift_at_bottom");
        c.set(c.self(), "state", c.num(Game::kMoverClosed));
        PlaySound(c, "plats/stop.wav");
    }
    {
        // Something in the way is hurt, and the lift turns back.
        Code c = game.function("lift_blocked");
        const Val self = c.self(), state = c.get(self, "state");
        c.call("damage", {c.other(), self, c.get(self, "dmg")});
        c.if_(
            c.eq(state, c.num(Game::kMoverClosing)), [&] { c.call("lift_rise"); },
            [&] { c.if_(c.eq(state, c.num(Game::kMoverOpening)), [&] { c.call("lift_lower"); }); });
    }
}

void WriteExit(GameProgram& game) {
    {
        // An unseen trigger brush; "map" names the level it leads to.
        Code c = game.function("exit_gate");
        const Val self = c.self();
        c.if_(c.not_(c.get(self, "map")), [&] {
            c.call("dprint", {c.str("exit_gate without a map\n")});
            c.call("remove", {self});
            c.ret();
        });
        c.set(self, "solid", c.num(Game::AsFloat(SolidType::Trigger)));
        c.set(self, "movetype", c.num(Game::AsFloat(MoveType::None)));
        c.call("setmodel", {self, c.get(self, "model")});
        c.set(self, "model", c.str(""));
        c.set(self, "modelindex", c.num(0));
        c.set(self, "touch", c.fn("exit_touch"));
    }
    {
        // The level changes once; the engine then asks change_parms for every player.
        Code c = game.function("exit_touch");
        const Val self = c.self(), other = c.other();
        c.if_(c.not_(c.call("is_living_player", {other})), [&] { c.ret(); });
        c.if_(c.get(self, "state"), [&] { c.ret(); });
        c.set(self, "state", c.num(1));
        c.call("bprint", {c.get(other, "netname"), c.str(" left the level\n")});
        c.call("changelevel", {c.get(self, "map")});
    }
}

}  // namespace

void Game_DeclareMovers(GameProgram& game) {
    game.field("pos1", kTypeVector);  // closed (down)
    game.field("pos2", kTypeVector);  // open (up)
    game.field("move_dest", kTypeVector);
    game.field("move_done", kTypeFunction);
    for (const char* name :
         {"move_to", "move_finish", "make_trigger", "door_touch", "door_trigger_touch", "door_open",
          "door_opened", "door_close", "door_closed", "door_blocked", "lift_trigger_touch", "lift_touched",
          "lift_rise", "lift_at_top", "lift_lower", "lift_at_bottom", "lift_blocked", "exit_touch"})
        game.declare(name);
    game.declare("is_living_player", kTypeFloat);
}

void Game_WriteMovers(GameProgram& game) {
    WriteMove(game);
    WriteDoor(game);
    WriteLift(game);
    WriteExit(game);
}
