// The particle-effect builtins: a program's call reaches the emitter with its point, in either
// particle system, and every slot runs on an empty level without harm.
#include "render/particles/fx_pool.h"
#include "render/particles/sparks.h"
#include "server/pr_builtins_fx.h"
#include "server/vm/vm_env.h"

#include <functional>

namespace {

constexpr int kFirstEffectSlot = 121;
constexpr int kLastEffectSlot = 172;
constexpr int kTestPoolSize = 4096;

class EffectBuiltins : public testing::Test {
protected:
    void SetUp() override {
        PR_RegisterEffectBuiltins();
        PR_RegisterEffectBuiltins();  // a second registration changes nothing
        static fxparticle_t records[kTestPoolSize];
        fx_pool.records = records;
        fx_pool.size = kTestPoolSize;
        R_FxClear();
        R_SparkInit();
    }
    VmEnv env_;
};

TEST_F(EffectBuiltins, AProgramCallStartsTheEmitterAtItsPoint) {
    ProgsAssembler as;
    as.system_globals();
    as.builtin("marker", 165, {3});
    as.builtin("spark_single", 171, {3});
    const int point = as.constant_vector(10, -20, 30);
    ProgsFunction& f = as.function("go");
    f.call(as.function_value("marker"), {{point, 3}});
    f.call(as.function_value("spark_single"), {{point, 3}});
    f.ret();
    as.end_function();
    env_.load(as);

    ASSERT_NE(PR_CallNamedFunction("go", &pr_progs), nullptr);
    EXPECT_EQ(fx_pool.active_count, 3);
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) {
        EXPECT_EQ(p->origin.x, 10);
        EXPECT_EQ(p->origin.y, -20);
        EXPECT_EQ(p->origin.z, 30);
    }
    EXPECT_EQ(spark.live, 1);
}

// With room, with every record taken, and with no pools at all (a dedicated server).
TEST_F(EffectBuiltins, EverySlotRunsOnAnEmptyLevelWhateverThePools) {
    ProgsAssembler as;
    as.system_globals();
    env_.load(as);
    const std::function<void()> pools[] = {
        [] {},
        [] {
            while (R_FxTakeParticle()) {}
        },
        [] {
            fx_pool = fxpool_t{};
            spark = spark_state_t{};
        },
    };
    for (const auto& prepare : pools) {
        prepare();
        const int before = fx_pool.active_count;
        for (int slot = kFirstEffectSlot; slot <= kLastEffectSlot; ++slot) {
            ASSERT_NE(PR_BuiltinTable.functions[slot], PF_MissingBuiltin) << slot;
            PR_SetGlobalVector(GlobalWord::Parm0, {1, 2, 3});
            PR_GlobalFloat(GlobalWord::Return) = 77;
            PR_BuiltinTable.functions[slot]();
            EXPECT_EQ(PR_GlobalFloat(GlobalWord::Return), 77) << slot;  // no result is set
            EXPECT_LE(fx_pool.active_count, fx_pool.size) << slot;
        }
        if (fx_pool.size && before < fx_pool.size) {
            EXPECT_GT(fx_pool.active_count, before);
        }
    }
}

}  // namespace
