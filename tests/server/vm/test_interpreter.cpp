// The interpreter: every opcode on its operands, calls with locals, builtins, the entity opcodes
// and their checks, the stack limits, the runaway stop and the program error's cleanup.
#include "client/client.h"
#include "core/cvar.h"
#include "server/server.h"
#include "server/vm/fields.h"
#include "server/vm/vm_env.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A value for an operand: a float, a vector, a string, or a raw word.
struct Value {
    // The kind says which member holds the value: x for Float, x, y and z for Vector, text for
    // String and word for Word. It starts as Float, so a default Value is the float 0.
    enum Kind { Float, Vector, String, Word } kind = Float;
    float x = 0, y = 0, z = 0;
    std::string text;
    // Bits stored unconverted, for operands such as entity and function values, which the
    // interpreter reads as integers.
    int word = 0;
};
Value F(float x) {
    return {Value::Float, x};
}
Value V(float x, float y, float z) {
    return {Value::Vector, x, y, z};
}
Value S(const char* text) {
    Value v;
    v.kind = Value::String;
    v.text = text;
    return v;
}
Value W(int word) {
    Value v;
    v.kind = Value::Word;
    v.word = word;
    return v;
}

// Lays the value down as a constant of the program being assembled and returns the word offset to
// use as an opcode's operand. Each case goes through here for both operands, also when its opcode
// reads just the first.
int Put(ProgsAssembler& as, const Value& v) {
    switch (v.kind) {
        case Value::Float: {
            const int word = as.constant_int(0);
            as.set_float(word, v.x);
            return word;
        }
        case Value::Vector:
            return as.constant_vector(v.x, v.y, v.z);
        case Value::String: {
            // A copy at another offset, so that string opcodes must compare the texts.
            const int word = as.constant_int(0);
            // The offset plus 1 steps over the "#", so S("abc") is stored as "#abc" and points at
            // "abc". S("") therefore becomes a nonzero offset to an empty text, which is a
            // different case from W(0), the string value 0.
            as.set_int(word, as.string("#" + v.text) + 1);
            return word;
        }
        case Value::Word:
            return as.constant_int(v.word);
    }
    // Reached only with a kind outside the enum, as each enumerator returns above.
    return 0;
}

// With a NaN operand ==, <, <=, > and >= are all false and != is true, also when NaN is compared
// with itself. The rows below hold the opcodes to that.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct OpCase {
    const char* what;
    Opcode op;
    Value a, b;
    // The words are compared exactly, so a row needs results that a float holds without rounding,
    // such as 3.5.
    Vec3 expected;  // x only unless the result is a vector
    bool vector_result = false;
};

