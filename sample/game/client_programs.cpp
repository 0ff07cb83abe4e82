// The client's own programs: "fx.dat" (the effects of the temporary entities), "clhud.dat" (the
// status numbers) and "conproc.dat" (console commands written in game logic). They run only
// when cl_fxprog is set before the client starts ("+set cl_fxprog 1" or a line in autoexec.cfg),
// and each one says in the console what it was asked to do, so that a player can watch them.
#include "game/content.h"
#include "game/program.h"

namespace {

// The builtin slots that the client programs use.
struct Slot {
    const char* name;
    int slot;
    int result;
};
constexpr Slot kClientBuiltins[] = {
    {"ftos", 26, kTypeString},           {"vtos", 27, kTypeString},
    {"cvar_setnumber", 176, kTypeVoid},  {"print", 178, kTypeVoid},
    {"spark_burst128", 166, kTypeVoid},  {"fx_cloudpuff", 136, kTypeVoid},
    {"registercommand", 173, kTypeVoid},
};

// Readies a client program: the shared interpreter expects the server program's system
// functions, which do nothing here.
void StartClientProgram(GameProgram& program) {
    for (const Slot& b : kClientBuiltins) program.builtin(b.name, b.slot, b.result);
    for (const char* name :
         {"frame_start", "player_pre_think", "player_post_think", "suicide", "client_connect",
          "put_in_server", "client_disconnect", "new_parms", "change_parms"})
        program.function(name);
}

// "fx.dat": the explosion gets a shower of extra sparks and the teleport a cloud, on top of the
// client's own effects; parameter 0 holds the event's point.
Bytes EffectsProgram() {
    GameProgram fx;
    StartClientProgram(fx);
    {
        Code c = fx.function("Te_Explosion", {kTypeVector});
        const Val origin = c.param(0);
        c.call("print", {c.str("fx: explosion at ")});
        c.call("print", {c.call("vtos", {origin})});
        c.call("print", {c.str("\n")});
        c.call("spark_burst128", {origin});
    }
    {
        Code c = fx.function("Te_Teleport", {kTypeVector});
        const Val origin = c.param(0);
        c.call("print", {c.str("fx: teleport\n")});
        c.call("fx_cloudpuff", {origin});
    }
    return fx.finish();
}

// "clhud.dat": each change of a status number is counted, and the count and the last number
// changed are kept in two console variables that the HUD's debugging line can show.
Bytes HudProgram() {
    GameProgram hud;
    hud.global("changes", kTypeFloat);
    StartClientProgram(hud);
    Code c = hud.function("StatUpdate", {kTypeFloat});
    const Val stat = c.param(0);
    const Val changes = c.global("changes");
    c.assign(changes, c.add(changes, c.num(1)));
    c.call("cvar_setnumber", {c.str("scratch1"), stat});
    c.call("cvar_setnumber", {c.str("scratch2"), changes});
    c.call("print", {c.str("clhud: stat ")});
    c.call("print", {c.call("ftos", {stat})});
    c.call("print", {c.str(" changed\n")});
    return hud.finish();
}

// "conproc.dat": the command "fxinfo" reports the frames drawn since the level began and echoes
// its first two arguments; the client's calls at a new level and after the precache say so.
Bytes ConsoleProgram() {
    GameProgram con;
    con.global("frames", kTypeFloat);
    StartClientProgram(con);
    {
        Code c = con.function("Loaded");
        c.call("registercommand", {c.str("fxinfo")});
        c.call("print", {c.str("conproc: loaded\n")});
    }
    {
        Code c = con.function("NewMap");
        c.assign(c.global("frames"), c.num(0));
        c.call("print", {c.str("conproc: new map\n")});
    }
    {
        Code c = con.function("PrecacheClient");
        c.call("print", {c.str("conproc: precache\n")});
    }
    {
        Code c = con.function("FrameSounds");
        const Val frames = c.global("frames");
        c.assign(frames, c.add(frames, c.num(1)));
    }
    {
        Code c = con.function("fxinfo", {kTypeString, kTypeString});
        c.call("print", {c.str("conproc: fxinfo ")});
        c.call("print", {c.param(0)});
        c.call("print", {c.str(" ")});
        c.call("print", {c.param(1)});
        c.call("print", {c.str(", frames ")});
        c.call("print", {c.call("ftos", {c.global("frames")})});
        c.call("print", {c.str("\n")});
    }
    return con.finish();
}

void BuildClientPrograms(SampleOutput& output) {
    output.pack("fx.dat", EffectsProgram());
    output.pack("clhud.dat", HudProgram());
    output.pack("conproc.dat", ConsoleProgram());
}

const SampleRegistration registered{71, "client programs", BuildClientPrograms};

}  // namespace
