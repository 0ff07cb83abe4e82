// Entity records: allocation and reuse timing, the full array, field access, entity text in and
// out (map blocks and save games), the value texts, the dump and the console commands.
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/token.h"
#include "server/vm/edict_text.h"
#include "server/vm/fields.h"
#include "server/vm/vm_env.h"

#include <string>
#include <vector>

namespace {

// The level clock the tests set by hand; it and `unlinked` are at file scope so that the hook
// lambdas need no capture.
double level_now = 0;
std::vector<edict*> unlinked;

// SetUp() only assembles a program and installs the hooks; nothing is loaded until a test calls
// start(). That leaves room to set cvars or run PR_InitVM() before the level exists.
class Edicts : public ::testing::Test {
protected:
    void SetUp() override {
        as.system_globals();
        as.system_fields();
        light_lev = as.field("light_lev");
        // A field whose value is itself a field: it holds the word index of another field, such as
        // light_lev.word.
        fieldref = as.field("fieldref", kTypeField);
        // A second name for the first word of origin. The writer and the dump must leave it out,
        // or the same value would appear twice.
        as.field_at("origin_x", kTypeFloat, static_cast<int>(EntityField::Origin));
        // The last argument marks a global as saved. `saved_vector` has the mark but a type that
        // the writer skips, and `not_saved` lacks the mark, so each tests one of the two
        // conditions.
        saved_float = as.global("saved_float", kTypeFloat, true);
        saved_name = as.global("saved_name", kTypeString, true);
        saved_ent = as.global("saved_ent", kTypeEntity, true);
        as.global("saved_vector", kTypeVector, true);
        as.global("not_saved", kTypeFloat);
        as.function("monster_thing").ret();
        as.end_function();
        level_now = 0;
        unlinked.clear();
        vm_hooks.level_time = [] { return level_now; };
        vm_hooks.unlink_entity = [](edict* ed) { unlinked.push_back(ed); };
    }
    // The hooks are global and outlive the fixture, so they go back to their defaults after each
    // test.
    void TearDown() override { vm_hooks = vm_server_hooks{}; }
    // The program is loaded before the level is made. The level starts with the world and one
    // edict for each client, so start() leaves pr_edicts.count at 2 and start(2) at 3.
    void start(int clients = 1) {
        env.load(as);
        env.level(clients);
    }
    // light_lev belongs to this test's program and has no EntityField name, so it is read through
    // its word index.
    float light(const edict* ed) const { return ed->fields()[light_lev.word].f; }

