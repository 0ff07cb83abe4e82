// A level for the builtin and spawning tests: a room with a door brush ("*1"), a program whose
// functions report to the test through a probe builtin, the level's edicts, its message buffers
// and two client slots. Builtins are called straight from the test with typed arguments.
#pragma once

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/terrain.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/message.h"
#include "os/error.h"
#include "os/terminal.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "server/world.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/map.h"
#include "writers/progs_asm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Sets up a small server level in which a test can call builtins without running a program. SetUp
// clears the global server state and begins an assembled program; the test may then add functions
// to it, and Start writes the map and program to disk, loads both and prepares edicts, message
// buffers and client slots. After that, Call puts arguments into the parameter globals and runs a
// builtin, and the result is read back from the return global. Most of this state is global (sv,
// svs, pr_progs, the hooks), so nothing here works before Start and only one level exists at a
// time.
inline constexpr int kBuiltinProbeSlot = 300;

// One call of a program function, as the probe builtin saw it.
struct BuiltinProbe {
    std::string function;
    // The raw value of the self global, so compare it with EDICT_TO_PROG(ed) and not with an edict
    // number.
    int self = 0;
};
// Grows in call order during a test; SetUp empties it, so entries do not carry over to the next
// test.
inline std::vector<BuiltinProbe> builtin_probes;

// An integer word, as field values are.
struct PfWord {
    // A bare int argument turns into a float, so an integer bit pattern has to be wrapped:
    // PfArg(3) writes 3.0f, PfArg(PfWord{3}) writes the integer 3.
    int value;
};

// A builtin argument: a number, a vector, a text, an entity or a raw word.
struct PfArg {
    // Says which of the members below holds the value; Call reads that one and ignores the rest.
    enum Kind { Float, Vector, Text, Entity, Word } kind;
    float f = 0;
    int i = 0;
    Vec3 v;
    std::string s;
    const edict* e = nullptr;
    PfArg(float x) : kind(Float), f(x) {}
    PfArg(double x) : kind(Float), f(static_cast<float>(x)) {}
    PfArg(int x) : kind(Float), f(static_cast<float>(x)) {}
    PfArg(const Vec3& x) : kind(Vector), v(x) {}
    PfArg(const char* x) : kind(Text), s(x) {}
    PfArg(const std::string& x) : kind(Text), s(x) {}
    PfArg(const edict* x) : kind(Entity), e(x) {}
    PfArg(PfWord x) : kind(Word), i(x.value) {}
};

