// Engine-native behaviours: the dispatch through slot 120 with "clogic.dat" selected and its own
// functions taking over, each class's effect on the entity and its toucher, and the box, sight
// and turning helpers.
#include "server/sv_native.h"

#include "server/phys_env.h"
#include "server/pr_builtins.h"
#include "server/sv_phys.h"

namespace {

using NC = NativeClass;

// Fixture for native behaviours: a test builds an entity with a class number, sets its fields and
// calls run(), which goes through the same program call that a touch or think in the game would
// use.
class Native : public ::testing::Test {
protected:
    void SetUp() override {
        env.start();
        // Without this registration the native function value would have no builtin to reach, and
        // run() would do nothing useful.
        NAT_RegisterBuiltin();
    }
    // A native entity of class `native` with the door's model, and a player touching it.
    edict* native(NativeClass native_class) {
        // The entity keeps the door's brush model and bounds, which the floor and force field
        // tests rely on. The class is stored as a float, so tests can overwrite it with a raw
        // number.
        edict* ed = env.door({0, 0, 0});
        ed->set_float(EntityField::NativeClass, static_cast<float>(native_class));
        ed->set_int(EntityField::Touch, kNativeFunctionValue);
        return ed;
    }
    edict* toucher() {
        edict* ed = env.player({0, -300, 24}, 3);
        // The flags are replaced, not added to, so the player starts with OnGround alone.
        ed->set_float(EntityField::Flags, static_cast<float>(EntityFlag::OnGround));
        return ed;
    }
    // Runs the entity's native behaviour as a touch (or a think when `other` is the world).
    static void run(edict* self, edict* other) {
        // The behaviour gets no arguments; it finds both entities through these two globals. They
        // are not restored afterwards, so each run must set them again.
        PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(self);
        PR_GlobalInt(GlobalWord::Other) = EDICT_TO_PROG(other);
        PR_ExecuteProgram(kNativeFunctionValue);
    }
    void load_clogic(const char* function) {
        // Builds a program with a single function that passes its own name to the probe builtin.
        // The probe's record then shows which function ran and with which globals.
        ProgsAssembler as;
        as.system_globals();
        as.system_fields();
        as.builtin("probe", kProbeSlot, {1});
        ProgsFunction& f = as.function(function);
        f.call(as.function_value("probe"), {{as.constant_string(function)}});
        f.ret();
        as.end_function();
        // A failed ASSERT only leaves this helper, not the test that called it, so such a test
        // goes on without the loaded program.
        ASSERT_TRUE(WriteFileBytes(env.game_path("clogic.dat"), as.finish()));
        // The loaded program needs the same builtin table, or its call to the probe slot would not
        // resolve.
        pr_clogic.builtins = &PR_BuiltinTable;
        ASSERT_GT(PR_LoadProgset("clogic.dat", pr_clogic, kProgsCrcStandard), 0);
        // Goes back to the main program, so that a test starts with it selected and can check that
        // the dispatch selects it again afterwards.
        PR_SelectProgset(&pr_progs);
    }
    static float word(const edict* ed, EntityField field) { return ed->get_float(field); }

