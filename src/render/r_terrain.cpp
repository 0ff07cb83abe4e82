/*
 * Draws the world model's height grid twice, first with its terrain texture, then with its detail
 * texture blended over it. Env_Draw sets up the matrix, then either replays two display lists or
 * sends the strips afresh through Env_DrawGrid. Both paths take their geometry from DrawStrips and
 * their textures and blending from DrawPasses. The shared terrain state keeps the lists with the
 * key they were built from, and a differing key makes BuildLists compile them again before use.
 */
#include "render/r_terrain.h"

#include "assets/model.h"
#include "assets/terrain.h"
#include "client/client.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/r_alias.h"
#include "render/r_textures.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>

namespace {

// What the display lists were built from; any difference rebuilds them.
struct terrain_list_key {
    const envgrid_t* grid = nullptr;
    char name[kEnvNameSize] = {};
    int rows = 0, cols = 0, step = 0;
    float texture_repeat = 0, detail_repeat = 0;
    std::uint32_t heights_sample = 0;  // a hash of every 61st height: a new grid of the same name

    // Name and sampled heights are compared as well as the address, since a later grid can sit at
    // the same address. strcmp needs both names zero-terminated.
    bool operator==(const terrain_list_key& o) const {
        return grid == o.grid && std::strcmp(name, o.name) == 0 && rows == o.rows && cols == o.cols &&
               step == o.step && texture_repeat == o.texture_repeat && detail_repeat == o.detail_repeat &&
               heights_sample == o.heights_sample;
    }
};

constexpr int kHeightSampleStride = 61;

std::uint32_t SampleHeights(const envgrid_t& grid) {
    std::uint32_t hash = 2166136261u;
    // Heights 0, 61, 122 and so on are mixed in, which keeps this cheap enough to repeat on each
    // Env_Draw that uses the lists.
    for (int i = 0; i < kEnvGridBytes; i += kHeightSampleStride) hash = (hash ^ grid.heights[i]) * 16777619u;
    return hash;
}

struct terrain_draw_state {
    GLuint base_list = 0;  // the strips with the terrain texture's coordinates
    GLuint detail_list = 0;
    bool built = false;
    terrain_list_key key;
    int builds = 0;
};

terrain_draw_state terrain;

// The strips of one pass, coordinates repeating `repeat` times across the grid.
void DrawStrips(const envgrid_t& grid, int x0, int x1, int y0, int y1, int step, float repeat) {
    if (step < 1) step = 1;
    if (x1 > grid.rows) x1 = grid.rows;
    if (y1 > grid.cols) y1 = grid.cols;
    // heights has a fixed row length of kEnvGridSize, so a larger bound would index past the row.
    if (x1 > kEnvGridSize) x1 = kEnvGridSize;
    if (y1 > kEnvGridSize) y1 = kEnvGridSize;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    // The outermost rows and columns stay undrawn: each bound moves inward by its remainder,
    // or by a whole step when there is none.
    const int xs = x0 % step ? x0 + x0 % step : x0 + step;
    const int xe = x1 % step ? x1 - x1 % step : x1 - step;
    const int ys = y0 % step ? y0 + y0 % step : y0 + step;
    const int ye = y1 % step ? y1 - y1 % step : y1 - step;
    // A grid too small for its step draws nothing; this also catches rows or cols of 0 before the
    // divisions below.
    if (xe - xs < 1 || ye - ys < 1) return;
    const float rows = static_cast<float>(grid.rows), cols = static_cast<float>(grid.cols);
    auto height = [&](int x, int y) { return static_cast<float>(grid.heights[x * kEnvGridSize + y]); };
    // Each strip joins row x to row x + step, so the loop stops a step early. With bounds 0 and 64
    // and step 4, xs is 4 and xe 60: the last strip runs from 52 to 56, where y ends too.
    for (int x = xs; x < xe - step; x += step) {
        const int next = x + step;
        Batch_Begin(BatchPrimitive::Strip, BATCH_TEXCOORD);
        for (int y = ys; y < ye; y += step) {
            const float s = repeat * static_cast<float>(y) / cols;
            Batch_TexCoord(s, repeat * static_cast<float>(next) / rows);
            Batch_Vertex(static_cast<float>(next), static_cast<float>(y), height(next, y));
            Batch_TexCoord(s, repeat * static_cast<float>(x) / rows);
            Batch_Vertex(static_cast<float>(x), static_cast<float>(y), height(x, y));
        }
        Batch_End();
    }
    Batch_Flush();
}

// The detail pass multiplies the detail texture in at twice its brightness, so that its mid
// grey leaves the terrain as it is.
template <typename BasePass, typename DetailPass>
void DrawPasses(const envgrid_t& grid, BasePass base, DetailPass detail) {
    GL_Bind(grid.terrain_texture);
    base();
    glColor4f(1, 1, 1, 1);
    GL_Bind(grid.detail_texture);
    {
        GlState state;
        // Source times destination is added twice: a detail value of 0.75 over 0.4 gives 2 x 0.75
        // x 0.4 = 0.6.
        state.Enable(GL_BLEND).BlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        detail();
    }
    glColor4f(1, 1, 1, 1);
}

// The list names are made once and reused, as compiling into a name replaces its contents.
// Textures and blending stay outside the lists, so changing them needs no rebuild.
void BuildLists(const envgrid_t& grid, const terrain_list_key& key) {
    if (!terrain.base_list) {
        terrain.base_list = glGenLists(2);
        terrain.detail_list = terrain.base_list + 1;
    }
    // Vertices still batched from earlier drawing would otherwise be compiled into the list.
    Batch_Flush();
    glNewList(terrain.base_list, GL_COMPILE);
    DrawStrips(grid, 0, grid.rows, 0, grid.cols, key.step, grid.texture_repeat);
    glEndList();
    glNewList(terrain.detail_list, GL_COMPILE);
    DrawStrips(grid, 0, grid.rows, 0, grid.cols, key.step, grid.detail_repeat);
    glEndList();
    terrain.key = key;
    terrain.built = true;
    ++terrain.builds;
}

}  // namespace

