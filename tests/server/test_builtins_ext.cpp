// The extension builtins: strings, commands, files, messages and game helpers.
#include "builtins_env.h"

#include "core/files.h"
#include "core/memory.h"
#include "net/protocol.h"
#include "os/files.h"

#include <fstream>
#include <sstream>

namespace {

// As in the standard tests, these are table slots called by number. Most tests make one call, then
// compare a returned value or the exact bytes left in a message buffer. Program globals and
// functions have to be added through `as` before Start, since they are looked up in the program
// afterwards.
constexpr int kStrzone = 79, kStrunzone = 80, kStrcat = 82, kSubstring = 83, kStov = 85;
constexpr int kFopen = 86, kFclose = 87, kFgets = 88, kFputs = 89;
constexpr int kEdictCount = 91, kSetCvarCmd = 93, kVerticalText = 94, kNumberedGlobal = 95, kRexec = 96,
              kCheckExtension = 99;
constexpr int kRadiusDamage = 103, kShowPic = 104, kMovePicClient = 110, kFindKey = 112, kTempEntity = 116;
constexpr int kAngleDiff = 179, kMultiTarget = 180, kSetColor = 401, kFindChainFloat = 403;
constexpr int kTeExplosion2 = 427, kTeLightning1 = 428, kNothing = 405;

using Extensions = BuiltinEnv;

// The file is read in binary so that the "\r\n" written by a test is compared byte for byte. A
// file that cannot be opened reads as "".
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Extensions, StringHelpers) {
    Start();
    // A start past the end is pulled back to the last character, so 10 in "hello" gives "o". A
    // negative start counts as 0, and a negative length gives an empty text.
    Call(kSubstring, {"hello", 10, 3});
    EXPECT_EQ(Text(), "o");
    Call(kSubstring, {"hello", -2, 2});
    EXPECT_EQ(Text(), "he");
    Call(kSubstring, {"hello", 1, -1});
    EXPECT_EQ(Text(), "");
    Call(kStrcat, {"ab", "cd", "ef"});
    EXPECT_EQ(Text(), "abcdef");
    // The result is cut at 123 characters, and the 300 given must not run over its buffer.
    Call(kStrcat, {std::string(300, 'x')});
    EXPECT_EQ(Text(), std::string(123, 'x'));
    // A line end follows every character, the last one included.
    Call(kVerticalText, {"ab"});
    EXPECT_EQ(Text(), "a\nb\n");
    Call(kStov, {"'1 -2.5 30'"});
    EXPECT_EQ(Vector(), Vec3(1, -2.5f, 30));

    // Names match without regard to case, but as a whole: ORN_SUNNY must not pass because ORN_SUN
    // is its beginning.
    struct {
        const char* name;
        float answer;
    } checks[] = {{"DP_ENT", 1}, {"dp_ent", 1}, {"ORN_SUN", 1}, {"ORN_SUNNY", 0}, {"NOPE", 0}};
    for (const auto& row : checks) {
        Call(kCheckExtension, {row.name});
        EXPECT_EQ(Float(), row.answer) << row.name;
    }

    struct {
        float a, b, d;
    } diffs[] = {{170, -170, 20}, {10, 30, -20}, {350, 10, -20}, {0, 180, -180}};
    for (const auto& row : diffs) {
        Call(kAngleDiff, {row.a, row.b});
        EXPECT_EQ(Float(), row.d) << row.a << " " << row.b;
    }
}

