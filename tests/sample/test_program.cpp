// The sample game's "progs.dat": it loads as the engine expects it, names what the engine calls,
// precaches only files that the pack holds, and plays: a player on the real start map walks into
// the med kit, the door, the lift, the ash crawler and the exit, dies and comes back.
#include "server/host_env.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "core/cmd.h"
#include "game/maps_parts.h"
#include "server/pr_builtins.h"
#include "server/sv_phys.h"
#include "server/vm/interpreter.h"
#include "server/world.h"
#include "support/process.h"

#include <cstring>
#include <set>

namespace {

const std::string kSample = BRIMVALE_SAMPLE_DIR;

bool SampleBuilt() {
    return std::filesystem::exists(kSample + "/ov1/pak0.pak");
}

// What the console printed while `f` ran; an error that `f` throws fails the test with it.
std::string Printed(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (const std::exception& error) {
        const std::string printed = testing::internal::GetCapturedStdout();
        ADD_FAILURE() << error.what() << "\n" << printed;
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

TEST(SampleProgram, LoadsWithTheStandardCrcAndNamesWhatTheEngineCalls) {
    if (!SampleBuilt()) GTEST_SKIP() << "the sample game has not been built";
    TestCore_Start({}, kSample.c_str());
    sys_dedicated = true;
    int size = 0;
    const std::string printed =
        Printed([&] { size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard); });
    sys_dedicated = false;
    ASSERT_GT(size, 0);
    EXPECT_NE(printed.find(" *Loaded progs.dat"), std::string::npos) << printed;
    ED_SetLayout(size, pr_progs.entityfields);

    // Every function global that the engine runs holds the function of that job.
    const struct {
        GlobalWord word;
        const char* function;
    } called[] = {
        {GlobalWord::StartFrame, "frame_start"},
        {GlobalWord::PlayerPreThink, "player_pre_think"},
        {GlobalWord::PlayerPostThink, "player_post_think"},
        {GlobalWord::ClientKill, "suicide"},
        {GlobalWord::ClientConnect, "client_connect"},
        {GlobalWord::PutClientInServer, "put_in_server"},
        {GlobalWord::ClientDisconnect, "client_disconnect"},
        {GlobalWord::SetNewParms, "new_parms"},
        {GlobalWord::SetChangeParms, "change_parms"},
    };
    for (const auto& c : called) {
        const int index = PR_GlobalInt(c.word);
        ASSERT_GT(index, 0) << c.function;
        ASSERT_LT(index, pr_progs.numfunctions);
        EXPECT_STREQ(PR_GetString(pr_progs.functions[index].s_name), c.function);
    }
    // Each class of the maps spawns through a function, and the maps' keys are fields.
    for (const char* name : {"worldspawn", "info_player_start", "info_intermission", "light", "door_slide",
                             "lift_platform", "exit_gate", "critter_ashcrawler", "pickup_medkit", "decor"})
        EXPECT_NE(ED_FunctionByName(name), nullptr) << name;
    for (const char* key : {"travel", "speed", "wait", "map", "light_lev", "netname", "weaponmodel"})
        EXPECT_NE(ED_FieldByName(key), nullptr) << key;
}

TEST(SampleProgram, PrecachesOnlyFilesOfThePack) {
    if (!SampleBuilt()) GTEST_SKIP() << "the sample game has not been built";
    TestCore_Start({}, kSample.c_str());
    const int size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard);
    ASSERT_GT(size, 0);
    // The texts of the program that name models and sounds.
    int named = 0;
    for (int at = 0; at < pr_progs.strings_size;
         at += static_cast<int>(std::strlen(pr_progs.strings + at)) + 1) {
        const std::string text = pr_progs.strings + at;
        const bool model = text.size() > 4 && text.compare(text.size() - 4, 4, ".mdl") == 0;
        const bool sound = text.size() > 4 && text.compare(text.size() - 4, 4, ".wav") == 0;
        if (!model && !sound) continue;
        ++named;
        const std::string path = sound ? "sound/" + text : text;
        FileHandle stream;
        EXPECT_GT(Com_OpenStream(path.c_str(), stream), 0) << path;
    }
    EXPECT_GT(named, 20);
}

// The start map spawned in this process with one spawned player, run frame by frame.
class SampleLevel : public testing::Test {
protected:
    void SetUp() override {
        if (!SampleBuilt()) GTEST_SKIP() << "the sample game has not been built";
        TestCore_Start({}, kSample.c_str());
        Host_RegisterCommands();
        Host_RegisterVariables();
        Cvar_RegisterVariable(&hostname);  // the network's, which starts no network here
        PR_InitVM();
        PR_RegisterServerBuiltins();
        Mod_Setup();
        R_MakeNoTexture();
        SV_Setup();
        Host_InstallServerHooks();
        pr_progs.builtins = &PR_BuiltinTable;
        sys_dedicated = true;  // no local client to reconnect when the level changes
        SV_AllocateClients(1, kMinClientSlots);
        Quiet([] { SpawnServer("start"); });
        ASSERT_TRUE(sv.active);
        // The level runs a moment while the player signs on: items settle, monsters wake.
        Play(0.5);

        svclient& client = svs.clients[0];
        client.active = 1;
        Com_StrCopyTo(client.name, "tester");
        SZ_Attach(client.message, client.msgbuf, kMaxClientMessage);
        client.message.allowoverflow = 1;
        PR_ExecuteProgram(PR_GlobalInt(GlobalWord::SetNewParms));
        for (int i = 0; i < kNumSpawnParms; ++i)
            client.spawn_parms[i] = pr_globals[static_cast<int>(GlobalWord::SpawnParm1) + i].f;
        Enter();
    }
    // The client's sign-on into the running level: its player is connected and put in.
    void Enter() {
        svclient& client = svs.clients[0];
        client.spawned = 0;
        host_client = &client;
        Quiet([] { Cmd_RunLine("spawn", CmdSource::Client); });
        client.spawned = 1;
        host_client = nullptr;
        player = client.player;
    }
    void TearDown() override { sys_dedicated = false; }

