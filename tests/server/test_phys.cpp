// Entity physics: due thinks, velocity repair, tossing and bouncing, pushers that carry, block and
// shrink what they meet, followers and pulls, the players' sequence, water levels, unsticking,
// the frame itself and the bad movement types; and the view roll that side speed gives.
#include "server/sv_phys.h"

#include "core/error.h"
#include "os/error.h"
#include "server/phys_env.h"
#include "server/server.h"

#include <cmath>
#include <limits>

namespace {

// The movement type numbers that several tests share. Types used in one place are written as plain
// numbers there.
constexpr int kToss = 6, kBounce = 10, kWalk = 3, kPush = 7, kNone = 0;

class Physics : public ::testing::Test {
protected:
    void SetUp() override {
        // The level clock stands at 1.0 after the start, and with the frame time below the first
        // frame ends at 1.125. The due times in the tests are built on these two values.
        env.start();
        host_frameseconds = 0.125;  // exact in a float, so due times can be compared exactly
    }
    // A small box in the open part of the room.
    edict* box(const Vec3& origin, int movetype, SolidType solid = SolidType::BBox) {
        // The box's lowest point is its origin, so an origin z of 0 means that it rests on the
        // floor.
        return env.spawn(origin, {-8, -8, 0}, {8, 8, 16}, movetype, solid);
    }
    static Vec3 origin(const edict* ed) { return ed->get_vector(EntityField::Origin); }
    // For values that pass through trigonometry or traces. Failures are reported with the lines of
    // this helper, not with the caller's line.
    static void expect_near(const Vec3& got, const Vec3& want, float tolerance = 0.01f) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }
    PhysEnv env;
};

TEST_F(Physics, ThinksRunWhenDueWithinTheFrame) {
    struct Case {
        float next;
        bool runs;
        float seen_time;
    };
    // A think is due when its time is above 0 and no later than 1.0 + 0.125. The function sees its
    // own due time, but never less than the level time: 0.5 is raised to 1.0. Zero and negative
    // times mean that none is scheduled.
    const Case cases[] = {
        {1.125f, true, 1.125f},                      // exactly level time + frame time
        {1.1251f, false, 0},    {0.5f, true, 1.0f},  // a stale time runs with the level time
        {0, false, 0},          {-1, false, 0},
    };
    for (const Case& c : cases) {
        edict* ed = box({0, -300, 100}, kNone);
        ed->set_int(EntityField::Think, env.function("think"));
        ed->set_float(EntityField::NextThink, c.next);
        // The record is shared by all cases, so it is emptied before each one.
        probe_calls.clear();
        // The result tells whether the entity still exists, not whether a think ran, so it is true
        // for the cases that are not due as well.
        EXPECT_TRUE(SV_RunDueThink(ed));
        ASSERT_EQ(PhysEnv::calls_of("think").size(), c.runs ? 1u : 0u) << c.next;
        if (!c.runs) continue;
        EXPECT_EQ(probe_calls[0].time, c.seen_time);
        EXPECT_EQ(probe_calls[0].self, EDICT_TO_PROG(ed));
        EXPECT_EQ(probe_calls[0].other, 0);
        // The time is cleared when the think runs, so a function that wants to run again has to
        // schedule itself.
        EXPECT_EQ(ed->get_float(EntityField::NextThink), 0);
    }
    edict* doomed = box({0, -300, 100}, kNone);
    doomed->set_int(EntityField::Think, env.function("think_and_free"));
    doomed->set_float(EntityField::NextThink, 1.0f);
    // The think freed its own entity. False tells the caller to leave it alone for the rest of the
    // frame.
    EXPECT_FALSE(SV_RunDueThink(doomed));
}

