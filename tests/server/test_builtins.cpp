// The standard builtins, called as a program calls them.
#include "builtins_env.h"

#include "net/protocol.h"
#include "render/render.h"

namespace {

// These numbers are indexes into PR_BuiltinTable.functions, the same ones that a program's builtin
// calls use. A test calls a slot by its number, and the result is then read back from the return
// global or checked as a side effect on sv, svs and the edicts. A wrong number here would test
// some other builtin.
constexpr int kFtos = 26, kVtos = 27, kVectoyaw = 13, kVectoangles = 51, kRint = 36;
constexpr int kSetOrigin = 2, kSetModel = 3, kSetSize = 4, kRemove = 15, kTraceline = 16, kCheckClient = 17;
constexpr int kFind = 18, kPrecacheSound = 19, kPrecacheModel = 20, kFindRadius = 22, kBprint = 23,
              kSprint = 24;
constexpr int kWalkmove = 32, kDropToFloor = 34, kLightstyle = 35, kAim = 44, kChangeYaw = 49;
constexpr int kWriteByte = 52, kWriteString = 58, kMakeStatic = 69, kChangelevel = 70, kAmbientSound = 74;
constexpr int kSound = 8, kMissing = 5;

using Builtins = BuiltinEnv;

TEST_F(Builtins, NumbersAndVectorsBecomeTextAndAngles) {
    Start();
    struct {
        float value;
        const char* text;
    } numbers[] = {{3, "3"}, {2.5f, "2.5"}, {0.1f, "0.1"}, {-7, "-7"}, {1.25f, "1.25"}};
    for (const auto& row : numbers) {
        Call(kFtos, {row.value});
        EXPECT_EQ(Text(), row.text) << row.value;
    }
    // Each component is printed five wide with one decimal, which gives the two spaces before 1.0
    // and none before 300.0. -2.25 is an exact tie in binary, and the expected -2.2 is that tie
    // rounded to the even digit.
    Call(kVtos, {Vec3{1, -2.25f, 300}});
    EXPECT_EQ(Text(), "'  1.0  -2.2 300.0'");

    // Yaw is given in 0..360: (0, -1) lies at -90 degrees and must come back as 270. A vector with
    // no horizontal part has no direction to measure, and gives 0.
    struct {
        Vec3 v;
        float yaw;
    } yaws[] = {{{0, -1, 0}, 270}, {{1, 1, 0}, 45}, {{0, 0, 5}, 0}, {{-1, 0, 0}, 180}};
    for (const auto& row : yaws) {
        Call(kVectoyaw, {row.v});
        EXPECT_EQ(Float(), row.yaw);
    }
    // Here pitch counts upward: straight up is 90, and downward angles wrap to the top of the
    // circle. (1, 0, -1) points 45 degrees down, so -45 becomes 315.
    Call(kVectoangles, {Vec3{0, 0, 1}});
    EXPECT_EQ(Vector(), Vec3(90, 0, 0));
    Call(kVectoangles, {Vec3{0, 0, -1}});
    EXPECT_EQ(Vector(), Vec3(270, 0, 0));
    Call(kVectoangles, {Vec3{1, 0, -1}});
    EXPECT_EQ(Vector(), Vec3(315, 0, 0));
    // Halves go away from zero: -2.5 gives -3, where rounding to even would give -2.
    Call(kRint, {-2.5f});
    EXPECT_EQ(Float(), -3);
    Call(kRint, {2.4f});
    EXPECT_EQ(Float(), 2);
}

// The comparison works in both directions, so filling a slot that the lambda lists as missing
// fails here just as losing a filled one does. Whoever adds or removes a builtin has to change the
// list too.
TEST_F(Builtins, EverySlotOfTheTableIsFilledOrMissing) {
    Start();
    auto missing = [](int slot) {
        if (slot == 0 || slot == 5 || slot == 33 || slot == 39 || slot == 42 || slot == 50 || slot == 71 ||
            slot == 98 || slot == 119 || slot == 404)
            return true;
        return (slot >= 60 && slot <= 66) || (slot >= 184 && slot <= 399) || slot >= 434;
    };
    for (int slot = 0; slot < kBuiltinCount; ++slot) {
        if (slot >= 121 && slot <= 173) continue;  // the particle effects fill these
        // This slot is skipped because it belongs to the tests' own probe, not to the standard
        // table.
        if (slot == kBuiltinProbeSlot) continue;
        EXPECT_EQ(PR_BuiltinTable.functions[slot] == PF_MissingBuiltin, missing(slot)) << slot;
    }
    // Calling an empty slot must end in a program error, not in a silent return. Slot 5 is one of
    // those listed as missing above.
    const BuiltinError error = BuiltinErrorOf([&] { Call(kMissing); });
    EXPECT_EQ(error.message, "Program error");
    EXPECT_NE(error.printed.find("unimplemented builtin"), std::string::npos);
}

TEST_F(Builtins, PrecacheOnlyWhileLoadingAndOncePerName) {
    Start();
    Call(kPrecacheSound, {"misc/talk.wav"});
    EXPECT_EQ(Text(), "misc/talk.wav");
    Call(kPrecacheSound, {"misc/talk.wav"});
    Call(kPrecacheSound, {"misc/other.wav"});
    // Entry 0 is left out, so the first name lands at index 1. The repeated talk.wav takes no new
    // entry: other.wav follows at 2 and entry 3 is still null.
    EXPECT_STREQ(sv.sound_precache[1], "misc/talk.wav");
    EXPECT_STREQ(sv.sound_precache[2], "misc/other.wav");
    EXPECT_EQ(sv.sound_precache[3], nullptr);

    // The name is kept even when the text it came from changes afterwards (an engine buffer).
    Call(kFtos, {5});
    // The string value that slot 26 returned is passed on as it stands, by hand, so that the
    // precache gets the engine's own buffer and not a fresh text. The next conversion, of 6, then
    // overwrites that buffer; if the precache had kept the pointer, entry 3 would read "6".
    pr_globals[PR_ParmWord(0)].i = PR_GlobalInt(GlobalWord::Return);
    pr_vm.argc = 1;
    PR_BuiltinTable.functions[kPrecacheSound]();
    Call(kFtos, {6});
    EXPECT_STREQ(sv.sound_precache[3], "5");

    // A name that begins with a space is refused before it can take an entry.
    EXPECT_NE(BuiltinErrorOf([&] { Call(kPrecacheModel, {" bad"}); }).printed.find("Bad string"),
              std::string::npos);
    // Once the state is Active the same call that worked above becomes a program error, even
    // though the table has room.
    sv.state = ServerState::Active;
    const BuiltinError late = BuiltinErrorOf([&] { Call(kPrecacheSound, {"misc/late.wav"}); });
    EXPECT_EQ(late.message, "Program error");
    EXPECT_NE(late.printed.find("Precache can only be done in spawn functions"), std::string::npos);
}

TEST_F(Builtins, SetModelUsesThePrecacheAndTheFireSubstitute) {
    Start();
    // Both models need an entry, as the substitute is looked up in the precache like a model that
    // was asked for. With the variable off the flame keeps its own index 4; with it on, the name
    // and the index both change to those of fire.mdl at 3.
    sv.model_precache[3] = "progs/fire.mdl";
    sv.model_precache[4] = "progs/flame.mdl";
    edict* ed = Spawn({0, 0, 100});
    Call(kSetModel, {ed, "progs/flame.mdl"});
    EXPECT_EQ(ed->get_float(EntityField::ModelIndex), 4);
    TestCore_SetVariable(gl_particle_fire, "1");
    Call(kSetModel, {ed, "progs/flame.mdl"});
    EXPECT_STREQ(PR_GetString(ed->get_int(EntityField::Model)), "progs/fire.mdl");
    EXPECT_EQ(ed->get_float(EntityField::ModelIndex), 3);

    // A brush model takes its bounds.
    Call(kSetModel, {ed, "*1"});
    EXPECT_EQ(ed->get_vector(EntityField::Mins), sv.models[2]->mins);
    // Size has to follow the bounds, as maxs - mins, or the entity's box and its size would
    // disagree.
    EXPECT_EQ(ed->get_vector(EntityField::Size), sv.models[2]->maxs - sv.models[2]->mins);
    EXPECT_NE(BuiltinErrorOf([&] {
                  Call(kSetModel, {ed, "progs/none.mdl"});
              }).printed.find("no precache"),
              std::string::npos);
    // The mins lie above the maxs on z (1 against 0), and one reversed axis is enough for the
    // error.
    EXPECT_NE(BuiltinErrorOf([&] {
                  Call(kSetSize, {ed, Vec3{0, 0, 1}, Vec3{0, 0, 0}});
              }).printed.find("backwards mins/maxs"),
              std::string::npos);
}

TEST_F(Builtins, RemovingTheWorldEndsTheLevel) {
    Start();
    const BuiltinError error = BuiltinErrorOf([&] { Call(kRemove, {EDICT_NUM(0)}); });
    EXPECT_EQ(error.message, "Program error");
    EXPECT_NE(error.printed.find("Tries to remove world!"), std::string::npos);
    // The same call on an ordinary entity marks its edict free, which shows that the refusal above
    // concerns entity 0 and not the slot as a whole.
    edict* ed = Spawn({0, 0, 50});
    Call(kRemove, {ed});
    EXPECT_TRUE(ed->free);
}

TEST_F(Builtins, ChangelevelQueuesOneCommandPerLevel) {
    Start();
    Call(kChangelevel, {"e1m2"});
    Call(kChangelevel, {"e1m3"});
    // The string is static so that the lambda, which captures nothing, can reach it as a plain
    // command function. Because it appends, a second queued command would show up as "e1m2e1m3".
    static std::string seen;
    Cmd_AddCommand("changelevel", [] { seen += Cmd_ArgAt(1); });
    // The builtin just puts text in the command buffer, so the level change happens when the
    // buffer runs. That is why the command can still be registered after both calls.
    Cbuf_Run();
    EXPECT_EQ(seen, "e1m2");
}

TEST_F(Builtins, FindAndFindRadiusChainEntities) {
    Start();
    edict* a = Spawn({0, 0, 50}, {-1, -1, -1}, {1, 1, 1}, SolidType::BBox);
    edict* b = Spawn({100, 0, 50}, {-1, -1, -1}, {1, 1, 1}, SolidType::BBox);
    Spawn({300, 0, 50}, {-1, -1, -1}, {1, 1, 1}, SolidType::BBox);
    Spawn({10, 0, 50});  // not solid
    a->set_int(EntityField::ClassName, PR_SetString("door"));
    b->set_int(EntityField::ClassName, PR_SetString("door"));

    // The search starts after the entity it is given, so passing the last result back in walks
    // through the matches: world, a, b. When none is left the answer is the world, which a
    // program's loop takes as the end.
    Call(kFind, {EDICT_NUM(0), PfWord{static_cast<int>(EntityField::ClassName)}, "door"});
    ASSERT_EQ(Entity(), a);
    Call(kFind, {a, PfWord{static_cast<int>(EntityField::ClassName)}, "door"});
    ASSERT_EQ(Entity(), b);
    Call(kFind, {b, PfWord{static_cast<int>(EntityField::ClassName)}, "door"});
    EXPECT_EQ(Entity(), EDICT_NUM(0));
    // The field is a word offset into the entity, and 100000 lies outside it. It must raise an
    // error and not read past the edict.
    EXPECT_EQ(BuiltinErrorOf([&] {
                  Call(kFind, {EDICT_NUM(0), PfWord{100000}, "door"});
              }).message,
              "Program error");

    // From (0, 0, 50) a radius of 150 takes in a at distance 0 and b at 100, but not the box at
    // 300. The entity at 10 is near enough and is skipped for not being solid. Each find is put in
    // front of the chain, so the last one, b, is its head, and the world ends it.
    Call(kFindRadius, {Vec3{0, 0, 50}, 150.0f});
    ASSERT_EQ(Entity(), b);
    EXPECT_EQ(PROG_TO_EDICT(b->get_int(EntityField::Chain)), a);
    EXPECT_EQ(PROG_TO_EDICT(a->get_int(EntityField::Chain)), EDICT_NUM(0));
}

TEST_F(Builtins, TracelineAndDropToFloorUseTheWorld) {
    Start();
    edict* self = Spawn({0, -300, 100}, {-16, -16, -24}, {16, 16, 32}, SolidType::SlideBox);
    // The pillar stands at y 200..232.
    Call(kTraceline, {Vec3{0, 0, 50}, Vec3{0, 400, 50}, 0, self});
    // The line runs 400 units along y and meets the near face of the pillar at 200, about half
    // way. That face looks back toward the start, hence the normal (0, -1, 0). The pillar is part
    // of the world, so the entity hit is number 0.
    EXPECT_NEAR(PR_GlobalVector(GlobalWord::TraceEndPos).y, 200, 0.1);
    EXPECT_LT(PR_GlobalFloat(GlobalWord::TraceFraction), 1);
    EXPECT_EQ(PR_GlobalVector(GlobalWord::TracePlaneNormal), Vec3(0, -1, 0));
    EXPECT_EQ(PROG_TO_EDICT(PR_GlobalInt(GlobalWord::TraceEnt)), EDICT_NUM(0));

    SetSelf(self);
    Call(kDropToFloor);
    EXPECT_EQ(Float(), 1);
    // The box reaches 24 below the origin, so an entity standing on the floor at z 0 has its
    // origin at z 24.
    EXPECT_NEAR(self->get_vector(EntityField::Origin).z, 24, 0.1);
    EXPECT_TRUE(self->has_flag(EntityFlag::OnGround));
    // Nothing within reach below.
    self->set_vector(EntityField::Origin, {0, -300, 255 + 300});
    edict* high = Spawn({0, -300, 250 + 400});
    SetSelf(high);
    Call(kDropToFloor);
    EXPECT_EQ(Float(), 0);
}

TEST_F(Builtins, WalkmoveNeedsGroundAndChangeYawTurnsBySpeed) {
    Start();
    edict* self = Spawn({0, -300, 24}, {-16, -16, -24}, {16, 16, 32}, SolidType::SlideBox);
    SetSelf(self);
    // The box already rests at floor height, but the entity has no ground flag, and the move goes
    // by the flag. It returns 0 and leaves the origin alone.
    Call(kWalkmove, {0, 10});
    EXPECT_EQ(Float(), 0);
    EXPECT_EQ(self->get_vector(EntityField::Origin), Vec3(0, -300, 24));

    // The turn takes the shorter way round and stops at the speed. From 10 to 350 the short way is
    // -20, held to 15, so 10 - 15 = -5 becomes 355. From 350 to 10 it is +20, within the speed of
    // 30, so it ends exactly at 10.
    struct {
        float yaw, ideal, speed, result;
    } turns[] = {{10, 350, 15, 355}, {350, 10, 30, 10}, {0, 90, 20, 20}, {90, 0, 20, 70}, {45, 45, 5, 45}};
    for (const auto& row : turns) {
        self->set_float(EntityField::Yaw, row.yaw);
        self->set_float(EntityField::IdealYaw, row.ideal);
        self->set_float(EntityField::YawSpeed, row.speed);
        Call(kChangeYaw);
        EXPECT_NEAR(self->get_float(EntityField::Yaw), row.result, 0.01) << row.yaw << " to " << row.ideal;
    }
}

TEST_F(Builtins, CheckClientSeesOnlyLivingVisibleClients) {
    Start();
    edict* player = Player(0, {0, -300, 24});
    edict* monster = Spawn({100, -300, 24});
    SetSelf(monster);
    sv.time = 5;
    Call(kCheckClient);
    EXPECT_EQ(Entity(), player);
    player->set_float(EntityField::Health, 0);
    // The level time is the same as for the first call, so the death must be noticed without
    // waiting for a later check. The world as the answer means that no client was seen.
    Call(kCheckClient);
    EXPECT_EQ(Entity(), EDICT_NUM(0));
}

TEST_F(Builtins, AimTurnsTowardATargetNearTheLine) {
    Start();
    edict* shooter = Spawn({0, -300, 24});
    edict* target = Spawn({300, -270, 24}, {-16, -16, -24}, {16, 16, 32}, SolidType::SlideBox);
    target->set_float(EntityField::TakeDamage, 2);
    // This is the smallest cosine between the forward vector and the direction to a target that
    // still counts. The first target is 300 ahead and 30 aside, a cosine of about 0.995, so it
    // qualifies.
    Cvar_Set("sv_aim", "0.9");
    PR_SetGlobalVector(GlobalWord::Forward, {1, 0, 0});
    Call(kAim, {shooter, 1000});
    const Vec3 aim = Vector();
    EXPECT_NEAR(aim.x, 1, 1e-4);
    // The target stands 30 units to the side at the shooter's own height, yet y stays 0. The aim
    // corrects for height and leaves the sideways direction to the player.
    EXPECT_NEAR(aim.y, 0, 1e-4);
    // Straight ahead hits it: the forward vector stands.
    target->set_vector(EntityField::Origin, {300, -300, 60});
    // The target has to be linked again after its origin changes, or the trace would still find it
    // at its old place.
    SV_LinkEntity(target, false);
    // The target's box now spans z 36..92 while the shooter's origin is at z 24. The straight line
    // can hit it because the shot starts above the origin.
    Call(kAim, {shooter, 1000});
    EXPECT_EQ(Vector(), Vec3(1, 0, 0));
    // Off the line, the aim goes up to meet it.
    target->set_vector(EntityField::Origin, {300, -300, 100});
    SV_LinkEntity(target, false);
    PR_SetGlobalVector(GlobalWord::Forward, {1, 0, 0});
    Call(kAim, {shooter, 1000});
    // The target is now 76 higher at a distance of 300, a cosine of about 0.97 and so still above
    // 0.9. Scaled to unit length, the rise is about 0.25.
    EXPECT_GT(Vector().z, 0.1f);
}

TEST_F(Builtins, PrintsReachTheRightClients) {
    Start();
    Player(0, {});
    Player(1, {});
    Call(kBprint, {"hello ", "all"});
    for (int i = 0; i < 2; ++i) {
        const std::vector<std::uint8_t> bytes = Bytes(svs.clients[i].message);
        // The two arguments are joined into one message: one code byte, nine characters and the
        // closing zero make 11.
        ASSERT_EQ(bytes.size(), 11u);
        EXPECT_EQ(bytes[0], Svc::Print);
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 1), "hello all");
        // The buffers are emptied so that the sizes below count the next print alone.
        SZ_Empty(svs.clients[i].message);
    }
    // Entity 2 is client slot 1, as entity 0 is the world. The size of 8 is the code, six letters
    // and the zero.
    Call(kSprint, {EDICT_NUM(2), "to two"});
    EXPECT_EQ(svs.clients[0].message.cursize, 0);
    EXPECT_EQ(svs.clients[1].message.cursize, 8);
    edict* other = Spawn({});
    // Printing to an entity that is no client gives a console line and the program goes on, unlike
    // the message writes, which end in a program error.
    EXPECT_NE(BuiltinPrinted([&] {
                  Call(kSprint, {other, "x"});
              }).find("tried to sprint to a non-client"),
              std::string::npos);
    // Locally the console shows it.
    pf_hooks.local_output = [] { return true; };
    EXPECT_NE(BuiltinPrinted([&] { Call(kBprint, {"local text"}); }).find("local text"), std::string::npos);
}

