// Temporary-entity events, the beam list and the projectile list: every event type is read to
// its end, malformed ones end the connection, beams follow their owner and projectiles end by
// their lifetime mode or at the level reset.
#include "client/cl_tent.h"

#include "assets/model.h"
#include "assets/palette.h"
#include "client/chase.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/hooks.h"
#include "core/message.h"
#include "net/net.h"
#include "net/protocol.h"
#include "render/particles/fx_pool.h"
#include "render/particles/projectiles.h"
#include "render/particles/sparks.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "server/sv_main.h"
#include "server/vm/progs.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/errors.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"
#include "writers/progs_asm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Storage that net_message is attached to in SetUp. It outlives each call of Parse, which only
// replaces its bytes and length.
std::uint8_t incoming[kNetMessageSize];
// Filled with the identity mapping in SetUp, so each colour maps to itself, and lent to the client
// through host_colormap until TearDown.
std::uint8_t colour_map[kTranslationSize];

using writer = std::function<void(sizebuf&)>;

// Runs one whole server message through the real parser. `write` fills a scratch buffer, whose
// bytes and length then become the contents of net_message. SetUp must have attached net_message
// to `incoming`, or the copied bytes would not be the ones parsed.
void Parse(const writer& write) {
    std::vector<std::uint8_t> storage(kNetMessageSize);
    sizebuf out;
    SZ_Attach(out, storage.data(), static_cast<int>(storage.size()));
    write(out);
    std::memcpy(incoming, out.data, static_cast<std::size_t>(out.cursize));
    net_message.cursize = out.cursize;
    CL_ParseServerMessage();
}

void PutVec(sizebuf& m, const Vec3& v) {
    for (int i = 0; i < 3; ++i) MSG_PutCoord(m, v[i]);
}

// Writes a complete beam event for the types that name no model of their own: the owner's entity
// number comes before the two ends, in the order the client reads them.
void PutBeam(sizebuf& m, int type, int entity, const Vec3& start, const Vec3& end) {
    MSG_PutByte(m, Svc::TempEntity);
    MSG_PutByte(m, type);
    MSG_PutShort(m, entity);
    PutVec(m, start);
    PutVec(m, end);
}

// The data of each type after its type byte, well formed.
void PutEventData(sizebuf& m, int type) {
    // EachProgramFunctionGetsItsEventsVectors expects exactly `a` as the first vector and `b` as
    // the second, so changing these numbers means changing that test too. All three differ in
    // every component, which makes a swapped or shifted read visible.
    const Vec3 a{10, 20, 30}, b{40, 50, 60}, c{1, 2, 3};
    switch (type) {
        case 5:
        case 6:
        case 9:
        case 13:
        case 47:
            MSG_PutShort(m, 1);
            PutVec(m, a);
            PutVec(m, b);
            return;
        case 12:
            PutVec(m, a);
            MSG_PutByte(m, 32);
            MSG_PutByte(m, 8);
            return;
        case 14:
        case 15:
            PutVec(m, a);
            PutVec(m, b);
            MSG_PutShort(m, 20);
            return;
        case 17:
        case 46:
            PutVec(m, a);
            PutVec(m, b);
            PutVec(m, c);
            return;
        case 18:
            PutVec(m, a);
            PutVec(m, b);
            PutVec(m, c);
            for (int i = 0; i < 6; ++i) MSG_PutByte(m, 4 + i);
            return;
        // The named beam carries its flags and model name after the vectors. Owner 2, BEAM_NO_ROLL
        // and this model are what EveryTypeIsReadToItsEnd looks for in the beam list.
        case 48:
            MSG_PutShort(m, 2);
            PutVec(m, a);
            PutVec(m, b);
            MSG_PutByte(m, BEAM_NO_ROLL);
            MSG_PutString(m, "progs/bolt2.mdl");
            return;
        case 49:
            // The version byte, which comes before the vectors; 1 is accepted and 2 ends the
            // connection.
            MSG_PutByte(m, 1);
            PutVec(m, a);
            PutVec(m, b);
            // Kind 1, mode 2, lifetime 5 and value 150 in hundredths. Parsed at time 1 they give
            // an end time of 1 + 5 = 6 and a value of 1.5.
            for (int v : {1, 2, 5, 150, 2}) MSG_PutByte(m, v);
            return;
        case 52:
            PutVec(m, a);
            PutVec(m, b);
            PutVec(m, c);
            MSG_PutByte(m, 12);
            MSG_PutByte(m, 3);
            return;
        // Types without a case of their own carry one position and nothing more.
        default:
            PutVec(m, a);
            return;
    }
}

