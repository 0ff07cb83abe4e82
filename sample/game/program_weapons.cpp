// The player's heavier weapons and the show spots. Impulse 1 takes the shotgun, 2 the rocket
// launcher, 3 the lightning gun. A rocket flies straight, trailing fire and smoke (its model's
// flag), and bursts where it hits; the lightning gun throws a beam to what it aims at ten times
// a second while the button is held. The arc trap throws the same beam from its origin along
// its "travel" without end. Impulses 11 to 15 put the player on the level's show spots
// ("show_spot1" .. "show_spot5"), from which the level's sights are seen.
#include "game/content.h"
#include "game/program.h"

#include "server/sv_phys.h"
#include "server/world.h"

#include <string>

namespace {

constexpr float kRocketSpeed = 500;
constexpr float kRocketDamage = 60;
constexpr float kRocketInterval = 0.8f;
constexpr float kRocketLife = 5;  // a rocket that hits nothing is gone by then
// It leaves from the launcher, in front of the eye, to the right and below it.
constexpr float kRocketMuzzle = 16, kRocketRight = 6, kRocketDown = 8;
constexpr float kBurstBack = 8;  // the burst shows just in front of what was hit
constexpr float kBeamRange = 600;
constexpr float kBeamDamage = 8;
constexpr float kBeamInterval = 0.1f;
constexpr float kAimSpeed = 1000;
constexpr float kMuzzleFlash = 2;

enum Impulse : int { kSelectShotgun = 1, kSelectRockets = 2, kSelectLightning = 3, kFirstSpot = 11 };
constexpr int kShowSpots = 5;
// Each beam lasts a little longer at the client than this, so the arc never goes out.
constexpr float kArcInterval = 0.1f;

void WriteSelect(GameProgram& game) {
    {
        // Takes the weapon whose item bit is parameter 0, with its view model and ammunition.
        Code c = game.function("weapon_take", {kTypeFloat, kTypeString});
        const Val self = c.self(), item = c.param(0);
        c.set(self, "weapon", item);
        c.set(self, "weaponmodel", c.param(1));
        c.set(self, "weaponframe", c.num(0));
        c.call("weapon_show_ammo");
    }
    {
        // The status bar's ammunition count is that of the weapon in hand.
        Code c = game.function("weapon_show_ammo");
        const Val self = c.self(), weapon = c.get(self, "weapon");
        c.set(self, "currentammo", c.get(self, "ammo_shells"));
        c.if_(c.eq(weapon, c.num(Game::kItemRocketLauncher)),
              [&] { c.set(self, "currentammo", c.get(self, "ammo_rockets")); });
        c.if_(c.eq(weapon, c.num(Game::kItemLightning)),
              [&] { c.set(self, "currentammo", c.get(self, "ammo_cells")); });
    }
    {
        // After each think: the impulse typed or bound, once.
        Code c = game.function("weapon_impulse");
        const Val self = c.self(), impulse = c.get(self, "impulse");
        c.if_(c.eq(impulse, c.num(0)), [&] { c.ret(); });
        c.set(self, "impulse", c.num(0));
        c.if_(c.eq(impulse, c.num(kSelectShotgun)), [&] {
            c.call("weapon_take", {c.num(Game::kItemShotgun), c.str("progs/v_shotgun.mdl")});
        });
        c.if_(c.eq(impulse, c.num(kSelectRockets)), [&] {
            c.call("weapon_take", {c.num(Game::kItemRocketLauncher), c.str("progs/v_rockets.mdl")});
        });
        c.if_(c.eq(impulse, c.num(kSelectLightning)), [&] {
            c.call("weapon_take", {c.num(Game::kItemLightning), c.str("progs/v_lightning.mdl")});
        });
        for (int spot = 0; spot < kShowSpots; ++spot)
            c.if_(c.eq(impulse, c.num(static_cast<float>(kFirstSpot + spot))),
                  [&] { c.call("weapon_go_to", {c.str("show_spot" + std::to_string(spot + 1))}); });
    }
    {
        // Puts the player on the named marker, facing its way, standing still.
        Code c = game.function("weapon_go_to", {kTypeString});
        const Val self = c.self();
        const Val spot = c.call("find", {c.world(), c.field_ref("classname"), c.param(0)});
        c.if_(c.eq(spot, c.world()), [&] { c.ret(); });
        c.call("setorigin", {self, c.get(spot, "origin")});
        c.set(self, "angles", c.get(spot, "angles"));
        c.set(self, "fixangle", c.num(1));
        c.set(self, "velocity", c.vec(0, 0, 0));
    }
    for (int spot = 0; spot < kShowSpots; ++spot) game.function("show_spot" + std::to_string(spot + 1));
}

void WriteRocket(GameProgram& game) {
    {
        Code c = game.function("rocket_fire");
        const Val self = c.self();
        c.if_(c.lt(c.get(self, "ammo_rockets"), c.num(1)), [&] {
            c.call("centerprint", {self, c.str("No rockets left\n")});
            c.set(self, "attack_finished", c.add(c.time(), c.num(1)));
            c.ret();
        });
        c.set(self, "ammo_rockets", c.sub(c.get(self, "ammo_rockets"), c.num(1)));
        c.call("weapon_show_ammo");
        c.set(self, "attack_finished", c.add(c.time(), c.num(kRocketInterval)));
        c.set(self, "weaponframe", c.num(1));
        c.set(self, "effects", c.num(kMuzzleFlash));
        c.call("sound", {self, c.num(Game::kChanWeapon), c.str("weapons/rocket.wav"), c.num(1),
                         c.num(Game::kAttnNormal)});

        c.call("makevectors", {c.get(self, "view_angles")});
        const Val direction = c.call("aim", {self, c.num(kAimSpeed)});
        const Val rocket = c.local("rocket", c.call("spawn"));
        c.set(rocket, "classname", c.str("rocket"));
        c.set(rocket, "owner", self);
        c.set(rocket, "movetype", c.num(Game::AsFloat(MoveType::FlyMissile)));
        c.set(rocket, "solid", c.num(Game::AsFloat(SolidType::BBox)));
        c.set(rocket, "velocity", c.mul(direction, c.num(kRocketSpeed)));
        c.set(rocket, "angles", c.call("vectoangles", {direction}));
        c.set(rocket, "touch", c.fn("rocket_touch"));
        c.set(rocket, "think", c.fn("rocket_expire"));
        c.set(rocket, "nextthink", c.add(c.time(), c.num(kRocketLife)));
        c.call("setmodel", {rocket, c.str("progs/missile.mdl")});
        c.call("setsize", {rocket, c.vec(0, 0, 0), c.vec(0, 0, 0)});
        const Val eye = c.add(c.get(self, "origin"), c.get(self, "view_ofs"));
        const Val muzzle = c.add(
            c.mul(direction, c.num(kRocketMuzzle)),
            c.sub(c.mul(c.global("right"), c.num(kRocketRight)), c.mul(c.global("up"), c.num(kRocketDown))));
        c.call("setorigin", {rocket, c.add(eye, muzzle)});
    }
    {
        // The burst: every client sees the explosion; what was hit takes the blow.
        Code c = game.function("rocket_touch");
        const Val self = c.self(), other = c.other();
        c.if_(c.eq(other, c.get(self, "owner")), [&] { c.ret(); });
        const Val back = c.mul(c.call("normalize", {c.get(self, "velocity")}), c.num(kBurstBack));
        c.call("te_explosion", {c.sub(c.get(self, "origin"), back)});
        c.if_(c.ne(c.get(other, "takedamage"), c.num(Game::kNoDamage)), [&] {
            c.call("damage", {other, c.get(self, "owner"), c.num(kRocketDamage)});
        });
        c.call("remove", {self});
    }
    {
        Code c = game.function("rocket_expire");
        c.call("remove", {c.self()});
    }
}

void WriteLightning(GameProgram& game) {
    Code c = game.function("lightning_fire");
    const Val self = c.self();
    c.if_(c.lt(c.get(self, "ammo_cells"), c.num(1)), [&] {
        c.call("centerprint", {self, c.str("No cells left\n")});
        c.set(self, "attack_finished", c.add(c.time(), c.num(1)));
        c.ret();
    });
    c.set(self, "ammo_cells", c.sub(c.get(self, "ammo_cells"), c.num(1)));
    c.call("weapon_show_ammo");
    c.set(self, "attack_finished", c.add(c.time(), c.num(kBeamInterval)));
    c.set(self, "weaponframe", c.num(1));
    c.call("sound", {self, c.num(Game::kChanWeapon), c.str("weapons/lightning.wav"), c.num(1),
                     c.num(Game::kAttnNormal)});

    c.call("makevectors", {c.get(self, "view_angles")});
    const Val direction = c.call("aim", {self, c.num(kAimSpeed)});
    const Val start = c.add(c.get(self, "origin"), c.get(self, "view_ofs"));
    c.call("traceline", {start, c.add(start, c.mul(direction, c.num(kBeamRange))),
                         c.num(Game::AsFloat(TraceType::Normal)), self});
    // The beam runs from the shooter (the client starts it at the gun) to where the trace ended.
    c.call("te_lightning1", {self, start, c.global("trace_end")});
    const Val hit = c.global("trace_entity");
    c.if_(c.and_(c.lt(c.global("trace_fraction"), c.num(1)),
                 c.ne(c.get(hit, "takedamage"), c.num(Game::kNoDamage))),
          [&] {
              c.call("damage", {hit, self, c.num(kBeamDamage)});
          });
}

void WriteArcTrap(GameProgram& game) {
    {
        Code c = game.function("arc_trap");
        c.think("arc_zap", kArcInterval);
    }
    {
        Code c = game.function("arc_zap");
        const Val self = c.self(), origin = c.get(self, "origin");
        c.call("te_lightning1", {self, origin, c.add(origin, c.get(self, "travel"))});
        c.think("arc_zap", kArcInterval);
    }
}

}  // namespace

void Game_DeclareWeapons(GameProgram& game) {
    game.builtin("vectoangles", 51, kTypeVector);
    game.builtin("te_explosion", 421);
    game.builtin("te_lightning1", 428);
    game.declare("weapon_impulse");
    game.declare("weapon_show_ammo");
    game.declare("weapon_go_to");
    game.declare("rocket_fire");
    game.declare("rocket_touch");
    game.declare("rocket_expire");
    game.declare("lightning_fire");
    game.declare("arc_zap");
}

void Game_WriteWeapons(GameProgram& game) {
    WriteSelect(game);
    WriteRocket(game);
    WriteLightning(game);
    WriteArcTrap(game);
}