TEST_F(Physics, VelocityIsRepairedAndLimited) {
    struct Case {
        Vec3 in, out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The limit of 2000 applies to the length, not to each axis: {2000, 2000, 0} is about 2828
    // long and is scaled by 0.7071, which keeps its direction. A NaN or infinite part becomes 0
    // and the other parts stay as they are.
    const Case cases[] = {
        {{3000, 0, 0}, {2000, 0, 0}},
        {{2000, 2000, 0}, {1414.21f, 1414.21f, 0}},
        {{100, -50, 20}, {100, -50, 20}},
        {{nan, 10, inf}, {0, 10, 0}},
    };
    for (const Case& c : cases) {
        edict* ed = box({0, -300, 100}, kToss);
        ed->set_vector(EntityField::Velocity, c.in);
        SV_SanitizeVelocity(ed);
        expect_near(ed->get_vector(EntityField::Velocity), c.out);
    }
    edict* ed = box({0, -300, 100}, kToss);
    ed->set_int(EntityField::ClassName, PR_SetString("grenade"));
    // The origin is repaired in the same way, and the message names the entity by its class name,
    // which is why one is set here.
    ed->set_vector(EntityField::Origin, {nan, 1, 2});
    const std::string printed = PhysPrinted([&] { SV_SanitizeVelocity(ed); });
    EXPECT_EQ(printed, "Got a NaN origin on grenade\n");
    expect_near(origin(ed), {0, 1, 2});
}

TEST_F(Physics, TossedThingsBounceOrComeToRest) {
    // Without gravity the speed at impact is exactly the one given in each case.
    Cvar_Set("sv_gravity", "0");
    struct Case {
        int movetype;
        float fall_speed;
        bool rests;
        float bounce_speed;
    };
    // Bouncing reverses half of the speed, since 1.5 - 1 = 0.5: 100 comes back as 50 and goes on,
    // 60 comes back as 30 and counts as rest. The toss type does not bounce, so it rests even at
    // 100.
    const Case cases[] = {
        {kBounce, -100, false, 50},  // 50 after the 1.5 overbounce: still bouncing
        {kBounce, -60, true, 0},     // 30: at rest
        {kToss, -100, true, 0},
    };
    float x = -300;
    for (const Case& c : cases) {
        // Each box stands 50 units from the last and is 16 wide, so they do not meet. From z 5
        // even the slowest, 60 * 0.125 = 7.5 units a frame, reaches the floor.
        edict* ed = box({x += 50, -200, 5}, c.movetype);
        ed->set_vector(EntityField::Velocity, {0, 0, c.fall_speed});
        ed->set_vector(EntityField::AngularVelocity, {0, 80, 0});
        SV_Physics_Ballistic(ed);
        EXPECT_EQ(ed->has_flag(EntityFlag::OnGround), c.rests) << c.fall_speed;
        EXPECT_NEAR(ed->get_vector(EntityField::Velocity).z, c.bounce_speed, 0.01f);
        // The turn is applied before the landing clears the angular velocity: 80 * 0.125 = 10.
        EXPECT_EQ(ed->get_vector(EntityField::Angles).y, 10);
        if (c.rests) {
            EXPECT_EQ(ed->get_int(EntityField::GroundEntity), 0);  // the world
            EXPECT_EQ(ed->get_vector(EntityField::AngularVelocity), Vec3());
        }
    }
    // Resting things stay put; falling ones gain speed with gravity, scaled by the "gravity" field.
    edict* resting = box({-200, -200, 0}, kToss);
    // The ground flag ends the move early, so the downward speed set here has no effect on the
    // position.
    resting->set_float(EntityField::Flags, static_cast<float>(EntityFlag::OnGround));
    resting->set_vector(EntityField::Velocity, {0, 0, -100});
    SV_Physics_Ballistic(resting);
    EXPECT_EQ(origin(resting), Vec3(-200, -200, 0));
    Cvar_Set("sv_gravity", "800");
    edict* falling = box({-200, 200, 200}, kToss);
    SV_Physics_Ballistic(falling);
    // One frame of gravity: 800 * 0.125 = 100.
    EXPECT_EQ(falling->get_vector(EntityField::Velocity).z, -100);
    // Type 11 goes through the same function but is exempt from gravity.
    edict* drifting = box({-200, 300, 200}, 11);
    SV_Physics_Ballistic(drifting);
    EXPECT_EQ(drifting->get_vector(EntityField::Velocity).z, 0);
}

TEST_F(Physics, LinearPusherCarriesRidersAndIsBlockedByWhatItCannotMove) {
    edict* lift = env.door({0, 0, 0});
    lift->set_vector(EntityField::Velocity, {0, 0, 80});
    // A mover goes no further than its next think on its local clock. A time far ahead leaves the
    // whole frame to the move, here 80 * 0.125 = 10 units.
    lift->set_float(EntityField::NextThink, 10);
    edict* rider = env.spawn({0, 40, 129}, {-8, -8, 0}, {8, 8, 16}, kWalk, SolidType::SlideBox);
    rider->set_float(EntityField::Flags, static_cast<float>(EntityFlag::OnGround));
    // The rider does not touch the lift's path. It is carried because it is on the ground and
    // names the lift as its ground entity.
    rider->set_int(EntityField::GroundEntity, EDICT_TO_PROG(lift));
    SV_Physics_Mover(lift);
    EXPECT_EQ(origin(lift), Vec3(0, 0, 10));
    EXPECT_EQ(lift->get_float(EntityField::LocalTime), 0.125f);
    expect_near(origin(rider), {0, 40, 139});
    EXPECT_TRUE(rider->has_flag(EntityFlag::OnGround));  // walkers keep their footing

    // A door closing toward the wall (x 512) with a player between: everything goes back.
    edict* door = env.door({440, 0, 0});
    // The door moves 240 * 0.125 = 30 units. The player's box ends at 490 + 16 = 506, only 6 short
    // of the wall, so it cannot be pushed that far.
    door->set_vector(EntityField::Velocity, {240, 0, 0});
    door->set_float(EntityField::NextThink, 10);
    door->set_int(EntityField::Blocked, env.function("blocked"));
    edict* player = env.spawn({490, 0, 24}, {-16, -16, -24}, {16, 16, 32}, kWalk, SolidType::SlideBox);
    probe_calls.clear();
    SV_Physics_Mover(door);
    EXPECT_EQ(origin(door), Vec3(440, 0, 0));
    // The local clock goes back along with the position. If it kept running, the door's think
    // would come due before the door had arrived.
    EXPECT_EQ(door->get_float(EntityField::LocalTime), 0);
    EXPECT_EQ(origin(player), Vec3(490, 0, 24));
    const std::vector<ProbeCall> blocked = PhysEnv::calls_of("blocked");
    ASSERT_EQ(blocked.size(), 1u);
    // The mover's own blocked function is called, with the entity in the way as other.
    EXPECT_EQ(blocked[0].self, EDICT_TO_PROG(door));
    EXPECT_EQ(blocked[0].other, EDICT_TO_PROG(player));

    // A dropped item in the same place loses its box instead, and the door goes on.
    ED_Release(player);
    edict* item = env.spawn({490, 0, 24}, {-16, -16, -24}, {16, 16, 32}, kToss, SolidType::Trigger);
    SV_Physics_Mover(door);
    EXPECT_EQ(origin(door), Vec3(470, 0, 0));
    // The box is flattened to a point at its lower height: x and y become 0, z stays at -24, and
    // the upper corner equals the lower one. Having no width, the item cannot block the door.
    EXPECT_EQ(item->get_vector(EntityField::Mins), Vec3(0, 0, -24));
    EXPECT_EQ(item->get_vector(EntityField::Maxs), Vec3(0, 0, -24));
}

TEST_F(Physics, MoversRotateOrSlideAndThinkOnTheirOwnClock) {
    struct Case {
        const char* classname;
        Vec3 origin_after;
        float yaw_after;
    };
    // Both movers get the same linear and angular velocity, so the class name alone decides: 90 *
    // 0.125 = 11.25 degrees of turn for one, 80 * 0.125 = 10 units of slide for the other.
    const Case cases[] = {
        {"func_rotating", {0, 0, 0}, 11.25f},   // both velocities: it only turns
        {"misc_teleporttrain", {10, 0, 0}, 0},  // this one always slides
    };
    for (const Case& c : cases) {
        edict* mover = env.door({0, 0, 0});
        mover->set_int(EntityField::ClassName, PR_SetString(c.classname));
        mover->set_vector(EntityField::Velocity, {80, 0, 0});
        mover->set_vector(EntityField::AngularVelocity, {0, 90, 0});
        mover->set_float(EntityField::NextThink, 10);
        SV_Physics_Mover(mover);
        EXPECT_EQ(origin(mover), c.origin_after) << c.classname;
        EXPECT_EQ(mover->get_vector(EntityField::Angles).y, c.yaw_after) << c.classname;
        // The next case spawns its mover at the same place, so this one has to go first.
        ED_Release(mover);
    }
    // The think falls due on the local clock: the move stops there and the think runs.
    edict* train = env.door({0, -300, 0});
    train->set_vector(EntityField::Velocity, {80, 0, 0});
    train->set_float(EntityField::LocalTime, 2);
    // Only 0.1 seconds remain on the local clock, less than the frame of 0.125, so the train moves
    // 80 * 0.1 = 8 units and not 10.
    train->set_float(EntityField::NextThink, 2.1f);
    train->set_int(EntityField::Think, env.function("think"));
    probe_calls.clear();
    SV_Physics_Mover(train);
    EXPECT_NEAR(origin(train).x, 8, 0.01f);
    ASSERT_EQ(PhysEnv::calls_of("think").size(), 1u);
    // The function sees the level time, 1.0, although it fell due by the local clock at 2.1.
    EXPECT_EQ(probe_calls[0].time, 1.0f);
    EXPECT_EQ(train->get_float(EntityField::NextThink), 0);
    // The think time is now 0, so another pass must not run the function again.
    SV_Physics_Mover(train);
    EXPECT_EQ(PhysEnv::calls_of("think").size(), 1u);
}

TEST_F(Physics, AngularPusherTurnsWhatRidesOnIt) {
    edict* wheel = env.door({0, 0, 0});
    wheel->set_vector(EntityField::AngularVelocity, {0, 90, 0});
    wheel->set_float(EntityField::NextThink, 10);
    // The rider is of the toss type on purpose: it is carried like a walker, but it loses its
    // ground flag when the wheel moves it.
    edict* rider = env.spawn({0, 40, 129}, {-8, -8, 0}, {8, 8, 16}, kToss, SolidType::SlideBox);
    rider->set_float(EntityField::Flags, static_cast<float>(EntityFlag::OnGround));
    rider->set_int(EntityField::GroundEntity, EDICT_TO_PROG(wheel));
    rider->set_vector(EntityField::Angles, {0, 30, 0});
    SV_Physics_Mover(wheel);
    EXPECT_EQ(wheel->get_vector(EntityField::Angles).y, 11.25f);
    const float turn = 11.25f * 3.14159265f / 180;
    // The rider's offset (0, 40) is turned around the wheel's origin by 11.25 degrees, to about
    // (-7.80, 39.23). Its yaw grows by the same angle, 30 + 11.25 = 41.25.
    expect_near(origin(rider), {-40 * std::sin(turn), 40 * std::cos(turn), 129});
    EXPECT_EQ(rider->get_vector(EntityField::Angles).y, 41.25f);
    EXPECT_FALSE(rider->has_flag(EntityFlag::OnGround));  // only walkers keep their footing
}

TEST_F(Physics, FollowersAndPulls) {
    Cvar_Set("sv_gravity", "0");
    edict* leader = box({100, -300, 100}, kNone);
    leader->set_vector(EntityField::Angles, {0, 90, 0});

    edict* attached = box({0, 0, 0}, 12, SolidType::Not);
    attached->set_int(EntityField::AimEntity, EDICT_TO_PROG(leader));
    // The offset is given in the leader's frame: 10 along x, turned by the yaw of 90, becomes 10
    // along y, and -300 + 10 = -290. ViewAngles is added to the leader's angles.
    attached->set_vector(EntityField::ViewOffset, {10, 0, 0});
    attached->set_vector(EntityField::ViewAngles, {0, 0, 5});
    SV_Physics_Attached(attached);
    expect_near(origin(attached), {100, -290, 100});  // the offset turned with the leader
    EXPECT_EQ(attached->get_vector(EntityField::Angles), Vec3(0, 90, 5));
    // PunchAngle holds the leader angles at which the offset was taken. With both at 90 the
    // difference is zero, so the offset is added unturned, 100 + 10 = 110.
    attached->set_vector(EntityField::PunchAngle, {0, 90, 0});  // no turn since the reference
    SV_Physics_Attached(attached);
    expect_near(origin(attached), {110, -300, 100});

    edict* tether = box({0, 0, 0}, 15, SolidType::Not);
    tether->set_int(EntityField::AimEntity, EDICT_TO_PROG(leader));
    tether->set_vector(EntityField::ViewOffset, {0, 0, 20});
    // Type 15 is reached here through a whole frame, so this checks the choice by movement type as
    // well as the follower's position.
    SV_Physics();
    EXPECT_EQ(origin(tether), Vec3(100, -300, 120));

    edict* pulled = box({0, -300, 100}, 13);
    // MoveDirection is the point to be drawn to. The distance of 100 times the attraction of 2
    // times 0.125 adds 25 to the speed, and the same frame then moves the box by 25 * 0.125 =
    // 3.125.
    pulled->set_vector(EntityField::MoveDirection, {0, -300, 200});
    pulled->set_float(EntityField::Attraction, 2);
    edict* drawn = box({0, -200, 100}, 14);
    // This type is drawn to an entity instead of a point: the offset (100, -100, 0) times 1 times
    // 0.125 gives 12.5 each way.
    drawn->set_int(EntityField::AimEntity, EDICT_TO_PROG(leader));
    drawn->set_float(EntityField::Attraction, 1);
    SV_Physics();
    EXPECT_EQ(pulled->get_vector(EntityField::Velocity), Vec3(0, 0, 25));
    expect_near(origin(pulled), {0, -300, 103.125f});
    EXPECT_EQ(drawn->get_vector(EntityField::Velocity), Vec3(12.5f, -12.5f, 0));

    edict* ghost = box({0, -300, 100}, 8, SolidType::Not);
    // The speed is above the limit of 2000 and is still used in full, 8000 * 0.125 = 1000 units,
    // so this move neither limits the velocity nor traces against the world.
    ghost->set_vector(EntityField::Velocity, {0, 0, -8000});  // through the floor
    ghost->set_vector(EntityField::AngularVelocity, {8, 0, 0});
    SV_Physics_Ghost(ghost);
    EXPECT_EQ(origin(ghost), Vec3(0, -300, -900));
    EXPECT_EQ(ghost->get_vector(EntityField::Angles), Vec3(1, 0, 0));
}

TEST_F(Physics, PlayersRunBetweenPreAndPostThink) {
    struct Case {
        float jump;
        float pitch;
        Vec3 velocity_after;
    };
    // Without the jump button the climber stops rising and keeps its side speed. With it the side
    // speed is halved and the climb follows the pitch at ten to one: 5 gives 50, below 100 and so
    // cut to 5, while 20 gives the full 200.
    const Case cases[] = {
        {0, 5, {100, 100, 0}},
        {1, 5, {50, 50, 5}},  // below 100 the climb is slowed tenfold
        {1, 20, {50, 50, 200}},
    };
    for (const Case& c : cases) {
        edict* player = env.player({0, -300, 100}, 19);
        player->set_float(EntityField::JumpButton, c.jump);
        player->set_vector(EntityField::Angles, {c.pitch, 0, 0});
        player->set_vector(EntityField::Velocity, {100, 100, 50});
        probe_calls.clear();
        SV_Physics_client(player, 1);
        // Climbing lasts one frame. The type falls back to walking unless a ladder's touch sets 19
        // again.
        EXPECT_EQ(player->get_float(EntityField::MoveType), kWalk);
        expect_near(player->get_vector(EntityField::Velocity), c.velocity_after);
        ASSERT_EQ(probe_calls.size(), 2u);
        EXPECT_EQ(probe_calls[0].function, "PlayerPreThink");
        EXPECT_EQ(probe_calls[1].function, "PlayerPostThink");
        EXPECT_EQ(probe_calls[1].self, EDICT_TO_PROG(player));
    }
    // Noclip flies through walls; an empty slot is left alone.
    edict* player = env.player({0, -400, 100}, 8);
    player->set_vector(EntityField::Velocity, {0, -1600, 0});
    SV_Physics_client(player, 1);
    // 1600 * 0.125 = 200 units in a straight line, which ends beyond the room's wall.
    EXPECT_EQ(origin(player), Vec3(0, -600, 100));
    // With the client inactive neither think function may run, and the velocity that is still set
    // must not move the entity.
    svs.clients[0].active = 0;
    probe_calls.clear();
    SV_Physics_client(player, 1);
    EXPECT_TRUE(probe_calls.empty());
    EXPECT_EQ(origin(player), Vec3(0, -600, 100));
}

TEST_F(Physics, WalkingPlayerFallsOntoTheFloor) {
    edict* player = env.player({0, -300, 40}, kWalk);
    // Ten frames are 1.25 seconds, ample for the 16 units from 40 down to the standing height of
    // 24.
    for (int frame = 0; frame < 10; ++frame) SV_Physics_client(player, 1);
    EXPECT_TRUE(player->has_flag(EntityFlag::OnGround));
    EXPECT_NEAR(origin(player).z, 24, 0.1f);
}

TEST_F(Physics, WaterLevelFromFeetWaistAndEyes) {
    struct Case {
        float z;
        int level;
        bool deep;
    };
    // The eyes are 22 above the origin: at z 50 they are at 72, in the air, and at z 30 at 52,
    // under water. The feet, 24 below the origin, are dry at 76 and wet at 56. The result is true
    // from the waist up, not at level 1.
    const Case cases[] = {{100, 0, false}, {80, 1, false}, {50, 2, true}, {30, 3, true}};
    for (const Case& c : cases) {
        edict* player = env.player({384, 384, c.z}, kWalk);
        player->set_vector(EntityField::ViewOffset, {0, 0, 22});
        EXPECT_EQ(SV_MeasureWater(player), c.deep) << c.z;
        EXPECT_EQ(player->get_float(EntityField::WaterLevel), c.level) << c.z;
        EXPECT_EQ(player->get_float(EntityField::WaterType), c.level ? CONTENTS_WATER : CONTENTS_EMPTY);
    }
}

TEST_F(Physics, StuckWalkersGoBackToTheirLastFreeSpot) {
    // The messages checked below are printed only to developers.
    Cvar_Set("developer", "1");
    env.door({0, 0, 0});
    edict* walker = env.spawn({0, 0, 40}, {-8, -8, 0}, {8, 8, 16}, kWalk, SolidType::SlideBox);
    // The walker stands inside the door, so the last free spot kept in OldOrigin is where it must
    // be put.
    walker->set_vector(EntityField::OldOrigin, {0, -200, 40});
    EXPECT_EQ(PhysPrinted([&] { SV_FreeStuckEntity(walker); }), "Unstuck - TestEntityPos.\n");
    EXPECT_EQ(origin(walker), Vec3(0, -200, 40));

    walker->set_vector(EntityField::Origin, {0, -250, 40});  // free: remembered as the last free spot
    SV_FreeStuckEntity(walker);
    EXPECT_EQ(walker->get_vector(EntityField::OldOrigin), Vec3(0, -250, 40));

    // Deep in the rock nothing nearby is free.
    walker->set_vector(EntityField::Origin, {0, 0, -400});
    walker->set_vector(EntityField::OldOrigin, {0, 0, -400});
    EXPECT_EQ(PhysPrinted([&] { SV_FreeStuckEntity(walker); }), "player is stuck.\n");
    EXPECT_EQ(origin(walker), Vec3(0, 0, -400));
}

TEST_F(Physics, FrameRunsStartFrameCountsRetouchesAndAdvancesTime) {
    // The program sets this counter to have entities touch their triggers again, and each frame
    // takes one off.
    PR_GlobalFloat(GlobalWord::ForceRetouch) = 2;
    edict* thinker = box({0, -300, 100}, kNone);
    thinker->set_int(EntityField::Think, env.function("think"));
    // 1.1 falls before the end of the frame at 1.125, so the think runs in this frame, after
    // StartFrame, which is called with the world as self.
    thinker->set_float(EntityField::NextThink, 1.1f);
    SV_Physics();
    ASSERT_EQ(probe_calls.size(), 2u);
    EXPECT_EQ(probe_calls[0].function, "StartFrame");
    EXPECT_EQ(probe_calls[0].self, 0);
    EXPECT_EQ(probe_calls[1].function, "think");
    EXPECT_EQ(PR_GlobalFloat(GlobalWord::ForceRetouch), 1);
    // The clock moves on only at the end; the entities above still ran with the old time.
    EXPECT_EQ(sv.time, 1.125);
}

TEST_F(Physics, BadMovementTypesStopTheFrameOrTheProgram) {
    edict* odd = box({0, -300, 100}, 16);
    try {
        SV_Physics();
        // Reached only when the frame returns normally, which has to count as a failure because
        // the checks in the handler would then be skipped.
        ADD_FAILURE() << "no error";
    } catch (const HostError& error) {
        EXPECT_STREQ(error.what(), "SV_Physics: bad movetype 16");
    }
    // The first entity would raise its error again in the next frame, so it is removed before the
    // player is tried.
    ED_Release(odd);
    // The pusher type is valid for movers but not for a player, and there the error is of the
    // fatal kind, not the one that ends only the running game.
    env.player({0, -300, 100}, kPush);
    try {
        SV_Physics();
        ADD_FAILURE() << "no error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "SV_Physics_client: bad movetype 7");
    }
}

TEST(ViewRoll, SideSpeedRollsTheViewUpToTheLimit) {
    TestCore_Start();
    // The roll reads its rate and limit from console variables, so they have to be registered
    // before the first call.
    View_RegisterRollVariables();
    struct Case {
        Vec3 angles, velocity;
        float roll;
    };
    // Facing along x, the right side is -y.
    const Case cases[] = {
        {{0, 0, 0}, {0, -100, 0}, 1}, {{0, 0, 0}, {0, 100, 0}, -1}, {{0, 0, 0}, {0, -300, 0}, 2},
        {{0, 0, 0}, {300, 0, 0}, 0},  {{0, 90, 0}, {100, 0, 0}, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(View_RollAngle(c.angles, c.velocity), c.roll, 1e-4f);
}

}  // namespace