// Each row gives the opcode, operands a and b, and the result; unary opcodes get a dummy F(0) as
// b. OP_NE_S returns the order of the texts, -1 or 1, not just 1. The bit opcodes truncate their
// floats first: 3.9 becomes 3, so 7 & 3 is 3, and -1.5 becomes -1 with all bits set, so -1 & 3 is
// 3, where rounding down to -2 would give 2.
const OpCase kOpCases[] = {
    {"3 x 4", OP_MUL_F, F(3), F(4), {12, 0, 0}},
    {"dot product", OP_MUL_V, V(1, 2, 3), V(4, 5, 6), {32, 0, 0}},
    {"float x vector", OP_MUL_FV, F(2), V(1, 2, 3), {2, 4, 6}, true},
    {"vector x float", OP_MUL_VF, V(1, 2, 3), F(-1), {-1, -2, -3}, true},
    {"7 / 2", OP_DIV, F(7), F(2), {3.5f, 0, 0}},
    {"add", OP_ADD_F, F(1.5f), F(2), {3.5f, 0, 0}},
    {"add vectors", OP_ADD_V, V(1, 2, 3), V(10, 20, 30), {11, 22, 33}, true},
    {"subtract", OP_SUB_F, F(1), F(3), {-2, 0, 0}},
    {"subtract vectors", OP_SUB_V, V(1, 2, 3), V(1, 1, 1), {0, 1, 2}, true},
    {"equal floats", OP_EQ_F, F(2), F(2), {1, 0, 0}},
    {"NaN is not equal", OP_EQ_F, F(kNaN), F(kNaN), {0, 0, 0}},
    {"equal vectors", OP_EQ_V, V(1, 2, 3), V(1, 2, 3), {1, 0, 0}},
    {"vectors differing in z", OP_EQ_V, V(1, 2, 3), V(1, 2, 4), {0, 0, 0}},
    {"equal texts", OP_EQ_S, S("abc"), S("abc"), {1, 0, 0}},
    {"different texts", OP_EQ_S, S("abc"), S("abd"), {0, 0, 0}},
    {"equal entity words", OP_EQ_E, W(96), W(96), {1, 0, 0}},
    {"equal function words", OP_EQ_FNC, W(3), W(4), {0, 0, 0}},
    {"NaN differs", OP_NE_F, F(kNaN), F(1), {1, 0, 0}},
    {"same floats", OP_NE_F, F(1), F(1), {0, 0, 0}},
    {"vectors differ", OP_NE_V, V(1, 2, 3), V(1, 5, 3), {1, 0, 0}},
    {"abc sorts before abd", OP_NE_S, S("abc"), S("abd"), {-1, 0, 0}},
    {"abd sorts after abc", OP_NE_S, S("abd"), S("abc"), {1, 0, 0}},
    {"same text", OP_NE_S, S("abc"), S("abc"), {0, 0, 0}},
    {"entity words differ", OP_NE_E, W(1), W(2), {1, 0, 0}},
    {"function words equal", OP_NE_FNC, W(5), W(5), {0, 0, 0}},
    {"2 <= 2", OP_LE, F(2), F(2), {1, 0, 0}},
    {"NaN <= 2", OP_LE, F(kNaN), F(2), {0, 0, 0}},
    {"1 >= 2", OP_GE, F(1), F(2), {0, 0, 0}},
    {"NaN >= NaN", OP_GE, F(kNaN), F(kNaN), {0, 0, 0}},
    {"1 < 2", OP_LT, F(1), F(2), {1, 0, 0}},
    {"2 < NaN", OP_LT, F(2), F(kNaN), {0, 0, 0}},
    {"3 > 2", OP_GT, F(3), F(2), {1, 0, 0}},
    {"NaN > 0", OP_GT, F(kNaN), F(0), {0, 0, 0}},
    {"not 0", OP_NOT_F, F(0), F(0), {1, 0, 0}},
    {"not -0", OP_NOT_F, F(-0.0f), F(0), {1, 0, 0}},
    {"not 2", OP_NOT_F, F(2), F(0), {0, 0, 0}},
    {"not a zero vector", OP_NOT_V, V(0, 0, 0), F(0), {1, 0, 0}},
    {"not a vector with z", OP_NOT_V, V(0, 0, 1), F(0), {0, 0, 0}},
    {"not string 0", OP_NOT_S, W(0), F(0), {1, 0, 0}},
    {"not an empty text", OP_NOT_S, S(""), F(0), {1, 0, 0}},
    {"not a text", OP_NOT_S, S("a"), F(0), {0, 0, 0}},
    {"not the world", OP_NOT_ENT, W(0), F(0), {1, 0, 0}},
    {"not an entity", OP_NOT_ENT, W(100), F(0), {0, 0, 0}},
    {"not function 0", OP_NOT_FNC, W(0), F(0), {1, 0, 0}},
    {"not a function", OP_NOT_FNC, W(2), F(0), {0, 0, 0}},
    {"1 and 2", OP_AND, F(1), F(2), {1, 0, 0}},
    {"1 and 0", OP_AND, F(1), F(0), {0, 0, 0}},
    {"0 or 3", OP_OR, F(0), F(3), {1, 0, 0}},
    {"0 or 0", OP_OR, F(0), F(0), {0, 0, 0}},
    {"7 bitand 3.9", OP_BITAND, F(7), F(3.9f), {3, 0, 0}},
    {"-1.5 bitand 3 truncates toward zero", OP_BITAND, F(-1.5f), F(3), {3, 0, 0}},
    {"4 bitor 1.5", OP_BITOR, F(4), F(1.5f), {5, 0, 0}},
};

// Assembles one small function per row into a single program, loads it once, then runs the
// functions in the same order. A new row in the table needs no change here.
TEST(Interpreter, EachOpcodeOnItsOperands) {
    VmEnv env;
    ProgsAssembler as;
    std::vector<int> functions;
    for (std::size_t i = 0; i < std::size(kOpCases); ++i) {
        const OpCase& row = kOpCases[i];
        const int a = Put(as, row.a);
        const int b = Put(as, row.b);
        // The result is a vector for scalar opcodes too, so that a vector opcode has three words
        // to write and the return can carry all of them.
        const int c = as.global("c" + std::to_string(i), kTypeVector);
        ProgsFunction& f = as.function("case" + std::to_string(i));
        f.op(row.op, a, b, c);
        f.ret(c);
        as.end_function();
        // The index is kept at the same position as the row, which is how the second loop pairs a
        // function with its expected result.
        functions.push_back(as.function_index("case" + std::to_string(i)));
    }
    env.load(as);
    for (std::size_t i = 0; i < std::size(kOpCases); ++i) {
        const OpCase& row = kOpCases[i];
        // Neighbouring rows often expect the same value: "not 0" and "not -0" both give 1. Filling
        // the return value with 99 keeps an earlier row's result from passing for this one.
        PR_SetGlobalVector(GlobalWord::Return, {99, 99, 99});
        PR_ExecuteProgram(functions[i]);
        const Vec3 result = PR_GlobalVector(GlobalWord::Return);
        EXPECT_EQ(result.x, row.expected.x) << row.what;
        if (row.vector_result) {
            EXPECT_EQ(result.y, row.expected.y) << row.what;
            EXPECT_EQ(result.z, row.expected.z) << row.what;
        }
    }
    // Checked after all rows: each run must have popped its frame and given back its locals.
    EXPECT_EQ(pr_vm.depth, 0);
    EXPECT_EQ(pr_vm.local_used, 0);
}

