// Monster stepping and route finding: the ground check at the step height, walking off ledges,
// swimming and flying steps, turning before stepping, the order of chase directions, and the
// sighting memory.
#include "server/sv_monster.h"
#include "server/world_env.h"

#include <cmath>

namespace {

// Puts monsters at chosen places in the collision world of WorldEnv and calls the movement
// functions directly, without running server frames. What counts is the returned 0 or 1 together
// with the origin, flags, yaw and route memory left on the entity, since a step can succeed
// without moving anything. Heights of 0.03125 place a box 1/32 above a surface, so that it rests
// there without touching. Tests that loop release their entities at the end of a round, so that
// the next monster starts from the same spot unblocked.
class Monsters : public WorldEnv {
protected:
    // The base class must be set up before Start is called.
    void SetUp() override {
        WorldEnv::SetUp();
        Start();
    }
    // The default box is 32 wide and 56 high with the origin at its feet, so an origin's z is the
    // height of the ground under it.
    edict* Monster(const Vec3& origin, int flags, const Vec3& mins = {-16, -16, 0},
                   const Vec3& maxs = {16, 16, 56}) {
        edict* ed = Spawn(origin, mins, maxs, SolidType::SlideBox, static_cast<int>(MoveType::Step));
        ed->set_float(EntityField::Flags, static_cast<float>(flags | static_cast<int>(EntityFlag::Monster)));
        // Fast enough for any turn to be finished in one call; the turning test sets it to 0 for
        // the opposite case.
        ed->set_float(EntityField::YawSpeed, 360);
        return ed;
    }
    static constexpr int kOnGround = static_cast<int>(EntityFlag::OnGround);
};

// Centre on a step, two corners over the floor beside it.
TEST_F(Monsters, GroundCheckAllowsADropOfTheStepHeight) {
    // The box reaches 16 to either side, so with its centre 10 past the edge it hangs 6 over the
    // lower floor.
    edict* low = Monster({kStepX + 10, -300, kLowStepTop + 0.03125f}, kOnGround);
    EXPECT_EQ(SV_StandsOnGround(low), 1);
    // Same overhang, but the drop beside this step is more than the step height, so the corners
    // have no ground.
    edict* high = Monster({kStepX + 10, 300, kHighStepTop + 0.03125f}, kOnGround);
    EXPECT_EQ(SV_StandsOnGround(high), 0);
    // Flat floor: the quick test of the corners.
    EXPECT_EQ(SV_StandsOnGround(Monster({0, 0, 0}, kOnGround)), 1);
}

TEST_F(Monsters, WalkingOffALedgeNeedsPartialGround) {
    const Vec3 edge(-190, 400, kLedgeTop + 0.03125f);
    edict* careful = Monster(edge, kOnGround);
    // The refused step must leave the monster exactly where it stood.
    EXPECT_EQ(SV_MonsterStep(careful, {-40, 0, 0}, true), 0);
    EXPECT_EQ(careful->get_vector(EntityField::Origin), edge);

    edict* slipping = Monster(edge, kOnGround | static_cast<int>(EntityFlag::PartialGround));
    EXPECT_EQ(SV_MonsterStep(slipping, {-40, 0, 0}, true), 1);
    // It moves the full 40 sideways at its old height, out over the drop, and loses its ground
    // flag so that it can fall.
    EXPECT_EQ(slipping->get_vector(EntityField::Origin), edge + Vec3(-40, 0, 0));
    EXPECT_FALSE(slipping->has_flag(EntityFlag::OnGround));

    // On open floor the step lands on the floor and keeps the ground entity.
    edict* walker = Monster({0, 0, 0.03125f}, kOnGround);
    EXPECT_EQ(SV_MonsterStep(walker, {10, 0, 0}, true), 1);
    EXPECT_NEAR(walker->get_vector(EntityField::Origin).x, 10, 1e-3);
    EXPECT_NEAR(walker->get_vector(EntityField::Origin).z, 0.03125, 1e-2);
}

TEST_F(Monsters, SwimmersStayInWaterAndFlyersKeepHeightToTheirTarget) {
    const int swim = static_cast<int>(EntityFlag::Swim);
    edict* fish = Monster({-425, -425, 50}, swim, {-8, -8, -8}, {8, 8, 8});
    // Rising by 60 would take the fish from 50 to 110, out of the water; the 10 sideways keeps it
    // in.
    EXPECT_EQ(SV_MonsterStep(fish, {0, 0, 60}, true), 0);
    EXPECT_EQ(SV_MonsterStep(fish, {10, 0, 0}, true), 1);

    struct Row {
        float enemy_z;
        float expect_z;
    };
    // The bird flies at 100 and changes height by 8 in a step. An enemy 50 below makes it sink to
    // 92, one only 20 below makes it rise to 108, and at 35 below it keeps its height.
    const Row rows[] = {{50, 100 - 8}, {80, 100 + 8}, {65, 100}};
    for (const Row& row : rows) {
        edict* bird = Monster({0, 0, 100}, static_cast<int>(EntityFlag::Fly), {-8, -8, -8}, {8, 8, 8});
        // Not solid, so the enemy can't stop the step being measured.
        edict* enemy = Spawn({0, 0, row.enemy_z}, {}, {}, SolidType::Not);
        bird->set_int(EntityField::Enemy, EDICT_TO_PROG(enemy));
        // No sighting has been made here, so the remembered place is filled in by hand.
        bird->route.last_seen = enemy->get_vector(EntityField::Origin);  // the route target
        EXPECT_EQ(SV_MonsterStep(bird, {10, 0, 0}, true), 1);
        EXPECT_NEAR(bird->get_vector(EntityField::Origin).z, row.expect_z, 1e-3) << row.enemy_z;
        EXPECT_NE(bird->route.flags & kRouteLastSeen, 0);
        ED_Release(bird);
        ED_Release(enemy);
    }
}

TEST_F(Monsters, StepWhileStillTurningStaysButSucceeds) {
    edict* slow = Monster({0, 0, 0.03125f}, kOnGround);
    // It faces 180 and can't turn towards 90, so the step is taken back, yet the call still
    // reports success.
    slow->set_float(EntityField::YawSpeed, 0);
    slow->set_float(EntityField::Yaw, 180);
    EXPECT_EQ(SV_TryStepYaw(slow, 90, 10), 1);
    EXPECT_EQ(slow->get_vector(EntityField::Origin), Vec3(0, 0, 0.03125f));

    edict* quick = Monster({0, -50, 0.03125f}, kOnGround);
    EXPECT_EQ(SV_TryStepYaw(quick, 90, 10), 1);
    EXPECT_EQ(quick->get_float(EntityField::Yaw), 90);
    // Yaw 90 is along y, so ten units lead from -50 to -40.
    EXPECT_NEAR(quick->get_vector(EntityField::Origin).y, -40, 1e-3);
}

// A goal up and to the right: the 23-degree direction comes first only above smartroute 2.
TEST_F(Monsters, ChaseTriesTheShallowDiagonalOnlyWhenAsked) {
    // The goal lies about 17 degrees off the x axis, far enough to the side for a diagonal to be
    // tried.
    edict* goal = Spawn({200, 60, 0}, {}, {}, SolidType::Not);
    struct Row {
        const char* smartroute;
        float first_yaw;
    };
    for (const Row& row : {Row{"0", 45}, Row{"1", 45}, Row{"3", 23}}) {
        Cvar_Set("mod_smartroute", row.smartroute);
        edict* hunter = Monster({0, 0, 0.03125f}, kOnGround);
        SV_PickChaseYaw(hunter, goal, 10);
        EXPECT_EQ(hunter->get_float(EntityField::IdealYaw), row.first_yaw) << row.smartroute;
        const Vec3 at = hunter->get_vector(EntityField::Origin);
        // Works out the direction really travelled from the start at 0, 0, so that setting the
        // ideal yaw without stepping would fail.
        EXPECT_NEAR(std::atan2(at.y, at.x) * 180 / M_PI, row.first_yaw, 0.5) << row.smartroute;
        ED_Release(hunter);
    }
}

TEST_F(Monsters, MoveTowardGoalNeedsGroundOrFlight) {
    edict* hunter = Monster({0, 0, 30}, 0);
    edict* goal = Spawn({200, 0, 0}, {}, {}, SolidType::Not);
    hunter->set_int(EntityField::GoalEntity, EDICT_TO_PROG(goal));
    // The function takes its monster from the program's self and not from an argument.
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(hunter);
    // Planted, so that the 0 below must have been written by the call.
    PR_GlobalFloat(GlobalWord::Return) = 5;
    SV_MoveTowardGoal(10);
    EXPECT_EQ(PR_GlobalFloat(GlobalWord::Return), 0);
    EXPECT_EQ(hunter->get_vector(EntityField::Origin), Vec3(0, 0, 30));

    // The same monster put on the floor with its ground flag now moves towards the goal.
    hunter->set_vector(EntityField::Origin, {0, 0, 0.03125f});
    hunter->set_float(EntityField::Flags, static_cast<float>(kOnGround));
    SV_MoveTowardGoal(10);
    EXPECT_GT(hunter->get_vector(EntityField::Origin).x, 5);
}

TEST_F(Monsters, SightingMemoryAndRouteTargets) {
    edict* hunter = Monster({0, 0, 0.03125f}, kOnGround);
    edict* prey = Spawn({0, -60, 24}, kPlayerMins, kPlayerMaxs, SolidType::SlideBox);
    // Odd values show that a call without a target leaves the vector as it was.
    Vec3 target(1, 2, 3);
    EXPECT_EQ(SV_RouteTarget(hunter, target), 0);  // no enemy
    EXPECT_EQ(target, Vec3(1, 2, 3));
    EXPECT_EQ(SV_RememberSighting(hunter), 0);

    hunter->set_int(EntityField::Enemy, EDICT_TO_PROG(prey));
    EXPECT_EQ(SV_RememberSighting(hunter), 1);
    // A sighting records three places: where the enemy was and where the hunter stood, both on the
    // hunter, and on the prey the spot where it was seen.
    EXPECT_EQ(hunter->route.last_seen, prey->get_vector(EntityField::Origin));
    EXPECT_EQ(hunter->route.own_point, hunter->get_vector(EntityField::Origin));
    EXPECT_EQ(prey->route.spotted_at, prey->get_vector(EntityField::Origin));

    // The prey moves on; the line from where it was last seen still reaches it.
    prey->set_vector(EntityField::Origin, {150, -300, 30});
    // Set 30 above the prey's origin, so that the answer can be told apart from the prey's present
    // position: z must be 60, not 30.
    hunter->route.last_seen = {150, -300, 60};
    EXPECT_EQ(SV_RouteTarget(hunter, target), 1);
    EXPECT_EQ(target, Vec3(150, -300, 60));
    EXPECT_EQ(hunter->route.flags, kRouteLastSeen);
}

}  // namespace
