// The ash crawler: it stands until it sees a player, then walks after them with the engine's
// monster steps and bites when it reaches them. Shots hurt it, and it dies where it stands.
#include "game/program.h"

#include "net/protocol.h"
#include "server/sv_phys.h"
#include "server/world.h"

namespace {

// Frames of "progs/soldier.mdl".
enum CrawlerFrame : int {
    // The First and Last pairs are inclusive bounds for advance_frame, or for the death frames the
    // start and stop of ashcrawler_fall. Attack and pain have a first frame alone: one frame is
    // set, and the running thinks move on from it.
    kStandFirst = 0,
    kStandLast = 7,
    kAttackFirst = 32,
    kPainFirst = 41,
    kDeathFirst = 47,
    kDeathLast = 56,
    kRunFirst = 73,
    kRunLast = 80,
};

constexpr float kHealth = 60;
// At ten thinks a second this comes to 100 units a second.
constexpr float kStep = 10;   // units for each think: a brisk walk
constexpr float kReach = 64;  // from centre to centre, where a bite lands
constexpr float kBite = 10;
constexpr float kBiteInterval = 1;
constexpr float kSightRange = 1000;

// The sound comes from whatever self is when the written function runs, so use this only in
// functions that run with the crawler as self.
void PlaySound(Code& c, Game::Channel channel, const char* sample) {
    c.call("sound", {c.self(), c.num(channel), c.str(sample), c.num(1), c.num(Game::kAttnNormal)});
}

// The C++ here runs once to write the game's functions. Tests through c.if_ and returns through
// c.ret() belong to the written function, not to this one.
void WriteSpawn(GameProgram& game) {
    {
        Code c = game.function("critter_ashcrawler");
        const Val self = c.self();
        // The solid type has to be in place before setsize, which links the entity into the world
        // by it.
        c.set(self, "solid", c.num(Game::AsFloat(SolidType::SlideBox)));
        c.set(self, "movetype", c.num(Game::AsFloat(MoveType::Step)));
        c.call("setmodel", {self, c.str("progs/soldier.mdl")});
        // This follows setmodel so that this box is the one that stands, not the bounds of the
        // model.
        c.call("setsize", {self, c.vec(-16, -16, -24), c.vec(16, 16, 40)});
        c.set(self, "health", c.num(kHealth));
        c.set(self, "takedamage", c.num(Game::kDamageAim));
        c.add_flag(self, EntityFlag::Monster);
        c.set(self, "view_ofs", c.vec(0, 0, 25));
        c.set(self, "yaw_speed", c.num(20));
        c.set(self, "th_die", c.fn("ashcrawler_die"));
        c.set(self, "th_pain", c.fn("ashcrawler_pain"));
        c.set(self, "touch", c.fn("ashcrawler_touch"));
        // Counted here at spawn and matched by one killed_monsters in ashcrawler_die, so the two
        // totals can meet.
        c.assign(c.global("total_monsters"), c.add(c.global("total_monsters"), c.num(1)));
        c.set(self, "frame", c.num(kStandFirst));
        // Spread the crawlers' thinking over the frames, once the level's brushes are in.
        c.set(self, "think", c.fn("ashcrawler_start"));
        // random gives 0 to 1, so the first think comes 0.1 to 0.5 seconds after the spawn; a roll
        // of 0.5 gives 0.3.
        c.set(self, "nextthink", c.add(c.add(c.time(), c.num(0.1f)), c.mul(c.call("random"), c.num(0.4f))));
    }
    {
        Code c = game.function("ashcrawler_start");
        const Val self = c.self();
        // Part 2 is the height. The lift of one unit keeps a crawler placed flush with the floor
        // from starting its drop inside it.
        c.set_part(self, "origin", 2, c.add(Code::part(c.get(self, "origin"), 2), c.num(1)));
        // A failed drop is only reported; the crawler stays and goes on to stand, unlike the med
        // kit, which is removed.
        c.if_(c.not_(c.call("droptofloor")), [&] {
            c.call("dprint", {c.str("ash crawler in the air at "), c.call("vtos", {c.get(self, "origin")}),
                              c.str("\n")});
        });
        c.set(self, "ideal_yaw", Code::part(c.get(self, "angles"), 1));
        c.think("ashcrawler_idle", Game::kThinkStep);
    }
}

void WriteChase(GameProgram& game) {
    {
        // Standing: look for a living player in sight.
        Code c = game.function("ashcrawler_idle");
        const Val self = c.self();
        // The next think is set before the tests, so each early return below still leaves the
        // crawler looking. If ashcrawler_hunt is reached, its own think replaces this one.
        c.think("ashcrawler_idle", Game::kThinkStep);
        c.call("advance_frame", {c.num(kStandFirst), c.num(kStandLast)});
        const Val client = c.call("checkclient");
        // checkclient returns the world when it has no candidate, and the world counts as false.
        c.if_(c.not_(client), [&] { c.ret(); });
        c.if_(c.le(c.get(client, "health"), c.num(0)), [&] { c.ret(); });
        // The line runs from eye to eye, so a player whose head shows over a low wall can be seen.
        const Val eye = c.add(c.get(self, "origin"), c.get(self, "view_ofs"));
        const Val target = c.add(c.get(client, "origin"), c.get(client, "view_ofs"));
        c.if_(c.gt(c.call("vlen", {c.sub(target, eye)}), c.num(kSightRange)), [&] { c.ret(); });
        c.call("traceline", {eye, target, c.num(Game::AsFloat(TraceType::NoMonsters)), self});
        // NoMonsters lets the line pass through creatures. A fraction under 1 therefore means that
        // level geometry stands between the eyes.
        c.if_(c.lt(c.global("trace_fraction"), c.num(1)), [&] { c.ret(); });
        c.call("ashcrawler_hunt", {client});
    }
    {
        // Takes `prey` as the enemy and sets off after it.
        Code c = game.function("ashcrawler_hunt", {kTypeEntity});
        const Val self = c.self(), prey = c.param(0);
        // Touch and pain call this again and again during a chase. Returning for the same enemy
        // keeps the sight sound from repeating and the running think from being put off.
        c.if_(c.eq(c.get(self, "enemy"), prey), [&] { c.ret(); });
        c.set(self, "enemy", prey);
        // movetogoal steers by goalentity, so it is set and cleared together with enemy.
        c.set(self, "goalentity", prey);
        PlaySound(c, Game::kChanVoice, "soldier/sight.wav");
        c.think("ashcrawler_chase", Game::kThinkStep);
    }
    {
        // Walking after the enemy; a dead enemy sends it back to standing.
        Code c = game.function("ashcrawler_chase");
        const Val self = c.self();
        const Val enemy = c.get(self, "enemy");
        c.if_(c.le(c.get(enemy, "health"), c.num(0)), [&] {
            // A respawned player is the same entity. Were enemy kept, ashcrawler_hunt would return
            // at its first test and the crawler would never chase that player again.
            c.set(self, "enemy", c.world());
            c.set(self, "goalentity", c.world());
            c.think("ashcrawler_idle", Game::kThinkStep);
            c.ret();
        });
        c.think("ashcrawler_chase", Game::kThinkStep);
        c.call("advance_frame", {c.num(kRunFirst), c.num(kRunLast)});
        const Val apart = c.sub(c.get(enemy, "origin"), c.get(self, "origin"));
        c.set(self, "ideal_yaw", c.call("vectoyaw", {apart}));
        // Two boxes 32 wide that touch face to face have centres 32 apart, so a bite can cross a
        // gap of up to 32 units. The crawler stands still while biting, so it has to turn by
        // ChangeYaw here.
        c.if_(c.lt(c.call("vlen", {apart}), c.num(kReach)), [&] {
            c.call("ChangeYaw");
            c.call("ashcrawler_bite");
            c.ret();
        });
        c.call("movetogoal", {c.num(kStep)});
    }
}

void WriteContact(GameProgram& game) {
    {
        Code c = game.function("ashcrawler_bite");
        const Val self = c.self();
        // Chase and touch share this timer, so together they give at most one bite a second: after
        // a bite at 5.0 the next lands at 6.0 or later.
        c.if_(c.lt(c.time(), c.get(self, "attack_finished")), [&] { c.ret(); });
        c.set(self, "attack_finished", c.add(c.time(), c.num(kBiteInterval)));
        c.set(self, "frame", c.num(kAttackFirst));
        PlaySound(c, Game::kChanWeapon, "soldier/attack.wav");
        c.call("damage", {c.get(self, "enemy"), self, c.num(kBite)});
    }
    {
        // A living player that runs into it is bitten too.
        Code c = game.function("ashcrawler_touch");
        const Val other = c.other();
        c.if_(c.not_(c.has_flag(other, EntityFlag::Client)), [&] { c.ret(); });
        c.if_(c.le(c.get(other, "health"), c.num(0)), [&] { c.ret(); });
        // The hunt comes first because ashcrawler_bite hurts the enemy field, not the entity that
        // was touched.
        c.call("ashcrawler_hunt", {other});
        c.call("ashcrawler_bite");
    }
    {
        // Hurt by a player: it cries out and turns on them.
        Code c = game.function("ashcrawler_pain", {kTypeEntity, kTypeFloat});
        const Val self = c.self(), attacker = c.param(0);
        // This stands before the pain timer, so a new attacker is taken as the enemy even while
        // the cry is held back. Damage from anything but a client changes no target.
        c.if_(c.has_flag(attacker, EntityFlag::Client), [&] { c.call("ashcrawler_hunt", {attacker}); });
        c.if_(c.lt(c.time(), c.get(self, "pain_finished")), [&] { c.ret(); });
        c.set(self, "pain_finished", c.add(c.time(), c.num(1)));
        c.set(self, "frame", c.num(kPainFirst));
        PlaySound(c, Game::kChanVoice, "soldier/pain.wav");
    }
}

void WriteDeath(GameProgram& game) {
    {
        Code c = game.function("ashcrawler_die");
        const Val self = c.self();
        // The body no longer blocks, can't be hurt again and, with touch cleared, can't bite, so a
        // death is counted once.
        c.set(self, "solid", c.num(Game::AsFloat(SolidType::Not)));
        c.set(self, "takedamage", c.num(Game::kNoDamage));
        c.set(self, "touch", Code::none(kTypeFunction));
        c.assign(c.global("killed_monsters"), c.add(c.global("killed_monsters"), c.num(1)));
        // Clients keep their own count of kills, which this message raises.
        c.call("WriteByte", {c.num(Game::kMsgAll), c.num(Svc::KilledMonster)});
        PlaySound(c, Game::kChanVoice, "soldier/death.wav");
        c.set(self, "frame", c.num(kDeathFirst));
        // Replaces the idle or chase think, which ends the hunting.
        c.think("ashcrawler_fall", Game::kThinkStep);
    }
    {
        // The fall to the floor; the body stays.
        Code c = game.function("ashcrawler_fall");
        const Val frame = c.get(c.self(), "frame");
        // Frames go from 47 to 56, one a think. At 56 no new think is set, so the last frame
        // stays.
        c.if_(c.lt(frame, c.num(kDeathLast)), [&] {
            c.set(c.self(), "frame", c.add(frame, c.num(1)));
            c.think("ashcrawler_fall", Game::kThinkStep);
        });
    }
}

}  // namespace

// The bodies name functions that are written later, as the spawn does with ashcrawler_die, so the
// names are declared before Game_WriteMonster runs.
void Game_DeclareMonster(GameProgram& game) {
    for (const char* name :
         {"ashcrawler_start", "ashcrawler_idle", "ashcrawler_hunt", "ashcrawler_chase", "ashcrawler_bite",
          "ashcrawler_touch", "ashcrawler_pain", "ashcrawler_die", "ashcrawler_fall"})
        game.declare(name);
}

void Game_WriteMonster(GameProgram& game) {
    WriteSpawn(game);
    WriteChase(game);
    WriteContact(game);
    WriteDeath(game);
}
