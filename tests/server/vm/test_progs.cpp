// Program files: loading, the native record, the CRC classes, the loader's checks on damaged
// files, the server progsets, calls into a chosen progset, and string values.
#include "core/crc.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "server/vm/extension_fields.h"
#include "server/vm/vm_env.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A small program with a bit of everything: globals, a field, strings and two functions.
ProgsAssembler& SampleProgram(ProgsAssembler& as) {
    // Tests that patch the finished file depend on this exact statement order: the add is
    // statement 1, the store 2 and the branch 3. "count" becomes function 1 and "last" function 2.
    as.system_globals();
    as.field("health");
    as.field("origin", kTypeVector);
    as.reserve_fields(kMinEntityFields);
    const int counter = as.global("counter", kTypeFloat, true);
    ProgsFunction& f = as.function("count", {1}, "count.kc");
    const int t = f.temp();
    f.op(OP_ADD_F, counter, f.parm(0), t);
    f.op(OP_STORE_F, t, counter);
    ProgsLabel done = f.label();
    // The label is bound to the very next statement, so taken or not the branch reaches the same
    // return. It puts a relative jump into the file for the damage tests to patch.
    f.branch_unless(t, done);
    f.bind(done);
    f.ret(t);
    ProgsFunction& g = as.function("last", {}, "count.kc");
    g.ret(as.constant_string("hello"));
    as.end_function();
    return as;
}

// Reads a little-endian word, so bytes 10 27 00 00 (hex) give 10000. Bits gather in an unsigned
// value because the top byte may set the sign bit, and at() throws when the read passes the end.
std::int32_t I32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
    return static_cast<std::int32_t>(v);
}
void SetI32(Bytes& b, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}
// Writes the low byte first. Operands and definition offsets are 16 bits wide, so -1 becomes FF
// FF.
void SetI16(Bytes& b, std::size_t at, std::int16_t value) {
    b.at(at) = static_cast<std::uint8_t>(value);
    b.at(at + 1) = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
}

// Indexes of 4-byte header words, not byte offsets. For the tables from kStatements on, the word
// names the table's file offset and the next word its count, so the statement count is word 3 and
// the string size word 11.
enum HeaderWord {
    kCrc = 1,
    kStatements = 2,
    kGlobalDefs = 4,
    kFieldDefs = 6,
    kFunctions = 8,
    kStrings = 10,
    kGlobals = 12
};
// Word 10, for example, is read from byte 40.
std::int32_t Header(const Bytes& b, int word) {
    return I32(b, 4 * word);
}

// A loaded progset holds one function more than its file. The file's records are 0 to n - 1, with
// 0 unused by name, and the loader's own record takes index n.
TEST(Progs, LoadAppendsTheNativeRecord) {
    VmEnv env;
    ProgsAssembler as;
    const Bytes file = SampleProgram(as).finish();
    const int n = as.function_count();
    env.write("progs.dat", file);
    std::string printed =
        Printed([&] { EXPECT_GT(PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard), 0); });
    // The size is an integer division, so a file below 1024 bytes is reported as 0K.
    EXPECT_NE(printed.find(" *Loaded progs.dat occupy " + std::to_string(file.size() / 1024) + "K.\n"),
              std::string::npos)
        << printed;
    // pr_crc covers the bytes of the whole file. It is not the CRC class stored in header word 1.
    EXPECT_EQ(pr_crc, Crc_BlockChecksum(file.data(), file.size()));
    EXPECT_EQ(pr_progset, &pr_progs);

    EXPECT_EQ(pr_progs.numfunctions, n + 1);
    EXPECT_EQ(pr_progs.header->numfunctions, n + 1);
    EXPECT_EQ(pr_progs.native_function, n);
    const progs_function_t& native = pr_progs.functions[n];
    // A negative first statement marks a builtin in this format, here number 120, so the record
    // needs no locals or parameters.
    EXPECT_EQ(native.first_statement, -120);
    EXPECT_EQ(native.locals, 0);
    EXPECT_EQ(native.numparms, 0);
    EXPECT_STREQ(PR_FunctionName(&native), "last");
    // The appended record also reports the name "last", yet a lookup by that name must still give
    // the file's own function at n - 1.
    EXPECT_EQ(ED_FunctionByName("last"), &pr_progs.functions[n - 1]);
    // Adding 7 and masking with ~7 rounds the size up to a multiple of 8: a sum of 100 would
    // become 104, while 104 would stay.
    EXPECT_EQ(pr_progs.edict_size, (kEdictHeaderSize + 4 * kMinEntityFields + 4 + 7) & ~7);

    // Parameters go into their global words before the call. The counter starts at 0, so the
    // function adds 2.5, stores it and returns 2.5.
    PR_GlobalFloat(GlobalWord::Parm0) = 2.5f;
    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("count")));
    EXPECT_EQ(PR_GlobalFloat(GlobalWord::Return), 2.5f);
    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("last")));
    EXPECT_STREQ(PR_GetString(PR_GlobalInt(GlobalWord::Return)), "hello");
}