    VmEnv env;
    ProgsAssembler as;
    ProgsField light_lev, fieldref;
    int saved_float = 0, saved_name = 0, saved_ent = 0;
};

TEST_F(Edicts, FreedEdictsWaitBeforeReuse) {
    start();
    EXPECT_EQ(pr_edicts.count, 2);
    level_now = 10.0;
    edict* first = ED_Alloc();
    EXPECT_EQ(NUM_FOR_EDICT(first), 2);
    ED_Release(first);
    EXPECT_EQ(unlinked, std::vector<edict*>{first});
    EXPECT_TRUE(first->free);
    EXPECT_EQ(first->get_float(EntityField::NextThink), -1);

    // 0.3 seconds after the release is too soon, so a new edict, number 3, is added. At 10.6 the
    // wait of 0.6 seconds is enough and number 2 comes back.
    level_now = 10.3;
    edict* second = ED_Alloc();
    EXPECT_EQ(NUM_FOR_EDICT(second), 3);
    level_now = 10.6;
    EXPECT_EQ(ED_Alloc(), first);
    EXPECT_FALSE(first->free);

    // In the level's first two seconds a freed edict comes back at once.
    level_now = 1.5;
    // Released and allocated at the same clock time, 1.5, with no wait at all. The count stays at
    // 4: the world, the client and the two edicts allocated here.
    ED_Release(second);
    EXPECT_EQ(ED_Alloc(), second);
    EXPECT_EQ(pr_edicts.count, 4);
}

TEST_F(Edicts, AFullArrayGivesUpFreshFreesThenExpendableEdicts) {
    Cvar_Set("developer", "1");
    start();
    // Well past the first two seconds, so the wait before reuse applies while the array is filled.
    level_now = 40.0;
    while (pr_edicts.count < kMaxEdicts) ED_Alloc()->set_float(EntityField::Effects, 8);

    // A free edict freed a moment ago is taken when nothing else is free.
    edict* fresh = EDICT_NUM(100);
    ED_Release(fresh);
    // Only 0.1 seconds have passed, which would normally be too soon; the full array makes the
    // allocator take it all the same.
    level_now = 40.1;
    EXPECT_EQ(ED_Alloc(), fresh);
    // Allocation clears the fields, so the 8 is put back. Otherwise this edict would differ from
    // its neighbours in the steps below.
    fresh->set_float(EntityField::Effects, 8);

    unlinked.clear();
    edict* expendable = EDICT_NUM(700);
    // The 0x10 bit is what sets this edict apart from the others, which hold just 8. Health is set
    // so that the clearing can be seen.
    expendable->set_float(EntityField::Effects, 0x10 | 8);
    expendable->set_float(EntityField::Health, 5);
    EXPECT_EQ(ED_Alloc(), expendable);
    // A live edict that is given up is unlinked first, then handed out with cleared fields: health
    // goes from 5 to 0.
    EXPECT_EQ(unlinked, std::vector<edict*>{expendable});
    EXPECT_EQ(expendable->get_float(EntityField::Health), 0);
    expendable->set_float(EntityField::Effects, 8);

    edict* mover = EDICT_NUM(900);
    // With no 0x10 edict left, the next choice is one with this move type and without the 8 in
    // Effects. Taking it prints a message.
    mover->set_float(EntityField::Effects, 0);
    mover->set_float(EntityField::MoveType, 5);
    edict* taken = nullptr;
    const std::string printed = Printed([&] { taken = ED_Alloc(); });
    EXPECT_EQ(taken, mover);
    EXPECT_NE(printed.find("Fly entity removed by engine, MAX_EDICTS error\n"), std::string::npos);
    mover->set_float(EntityField::Effects, 8);

    // All the allocated edicts hold 8 again, so every fallback fails and the allocation ends in a
    // host error instead of returning null.
    EXPECT_EQ(HostErrorOf([] { ED_Alloc(); }).message, "ED_Alloc: no free edicts");
}

TEST_F(Edicts, NumbersAndValuesAreChecked) {
    start(2);
    // EDICT_NUM checks against the array size, so 0 to 2047 pass even when not in use.
    // NUM_FOR_EDICT checks against the count: edict 5 gets through the first and fails the second
    // with "5/3", three being in use.
    EXPECT_NE(FatalOf([] { EDICT_NUM(kMaxEdicts); }).find("EDICT_NUM: bad number 2048"), std::string::npos);
    EXPECT_NE(FatalOf([] { EDICT_NUM(-1); }).find("EDICT_NUM: bad number -1"), std::string::npos);
    EXPECT_EQ(HostErrorOf([] { NUM_FOR_EDICT(EDICT_NUM(5)); }).message, "NUM_FOR_EDICT: bad pointer 5/3");
    edict* player = EDICT_NUM(2);
    // The program's entity value is a byte offset, the edict number times the stride. An offset
    // four bytes into an edict, as tried below, is therefore refused.
    EXPECT_EQ(PROG_TO_EDICT(EDICT_TO_PROG(player)), player);
    EXPECT_EQ(ED_FromAreaLink(&player->area), player);
    EXPECT_NE(HostErrorOf([] { PROG_TO_EDICT(pr_edicts.stride + 4); }).printed.find("bad entity value"),
              std::string::npos);
}

// A program with only the minimum of field words: words beyond its count read as 0.
TEST(EdictFields, WordsBeyondTheCountReadAsZero) {
    // Has its own environment, because the fixture's program declares more fields than the minimum
    // this test needs.
    VmEnv env;
    ProgsAssembler as;
    as.reserve_fields(kMinEntityFields);
    env.load(as);
    env.level();
    edict* ed = ED_Alloc();
    ed->set_float(EntityField::Health, 3);
    // This word and the vector set next lie past the program's count. Setting them raises no
    // error, but the values are not kept: FadeMode reads 0, not 23.
    ed->set_float(EntityField::FadeMode, 23);
    ed->set_vector(EntityField::Attraction, {1, 2, 3});
    EXPECT_EQ(ed->get_float(EntityField::Health), 3);
    EXPECT_EQ(ed->get_float(EntityField::FadeMode), 0);
    EXPECT_EQ(ed->get_vector(EntityField::Attraction), Vec3());
    EXPECT_EQ(ed->get_extension(0), 0);
    // get_extension takes a byte offset, not a word index, hence the factor of 4.
    EXPECT_EQ(ed->get_extension(4 * static_cast<int>(EntityField::Health)), 3);
}

TEST_F(Edicts, MapBlocksFillEdicts) {
    Cvar_Set("developer", "1");
    start();
    // Each key takes its own path: "angle" becomes the y of angles, "light" goes to light_lev,
    // "_color" is skipped in silence and "nosuch" with a message. "_SelfCall_" becomes the native
    // function marker, and the second classname is reported while the first one stays.
    const char* text =
        "{ \"classname\" \"monster_thing\" \"angle\" \"90\" \"_color\" \"1 0 0\" \"light\" \"200\""
        " \"think\" \"_SelfCall_\" \"origin\" \"1 2 3\" \"nosuch\" \"x\" \"classname\" \"second\" }\n"
        "{\n}\n";
    edict* ed = ED_Alloc();
    ed->set_float(EntityField::Health, 9);
    const char* rest = nullptr;
    const std::string printed = Printed([&] {
        // The caller reads the opening brace; ED_ParseEdictAt starts just after it and returns the
        // position after the closing one, from which the next block is read.
        rest = Com_NextToken(text);
        rest = ED_ParseEdictAt(rest, ed);
    });
    EXPECT_STREQ(PR_GetString(ed->get_int(EntityField::ClassName)), "monster_thing");
    EXPECT_EQ(ed->get_vector(EntityField::Angles), Vec3(0, 90, 0));
    EXPECT_EQ(ed->get_vector(EntityField::Origin), Vec3(1, 2, 3));
    EXPECT_EQ(light(ed), 200);
    EXPECT_EQ(ed->get_int(EntityField::Think), kNativeFunctionValue);
    EXPECT_EQ(ed->get_float(EntityField::Health), 0);  // the block starts from cleared fields
    EXPECT_NE(printed.find("Double classname!\n"), std::string::npos);
    EXPECT_NE(printed.find("'nosuch' is not a field\n"), std::string::npos);
    EXPECT_EQ(printed.find("_color"), std::string::npos);
    EXPECT_FALSE(ed->free);

    edict* empty = ED_Alloc();
    rest = Com_NextToken(rest);
    rest = ED_ParseEdictAt(rest, empty);
    // A block without any keys turns its edict into a free one.
    EXPECT_TRUE(empty->free);
    EXPECT_EQ(Com_NextToken(rest), nullptr);

    // The world keeps what it had.
    edict* world = EDICT_NUM(0);
    // Unlike the edict above, whose health of 9 was cleared, the world is not reset before its
    // block is read.
    world->set_float(EntityField::Health, 4);
    ED_ParseEdictAt("\"message\" \"hello\" }", world);
    EXPECT_EQ(world->get_float(EntityField::Health), 4);
    EXPECT_STREQ(PR_GetString(world->get_int(EntityField::Message)), "hello");

    // A quoted "}" is a value, not the end of the block.
    ED_ParseEdictAt("\"message\" \"}\" }", world);
    EXPECT_STREQ(PR_GetString(world->get_int(EntityField::Message)), "}");
}

TEST_F(Edicts, BrokenBlocksAreFatal) {
    start();
    edict* ed = ED_Alloc();
    // The text ends after a complete pair, then after a key alone; both give the same message. A
    // brace where a value belongs has its own.
    EXPECT_EQ(FatalOf([ed] { ED_ParseEdictAt("\"classname\" \"x\"", ed); }),
              "ED_ParseEntity: EOF without closing brace");
    EXPECT_EQ(FatalOf([ed] { ED_ParseEdictAt("\"classname\"", ed); }),
              "ED_ParseEntity: EOF without closing brace");
    EXPECT_EQ(FatalOf([ed] { ED_ParseEdictAt("\"classname\" }", ed); }),
              "ED_ParseEntity: closing brace without data");
    // A well-formed pair whose value cannot be resolved, here a field name that does not exist,
    // raises a host error instead of a fatal one.
    EXPECT_EQ(HostErrorOf([ed] { ED_ParseEdictAt("\"fieldref\" \"nosuch\" }", ed); }).message,
              "ED_ParseEdict: parse error");
    EXPECT_EQ(FatalOf([] { ED_ParseGlobals("\"saved_float\""); }),
              "ED_ParseEntity: EOF without closing brace");
}

// Written and read back, an edict holds the same values: strings with line feeds, carriage
// returns and backslashes, entities, fields, functions, the native marker and vectors.
TEST_F(Edicts, SaveBlocksReadBack) {
    start();
    edict* ed = ED_Alloc();
    edict* other = ED_Alloc();
    ed->set_int(EntityField::ClassName, PR_NewString("two\nlines"));
    ed->set_int(EntityField::Model, PR_NewString("maps\\b\r.bsp"));
    ed->set_int(EntityField::Enemy, EDICT_TO_PROG(other));
    ed->fields()[fieldref.word].i = light_lev.word;
    ed->set_int(EntityField::Think, ED_FunctionIndex(ED_FunctionByName("monster_thing")));
    ed->set_int(EntityField::Touch, kNativeFunctionValue);
    ed->set_vector(EntityField::Origin, {1.5f, -2, 3});
    ed->set_float(EntityField::Health, 25);

    std::string text;
    ED_WriteText(text, ed);
    // The line feed is written as a backslash and an n, so each pair stays on one line of the
    // text. Backslashes are doubled, so that reading can tell them from escapes.
    EXPECT_NE(text.find("\"classname\" \"two\\nlines\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"model\" \"maps\\\\b\\r.bsp\"\n"), std::string::npos) << text;
    // Entities are written as edict numbers, not as the program's byte offsets: `other` was
    // allocated after the world, the client and `ed`, so it is 3.
    EXPECT_NE(text.find("\"enemy\" \"3\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"touch\" \"_SelfCall_\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"fieldref\" \"light_lev\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"origin\" \"1.500000 -2.000000 3.000000\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("origin_x"), std::string::npos);
    EXPECT_EQ(text.find("skin"), std::string::npos);  // zero fields are left out

    edict* copy = ED_Alloc();
    const char* rest = ED_ParseEdictAt(Com_NextToken(text.c_str()), copy);
    EXPECT_EQ(Com_NextToken(rest), nullptr);
    EXPECT_STREQ(PR_GetString(copy->get_int(EntityField::ClassName)), "two\nlines");
    EXPECT_STREQ(PR_GetString(copy->get_int(EntityField::Model)), "maps\\b\r.bsp");
    // get_int compares the raw words, so health, a float, has to match bit for bit. Strings are
    // compared as text above, because their values may differ between the two edicts.
    for (EntityField word : {EntityField::Enemy, EntityField::Think, EntityField::Touch, EntityField::Health})
        EXPECT_EQ(copy->get_int(word), ed->get_int(word)) << static_cast<int>(word);
    EXPECT_EQ(copy->fields()[fieldref.word].i, light_lev.word);
    EXPECT_EQ(copy->get_vector(EntityField::Origin), ed->get_vector(EntityField::Origin));

    // A freed edict still writes a block, though an empty one, and reading an empty block gives a
    // free edict again. `other` is released only now, after the checks that use it as the enemy.
    std::string free_text;
    ED_Release(other);
    ED_WriteText(free_text, other);
    EXPECT_EQ(free_text, "{\n}\n");
    EXPECT_EQ(Printed([] { ED_Write(nullptr, nullptr); }), "Error: null file to write\n");
    EXPECT_EQ(Printed([] { ED_Write(stdout, nullptr); }), "Error: null epointer in ED_Write\n");
}

TEST_F(Edicts, SavedGlobalsReadBack) {
    start();
    pr_globals[saved_float].f = 2.5f;
    pr_globals[saved_name].i = PR_NewString("name");
    pr_globals[saved_ent].i = EDICT_TO_PROG(EDICT_NUM(1));
    std::string text;
    ED_WriteGlobalsText(text);
    EXPECT_EQ(text.find("not_saved"), std::string::npos);
    EXPECT_EQ(text.find("saved_vector"), std::string::npos);  // only strings, floats and entities
    EXPECT_NE(text.find("\"saved_float\" \"2.500000\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"saved_ent\" \"1\"\n"), std::string::npos) << text;

    // Cleared, so that the values checked below can come only from the text.
    pr_globals[saved_float].f = 0;
    pr_globals[saved_name].i = 0;
    pr_globals[saved_ent].i = 0;
    // Cuts the final brace and line feed, then adds a key no global has and closes the block
    // again.
    const std::string block = text.substr(0, text.size() - 2) + "\"unknown\" \"1\" }";
    const std::string printed = Printed([&] { ED_ParseGlobals(Com_NextToken(block.c_str())); });
    // The whole output is compared: the unknown key is reported, and the known ones load without a
    // word.
    EXPECT_EQ(printed, "'unknown' is not a global\n");
    EXPECT_EQ(pr_globals[saved_float].f, 2.5f);
    EXPECT_STREQ(PR_GetString(pr_globals[saved_name].i), "name");
    // The saved number 1 is turned back into an offset, 1 times the stride.
    EXPECT_EQ(pr_globals[saved_ent].i, pr_edicts.stride);
}

TEST_F(Edicts, ValueTexts) {
    start();
    const int think = ED_FunctionIndex(ED_FunctionByName("monster_thing"));
    const pr_word vector[3] = {{.f = 1}, {.f = -2.25f}, {.f = 300}};
    // The same value has two texts: one for display, with padding and marks such as the dot or
    // brackets, and one for saves, which the parser can read back. A pointer has only a display
    // text. The kDefSaveGlobal row shows that the flag is masked off before the type is looked up.
    const struct {
        int type;
        pr_word value;
        const char* display;
        const char* save;
    } rows[] = {
        {kTypeVoid, {.i = 0}, "void", "void"},
        {kTypeFloat, {.f = 2.5f}, "  2.5", "2.500000"},
        {kTypeEntity, {.i = 3 * pr_edicts.stride}, "entity 3", "3"},
        {kTypeField, {.i = light_lev.word}, ".light_lev", "light_lev"},
        {kTypeFunction, {.i = think}, "monster_thing()", "monster_thing"},
        {kTypeFunction, {.i = kNativeFunctionValue}, "_SelfCall_()", "_SelfCall_"},
        {kTypePointer, {.i = 8}, "pointer", "bad type 7"},
        {kTypeFloat | kDefSaveGlobal, {.f = 1}, "  1.0", "1.000000"},
        {12, {.i = 0}, "bad type 12", "bad type 12"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PR_ValueText(row.type, &row.value), row.display);
        EXPECT_EQ(PR_ValueTextForSave(row.type, &row.value), row.save);
    }
    // Each component takes five places with one decimal, so 300.0 fills its place. -2.25 lies
    // exactly halfway and comes out as -2.2.
    EXPECT_EQ(PR_ValueText(kTypeVector, vector), "'  1.0  -2.2 300.0'");
    EXPECT_EQ(PR_ValueTextForSave(kTypeVector, vector), "1.000000 -2.250000 300.000000");
    // Display leaves the carriage return and line feed as they are; only the save text escapes
    // them.
    const pr_word text{.i = PR_NewString("a\r\nb")};
    EXPECT_EQ(PR_ValueText(kTypeString, &text), "a\r\nb");
    EXPECT_EQ(PR_ValueTextForSave(kTypeString, &text), "a\\r\\nb");
    EXPECT_EQ(FatalOf([] { PR_ValueTextForSave(kTypeFloat, nullptr); }), "ERROR: No key value pointer\n");
}

TEST_F(Edicts, DumpAndCommands) {
    // Registers the commands and cvars checked below, so it has to run before any of them is used.
    PR_InitVM();
    start();
    edict* ed = ED_Alloc();
    ed->set_float(EntityField::Health, 50);
    ed->set_vector(EntityField::Origin, {1, 2, 3});
    ed->set_float(EntityField::MoveType, 4);
    ed->set_float(EntityField::Solid, 2);
    ed->set_int(EntityField::Model, PR_NewString("thing.mdl"));
    edict* gone = ED_Alloc();
    ED_Release(gone);

    // Fields appear in the order the program declares them, not the order set here, and those that
    // are zero are left out. Names are padded to 15 columns.
    EXPECT_EQ(Printed([] { Cmd_RunLine("edict 2", CmdSource::Command); }),
              "\nEDICT 2:\n"
              "movetype         4.0\n"
              "solid            2.0\n"
              "origin         '  1.0   2.0   3.0'\n"
              "model          thing.mdl\n"
              "health          50.0\n");
    EXPECT_EQ(Printed([] { Cmd_RunLine("edict 3", CmdSource::Command); }), "FREE\n");
    // Four edicts are in use, numbered 0 to 3, so 4 is the first number out of range.
    EXPECT_EQ(Printed([] { Cmd_RunLine("edict 4", CmdSource::Command); }), "Bad edict number\n");
    EXPECT_EQ(Printed([] { Cmd_RunLine("edict -1", CmdSource::Command); }), "Bad edict number\n");
    // The released edict counts in the total but not as active. The three ones at the end come
    // from the model, solid and move type set on edict 2.
    EXPECT_EQ(Printed([] { Cmd_RunLine("edictcount", CmdSource::Command); }),
              "num_edicts:  4\nactive    :  3\nview      :  1\ntouch     :  1\nstep      :  1\n");
    // rfind with position 0 can match only at the start, so this checks how the listing begins and
    // ignores the rest.
    EXPECT_EQ(Printed([] { Cmd_RunLine("edicts", CmdSource::Command); }).rfind("4 entities\n", 0), 0u);
    // No program function has run in this test, so there is nothing to list.
    EXPECT_EQ(Printed([] { Cmd_RunLine("profile", CmdSource::Command); }), "");
    EXPECT_TRUE(Cmd_IsCommand("edicts"));
    for (const char* name : {"nomonsters", "gamecfg", "scratch1", "scratch4"})
        EXPECT_EQ(Cvar_Lookup(name)->archive, 0) << name;
    for (const char* name : {"savedgamecfg", "saved1", "saved4"})
        EXPECT_EQ(Cvar_Lookup(name)->archive, 1) << name;
}

}  // namespace