class BuiltinEnv : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_ / "ov1/maps");
        // Forgets the models of an earlier test, so that the same map name is loaded again from
        // this test's folder.
        mod_numknown = 0;
        TestCore_Start({}, folder_.path().c_str());
        Mod_Setup();
        R_MakeNoTexture();
        SV_Setup();
        sv = svlevel{};
        svs = svstatic{};
        pf_hooks = pf_client_hooks{};
        builtin_probes.clear();
        PR_RegisterServerBuiltins();
        static const builtin_row rows[] = {
            {kBuiltinProbeSlot, "probe", [] {
                 builtin_probes.push_back({PR_ParmString(0), PR_GlobalInt(GlobalWord::Self)});
             }}};
        PR_RegisterBuiltins(rows);
        // Program calls and the direct calls made by Call go through the same table.
        pr_progs.builtins = &PR_BuiltinTable;
        as.system_globals();
        as.system_fields();
        // The enumerators serve as field indices, so the number of words to reserve is the last
        // index plus one.
        as.reserve_fields(static_cast<int>(EntityField::Attraction) + 1);
        as.builtin("probe", kBuiltinProbeSlot, {1});
    }
    // Start points these hooks at the level's state; they are global and would otherwise outlive
    // the test.
    void TearDown() override { vm_hooks = vm_server_hooks{}; }

    // A program function that reports its name (and so marks a class as spawnable).
    void Reporter(const char* name) {
        // The function passes its own name to the probe, so builtin_probes shows which function
        // ran and for which self. Add reporters before Start, which finishes the program.
        ProgsFunction& f = as.function(name);
        f.call(as.function_value("probe"), {{as.constant_string(name)}});
        f.ret();
        as.end_function();
    }

    // Writes the map and the program and sets the level up with `clients` client slots.
    void Start(int clients = 2) {
        WriteMap();
        ASSERT_TRUE(WriteFileBytes(folder_ / "ov1/progs.dat", as.finish()));
        const int size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard);
        ASSERT_GT(size, 0);
        // The edict layout comes from the loaded program, so this has to precede ED_SetupLevel and
        // any use of EDICT_NUM.
        ED_SetLayout(size, pr_progs.entityfields);
        PR_FindExtensionFields();
        sv.worldmodel = Mod_LoadByName("maps/room.bsp", true);
        // The line tests read the server's world, as on a dedicated server.
        env_hooks.server_world = [] { return sv.worldmodel; };
        // Models and precache names share their indices: 1 is the room, 2 its door. "*1" is a
        // brush model inside the room's file, so the room must be loaded first.
        sv.models[1] = sv.worldmodel;
        sv.models[2] = Mod_LoadByName("*1", true);
        sv.model_precache[0] = "";
        sv.model_precache[1] = "maps/room.bsp";
        sv.model_precache[2] = "*1";
        sv.sound_precache[0] = "";
        sv.time = 1.0;
        sv.state = ServerState::Loading;
        ED_SetupLevel(clients);
        vm_hooks.unlink_entity = SV_UnlinkEntity;
        vm_hooks.level_time = [] { return sv.time; };
        SV_ResetWorldLinks();
        SZ_Attach(sv.datagram, sv.datagram_buf, kMaxDatagram);
        SZ_Attach(sv.reliable_datagram, sv.reliable_datagram_buf, kMaxDatagram);
        SZ_Attach(sv.signon, sv.signon_buf, kMaxSignonBuffer);
        // Lets a test fill a buffer past its size without that ending in an error.
        sv.datagram.allowoverflow = sv.reliable_datagram.allowoverflow = sv.signon.allowoverflow = 1;
        edict* world = EDICT_NUM(0);
        world->set_float(EntityField::ModelIndex, 1);
        world->set_float(EntityField::Solid, static_cast<float>(SolidType::Bsp));
        world->set_float(EntityField::MoveType, 7);
        // The fixture owns the slots; svs.clients merely points at them.
        clients_ = std::make_unique<svclient[]>(static_cast<std::size_t>(clients));
        svs.clients = clients_.get();
        svs.maxclients = svs.maxclientslimit = clients;
        for (int i = 0; i < clients; ++i) {
            svclient& client = svs.clients[i];
            SZ_Attach(client.message, client.msgbuf, kMaxClientMessage);
            client.message.allowoverflow = 1;
            // Edict 0 is the world, so slot i has edict i + 1: two clients take edicts 1 and 2.
            // The slots stay inactive until Player is called.
            client.player = EDICT_NUM(i + 1);
        }
    }

    // Runs builtin `slot` with the arguments, as a program call would.
    void Call(int slot, const std::vector<PfArg>& args = {}) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Parameters have fixed places in the globals, wide enough for the three words of a
            // vector.
            pr_word* w = pr_globals + PR_ParmWord(static_cast<int>(i));
            const PfArg& a = args[i];
            switch (a.kind) {
                case PfArg::Float:
                    w[0].f = a.f;
                    break;
                case PfArg::Vector:
                    w[0].f = a.v.x, w[1].f = a.v.y, w[2].f = a.v.z;
                    break;
                case PfArg::Text:
                    // The program's string refers to the characters kept in texts_, not to the
                    // caller's argument, which may be a temporary.
                    w[0].i = PR_SetString(texts_.emplace_back(a.s).c_str());
                    break;
                case PfArg::Entity:
                    w[0].i = EDICT_TO_PROG(a.e);
                    break;
                case PfArg::Word:
                    w[0].i = a.i;
                    break;
            }
        }
        // Builtins with a variable number of arguments read the count from here, so it must be set
        // before the call.
        pr_vm.argc = static_cast<int>(args.size());
        PR_BuiltinTable.functions[slot]();
    }
    // These four read the same return global as different types. Choose the one that fits the
    // builtin, and read it before the next Call overwrites it.
    static float Float() { return PR_GlobalFloat(GlobalWord::Return); }
    static Vec3 Vector() { return PR_GlobalVector(GlobalWord::Return); }
    static std::string Text() { return PR_GetString(PR_GlobalInt(GlobalWord::Return)); }
    static edict* Entity() { return PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Return)); }
    static void SetSelf(const edict* ed) { PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ed); }

    // A live entity with a box at an origin, linked.
    edict* Spawn(const Vec3& origin, const Vec3& mins = {}, const Vec3& maxs = {},
                 SolidType solid = SolidType::Not) {
        edict* ed = ED_Alloc();
        ed->set_vector(EntityField::Origin, origin);
        ed->set_vector(EntityField::Mins, mins);
        ed->set_vector(EntityField::Maxs, maxs);
        ed->set_vector(EntityField::Size, maxs - mins);
        ed->set_float(EntityField::Solid, static_cast<float>(solid));
        // Linking comes last because it files the entity by the origin, box and solidity set
        // above. A test that changes them later has to link again.
        SV_LinkEntity(ed, false);
        return ed;
    }
    // Client slot i's player (entity i + 1), active and spawned.
    edict* Player(int i, const Vec3& origin) {
        // i must be below the count given to Start. Unlike Spawn, this does not link the entity or
        // give it a box.
        svs.clients[i].active = svs.clients[i].spawned = 1;
        edict* ed = EDICT_NUM(i + 1);
        ed->free = 0;
        ed->set_vector(EntityField::Origin, origin);
        ed->set_float(EntityField::Health, 100);
        return ed;
    }

    std::string game_path(const std::string& name) const { return folder_ / ("ov1/" + name); }
    // Copies the bytes written so far, so the result survives a later clearing of the buffer.
    static std::vector<std::uint8_t> Bytes(const sizebuf& b) { return {b.data, b.data + b.cursize}; }

    ProgsAssembler as;