// Stores, jumps and the bits that IF tests: -0.0 is not all-zero bits.
TEST(Interpreter, StoresAndJumps) {
    VmEnv env;
    ProgsAssembler as;
    const int minus_zero = as.constant(-0.0f);
    const int zero = as.constant(0.0f);
    const int one = as.constant(1), two = as.constant(2);
    const int out = as.global("out");
    const int vec_in = as.constant_vector(4, 5, 6);
    const int vec_out = as.global("vec_out", kTypeVector);
    // Builds a function that stores 1 in out when the branch falls through and 2 when it is taken,
    // so that out tells which way the jump went.
    auto branch_case = [&](const char* name, int condition, bool if_form) {
        ProgsFunction& f = as.function(name);
        ProgsLabel taken = f.label();
        if (if_form)
            f.branch_if(condition, taken);
        else
            f.branch_unless(condition, taken);
        f.op(OP_STORE_F, one, out);
        f.ret();
        f.bind(taken);
        f.op(OP_STORE_F, two, out);
        f.ret();
        as.end_function();
    };
    // A -0.0 has its sign bit set, so IF takes the branch and out becomes 2, although OP_NOT_F
    // treats the same value as zero in the table above.
    branch_case("if_minus_zero", minus_zero, true);
    branch_case("if_zero", zero, true);
    branch_case("ifnot_minus_zero", minus_zero, false);
    branch_case("ifnot_zero", zero, false);
    ProgsFunction& g = as.function("goto_back");
    // top is bound before its jump and done after its branch, so this function covers a backward
    // and a forward jump.
    ProgsLabel top = g.label(), done = g.label();
    g.op(OP_STORE_F, zero, out);
    g.bind(top);
    g.op(OP_ADD_F, out, one, out);
    const int t = g.temp();
    // After the fourth addition 4 < 5 holds and the loop goes round; after the fifth 5 < 5 gives
    // 0, the branch is taken and out stays 5.
    g.op(OP_LT, out, as.constant(5), t);
    g.branch_unless(t, done);
    g.jump(top);
    g.bind(done);
    g.op(OP_STORE_V, vec_in, vec_out);
    g.ret();
    as.end_function();
    env.load(as);

    const struct {
        const char* name;
        float expected;
    } rows[] = {
        {"if_minus_zero", 2}, {"if_zero", 1}, {"ifnot_minus_zero", 1}, {"ifnot_zero", 2}, {"goto_back", 5}};
    // The functions share out, and each overwrites it before its check. The goto_back row must
    // have run before the vector check below, since it is the one that fills vec_out.
    for (const auto& row : rows) {
        PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName(row.name)));
        EXPECT_EQ(pr_globals[out].f, row.expected) << row.name;
    }
    // The last word of the vector proves that OP_STORE_V copied more than its first word.
    EXPECT_EQ(pr_globals[vec_out + 2].f, 6);
}

// A recursive function keeps each call's locals: Fibonacci of 15 is 610.
TEST(Interpreter, RecursiveCallsRestoreTheirLocals) {
    // Locals live at fixed global offsets, so a recursive call writes over the same words as its
    // caller. The result is right only if the interpreter saves them on entry and puts them back
    // on return.
    VmEnv env;
    ProgsAssembler as;
    const int fib_value = as.function_value("fib");
    const int two = as.constant(2), one = as.constant(1);
    ProgsFunction& f = as.function("fib", {1});
    const int n = f.parm(0);
    // first must survive the second recursive call, and n must survive the first, because n - 2 is
    // computed after it.
    const int t = f.temp(), first = f.local("first"), second = f.temp(), arg = f.temp();
    ProgsLabel small = f.label();
    f.op(OP_LT, n, two, t);
    // The recursion ends at n < 2, where the function returns n itself: 0 for 0 and 1 for 1.
    f.branch_if(t, small);
    f.op(OP_SUB_F, n, one, arg);
    f.call(fib_value, {{arg}});
    // Operand 1 is the global word in which a call leaves its result. It must be copied before the
    // second call overwrites it.
    f.op(OP_STORE_F, 1, first);
    f.op(OP_SUB_F, n, two, arg);
    f.call(fib_value, {{arg}});
    // Adds the saved first result to word 1, which now holds the result of the second call.
    f.op(OP_ADD_F, first, 1, second);
    f.ret(second);
    f.bind(small);
    f.ret(n);
    as.end_function();
    env.load(as);

    // The host passes an argument as a calling program would, by writing the parameter word before
    // the run.
    PR_GlobalFloat(GlobalWord::Parm0) = 15;
    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("fib")));
    EXPECT_EQ(PR_GlobalFloat(GlobalWord::Return), 610);
    EXPECT_EQ(pr_vm.depth, 0);
    EXPECT_EQ(pr_vm.local_used, 0);
    EXPECT_GT(ED_FunctionByName("fib")->profile, 0);
}