    static void Quiet(const std::function<void()>& f) { Printed(f); }

    // Runs the level's physics for `seconds` in frames of a twentieth.
    void Play(double seconds) {
        host_frameseconds = 0.05;
        Quiet([&] {
            for (int frame = 0; frame < static_cast<int>(seconds * 20 + 0.5); ++frame) SV_Physics();
        });
    }
    // Runs frames until `done` holds, for at most `seconds`; whether it came to hold.
    bool PlayUntil(const std::function<bool()>& done, double seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 20 + 0.5); ++frame) {
            if (done()) return true;
            Play(0.05);
        }
        return done();
    }
    // Puts an entity down at `origin`, at rest and falling onto whatever is below.
    void Place(edict* ent, const Vec3& origin) {
        ent->set_vector(EntityField::Origin, origin);
        ent->set_vector(EntityField::Velocity, {0, 0, 0});
        if (ent->has_flag(EntityFlag::OnGround))
            ent->set_float(EntityField::Flags,
                           ent->get_float(EntityField::Flags) - static_cast<float>(EntityFlag::OnGround));
        ent->set_int(EntityField::GroundEntity, 0);
        SV_LinkEntity(ent, true);
    }
    static edict* Find(const char* classname) {
        for (int i = 1; i < sv.num_edicts; ++i) {
            edict* ent = EDICT_NUM(i);
            if (!ent->free && std::strcmp(PR_GetString(ent->get_int(EntityField::ClassName)), classname) == 0)
                return ent;
        }
        return nullptr;
    }
    static pr_word& Field(edict* ent, const char* name) {
        const progs_def_t* def = ED_FieldByName(name);
        EXPECT_NE(def, nullptr) << name;
        return ent->fields()[def ? def->ofs : 0];
    }
    static float Z(const edict* ent) { return ent->get_vector(EntityField::Origin)[2]; }

    edict* player = nullptr;
};

