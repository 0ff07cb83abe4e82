// Save games: the comment and path, the refusals, the file written, a save loaded back into a
// freshly spawned level, and damaged saves refused before the running game ends.
#include "server/host_env.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "core/files.h"
#include "server/host_lists.h"
#include "server/host_save.h"
#include "server/world.h"
#include "support/full_disk.h"
#include "writers/map.h"

#include <cstdio>

namespace {

// Runs the save, load, map and restart commands and compares files, messages and the state of the
// level. Tests of the text and the refusals use the bare server from Start; those that load a good
// save need PrepareLevel, which writes a small map and a matching program, because loading spawns
// the level from its files before putting the saved values over it. For that reason they change
// the live state between saving and loading, so that a restored value can only have come from the
// file. The two slot numbers here tie the builtins the program declares to the functions
// registered for them.
constexpr int kLinkSelfSlot = 438;  // a test builtin: links the current entity into the world
constexpr int kPrecacheSlot = 437;  // a test builtin: lists the player model (never loaded)

// Keeps preparing the level apart from spawning it, so that a test can leave the spawning to the
// "map" command.
class HostSave : public HostEnv {
protected:
    // Builds a program whose spawn functions leave visible traces: info_thing links itself into
    // the world, and RestoreGame counts its calls.
    void SaveProgram() {
        Program();
        // Declared with the extra true, unlike restored_; this is the global that the tests expect
        // to find in a save and get back from it.
        score_ = as.global("score", kTypeFloat, true);
        restored_ = as.global("restored");
        // The slot numbers must agree with the rows registered in PrepareLevel.
        as.builtin("link_self", kLinkSelfSlot);
        as.builtin("precache_player", kPrecacheSlot);
        // The world's spawn function runs the precache builtin, so the model is listed again
        // whenever the level is spawned.
        ProgsFunction& world = as.function("worldspawn");
        world.call(as.function_value("precache_player"));
        world.ret();
        as.end_function();
        ProgsFunction& thing = as.function("info_thing");
        thing.call(as.function_value("link_self"));
        thing.ret();
        as.end_function();
        // The function has to be called RestoreGame for a load to reach it. It adds 1 to
        // restored_.
        ProgsFunction& restore = as.function("RestoreGame");
        restore.op(OP_ADD_F, restored_, as.constant(1), restored_);
        restore.ret();
        as.end_function();
    }

    // The files and start-up of a real level on a small map, with one client slot.
    void PrepareLevel() {
        // Comes first, because the program must be complete before as.finish() writes it out
        // below.
        SaveProgram();
        Mod_Setup();
        R_MakeNoTexture();
        SV_Setup();
        // Static, so the table is still there after this method returns.
        static const builtin_row rows[] = {
            {kLinkSelfSlot, "link_self",
             [] { SV_LinkEntity(PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Self)), false); }},
            {kPrecacheSlot, "precache_player", [] {
                 // Looks for the first free entry from 1 upwards and leaves entry 0 alone.
                 int i = 1;
                 while (sv.model_precache[i]) ++i;
                 sv.model_precache[i] = "progs/player.mdl";
             }}};
        PR_RegisterBuiltins(rows);
        // Both hooks reach into the server's state; TearDown puts the defaults back.
        vm_hooks.unlink_entity = SV_UnlinkEntity;
        vm_hooks.level_time = [] { return sv.time; };
        // One empty box, 512 by 512 and 256 high, with two things inside. After the world (0) and
        // the one client (1) they become entities 2 and 3, which the load test relies on.
        MapSource source;
        source.version = kMapVersionK1;
        source.entities.push_back({{{"classname", "worldspawn"}},
                                   {{{-256, -256, 0}, {256, 256, 256}, MapContents::Empty, "wall"}}});
        source.entities.push_back(
            {{{"classname", "info_thing"}, {"origin", "10 20 30"}, {"solid", "1"}}, {}});
        source.entities.push_back({{{"classname", "info_thing"}, {"origin", "40 0 30"}, {"solid", "1"}}, {}});
        // 256 bytes are the 16 by 16 pixels of the one texture.
        source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
        MapPalette palette{};
        // Both files must exist before a server is spawned, since it reads them by these names.
        write("maps/start.bsp", Map_Build(source, palette).bsp);
        write("progs.dat", as.finish());
        SV_AllocateClients(1, kMinClientSlots);
    }
    void SpawnLevel() {
        PrepareLevel();
        SpawnServer("start");
        ASSERT_TRUE(sv.active);
        // Drops the start-up messages, so that tests see their own output alone.
        Output();
    }
    void TearDown() override {
        // Done before the base class takes the rest down, so that no hook of this fixture is left
        // for the next test.
        vm_hooks = vm_server_hooks{};
        HostEnv::TearDown();
    }
    float Global(int word) const { return pr_globals[word].f; }

    // Positions in pr_globals, set by SaveProgram; tests that call Program directly leave them at
    // 0.
    int score_ = 0, restored_ = 0;
};