// A builtin sees its arguments and their count and leaves its result; slot 0 and unfilled
// slots fail only when called; the native record and the -120 value run slot 120.
int seen_argc = -1;
float seen_parm1 = 0;
int native_calls = 0;
// Records what the builtin sees in variables that the test reads later. It reads parameter 1 as
// well as 0, so calls are expected to pass two arguments.
void TestBuiltin() {
    seen_argc = pr_vm.argc;
    seen_parm1 = PR_ParmFloat(1);
    PR_ReturnFloat(PR_ParmFloat(0) * 10);
}
void NativeBuiltin() {
    ++native_calls;
}

TEST(Interpreter, BuiltinDispatch) {
    VmEnv env;
    const builtin_row rows[] = {{7, "test", TestBuiltin}, {kNativeBehaviourSlot, "native", NativeBuiltin}};
    PR_RegisterBuiltins(rows);
    EXPECT_EQ(std::string(PR_BuiltinTable.names[7]), "test");

    ProgsAssembler as;
    as.builtin("test", 7, {1, 1});
    // No row fills slot 8, and 500 is beyond the table. The program still loads with both; the
    // error comes when run_missing and run_far call them.
    as.builtin("missing", 8);
    as.builtin("far", 500);
    const int result = as.global("result_copy");
    ProgsFunction& f = as.function("run");
    // The arguments 4 and 9 must arrive as a count of 2 and a second parameter of 9, and the
    // result 4 x 10 = 40 is copied from word 1 to result.
    f.call(as.function_value("test"), {{as.constant(4)}, {as.constant(9)}});
    f.op(OP_STORE_F, 1, result);
    f.ret();
    ProgsFunction& g = as.function("run_missing");
    g.call(as.function_value("missing"));
    g.ret();
    ProgsFunction& h = as.function("run_far");
    h.call(as.function_value("far"));
    h.ret();
    ProgsFunction& k = as.function("run_marker");
    // Calls the marker value itself through a constant word, without a function name behind it.
    k.call(as.constant_int(kNativeFunctionValue));
    k.ret();
    as.end_function();
    env.load(as);

    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("run")));
    EXPECT_EQ(seen_argc, 2);
    EXPECT_EQ(seen_parm1, 9);
    EXPECT_EQ(pr_globals[result].f, 40);

    ErrorReport missing =
        HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("run_missing"))); });
    EXPECT_EQ(missing.message, "Program error");
    EXPECT_NE(missing.printed.find("unimplemented builtin"), std::string::npos);
    ErrorReport far = HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("run_far"))); });
    EXPECT_NE(far.printed.find("Bad builtin call number as '500'"), std::string::npos);
    // A negative number passed straight to PR_ExecuteProgram names a builtin, and the message
    // shows it without its sign. Its wording differs from the one for a program function with a
    // bad builtin number.
    ErrorReport direct = HostErrorOf([] { PR_ExecuteProgram(-440); });
    EXPECT_NE(direct.printed.find("Bad builtin call number '440'"), std::string::npos);

    // Three routes to the same slot, by the program's native function index, by the marker value
    // from the host and by the marker through a call opcode, so the counter must reach 3.
    PR_ExecuteProgram(pr_progs.native_function);
    PR_ExecuteProgram(kNativeFunctionValue);
    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("run_marker")));
    EXPECT_EQ(native_calls, 3);
    // The table outlives the test and a taken slot is fatal to fill again, so each test empties
    // the slots it used.
    PR_UnregisterBuiltin(7);
    PR_UnregisterBuiltin(kNativeBehaviourSlot);
}

TEST(Interpreter, RegisteringATakenSlotIsFatal) {
    const builtin_row first[] = {{9, "one", TestBuiltin}};
    const builtin_row second[] = {{9, "two", NativeBuiltin}};
    // kBuiltinCount is the first number past the end of the table, hence the smallest slot that is
    // too large.
    const builtin_row outside[] = {{kBuiltinCount, "outside", NativeBuiltin}};
    PR_RegisterBuiltins(first);
    // The message names the builtin that already holds the slot, not the newcomer.
    EXPECT_NE(FatalOf([&] { PR_RegisterBuiltins(second); }).find("slot 9 is taken by one"),
              std::string::npos);
    EXPECT_NE(FatalOf([&] { PR_RegisterBuiltins(outside); }).find("outside the table"), std::string::npos);
    PR_UnregisterBuiltin(9);
}

// A program of `depth` nested functions: f1 calls f2 ... up to fdepth.
void NestedProgram(ProgsAssembler& as, int depth) {
    // All names are declared first because each body refers to the function after it, which has
    // not been assembled yet.
    for (int i = 1; i <= depth; ++i) as.declare_function("f" + std::to_string(i));
    for (int i = 1; i <= depth; ++i) {
        ProgsFunction& f = as.function("f" + std::to_string(i), {}, "nest.kc");
        // One local word per function puts something on the locals stack at each level, so that
        // the checks of local_used after a failure mean something.
        f.temp();
        // The last function makes no call, which ends the chain: a depth of 31 needs 31 frames.
        if (i < depth) f.call(as.function_value("f" + std::to_string(i + 1)));
        f.ret();
    }
    as.end_function();
}