// The class in the file's header is compared with the class the caller expects. A match leaves
// old_progsdat alone, whichever value it had; a file of the other known class switches it, to 0
// for enhanced and 1 for standard.
TEST(Progs, CrcClasses) {
    VmEnv env;
    const struct {
        int file_crc;
        int expected_crc;
        float old_before, old_after;
        const char* printed;
    } rows[] = {
        {kProgsCrcStandard, kProgsCrcStandard, 1, 1, " *Loaded progs.dat"},
        {kProgsCrcStandard, kProgsCrcStandard, 0, 0, " *Loaded progs.dat"},
        {kProgsCrcEnhanced, kProgsCrcStandard, 1, 0, "Enhanced Brimvale Mod found. CRC is 65093.\n"},
        {kProgsCrcStandard, kProgsCrcEnhanced, 0, 1,
         "Lindrelkorva or Standard Korva Compatible Mod. CRC is 5927\n"},
    };
    for (const auto& row : rows) {
        ProgsAssembler as(row.file_crc);
        env.write("progs.dat", SampleProgram(as).finish());
        // The flag starts at the opposite of the expected result in the mismatch rows, so passing
        // there needs the loader to write it.
        old_progsdat = row.old_before;
        const std::string printed = Printed([&] { PR_LoadProgset("progs.dat", pr_progs, row.expected_crc); });
        EXPECT_NE(printed.find(row.printed), std::string::npos) << printed;
        EXPECT_EQ(old_progsdat, row.old_after) << row.file_crc;
    }
    // 12345 belongs to neither class, and that ends the program instead of switching the flag.
    ProgsAssembler unknown(12345);
    env.write("progs.dat", SampleProgram(unknown).finish());
    EXPECT_NE(FatalOf([] { PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard); }).find("Unknowm mod."),
              std::string::npos);
}

// These two faults raise FatalError, unlike the damaged tables further down, which raise HostError
// and let the host go on.
TEST(Progs, FatalFaults) {
    VmEnv env;
    ProgsAssembler as;
    Bytes file = SampleProgram(as).finish();
    Bytes version = file;
    SetI32(version, 0, 7);
    env.write("progs.dat", version);
    EXPECT_EQ(FatalOf([] { PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard); }),
              "progs.dat has wrong version number (7 should be 6)");
    Bytes saved_field = file;
    // Skips definition 0 to reach the first named field. The type is a little-endian 16-bit value
    // at the start of the record, so 0x80 in its second byte sets bit 15, the save flag: type 2
    // would read as 0x8002.
    const std::size_t first_field = Header(file, kFieldDefs) + kProgsDefSize;
    saved_field.at(first_field + 1) |= 0x80;
    env.write("progs.dat", saved_field);
    EXPECT_EQ(FatalOf([] { PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard); }),
              "PR_LoadProgset: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
}