// The comment is 39 characters long. The title fills it from the start and the 13 characters of
// the kills are laid over it from position 22, leaving 4 at the end. The second title is 39 long,
// so its own "5678" shows there; the shorter ones leave blanks, and blanks become underscores.
TEST_F(HostSave, CommentHoldsTheTitleAndKillsWithoutBlanks) {
    const struct {
        std::string title;
        int killed, total;
        std::string comment;
    } cases[] = {
        {"The Thirty Character Long Name", 5, 60, "The_Thirty_Character_Lkills:__5/_60____"},
        {"012345678901234567890123456789012345678", 12, 100, "0123456789012345678901kills:_12/1005678"},
        {"", 0, 0, std::string(22, '_') + "kills:__0/__0____"},
    };
    for (const auto& c : cases) {
        const std::string comment = Host_SaveComment(c.title.c_str(), c.killed, c.total);
        EXPECT_EQ(comment.size(), 39u) << c.title;
        EXPECT_EQ(comment, c.comment);
    }
}

TEST_F(HostSave, PathGetsTheExtensionOnlyWhenItHasNone) {
    const std::string folder = com_gamedir;
    EXPECT_EQ(Host_SavePath("s1"), folder + "/s1.sav");
    EXPECT_EQ(Host_SavePath("s1.sav"), folder + "/s1.sav");
    // Another extension is kept, not replaced.
    EXPECT_EQ(Host_SavePath("s1.txt"), folder + "/s1.txt");
    EXPECT_EQ(Host_SavePath("slots/s1"), folder + "/slots/s1.sav");
}

TEST_F(HostSave, RefusalsComeInOrder) {
    Run("save s1");
    EXPECT_EQ(Output(), "Not playing a local game.\n");

    Start(2);
    // The dead player is set up from the start, so that each earlier refusal is seen to win over
    // his.
    Join(0, "alice").player->set_float(EntityField::Health, 0);
    Run("save s1");
    EXPECT_EQ(Output(), "Can't save multiplayer games.\n");

    // Turns the running game into a single-player one without a restart, which takes away the
    // multiplayer refusal.
    svs.maxclients = 1;
    Run("save");
    Run("save ../s1");
    Run("save s1");
    EXPECT_EQ(Output(),
              "save <savename> : save a game\nRelative pathnames are not allowed.\n"
              "Can't savegame with a dead player\n");

    // The player is still dead here, so this message shows that intermission is checked before his
    // health.
    static bool intermission = true;
    hostcmd_hooks.intermission = [] { return intermission; };
    Run("save s1");
    EXPECT_EQ(Output(), "Can't save in intermission.\n");
    // A client cannot save at all.
    intermission = false;
    // Now nothing stands in the way but the command coming from a client, and that refusal is
    // silent.
    svs.clients[0].player->set_float(EntityField::Health, 10);
    RunAs(0, "save s1");
    EXPECT_EQ(Output(), "");
    EXPECT_FALSE(std::filesystem::exists(GamePath("s1.sav")));
}

