// Cheats on the served player and on the program's current entity, and the model viewer.
#include "server/host_env.h"

#include "assets/model.h"
#include "server/host_cheats.h"
#include "server/sv_phys.h"

namespace {

// Drives the console cheats through a joined player in client slot 0 and checks the entity fields
// they leave behind, with a separate fixture for each game switch because the same give line has
// other results under another pack. RunAs issues a line on behalf of a client, while Run types it
// at the host, so the cheats that act on the program's current entity need the Self global pointed
// at the player first. Steps within a test build on each other: flags, items and ammunition carry
// over from one command to the next, so reordering them changes the expected values.
class HostCheats : public HostEnv {
protected:
    // Call this before Start, as the ammunition test does, so that the level's program already
    // declares the extra ammunition fields. A test that leaves it out runs with a program lacking
    // them.
    void AddonProgram() {
        Program();
        for (const char* name : {"ammo_shells1", "ammo_nails1", "ammo_lava_nails", "ammo_rockets1",
                                 "ammo_multi_rockets", "ammo_cells1", "ammo_plasma"})
            as.field(name);
    }
    // Looks the entity up again on each call; slot 0 must have been joined first.
    edict* Player() { return svs.clients[0].player; }
    // Takes an offset out of pr_ext, such as pr_ext.ammo_nails1, rather than an EntityField.
    float Extension(int offset) { return Player()->get_extension(offset); }
};

class HostCheatsTavrenic : public HostCheats {
protected:
    void SetUp() override {
        // The switch goes in before the base setup runs, so that setup already sees it.
        args_ = {"-tavrenic"};
        HostCheats::SetUp();
    }
};

class HostCheatsSkarn : public HostCheats {
protected:
    void SetUp() override {
        args_ = {"-skarn"};
        HostCheats::SetUp();
    }
};

TEST_F(HostCheats, PlayerCheatsToggleAndGoToTheServerWhenTypedHere) {
    Start(1);
    Join(0, "alice");
    RunAs(0, "god");
    RunAs(0, "notarget");
    // The two cheats own separate bits, 64 for god and 128 for notarget. The second god therefore
    // clears only 64 and leaves 128.
    EXPECT_EQ(Player()->get_float(EntityField::Flags), 64 + 128);
    RunAs(0, "god");
    EXPECT_EQ(Player()->get_float(EntityField::Flags), 128);
    RunAs(0, "noclip");
    EXPECT_EQ(SV_MoveTypeOf(Player()), MoveType::NoClip);
    EXPECT_TRUE(noclip_anglehack);
    RunAs(0, "noclip");
    EXPECT_EQ(SV_MoveTypeOf(Player()), MoveType::Walk);
    EXPECT_FALSE(noclip_anglehack);
    RunAs(0, "fly");
    EXPECT_EQ(SV_MoveTypeOf(Player()), MoveType::Fly);
    EXPECT_EQ(Output(), "godmode ON\nnotarget ON\ngodmode OFF\nnoclip ON\nnoclip OFF\nflymode ON\n");

    // Typed here the line is only forwarded; in deathmatch a client gets nothing.
    Run("god");
    PR_GlobalFloat(GlobalWord::Deathmatch) = 1;
    RunAs(0, "god");
    RunAs(0, "give h 5");
    EXPECT_EQ(Player()->get_float(EntityField::Flags), 128);
    EXPECT_EQ(Player()->get_float(EntityField::Health), 100);
}

TEST_F(HostCheats, GiveWithoutAPack) {
    Start(1);
    Join(0, "alice");
    const struct {
        const char* line;
        EntityField word;
        float value;
    } cases[] = {
        {"give 2", EntityField::Items, 1},
        {"give 6a", EntityField::Items, 1 + 16},
        {"give 9", EntityField::Items, 1 + 16 + 128},
        {"give 0", EntityField::Items, 1 + 16 + 128},
        {"give s 20", EntityField::AmmoShells, 20},
        {"give n 30", EntityField::AmmoNails, 30},
        {"give l 31", EntityField::AmmoNails, 30},
        {"give r 40", EntityField::AmmoRockets, 40},
        {"give c 50", EntityField::AmmoCells, 50},
        {"give h 70", EntityField::Health, 70},
        {"give x 99", EntityField::Health, 70},
    };
    // The rows share one player, so items add up: 2 gives bit 1, 6a gives 16 and 9 gives 128.
    // Without a pack the "a" suffix has no effect, and 0, l and x leave the earlier values
    // standing, as with nails still at 30 after "give l 31".
    for (const auto& c : cases) {
        RunAs(0, c.line);
        EXPECT_EQ(Player()->get_float(c.word), c.value) << c.line;
    }
}

TEST_F(HostCheatsTavrenic, GiveTheSecondPacksWeapons) {
    Start(1);
    Join(0, "alice");
    // With this pack the suffix selects another weapon: 6a sets 0x10000 without the 16 that plain
    // 6 adds. Here 0 gives the 128 that 9 gives elsewhere, and 9 adds 0x800000, making 0x810000
    // with the earlier bit.
    RunAs(0, "give 6a");
    EXPECT_EQ(Player()->get_float(EntityField::Items), 0x10000);
    RunAs(0, "give 6");
    RunAs(0, "give 0");
    EXPECT_EQ(Player()->get_float(EntityField::Items), 0x10000 + 16 + 128);
    RunAs(0, "give 9");
    EXPECT_EQ(Player()->get_float(EntityField::Items), 0x810000 + 16 + 128);
}

TEST_F(HostCheatsSkarn, GiveTheFirstPacksAmmunitionByWeapon) {
    AddonProgram();
    Start(1);
    // The held weapon decides whether nails also reach the live count. With 128 held, "give n 50"
    // fills only the stored field and AmmoNails stays 0, while "give l 60" sets both.
    Join(0, "alice").player->set_float(EntityField::Weapon, 128);
    RunAs(0, "give n 50");
    EXPECT_EQ(Extension(pr_ext.ammo_nails1), 50);
    EXPECT_EQ(Player()->get_float(EntityField::AmmoNails), 0);
    RunAs(0, "give l 60");
    EXPECT_EQ(Extension(pr_ext.ammo_lava_nails), 60);
    EXPECT_EQ(Player()->get_float(EntityField::AmmoNails), 60);
    RunAs(0, "give s 7");
    EXPECT_EQ(Extension(pr_ext.ammo_shells1), 7);
    EXPECT_EQ(Player()->get_float(EntityField::AmmoShells), 7);

    // With weapon 8 held, plasma and cells keep separate stored counts, 9 and 11, and the live
    // AmmoCells ends up with the cells' 11.
    Player()->set_float(EntityField::Weapon, 8);
    RunAs(0, "give p 9");
    RunAs(0, "give c 11");
    EXPECT_EQ(Extension(pr_ext.ammo_plasma), 9);
    EXPECT_EQ(Extension(pr_ext.ammo_cells1), 11);
    EXPECT_EQ(Player()->get_float(EntityField::AmmoCells), 11);
}

TEST_F(HostCheatsSkarn, GiveSkipsAddonFieldsTheProgramLacks) {
    Start(1);
    Join(0, "alice");
    // No addon fields are declared here, so rockets reach only the ordinary count, and the
    // multi-rocket line must leave that 12 untouched.
    RunAs(0, "give r 12");
    RunAs(0, "give m 13");
    EXPECT_EQ(Player()->get_float(EntityField::AmmoRockets), 12);
}

TEST_F(HostCheats, EntityCheatsActOnTheCurrentEntity) {
    Start(1);
    edict* ent = Join(0, "alice").player;
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ent);
    Run("cheatme");
    EXPECT_EQ(ent->get_float(EntityField::Health), 101);
    Run("cheat_jump");
    EXPECT_EQ(ent->get_vector(EntityField::Velocity).z, 500);

