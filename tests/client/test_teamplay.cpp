// Message and event triggers, chat macros, location files and the timed and settings commands.
#include "client/teamplay.h"

#include "client/cl_main.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "net/protocol.h"
#include "os/error.h"
#include "render/r_setup.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class Teamplay : public testing::Test {
protected:
    // The folders are made before the core starts on them, and the client starts before teamplay.
    // Printed swallows the startup messages, so each test compares only its own output.
    void SetUp() override {
        const std::string game = base / "ov1";
        std::filesystem::create_directories(game + "/locs");
        Printed([&] {
            TestCore_Start({}, base.path().c_str());
            CL_ClientStartup();
            CL_TeamplayStartup();
        });
    }
    // Runs console lines, then everything they queued; answers what was printed.
    static std::string Run(const std::string& lines) {
        return Printed([&] {
            Cbuf_AddText(lines.c_str());
            Cbuf_Run();
        });
    }
    // The aliases in these tests set this variable to different numbers, so its value tells which
    // of them ran last; 0 means none did.
    static float Marker() { return Cvar_NumberOf("marker"); }
    // Returns void because ASSERT_TRUE can only be used in a function that returns nothing.
    void WriteLoc(const std::string& name, const std::string& text) {
        ASSERT_TRUE(WriteFileBytes(base / ("ov1/locs/" + name), Bytes(text.begin(), text.end())));
    }
    // The location lookup needs all three: a connected client, the number of the viewed entity and
    // that entity's origin.
    static void StandAt(float x, float y, float z) {
        cl_link.state = ca_connected;
        cl.viewentity = 1;
        cl_entities[1].origin = Vec3(x, y, z);
    }
    TempFolder base;
};

TEST_F(Teamplay, MessageTriggersRunTheNewestMatchingAliasWhenBothSwitchesAreOn) {
    // "you took the flag!" contains both trigger texts, and second was defined later, so it wins
    // alone and marker becomes 2. "a flag" contains only the first text, which gives 1.
    // CL_TextTriggers only queues the alias; Cbuf_Run has to follow before marker changes.
    Run("set marker 0\nalias first \"set marker 1\"\nalias second \"set marker 2\"\n"
        "msg_trigger first flag\nmsg_trigger second \"the flag\"\n");
    CL_TextTriggers("you took the flag!\n");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 0);  // sv_triggers and cl_triggers both off

    Run("cl_triggers 1\nsv_triggers 1\n");
    CL_TextTriggers("you took the flag!\n");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 2);  // the newest match only
    CL_TextTriggers("a flag\n");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 1);
    Run("set marker 0\n");
    CL_TextTriggers("nothing here\n");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 0);

    // An empty text matches nothing; a listing in progress keeps every trigger quiet.
    Run("msg_trigger second \"\"\n");
    tp.listing = true;
    CL_TextTriggers("a flag\n");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 0);
    tp.listing = false;
    CL_TextTriggers("the flag\n");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 1);
}

TEST_F(Teamplay, MsgTriggerCommandListsShowsAndRefuses) {
    EXPECT_EQ(Run("msg_trigger\n"), "no triggers defined\n");
    EXPECT_EQ(Run("msg_trigger a b c\n"), "msg_trigger <alias name> \"string\"\n");
    // Length is checked before the lookup, so an overlong name isn't reported as "not found". A
    // name of exactly kTriggerNameSize letters is already refused.
    EXPECT_EQ(Run("msg_trigger " + std::string(kTriggerNameSize, 'n') + "\n"), "trigger name too long\n");
    EXPECT_EQ(Run("msg_trigger x " + std::string(kTriggerTextSize, 't') + "\n"), "trigger string too long\n");
    EXPECT_EQ(Run("msg_trigger x\n"), "trigger \"x\" not found\n");
    // Defining x again replaces its text in place: there is still one x, and it stays below y in
    // the listing, which runs from the newest to the oldest.
    Run("msg_trigger x \"red base\"\nmsg_trigger y blue\nmsg_trigger x \"red flag\"\n");
    EXPECT_EQ(Run("msg_trigger x\n"), "x: \"red flag\"\n");
    EXPECT_EQ(Run("msg_trigger\n"), "y : \"blue\"\nx : \"red flag\"\n");
}