    PhysEnv env;
};

TEST_F(Native, HealerAndAmmoFeedTheToucherUpToTheirOwnAmount) {
    edict* healer = native(NC::Healer);
    healer->set_float(EntityField::Health, 52);
    edict* player = toucher();
    player->set_float(EntityField::Health, 50);
    // Three touches are more than the two missing points can use, so the health must stop at 52,
    // the healer's own health, and not run past it.
    for (int i = 0; i < 3; ++i) run(healer, player);
    EXPECT_EQ(word(player, EntityField::Health), 52);
    // The dispatch may select another program while it looks for a replacement function. Code that
    // runs later expects the main one.
    EXPECT_EQ(pr_progset, &pr_progs);

    edict* ammo = native(NC::Ammo);
    for (EntityField f : {EntityField::AmmoShells, EntityField::AmmoNails, EntityField::AmmoRockets,
                          EntityField::AmmoCells}) {
        ammo->set_float(f, 10);
        player->set_float(f, 10);
    }
    // On the first touch the other three kinds stand at 10 against 10, so shells get the point, 10
    // to 11.
    ammo->set_float(EntityField::AmmoShells, 20);
    run(ammo, player);
    EXPECT_EQ(word(player, EntityField::AmmoShells), 11);  // none of 55..57 is short
    // Now rockets are short, 5 against 10, and they get the point instead. Shells stay at 11
    // although the box offers 20: a touch feeds one kind, and shells come last.
    player->set_float(EntityField::AmmoRockets, 5);
    run(ammo, player);
    EXPECT_EQ(word(player, EntityField::AmmoRockets), 6);
    EXPECT_EQ(word(player, EntityField::AmmoShells), 11);
}

TEST_F(Native, GameLogicOfClogicTakesOverTheHealer) {
    load_clogic("touch_func_healer");
    edict* healer = native(NC::Healer);
    // With 100 against the player's 50 the built-in healer would raise the health, so an unchanged
    // 50 proves that the program's function ran in its place.
    healer->set_float(EntityField::Health, 100);
    edict* player = toucher();
    player->set_float(EntityField::Health, 50);
    sv.time = 7.5;
    run(healer, player);
    EXPECT_EQ(word(player, EntityField::Health), 50);
    // The size is asserted first because the lines below index the first record.
    ASSERT_EQ(probe_calls.size(), 1u);
    EXPECT_EQ(probe_calls[0].function, "touch_func_healer");
    EXPECT_EQ(probe_calls[0].self, EDICT_TO_PROG(healer));
    EXPECT_EQ(probe_calls[0].other, EDICT_TO_PROG(player));
    EXPECT_EQ(probe_calls[0].time, 7.5f);
    EXPECT_EQ(pr_progset, &pr_progs);
}

TEST_F(Native, WeakWallGivesWayAfterItsHealthAndLaddersLetPlayersClimb) {
    edict* wall = native(NC::WeakWall);
    wall->set_float(EntityField::Health, 3);
    edict* player = toucher();
    const std::string printed = PhysPrinted([&] {
        // The wall's health of 3 counts touches: the first three only print, and the fourth turns
        // it into a pushable.
        for (int i = 0; i < 3; ++i) run(wall, player);
    });
    EXPECT_EQ(printed, "touch!\ntouch!\ntouch!\n");
    EXPECT_EQ(word(wall, EntityField::NativeClass), static_cast<float>(NC::WeakWall));
    run(wall, player);
    EXPECT_EQ(word(wall, EntityField::NativeClass), static_cast<float>(NC::Pushable));
    EXPECT_EQ(word(wall, EntityField::MoveType), 10);
    EXPECT_EQ(word(wall, EntityField::Solid), 3);
    // The touch function stays native, so the next touch goes through the same dispatch and finds
    // the new class number.
    EXPECT_EQ(wall->get_int(EntityField::Touch), kNativeFunctionValue);

    // Three class numbers act as a ladder, 0 among them, so an entity with a zero class field is
    // climbable too when its touch is native.
    for (float native_class : {0.0f, 10.0f, 18.0f}) {
        edict* ladder = native(NC::Ladder);
        ladder->set_float(EntityField::NativeClass, native_class);
        // Reset on each pass, or the 19 from the previous ladder would hide one that does nothing.
        // The players' physics turns 19 back into 3, so a ladder has to set it on every touch.
        player->set_float(EntityField::MoveType, 3);
        run(ladder, player);
        EXPECT_EQ(word(player, EntityField::MoveType), 19) << native_class;
    }
}

TEST_F(Native, FloorsConveyorsAndForceFieldsMoveTheToucher) {
    edict* player = toucher();
    edict* floor = native(NC::Floor);
    // The player starts airborne and falling, so the landing has something to change: the height
    // is set to the top of the floor, the fall speed goes to 0 and the ground flag appears.
    player->set_float(EntityField::Flags, 0);
    player->set_vector(EntityField::Origin, {0, 0, 100});
    player->set_vector(EntityField::Velocity, {5, 0, -30});
    run(floor, player);
    EXPECT_EQ(player->get_vector(EntityField::Origin).z, floor->get_vector(EntityField::AbsMax).z);
    EXPECT_EQ(player->get_vector(EntityField::Velocity), Vec3(5, 0, 0));
    EXPECT_TRUE(player->has_flag(EntityFlag::OnGround));

    edict* belt = native(NC::Conveyor);
    belt->set_vector(EntityField::MoveDirection, {50, 0, 0});
    // The player still has the speed of 5 and the ground flag from the floor above. The belt adds
    // its direction to that speed, 5 + 50 = 55, and takes the flag away.
    player->set_float(EntityField::JumpButton, 1);
    run(belt, player);
    EXPECT_EQ(player->get_vector(EntityField::Velocity), Vec3(5, 0, 0));  // jumping: untouched
    player->set_float(EntityField::JumpButton, 0);
    run(belt, player);
    EXPECT_EQ(player->get_vector(EntityField::Velocity), Vec3(55, 0, 0));
    EXPECT_FALSE(player->has_flag(EntityFlag::OnGround));

    edict* field = native(NC::ForceField);  // the door model's centre is x 0, y 0
    player->set_vector(EntityField::Origin, {50, 0, 40});
    player->set_vector(EntityField::Velocity, Vec3());
    EXPECT_EQ(PhysPrinted([&] { run(field, player); }), "hola!\n");
    // The push is the player's horizontal offset from the centre, 50 - 0 along x, with 20 upward.
    // The small lift of 0.1 takes the player off the ground.
    EXPECT_EQ(player->get_vector(EntityField::Velocity), Vec3(50, 0, 20));
    EXPECT_FLOAT_EQ(player->get_vector(EntityField::Origin).z, 40.1f);
    EXPECT_EQ(field->get_vector(EntityField::ViewAngles), Vec3(0, 0, 20));

    edict* crate = native(NC::Pushable);
    crate->set_float(EntityField::Flags, static_cast<float>(EntityFlag::OnGround));
    // The crate is pushed away from the player: 0 - (-200) = 200 in x is cut to 100, while 0 - 30
    // = -30 in y is within the limit and stays.
    player->set_vector(EntityField::Origin, {-200, 30, 40});
    run(crate, player);
    EXPECT_EQ(crate->get_vector(EntityField::Velocity), Vec3(100, -30, -20));  // x and y at most 100
    EXPECT_FLOAT_EQ(crate->get_vector(EntityField::Origin).z, 0.1f);
    // The flag has to go, since an entity marked as standing on the ground can be skipped by the
    // toss physics and would not move.
    EXPECT_FALSE(crate->has_flag(EntityFlag::OnGround));
}

TEST_F(Native, ThinkingDecorationsScheduleThemselves) {
    edict* fan = native(NC::Fan);
    fan->set_vector(EntityField::AngularVelocity, {0, 1000, 0});
    // Starting at 355 makes the turn cross zero: 355 + 10 = 365, which is stored as 5.
    fan->set_vector(EntityField::Angles, {0, 355, 0});
    sv.time = 3;
    run(fan, EDICT_NUM(0));
    EXPECT_NEAR(word(fan, EntityField::Yaw), 5, 0.01f);  // wrapped onto the circle
    EXPECT_FLOAT_EQ(word(fan, EntityField::NextThink), 3.1f);

    edict* spark = native(NC::Spark);
    spark->set_vector(EntityField::Angles, {100, 100, 100});
    // A new entity takes the next free index, so the count before the call is also the number of
    // the piece it spawns.
    const int before = pr_edicts.count;
    EXPECT_EQ(PhysPrinted([&] { run(spark, EDICT_NUM(0)); }), "hello! 0\n");  // the glare is not precached
    ASSERT_EQ(pr_edicts.count, before + 1);
    edict* piece = EDICT_NUM(before);
    EXPECT_EQ(piece->engine_class, EngineClass::Spark);
    EXPECT_EQ(word(piece, EntityField::NativeClass), static_cast<float>(NC::SparkPiece));
    EXPECT_EQ(word(piece, EntityField::MoveType), 10);
    EXPECT_EQ(piece->get_int(EntityField::Think), kNativeFunctionValue);
    // The piece lives for 2.5 seconds from the level time of 3, and its own think then frees it.
    EXPECT_FLOAT_EQ(word(piece, EntityField::NextThink), 5.5f);
    EXPECT_NEAR(Math_Length(piece->get_vector(EntityField::Velocity)), 1, 1e-4f);
    // Only a range is checked: the next spark comes 1 to 2 seconds after this one.
    EXPECT_GE(word(spark, EntityField::NextThink), 4);
    EXPECT_LE(word(spark, EntityField::NextThink), 5);
    run(piece, EDICT_NUM(0));
    EXPECT_TRUE(piece->free);

    // A thrown sound object flies along its angles and, when it thinks or touches, plays and goes.
    static int played = -1;
    pf_hooks.play_sound_at = [](int, int, int index, const Vec3&, float, float) { played = index; };
    edict* thrown = NAT_ThrowSoundObject({0, -300, 40}, {0, 90, 0}, 12, 255);
    // A yaw of 90 points along y, so the whole speed of 500 shows up in that component.
    EXPECT_NEAR(thrown->get_vector(EntityField::Velocity).y, 500, 0.01f);
    EXPECT_EQ(word(thrown, EntityField::MoveType), 5);
    run(thrown, EDICT_NUM(0));
    EXPECT_EQ(played, 12);
    EXPECT_TRUE(thrown->free);
    // The hooks are global and would otherwise stay set for later tests.
    pf_hooks = {};

    edict* bobber = native(NC::Bobber);
    bobber->set_vector(EntityField::MoveDirection, {0, 0, 33});
    EXPECT_EQ(PhysPrinted([&] { run(bobber, EDICT_NUM(0)); }), "zis :33.000000\n");
    EXPECT_EQ(bobber->get_vector(EntityField::Origin).z, 33);
    EXPECT_EQ(word(bobber, EntityField::NextThink), 3.05f);
}

TEST_F(Native, VehiclesCarryTheirDriverWhileTheirBoxStaysClear) {
    edict* car = env.spawn({0, -300, 40}, {-16, -16, -16}, {16, 16, 16}, 0, SolidType::Trigger);
    car->set_float(EntityField::NativeClass, static_cast<float>(NC::Vehicle));
    car->set_float(EntityField::Frags, 10);  // its speed
    edict* driver = toucher();
    driver->set_vector(EntityField::ViewAngles, {30, 90, 0});  // pitch does not matter
    run(car, driver);
    // The step follows the view direction, and a pitch of 30 shortens its horizontal part: 10 *
    // cos 30 is about 8.66, so y goes from -300 to about -291.34. The driver is moved by the same
    // amount.
    EXPECT_NEAR(car->get_vector(EntityField::Origin).y, -300 + 10 * std::cos(30 * 3.14159265f / 180), 0.01f);
    // A move that ends clear is remembered in OldOrigin, which is the spot the car falls back to
    // when it is blocked.
    EXPECT_EQ(car->get_vector(EntityField::OldOrigin), car->get_vector(EntityField::Origin));
    EXPECT_NEAR(driver->get_vector(EntityField::Origin).y, -300 + 10 * std::cos(30 * 3.14159265f / 180),
                0.01f);

    // Driven into the wall it stays where its box last was clear.
    car->set_vector(EntityField::Origin, {0, -500, 40});
    // The origin was written directly, so the entity is linked again to bring its bounds in line.
    // At y -500 the box reaches to -516, inside the wall.
    SV_LinkEntity(car, false);
    run(car, driver);
    EXPECT_EQ(car->get_vector(EntityField::Origin), car->get_vector(EntityField::OldOrigin));
}

TEST_F(Native, BoxSightAndTurningHelpers) {
    edict* open = env.spawn({0, -300, 40}, {-16, -16, -16}, {16, 16, 16}, 0, SolidType::Not);
    EXPECT_EQ(NAT_BoxIsClear(open, {}), 1);
    // The second argument shifts the tested box without moving the entity: its centre is checked
    // at y -600.
    EXPECT_EQ(NAT_BoxIsClear(open, {0, -300, 0}), 0);  // the shifted corners reach into the wall
    // The centre is above the floor, but the bottom lies at 10 - 16 = -6, so testing the centre
    // alone would miss it.
    edict* buried = env.spawn({0, -300, 10}, {-16, -16, -16}, {16, 16, 16}, 0, SolidType::Not);
    EXPECT_EQ(NAT_BoxIsClear(buried, {}), 0);

    env.door({0, 0, 0});
    edict* eye = env.spawn({0, -200, 40}, {}, {}, 0, SolidType::Not);
    eye->set_vector(EntityField::ViewOffset, {0, 0, 22});
    // This target shares the eye's y of -200, so the line of sight passes beside the door; the one
    // at y 200 lies straight behind it.
    edict* seen = env.spawn({200, -200, 40}, {}, {}, 0, SolidType::Not);
    edict* hidden = env.spawn({0, 200, 40}, {}, {}, 0, SolidType::Not);
    EXPECT_EQ(NAT_CanSeeFromEye(eye, seen), 1);
    EXPECT_EQ(NAT_CanSeeFromEye(eye, hidden), 0);  // the door stands between

    struct Turn {
        float ideal, speed, current, result;
    };
    // The turn takes the shorter way and stops at the ideal. From 10 to 350 it goes back, 10 - 5 =
    // 5. At speed 100 it lands on 90 without overshooting. For 190 from 0 the way back is 170
    // against 190 forward, so one degree back gives 359. Results stay within the circle: -10 comes
    // out as 350.
    const Turn turns[] = {
        {350, 5, 10, 5}, {10, 5, 350, 355}, {90, 100, 0, 90}, {-90, 10, 0, 350}, {190, 1, 0, 359}};
    for (const Turn& t : turns)
        EXPECT_FLOAT_EQ(NAT_TurnToward(t.ideal, t.speed, t.current), t.result) << t.ideal;
}

}  // namespace