// A model slot that is there without a file.
void ProvideModel(const char* name) {
    modelslot_t* slot = Mod_FindName(name);
    // Marks the slot as already loaded, so an event can name the model although the temporary
    // folder holds no such file.
    slot->needs_load = 0;
    slot->type = ModelType::Sprite;
}

void EnsureVariable(cvar_rec& variable) {
    // Start-up or an earlier test may have registered the variable already, so it is added only
    // when the lookup finds nothing.
    if (!Cvar_Lookup(variable.name)) Cvar_RegisterVariable(&variable);
}

int ProjectilesInUse() {
    int n = 0;
    // Adds the flags themselves, which gives the right count as long as `inuse` is only 0 or 1.
    for (const projectile_t& p : r_projectiles) n += p.inuse;
    return n;
}

class TempEntities : public testing::Test {
protected:
    TempFolder folder;

    void SetUp() override {
        // The folder must be there before the core starts on it; LoadEffectsProgram later writes
        // its programs into "ov1".
        std::filesystem::create_directories(folder / "ov1");
        Printed([this] {
            TestCore_Start({}, folder.path().c_str());
            CL_ClientStartup();
            Mod_Setup();
            for (cvar_rec* v : {&extra_fx, &r_staticfx, &gl_xrayblast, &r_beamadjust, &chase_active})
                EnsureVariable(*v);
        });
        for (int i = 0; i < kTranslationSize; ++i) colour_map[i] = static_cast<std::uint8_t>(i);
        host_colormap = colour_map;
        // Done once per test. Parse relies on this attachment and sets only the length.
        SZ_Attach(net_message, incoming, kNetMessageSize);
        cl_link.state = ca_connected;
        key_dest = KeyDest::Game;
        // The message parser reaches CL_ParseTEnt through this hook, so without it the events
        // would not get to the code under test.
        cl_hooks.parse_temp_entity = CL_ParseTEnt;
        // The models the events in these tests refer to. "progs/nothere.mdl" is left out on
        // purpose, because the malformed rows need a model that cannot be found.
        for (const char* name :
             {"progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl", "progs/beam.mdl", "progs/star2.mdl"})
            ProvideModel(name);
        CL_ClearTempEntities();
        // Expected end times count from here: a lifetime of 5 ends at 6. Tests that need time to
        // pass move cl.time themselves.
        cl.time = 1;
        cl.frametime = 0.05;
        r_visibleents.count = 0;
    }
    void TearDown() override {
        // The hooks and the colour map are global, so they are put back for whatever test runs
        // next.
        cl_hooks = client_hooks_t{};
        host_colormap = nullptr;
    }
    // Parses a message and returns the text of the host error it raised, or "<no error>". Console
    // output is captured and dropped, so a test that needs the printed text calls Printed around
    // Parse instead.
    std::string ParseError(const writer& write) {
        std::string error;
        Printed([&] { error = HostErrorOf([&] { Parse(write); }); });
        return error;
    }
    // Loads an empty "progs.dat" and the effects program `fx`, selects "progs.dat" again and
    // turns the effects program on.
    void LoadEffectsProgram(const Bytes& fx) {
        ProgsAssembler game;
        game.system_globals();
        ASSERT_TRUE(WriteFileBytes(folder / "ov1/progs.dat", game.finish()));
        ASSERT_TRUE(WriteFileBytes(folder / "ov1/fx.dat", fx));
        Printed([] {
            // A failed ASSERT leaves only this lambda, and one above leaves only this function, so
            // callers must check HasFatalFailure() before they use the program.
            ASSERT_GT(PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard), 0);
            ASSERT_GT(PR_LoadProgset("fx.dat", pr_fx, kProgsCrcStandard), 0);
            // Puts the game program back in place, as the client expects when it handles an event;
            // the tests check that it is still selected afterwards.
            PR_SelectProgset(&pr_progs);
        });
        Cvar_Set("cl_fxprog", "1");
    }
    // A global of the effects program by name, or null.
    static pr_word* FxGlobal(const char* name) {
        // Searches the definitions of pr_fx directly and so works whichever program is selected.
        // The result points at the first word of the global, and a vector takes that word and the
        // next two.
        for (int i = 0; i < pr_fx.numglobaldefs; ++i)
            if (std::strcmp(pr_fx.strings + pr_fx.globaldefs[i].s_name, name) == 0)
                return pr_fx.globals + pr_fx.globaldefs[i].ofs;
        return nullptr;
    }
};