TEST_F(SampleLevel, ThePlayerEntersAtTheStartArmedAndJumpsOncePerPress) {
    EXPECT_STREQ(PR_GetString(player->get_int(EntityField::ClassName)), "player");
    EXPECT_EQ(player->get_float(EntityField::Health), 100);
    EXPECT_EQ(player->get_float(EntityField::AmmoShells), 50);
    EXPECT_STREQ(PR_GetString(player->get_int(EntityField::WeaponModel)), "progs/v_shotgun.mdl");
    const Vec3 origin = player->get_vector(EntityField::Origin);
    EXPECT_EQ(origin[0], -448);
    EXPECT_EQ(origin[1], 0);
    Play(0.5);
    ASSERT_TRUE(player->has_flag(EntityFlag::OnGround));

    player->set_float(EntityField::JumpButton, 1);
    Play(0.05);
    EXPECT_FALSE(player->has_flag(EntityFlag::OnGround));
    EXPECT_GT(player->get_vector(EntityField::Velocity)[2], 200);
    // Held down, the button does not jump again after landing.
    Play(1.5);
    EXPECT_TRUE(player->has_flag(EntityFlag::OnGround));
    EXPECT_EQ(player->get_vector(EntityField::Velocity)[2], 0);
}

TEST_F(SampleLevel, TheShowPiecesAreLoadedAndMadeStatic) {
    for (const SampleDecoration& piece : kStartDecorations) {
        int index = 0;
        while (index < kMaxModels && sv.model_precache[index] &&
               std::strcmp(sv.model_precache[index], piece.model) != 0)
            ++index;
        ASSERT_LT(index, kMaxModels) << piece.model;
        ASSERT_NE(sv.model_precache[index], nullptr) << piece.model;
        EXPECT_NE(sv.models[index], nullptr) << piece.model;
    }
    // Made static, they leave no entity behind.
    EXPECT_EQ(Find("decor"), nullptr);
}

TEST_F(SampleLevel, InDeepWaterTheJumpButtonSwimsUp) {
    Place(player, {300, 100, -30});
    Play(0.2);
    EXPECT_GE(player->get_float(EntityField::WaterLevel), 2);
    EXPECT_TRUE(player->has_flag(EntityFlag::InWater));
    player->set_float(EntityField::JumpButton, 1);
    Play(0.05);
    EXPECT_EQ(player->get_vector(EntityField::Velocity)[2], 100);
    EXPECT_EQ(player->get_float(EntityField::Health), 100) << "water does not burn";
}

TEST_F(SampleLevel, TheMedKitHealsAHurtPlayerVanishesAndComesBack) {
    edict* kit = Find("pickup_medkit");
    ASSERT_NE(kit, nullptr);
    const Vec3 spot = kit->get_vector(EntityField::Origin);
    // At full health it stays.
    Place(player, spot + Vec3{0, 0, 25});
    Play(0.1);
    EXPECT_STREQ(PR_GetString(kit->get_int(EntityField::Model)), "progs/health.mdl");

    player->set_float(EntityField::Health, 40);
    Place(player, spot + Vec3{0, 0, 25});
    Play(0.1);
    EXPECT_EQ(player->get_float(EntityField::Health), 65);
    EXPECT_STREQ(PR_GetString(kit->get_int(EntityField::Model)), "");
    Play(1);
    EXPECT_EQ(player->get_float(EntityField::Health), 65) << "a taken kit heals no more";

    Place(player, {-448, 0, 25});
    Play(20);
    EXPECT_STREQ(PR_GetString(kit->get_int(EntityField::Model)), "progs/health.mdl");
    player->set_float(EntityField::Health, 90);
    Place(player, spot + Vec3{0, 0, 25});
    Play(0.1);
    EXPECT_EQ(player->get_float(EntityField::Health), 100) << "healing stops at full health";
}