private:
    void WriteMap() {
        MapSource source;
        // The world is an empty space 1024 by 1024 by 256 with a solid block across y 200 to 232.
        // The second entity, the door, becomes "*1": a box 32 by 128 by 128 standing at the middle
        // of the floor.
        source.entities.push_back({{{"classname", "worldspawn"}},
                                   {{{-512, -512, 0}, {512, 512, 256}, MapContents::Empty, "wall"},
                                    {{-64, 200, 0}, {64, 232, 256}, MapContents::Solid, "wall"}}});
        source.entities.push_back(
            {{{"classname", "func_door"}}, {{{-16, -64, 0}, {16, 64, 128}, MapContents::Solid, "wall"}}});
        // 16 by 16 texels need 256 bytes; a change of size must change both.
        source.textures = {MapTexture{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
        MapPalette palette{};
        const MapFiles files = Map_Build(source, palette);
        ASSERT_TRUE(WriteFileBytes(folder_ / "ov1/maps/room.bsp", files.bsp));
    }

    TempFolder folder_;
    // A deque leaves its strings in place as it grows, so the pointers given to PR_SetString stay
    // valid for the whole test. A vector could move them.
    std::deque<std::string> texts_;
    std::unique_ptr<svclient[]> clients_;
};

// The message of the HostError that `f` throws, and what the console printed meanwhile.
struct BuiltinError {
    std::string message;
    std::string printed;
};
inline BuiltinError BuiltinErrorOf(const std::function<void()>& f) {
    BuiltinError report;
    // As a dedicated server the console prints to standard output, where the capture can collect
    // it.
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    try {
        f();
        // Marks a normal return, so a test expecting an error fails with a readable text.
        report.message = "(no error)";
    } catch (const HostError& error) {
        report.message = error.what();
    }
    // Placed after the catch so that both paths end the capture and restore the flag. f should
    // throw nothing but HostError.
    report.printed = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return report;
}
inline std::string BuiltinPrinted(const std::function<void()>& f) {
    // An error thrown by f is swallowed here; use BuiltinErrorOf when it matters.
    return BuiltinErrorOf(f).printed;
}