constexpr int kPoolSize = 4096;
fxparticle_t pool_records[kPoolSize];

int ActiveParticles() {
    int n = 0;
    // The bound ends the walk even if the list were linked into a ring: the count then stops at
    // 4097, one more than the pool can hold.
    for (const fxparticle_t* p = fx_pool.active; p && n <= kPoolSize; p = p->next) ++n;
    return n;
}

TEST_F(TempEntities, EveryTypeIsReadToItsEnd) {
    // The effects run for real, on a small pool.
    fx_pool.records = pool_records;
    fx_pool.size = kPoolSize;
    // Comes after the records and the size are set, since it builds the lists of the pool from
    // them.
    R_FxClear();
    Printed([] { R_SparkInit(); });
    for (int type = 0; type <= 52; ++type) {
        if (type >= 23 && type <= 45) continue;  // read only by an effects program
        SCOPED_TRACE(type);
        // Cleared before each type, so that the pause seen below can only come from this message.
        cl.paused = 0;
        const std::string error = ParseError([type](sizebuf& m) {
            MSG_PutByte(m, Svc::TempEntity);
            MSG_PutByte(m, type);
            PutEventData(m, type);
            // A pause message right behind the event shows where reading stopped. If the event
            // took one byte too few or too many, the parser would start at the wrong byte and the
            // pause would not arrive.
            MSG_PutByte(m, Svc::SetPause);
            MSG_PutByte(m, 1);
        });
        EXPECT_EQ(error, "<no error>");
        EXPECT_EQ(cl.paused, 1) << "the message after the event was not framed";
    }
    EXPECT_GT(ActiveParticles(), 0);
    // The named beam took its model and flags; the projectile event its scaled value.
    bool named = false;
    for (const beam_t& b : cl_beams)
        named =
            named || (b.entity == 2 && b.model == Mod_FindName("progs/bolt2.mdl") && b.flags == BEAM_NO_ROLL);
    EXPECT_TRUE(named);
    bool projectile = false;
    // The bytes 1, 2, 5 and 150 from PutEventData, seen after decoding.
    for (const projectile_t& p : r_projectiles)
        projectile = projectile || (p.kind == 1 && p.mode == 2 && p.value == 1.5f && p.endtime == 6.0f);
    EXPECT_TRUE(projectile);

    // Every projectile kind and the beams run their emitters for a few frames.
    cl.paused = 0;
    Cvar_Set("r_staticfx", "1");
    Cvar_Set("gl_xrayblast", "2");
    // These last until the list is cleared, so all thirteen kinds are still there in each of the
    // 40 frames below.
    for (int kind = 0; kind <= 12; ++kind)
        R_ProjectileAdd(Vec3{}, Vec3{}, static_cast<ProjectileKind>(kind), PRJ_UNTIL_CLEARED, 43, 0.5f, 2);
    // Summed over all frames, because a beam is drawn on only about half of them and a single
    // frame could show none. The clock stands still in the loop, so no beam runs out.
    int links = 0;
    for (int frame = 0; frame < 40; ++frame) {
        // Each update appends its entities to the visible list, so it is emptied first, as for a
        // new frame.
        r_visibleents.count = 0;
        CL_UpdateTempEntities();
        links += cl_num_temp_entities;
    }
    EXPECT_GT(links, 0);
}