void Env_DrawGrid(const envgrid_t& grid, int x0, int x1, int y0, int y1, int step) {
    DrawPasses(
        grid, [&] { DrawStrips(grid, x0, x1, y0, y1, step, grid.texture_repeat); },
        [&] { DrawStrips(grid, x0, x1, y0, y1, step, grid.detail_repeat); });
}

void Env_Draw() {
    const modelslot_t* world = cl.worldmodel;
    if (!world || !world->env_grid) return;
    envgrid_t& grid = *world->env_grid;
    Env_ApplyPlacement();
    int step = static_cast<int>(env_dist.value);
    if (step < 1) step = 1;

    Batch_Flush();
    glPushMatrix();
    glTranslatef(grid.origin.x, grid.origin.y, grid.origin.z);
    // Vertices are scaled first and then moved, so the origin is not scaled. Placement acts only
    // through this matrix and therefore is not in the key.
    glScalef(grid.scale.x, grid.scale.y, grid.scale.z);
    glColor4f(1, 1, 1, 1);
    if (env_compiled.value != 0) {
        terrain_list_key key;
        key.grid = &grid;
        std::memcpy(key.name, grid.name, sizeof key.name);
        key.name[kEnvNameSize - 1] = 0;
        key.rows = grid.rows;
        key.cols = grid.cols;
        key.step = step;
        key.texture_repeat = grid.texture_repeat;
        key.detail_repeat = grid.detail_repeat;
        key.heights_sample = SampleHeights(grid);
        if (!terrain.built || !(key == terrain.key)) BuildLists(grid, key);
        DrawPasses(
            grid, [] { glCallList(terrain.base_list); }, [] { glCallList(terrain.detail_list); });
    } else {
        Env_DrawGrid(grid, 0, grid.rows, 0, grid.cols, step);
    }
    glPopMatrix();
}

int Env_ListBuilds() {
    return terrain.builds;
}
