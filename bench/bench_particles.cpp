// The textured particles under load. Simulation: a pool filled to N particles (emitted, then
// stepped once) for N = 4096 and the full 40960; the second run reports its time over the
// first ("ratio_to_4096", linear growth gives 10), taken from the fastest iteration of each so
// that other work on the machine does not skew it. Drawing: 20,000 small particles of one
// texture drawn by R_FxDraw against the same particles drawn one matrix push and one quad at a
// time ("ratio_to_naive", the share of the naive time that the batched drawing takes).
#include "assets/model.h"
#include "assets/palette.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "os/window.h"
#include "render/particles/fx_pool.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "server/sv_main.h"
#include "ui/draw.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// Times the particle simulation and drawing through the engine's own calls, on a world and, where
// possible, a hidden GL window that SetUpOnce builds on first use. The simulation refills the pool
// in every iteration; the drawing benchmarks fill it once and draw the same list again and again.
// Results pass from one benchmark to a later one through file-level doubles, so the order of
// registration matters: the small pool must run before the full one and the naive drawing before
// the batched, or the ratio counter is left out.
constexpr int kHeapSize = 64 * 1024 * 1024;
constexpr int kSmallPool = 4096;
// Emit stops quietly once the pool is empty, so a pool smaller than this would make the full run
// time less work than its count claims.
constexpr int kFullPool = kFxDefaultPoolSize;
constexpr int kDrawnParticles = 20000;
constexpr int kWindowSide = 256;

// Open air above z = 0, solid below.
struct Floor {
    // The model points at its sibling members, so a Floor has to stay where it was built: a copy
    // would still refer to the first one's plane, node and leafs.
    modelslot_t model{};
    mplane_t plane{};
    mnode_t node{};
    mleaf_t leafs[3]{};
    mclipnode_t clip{};
    Floor() {
        plane.normal = {0, 0, 1};
        plane.type = 2;
        node.plane = &plane;
        leafs[0].contents = CONTENTS_SOLID;
        leafs[1].contents = CONTENTS_EMPTY;
        leafs[2].contents = CONTENTS_SOLID;
        // Child 0 lies on the side the normal points to. A point at z = 10 therefore ends in
        // leafs[1], empty, and one at z = -1 in leafs[2], solid. The casts are there because the
        // children are typed as nodes.
        node.children[0] = reinterpret_cast<mnode_t*>(&leafs[1]);
        node.children[1] = reinterpret_cast<mnode_t*>(&leafs[2]);
        model.type = ModelType::Brush;
        model.nodes = &node;
        model.numnodes = 1;
        model.leafs = leafs;
        // Three leafs are stored but two are counted: leafs[0], the solid one that no node refers
        // to, is left out.
        model.numleafs = 2;
        // The clip hull repeats the same split on the same plane, but its children hold the
        // contents values themselves instead of pointers to leafs.
        clip.children[0] = CONTENTS_EMPTY;
        clip.children[1] = CONTENTS_SOLID;
        model.hulls[0].clipnodes = &clip;
        model.hulls[0].planes = &plane;
    }
};

// Stays false when the window or its context cannot be made. The drawing benchmarks then skip
// themselves, while the simulation runs without GL.
bool gl_ready = false;

// Called at the top of each benchmark, which the library may enter several times while it settles
// the iteration count; the flag keeps the engine from being started twice. The heap and the floor
// are static because the engine holds on to pointers into them.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static std::vector<unsigned char> heap(kHeapSize);
    static const char* argv[] = {"", "-particles", "40960"};
    Com_SetupArgs(3, argv);
    Memory_Init(heap.data(), kHeapSize);
    Cbuf_Setup();
    Cmd_Setup();
    Con_Setup();
    for (cvar_rec* v : {&host_delayer, &sv_gravity, &mod_extendedparticle, &gl_particle_limiter,
                        &r_cloudimage, &r_autowindx, &r_autowindy, &r_autowindz, &r_autofogfog})
        Cvar_RegisterVariable(v);
    Mod_Setup();
    // An opaque grey ramp: entry 200 becomes 200, 200, 200 with alpha 255.
    for (int i = 0; i < kPaletteSize; ++i)
        for (int c = 0; c < 4; ++c) vid_rgbapalette[i][c] = static_cast<std::uint8_t>(c == 3 ? 255 : i);
    static Floor floor;
    cl.worldmodel = &floor.model;
    cl.time = cl.oldtime = 1;

    if (Win_Start()) {
        WinWindowLayout layout;
        layout.title = "particles";
        layout.width = layout.height = kWindowSide;
        layout.hidden = true;
        layout.depth_bits = 24;
        gl_ready = Win_OpenWindow(layout) && Win_CreateGLContext();
    }
    if (gl_ready) {
        R_InstallTextureHooks();
        glViewport(0, 0, kWindowSide, kWindowSide);
    }
    // Runs with or without GL, since the simulation needs the pool either way.
    R_FxInit();
}

// A puff that fades slowly, moves and is checked against the world every step.
void Emit(int count) {
    // Spreads the particles over a 200 by 200 grid at heights 10 to 73, all above the floor: i =
    // 4095 lands at x = 95, y = 20, z = 73. Odd ones get bounce 1 and even ones 0, so both kinds
    // are present in equal shares.
    for (int i = 0; i < count; ++i) {
        fxparticle_t* p = R_FxTakeParticle();
        if (!p) return;
        p->texture = fx_textures.particle;
        p->size = 2;
        p->alpha = 200;
        p->flags = FxFlag::kFade;
        p->bounce = (i & 1) ? 1.0f : 0.0f;
        p->die = static_cast<float>(cl.time + 10);
        p->origin = {static_cast<float>(i % 200), static_cast<float>((i / 200) % 200), 10.0f + (i & 63)};
        p->velocity = {10, -10, static_cast<float>((i & 7) - 4)};
        p->color[0] = p->color[1] = p->color[2] = 200;
    }
}