TEST_F(TempEntities, MalformedEventsEndTheConnection) {
    struct row {
        const char* what;
        writer write;
        std::string error;
    };
    const row rows[] = {
        {"program type without a program",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::TempEntity);
             // Lies in the range 23 to 45, which only an effects program can read, and none is
             // loaded here.
             MSG_PutByte(m, 30);
         },
         "CL_ParseTEnt: bad type"},
        {"type past the table",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::TempEntity);
             // One past 52, the last type.
             MSG_PutByte(m, 53);
         },
         "CL_ParseTEnt: bad type"},
        {"projectile event of another version",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::TempEntity);
             MSG_PutByte(m, 49);
             // The error comes straight after the version byte, so the row needs no vectors or
             // further data.
             MSG_PutByte(m, 2);
         },
         "StaticFX proto unsuported version 2 \n"},
        {"beam of a missing model",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::TempEntity);
             MSG_PutByte(m, 48);
             MSG_PutShort(m, 1);
             PutVec(m, Vec3{});
             PutVec(m, Vec3{1, 0, 0});
             MSG_PutByte(m, 0);
             MSG_PutString(m, "progs/nothere.mdl");
         },
         "Mod_NumForName: progs/nothere.mdl not found"},
        {"beam of an empty model name",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::TempEntity);
             MSG_PutByte(m, 48);
             MSG_PutShort(m, 1);
             PutVec(m, Vec3{});
             PutVec(m, Vec3{1, 0, 0});
             MSG_PutByte(m, 0);
             MSG_PutString(m, "");
         },
         "Mod_NumForName:  not found"},
    };
    // The texts are compared whole, including spelling, spaces and line ends, so a change to a
    // message in the client has to be repeated in its row.
    for (const row& r : rows) EXPECT_EQ(ParseError(r.write), r.error) << r.what;
}

TEST_F(TempEntities, ABeamIsReplacedByItsOwnersNextEventAndTheListOverflows) {
    Parse([](sizebuf& m) { PutBeam(m, 5, 7, Vec3{0, 0, 0}, Vec3{100, 0, 0}); });
    // Before the first beam's end at 1 + kBeamLifetime, so its slot can be taken over only because
    // the owner is the same, not because it had expired.
    cl.time = 1.1;  // the first beam is still alive
    Parse([](sizebuf& m) { PutBeam(m, 6, 7, Vec3{0, 0, 0}, Vec3{0, 100, 0}); });
    int owned = 0;
    for (const beam_t& b : cl_beams) owned += b.entity == 7 && b.model != nullptr;
    EXPECT_EQ(owned, 1);
    // The replacement happens in place: slot 0 now holds the model of type 6, and its end time
    // counts from the second event.
    EXPECT_EQ(cl_beams[0].model, Mod_FindName("progs/bolt2.mdl"));
    EXPECT_FLOAT_EQ(cl_beams[0].endtime, 1.1f + kBeamLifetime);

    const std::string printed = Printed([] {
        // MAX_BEAMS new owners meet a list in which entity 7 still holds one slot, so the last of
        // them finds no room.
        for (int e = 100; e < 100 + MAX_BEAMS; ++e)
            Parse([e](sizebuf& m) { PutBeam(m, 5, e, Vec3{}, Vec3{1, 0, 0}); });
    });
    EXPECT_NE(printed.find("beam list overflow!\n"), std::string::npos);
}

// The first link of a drawn beam (a beam is drawn on a random half of the frames).
const clentity_t* FirstLink() {
    // With an even chance per frame, 64 frames without a single link are practically impossible,
    // so a null result means the beam is not drawn at all.
    for (int frame = 0; frame < 64; ++frame) {
        r_visibleents.count = 0;
        CL_UpdateTempEntities();
        // Points into the shared array, which the next update fills anew, so the link must be
        // examined before then.
        if (cl_num_temp_entities > 0) return &cl_temp_entities[0];
    }
    return nullptr;
}

