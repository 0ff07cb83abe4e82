// The player: entering the level, jumping, swimming and the liquids, landing, the shotgun, the
// animation, pain, death and the respawn. Walking and swimming themselves are the engine's.
#include "game/content.h"
#include "game/program.h"
#include "game/ramps.h"

#include "assets/model.h"
#include "server/sv_phys.h"
#include "server/world.h"

namespace {

// Frames of "progs/player.mdl".
enum PlayerFrame : int {
    // player_animate tells what the body is doing from the frame number alone, so these ranges
    // must not overlap.
    kRunFirst = 6,
    kRunLast = 11,
    kStandFirst = 12,
    kStandLast = 16,
    kPainFirst = 17,
    kPainLast = 20,
    kDeathFirst = 21,
    kDeathLast = 26,
    kAttackFirst = 27,
    kAttackLast = 30,
};
// The view model's shot frames follow its idle frame 0.
constexpr float kShotLastFrame = 5;

constexpr float kJumpSpeed = 270;
constexpr float kSwimUpSpeed = 100;
// Downward speed is negative, so a faster fall is a smaller number and the tests on these two
// limits read the other way round.
constexpr float kHardLanding = -300;  // falling faster than this is heard
constexpr float kFallDamageSpeed = -650;
constexpr float kFallDamage = 5;
constexpr float kShotDamage = 20;
constexpr float kShotRange = 2048;
constexpr float kShotInterval = 0.5f;
constexpr float kAimSpeed = 1000;  // what the aim builtin takes for an instant shot
constexpr float kPuffBack = 4;     // the puff shows just in front of what was hit
constexpr float kShotKick = -2;    // the view's pitch kick
// The effects bit of a muzzle flash: the server sends it once and the client lights the
// shooter's surroundings for a moment.
constexpr float kMuzzleFlash = 2;
constexpr float kHeldButtonGuard = 0.3f;
constexpr float kPainInterval = 0.5f;
constexpr float kRunningSpeed = 20;  // over the ground, faster than this shows running
constexpr float kRespawnDelay = 1;
// Lava and slime burn once a second by this much for each level of depth.
constexpr float kLavaBurn = 10;
// The depth is waterlevel, 1 to 3: slime at depth 2 takes 8 a second, lava at depth 3 takes 30.
constexpr float kSlimeBurn = 4;

// Runs for a respawn too, on the same entity, so whatever a past life or player_die changed has to
// be set again here. A new field that holds state between frames belongs in this list.
void WritePutInServer(GameProgram& game) {
    Code c = game.function("put_in_server");
    const Val self = c.self();
    c.set(self, "classname", c.str("player"));
    // Health and shells come from the spawn parms, so the caller must have filled those before
    // this runs.
    c.set(self, "health", c.global("spawn_parm1"));
    c.set(self, "ammo_shells", c.global("spawn_parm2"));
    // currentammo is the count shown for the weapon in hand. It starts with the shells because the
    // shotgun is selected below.
    c.set(self, "currentammo", c.global("spawn_parm2"));
    c.set(self, "takedamage", c.num(Game::kDamageAim));
    c.set(self, "solid", c.num(Game::AsFloat(SolidType::SlideBox)));
    c.set(self, "movetype", c.num(Game::AsFloat(MoveType::Walk)));
    // The flags are replaced as a whole, which also drops OnGround and InWater left from before.
    c.set(self, "flags", c.num(Game::AsFloat(EntityFlag::Client)));
    c.set(self, "dead", c.num(0));
    // A button still held from the respawn neither fires nor jumps at once.
    c.set(self, "attack_finished", c.add(c.time(), c.num(kHeldButtonGuard)));
    // Stays 1 until player_jump sees the button released.
    c.set(self, "jump_held", c.num(1));
    c.set(self, "pain_finished", c.num(0));
    // Forgets a fall from before the spawn, which player_land would otherwise charge at the first
    // touch of the ground.
    c.set(self, "fall_speed", c.num(0));
    c.set(self, "liquid_hurt_time", c.num(0));
    c.set(self, "th_die", c.fn("player_die"));
    c.set(self, "th_pain", c.fn("player_pain"));
    c.set(self, "ammo_rockets", c.num(Game::kStartRockets));
    c.set(self, "ammo_cells", c.num(Game::kStartCells));
    c.set(self, "items",
          c.num(Game::kItemShotgun | Game::kItemShells | Game::kItemRocketLauncher | Game::kItemRockets |
                Game::kItemLightning | Game::kItemCells));
    c.set(self, "weapon", c.num(Game::kItemShotgun));
    c.set(self, "weaponmodel", c.str("progs/v_shotgun.mdl"));
    c.set(self, "weaponframe", c.num(0));
    c.set(self, "effects", c.num(0));
    c.set(self, "view_ofs", c.vec(0, 0, 22));
    c.set(self, "velocity", c.vec(0, 0, 0));
    c.set(self, "punchangle", c.vec(0, 0, 0));

    // At the start spot (the world's origin in a map without one), facing its way.
    const Val spot = c.call("find", {c.world(), c.field_ref("classname"), c.str("info_player_start")});
    c.set(self, "angles", c.get(spot, "angles"));
    // The view angles belong to the client; without this flag it would keep its old ones and not
    // face the way of the spot.
    c.set(self, "fixangle", c.num(1));
    c.call("setmodel", {self, c.str("progs/player.mdl")});
    c.call("setsize", {self, c.vec(-16, -16, -24), c.vec(16, 16, 32)});
    // Placed last, when solid type and box are set, and one unit up so the box does not start in
    // the floor.
    c.call("setorigin", {self, c.add(c.get(spot, "origin"), c.vec(0, 0, 1))});
    c.set(self, "frame", c.num(kStandFirst));
    // Starts the animation loop and takes the place of a think left over from the death.
    c.think("player_animate", Game::kThinkStep);
}

void WriteThinkHooks(GameProgram& game) {
    {
        Code c = game.function("player_pre_think");
        // Returning here keeps the dead from jumping or burning. When the respawn happens in this
        // call, the post think of the same frame already finds a living player, and the button
        // guard then holds back the shot.
        c.if_(c.get(c.self(), "dead"), [&] {
            c.call("player_wait_respawn");
            c.ret();
        });
        // Liquids and jump come before the engine's move, so a jump's speed counts in the same
        // frame. Landing is judged in player_post_think, after the move has settled whether the
        // player is on the ground.
        c.call("player_liquids");
        c.call("player_jump");
    }
    {
        Code c = game.function("player_post_think");
        c.if_(c.get(c.self(), "dead"), [&] { c.ret(); });
        c.call("player_land");
        // Comes before player_fire, which reads the weapon field, so a change of weapon counts for
        // this frame's shot.
        c.call("weapon_impulse");
        c.call("player_fire");
    }
    {
        Code c = game.function("suicide");
        c.call("bprint", {c.get(c.self(), "netname"), c.str(" gave up\n")});
        // player_die leaves health alone, and other code tells the living from the dead by it, so
        // it is set to zero here.
        c.set(c.self(), "health", c.num(0));
        c.call("player_die");
    }
}

void WriteMovement(GameProgram& game) {
    {
        // One jump for each press, from the ground; in deep liquid the button swims up.
        Code c = game.function("player_jump");
        const Val self = c.self();
        c.if_(c.not_(c.get(self, "button2")), [&] {
            // Only a release clears the latch, which is what makes one press one jump.
            c.set(self, "jump_held", c.num(0));
            c.ret();
        });
        c.if_(c.ge(c.get(self, "waterlevel"), c.num(2)), [&] {
            // The speed is set, not added, so holding the button rises at a steady 100 instead of
            // gaining speed each frame.
            c.set_part(self, "velocity", 2, c.num(kSwimUpSpeed));
            c.ret();
        });
        c.if_(c.not_(c.has_flag(self, EntityFlag::OnGround)), [&] { c.ret(); });
        c.if_(c.get(self, "jump_held"), [&] { c.ret(); });
        // Latched only when a jump really happens. A fresh press in the air leaves it 0, so the
        // player jumps on landing if the button is still down.
        c.set(self, "jump_held", c.num(1));
        // Without this the engine's move would still treat the player as standing.
        c.clear_flag(self, EntityFlag::OnGround);
        const Val velocity = c.get(self, "velocity");
        // Added to the present vertical speed: a player already rising at 20 leaves at 290.
        c.set_part(self, "velocity", 2, c.add(Code::part(velocity, 2), c.num(kJumpSpeed)));
        c.call("sound",
               {self, c.num(Game::kChanBody), c.str("player/jump.wav"), c.num(1), c.num(Game::kAttnNormal)});
    }
    {
        // Splashes in and out, and the burn of lava and slime.
        Code c = game.function("player_liquids");
        const Val self = c.self();
        const Val level = c.get(self, "waterlevel");
        c.if_(c.eq(level, c.num(0)), [&] {
            // InWater remembers the state of the last frame, so each splash sounds once at the
            // crossing and not on every wet or dry frame.
            c.if_(c.has_flag(self, EntityFlag::InWater), [&] {
                c.clear_flag(self, EntityFlag::InWater);
                c.call("sound", {self, c.num(Game::kChanBody), c.str("player/h2ojump.wav"), c.num(1),
                                 c.num(Game::kAttnNormal)});
            });
            c.ret();
        });
        c.if_(c.not_(c.has_flag(self, EntityFlag::InWater)), [&] {
            c.add_flag(self, EntityFlag::InWater);
            c.call("sound", {self, c.num(Game::kChanBody), c.str("misc/h2ohit1.wav"), c.num(1),
                             c.num(Game::kAttnNormal)});
        });
        const Val type = c.get(self, "watertype");
        const Val lava = c.eq(type, c.num(Game::AsFloat(CONTENTS_LAVA)));
        c.if_(c.not_(c.or_(lava, c.eq(type, c.num(Game::AsFloat(CONTENTS_SLIME))))), [&] { c.ret(); });
        c.if_(c.lt(c.time(), c.get(self, "liquid_hurt_time")), [&] { c.ret(); });
        // The timer is one for both liquids, so going from slime to lava does not burn twice
        // within a second.
        c.set(self, "liquid_hurt_time", c.add(c.time(), c.num(1)));
        // A local that can be assigned: it starts as slime, and lava replaces it when the game
        // runs.
        const Val burn = c.local("burn", c.num(kSlimeBurn));
        c.if_(lava, [&] { c.assign(burn, c.num(kLavaBurn)); });
        c.call("damage", {self, c.world(), c.mul(burn, level)});
    }
    {
        // A hard landing is heard, a fall from high hurts.
        Code c = game.function("player_land");
        const Val self = c.self();
        // Reaching deep liquid forgets the fall, so a dive ends without the landing sound or
        // damage.
        c.if_(c.ge(c.get(self, "waterlevel"), c.num(2)), [&] {
            c.set(self, "fall_speed", c.num(0));
            c.ret();
        });
        c.if_(c.not_(c.has_flag(self, EntityFlag::OnGround)), [&] {
            // Noted on each airborne frame, because on the landing frame the move has already
            // stopped the vertical speed.
            c.set(self, "fall_speed", Code::part(c.get(self, "velocity"), 2));
            c.ret();
        });
        const Val fall = c.get(self, "fall_speed");
        // Cleared once read and before the returns, so one landing counts once. A fall at -250 is
        // silent, -400 is heard, and -700 is heard and costs 5 health.
        c.set(self, "fall_speed", c.num(0));
        c.if_(c.ge(fall, c.num(kHardLanding)), [&] { c.ret(); });
        c.call("sound",
               {self, c.num(Game::kChanVoice), c.str("player/land.wav"), c.num(1), c.num(Game::kAttnNormal)});
        c.if_(c.lt(fall, c.num(kFallDamageSpeed)), [&] {
            c.call("damage", {self, c.world(), c.num(kFallDamage)});
        });
    }
}

// The weapon in hand while the attack button is held; the shotgun shoots along the aim once
// each half second.
void WriteFire(GameProgram& game) {
    Code c = game.function("player_fire");
    const Val self = c.self();
    c.if_(c.not_(c.get(self, "button0")), [&] { c.ret(); });
    // The same timer serves the guard after a spawn, the wait between shots and the pause when out
    // of shells.
    c.if_(c.lt(c.time(), c.get(self, "attack_finished")), [&] { c.ret(); });
    // The other two weapons branch off before the shell test, so an empty shotgun does not stop
    // them.
    c.if_(c.eq(c.get(self, "weapon"), c.num(Game::kItemRocketLauncher)), [&] {
        c.call("rocket_fire");
        c.ret();
    });
    c.if_(c.eq(c.get(self, "weapon"), c.num(Game::kItemLightning)), [&] {
        c.call("lightning_fire");
        c.ret();
    });
    c.if_(c.lt(c.get(self, "ammo_shells"), c.num(1)), [&] {
        c.call("centerprint", {self, c.str("No shells left\n")});
        // Holds the message to once a second while the button stays down.
        c.set(self, "attack_finished", c.add(c.time(), c.num(1)));
        c.ret();
    });
    const Val shells = c.sub(c.get(self, "ammo_shells"), c.num(1));
    c.set(self, "ammo_shells", shells);
    c.set(self, "currentammo", shells);
    c.set(self, "attack_finished", c.add(c.time(), c.num(kShotInterval)));
    // Any frame above 0 sets the gun moving; player_animate then counts it up and returns it to 0.
    c.set(self, "weaponframe", c.num(1));
    c.set(self, "effects", c.num(kMuzzleFlash));
    c.set(self, "frame", c.num(kAttackFirst));
    c.set_part(self, "punchangle", 0, c.num(kShotKick));
    c.call("sound", {self, c.num(Game::kChanWeapon), c.str("weapons/shotgun.wav"), c.num(1),
                     c.num(Game::kAttnNormal)});

    // aim works from the forward vector that makevectors leaves in the globals, so this call has
    // to come first.
    c.call("makevectors", {c.get(self, "view_angles")});
    const Val direction = c.call("aim", {self, c.num(kAimSpeed)});
    const Val start = c.add(c.get(self, "origin"), c.get(self, "view_ofs"));
    c.call("traceline", {start, c.add(start, c.mul(direction, c.num(kShotRange))),
                         c.num(Game::AsFloat(TraceType::Normal)), self});
    // Nothing within range: the shell is spent and the flash and sound have played, but there is
    // no puff.
    c.if_(c.eq(c.global("trace_fraction"), c.num(1)), [&] { c.ret(); });
    // Kept in a local because the trace globals are overwritten by the next trace.
    const Val hit = c.local("hit", c.global("trace_entity"));
    const Val puff = c.sub(c.global("trace_end"), c.mul(direction, c.num(kPuffBack)));
    // The first branch is for what can be hurt: a larger red puff and damage. The second is for
    // walls and the like, with a small grey puff.
    c.if_(
        c.ne(c.get(hit, "takedamage"), c.num(Game::kNoDamage)),
        [&] {
            c.call("particle",
                   {puff, c.vec(0, 0, 0), c.num(Game::AsFloat(Sample_Shade(kRed, 9))), c.num(16)});
            c.call("damage", {hit, self, c.num(kShotDamage)});
        },
        [&] {
            c.call("particle",
                   {puff, c.vec(0, 0, 0), c.num(Game::AsFloat(Sample_Shade(kGrey, 8))), c.num(8)});
        });
}

void WriteAnimation(GameProgram& game) {
    {
        // Ten times a second: the gun's shot frames, then the body's attack or pain to their
        // end, else running or standing by the speed over the ground.
        Code c = game.function("player_animate");
        const Val self = c.self();
        // Set before the early returns below, which would otherwise stop the animation for good.
        c.think("player_animate", Game::kThinkStep);
        const Val weapon_frame = c.get(self, "weaponframe");
        c.if_(c.gt(weapon_frame, c.num(0)), [&] {
            const Val next = c.add(weapon_frame, c.num(1));
            // The shot runs 1, 2, 3, 4, 5; the next would be 6, which is past the last, so the gun
            // goes back to 0.
            c.if_(c.gt(next, c.num(kShotLastFrame)), [&] { c.assign(next, c.num(0)); });
            c.set(self, "weaponframe", next);
        });
        const Val frame = c.get(self, "frame");
        const Val next = c.add(frame, c.num(1));
        // Setting the first frame elsewhere starts the sequence: 27 leads on to 30, where the test
        // fails and the body falls through to running or standing. Pain works alike from 17 to 20.
        c.if_(c.and_(c.ge(frame, c.num(kAttackFirst)), c.lt(frame, c.num(kAttackLast))), [&] {
            c.set(self, "frame", next);
            c.ret();
        });
        c.if_(c.and_(c.ge(frame, c.num(kPainFirst)), c.lt(frame, c.num(kPainLast))), [&] {
            c.set(self, "frame", next);
            c.ret();
        });
        // A copy, so that dropping the vertical part leaves the player's real velocity alone.
        // Falling straight down thus shows standing, not running.
        const Val flat = c.local("flat", c.get(self, "velocity"));
        c.assign(Code::part(flat, 2), c.num(0));
        c.if_(
            c.gt(c.call("vlen", {flat}), c.num(kRunningSpeed)),
            [&] {
                c.call("advance_frame", {c.num(kRunFirst), c.num(kRunLast)});
            },
            [&] {
                c.call("advance_frame", {c.num(kStandFirst), c.num(kStandLast)});
            });
    }
    {
        // The parameters match those of ashcrawler_pain, the other th_pain function, though
        // neither is read here.
        Code c = game.function("player_pain", {kTypeEntity, kTypeFloat});
        const Val self = c.self();
        c.if_(c.lt(c.time(), c.get(self, "pain_finished")), [&] { c.ret(); });
        // Limits both the cry and the flinch, so steady damage does not restart the pain frames on
        // each hit.
        c.set(self, "pain_finished", c.add(c.time(), c.num(kPainInterval)));
        c.if_(
            c.lt(c.call("random"), c.num(0.5f)),
            [&] {
                c.call("sound", {self, c.num(Game::kChanVoice), c.str("player/pain1.wav"), c.num(1),
                                 c.num(Game::kAttnNormal)});
            },
            [&] {
                c.call("sound", {self, c.num(Game::kChanVoice), c.str("player/pain2.wav"), c.num(1),
                                 c.num(Game::kAttnNormal)});
            });
        c.set(self, "frame", c.num(kPainFirst));
    }
}

void WriteDeath(GameProgram& game) {
    {
        // The body falls where it stood; the view drops to the floor.
        Code c = game.function("player_die");
        const Val self = c.self();
        // Turns both think hooks away from play; from here player_pre_think only waits for the
        // respawn.
        c.set(self, "dead", c.num(1));
        c.set(self, "takedamage", c.num(Game::kNoDamage));
        c.set(self, "solid", c.num(Game::AsFloat(SolidType::Not)));
        c.set(self, "movetype", c.num(Game::AsFloat(MoveType::Toss)));
        // A tossed body that counts as on the ground would not move, so one that dies in the air
        // has to lose the flag to fall.
        c.clear_flag(self, EntityFlag::OnGround);
        // The eye goes from 22 above the origin to 8 below it, which is 16 above the bottom of the
        // box.
        c.set(self, "view_ofs", c.vec(0, 0, -8));
        c.set(self, "weaponmodel", c.str(""));
        c.set(self, "weaponframe", c.num(0));
        c.call("sound", {self, c.num(Game::kChanVoice), c.str("player/death.wav"), c.num(1),
                         c.num(Game::kAttnNormal)});
        c.call("bprint", {c.get(self, "netname"), c.str(" died\n")});
        // With firing cut off by dead, the attack timer serves as the earliest time for a respawn.
        c.set(self, "attack_finished", c.add(c.time(), c.num(kRespawnDelay)));
        c.set(self, "frame", c.num(kDeathFirst));
        // Replaces player_animate, which would otherwise turn the death frames into standing.
        c.think("player_death_anim", Game::kThinkStep);
    }
    {
        Code c = game.function("player_death_anim");
        const Val frame = c.get(c.self(), "frame");
        // Steps from 21 to 26 and then sets no further think, so the body rests on the last frame.
        c.if_(c.lt(frame, c.num(kDeathLast)), [&] {
            c.set(c.self(), "frame", c.add(frame, c.num(1)));
            c.think("player_death_anim", Game::kThinkStep);
        });
    }
    {
        // A dead player starts over, as a new one, with a press of attack or jump.
        Code c = game.function("player_wait_respawn");
        const Val self = c.self();
        // The delay keeps a button held in the fight from skipping the death at once.
        c.if_(c.lt(c.time(), c.get(self, "attack_finished")), [&] { c.ret(); });
        c.if_(c.not_(c.or_(c.get(self, "button0"), c.get(self, "button2"))), [&] { c.ret(); });
        // Must come before put_in_server, which reads health and shells from the spawn parms.
        c.call("new_parms");
        c.call("put_in_server");
    }
}

}  // namespace

// Fields and names have to exist before Game_WritePlayer, whose bodies use them, some ahead of the
// function they name.
void Game_DeclarePlayer(GameProgram& game) {
    game.field("jump_held", kTypeFloat);
    game.field("fall_speed", kTypeFloat);
    game.field("liquid_hurt_time", kTypeFloat);
    for (const char* name : {"player_jump", "player_liquids", "player_land", "player_fire", "player_animate",
                             "player_pain", "player_die", "player_death_anim", "player_wait_respawn"})
        game.declare(name);
}

void Game_WritePlayer(GameProgram& game) {
    WritePutInServer(game);
    WriteThinkHooks(game);
    WriteMovement(game);
    WriteFire(game);
    WriteAnimation(game);
    WriteDeath(game);
}