TEST_F(Extensions, ZoneCopiesAreFreedOnlyByTheirOwnSlot) {
    Start();
    const int before = Z_FreeBytes();
    Call(kStrzone, {"kept text"});
    // The raw string value is kept, as the free below must be given this very copy. Passing the
    // same text again would make a different string.
    const int copy = PR_GlobalInt(GlobalWord::Return);
    EXPECT_EQ(Text(), "kept text");
    EXPECT_LT(Z_FreeBytes(), before);
    // A text that slot 79 did not make is left alone.
    Call(kStrunzone, {"kept text"});
    EXPECT_LT(Z_FreeBytes(), before);
    pr_globals[PR_ParmWord(0)].i = copy;
    pr_vm.argc = 1;
    PR_BuiltinTable.functions[kStrunzone]();
    EXPECT_EQ(Z_FreeBytes(), before);
    // The slot also clears its parameter to 0, so what it was given no longer points at freed
    // memory.
    EXPECT_EQ(pr_globals[PR_ParmWord(0)].i, 0);
    // A second free of the same value does nothing.
    pr_globals[PR_ParmWord(0)].i = copy;
    // The old value was put back by hand above. The copy was forgotten when it was freed, so this
    // call finds nothing of its own and the zone total does not move.
    PR_BuiltinTable.functions[kStrunzone]();
    EXPECT_EQ(Z_FreeBytes(), before);
}

TEST_F(Extensions, CommandsAndGlobals) {
    as.global("speed07");
    Start();
    // The global's name is built from the prefix and a number of two digits: "speed" and 7 give
    // "speed07". The text "5" is stored there as the number 5. With 8 there is no such global, and
    // the answer is 0.
    Call(kNumberedGlobal, {"speed", 7, "5"});
    EXPECT_EQ(Float(), 1);
    EXPECT_EQ(pr_globals[ED_GlobalByName("speed07")->ofs].f, 5);
    Call(kNumberedGlobal, {"speed", 8, "5"});
    EXPECT_EQ(Float(), 0);

    // It is static because the command function is a lambda without captures.
    static bool quit_ran = false;
    Cmd_AddCommand("quit", [] { quit_ran = true; });
    Call(kSetCvarCmd, {"foo", "1"});
    // A quote or line end in the value cannot start a command of its own.
    Call(kSetCvarCmd, {"bar", "x\";quit\n"});
    // Both settings go through the command buffer, so they have no effect until it runs. The
    // quote, the semicolon and the line end are taken out of the second value, leaving x and quit
    // joined as "xquit" in one argument.
    Cbuf_Run();
    EXPECT_STREQ(Cvar_TextOf("foo"), "1");
    EXPECT_STREQ(Cvar_TextOf("bar"), "xquit");
    EXPECT_FALSE(quit_ran);
}

TEST_F(Extensions, GameFolderFiles) {
    Start();
    // Files go to the game folder that writes land in.
    std::filesystem::create_directories(com_gamedir);
    auto in_game = [](const char* name) { return std::string(com_gamedir) + "/" + name; };
    // The second argument is the mode: 2 starts a new file, 1 appends and 0 reads.
    Call(kFopen, {"notes.txt", 2});
    const float handle = Float();
    ASSERT_GT(handle, 0);
    // The texts after the handle are written one after another with nothing between them.
    Call(kFputs, {handle, "one\r\n", "two"});
    Call(kFclose, {handle});
    Call(kFopen, {"notes.txt", 1});
    const float append = Float();
    Call(kFputs, {append, "\nthree"});
    Call(kFclose, {append});
    EXPECT_EQ(ReadAll(in_game("notes.txt")), "one\r\ntwo\nthree");

    Call(kFopen, {"notes.txt", 0});
    const float reader = Float();
    std::vector<std::string> lines;
    // Line ends are dropped, both "\r\n" and "\n". The last line has none and is still returned;
    // the fourth read is past the end and gives "".
    for (int i = 0; i < 4; ++i) {
        Call(kFgets, {reader});
        lines.push_back(Text());
    }
    Call(kFclose, {reader});
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", ""}));
    // Every handle opened so far was closed by the program, so a slot still in use here would be a
    // leak.
    EXPECT_EQ(Sys_OpenSlotCount(), 0);

    // A failed open gives -1, not 0.
    Call(kFopen, {"missing.txt", 0});
    EXPECT_EQ(Float(), -1);
    // Outside the game folder, the client's helper, and handles the program did not open.
    for (const char* name : {"../escape.txt", "/tmp/abs.txt", "DZip.exe", "sub/dzip.exe"}) {
        BuiltinPrinted([&] { Call(kFopen, {name, 2}); });
        EXPECT_EQ(Float(), -1) << name;
    }
    // Refusing has to happen before the file is created, so a return of -1 is not enough by
    // itself.
    EXPECT_FALSE(std::filesystem::exists(in_game("DZip.exe")));
    int foreign = -1;
    // This slot is opened by the engine, not through slot 86. The number is valid, but the program
    // must not be able to write to it or close it.
    Sys_OpenForRead(in_game("notes.txt").c_str(), foreign);
    BuiltinPrinted([&] {
        Call(kFputs, {foreign, "x"});
        Call(kFclose, {foreign});
    });
    EXPECT_NE(Sys_SlotStream(foreign), nullptr);
    // The test opened this file itself and so has to close it.
    Sys_CloseFile(foreign);
}