TEST_F(Teamplay, DeathAndRespawnRunTheirAliasesSilently) {
    Run("set marker 0\nalias f_death \"set marker 1\"\nalias f_respawn \"set marker 2\"\n"
        "alias f_mapend \"set marker 3\"\ncl_triggers 1\n");
    host_realclock = 1234.75;
    // A death is a fall from above zero to zero or less, so the health before it has to be set.
    // 100 to 50 runs nothing, 50 to -5 runs f_death, and -10 to 100 runs f_respawn.
    tp.previous_health = 100;
    EXPECT_EQ(Printed([] { CL_HealthTriggers(50); }), "");
    EXPECT_EQ(Run(""), "");
    EXPECT_EQ(Marker(), 0);
    EXPECT_EQ(Printed([] { CL_HealthTriggers(-5); }), "");
    EXPECT_EQ(Run(""), "");
    EXPECT_EQ(Marker(), 1);
    // The clock stood at 1234.75; the time of death is kept in whole seconds, with the fraction
    // dropped.
    EXPECT_EQ(tp.death_time, 1234);
    CL_HealthTriggers(-10);  // still dead: nothing new
    Run("set marker 0\n");
    CL_HealthTriggers(100);
    Cbuf_Run();
    EXPECT_EQ(Marker(), 2);
    CL_RunEventTrigger("f_mapend");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 3);

    // The alias name must match exactly; a demo or cl_triggers 0 runs nothing.
    Run("set marker 0\n");
    // Three refusals share the one check below: wrong case, a demo playing, and triggers switched
    // off. Any of them running f_mapend would leave marker at 3.
    CL_RunEventTrigger("F_MAPEND");
    cl_link.demoplayback = 1;
    CL_RunEventTrigger("f_mapend");
    cl_link.demoplayback = 0;
    Run("cl_triggers 0\n");
    CL_RunEventTrigger("f_mapend");
    Cbuf_Run();
    EXPECT_EQ(Marker(), 0);

    // A new level starts from health 0, so the first health is a respawn.
    CL_ResetTriggers();
    Run("cl_triggers 1\n");
    CL_HealthTriggers(100);
    Cbuf_Run();
    EXPECT_EQ(Marker(), 2);
}

TEST_F(Teamplay, MacroExpansion) {
    cl.stats[Stat::Health] = 75;
    cl.stats[Stat::Rockets] = 12;
    cl.stats[Stat::Shells] = 30;
    cl.stats[Stat::ActiveWeapon] = 32;
    // These bits are what %A shows as "ya" and %P as "quad/ring"; the active weapon 32 is shown as
    // "rl".
    cl.items = 0x4000 | 0x400000 | 0x80000;
    EXPECT_STREQ(CL_ParseMacroString("%h $rockets"), "%h $rockets");  // cl_parsesay off
    Run("cl_parsesay 1\n");
    // Unknown names differ by their sign: $nosuch vanishes and leaves two spaces, while %q stays
    // as typed. $$ gives one dollar but %% stays double, and a sign at the very end stands for
    // itself. Without a location file, %l and %d both say "somewhere".
    const struct {
        const char* text;
        std::string want;
    } cases[] = {
        {"health %h", "health 75"},
        {"$rockets left", "12 left"},
        {"$armor", "\x83rmor"},  // a character code comes before the macro of that name
        {"%A %w %s %P", "ya rl 30 quad/ring"},
        {"$weapon $$ $R", "rl $ \x87"},
        {"$0$9", "\x12\x1b"},
        {"100%% %q", "100%% %q"},
        {"x $nosuch y", "x  y"},
        {"end $", "end $"},
        {"end %", "end %"},
        {"%l / %d", "somewhere / somewhere"},
    };
    for (const auto& c : cases) EXPECT_EQ(CL_ParseMacroString(c.text), c.want) << c.text;

    // Too long a result is cut, never fatal.
    std::string many;
    // Each %h becomes "75", so the full result would be 1200 characters.
    for (int i = 0; i < 600; ++i) many += "%h";
    EXPECT_EQ(std::string(CL_ParseMacroString(many.c_str())).size(),
              static_cast<std::size_t>(kMacroStringLimit));
    const std::string long_text(3000, 'z');
    EXPECT_EQ(std::string(CL_ParseMacroString(long_text.c_str())), long_text.substr(0, kMacroStringLimit));
}