TEST_F(HostSave, WritesTheHeaderStylesAndBlocks) {
    Program();
    as.global("score", kTypeFloat, true);
    Start(1);
    hostcmd_hooks.level_title = [] { return "Base"; };
    // Five for the monsters killed and 60 for the other number asked for, which gives the
    // "kills:__5/_60" below.
    hostcmd_hooks.stat = [](int stat) { return stat == Stat::Monsters ? 5 : 60; };
    Cvar_Set("skill", "2");
    sv.time = 12.5;
    sv.lightstyles[1] = "az";
    svs.clients[0].spawn_parms[0] = 3;
    // The third entity after the world and the client, hence "Num edicts 3".
    edict* thing = ED_Alloc();
    thing->set_int(EntityField::NetName, PR_SetString("say \"hi\" {or} bye"));

    Run("save s1");
    EXPECT_EQ(Output(), "Saving game to " + GamePath("s1.sav") + "...\nNum edicts 3\ndone.\n");
    const std::string file = ReadGameFile("s1.sav");
    // Version, comment, then the sixteen spawn parameters: the 3 planted above and fifteen zeros.
    std::string expected = "5\nBase__________________kills:__5/_60____\n3.000000\n";
    for (int i = 1; i < 16; ++i) expected += "0.000000\n";
    // Skill, level name, time and the light styles in order; style 0 has its default "m" and style
    // 1 the "az" set above.
    expected += "2\nstart\n12.500000\nm\naz\n";
    ASSERT_EQ(file.compare(0, expected.size(), expected), 0) << file.substr(0, 300);
    // A double quote inside a value cannot end the value.
    EXPECT_NE(file.find("\"netname\" \"say 'hi' {or} bye\"\n"), std::string::npos);
    // The globals block ends and the entity blocks follow. One with nothing to write is still
    // there as an empty pair of braces, so that a block's place can stand for the entity's number.
    EXPECT_NE(file.find("\"score\" \"0.000000\"\n}\n{\n}\n"), std::string::npos);

    // A save that cannot be written never says "done": one that cannot be created at all cannot
    // be opened, one that was created but not put in place cannot be closed.
    std::filesystem::create_directories(GamePath("unopened.sav.tmp"));
    Run("save unopened");
    std::string out = Output();
    EXPECT_NE(out.find("ERROR: couldn't open.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Cant close"), std::string::npos) << out;
    // Here the .tmp file can be written, but a directory that isn't empty can't be replaced by it
    // at the end.
    std::filesystem::create_directories(GamePath("blocked.sav/inner"));
    Run("save blocked");
    out = Output();
    EXPECT_NE(out.find("Cant close save file!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR: couldn't open."), std::string::npos) << out;
    EXPECT_EQ(out.find("done."), std::string::npos) << out;
}