TEST(Interpreter, ThirtyOneNestedCallsWorkAndTheThirtySecondOverflows) {
    VmEnv env;
    ProgsAssembler ok;
    NestedProgram(ok, 31);
    env.load(ok);
    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("f1")));
    EXPECT_EQ(pr_vm.depth, 0);

    ProgsAssembler deep;
    NestedProgram(deep, 32);
    env.load(deep);
    // f31 is the function that fails, while calling f32. The refused call gets no frame, so the
    // trace starts at f31.
    ErrorReport report = HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("f1"))); });
    EXPECT_EQ(report.message, "Program error");
    EXPECT_NE(report.printed.find("stack overflow"), std::string::npos);
    // The trace runs from the innermost frame outward and ends with the empty bottom frame.
    const std::size_t f31 = report.printed.find("    nest.kc : f31\n");
    const std::size_t f30 = report.printed.find("    nest.kc : f30\n");
    // The newline in the search text keeps f1 from matching the lines of f10 to f19.
    const std::size_t f1 = report.printed.find("    nest.kc : f1\n");
    ASSERT_NE(f31, std::string::npos);
    EXPECT_LT(f31, f30);
    EXPECT_LT(f30, f1);
    EXPECT_NE(report.printed.find("<NULL FUNCTION>\n", f1), std::string::npos);
    EXPECT_EQ(pr_vm.depth, 0);
    EXPECT_EQ(pr_vm.local_used, 0);
}

TEST(Interpreter, AFailedRunLeavesNoFrameToTheNextTrace) {
    VmEnv env;
    ProgsAssembler deep;
    NestedProgram(deep, 32);
    env.load(deep);
    HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("f1"))); });
    // The next program fails too: its trace ends with the empty bottom frame, not with the
    // record of a function of the program that failed before (gone with its level).
    ProgsAssembler other;
    // 33 functions entered at f2 make a chain of 32 calls, so this run overflows like the first.
    // Its outermost line is f2, which tells its trace apart from the earlier one that ended in f1.
    NestedProgram(other, 33);
    env.load(other);
    ErrorReport report = HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("f2"))); });
    ASSERT_NE(report.printed.find("stack overflow"), std::string::npos);
    const std::string outermost = "    nest.kc : f2\n";
    const std::size_t after = report.printed.find(outermost);
    ASSERT_NE(after, std::string::npos);
    // The 16 characters are the whole "<NULL FUNCTION>" line with its newline. Comparing right
    // behind f2's line leaves no room for a stale frame in between.
    EXPECT_EQ(report.printed.compare(after + outermost.size(), 16, "<NULL FUNCTION>\n"), 0) << report.printed;
}

TEST(Interpreter, LocalsBeyondTheStackOverflow) {
    VmEnv env;
    ProgsAssembler as;
    as.declare_function("big2");
    ProgsFunction& f = as.function("big1");
    // big1 still holds its 1500 words when big2 asks for 600 more, 2100 in all. With just two
    // nested calls it is the locals, not the frames, that run out.
    f.temp(1500);
    f.call(as.function_value("big2"));
    f.ret();
    ProgsFunction& g = as.function("big2");
    g.temp(600);
    g.ret();
    as.end_function();
    env.load(as);
    ErrorReport report = HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("big1"))); });
    EXPECT_NE(report.printed.find("PR_ExecuteProgram: locals stack overflow"), std::string::npos);
    EXPECT_EQ(pr_vm.local_used, 0);
}

TEST(Interpreter, RunawayLoopsStopAtTheLimit) {
    VmEnv env;
    TestCore_SetVariable(mod_prydon, "0");
    ProgsAssembler as;
    const int counter = as.global("counter");
    const int one = as.constant(1);
    as.declare_function("spin");
    ProgsFunction& outer = as.function("outer", {}, "spin.kc");
    outer.temp();
    outer.call(as.function_value("spin"));
    outer.ret();
    ProgsFunction& f = as.function("spin", {}, "spin.kc");
    // Each pass of the loop overwrites this local, so an escape that skipped the restore would
    // leave a loop count in it.
    const int local = f.local("kept");
    ProgsLabel top = f.label();
    f.bind(top);
    f.op(OP_ADD_F, counter, one, counter);
    f.op(OP_STORE_F, counter, local);
    f.jump(top);
    as.end_function();
    env.load(as);

    // Escaping: control comes back at the caller's depth with the locals restored.
    Cvar_Set("mod_prydon", "1");
    // Planted after loading and before the run, as the value that the escape has to bring back.
    pr_globals[local].f = -7;
    const std::string printed =
        Printed([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("outer"))); });
    EXPECT_NE(printed.find("RUNAWAY ESCAPING!!"), std::string::npos);
    EXPECT_EQ(pr_vm.depth, 0);
    EXPECT_EQ(pr_vm.local_used, 0);
    EXPECT_EQ(pr_globals[local].f, -7);
    // Two statements of outer and one of the loop's three statements never ran.
    const float statements = pr_globals[counter].f;
    // counter holds the passes made, and a pass is three statements: the add, the store and the
    // jump. The tolerance of 3 allows for the limit falling anywhere within a pass.
    EXPECT_NEAR(statements * 3, kRunawayLimit - 1 - 2, 3);

    Cvar_Set("mod_prydon", "0");
    // With mod_prydon at 0 the same loop ends in a program error instead of returning to the host.
    ErrorReport report = HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("spin"))); });
    EXPECT_EQ(report.message, "Program error");
    EXPECT_NE(report.printed.find("runaway loop error"), std::string::npos);
}