TEST_F(TempEntities, TheViewersOwnBeamStartsAtThePlayer) {
    // The beam below belongs to entity 1 as well, and it is this match that moves its start to the
    // player at (500, 600, 700).
    cl.viewentity = 1;
    cl_entities[1].origin = Vec3{500, 600, 700};
    for (float adjust : {2.0f, 1.0f}) {
        SCOPED_TRACE(adjust);
        // Removes the beam of the previous pass, so the first link found belongs to the new
        // setting.
        CL_ClearTempEntities();
        Cvar_Set("r_beamadjust", adjust == 2 ? "2" : "1");
        Parse([](sizebuf& m) { PutBeam(m, 5, 1, Vec3{0, 0, 40}, Vec3{300, 0, 40}); });
        const clentity_t* link = FirstLink();
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->model, Mod_FindName("progs/bolt.mdl"));
        EXPECT_GE(link->origin.x, 501);  // the start advances 1..8 units along the beam
        EXPECT_LE(link->origin.x, 508);
        EXPECT_FLOAT_EQ(link->origin.y, 600);
        // At 2 the start takes all three coordinates of the player, height 700 included. At 1 it
        // takes only x and y and keeps the event's own height of 40.
        EXPECT_FLOAT_EQ(link->origin.z, adjust == 2 ? 700 : 40);
        // The direction remains that of the event, from (0, 0, 40) to (300, 0, 40), although the
        // start has moved.
        EXPECT_FLOAT_EQ(link->angles.x, 0);  // level
        EXPECT_FLOAT_EQ(link->angles.y, 0);  // along +x
        EXPECT_EQ(r_visibleents.list[0], link);
    }
}

TEST_F(TempEntities, BeamChainsStopWhenTemporaryEntitiesRunOut) {
    // A vertical beam of 30-unit links; the visible list leaves room for two links only.
    Cvar_Set("r_beamadjust", "0");
    // 300 units at 30 a link would need ten links, far more than the two places left.
    Parse([](sizebuf& m) { PutBeam(m, 5, 3, Vec3{0, 0, 0}, Vec3{0, 0, -300}); });
    r_visibleents.count = MAX_VISEDICTS - 2;
    const int before = r_visibleents.count;
    for (int frame = 0; frame < 64 && cl_num_temp_entities == 0; ++frame) {
        // Restored on every try, so exactly two places are free on the frame that finally draws
        // the beam.
        r_visibleents.count = before;
        CL_UpdateTempEntities();
    }
    EXPECT_EQ(cl_num_temp_entities, 2);
    EXPECT_EQ(r_visibleents.count, MAX_VISEDICTS);
    // Straight down is given as 270, not as -90.
    EXPECT_FLOAT_EQ(cl_temp_entities[0].angles.x, 270);  // pointing down
    // With the visible list full, the allocator returns null instead of an entity, and that is
    // what ends the chain.
    EXPECT_EQ(CL_AllocTempEntity(), nullptr);
}

TEST_F(TempEntities, ProjectilesEndByTheirLifetimeMode) {
    struct row {
        int mode;
        float lifetime;
        float value;
        // Compared only in rows that end. For the others it is enough that the projectile outlasts
        // the 200 updates.
        int frames_alive;  // updates after which it is still in use
        bool ends;
    };
    const row rows[] = {
        {1, 0.5f, 1, 200, false},  // until the list is cleared
        {2, 0.5f, 1, 0, true},     // once its time is over
        {3, 43, 1, 0, true},       // fades toward its end
        {4, 43, 1, 8, true},       // 0.1 a frame from 1
        {5, 43, 1, 0, true},       // one frame
        {6, 1, 1, 0, true},        // softer fade, quicker near its end
        {9, 0.1f, 1, 200, false},  // other modes never end by themselves
    };
    Cvar_Set("r_staticfx", "1");
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode);
        R_ProjectileClear();
        // Set back before the add, because the end time is worked out from the current time and
        // the loop below moves the clock.
        cl.time = 1;
        R_ProjectileAdd(Vec3{}, Vec3{}, PRJ_NONE, static_cast<ProjectileMode>(r.mode), r.lifetime, r.value,
                        0);
        int frames = 0;
        // Stops as soon as the list is empty. The limit is ten seconds of game time, after which
        // the projectile counts as one that does not end.
        for (; frames < 200 && ProjectilesInUse(); ++frames) {
            cl.time += 0.05;
            CL_UpdateTempEntities();
        }
        EXPECT_EQ(ProjectilesInUse() == 0, r.ends);
        if (r.ends) {
            EXPECT_GT(frames, r.frames_alive);
        }
    }
    // While paused the list stands still.
    R_ProjectileClear();
    // One update would normally end a projectile of this mode, so finding it afterwards shows that
    // the pause held it.
    R_ProjectileAdd(Vec3{}, Vec3{}, PRJ_NONE, PRJ_ONE_FRAME, 1, 1, 0);
    cl.paused = 1;
    CL_UpdateTempEntities();
    EXPECT_EQ(ProjectilesInUse(), 1);
}