TEST_F(SampleLevel, TheDoorOpensForANearPlayerWaitsAndClosesAndABlockReopensIt) {
    edict* door = Find("door_slide");
    ASSERT_NE(door, nullptr);
    Place(player, {-40, 0, 25});
    Play(2);
    EXPECT_EQ(Z(door), 104) << "open: risen by its travel";
    // It stays open while the player is near, and closes after its wait once they go.
    Play(4);
    EXPECT_EQ(Z(door), 104);
    Place(player, {-448, 0, 25});
    Play(3.5);
    EXPECT_LT(Z(door), 104);
    Play(2);
    EXPECT_EQ(Z(door), 0);

    // A crawler standing in the doorway is hurt by the closing door, which goes back up.
    edict* crawler = Find("critter_ashcrawler");
    ASSERT_NE(crawler, nullptr);
    crawler->set_float(EntityField::NextThink, 0);  // it stands still
    Place(player, {-40, 0, 25});
    Play(2);
    Place(player, {-448, 0, 25});
    Place(crawler, {16, 0, 25});
    ASSERT_TRUE(PlayUntil([&] { return crawler->get_float(EntityField::Health) < 60; }, 8));
    EXPECT_EQ(Field(door, "state").f, 1) << "opening again";
    const float low = Z(door);
    EXPECT_GT(low, 0);
    Play(0.3);
    EXPECT_GT(Z(door), low);
}

TEST_F(SampleLevel, TheLiftRisesUnderAPlayerAndComesBackDown) {
    edict* lift = Find("lift_platform");
    ASSERT_NE(lift, nullptr);
    // The crawler would come after the player and stand under the lift, which turns back.
    Find("critter_ashcrawler")->set_float(EntityField::NextThink, 0);
    Place(player, {928, 0, 25});
    Play(2);
    EXPECT_EQ(Z(lift), 128);
    EXPECT_GE(Z(player), 128 + 20) << "carried up";
    // Off onto the ledge: after its wait it goes back down.
    Place(player, {1020, 0, 128 + 25});
    Play(4);
    EXPECT_EQ(Z(lift), 0);
}

TEST_F(SampleLevel, TheCrawlerChasesAndBitesAndTheShotgunKillsIt) {
    edict* crawler = Find("critter_ashcrawler");
    ASSERT_NE(crawler, nullptr);
    const Vec3 start = crawler->get_vector(EntityField::Origin);
    player->set_vector(EntityField::ViewAngles, {0, 0, 0});
    player->set_vector(EntityField::Angles, {0, 0, 0});
    // The player over the lava would burn: stand on the far side of the channel.
    Place(player, {760, 160, 25});
    Play(3);
    EXPECT_EQ(crawler->get_int(EntityField::Enemy), EDICT_TO_PROG(player));
    EXPECT_LT(crawler->get_vector(EntityField::Origin)[0], start[0]) << "it walked toward the player";
    EXPECT_LT(player->get_float(EntityField::Health), 100) << "bitten";

    player->set_float(EntityField::Health, 100);
    player->set_float(EntityField::AttackButton, 1);
    Play(2);
    EXPECT_LE(crawler->get_float(EntityField::Health), 0);
    EXPECT_EQ(crawler->get_float(EntityField::Solid), 0);
    EXPECT_EQ(PR_GlobalFloat(GlobalWord::KilledMonsters), 1);
    EXPECT_EQ(PR_GlobalFloat(GlobalWord::TotalMonsters), 1);
    EXPECT_LT(player->get_float(EntityField::AmmoShells), 50);
    EXPECT_EQ(player->get_float(EntityField::AmmoShells), player->get_float(EntityField::CurrentAmmo));
}