TEST_F(Extensions, SectionedTextLookup) {
    Start();
    {
        // The stream lives in its own block so that the file is flushed and closed before the
        // lookup reads it. [Other] has a "name" too, placed first, which would be returned if the
        // search did not wait for its section.
        std::ofstream out(game_path("keys.txt"));
        out << "[Other]\nname wrong\n[Weapons]\n  name  axe\n speed 3\n[EndSection]\n[Last] tail";
    }
    // Section names match in any case, and extra spaces around keys and values are skipped. A key
    // missing before [EndSection] gives "error". The [Last] section has no such end, and there the
    // last word of the file, "tail", comes back.
    struct {
        const char* section;
        const char* key;
        const char* result;
    } rows[] = {{"[weapons]", "name", "axe"},
                {"[Weapons]", "speed", "3"},
                {"[Weapons]", "weight", "error"},
                {"[Last]", "x", "tail"}};
    for (const auto& row : rows) {
        Call(kFindKey, {"keys.txt", row.section, row.key});
        EXPECT_EQ(Text(), row.result) << row.section << " " << row.key;
    }
    // A missing file gives the same "error" text as a missing key, so a program cannot tell the
    // two apart.
    Call(kFindKey, {"absent.txt", "[A]", "b"});
    EXPECT_EQ(Text(), "error");
}

TEST_F(Extensions, TemporaryEntitiesCarryWhatTheClientReads) {
    Start();
    edict* self = Spawn({});
    SetSelf(self);
    const int number = NUM_FOR_EDICT(self);
    // The datagram is emptied after each look, so every comparison sees one message.
    auto take = [] {
        std::vector<std::uint8_t> bytes = Bytes(sv.datagram);
        SZ_Empty(sv.datagram);
        return bytes;
    };
    // Coordinates are sent in eighths as two bytes, low byte first: 1, 2, 3 become 8, 16, 24, and
    // the 10 of the end point becomes 80.
    const std::vector<std::uint8_t> origin{8, 0, 16, 0, 24, 0};
    const std::vector<std::uint8_t> end{80, 0, 0, 0, 0, 0};
    auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<std::uint8_t> entity{static_cast<std::uint8_t>(number), 0};

    // An unknown type gets a console line but is still written, as code, type and a single origin.
    const std::string printed = BuiltinPrinted([&] { Call(kTempEntity, {30, Vec3{1, 2, 3}}); });
    EXPECT_NE(printed.find("Unimplemented Builtin handling"), std::string::npos);
    EXPECT_EQ(take(), join({{Svc::TempEntity, 30}, origin}));

    // Beams name their entity before the two points.
    Call(kTempEntity, {TempEntity::Lightning1, Vec3{1, 2, 3}, Vec3{10, 0, 0}});
    // The program passes no entity for this type, so the beam is tied to self, which was set
    // above.
    EXPECT_EQ(take(), join({{Svc::TempEntity, TempEntity::Lightning1}, entity, origin, end}));
    Call(kTempEntity, {TempEntity::ModelBeam, Vec3{1, 2, 3}, Vec3{10, 0, 0}, 4, "progs/b.mdl"});
    EXPECT_EQ(take(), join({{Svc::TempEntity, TempEntity::ModelBeam},
                            entity,
                            origin,
                            end,
                            {4},
                            {'p', 'r', 'o', 'g', 's', '/', 'b', '.', 'm', 'd', 'l', 0}}));
    Call(kTempEntity, {TempEntity::Snow, Vec3{1, 2, 3}, Vec3{10, 0, 0}, 300});
    // The count is sent as two bytes: 300 = 1 * 256 + 44. Snow is not a beam and carries no
    // entity.
    EXPECT_EQ(take(), join({{Svc::TempEntity, TempEntity::Snow}, origin, end, {44, 1}}));
    Call(kTeExplosion2, {Vec3{1, 2, 3}, 10, 6});
    EXPECT_EQ(take(), join({{Svc::TempEntity, TempEntity::Explosion2}, origin, {10, 6}}));
    // This slot takes the beam's entity as an argument instead of using self, and must produce the
    // same bytes as the general call.
    Call(kTeLightning1, {self, Vec3{1, 2, 3}, Vec3{10, 0, 0}});
    EXPECT_EQ(take(), join({{Svc::TempEntity, TempEntity::Lightning1}, entity, origin, end}));

    // A nearly full datagram takes no event, and never part of one.
    sv.datagram.cursize = kDatagramEventLimit + 1;
    // One byte above the event limit the message is left out, although the buffer itself still has
    // room.
    Call(kTempEntity, {TempEntity::Spike, Vec3{}});
    EXPECT_EQ(sv.datagram.cursize, kDatagramEventLimit + 1);
    sv.datagram.cursize = kMaxDatagram - 4;
    // Four bytes are left and the beam needs 16: two for the code and type, two for the entity and
    // twelve for the points. Writing the part that fits would leave the client reading a broken
    // message.
    Call(kTeLightning1, {self, Vec3{}, Vec3{}});
    EXPECT_EQ(sv.datagram.cursize, kMaxDatagram - 4);
    // This slot must accept its arguments and return without an error.
    Call(kNothing, {1, 2});
}