TEST_F(TempEntities, TheProjectileListFloodsAndTheLevelResetEmptiesIt) {
    const std::string printed = Printed([] {
        // One event more than the list can hold.
        for (int i = 0; i < kMaxProjectiles + 1; ++i)
            Parse([](sizebuf& m) {
                MSG_PutByte(m, Svc::TempEntity);
                MSG_PutByte(m, 49);
                MSG_PutByte(m, 1);
                PutVec(m, Vec3{});
                PutVec(m, Vec3{});
                // Kind 4 with mode 1, which lasts until the list is cleared, so no slot becomes
                // free while the list fills up.
                for (int v : {4, 1, 10, 100, 0}) MSG_PutByte(m, v);
            });
    });
    EXPECT_EQ(ProjectilesInUse(), kMaxProjectiles);
    // The whole output is compared: the single event too many prints the warning once, and the
    // events that fit print nothing.
    EXPECT_EQ(printed, "OVERFLOW: PRJ flood\n");

    // SetUp installs only the parsing hook. The level reset reaches the temporary entities through
    // this one.
    cl_hooks.clear_temp_entities = CL_ClearTempEntities;
    Printed([] { CL_ResetLevelState(); });
    EXPECT_EQ(ProjectilesInUse(), 0);
}

// An effects program that keeps the first vector of its spike events and counts the events it
// reads itself.
Bytes EffectsProgram() {
    ProgsAssembler as;
    as.system_globals();
    const int seen = as.global("seen", kTypeVector);
    const int reads = as.global("reads");
    // Two parameters of three words each, as the client passes two vectors. Only the first is
    // kept.
    ProgsFunction& spike = as.function("Te_Spike", {3, 3});
    spike.op(OP_STORE_V, spike.parm(0), seen);
    spike.ret();
    as.end_function();
    // Counts its calls but reads nothing from the message, so an event handed to it must consist
    // of its type byte alone.
    ProgsFunction& network = as.function("Te_NetworkMessage", {});
    network.op(OP_ADD_F, reads, as.constant(1), reads);
    network.ret();
    as.end_function();
    return as.finish();
}

TEST_F(TempEntities, TheEffectsProgramGetsTheEventAndReadsUnknownTypes) {
    LoadEffectsProgram(EffectsProgram());
    if (HasFatalFailure()) return;
    const auto fx_global = FxGlobal;
    pr_word* seen = fx_global("seen");
    pr_word* reads = fx_global("reads");
    // A missing name gives null, and the checks below read through both pointers.
    ASSERT_TRUE(seen && reads);

    // One message with three parts: a spike that goes to its own function, type 30 that goes to
    // Te_NetworkMessage, and a pause that shows both were read to their end.
    EXPECT_EQ(ParseError([](sizebuf& m) {
                  MSG_PutByte(m, Svc::TempEntity);
                  MSG_PutByte(m, 0);
                  PutVec(m, Vec3{8, 16, 24});
                  MSG_PutByte(m, Svc::TempEntity);
                  MSG_PutByte(m, 30);
                  MSG_PutByte(m, Svc::SetPause);
                  MSG_PutByte(m, 1);
              }),
              "<no error>");
    EXPECT_EQ(cl.paused, 1);
    EXPECT_FLOAT_EQ(seen[0].f, 8);
    EXPECT_FLOAT_EQ(seen[1].f, 16);
    EXPECT_FLOAT_EQ(seen[2].f, 24);
    // Exactly 1: type 30 was handed over, while the spike, which the client reads itself, was not.
    EXPECT_FLOAT_EQ(reads[0].f, 1);
    EXPECT_EQ(pr_progset, &pr_progs);

    // Switched off, the program is not asked.
    Cvar_Set("cl_fxprog", "0");
    EXPECT_EQ(ParseError([](sizebuf& m) {
                  MSG_PutByte(m, Svc::TempEntity);
                  MSG_PutByte(m, 30);
              }),
              "CL_ParseTEnt: bad type");
    EXPECT_FLOAT_EQ(reads[0].f, 1);
}