    ent->set_vector(EntityField::Origin, {1, 2, 3});
    // With no destination set, the first telecheat records the player's origin in the cvars
    // instead of moving anyone.
    Run("telecheat");
    EXPECT_STREQ(Cvar_TextOf("telecheat_x"), "1.000000");
    EXPECT_STREQ(Cvar_TextOf("telecheat_z"), "3.000000");
    Run("teleclear");
    // After teleclear a non-zero z alone makes a destination, so the next telecheat moves the
    // player to (0, 0, 64); the zero x and y show that the recorded 1 and 2 were cleared.
    Cvar_Set("telecheat_z", "64");
    Run("telecheat");
    EXPECT_EQ(ent->get_vector(EntityField::Origin), Vec3(0, 0, 64));
    EXPECT_EQ(Output(),
              "Cheater! alice\nCheater! alice\n[alice] Drop teleport landing!\n"
              "[alice] Teleported! 0.000000 0.000000 64.000000\n");

    // The player's name picks the outcome: this one sets health to -300 and the next sets it to 1,
    // where other names just gain a point, as 100 became 101 above.
    ent->set_int(EntityField::NetName, PR_SetString("GameSpy"));
    Run("cheatme");
    EXPECT_EQ(ent->get_float(EntityField::Health), -300);
    ent->set_int(EntityField::NetName, PR_SetString("Wendlecot"));
    Run("cheatme");
    EXPECT_EQ(ent->get_float(EntityField::Health), 1);
    PR_GlobalFloat(GlobalWord::Deathmatch) = 1;
    Run("cheatme");
    EXPECT_EQ(ent->get_float(EntityField::Health), 1);
}