TEST_F(HostSave, FullDiskKeepsTheOldSaveAndSaysSo) {
    Start(1);
    // Enough entities that the save runs well past the disk's room.
    for (int i = 0; i < 200; ++i)
        ED_Alloc()->set_int(EntityField::NetName, PR_SetString("a long name of a thing"));
    Run("save s1");
    ASSERT_NE(Output().find("done.\n"), std::string::npos);
    const std::string old_save = ReadGameFile("s1.sav");
    constexpr std::size_t kRoom = 4096;
    // Makes sure that the second save runs out of room in the middle of writing; a small one would
    // fit and prove nothing.
    ASSERT_GT(old_save.size(), 2 * kRoom);

    // Changes what a new save would contain, so that an unchanged file must be the old one.
    sv.time = 99;
    {
        // The limit holds until the closing brace and is gone again before the files are read.
        FullDisk disk(kRoom);
        if (!disk.ok()) GTEST_SKIP() << "the file size limit cannot be lowered";
        Run("save s1");
    }
    const std::string out = Output();
    EXPECT_NE(out.find("ERROR: couldn't write " + GamePath("s1.sav") + " (File too large)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Cant close save file!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("done."), std::string::npos) << out;
    EXPECT_EQ(ReadGameFile("s1.sav"), old_save);
    // The half-written file must not be left behind either.
    EXPECT_FALSE(std::filesystem::exists(GamePath("s1.sav.tmp")));
}

TEST_F(HostSave, LoadBringsTheLevelBack) {
    SpawnLevel();
    edict* first = EDICT_NUM(2);
    edict* second = EDICT_NUM(3);
    // World, client and the two things.
    ASSERT_EQ(pr_edicts.count, 4);
    // A set link means that the entity is in the world; the load has to bring this about again for
    // entity 2.
    ASSERT_NE(first->area.prev, nullptr);
    first->set_float(EntityField::Health, 7);
    // The brace must not be taken for the end of the entity's block when it is read back.
    first->set_int(EntityField::Message, PR_SetString("a } in a value"));
    ED_Release(second);  // the save holds it free: the fresh spawn's copy must not stay in the world
    pr_globals[score_].f = 42;
    sv.lightstyles[0] = "abc";
    svs.clients[0].spawn_parms[5] = 9;
    sv.time = 20;
    Run("save s1");
    ASSERT_NE(Output().find("done.\n"), std::string::npos);

    // From here the live state is made to differ from the file.
    pr_globals[score_].f = 0;
    first->set_float(EntityField::Health, 1);
    // Takes up an entity that the save does not have. After the load the count must be 4 and
    // entity 3 free.
    ED_Alloc();
    svs.clients[0].spawn_parms[5] = 0;
    Run("load s1");
    ASSERT_TRUE(sv.active);
    // The loaded game waits, paused, until the client signs on; loadgame tells "spawn" to keep the
    // player's fields.
    EXPECT_TRUE(sv.paused);
    EXPECT_TRUE(sv.loadgame);
    EXPECT_EQ(pr_edicts.count, 4);
    EXPECT_EQ(sv.num_edicts, 4);
    EXPECT_DOUBLE_EQ(sv.time, 20);
    EXPECT_EQ(Global(score_), 42);
    // The fresh spawn starts the counter at 0, so 1 means a single call.
    EXPECT_EQ(Global(restored_), 1);
    EXPECT_STREQ(sv.lightstyles[0], "abc");
    EXPECT_STREQ(sv.lightstyles[1], "m");
    EXPECT_EQ(svs.clients[0].spawn_parms[5], 9);
    EXPECT_EQ(EDICT_NUM(2)->get_float(EntityField::Health), 7);
    EXPECT_STREQ(PR_GetString(EDICT_NUM(2)->get_int(EntityField::Message)), "a } in a value");
    EXPECT_NE(EDICT_NUM(2)->area.prev, nullptr);
    EXPECT_TRUE(EDICT_NUM(3)->free);
    // Spawning the level linked this entity again, so freeing it on load must also take it out of
    // the world.
    EXPECT_EQ(EDICT_NUM(3)->area.prev, nullptr);
}

using HostMap = HostSave;

// HostMap is another name for the same fixture, which lists these tests under a suite of their
// own. The level is only prepared here, as "map" has to spawn it.
TEST_F(HostMap, MapPassesItsExtraWordsToTheClient) {
    PrepareLevel();
    static std::string map_text, spawn_parms, connected;
    hostcmd_hooks.set_map_command = [](const char* text) { map_text = text; };
    hostcmd_hooks.set_spawn_parms = [](const char* text) { spawn_parms = text; };
    hostcmd_hooks.establish_connection = [](const char* host) { connected = host; };
    host_demoloop.next = 3;
    Run("map start coop 1");
    EXPECT_TRUE(sv.active);
    // The words are joined with a blank after each, the last one included, and then a line end.
    EXPECT_EQ(map_text, "map start coop 1 \n");
    // The words after the level name go to the spawn parameters in the same form.
    EXPECT_EQ(spawn_parms, "coop 1 ");
    EXPECT_EQ(connected, "local");
    // Starting a map by hand ends the demo loop; -1 replaces the 3 set above.
    EXPECT_EQ(host_demoloop.next, -1);

    // "restart" starts the same level afresh; "load" reconnects the local client.
    ED_Alloc();
    Run("restart");
    EXPECT_EQ(pr_edicts.count, 4);
    // Cleared so that "local" below must come from the load and not from the earlier map command.
    connected.clear();
    Run("save s1");
    Run("load s1");
    EXPECT_EQ(connected, "local");
}

TEST_F(HostSave, SkillIsRoundedUpFromATenthBelow) {
    SpawnLevel();
    Run("save s1");
    std::string file = ReadGameFile("s1.sav");
    // The match begins at the line end of the skill line, which stands just before the level name.
    const std::size_t skill_at = file.find("\nstart\n");
    ASSERT_NE(skill_at, std::string::npos);
    // Looks back for the line end before that one; the character after it starts the skill line,
    // and the replacement touches nothing else.
    const std::size_t line_start = file.rfind('\n', skill_at - 1) + 1;
    file.replace(line_start, skill_at - line_start, "2.95");
    write("s2.sav", Bytes(file.begin(), file.end()));
    Run("load s2");
    // 2.95 lies less than a tenth below 3 and so becomes 3; cutting off the fraction would give 2.
    EXPECT_EQ(Cvar_NumberOf("skill"), 3);
}

TEST_F(HostSave, DamagedSavesAreRefusedBeforeTheGameEnds) {
    Program();
    Start(1);
    // The good parts of a save, from which the cases below are cut: sixteen spawn parameters, then
    // skill, level and time.
    std::string header = "5\ncomment\n";
    for (int i = 0; i < 16; ++i) header += "0.000000\n";
    header += "1\nstart\n1.000000\n";
    std::string styles;
    for (int i = 0; i < kMaxLightStyleSlots; ++i) styles += "m\n";
    // The cases go further into the file one after another. Forty characters of the header end
    // within the fourth spawn parameter: 10 for the first two lines, three full lines of 9, and 3
    // more. The last case has the globals block but no entity after it.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"old", "4\n", "Savegame is version 4, not 5\n"},
        {"header", header.substr(0, 40), "the header is cut short"},
        {"styles", header + "m\nm\n", "the light styles are cut short"},
        {"open", header + styles + "{\n}\n{\n\"health\" \"5\"\n", "the file ends inside a block"},
        {"nobrace", header + styles + "{\n}\nhealth\n", "First token isn't a brace"},
        {"long", header + styles + "{\n}\n{\n\"message\" \"" + std::string(40000, 'x') + "\"\n}\n",
         "Loadgame buffer overflow"},
        {"empty", header + styles + "{\n}\n", "no entities"},
    };
    for (const auto& c : cases) {
        write(std::string(c.name) + ".sav", Bytes(c.text.begin(), c.text.end()));
        Run(std::string("load ") + c.name);
        EXPECT_NE(Output().find(c.message), std::string::npos) << c.name;
        // Reading and checking must be finished before the running server is shut down, or a bad
        // file would cost the player the current game.
        EXPECT_TRUE(sv.active) << c.name;
    }
    Run("load missing");
    EXPECT_NE(Output().find("ERROR: couldn't open.\n"), std::string::npos);
    Run("load ../x");
    EXPECT_NE(Output().find("Relative pathnames are not allowed.\n"), std::string::npos);
    EXPECT_TRUE(sv.active);
}

}  // namespace