// Every event that has a program function hands that function its own V1 (and V2 where the event
// carries one): a row that reads its arguments in the wrong order or names the wrong function
// shows here.
TEST_F(TempEntities, EachProgramFunctionGetsItsEventsVectors) {
    struct expected {
        int type;
        const char* function;
        // Where this is false, the second argument is not taken from the message, so the test does
        // not check it.
        bool v2;  // the second vector is the event's own (not an impact direction)
    };
    const expected rows[] = {
        {0, "Te_Spike", false},
        {1, "Te_SuperSpike", false},
        {2, "Te_GunShot", false},
        {3, "Te_Explosion", false},
        {4, "Te_TarExplosion", false},
        {7, "Te_WizSpike", false},
        {8, "Te_KnightWizSpike", false},
        {10, "Te_LavaSplash", false},
        {11, "Te_Teleport", false},
        {12, "Te_Explosion2", false},
        {14, "Te_Snow", true},
        {15, "Te_Rain", true},
        {16, "Te_Plasma", false},
        {17, "Te_RailTrail", true},
        {18, "Te_CustomFX", true},
        {19, "Te_ExplosionSmall", false},
        {20, "Te_ExplosionSmall2", false},
        {21, "Te_ExplosionSmall3", false},
        {22, "Te_AlienExplosion", false},
        {46, "Te_Trails", true},
        {50, "Te_ImplosionFX", false},
        {51, "Te_StaticFog", false},
        {52, "Te_ParticleBlast", true},
    };
    ProgsAssembler as;
    as.system_globals();
    const int v1 = as.global("v1", kTypeVector);
    const int v2 = as.global("v2", kTypeVector);
    const int which = as.global("which");
    for (const expected& row : rows) {
        ProgsFunction& f = as.function(row.function, {3, 3});
        f.op(OP_STORE_V, f.parm(0), v1);
        f.op(OP_STORE_V, f.parm(1), v2);
        // Each function leaves its own type number, so a call to the wrong function shows up as
        // the wrong number.
        f.op(OP_STORE_F, as.constant(static_cast<float>(row.type)), which);
        f.ret();
        as.end_function();
    }
    LoadEffectsProgram(as.finish());
    if (HasFatalFailure()) return;
    const auto global = FxGlobal;
    pr_word* seen1 = global("v1");
    pr_word* seen2 = global("v2");
    pr_word* called = global("which");
    ASSERT_TRUE(seen1 && seen2 && called);

    for (int type = 0; type <= 52; ++type) {
        if (type >= 23 && type <= 45) continue;
        SCOPED_TRACE(type);
        // Stays null for types without a row: the beams 5, 6, 9, 13, 47 and 48 and the projectile
        // event 49.
        const expected* row = nullptr;
        for (const expected& r : rows)
            if (r.type == type) row = &r;
        // -1 means that no function ran; 0 would not do, since it is the number of a real type.
        // The vectors are cleared as well, because every type sends the same numbers and those of
        // the previous one would pass unnoticed.
        called->f = -1;
        for (int i = 0; i < 3; ++i) seen1[i].f = seen2[i].f = 0;
        cl.paused = 0;
        EXPECT_EQ(ParseError([type](sizebuf& m) {
                      MSG_PutByte(m, Svc::TempEntity);
                      MSG_PutByte(m, type);
                      PutEventData(m, type);
                      MSG_PutByte(m, Svc::SetPause);
                      MSG_PutByte(m, 1);
                  }),
                  "<no error>");
        EXPECT_EQ(cl.paused, 1);
        // A type without a row must be read to its end like the others, but must leave the -1 in
        // place.
        if (!row) {
            EXPECT_FLOAT_EQ(called->f, -1) << "no function belongs to this type";
            continue;
        }
        EXPECT_FLOAT_EQ(called->f, static_cast<float>(type)) << row->function;
        // The vectors `a` and `b` of PutEventData, compared exactly, so they must survive the
        // coordinate encoding unchanged.
        EXPECT_EQ((Vec3{seen1[0].f, seen1[1].f, seen1[2].f}), (Vec3{10, 20, 30}));
        if (row->v2) {
            EXPECT_EQ((Vec3{seen2[0].f, seen2[1].f, seen2[2].f}), (Vec3{40, 50, 60}));
        }
    }
    EXPECT_EQ(pr_progset, &pr_progs);
}

}  // namespace
