// The client's programs: loading them after the server's program, the calls the client makes
// into each, and the console commands the console program defines.
#include "client/cl_main.h"
#include "client/cl_progs.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "host/host.h"
#include "server/vm/edict.h"
#include "server/vm/vm_env.h"

#include <string>

namespace {

// Two more than the six arguments a console command passes on, so the last two slots of "hello"
// show that nothing is written past the sixth.
constexpr int kConprocParms = 8;

// Each named function counts its calls in the global of the same name with "_calls" added.
void CountingFunctions(ProgsAssembler& as, const std::vector<std::string>& names) {
    for (const std::string& name : names) as.global(name + "_calls");
    for (const std::string& name : names) {
        ProgsFunction& f = as.function(name);
        const int counter = as.global_word(name + "_calls");
        // The counter word is operand and destination at once, so its count carries over from call
        // to call. It is a float, which is why the tests read it through GlobalFloat.
        f.op(OP_ADD_F, counter, as.constant(1), counter);
        f.ret();
    }
}

void FxProgram(ProgsAssembler& as) {
    as.system_globals();
    CountingFunctions(as, {"Te_Spike", "Te_Explosion"});
    as.end_function();
}

void HudProgram(ProgsAssembler& as) {
    as.system_globals();
    const int stat = as.global("stat");
    CountingFunctions(as, {"Other"});
    // The one parameter is a single word. Keeping it in "stat" shows both that a call ran and
    // which value it passed.
    ProgsFunction& f = as.function("StatUpdate", {1});
    f.op(OP_STORE_F, f.parm(0), stat);
    f.ret();
    as.end_function();
}

// "Loaded" registers "hello", which keeps each of its eight string parameters in argN.
void ConprocProgram(ProgsAssembler& as) {
    as.system_globals();
    as.builtin("registercommand", 173, {1});
    // A call instruction needs a global word that holds the function, so the builtin is declared
    // first and its value taken afterwards.
    const int reg = as.function_value("registercommand");
    const int name = as.constant_string("hello");
    for (int i = 0; i < kConprocParms; ++i) as.global("arg" + std::to_string(i), kTypeString);
    CountingFunctions(as, {"NewMap", "PrecacheClient", "FrameSounds"});
    ProgsFunction& loaded = as.function("Loaded");
    loaded.call(reg, {{name}});
    loaded.ret();
    // The name must equal the string that "Loaded" registers, since running the command runs the
    // function of that name. Each of the eight parameters is one word wide.
    ProgsFunction& hello = as.function("hello", std::vector<int>(kConprocParms, 1));
    for (int i = 0; i < kConprocParms; ++i)
        hello.op(OP_STORE_S, hello.parm(i), as.global_word("arg" + std::to_string(i)));
    hello.ret();
    as.end_function();
}

// Name lookup and pr_globals both work on the selected program, so the scope selects `set` for the
// time of the read. The name must exist in that program, because the result of the lookup is used
// directly.
int Global(progset_t& set, const std::string& name) {
    ProgsetScope scope(&set);
    return pr_globals[ED_GlobalByName(name.c_str())->ofs].i;
}
float GlobalFloat(progset_t& set, const std::string& name) {
    ProgsetScope scope(&set);
    return pr_globals[ED_GlobalByName(name.c_str())->ofs].f;
}
std::string Arg(int i) {
    const int value = Global(pr_conproc, "arg" + std::to_string(i));
    // A string global that was never filled holds 0, which is reported as "(unset)" to tell it
    // from an argument that was passed.
    return value ? PR_GetString(value) : "(unset)";
}

class ClientProgs : public testing::Test {
protected:
    // Registers the variable and writes the three program files, but loads none of them. Each test
    // first chooses its settings or damages a file and then calls CL_LoadClientProgs itself.
    void SetUp() override {
        Cvar_RegisterVariable(&cl_fxprog);
        ProgsAssembler fx, hud, conproc;
        FxProgram(fx);
        HudProgram(hud);
        ConprocProgram(conproc);
        env_.write("fx.dat", fx.finish());
        env_.write("clhud.dat", hud.finish());
        env_.write("conproc.dat", conproc.finish());
        Host_InstallClientHooks();
    }
    // A server program loaded before the client's, as on a listen server.
    std::uint16_t LoadServerProgram() {
        ProgsAssembler progs;
        progs.system_globals();
        CountingFunctions(progs, {"main"});
        progs.end_function();
        env_.load(progs);
        // The checksum of the selected program. Tests compare it after loading the client's
        // programs to see that the server's program is current again.
        return pr_crc;
    }
    VmEnv env_;
};

TEST_F(ClientProgs, EachProgramReceivesItsCalls) {
    const std::uint16_t crc = LoadServerProgram();
    // Has to come before the load, which reads no file while the variable is off.
    Cvar_Set("cl_fxprog", "1");
    CL_LoadClientProgs();
    EXPECT_TRUE(cl_fxprogs_loaded);
    EXPECT_EQ(pr_progset, &pr_progs);
    EXPECT_EQ(pr_crc, crc);
    EXPECT_GT(pr_fx.edict_size, 0);
    EXPECT_GT(pr_clhud.edict_size, 0);
    EXPECT_TRUE(Cmd_IsCommand("hello"));

    // The second argument names the program to search, so the server's program can stay selected
    // around the call.
    ASSERT_NE(PR_CallNamedFunction("Te_Spike", &pr_fx), nullptr);
    EXPECT_EQ(GlobalFloat(pr_fx, "Te_Spike_calls"), 1);

    const int stat_update = CL_HudFunction("StatUpdate");
    ASSERT_NE(stat_update, 0);
    // Index 0 stands for "no such function", so a caller can test the result before using it.
    EXPECT_EQ(CL_HudFunction("Missing"), 0);
    CL_CallHudFunction(stat_update, 4);
    EXPECT_EQ(GlobalFloat(pr_clhud, "stat"), 4);
    CL_CallHudFunction(pr_clhud.numfunctions, 9);  // out of the table: nothing runs
    // Still 4 from the call before; a 9 here would mean the index one past the last function had
    // been run.
    EXPECT_EQ(GlobalFloat(pr_clhud, "stat"), 4);

    CL_CallConsoleProgram("NewMap");
    CL_CallConsoleProgram("PrecacheClient");
    CL_CallConsoleProgram("PrecacheClient");
    // An unknown name between known ones must neither stop nor disturb the later calls: the counts
    // end at 1, 2 and 1.
    CL_CallConsoleProgram("NoSuchFunction");
    CL_CallConsoleProgram("FrameSounds");
    EXPECT_EQ(GlobalFloat(pr_conproc, "NewMap_calls"), 1);
    EXPECT_EQ(GlobalFloat(pr_conproc, "PrecacheClient_calls"), 2);
    EXPECT_EQ(GlobalFloat(pr_conproc, "FrameSounds_calls"), 1);
    EXPECT_EQ(pr_progset, &pr_progs);
}

TEST_F(ClientProgs, ConsoleCommandsPassUpToSixArguments) {
    Cvar_Set("cl_fxprog", "1");
    CL_LoadClientProgs();
    EXPECT_EQ(pr_progset, &pr_progs);  // also while progs.dat is not loaded yet

    Cmd_RunLine("hello a b", CmdSource::Command);
    EXPECT_EQ(pr_progset, &pr_progs);
    EXPECT_EQ(Arg(0), "a");
    EXPECT_EQ(Arg(1), "b");
    // Two arguments were typed, so the third parameter arrives as 0.
    EXPECT_EQ(Arg(2), "(unset)");

    const std::string long_arg(300, 'x');
    // Eight arguments, with the long one first. It is cut from 300 to 199 characters, the sixth is
    // "6", and "7" and "8" are dropped, which leaves the last two parameters at 0.
    Cmd_RunLine(("hello " + long_arg + " 2 3 4 5 6 7 8").c_str(), CmdSource::Command);
    EXPECT_EQ(Arg(0), std::string(199, 'x'));
    EXPECT_EQ(Arg(5), "6");
    EXPECT_EQ(Arg(6), "(unset)");
    EXPECT_EQ(Arg(7), "(unset)");
}

TEST_F(ClientProgs, NothingIsReadWithTheVariableOffAndBadFilesLoadNothing) {
    const std::uint16_t crc = LoadServerProgram();
    // The variable is left off here, so the load returns with all three programs empty although
    // their files exist.
    CL_LoadClientProgs();
    EXPECT_EQ(pr_fx.header, nullptr);
    EXPECT_EQ(pr_clhud.header, nullptr);
    EXPECT_EQ(pr_conproc.header, nullptr);
    EXPECT_FALSE(cl_fxprogs_loaded);
    EXPECT_FALSE(Cmd_IsCommand("hello"));
    // With no program loaded the entry points must still be callable: the lookup gives 0 and the
    // calls below do nothing, leaving the server's program selected.
    EXPECT_EQ(CL_HudFunction("StatUpdate"), 0);
    CL_CallConsoleProgram("NewMap");
    CL_ConprocCommand();
    EXPECT_EQ(pr_progset, &pr_progs);
    EXPECT_EQ(pr_crc, crc);

    // A cut-off "fx.dat" and a missing "conproc.dat" cost those two programs only.
    ProgsAssembler fx;
    FxProgram(fx);
    Bytes cut = fx.finish();
    // Half the length keeps the start of the file but loses later parts, so the load has to notice
    // the damage and leave pr_fx without a header.
    cut.resize(cut.size() / 2);
    env_.write("fx.dat", cut);
    std::filesystem::remove(env_.game_path("conproc.dat"));
    Cvar_Set("cl_fxprog", "1");
    const std::string printed = Printed([] { CL_LoadClientProgs(); });
    EXPECT_NE(printed.find("fx.dat"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Can't load conproc.dat gamelogic"), std::string::npos);
    EXPECT_EQ(pr_fx.header, nullptr);
    EXPECT_FALSE(cl_fxprogs_loaded);
    // The HUD program sits between the two failures in this test, so its header shows that one
    // failed file does not stop the others.
    EXPECT_NE(pr_clhud.header, nullptr);
    EXPECT_EQ(pr_conproc.header, nullptr);
    EXPECT_EQ(pr_progset, &pr_progs);
}

// Slot 173 after start-up refuses the command instead of ending the program.
TEST_F(ClientProgs, RegisteringAfterStartUpIsRefused) {
    Cvar_Set("cl_fxprog", "1");
    // The flag is global, so it is closed only around the load, in which "Loaded" tries to
    // register "hello", and opened again at once for the tests that follow.
    cmd_registration_closed = true;
    const std::string printed = Printed([] { CL_LoadClientProgs(); });
    cmd_registration_closed = false;
    EXPECT_NE(printed.find("Can't add command hello"), std::string::npos);
    EXPECT_FALSE(Cmd_IsCommand("hello"));
}

}  // namespace
