// Map entity spawning: filters, program spawn functions, the engine's own classes and the
// second program.
#include "builtins_env.h"

#include "client/client.h"
#include "net/protocol.h"
#include "server/sv_native.h"
#include "server/sv_spawn.h"

namespace {

// Fixture for feeding hand-written entity text to ED_LoadFromFile. Tests judge a load by two
// traces: the edicts still live afterwards, found with Live, and the records in builtin_probes
// left by program functions that ran, counted with Probes. Functions named with Reporter are
// declared before Start.
class Spawning : public BuiltinEnv {
protected:
    // Live edicts after the clients, by class name.
    static std::vector<edict*> Live(const char* classname) {
        std::vector<edict*> found;
        // Slot 0 is the world and slots 1 to maxclients belong to players, so with one client the
        // search begins at edict 2.
        for (int n = svs.maxclients + 1; n < pr_edicts.count; ++n) {
            edict* ed = EDICT_NUM(n);
            // The class name may be null, so it is tested before strcmp sees it. A freed edict
            // does not count even if its name still matches, which lets an empty result mean that
            // the entity was removed.
            const char* name = PR_StringOrNull(ed->get_int(EntityField::ClassName));
            if (!ed->free && name && std::strcmp(name, classname) == 0) found.push_back(ed);
        }
        return found;
    }
    static int Probes(const std::string& function) {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const BuiltinProbe& p : builtin_probes) n += p.function == function;
        return n;
    }
};

// Goes first in each text built from it, because the first block fills edict 0.
constexpr const char* kWorld = "{ \"classname\" \"worldspawn\" }\n";

TEST_F(Spawning, SkillAndDeathmatchInhibit) {
    Reporter("worldspawn");
    Reporter("monster_army");
    Start();
    // Skill 1 without deathmatch drops the 512 block. The 256 flag concerns another skill and 2048
    // concerns deathmatch, so those two spawn: one inhibited, two probes.
    TestCore_SetVariable(skill, "1");
    TestCore_SetVariable(deathmatch, "0");
    const std::string text = std::string(kWorld) +
                             "{ \"classname\" \"monster_army\" \"spawnflags\" \"512\" }\n"
                             "{ \"classname\" \"monster_army\" \"spawnflags\" \"256\" }\n"
                             "{ \"classname\" \"monster_army\" \"spawnflags\" \"2048\" }\n";
    // Set before the load so that developer messages, the inhibited count among them, are part of
    // the captured text.
    Cvar_Set("developer", "1");
    const std::string printed = BuiltinPrinted([&] { ED_LoadFromFile(text.c_str()); });
    EXPECT_NE(printed.find("1 entities inhibited"), std::string::npos);
    EXPECT_EQ(Probes("worldspawn"), 1);
    EXPECT_EQ(Probes("monster_army"), 2);
    EXPECT_EQ(builtin_probes.front().self, 0);  // the first block is the world
}

TEST_F(Spawning, DeathmatchKeepsSkillFlagsButNotItsOwn) {
    Reporter("monster_army");
    Start();
    TestCore_SetVariable(skill, "1");
    TestCore_SetVariable(deathmatch, "1");
    const std::string text = std::string(kWorld) +
                             "{ \"classname\" \"monster_army\" \"spawnflags\" \"512\" }\n"
                             "{ \"classname\" \"monster_army\" \"spawnflags\" \"2048\" }\n";
    ED_LoadFromFile(text.c_str());
    // The 512 block that skill 1 dropped in the test above now spawns, and the 2048 block is the
    // one left out.
    EXPECT_EQ(Probes("monster_army"), 1);
}

TEST_F(Spawning, BlocksMustOpenWithABrace) {
    Start();
    bool fatal = false;
    try {
        // The world block is complete, so the parser is looking for another opening brace or the
        // end when it meets oops.
        ED_LoadFromFile("{ \"classname\" \"worldspawn\" } oops");
    } catch (const FatalError& error) {
        // The exception is caught by hand because the message matters too; searching for a part of
        // it allows other text around it.
        fatal = std::string(error.what()).find("ED_LoadFromFile: found oops when expecting {") !=
                std::string::npos;
    }
    EXPECT_TRUE(fatal);
}

TEST_F(Spawning, NativeBrushEntitiesGetTheNativeBehaviour) {
    Start();
    // The brush model named *1 sits in model slot 2, after the map itself in slot 1, which is why
    // the checks below use sv.models[2] and index 2.
    const std::string text = std::string(kWorld) +
                             "{ \"classname\" \"func_ladder\" \"model\" \"*1\" }\n"
                             "{ \"classname\" \"func_rotate\" \"model\" \"*1\" }\n"
                             "{ \"classname\" \"func_glass\" \"model\" \"*1\" }\n";
    ED_LoadFromFile(text.c_str());
    const std::vector<edict*> ladders = Live("func_ladder");
    ASSERT_EQ(ladders.size(), 1u);
    edict* ladder = ladders[0];
    // The field holds a marker value in place of a program function's number, and NativeClass then
    // tells which native behaviour is meant.
    EXPECT_EQ(ladder->get_int(EntityField::Touch), kNativeFunctionValue);
    EXPECT_EQ(ladder->get_float(EntityField::NativeClass), static_cast<float>(NativeClass::Ladder));
    EXPECT_EQ(ladder->get_float(EntityField::ModelIndex), 0);  // not drawn
    EXPECT_EQ(ladder->get_float(EntityField::Solid), static_cast<float>(SolidType::Trigger));
    // The ladder takes its size from the brush model although its model index is 0, so hiding it
    // must not lose its bounds.
    EXPECT_EQ(ladder->get_vector(EntityField::Maxs), sv.models[2]->maxs);

    // at(0) throws if the entity is missing, so the test fails there and does not index an empty
    // vector.
    edict* rotate = Live("func_rotate").at(0);
    EXPECT_EQ(rotate->get_int(EntityField::Think), kNativeFunctionValue);
    EXPECT_FLOAT_EQ(rotate->get_float(EntityField::NextThink), 4.0f);
    EXPECT_EQ(rotate->get_float(EntityField::NativeClass), static_cast<float>(NativeClass::Rotate));

    edict* glass = Live("func_glass").at(0);
    // Glass is marked in the edict's own engine_class member, unlike the ladder and the rotating
    // brush, which use the NativeClass field.
    EXPECT_EQ(glass->engine_class, EngineClass::Glass);
    EXPECT_EQ(glass->get_float(EntityField::ModelIndex), 2);
    EXPECT_EQ(glass->get_float(EntityField::MoveType), 7);
}

