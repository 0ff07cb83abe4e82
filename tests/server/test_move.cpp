// The shared moves: velocity clipping, the fly move against floors and walls, stepping up stairs
// under each rule, the impact of two entities with its host-only effects, and the step fall.
#include "core/host_clock.h"
#include "render/render.h"
#include "server/sv_move.h"
#include "server/world_env.h"

#include <string>
#include <vector>

namespace {

// Clipping takes out the part of the velocity that runs into the plane, times the overbounce. With
// 1.5 a fall of 50 gives -50 + 1.5 * 50 = 25, a bounce upward.
TEST(SlideVelocity, ClipsAgainstThePlaneAndDropsTinyComponents) {
    struct Row {
        Vec3 in, normal;
        float overbounce;
        Vec3 out;
        int blocked;
    };
    // In the third row the y part of 0.05 comes out as exactly 0, so a tiny leftover cannot keep a
    // body creeping. In the last row the plane faces down like a ceiling: the velocity is clipped,
    // but neither the floor nor the step bit is reported.
    const Row rows[] = {
        {{100, 0, -50}, {0, 0, 1}, 1, {100, 0, 0}, kBlockedFloor},
        {{100, 0, -50}, {0, 0, 1}, 1.5f, {100, 0, 25}, kBlockedFloor},
        {{100, 0.05f, 0}, {-1, 0, 0}, 1, {0, 0.0f, 0}, kBlockedStep},
        {{0, 0, 10}, {0, 0, -1}, 1, {0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        Vec3 out;
        EXPECT_EQ(SV_SlideVelocity(row.in, row.normal, out, row.overbounce), row.blocked);
        EXPECT_EQ(out, row.out);
    }
}

class Moves : public WorldEnv {
protected:
    void SetUp() override {
        WorldEnv::SetUp();
        // SV_StepMove is given no duration, so this frame time sets how far it goes: 200 units a
        // second for half a second is 100 units, enough to reach the step from x 50.
        host_frameseconds = 0.5;
        Start();
    }
    void TearDown() override {
        // The hooks and the served player are globals that outlive a test, so they are cleared
        // here or the next test would still call this one's lambdas.
        move_hooks = move_hooks_t{};
        served_player = nullptr;
        WorldEnv::TearDown();
    }
    edict* Walker(const Vec3& origin, const Vec3& velocity, bool on_ground) {
        edict* ed =
            Spawn(origin, kPlayerMins, kPlayerMaxs, SolidType::SlideBox, static_cast<int>(MoveType::Walk));
        ed->set_vector(EntityField::Velocity, velocity);
        // This overwrites the whole flag word, which holds its bits as a float. The entity starts
        // with OnGround and nothing else.
        if (on_ground) ed->set_float(EntityField::Flags, static_cast<float>(EntityFlag::OnGround));
        return ed;
    }
};

TEST_F(Moves, FlyMoveLandsOnFloorsAndSlidesAlongWalls) {
    edict* faller = Walker({0, 0, 60}, {0, 0, -200}, false);
    tracehit step{};
    // The second argument is the duration in seconds. Unhindered, the fall would end at 60 - 200 =
    // -140, so the floor has to stop it, 1/32 of a unit above contact.
    EXPECT_EQ(SV_FlyMove(faller, 1, &step), kBlockedFloor);
    EXPECT_NEAR(faller->get_vector(EntityField::Origin).z, 24.03125, 1e-3);
    EXPECT_TRUE(faller->has_flag(EntityFlag::OnGround));
    EXPECT_EQ(faller->get_int(EntityField::GroundEntity), 0);
    EXPECT_EQ(faller->get_vector(EntityField::Velocity), Vec3());

    // Into the low step's face at an angle: the x part is lost, the y part slides on.
    edict* slider = Walker({50, -300, 24.5f}, {100, 100, 0}, false);
    const int blocked = SV_FlyMove(slider, 1, &step);
    EXPECT_EQ(blocked, kBlockedStep);
    EXPECT_EQ(step.plane.normal, Vec3(-1, 0, 0));
    EXPECT_EQ(slider->get_vector(EntityField::Velocity), Vec3(0, 100, 0));
    const Vec3 at = slider->get_vector(EntityField::Origin);
    // The 16 is the half width of the player box and 0.03125 the gap the trace leaves before a
    // surface. In y the full second is used: -300 + 100 = -200, which passes the bound of -210.
    EXPECT_NEAR(at.x, kStepX - 16 - 0.03125, 1e-2);
    EXPECT_GT(at.y, -300 + 90);

    // Into a corner of two walls: only the part along the corner's edge is left, and it goes on.
    edict* cornered = Walker({-450, 450, 100}, {-200, 200, 50}, false);
    // The trace output may be null. Each wall cancels one horizontal part, so only the z speed of
    // 50 is left, and it carries the player from 100 to 150 within the same second.
    EXPECT_EQ(SV_FlyMove(cornered, 1, nullptr), kBlockedStep);
    EXPECT_EQ(cornered->get_vector(EntityField::Velocity), Vec3(0, 0, 50));
    const Vec3 in_corner = cornered->get_vector(EntityField::Origin);
    EXPECT_NEAR(in_corner.x, -kRoomHalf + 16 + 0.03125, 1e-2);
    EXPECT_NEAR(in_corner.y, kRoomHalf - 16 - 0.03125, 1e-2);
    EXPECT_NEAR(in_corner.z, 150, 1e-2);
}

TEST_F(Moves, StepMoveClimbsOnlyWhatTheRulesAllow) {
    struct Row {
        const char* what;
        float y;  // which step
        bool on_ground;
        const char* nostep;
        const char* jumpstep;
        bool waterjump;
        bool climbs;
    };
    // The steps at y -300 and y 300 differ by one unit, 18 against 19, which pins the climb limit
    // between them. Each later row changes one condition of the 18 unit climb, so a failure names
    // the rule that broke.
    const Row rows[] = {
        {"18 units", -300, true, "0", "1", false, true},
        {"sv_nostep", -300, true, "1", "1", false, false},
        {"19 units", 300, true, "0", "1", false, false},
        {"jumping with sv_jumpstep", -300, false, "0", "1", false, true},
        {"jumping without sv_jumpstep", -300, false, "0", "0", false, false},
        {"water jump", -300, true, "0", "1", true, false},
    };
    for (const Row& row : rows) {
        Cvar_Set("sv_nostep", row.nostep);
        Cvar_Set("sv_jumpstep", row.jumpstep);
        edict* walker = Walker({50, row.y, 24.5f}, {200, 0, 0}, row.on_ground);
        // Adding works as setting a bit only because WaterJump is not yet in the flags; adding it
        // twice would carry into another bit.
        if (row.waterjump)
            walker->set_float(EntityField::Flags, walker->get_float(EntityField::Flags) +
                                                      static_cast<float>(EntityFlag::WaterJump));
        SV_StepMove(walker);
        const Vec3 at = walker->get_vector(EntityField::Origin);
        if (row.climbs) {
            EXPECT_NEAR(at.z, 24 + kLowStepTop + 0.03125, 1e-2) << row.what;
            EXPECT_GT(at.x, kStepX) << row.what;
        } else {
            EXPECT_LT(at.z, 24 + kLowStepTop) << row.what;
            EXPECT_LT(at.x, kStepX) << row.what;
        }
        // Most rows start at the same spot, so a walker left behind would stand in the way of the
        // next one.
        ED_Release(walker);
    }
}

struct Effects {
    std::vector<std::string> sounds;
    int splashes = 0;
};
// The hook lambdas capture nothing, so what they record must live outside the test body.
Effects effects;

TEST_F(Moves, TouchPairRunsBothTouchesAndRicochetsOnlyOnTheHost) {
    TestCore_SetVariable(extra_fx, "1");
    edict* spike = Spawn({0, 0, 40}, {}, {}, SolidType::BBox, static_cast<int>(MoveType::FlyMissile));
    spike->set_int(EntityField::ClassName, PR_SetString("spike"));
    spike->set_vector(EntityField::Velocity, {500, 0, 0});
    spike->set_int(EntityField::Touch, Function("count_touch"));
    edict* target =
        Spawn({50, 0, 40}, {-8, -8, -8}, {8, 8, 8}, SolidType::BBox, static_cast<int>(MoveType::Walk));
    target->set_int(EntityField::Touch, Function("count_touch"));

    effects = {};
    move_hooks.sound_at = [](const char* name, const Vec3&) { effects.sounds.push_back(name); };
    move_hooks.splash = [](const Vec3&) { ++effects.splashes; };
    // A known value in Self shows whether SV_TouchPair puts the global back after running both
    // touch functions with their own self.
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(EDICT_NUM(1));

    SV_TouchPair(spike, target);  // no host display: a dedicated server
    EXPECT_EQ(Touches(), 2);
    // The target was self in the last call, so the first entity's touch runs before the second's.
    EXPECT_EQ(GlobalEntity(last_self_), target);
    EXPECT_EQ(PR_GlobalInt(GlobalWord::Self), EDICT_TO_PROG(EDICT_NUM(1)));
    EXPECT_TRUE(effects.sounds.empty());

    move_hooks.host_display = [] { return true; };
    SV_TouchPair(spike, target);
    EXPECT_EQ(Touches(), 4);
    ASSERT_EQ(effects.sounds.size(), 1u);
    EXPECT_EQ(effects.sounds[0].rfind("weapons/", 0), 0u);
    // One ricochet makes one sound and three splashes. The sound's name is only checked by its
    // prefix.
    EXPECT_EQ(effects.splashes, 3);

    Cvar_Set("extra_fx", "0");
    // With extra_fx off the touch functions still run, taking the count from 4 to 6, while the
    // sound count stays at 1.
    SV_TouchPair(spike, target);
    EXPECT_EQ(Touches(), 6);
    EXPECT_EQ(effects.sounds.size(), 1u);
}

TEST_F(Moves, StepFallDropsToTheFloor) {
    host_frameseconds = 0.1;
    edict* monster = Spawn({0, 0, 120}, {-16, -16, 0}, {16, 16, 40}, SolidType::SlideBox,
                           static_cast<int>(MoveType::Step));
    // The loop is capped at 30 frames, 3 seconds, so a monster that never lands fails the check
    // below instead of hanging the test. The clock is advanced by hand because SV_Physics is not
    // run.
    for (int frame = 0; frame < 30 && !monster->has_flag(EntityFlag::OnGround); ++frame) {
        Printed([&] { SV_Physics_StepFall(monster); });
        sv.time += host_frameseconds;
    }
    EXPECT_TRUE(monster->has_flag(EntityFlag::OnGround));
    EXPECT_NEAR(monster->get_vector(EntityField::Origin).z, 0.02, 0.02);
    // Standing, it no longer moves.
    const Vec3 rest = monster->get_vector(EntityField::Origin);
    SV_Physics_StepFall(monster);
    EXPECT_EQ(monster->get_vector(EntityField::Origin), rest);
}

}  // namespace