// The quarter turn wraps past a whole turn, turns view and body alike and fixes the client's
// angles; it acts in deathmatch too, and a "self" that names no entity is left alone.
TEST_F(HostCheats, QuarterTurnOfTheCurrentEntity) {
    Start(1);
    edict* ent = Join(0, "alice").player;
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ent);
    PR_GlobalFloat(GlobalWord::Deathmatch) = 1;
    ent->set_vector(EntityField::ViewAngles, {10, 300, 0});
    ent->set_vector(EntityField::Angles, {0, 5, 0});
    Host_Rotate90Cmd();
    // 300 + 90 = 390 wraps to 30, and the pitch of 10 is kept. The body takes the view's new yaw,
    // 30, rather than turning from its own 5 to 95.
    EXPECT_EQ(ent->get_vector(EntityField::ViewAngles), Vec3(10, 30, 0));
    EXPECT_EQ(ent->get_vector(EntityField::Angles), Vec3(0, 30, 0));
    EXPECT_EQ(ent->get_float(EntityField::FixAngle), 1);
    Host_Rotate90Cmd();
    EXPECT_EQ(ent->get_vector(EntityField::ViewAngles).y, 120);

    // One past a valid entity reference falls between entities, so the yaw stays at 120 instead of
    // reaching 210.
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ent) + 1;
    Host_Rotate90Cmd();
    EXPECT_EQ(ent->get_vector(EntityField::ViewAngles).y, 120);
}

TEST_F(HostCheats, ViewerStepsThroughTheFramesOfTheViewthing) {
    Run("viewnext");
    EXPECT_EQ(Output(), "No viewthing on map\n");
    Start(1);
    edict* thing = ED_Alloc();
    thing->set_int(EntityField::ClassName, PR_SetString("viewthing"));
    thing->set_float(EntityField::ModelIndex, 3);
    // Static because sv.models keeps its address after the test body returns. Index 3 must match
    // the entity's ModelIndex, which is how the viewer reaches the frame count.
    static modelslot_t model{};
    model.frame_count = 6;
    model.needs_load = 1;
    sv.models[3] = &model;

    // Six frames are numbered 0 to 5, so 999 is held to 5 and viewnext stays there without
    // wrapping. From frame 1 the first viewprev reaches 0 and the second remains at 0.
    Run("viewframe 999");
    EXPECT_EQ(thing->get_float(EntityField::Frame), 5);
    Run("viewnext");
    EXPECT_EQ(thing->get_float(EntityField::Frame), 5);
    Run("viewframe 1");
    Run("viewprev");
    Run("viewprev");
    EXPECT_EQ(thing->get_float(EntityField::Frame), 0);
    Run("viewmodel progs/none.mdl");
    EXPECT_NE(Output().find("Can't load progs/none.mdl\n"), std::string::npos);
}

}  // namespace