TEST_F(Spawning, DecorationsBecomeStaticMessages) {
    Start();
    // The last misc_model has no model. It is removed like the others but adds no message, so four
    // blocks give three messages.
    const std::string text = std::string(kWorld) +
                             "{ \"classname\" \"misc_model\" \"model\" \"*1\" \"origin\" \"8 0 0\" }\n"
                             "{ \"classname\" \"func_wall\" \"model\" \"*1\" }\n"
                             "{ \"classname\" \"play_ambient\" \"noise\" \"amb.wav\" \"origin\" \"0 0 8\" }\n"
                             "{ \"classname\" \"misc_model\" }\n";
    ED_LoadFromFile(text.c_str());
    EXPECT_TRUE(Live("misc_model").empty());
    EXPECT_TRUE(Live("func_wall").empty());
    EXPECT_TRUE(Live("play_ambient").empty());
    // Each static is a code, model index 2, three zero bytes, then a two-byte coordinate and a
    // one-byte angle per axis. Coordinates count eighths of a unit, so origin 8 is sent as 64, 0.
    // The sound has three coordinates followed by its precache index, 1.
    const std::vector<std::uint8_t> expected{
        Svc::SpawnStatic, 2, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0,
        // The static with alpha: the program has no alpha field, so it is opaque.
        Svc::SpawnStaticAlpha, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, Svc::SpawnStaticSound, 0, 0, 0, 0,
        64, 0, 1, 255, 192};
    EXPECT_EQ(Bytes(sv.signon), expected);
    EXPECT_STREQ(sv.sound_precache[1], "amb.wav");
}

TEST_F(Spawning, CityOfAngelsTurnsLightsIntoMonsters) {
    Reporter("monster_army");
    Start();
    TestCore_SetVariable(mod_cityofangels, "3");
    const std::string text =
        std::string(kWorld) + "{ \"classname\" \"light\" }\n{ \"classname\" \"light\" }\n";
    ED_LoadFromFile(text.c_str());
    // Run at once and again as the entity's spawn function.
    EXPECT_EQ(Probes("monster_army"), 4);
}

TEST_F(Spawning, ReplacementClassesAndTheSecondProgram) {
    Reporter("light_fluoro");
    Start();
    {
        ProgsAssembler logic;
        logic.system_globals();
        logic.system_fields();
        // Enumerators are offsets counted from zero, so the last field needs one more word than
        // its own value.
        logic.reserve_fields(static_cast<int>(EntityField::Attraction) + 1);
        // The second program binds probe to the same builtin slot, so its calls land in the same
        // builtin_probes list as those of the main program.
        logic.builtin("probe", kBuiltinProbeSlot, {1});
        ProgsFunction& f = logic.function("func_logic");
        f.call(logic.function_value("probe"), {{logic.constant_string("clogic")}});
        f.ret();
        logic.end_function();
        ASSERT_TRUE(WriteFileBytes(game_path("clogic.dat"), logic.finish()));
        ASSERT_GT(PR_LoadProgset("clogic.dat", pr_clogic, kProgsCrcStandard), 0);
        // Makes the main program current again before the entity text is loaded.
        PR_SelectProgset(&pr_progs);
    }
    const std::string text = std::string(kWorld) +
                             "{ \"classname\" \"env_sound\" \"skin\" \"3\" }\n"
                             "{ \"classname\" \"func_logic\" }\n"
                             "{ \"classname\" \"func_logic\" }\n"
                             "{ \"classname\" \"nobody_knows\" }\n";
    Cvar_Set("developer", "0");
    const std::string quiet = BuiltinPrinted([&] { ED_LoadFromFile(text.c_str()); });
    // The env_sound entity ran the light_fluoro function. Its class name stays env_sound, since
    // Live still finds it below, but its skin of 3 is reset to 0.
    EXPECT_EQ(Probes("light_fluoro"), 1);
    // Two blocks in a row check that the loader can enter the second program repeatedly; the main
    // one must be current again at the end.
    EXPECT_EQ(Probes("clogic"), 2);
    EXPECT_EQ(quiet.find("No spawn function"), std::string::npos);
    EXPECT_EQ(pr_progset, &pr_progs);
    EXPECT_EQ(Live("env_sound").at(0)->get_float(EntityField::Skin), 0);
    EXPECT_TRUE(Live("nobody_knows").empty());

    Cvar_Set("developer", "1");
    // The joined string is a temporary that lives until the full expression ends, so its c_str()
    // stays valid throughout the load.
    const std::string loud = BuiltinPrinted(
        [&] { ED_LoadFromFile((std::string(kWorld) + "{ \"classname\" \"nobody_knows\" }").c_str()); });
    EXPECT_NE(loud.find("No spawn function for:"), std::string::npos);
    EXPECT_NE(loud.find("nobody_knows"), std::string::npos);
}

}  // namespace