// Entity opcodes read and write only field areas of in-use edicts.
class EntityOps : public ::testing::Test {
protected:
    // Lays out the globals and fields that the entity tests share. Each test then adds its own
    // functions and calls load_level, which must come after them because it loads the finished
    // program.
    void SetUp() override {
        as.system_globals();
        // Placed at the offset of the C++ field number, so that the program's health and
        // get_float(EntityField::Health) reach the same word of an edict.
        health = as.field_at("health", kTypeFloat, static_cast<int>(EntityField::Health));
        origin = as.field_at("origin", kTypeVector, static_cast<int>(EntityField::Origin));
        as.reserve_fields(kMinEntityFields);
        entity = as.global("e", kTypeEntity);
        pointer = as.global("p", kTypePointer);
        out = as.global("out", kTypeVector);
        value = as.global("value", kTypeVector);
    }
    void load_level(int clients = 1) {
        env.load(as);
        env.level(clients);
    }
    // Looks up the index to hand to PR_ExecuteProgram; it does not execute anything itself.
    int run(const char* name) { return ED_FunctionIndex(ED_FunctionByName(name)); }

    VmEnv env;
    ProgsAssembler as;
    ProgsField health, origin;
    // Word offsets of the globals made in SetUp, used both as operands and as indexes into
    // pr_globals.
    int entity = 0, pointer = 0, out = 0, value = 0;
};

TEST_F(EntityOps, AddressStoreAndIndirect) {
    ProgsFunction& f = as.function("store");
    // OP_ADDRESS turns an entity and a field into a pointer, OP_STOREP writes through it, and
    // OP_INDIRECT reads the field back without a pointer. The pointer global is filled anew for
    // the second field.
    f.op(OP_ADDRESS, entity, health.global, pointer);
    f.op(OP_STOREP_F, value, pointer);
    f.op(OP_ADDRESS, entity, origin.global, pointer);
    f.op(OP_STOREP_V, value, pointer);
    f.op(OP_INDIRECT_F, entity, health.global, out);
    f.op(OP_INDIRECT_V, entity, origin.global, out + 0);
    f.ret();
    as.end_function();
    load_level();
    edict* ed = ED_Alloc();
    pr_globals[entity].i = EDICT_TO_PROG(ed);
    // The setter takes a GlobalWord, so the offset of an ordinary global is cast to pass it.
    PR_SetGlobalVector(static_cast<GlobalWord>(value), {3, 4, 5});
    PR_ExecuteProgram(run("store"));
    EXPECT_EQ(ed->get_float(EntityField::Health), 3);
    EXPECT_EQ(ed->get_vector(EntityField::Origin), Vec3(3, 4, 5));
    EXPECT_EQ(PR_GlobalVector(static_cast<GlobalWord>(out)), Vec3(3, 4, 5));
}

TEST_F(EntityOps, BadValuesAreProgramErrors) {
    ProgsFunction& f = as.function("read");
    // The field operand is the plain global value rather than a field's own global, so a row can
    // plant any number as the field.
    f.op(OP_INDIRECT_F, entity, value, out);
    f.ret();
    ProgsFunction& g = as.function("store_through");
    g.op(OP_STOREP_F, value, pointer);
    g.ret();
    ProgsFunction& h = as.function("address_world");
    h.op(OP_ADDRESS, entity, health.global, pointer);
    h.ret();
    as.end_function();
    load_level();
    edict* ed = ED_Alloc();
    // An entity value is a byte offset, the edict's number times the stride. stride * count is
    // therefore the first value past the edicts in use, and ent + 4 is not the start of any edict.
    const int stride = pr_edicts.stride;
    const int ent = EDICT_TO_PROG(ed);
    // The pointer rows sit on the edges of the field area: 8 bytes into the header, the first byte
    // after the last field word (header size + 4 * field_words), and 2 bytes into a word. Each row
    // sets the globals its function reads and leaves the others 0.
    const struct {
        const char* what;
        const char* function;
        int entity, value, pointer;
        const char* error;
    } rows[] = {
        {"entity beyond the edicts in use", "read", stride * pr_edicts.count, 0, 0, "bad entity value"},
        {"entity inside an edict", "read", ent + 4, 0, 0, "bad entity value"},
        {"negative entity", "read", -stride, 0, 0, "bad entity value"},
        {"field beyond the count", "read", ent, pr_edicts.field_words, 0, "bad field value"},
        {"negative field", "read", ent, -1, 0, "bad field value"},
        {"pointer into the header", "store_through", 0, 0, ent + 8, "bad pointer value"},
        {"pointer past the fields", "store_through", 0, 0, ent + kEdictHeaderSize + 4 * pr_edicts.field_words,
         "bad pointer value"},
        {"pointer off a word", "store_through", 0, 0, ent + kEdictHeaderSize + 2, "bad pointer value"},
        {"pointer beyond the edicts", "store_through", 0, 0, stride * pr_edicts.count + kEdictHeaderSize,
         "bad pointer value"},
    };
    for (const auto& row : rows) {
        pr_globals[entity].i = row.entity;
        pr_globals[value].i = row.value;
        pr_globals[pointer].i = row.pointer;
        const int fn = run(row.function);
        ErrorReport report = HostErrorOf([fn] { PR_ExecuteProgram(fn); });
        EXPECT_EQ(report.message, "Program error") << row.what;
        EXPECT_NE(report.printed.find(row.error), std::string::npos) << row.what;
    }

    // The world's fields are writable while the level loads, not once it runs.
    pr_globals[entity].i = 0;
    // This must pass without an error: the hook does not yet report a running server, so taking
    // the address of a field of entity 0 is allowed.
    PR_ExecuteProgram(run("address_world"));
    vm_hooks.server_active = [] { return true; };
    ErrorReport world = HostErrorOf([this] { PR_ExecuteProgram(run("address_world")); });
    EXPECT_NE(world.printed.find("assignment to world entity"), std::string::npos);
    // The hook is global and would otherwise keep reporting an active server after this test.
    vm_hooks.server_active = nullptr;
}

