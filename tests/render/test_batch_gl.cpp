// The batch's polygons on a real GL context: a world polygon may keep a corner that lies on the
// edge between its neighbours (gl_keeptjunctions leaves T-junction corners in place), and the
// fan around the first corner then holds a triangle of no area. The polygon must still fill.
#include "render/batch.h"
#include "support/gl_env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int kSize = 64;

// Draws a polygon (window coordinates) in solid green over black and reads two pixels: one in
// the fan's first triangle, one in its second.
void DrawAndRead(const float (*corners)[2], int count, std::uint8_t upper_left[4],
                 std::uint8_t lower_right[4]) {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Batch_Begin(BatchPrimitive::Polygon, BATCH_COLOUR);
    Batch_Colour(0, 1, 0, 1);
    for (int i = 0; i < count; ++i) Batch_Vertex(corners[i][0], corners[i][1], 0);
    Batch_End();
    Batch_Flush();
    glFinish();
    TestGL_ReadPixel(16, 48, upper_left);
    TestGL_ReadPixel(48, 16, lower_right);
}

TEST(BatchGL, PolygonWithCornerOnAnEdgeFillsWhole) {
    TESTGL_START_OR_SKIP(kSize, kSize);
    // The same rectangle with and without extra corners on its edges; the fan from the first
    // corner meets the extra corner last, and for the second shape in its middle too.
    const float plain[][2] = {{4, 4}, {4, 60}, {60, 60}, {60, 4}};
    const float last_on_edge[][2] = {{4, 4}, {4, 60}, {60, 60}, {60, 4}, {12, 4}};
    const float two_on_edges[][2] = {{4, 4}, {4, 60}, {30, 60}, {60, 60}, {60, 4}, {12, 4}};
    const struct {
        const char* name;
        const float (*corners)[2];
        int count;
    } cases[] = {{"plain", plain, 4}, {"last on edge", last_on_edge, 5}, {"two on edges", two_on_edges, 6}};
    for (const auto& c : cases) {
        std::uint8_t a[4], b[4];
        DrawAndRead(c.corners, c.count, a, b);
        EXPECT_GT(a[1], 200) << c.name << ": first triangle not drawn";
        EXPECT_GT(b[1], 200) << c.name << ": second triangle not drawn";
    }
}

}  // namespace