const char* ShoutMacro() {
    return "shout";
}

TEST_F(Teamplay, AddMacroRefusesTakenNamesAndLateRegistration) {
    Run("set loud 1\n");
    EXPECT_EQ(Printed([] { Cmd_AddMacro("loud", ShoutMacro); }),
              "Cmd_AddMacro: loud already defined as a var\n");
    EXPECT_EQ(Printed([] { Cmd_AddMacro("health", ShoutMacro); }), "Cmd_AddMacro: health already defined\n");
    Run("cl_parsesay 1\n");
    cl.stats[Stat::Health] = 42;
    // $loud gives nothing at all: the macro was refused, and the variable of that name isn't used
    // in its place.
    EXPECT_STREQ(CL_ParseMacroString("$health $loud"), "42 ");  // the first macro kept, none added
    cmd_registration_closed = true;
    EXPECT_THROW(Cmd_AddMacro("late", ShoutMacro), FatalError);
    // The flag is global, so leaving it set would make later macro registrations fatal as well.
    cmd_registration_closed = false;
}

TEST_F(Teamplay, BestWeaponAndAmmo) {
    const text_macro_t* best = nullptr;
    const text_macro_t* ammo = nullptr;
    // The functions are fetched from the macro list by name and read the client's state at each
    // call, so they can be found once and used for every row.
    for (const text_macro_t* m = tp.macros; m; m = m->next) {
        if (std::string(m->name) == "bestweapon") best = m;
        if (std::string(m->name) == "bestammo") ammo = m;
    }
    ASSERT_TRUE(best && ammo);
    // A weapon counts only if it is owned and has ammo, and the count is that of the weapon
    // chosen. The last two rows differ only in 0x20: with it the answer is rl and its 3 rockets,
    // without it lg and its 9 cells.
    const struct {
        int items, shells, nails, rockets, cells;
        const char *weapon, *count;
    } cases[] = {
        {0, 0, 0, 0, 0, "something", "0"},           {0x1000, 0, 0, 0, 0, "axe", "0"},
        {0x1000 | 0x1 | 0x2, 1, 0, 0, 0, "sg", "1"},  // the double barrel wants two shells
        {0x1 | 0x2, 2, 0, 0, 0, "ssg", "2"},         {0x8 | 0x10, 0, 5, 0, 0, "sng", "5"},
        {0x10 | 0x40 | 0x20, 0, 0, 3, 9, "rl", "3"},  // the rocket launcher is looked at last
        {0x10 | 0x40, 0, 0, 3, 9, "lg", "9"},
    };
    for (const auto& c : cases) {
        cl.items = c.items;
        cl.stats[Stat::Shells] = c.shells;
        cl.stats[Stat::Nails] = c.nails;
        cl.stats[Stat::Rockets] = c.rockets;
        cl.stats[Stat::Cells] = c.cells;
        EXPECT_STREQ(best->value(), c.weapon) << c.items;
        EXPECT_STREQ(ammo->value(), c.count) << c.items;
    }
}

TEST_F(Teamplay, LocationFilesSkipCommentsAndReportBadLinesOnce) {
    WriteLoc("arena.loc",
             "// the arena\n"
             "80 -160 240 red base\r\n"
             "10 2x 30 broken\n"
             "\n"
             "-800\t800  0   a very long name that goes past thirty-one characters\n"
             "1 2 3\n");
    EXPECT_EQ(
        Run("loadloc arena\n"),
        "Error in loc file on line #3\nError in loc file on line #6\nLoaded locs/arena.loc (2 locations)\n");
    EXPECT_EQ(Cvar_NumberOf("cl_loadlocs"), 1);
    ASSERT_EQ(tp.location_count, 2);
    EXPECT_STREQ(tp.locations[0].name, "red base");
    EXPECT_EQ(tp.locations[0].y, -160);
    // Names are cut to 31 characters, which is just where "past" ends.
    EXPECT_EQ(std::string(tp.locations[1].name),
              std::string("a very long name that goes past").substr(0, 31));
    EXPECT_EQ(tp.locations[1].x, -800);

    EXPECT_EQ(CL_LocationText(), std::string("somewhere"));  // not connected
    StandAt(10, -20, 30);                                    // (80, -160, 240) in file units
    EXPECT_STREQ(CL_LocationText(), "red base");
    // The nearest location is taken, with no exact match needed: times 8 this is (-792, 792, 0),
    // about 11 units from (-800, 800, 0).
    StandAt(-99, 99, 0);
    EXPECT_STREQ(CL_LocationText(), tp.locations[1].name);

    EXPECT_EQ(Run("loadloc\n"), "loadloc <filename> : load a loc file\n");
    EXPECT_EQ(Run("loadloc missing\n"), "Could not load locs/missing.loc\n");
    // With true as the second argument a missing file is passed over in silence; the command above
    // reports it.
    EXPECT_EQ(Printed([] { CL_LoadLocFile("missing", true); }), "");
    EXPECT_EQ(Printed([] { CL_LoadLocFile(std::string(600, 'l').c_str(), false); }),
              "CL_LoadLocFile: path name > MAX_OSPATH\n");
    CL_ResetLocations();
    EXPECT_STREQ(CL_LocationText(), "somewhere");
}

