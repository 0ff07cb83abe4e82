// Starting a level, client slots and the sign-on messages.
#include "host_env.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "os/error.h"
#include "server/pr_builtins.h"
#include "writers/map.h"

namespace {

// Fixture that starts real levels from files it writes itself. Game assembles a program and builds
// a small map, and Host then sets up models, client slots, builtins and server hooks. Tests call
// SpawnServer after that and read the results from sv, svs and the message buffers.
class SpawnTest : public HostEnv {
protected:
    // A program whose world precaches the player model, and one map written at `path`.
    void Game(const std::string& path) {
        Program();
        as.builtin("precache_model", 20, {1});
        ProgsFunction& f = as.function("worldspawn");
        f.call(as.function_value("precache_model"), {{as.constant_string("progs/player.mdl")}});
        f.ret();
        as.end_function();
        ProgsFunction& parms = as.function("NewParms");
        // NewParms stores 5 and ChangeParms stores 9 in the same global, so a client's first spawn
        // parameter shows which of the two ran last.
        parms.op(OP_STORE_F, as.constant(5), as.global_word("spawn_parm1"));
        parms.ret();
        as.end_function();
        // The engine finds this function through the global's value, so the global must hold the
        // function's index.
        as.set_int(as.global_word("new_parms"), as.function_index("NewParms"));
        ProgsFunction& change = as.function("ChangeParms");
        change.op(OP_STORE_F, as.constant(9), as.global_word("spawn_parm1"));
        change.ret();
        as.end_function();
        as.set_int(as.global_word("change_parms"), as.function_index("ChangeParms"));
        // One empty function serves for the three per-frame hooks, which gives each of them a
        // function that can be called.
        as.function("Nothing").ret();
        as.end_function();
        for (const char* hook : {"frame_start", "player_pre_think", "player_post_think"})
            as.set_int(as.global_word(hook), as.function_index("Nothing"));
        write("progs.dat", as.finish());

        MapSource source;
        // The %s in the title would be altered if the text were ever used as a format string. The
        // sounds value of 3 returns later as the track number.
        source.entities.push_back({{{"classname", "worldspawn"}, {"message", "The %s hall"}, {"sounds", "3"}},
                                   {{{-256, -256, 0}, {256, 256, 128}, MapContents::Empty, "wall"}}});
        // This brush entity gives the map its submodel *1, and as a decoration it also puts a
        // static message ahead of the baselines.
        source.entities.push_back(
            {{{"classname", "func_wall"}}, {{{-32, -32, 0}, {32, 32, 32}, MapContents::Solid, "wall"}}});
        // 16 by 16 texels need 256 bytes, all of one palette index.
        source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
        MapPalette palette{};
        const Bytes map = Map_Build(source, palette).bsp;
        write(path, map);
        // Any model the loader accepts serves as the player's; the map is at hand.
        write("progs/player.mdl", map);
    }
    void Host(int clients) {
        Mod_SetupOnce();
        SV_Setup();
        // The second argument is the larger of the requested count and kMinClientSlots, so Host(1)
        // and Host(2) still get the minimum.
        SV_AllocateClients(clients, clients < kMinClientSlots ? kMinClientSlots : clients);
        PR_RegisterServerBuiltins();
        Host_InstallServerHooks();
    }
    static void Mod_SetupOnce() {
        Mod_Setup();
        R_MakeNoTexture();
    }
};

TEST_F(SpawnTest, SkillIsSettledEvenWithoutAMap) {
    Host(1);
    // Without turbo the skill is held between 0 and 3, so 5 gives 3 and -1 gives 0, and 2.5 is
    // rounded up to 3. With turbo on, 5 is kept.
    const struct { float skill, turbo, expected; } cases[] = {{5, 0, 3}, {5, 1, 5}, {-1, 0, 0}, {2.5f, 0, 3}};
    for (const auto& c : cases) {
        Cvar_SetNumber("skill", c.skill);
        Cvar_SetNumber("mod_turbo", c.turbo);
        // Reading the output here discards earlier text, so the search below sees what this spawn
        // printed.
        Output();
        SpawnServer("nowhere");
        EXPECT_EQ(skill.value, c.expected) << c.skill << " " << c.turbo;
        EXPECT_NE(Output().find("Couldn't spawn server nowhere.bsp\n"), std::string::npos);
        EXPECT_FALSE(sv.active);
    }
    // A name whose longest file name would be cut is refused whole.
    const std::string longname(60, 'a');
    Output();
    SpawnServer(longname.c_str());
    // The name is printed without .bsp here, unlike the message for a map that was merely not
    // found.
    EXPECT_NE(Output().find("Couldn't spawn server " + longname + "\n"), std::string::npos);
}

TEST_F(SpawnTest, MapFoundInTheLastPlaceStartsTheLevelAndSignsClientsOn) {
    // SpawnServer is given just the name hall, so the file is found only if the search gets as far
    // as maps/hl.
    Game("maps/hl/hall.bsp");
    Host(2);
    Cvar_SetNumber("coop", 1);
    sv.active = 0;
    SpawnServer("hall");
    ASSERT_TRUE(sv.active);
    // Slot 1 is the map and its submodels follow, so the model that worldspawn precaches while the
    // entities load comes after them, in slot 3.
    EXPECT_STREQ(sv.model_precache[1], "maps/hl/hall.bsp");
    EXPECT_STREQ(sv.model_precache[2], "*1");
    EXPECT_STREQ(sv.model_precache[3], "progs/player.mdl");
    EXPECT_EQ(sv.time > 1.0, true);
    EXPECT_EQ(EDICT_NUM(0)->get_vector(EntityField::Angles), Vec3{});

    // Every player's baseline has its own colour map and the player model.
    net_message = sv.signon;
    MSG_StartReading();
    // Edict 0 is the world and edicts 1 and 2 are the two player slots. Baselines come in edict
    // order.
    for (int e = 0; e <= 2; ++e) {
        int code = MSG_GetByte();
        while (code == Svc::SpawnStatic || code == Svc::SpawnStaticAlpha) {  // decorations first
            // A static has to be read to its exact length, or the next byte taken for a message
            // code would be a piece of data.
            for (int i = 0; i < 4; ++i) MSG_GetByte();
            for (int i = 0; i < 3; ++i) {
                MSG_GetCoord();
                MSG_GetAngle();
            }
            if (code == Svc::SpawnStaticAlpha) MSG_GetByte();
            code = MSG_GetByte();
        }
        ASSERT_EQ(code, Svc::SpawnBaseline);
        EXPECT_EQ(MSG_GetShort(), e);
        // Players get index 3, the player model, and the world gets index 1, the map.
        EXPECT_EQ(MSG_GetByte(), e ? 3 : 1);  // model
        MSG_GetByte();
        EXPECT_EQ(MSG_GetByte(), e);  // colour map
        MSG_GetByte();
        for (int i = 0; i < 3; ++i) {
            MSG_GetCoord();
            MSG_GetAngle();
        }
    }

    // A client accepted now gets the server information, its title unchanged.
    svs.clients[1].netconnection = nullptr;
    // Slots count from 0 but player edicts from 1, so slot 1 is edict 2, the number that SetView
    // carries below.
    SV_AcceptClient(1);
    const svclient& client = svs.clients[1];
    EXPECT_TRUE(client.active);
    EXPECT_TRUE(client.sendsignon);
    EXPECT_STREQ(client.name, "unconnected");
    // A fresh client's parameters come from NewParms.
    EXPECT_EQ(client.spawn_parms[0], 5);
    net_message = client.message;
    MSG_StartReading();
    ASSERT_EQ(MSG_GetByte(), Svc::Print);
    EXPECT_NE(std::string(MSG_GetString()).find("Brimvale Server  - Standar 1.09"), std::string::npos);
    ASSERT_EQ(MSG_GetByte(), Svc::ServerInfo);
    EXPECT_EQ(MSG_GetLong(), kProtocolStandard);
    EXPECT_EQ(MSG_GetByte(), 2);
    EXPECT_EQ(MSG_GetByte(), 0);  // coop is no deathmatch
    EXPECT_STREQ(MSG_GetString(), "The %s hall");
    EXPECT_STREQ(MSG_GetString(), "maps/hl/hall.bsp");
    EXPECT_STREQ(MSG_GetString(), "*1");
    EXPECT_STREQ(MSG_GetString(), "progs/player.mdl");
    // An empty string ends the model list. The next one ends the sound list at once, since this
    // level precached no sounds.
    EXPECT_STREQ(MSG_GetString(), "");
    EXPECT_STREQ(MSG_GetString(), "");
    EXPECT_EQ(MSG_GetByte(), Svc::CdTrack);
    EXPECT_EQ(MSG_GetByte(), 3);
    EXPECT_EQ(MSG_GetByte(), 3);
    EXPECT_EQ(MSG_GetByte(), Svc::SetView);
    EXPECT_EQ(MSG_GetShort(), 2);
    EXPECT_EQ(MSG_GetByte(), Svc::SignonNum);
    EXPECT_EQ(MSG_GetByte(), 1);
    // The read position equals the message size, so nothing follows the sign-on number.
    EXPECT_EQ(msg_readcount, client.message.cursize);
}

TEST_F(SpawnTest, ModelIndexOfAnUnknownNameIsFatal) {
    Host(1);
    sv.model_precache[0] = "";
    sv.model_precache[1] = "maps/a.bsp";
    // Slot 0 is the empty name and means no model; a null name gives the same index.
    EXPECT_EQ(SV_ModelIndex(""), 0);
    EXPECT_EQ(SV_ModelIndex(nullptr), 0);
    EXPECT_EQ(SV_ModelIndex("maps/a.bsp"), 1);
    EXPECT_THROW(SV_ModelIndex("progs/b.mdl"), FatalError);
}

TEST_F(SpawnTest, LevelChangeKeepsTheChangedSpawnParameters) {
    Game("maps/hall.bsp");
    Host(1);
    NET_Init();
    SpawnServer("hall");
    ASSERT_TRUE(sv.active);
    SV_AcceptClient(0);
    svclient& client = svs.clients[0];
    EXPECT_EQ(client.spawn_parms[0], 5);
    // Marked as spawned so that the check after the level change proves the flag was cleared.
    client.spawned = 1;
    // Without this the first byte checked at the end could still belong to the first level's
    // server information.
    SZ_Empty(client.message);

    SV_StoreChangeParms();
    EXPECT_EQ(client.spawn_parms[0], 9);
    SpawnServer(sv.name);  // the name lives in the record that the spawn wipes
    ASSERT_TRUE(sv.active);
    EXPECT_STREQ(sv.name, "hall");
    EXPECT_TRUE(client.active);
    EXPECT_FALSE(client.spawned);
    // The client keeps 9. Running NewParms again for a client carried over would have put 5 back.
    EXPECT_EQ(client.spawn_parms[0], 9);
    EXPECT_EQ(client.message.data[0], Svc::Print);
}

}  // namespace