TEST(Progs, AMissingFileEmptiesTheProgset) {
    VmEnv env;
    ProgsAssembler as;
    // Loads a good program first, so the checks below show that a failed load clears the old one
    // rather than leaving it callable.
    env.load(SampleProgram(as), pr_fx);
    ASSERT_NE(pr_fx.header, nullptr);
    // Starts at -1 so that the 0 checked below can only come from the call.
    int result = -1;
    const std::string printed =
        Printed([&] { result = PR_LoadProgset("fx.dat.missing", pr_fx, kProgsCrcStandard); });
    EXPECT_EQ(printed, "Can't load fx.dat.missing gamelogic\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pr_fx.header, nullptr);
    EXPECT_EQ(PR_SelectProgset(&pr_fx), 0);
    EXPECT_EQ(PR_CallNamedFunction("count", &pr_fx), nullptr);
}

// Damaged files: each fault gets an error that names the file and says what is wrong.
TEST(Progs, DamagedTablesAreRefusedWithTheirFault) {
    VmEnv env;
    ProgsAssembler as;
    const Bytes file = SampleProgram(as).finish();
    // Offsets are taken from the intact file, since a damage step may overwrite the header words
    // they come from.
    const std::size_t statements = Header(file, kStatements);
    const std::size_t functions = Header(file, kFunctions);
    const std::size_t count_function = functions + kProgsFunctionSize;  // function 1: "count"
    const std::size_t strings = Header(file, kStrings);
    const std::size_t globaldefs = Header(file, kGlobalDefs);
    const int numstatements = Header(file, 3);
    const int numglobals = Header(file, 13);
    const int numstrings = Header(file, 11);
    // Each row breaks one thing in a fresh copy. A statement is 8 bytes, with its operands at +2,
    // +4 and +6. In a function record the first statement is at +0, locals at +8, name at +16,
    // parameter count at +24 and the first parameter's size at +28. Jumps are relative: -10 in
    // statement 3 leads to 3 - 10 = -7.
    const struct {
        const char* what;
        // Where a count is written as an index, it is the first value out of range, since valid
        // indexes end at count - 1. Cutting the file to 20 bytes leaves header words 0 to 4, so
        // reading word 5 fails.
        std::function<void(Bytes&)> damage;
        const char* error;
    } rows[] = {
        {"an operand beyond the globals",
         [&](Bytes& b) { SetI16(b, statements + 8 + 2, static_cast<std::int16_t>(numglobals)); },
         "statement 1: operand"},
        {"a negative operand", [&](Bytes& b) { SetI16(b, statements + 8 + 6, -1); }, "lies outside the"},
        {"a jump before the first statement", [&](Bytes& b) { SetI16(b, statements + 3 * 8 + 4, -10); },
         "jump to -7"},
        {"a jump past the end",
         [&](Bytes& b) { SetI16(b, statements + 3 * 8 + 4, static_cast<std::int16_t>(numstatements)); },
         "lies outside the statements"},
        {"a function starting past the end", [&](Bytes& b) { SetI32(b, count_function, numstatements + 1); },
         "function 1: it starts outside the statements"},
        {"locals beyond the globals", [&](Bytes& b) { SetI32(b, count_function + 8, numglobals); },
         "function 1: its locals lie outside the globals"},
        {"nine parameters", [&](Bytes& b) { SetI32(b, count_function + 24, 9); }, "bad parameter count 9"},
        {"a parameter of four words", [&](Bytes& b) { b.at(count_function + 28) = 4; },
         "wider than a vector"},
        {"a function name past the strings", [&](Bytes& b) { SetI32(b, count_function + 16, numstrings); },
         "function 1: its name lies outside the strings"},
        {"strings without their NUL", [&](Bytes& b) { b.at(strings + numstrings - 1) = 'x'; },
         "do not end with a NUL"},
        {"a global beyond the globals",
         [&](Bytes& b) { SetI16(b, globaldefs + kProgsDefSize + 2, static_cast<std::int16_t>(numglobals)); },
         "lies outside its"},
        {"statements beyond the file", [&](Bytes& b) { SetI32(b, 4 * 3, 100000); }, "lies outside the data"},
        {"a negative function count", [&](Bytes& b) { SetI32(b, 4 * 9, -1); }, "progs.dat: "},
        {"a huge field count", [&](Bytes& b) { SetI32(b, 4 * 14, 1 << 30); }, "bad entity field count"},
        {"a cut header", [&](Bytes& b) { b.resize(20); }, "needs 4 bytes"},
    };
    for (const auto& row : rows) {
        Bytes damaged = file;
        row.damage(damaged);
        env.write("progs.dat", damaged);
        ErrorReport report = HostErrorOf([] { PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard); });
        // rfind with position 0 matches only at the start, so the message has to begin with the
        // file's name.
        EXPECT_EQ(report.message.rfind("progs.dat: ", 0), 0u) << row.what << ": " << report.message;
        EXPECT_NE(report.message.find(row.error), std::string::npos) << row.what << ": " << report.message;
        // A refused file must not leave a half-loaded program behind, because a null header is
        // what marks a progset as empty.
        EXPECT_EQ(pr_progs.header, nullptr) << row.what;
    }
}