TEST_F(SampleLevel, APlayerInLavaBurnsDiesAndRespawnsOnAPress) {
    Place(player, {688, 160, -40});
    Play(1.2);
    const float burnt = player->get_float(EntityField::Health);
    EXPECT_LT(burnt, 100);
    EXPECT_EQ(Field(player, "dead").f, 0);

    player->set_float(EntityField::Health, 1);
    Play(1.2);
    EXPECT_EQ(Field(player, "dead").f, 1);
    EXPECT_EQ(player->get_float(EntityField::TakeDamage), 0);
    // No respawn without a press.
    Play(1);
    EXPECT_EQ(Field(player, "dead").f, 1);
    player->set_float(EntityField::AttackButton, 1);
    Play(0.1);
    EXPECT_EQ(Field(player, "dead").f, 0);
    EXPECT_EQ(player->get_float(EntityField::Health), 100);
    EXPECT_EQ(player->get_vector(EntityField::Origin)[0], -448);
}

TEST_F(SampleLevel, KillDiesAtOnce) {
    host_client = &svs.clients[0];
    served_player = player;
    Quiet([] { Cmd_RunLine("kill", CmdSource::Client); });
    host_client = nullptr;
    served_player = nullptr;
    EXPECT_EQ(player->get_float(EntityField::Health), 0);
    EXPECT_EQ(Field(player, "dead").f, 1);
    EXPECT_EQ(player->get_float(EntityField::Solid), 0);
}

TEST_F(SampleLevel, TheExitsLeadThereAndBackCarryingHealthAndShells) {
    player->set_float(EntityField::Health, 80);
    player->set_float(EntityField::AmmoShells, 12);
    Place(player, {1240, 0, 128 + 25});
    Play(0.1);
    Quiet([] { Cbuf_Run(); });
    ASSERT_STREQ(sv.name, "ashvault");
    ASSERT_TRUE(sv.active);
    Enter();
    EXPECT_EQ(player->get_float(EntityField::Health), 80);
    EXPECT_EQ(player->get_float(EntityField::AmmoShells), 12);

    // Back, nearly dead: the next level starts with half health.
    player->set_float(EntityField::Health, 10);
    Place(player, {192, 222, 25});
    Play(0.1);
    Quiet([] { Cbuf_Run(); });
    ASSERT_STREQ(sv.name, "start");
    Enter();
    EXPECT_EQ(player->get_float(EntityField::Health), 50);
    EXPECT_EQ(player->get_float(EntityField::AmmoShells), 12);
}

// The real program, dedicated, on the sample: the level spawns with the maps' entities, the
// listing commands show them, and the console changes the level.
TEST(SampleServer, DedicatedServerSpawnsTheStartMap) {
    if (!SampleBuilt()) GTEST_SKIP() << "the sample game has not been built";
    ChildProcess server(BRIMVALE_PROGRAM,
                        {"-dedicated", "-nolan", "-basedir", kSample, "+developer", "1", "+map", "start"});
    ASSERT_TRUE(server.wait_for_output("========Korva Initialized=========", 20)) << server.output();
    server.write("edicts\nstatus\n");
    ASSERT_TRUE(server.wait_for_output("players: 0 active", 20)) << server.output();
    const std::string& out = server.output();
    for (const char* classname : {"door_slide", "lift_platform", "exit_gate", "pickup_medkit",
                                  "critter_ashcrawler", "info_player_start", "mover_trigger"})
        EXPECT_NE(out.find(classname), std::string::npos) << classname;
    EXPECT_NE(out.find("map:     start"), std::string::npos);
    // Every entity has its function and every key its field.
    for (const char* complaint : {"Program error", "No spawn function", "is not a field"})
        EXPECT_EQ(out.find(complaint), std::string::npos) << complaint;
    // A level change from the console.
    server.write("changelevel ashvault\nstatus\n");
    ASSERT_TRUE(server.wait_for_output("map:     ashvault", 20)) << server.output();
    server.write("quit\n");
    EXPECT_EQ(server.wait_exit(20), 0) << server.output();
}

}  // namespace