TEST_F(Extensions, HudMessagesShiftAnchoredCoordinates) {
    Start();
    Player(0, {});
    Call(kShowPic, {"tag", "pic", 10, 20, 4});
    // An anchored coordinate is sent with 8000 added: 0x1f4a is 8010 for x 10, and 0x1f54 is 8020
    // for y 20. Anchor 4 shifts both axes.
    EXPECT_EQ(Bytes(sv.datagram), (std::vector<std::uint8_t>{Svc::UpdateLmp, 4, 't', 'a', 'g', 0, 'p', 'i',
                                                             'c', 0, 0x4a, 0x1f, 0x54, 0x1f}));
    // This form goes to one client's reliable message, not to the shared datagram. Anchor 7 shifts
    // y alone: x stays 1, and y 2 is sent as 8002, or 0x1f42.
    Call(kMovePicClient, {"t", 1, 2, 7, EDICT_NUM(1)});
    EXPECT_EQ(Bytes(svs.clients[0].message),
              (std::vector<std::uint8_t>{Svc::PlaceLmp, 't', 0, 7, 1, 0, 0x42, 0x1f}));
    EXPECT_NE(BuiltinErrorOf([&] {
                  Call(kMovePicClient, {"t", 1, 2, 7, Spawn({})});
              }).printed.find("WriteDest: not a client"),
              std::string::npos);
}

TEST_F(Extensions, RexecSendsTheTextToThatClientAlone) {
    Start();
    Player(0, {});
    // It is set to null first so that the check below can tell whether the call restores it or
    // leaves the target client in its place.
    host_client = nullptr;
    Call(kRexec, {EDICT_NUM(1), "echo hi"});
    EXPECT_EQ(Bytes(svs.clients[0].message),
              (std::vector<std::uint8_t>{Svc::Rexec, 'e', 'c', 'h', 'o', ' ', 'h', 'i', 0}));
    EXPECT_EQ(host_client, nullptr);  // the served client is given back
    EXPECT_NE(BuiltinErrorOf([&] {
                  Call(kRexec, {Spawn({}), "x"});
              }).printed.find("Parm 0 not a client"),
              std::string::npos);
}