// Every truncation and a sweep of byte damage: each file loads cleanly or is refused by name
// (or, for a saved bit on a field, ends the program as it must); the sanitizers watch that
// nothing reads outside it. Files that load also run their functions.
TEST(Progs, TruncationsAndByteDamageLoadOrFailCleanly) {
    VmEnv env;
    ProgsAssembler as;
    const Bytes file = SampleProgram(as).finish();
    // Taken before the first load. Each attempt returns the hunk to this mark; otherwise the
    // memory of thousands of loads would pile up until the heap ran out.
    const int mark = Hunk_LowUsed();
    int loaded = 0, refused = 0;
    std::vector<std::string> faults;
    auto attempt = [&](const Bytes& bytes, const std::string& what) {
        env.write("progs.dat", bytes);
        Hunk_FreeToLowMark(mark);
        Printed([&] {
            // Exceptions are caught inside the captured function. One that escaped Printed would
            // skip the code that ends the capture and resets sys_dedicated.
            try {
                if (PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard) > 0) {
                    ++loaded;
                    // Starts after the unused record 0 and runs up to the loader's appended
                    // record, so that one is executed too.
                    for (int f = 1; f < pr_progs.numfunctions; ++f) {
                        // A damaged program may load and still fail while running. Such a
                        // HostError is accepted and not counted as a refusal, but a FatalError
                        // passes on to the outer handler.
                        try {
                            PR_ExecuteProgram(f);
                        } catch (const HostError&) {}
                    }
                }
            } catch (const HostError& error) {
                ++refused;
                // Refusals that don't start with the file's name are noted with the damage that
                // caused them. They are reported after the sweep, because test output written here
                // would land in the captured text.
                if (std::string(error.what()).rfind("progs.dat: ", 0) != 0)
                    faults.push_back(what + ": " + error.what());
            } catch (const FatalError& error) {
                // A saved bit on a field definition is one of the faults that end the program.
                if (std::string(error.what()).find("DEF_SAVEGLOBAL") == std::string::npos)
                    faults.push_back(what + ": fatal " + error.what());
            }
        });
    };
    // Covers the empty file up to one byte short of the full length.
    for (std::size_t length = 0; length < file.size(); ++length)
        attempt(Bytes(file.begin(), file.begin() + length), "cut to " + std::to_string(length));
    // All bits clear, all set, only the sign bit, everything but the sign bit, and one: values
    // that turn counts and offsets into zero, negative or huge ones.
    const std::uint8_t values[] = {0x00, 0xFF, 0x80, 0x7F, 0x01};
    // Words 0 and 1 (version, CRC) are fatal by design; everything after them is damaged.
    for (std::size_t at = 8; at < file.size(); ++at) {
        for (std::uint8_t value : values) {
            // Writing the value already there would test an undamaged file.
            if (file[at] == value) continue;
            Bytes damaged = file;
            damaged[at] = value;
            attempt(damaged, "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    }
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    // Both outcomes must occur, or the sweep would pass without having exercised one of the paths.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST(Progs, ServerProgsetsShareTheLayoutOfProgsDat) {
    VmEnv env;
    Cvar_Set("developer", "1");
    ProgsAssembler progs;
    SampleProgram(progs);
    // Added after the reserved fields, so this program's entity is larger than the plain sample's.
    ProgsField alpha = progs.field("alpha");
    env.write("progs.dat", progs.finish());
    ProgsAssembler clogic;
    // This program declares a different field set, so its own size would not match. It must still
    // take over the size from progs.dat, because the programs work on the same edicts.
    clogic.field("other_field");
    clogic.function("touch_func_healer").ret();
    env.write("clogic.dat", clogic.finish());

    const std::string printed = Printed([] { PR_LoadServerProgsets(); });
    // svhud.dat was never written. Its absence is only reported, and the empty progset still
    // receives the shared edict size below.
    EXPECT_NE(printed.find("Can't load svhud.dat file!\n"), std::string::npos);
    EXPECT_EQ(printed.find("Can't load clogic.dat file!"), std::string::npos);
    EXPECT_EQ(pr_progset, &pr_progs);
    EXPECT_EQ(pr_clogic.edict_size, pr_progs.edict_size);
    EXPECT_EQ(pr_svhud.edict_size, pr_progs.edict_size);
    EXPECT_EQ(pr_edicts.stride, pr_progs.edict_size);
    EXPECT_EQ(pr_edicts.field_words, pr_progs.entityfields);
    // Extension fields are kept as byte offsets, four per word. A field the program doesn't
    // define, such as scale, stays 0.
    EXPECT_EQ(pr_ext.alpha, 4 * alpha.word);
    EXPECT_EQ(pr_ext.scale, 0);
    // VmEnv sets the builtin table on pr_progs only, so clogic has to get it without the fixture's
    // help.
    EXPECT_EQ(pr_clogic.builtins, &PR_BuiltinTable);

    // Unlike the other server programs, progs.dat is required, and loading without it is fatal.
    std::filesystem::remove(env.game_path("progs.dat"));
    EXPECT_EQ(FatalOf([] { Printed([] { PR_LoadServerProgsets(); }); }),
              "PR_LoadProgset: couldn't load progs.dat");
}

// A client program that counts its calls and copies what it sees of the time and parameter 0.
void ClientProgram(ProgsAssembler& as) {
    as.system_globals();
    const int calls = as.global("calls");
    const int seen_time = as.global("seen_time");
    const int seen_parm = as.global("seen_parm");
    // Both functions have the same body and share the counter. They become functions 1 and 2,
    // which the tests use as indexes.
    for (const char* name : {"Te_A", "Te_B"}) {
        ProgsFunction& f = as.function(name);
        f.op(OP_ADD_F, calls, as.constant(1), calls);
        f.op(OP_STORE_F, as.global_word("time"), seen_time);
        f.op(OP_STORE_F, as.global_word("parm0"), seen_parm);
        f.ret();
    }
    as.end_function();
}

// Name lookup and pr_globals work on the selected progset, so the scope selects `set` for the read
// and the earlier selection returns afterwards. The name must exist, as the lookup's result is
// used unchecked.
float ClientGlobal(progset_t& set, const char* name) {
    ProgsetScope scope(&set);
    return pr_globals[ED_GlobalByName(name)->ofs].f;
}

TEST(Progs, NamedCallsEndWithProgsDatSelected) {
    VmEnv env;
    ProgsAssembler fx, conproc, progs;
    ClientProgram(fx);
    ClientProgram(conproc);
    env.load(fx, pr_fx);
    env.load(conproc, pr_conproc);
    // Loaded last, which leaves progs.dat selected before the first call into another progset.
    env.load(SampleProgram(progs));
    vm_hooks.client_time = [] { return 42.5; };

    progs_function_t* a = PR_CallNamedFunction("Te_A", &pr_fx);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, &pr_fx.functions[1]);
    EXPECT_EQ(pr_progset, &pr_progs);
    // A failed lookup returns null and must restore the selection just as a completed call does.
    EXPECT_EQ(PR_CallNamedFunction("Te_Missing", &pr_fx), nullptr);
    EXPECT_EQ(pr_progset, &pr_progs);
    EXPECT_EQ(ClientGlobal(pr_fx, "calls"), 1);
    EXPECT_EQ(ClientGlobal(pr_fx, "seen_time"), 0);  // only conproc.dat sees the client's time

    PR_CallNamedFunction("Te_B", &pr_conproc);
    EXPECT_EQ(ClientGlobal(pr_conproc, "seen_time"), 42.5f);
    EXPECT_EQ(pr_progset, &pr_progs);

    // The float reaches the function through parameter 0, and the result tells whether a call was
    // made: 1 here, 0 below for a null function and for a progset with nothing loaded.
    EXPECT_EQ(PR_CallFunctionWithFloat(&pr_fx.functions[2], &pr_fx, 7), 1);
    EXPECT_EQ(ClientGlobal(pr_fx, "seen_parm"), 7);
    EXPECT_EQ(PR_CallFunctionWithFloat(nullptr, &pr_fx, 7), 0);
    EXPECT_EQ(PR_CallFunctionWithFloat(&pr_fx.functions[2], &pr_clhud, 7), 0);
    EXPECT_EQ(pr_progset, &pr_progs);
    EXPECT_EQ(PR_CallNamedFunction("Te_A", nullptr), nullptr);
    // The hooks are global and would carry this clock into later tests.
    vm_hooks.client_time = nullptr;
}

// One cached name: the same name twice searches once; alternating names search every time.
TEST(Progs, TheNameCacheHoldsOneName) {
    VmEnv env;
    ProgsAssembler fx, progs;
    ClientProgram(fx);
    env.load(fx, pr_fx);
    env.load(SampleProgram(progs));
    // The console text is the only sign of whether the cache was used, so the tests compare it
    // whole.
    auto find = [](const char* name) { return Printed([name] { PR_FindNamedFunction(name, &pr_fx); }); };
    // The cached name is still empty, hence nothing before the dot. The number after the name is
    // the function's index.
    EXPECT_EQ(find("Te_A"), "Search for Te_A function, cache is .\nSearch Te_A-1 Sucesfull.\n");
    EXPECT_EQ(find("Te_A"),
              "Search for Te_A function, cache is Te_A.\nTe_A already know 1!\nSearch Te_A-1 Sucesfull.\n");
    EXPECT_EQ(find("Te_B"), "Search for Te_B function, cache is Te_A.\nSearch Te_B-2 Sucesfull.\n");
    EXPECT_EQ(find("Te_A"), "Search for Te_A function, cache is Te_B.\nSearch Te_A-1 Sucesfull.\n");
    // The miss still finds Te_A in the cache, left there by the previous search.
    EXPECT_EQ(find("nothing"), "Search for nothing function, cache is Te_A.\nSearch nothing failed.\n");
    EXPECT_EQ(pr_progset, &pr_progs);
    // An empty progset is turned away before the search line is printed.
    PR_ClearProgset(pr_clhud);
    EXPECT_EQ(Printed([] { PR_FindNamedFunction("Te_A", &pr_clhud); }), "No game!\n");
}

TEST(Progs, StringValuesOutsideThePrograms) {
    VmEnv env;
    ProgsAssembler fx, progs;
    ClientProgram(fx);
    env.load(fx, pr_fx);
    env.load(SampleProgram(progs));

    // A pointer into the program's own string block converts back to its offset there, so no new
    // value is made for it.
    const int program_text = ED_GlobalByName("counter")->s_name;
    EXPECT_EQ(PR_SetString(pr_progs.strings + program_text), program_text);

    static const char engine_text[] = "engine text";
    // Text outside the program gets a negative value, which can't collide with an offset. The same
    // pointer must give the same value again.
    const int level = PR_SetString(engine_text);
    EXPECT_LT(level, 0);
    EXPECT_EQ(PR_SetString(engine_text), level);
    const int copy = PR_NewString("a copy");
    static const char buffer[] = "a buffer";
    const int permanent = PR_SetPermanentString(buffer);
    {
        // Negative values don't depend on the selected program, so values made under progs.dat
        // still resolve here.
        ProgsetScope scope(&pr_fx);
        EXPECT_STREQ(PR_GetString(level), "engine text");
        EXPECT_STREQ(PR_GetString(copy), "a copy");
    }
    // Ends the values from PR_SetString and PR_NewString together. The permanent one survives
    // until it is dropped by itself.
    PR_ClearLevelStrings();
    EXPECT_EQ(PR_StringOrNull(level), nullptr);
    EXPECT_EQ(PR_StringOrNull(copy), nullptr);
    EXPECT_STREQ(PR_GetString(permanent), "a buffer");
    PR_DropString(permanent);
    EXPECT_EQ(PR_StringOrNull(permanent), nullptr);

    // 1 << 20 is 1048576, an offset far beyond this small program's strings. The exception carries
    // only a general message; the bad value appears in the console output.
    ErrorReport report = HostErrorOf([] { PR_GetString(1 << 20); });
    EXPECT_EQ(report.message, "Program error");
    EXPECT_NE(report.printed.find("bad string value 1048576"), std::string::npos);
}

}  // namespace