double simulate_small_seconds = 0;

void BM_SimulateAndSubmit(benchmark::State& state) {
    SetUpOnce();
    const int count = static_cast<int>(state.range(0));
    double each = 1e9;
    for (auto _ : state) {
        // Emptying the pool falls within the library's own timing but not within the fastest time
        // kept here, whose clock starts afterwards.
        R_FxClear();
        const auto began = std::chrono::steady_clock::now();
        Emit(count);
        // The old time must be saved before the clock moves on, as their difference is the step of
        // 0.01 s. Particles die 10 s after their emission, so none runs out of life in this single
        // step.
        cl.oldtime = cl.time;
        cl.time += 0.01;
        R_FxRun();
        each =
            std::min(each, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        benchmark::DoNotOptimize(fx_pool.active);
    }
    if (count == kSmallPool) simulate_small_seconds = each;
    // With 0.2 ms for the small pool and 2 ms for the full one the counter reads 10. Without an
    // earlier small run there is nothing to divide by and no counter appears.
    if (count == kFullPool && simulate_small_seconds > 0)
        state.counters["ratio_to_4096"] = each / simulate_small_seconds;
}
BENCHMARK(BM_SimulateAndSubmit)->Arg(kSmallPool)->Arg(kFullPool)->Unit(benchmark::kMicrosecond);

void SetUpView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel: the view spans -128 to 128 across 256 pixels, with the origin in the
    // middle.
    glOrtho(-kWindowSide / 2, kWindowSide / 2, -kWindowSide / 2, kWindowSide / 2, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    r_frame.right = {1, 0, 0};
    r_frame.up = {0, 1, 0};
    r_frame.forward = {0, 0, -1};
    r_refdef.vieworg = {0, 0, 50};
    gl_particle_limiter.value = 0;
}

// 20,000 small particles of one texture over the window.
void FillForDrawing() {
    R_FxClear();
    for (int i = 0; i < kDrawnParticles; ++i) {
        fxparticle_t* p = R_FxTakeParticle();
        if (!p) return;
        p->texture = fx_textures.particle;
        p->size = 1.5f;
        p->alpha = 160;
        p->additive = 1;
        p->contents = CONTENTS_EMPTY;
        // 251 and 241 share no factor, so a position would repeat only after 60,491 particles and
        // all 20,000 differ. The coordinates stay within 125 and 120 of the centre, inside the
        // window: i = 300 gives x = -76, y = -61.
        p->origin = {static_cast<float>(i % 251 - 125), static_cast<float>(i % 241 - 120), 0};
        p->color[0] = 255;
        p->color[1] = static_cast<std::uint8_t>(i);
        p->color[2] = 64;
    }
}

double naive_draw_seconds = 0;

// The same particles, each with its own matrix and quad.
void DrawNaive() {
    const Vec3 right = r_frame.right * 0.75f, up = r_frame.up * 0.75f;
    // Matches neither blend mode, so the first particle always sets the blend function; after that
    // it is set only on a change.
    int additive = -1;
    GL_Bind(fx_textures.particle);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) {
        if (p->additive != additive) {
            additive = p->additive;
            glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        }
        glColor4ub(p->color[0], p->color[1], p->color[2],
                   static_cast<GLubyte>(static_cast<int>(p->alpha) & 0xFF));
        // The scale is given last and so acts first, on the corner offsets alone. At x = -76 and
        // size 1.5 a corner offset of 0.75 becomes 1.125 and lands at -74.875; in the other order
        // the position would be scaled too.
        glPushMatrix();
        glTranslatef(p->origin.x, p->origin.y, p->origin.z);
        glScalef(p->size, p->size, p->size);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex3f(right.x + up.x, right.y + up.y, right.z + up.z);
        glTexCoord2f(0, 0);
        glVertex3f(right.x - up.x, right.y - up.y, right.z - up.z);
        glTexCoord2f(1, 0);
        glVertex3f(-right.x - up.x, -right.y - up.y, -right.z - up.z);
        glTexCoord2f(1, 1);
        glVertex3f(up.x - right.x, up.y - right.y, up.z - right.z);
        glEnd();
        glPopMatrix();
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void BM_DrawNaive(benchmark::State& state) {
    SetUpOnce();
    if (!gl_ready) {
        state.SkipWithError("no GL display");
        return;
    }
    SetUpView();
    FillForDrawing();
    double spent = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        DrawNaive();
        // GL may queue commands and return early. Waiting for them to finish puts the drawing
        // itself inside the measured time.
        glFinish();
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    // A mean over the iterations, unlike the simulation's fastest time; BM_DrawBatched divides a
    // mean by it.
    naive_draw_seconds = spent / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawNaive)->Unit(benchmark::kMillisecond);

void BM_DrawBatched(benchmark::State& state) {
    SetUpOnce();
    if (!gl_ready) {
        state.SkipWithError("no GL display");
        return;
    }
    SetUpView();
    FillForDrawing();
    double spent = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        R_FxDraw(0);
        glFinish();
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    const double each = spent / static_cast<double>(state.iterations());
    if (naive_draw_seconds > 0) state.counters["ratio_to_naive"] = each / naive_draw_seconds;
}
BENCHMARK(BM_DrawBatched)->Unit(benchmark::kMillisecond);

}  // namespace