TEST_F(EntityOps, StateSetsFrameThinkAndNextThink) {
    TestCore_SetVariable(mod_turbo, "0");
    ProgsFunction& f = as.function("frames");
    // Operand a is the frame and b the next think function. Here the function names itself, so
    // Think must end up holding its own index.
    f.op(OP_STATE, as.constant(7), as.function_value("frames"));
    f.ret();
    as.end_function();
    load_level();
    edict* ed = ED_Alloc();
    // The opcode has no entity operand: it works on Self and counts the next think from Time, so
    // both are set first.
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ed);
    PR_GlobalFloat(GlobalWord::Time) = 10;
    const struct {
        const char* turbo;
        // The expected steps fit 0.1 - 0.05 x mod_turbo with a floor of 0.0001: 0 gives 0.1, 1
        // gives 0.05, -2 gives 0.2, and 2 would give 0 but is held at 0.0001.
        float next;
    } rows[] = {{"0", 10.1f}, {"1", 10.05f}, {"2", 10.0001f}, {"-2", 10.2f}};
    for (const auto& row : rows) {
        Cvar_Set("mod_turbo", row.turbo);
        PR_ExecuteProgram(run("frames"));
        EXPECT_FLOAT_EQ(ed->get_float(EntityField::NextThink), row.next) << row.turbo;
        EXPECT_EQ(ed->get_float(EntityField::Frame), 7);
        EXPECT_EQ(ed->get_int(EntityField::Think), run("frames"));
    }
}

// After a program error anywhere, the stacks are empty and progs.dat is selected, so that the
// next level runs; a builtin's own HostError leaves the same state.
void RunFxFailing() {
    // Runs a function of the other program from inside a builtin, so the failure happens with
    // frames of two programs on the stack.
    PR_CallNamedFunction("fail", &pr_fx);
}
void FailDirectly() {
    // Raises the host error directly, without going through the interpreter's own program error.
    Host_Error("builtin gave up");
}

TEST(Interpreter, ErrorsLeaveTheMachineIdle) {
    VmEnv env;
    const builtin_row rows[] = {{11, "into_fx", RunFxFailing}, {12, "give_up", FailDirectly}};
    PR_RegisterBuiltins(rows);
    ProgsAssembler fx;
    ProgsFunction& bad = fx.function("fail", {}, "fx.kc");
    bad.temp(5);
    // A raw statement with opcode number 77, which the interpreter rejects when it reaches it. The
    // five temporaries above are in use at that moment.
    bad.raw(77, 0, 0, 0);
    fx.end_function();
    env.load(fx, pr_fx);
    // Loading into pr_fx leaves it selected; loading the main program further down selects
    // pr_progs again.
    EXPECT_EQ(pr_progset, &pr_fx);

    ProgsAssembler as;
    as.builtin("into_fx", 11);
    as.builtin("give_up", 12);
    for (const char* name : {"into_fx", "give_up"}) {
        ProgsFunction& f = as.function(std::string("call_") + name);
        f.temp(3);
        f.call(as.function_value(name));
        f.ret();
    }
    as.end_function();
    const int out = as.global("out");
    ProgsFunction& fine = as.function("fine");
    fine.op(OP_STORE_F, as.constant(8), out);
    fine.ret();
    as.end_function();
    env.load(as);

    ErrorReport report =
        HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("call_into_fx"))); });
    EXPECT_EQ(report.message, "Program error");
    EXPECT_NE(report.printed.find("Bad opcode 77"), std::string::npos);
    EXPECT_EQ(pr_vm.depth, 0);
    EXPECT_EQ(pr_vm.local_used, 0);
    // The error struck while pr_fx was running, so this shows that the selection went back to the
    // main program and did not stay where it failed.
    EXPECT_EQ(pr_progset, &pr_progs);

    report = HostErrorOf([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("call_give_up"))); });
    // The builtin's own text comes through as the message, in place of "Program error".
    EXPECT_EQ(report.message, "builtin gave up");
    EXPECT_EQ(pr_vm.depth, 0);
    EXPECT_EQ(pr_vm.local_used, 0);

    // And the machine runs again.
    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("fine")));
    EXPECT_EQ(pr_globals[out].f, 8);
    EXPECT_EQ(pr_vm.depth, 0);
    PR_UnregisterBuiltin(11);
    PR_UnregisterBuiltin(12);
}