TEST_F(Teamplay, DeathLocationIsRememberedWithLocFiles) {
    WriteLoc("base.loc", "0 0 0 lobby\n");
    // A name that already ends in .loc is found as well as the bare "arena" above.
    Run("loadloc base.loc\ncl_locfiles 1\ncl_parsesay 1\n");
    StandAt(0, 0, 0);
    tp.previous_health = 100;
    // Exactly 0 counts as dead. The place is stored at this moment, so the file must be loaded and
    // the player standing there beforehand.
    CL_HealthTriggers(0);
    StandAt(5000, 5000, 0);
    EXPECT_STREQ(tp.death_location, "lobby");
    EXPECT_STREQ(CL_ParseMacroString("%d %L"), "lobby lobby");
}

TEST_F(Teamplay, SetcronoSetsTheTimedCommand) {
    for (cvar_rec* v : {&crono, &cronostep, &cronocmd, &cronotime}) Cvar_RegisterVariable(v);
    EXPECT_EQ(Run("setcrono 1\n"), "setcrono <delay> <command> <times>\ntimes = -1, forever. 2\n");
    // The delay, command and count are echoed with six decimals, while cronotime starts at 0.
    EXPECT_EQ(Run("setcrono 2.5 \"echo hi\" 3\n"), "cmd:echo hi,times 3.000000, step 2.500000\n");
    EXPECT_STREQ(cronocmd.string, "echo hi");
    EXPECT_EQ(cronotime.value, 0);
    Run("setcrono 1 wait\n");
    EXPECT_STREQ(crono.string, "");
}

TEST_F(Teamplay, ServerSettingsGoToEverySpawnedClient) {
    static svclient clients[3];
    // Static storage keeps 196608 bytes off the stack, and the server's client pointer set below
    // stays valid after the test.
    static std::uint8_t storage[3][65536];
    for (int i = 0; i < 3; ++i) SZ_Attach(clients[i].message, storage[i], sizeof storage[i]);
    clients[0].active = clients[0].spawned = 1;
    clients[1].active = 1;  // not spawned yet
    svs.clients = clients;
    svs.maxclients = 3;
    sv.active = 1;
    // Two ways to be sent: flagged has CVAR_SERVER, while named has no flag but carries sv_ inside
    // its name. plain has neither and must stay out.
    static cvar_rec flagged("gravity_scale", "2", CVAR_SERVER), named("my_sv_rate", "9"), plain("plain", "1");
    for (cvar_rec* v : {&flagged, &named, &plain}) Cvar_RegisterVariable(v);
    CL_ServerToClientSettingsCmd();
    // Built with its length, because each message ends in a zero byte and a plain C string would
    // stop at the first.
    const std::string sent(reinterpret_cast<const char*>(storage[0]), clients[0].message.cursize);
    const auto line = [](const char* text) {
        // One message is the type byte, the text and a closing zero. Searching for all of it
        // proves the framing as well as the words.
        return static_cast<char>(Svc::StuffText) + std::string(text) + '\0';
    };
    EXPECT_NE(sent.find(line("gravity_scale \"2\"\n")), std::string::npos);
    EXPECT_NE(sent.find(line("my_sv_rate \"9\"\n")), std::string::npos);
    EXPECT_EQ(sent.find("plain \""), std::string::npos);
    EXPECT_EQ(clients[1].message.cursize, 0);
}

}  // namespace