TEST_F(Extensions, RadiusDamageRunsTheDamageFunction) {
    as.global("hits");
    as.global("points");
    {
        ProgsFunction& f = as.function("damage", {1, 1, 1, 1});
        f.op(OP_ADD_F, as.global_word("hits"), as.constant(1), as.global_word("hits"));
        f.op(OP_STORE_F, f.parm(3), as.global_word("points"));
        f.ret();
        as.end_function();
    }
    Start();
    edict* bomb = Spawn({0, -300, 50});
    edict* near = Spawn({40, -300, 50}, {-1, -1, -1}, {1, 1, 1}, SolidType::BBox);
    // This box is 150 units above the bomb, too far for a damage of 100.
    Spawn({0, -300, 500 - 300}, {-1, -1, -1}, {1, 1, 1}, SolidType::BBox);  // beyond reach
    SetSelf(bomb);
    const int function = ED_FunctionIndex(ED_FunctionByName("damage"));
    BuiltinPrinted([&] { Call(kRadiusDamage, {bomb, bomb, 100, 0, PfWord{function}}); });
    EXPECT_EQ(pr_globals[ED_GlobalByName("hits")->ofs].f, 1);
    // Half the distance is taken off the damage: 100 - 40 / 2 = 80. The box is symmetric around
    // its origin, so its centre is exactly 40 away.
    EXPECT_EQ(pr_globals[ED_GlobalByName("points")->ofs].f, 80);
    (void)near;
}

TEST_F(Extensions, EntityHelpers) {
    Start();
    Player(0, {});
    Call(kSetColor, {EDICT_NUM(1), 0x3c});
    EXPECT_EQ(svs.clients[0].colors, 0x3c);
    // The team is the low four bits of the color plus one: 0x3c has 12 there, which gives 13.
    EXPECT_EQ(EDICT_NUM(1)->get_float(EntityField::Team), 13);
    // The change is told to all clients by slot number, which is 0 for entity 1.
    EXPECT_EQ(Bytes(sv.reliable_datagram), (std::vector<std::uint8_t>{Svc::UpdateColors, 0, 0x3c}));
    EXPECT_NE(BuiltinPrinted([&] {
                  Call(kSetColor, {Spawn({}), 1});
              }).find("tried to setcolor a non-client"),
              std::string::npos);

    edict* a = Spawn({});
    edict* b = Spawn({});
    a->set_float(EntityField::Frags, 3);
    b->set_float(EntityField::Frags, 3);
    Call(kFindChainFloat, {PfWord{static_cast<int>(EntityField::Frags)}, 3});
    // Both hold the value 3. As with the radius search, the entity found last heads the chain, so
    // b comes before a.
    EXPECT_EQ(Entity(), b);
    EXPECT_EQ(PROG_TO_EDICT(b->get_int(EntityField::Chain)), a);

    Call(kMultiTarget, {a, 0});
    EXPECT_EQ(Float(), 0);
    Call(kMultiTarget, {a, 5});  // the program has no target fields
    EXPECT_EQ(Float(), 0);
}

TEST_F(Extensions, EdictCountSelectors) {
    Start();
    auto counts = [this] {
        std::vector<float> out;
        for (float selector : {0, 1, 2, 3, 4, 9, -1}) {
            Call(kEdictCount, {selector});
            out.push_back(Float());
        }
        return out;
    };
    const std::vector<float> before = counts();
    // This has to hold for the numbers below: if a freed edict were waiting, a spawn could reuse
    // it and selector 0 would grow by less than two.
    ASSERT_EQ(before[0], before[1]);  // nothing free: both new edicts go at the end
    edict* walker = Spawn({});
    walker->set_int(EntityField::Model, PR_NewString("walker.mdl"));
    walker->set_float(EntityField::Solid, 2);
    walker->set_float(EntityField::MoveType, 4);
    // The freed edict keeps its place in the list, so selector 0 counts it and selector 1 does
    // not. It is spawned after the walker, so that the walker cannot take over its slot.
    ED_Release(Spawn({}));
    // One more edict in use with everything, one more freed; any selector past 3 counts steps.
    const std::vector<float> added = {2, 1, 1, 1, 1, 1, 1};
    const std::vector<float> after = counts();
    // Differences are compared because the level already has entities of its own before the test
    // adds any.
    for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(after[i] - before[i], added[i]) << i;
}

}  // namespace