TEST(Interpreter, NullAndOutOfRangeFunctions) {
    VmEnv env;
    ProgsAssembler as;
    ProgsFunction& f = as.function("call_null");
    f.call(as.constant_int(0));
    f.ret();
    ProgsFunction& g = as.function("call_far");
    g.call(as.constant_int(1000));
    g.ret();
    as.end_function();
    env.load(as);
    // From the host, index 0 and the first index past the table give the same message. From inside
    // a program the call opcode tells them apart and prints the bad number.
    EXPECT_EQ(HostErrorOf([] { PR_ExecuteProgram(0); }).message, "PR_ExecuteProgram: NULL function");
    EXPECT_EQ(HostErrorOf([] { PR_ExecuteProgram(pr_progs.numfunctions); }).message,
              "PR_ExecuteProgram: NULL function");
    EXPECT_NE(HostErrorOf([] {
                  PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("call_null")));
              }).printed.find("NULL function at OP_CALL"),
              std::string::npos);
    EXPECT_NE(HostErrorOf([] {
                  PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("call_far")));
              }).printed.find("Bad function number 1000 at OP_CALL"),
              std::string::npos);
}

// The trace prints every statement with its operands and their values.
void TraceOn() {
    // Set in the middle of a run, so the statements after the builtin call are the ones the test
    // looks for.
    pr_vm.trace = true;
}

TEST(Interpreter, TraceLines) {
    VmEnv env;
    const builtin_row rows[] = {{29, "traceon", TraceOn}};
    PR_RegisterBuiltins(rows);
    ProgsAssembler as;
    as.builtin("traceon", 29);
    const int a = as.global("alpha");
    const int b = as.global("beta");
    // alpha starts at 2, so the add makes beta 4 and the store then sets alpha to 4. These are the
    // values the expected lines show.
    as.set_float(a, 2);
    ProgsFunction& f = as.function("traced");
    f.call(as.function_value("traceon"));
    f.op(OP_ADD_F, a, a, b);
    f.op(OP_STORE_F, b, a);
    ProgsLabel end = f.label();
    // The label is bound to the very next statement, so the jump distance is 1 and the run
    // continues there whether or not the branch is taken.
    f.branch_if(b, end);
    f.bind(end);
    f.ret();
    as.end_function();
    env.load(as);
    const std::string printed =
        Printed([] { PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("traced"))); });
    // Builds one operand column: the text padded to 20 characters plus a space. Longer text is
    // kept whole, since resize gets the larger of the two lengths.
    auto cell = [](std::string text) {
        text.resize(std::max<std::size_t>(text.size(), 20), ' ');
        return text + " ";
    };
    const std::string an = std::to_string(a), bn = std::to_string(b);
    // Source operands print their value, but the destination shows just its offset and name.
    EXPECT_NE(printed.find("ADD_F      " + cell(an + "(alpha)  2.0") + cell(an + "(alpha)  2.0") +
                           cell(bn + "(beta)") + "\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("STORE_F    " + cell(bn + "(beta)  4.0") + cell(an + "(alpha)") + "\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("IF         " + cell(bn + "(beta)  4.0") + "branch 1\n"), std::string::npos)
        << printed;
    PR_UnregisterBuiltin(29);
}

// A builtin that switches programs does not make the running function continue in another.
void SwitchToFx() {
    // Returns with pr_fx still selected and does not switch back.
    PR_SelectProgset(&pr_fx);
}

TEST(Interpreter, ABuiltinCannotMoveTheRunningProgram) {
    VmEnv env;
    const builtin_row rows[] = {{13, "switch", SwitchToFx}};
    PR_RegisterBuiltins(rows);
    ProgsAssembler fx;
    fx.function("other", {}, "fx.kc").ret();
    fx.end_function();
    env.load(fx, pr_fx);
    ProgsAssembler as;
    as.builtin("switch", 13);
    const int out = as.global("out");
    ProgsFunction& f = as.function("go");
    f.call(as.function_value("switch"));
    // Runs after the switch, so it shows which program the function continues in: the 5 must land
    // in the globals of pr_progs.
    f.op(OP_STORE_F, as.constant(5), out);
    f.ret();
    as.end_function();
    env.load(as);
    PR_ExecuteProgram(ED_FunctionIndex(ED_FunctionByName("go")));
    // Reads through pr_progs rather than pr_globals, so the check does not depend on which program
    // is selected now.
    EXPECT_EQ(pr_progs.globals[out].f, 5);
    EXPECT_EQ(pr_progset, &pr_progs);
    PR_UnregisterBuiltin(13);
}

}  // namespace