TEST_F(Builtins, WriteDestinations) {
    Start();
    Player(0, {});
    // The first argument picks the buffer: 0 is the datagram, 1 the client named by the MsgEntity
    // global, 2 the reliable datagram for all clients, 3 the sign-on. Each destination gets a
    // different content, so a mixed-up buffer shows at once.
    Call(kWriteByte, {3, 77});
    Call(kWriteString, {0, "dg"});
    Call(kWriteByte, {2, 5});
    // Destination 1 reads this global at the time of the write, so a program has to set it first.
    PR_GlobalInt(GlobalWord::MsgEntity) = EDICT_TO_PROG(EDICT_NUM(1));
    Call(kWriteByte, {1, 9});
    EXPECT_EQ(Bytes(sv.signon), (std::vector<std::uint8_t>{77}));
    EXPECT_EQ(Bytes(sv.datagram), (std::vector<std::uint8_t>{'d', 'g', 0}));
    EXPECT_EQ(Bytes(sv.reliable_datagram), (std::vector<std::uint8_t>{5}));
    EXPECT_EQ(Bytes(svs.clients[0].message), (std::vector<std::uint8_t>{9}));

    PR_GlobalInt(GlobalWord::MsgEntity) = EDICT_TO_PROG(Spawn({}));
    EXPECT_NE(BuiltinErrorOf([&] {
                  Call(kWriteByte, {1, 9});
              }).printed.find("WriteDest: not a client"),
              std::string::npos);
    EXPECT_NE(BuiltinErrorOf([&] {
                  Call(kWriteByte, {7, 9});
              }).printed.find("WriteDest: bad destination"),
              std::string::npos);

    // A buffer that cannot grow drops what does not fit, and everything after it.
    sv.datagram.allowoverflow = 0;
    // One byte is left. The text needs nine and is dropped whole; the single byte after it would
    // fit, but is dropped as well because the buffer is already marked as overflowed.
    sv.datagram.cursize = kMaxDatagram - 1;
    Call(kWriteString, {0, "too long"});
    Call(kWriteByte, {0, 1});
    EXPECT_EQ(sv.datagram.cursize, kMaxDatagram - 1);
    EXPECT_TRUE(sv.datagram.overflowed);
}

TEST_F(Builtins, LightStylesReachClientsOnceActive) {
    Start();
    Player(0, {});
    Call(kLightstyle, {3, "abc"});
    EXPECT_STREQ(sv.lightstyles[3], "abc");
    // While the level is still loading the style is just stored. After the state becomes Active, a
    // change is stored and also has to be sent, or connected clients would keep the old pattern.
    EXPECT_EQ(svs.clients[0].message.cursize, 0);
    sv.state = ServerState::Active;
    Call(kLightstyle, {3, "mmz"});
    EXPECT_EQ(Bytes(svs.clients[0].message),
              (std::vector<std::uint8_t>{Svc::LightStyle, 3, 'm', 'm', 'z', 0}));
    // 400 is beyond the style table, and an unchecked index would write outside sv.lightstyles.
    EXPECT_EQ(BuiltinErrorOf([&] { Call(kLightstyle, {400, "a"}); }).message, "Program error");
}

TEST_F(Builtins, StaticEntitiesAndSoundsGoToTheSignOn) {
    Start();
    edict* ed = Spawn({8, 16, 24});
    ed->set_int(EntityField::Model, PR_SetString("*1"));
    ed->set_float(EntityField::Frame, 2);
    ed->set_float(EntityField::Skin, 1);
    Call(kMakeStatic, {ed});
    EXPECT_TRUE(ed->free);
    // After the code come the model index 2, frame 2, colormap 0 and skin 1, then a coordinate and
    // an angle for each axis. Coordinates are sent in eighths as two bytes, low byte first: 8
    // becomes 64, 16 becomes 128 and 24 becomes 192.
    const std::vector<std::uint8_t> expected{Svc::SpawnStatic, 2, 2, 0, 1, 64, 0, 0, 128, 0, 0, 192, 0, 0};
    EXPECT_EQ(Bytes(sv.signon), expected);

    SZ_Empty(sv.signon);
    // A sound without a precache entry prints a line and writes nothing, not even the code byte,
    // since a half-written message would spoil the rest of the sign-on.
    EXPECT_NE(BuiltinPrinted([&] {
                  Call(kAmbientSound, {Vec3{}, "amb.wav", 1, 3});
              }).find("no precache: amb.wav"),
              std::string::npos);
    EXPECT_EQ(sv.signon.cursize, 0);
    Call(kPrecacheSound, {"amb.wav"});
    Call(kAmbientSound, {Vec3{1, 0, 0}, "amb.wav", 0.5f, 2});
    // The x of 1 is sent as 8. Then come the sound index 1, the volume 0.5 * 255 = 127.5 cut to
    // 127, and the attenuation 2 * 64 = 128.
    EXPECT_EQ(Bytes(sv.signon),
              (std::vector<std::uint8_t>{Svc::SpawnStaticSound, 8, 0, 0, 0, 0, 0, 1, 127, 128}));
}

TEST_F(Builtins, SoundAttenuationOutOfRangeIsFatal) {
    Start();
    edict* ed = Spawn({});
    Call(kPrecacheSound, {"s.wav"});
    // This error comes as a FatalError, not as a program error, so it is caught here directly. The
    // flag stays false if nothing is thrown or if the text is a different one.
    bool fatal = false;
    try {
        Call(kSound, {ed, 1, "s.wav", 1, 5});
    } catch (const FatalError& error) {
        fatal = std::string(error.what()).find("SV_StartSound: attenuation") != std::string::npos;
    }
    EXPECT_TRUE(fatal);
    Call(kSound, {ed, 9, "s.wav", 1, 1});  // channel 9 is channel 1
    EXPECT_GT(sv.datagram.cursize, 0);
}

}  // namespace
