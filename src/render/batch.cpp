/*
 * Collects primitives vertex by vertex and expands them into independent triangles, lines or
 * points, so that many of them go to GL in one draw call. Batch_Begin opens a primitive,
 * Batch_Vertex stores its corners in a scratch area with the current coordinates and colour, and
 * Batch_End expands them into the large array. Batch_Flush draws that array and empties it. It
 * runs when the kind of drawing or the attributes change, when the next primitive would not fit,
 * or when a caller asks. Everything works on the single static batch, so primitives cannot be
 * nested.
 */
#include "render/batch.h"

#include "core/mathlib.h"

#include <GL/gl.h>

#include <cstring>

namespace {

constexpr int kBatchVertices = 24576;        // a multiple of 2, 3 and 4
constexpr int kMaxPrimitiveVertices = 1020;  // a multiple of 2, 3 and 4, so split primitives stay whole
// A fan triangle whose squared sine of its corner angle is below this is taken as flat.
constexpr float kFlatTolerance = 1e-10f;

enum class DrawKind { Triangles, Lines, Points };

// The first four arrays hold expanded vertices, count of them, which all share one kind and one
// attribute set. The p_ arrays hold the open primitive's corners in the order given. The cur_
// values stay in force from vertex to vertex and from one primitive to the next until they are set
// again.
struct batch_state_t {
    float position[kBatchVertices][3];
    float texcoord[kBatchVertices][2];
    float lightcoord[kBatchVertices][2];
    float colour[kBatchVertices][4];
    int count = 0;
    unsigned attributes = 0;
    DrawKind kind = DrawKind::Triangles;

    // The primitive being collected, vertex by vertex.
    BatchPrimitive primitive = BatchPrimitive::Polygon;
    float p_position[kMaxPrimitiveVertices][3];
    float p_texcoord[kMaxPrimitiveVertices][2];
    float p_lightcoord[kMaxPrimitiveVertices][2];
    float p_colour[kMaxPrimitiveVertices][4];
    int p_count = 0;
    bool open = false;

    float cur_texcoord[2] = {};
    float cur_lightcoord[2] = {};
    float cur_colour[4] = {1, 1, 1, 1};
};

batch_state_t batch;

DrawKind KindOf(BatchPrimitive primitive) {
    switch (primitive) {
        case BatchPrimitive::Lines:
        case BatchPrimitive::LineLoop:
            return DrawKind::Lines;
        case BatchPrimitive::Points:
            return DrawKind::Points;
        // Polygons, strips, quads and triangles all end up as plain triangles, so they can follow
        // one another in a batch without a flush between them.
        default:
            return DrawKind::Triangles;
    }
}

// Vertices that the primitive adds to the array.
int OutputSize(BatchPrimitive primitive, int n) {
    switch (primitive) {
        case BatchPrimitive::Polygon:
        case BatchPrimitive::Strip:
            // Exact for a strip but an upper bound for a polygon, whose flat triangles are skipped
            // later. Five corners give at most three triangles, or 9 vertices.
            return n >= 3 ? (n - 2) * 3 : 0;
        case BatchPrimitive::Quads:
            // The integer division drops an incomplete tail: 7 vertices make one quad, which is 6
            // output vertices.
            return n / 4 * 6;
        case BatchPrimitive::Triangles:
            return n / 3 * 3;
        case BatchPrimitive::Lines:
            return n / 2 * 2;
        case BatchPrimitive::LineLoop:
            return n >= 2 ? n * 2 : 0;
        case BatchPrimitive::Points:
            return n;
    }
    return 0;
}

// Copies all four attributes whatever the batch uses; Batch_Flush enables only the arrays asked
// for. There is no check for room here, because Batch_End has made it beforehand.
void Emit(int i) {
    const int o = batch.count++;
    std::memcpy(batch.position[o], batch.p_position[i], sizeof batch.position[o]);
    std::memcpy(batch.texcoord[o], batch.p_texcoord[i], sizeof batch.texcoord[o]);
    std::memcpy(batch.lightcoord[o], batch.p_lightcoord[i], sizeof batch.lightcoord[o]);
    std::memcpy(batch.colour[o], batch.p_colour[i], sizeof batch.colour[o]);
}

// True when the three points lie on one line (or two coincide), to a relative tolerance.
bool FlatTriangle(const float* a, const float* b, const float* c) {
    const Vec3 corner{a[0], a[1], a[2]};
    const Vec3 e1 = Vec3{b[0], b[1], b[2]} - corner;
    const Vec3 e2 = Vec3{c[0], c[1], c[2]} - corner;
    const Vec3 cross = Cross(e1, e2);
    // The squared length of the cross product is |e1|² |e2|² sin², so the test does not depend on
    // the triangle's size. The comparison includes equality so that coinciding points, where both
    // sides are 0, count as flat.
    return Dot(cross, cross) <= kFlatTolerance * Dot(e1, e1) * Dot(e2, e2);
}

void EmitPrimitive() {
    const int n = batch.p_count;
    switch (batch.primitive) {
        case BatchPrimitive::Polygon:
            for (int i = 1; i + 1 < n; ++i) {
                // A corner left on an edge (a kept T-junction) gives the fan a triangle of no
                // area; it covers no pixel, and some software GLs drop the whole draw for it.
                if (FlatTriangle(batch.p_position[0], batch.p_position[i], batch.p_position[i + 1])) continue;
                Emit(0);
                Emit(i);
                Emit(i + 1);
            }
            break;
        case BatchPrimitive::Strip:
            // Alternate the winding so that every triangle faces as the strip would.
            for (int i = 0; i + 2 < n; ++i) {
                // Four vertices give the triangles 0, 1, 2 and 2, 1, 3: the odd one swaps its
                // first two corners.
                if (i & 1) {
                    Emit(i + 1);
                    Emit(i);
                } else {
                    Emit(i);
                    Emit(i + 1);
                }
                Emit(i + 2);
            }
            break;
        case BatchPrimitive::Quads:
            for (int i = 0; i + 3 < n; i += 4) {
                // Splits the quad along the diagonal from its first to its third corner: 0, 1, 2
                // and 0, 2, 3.
                Emit(i);
                Emit(i + 1);
                Emit(i + 2);
                Emit(i);
                Emit(i + 2);
                Emit(i + 3);
            }
            break;
        case BatchPrimitive::Triangles:
            for (int i = 0; i + 2 < n; i += 3) {
                Emit(i);
                Emit(i + 1);
                Emit(i + 2);
            }
            break;
        case BatchPrimitive::Lines:
            for (int i = 0; i + 1 < n; i += 2) {
                Emit(i);
                Emit(i + 1);
            }
            break;
        case BatchPrimitive::LineLoop:
            if (n >= 2) {
                for (int i = 0; i < n; ++i) {
                    Emit(i);
                    // The remainder closes the outline: with three vertices the last line runs
                    // from 2 back to 0.
                    Emit((i + 1) % n);
                }
            }
            break;
        case BatchPrimitive::Points:
            for (int i = 0; i < n; ++i) Emit(i);
            break;
    }
}

}  // namespace

void Batch_Begin(BatchPrimitive primitive, unsigned attributes) {
    const DrawKind kind = KindOf(primitive);
    // The flush has to come before the new kind and attributes are stored, since Batch_Flush reads
    // them to draw the vertices already batched.
    if (batch.count > 0 && (kind != batch.kind || attributes != batch.attributes)) Batch_Flush();
    batch.kind = kind;
    batch.attributes = attributes;
    batch.primitive = primitive;
    batch.p_count = 0;
    batch.open = true;
}

void Batch_TexCoord(float s, float t) {
    batch.cur_texcoord[0] = s;
    batch.cur_texcoord[1] = t;
}

void Batch_LightCoord(float s, float t) {
    batch.cur_lightcoord[0] = s;
    batch.cur_lightcoord[1] = t;
}

void Batch_Colour(float r, float g, float b, float a) {
    batch.cur_colour[0] = r;
    batch.cur_colour[1] = g;
    batch.cur_colour[2] = b;
    batch.cur_colour[3] = a;
}

void Batch_Vertex(float x, float y, float z) {
    // A vertex given outside Batch_Begin and Batch_End is ignored.
    if (!batch.open) return;
    if (batch.p_count == kMaxPrimitiveVertices) {
        // A primitive longer than the scratch array is drawn in pieces that join up.
        const BatchPrimitive primitive = batch.primitive;
        if (primitive == BatchPrimitive::Polygon || primitive == BatchPrimitive::Strip ||
            primitive == BatchPrimitive::LineLoop) {
            // These three depend on their first or preceding vertices and cannot simply be cut, so
            // vertices past the limit are dropped and the first 1020 are drawn.
            return;  // no convex world polygon has this many corners
        }
        // The full scratch array holds whole lines, triangles or quads, so ending here cuts none
        // of them. The same primitive and attributes reopen, which causes no flush, and the new
        // vertex becomes the first of the next piece.
        Batch_End();
        Batch_Begin(primitive, batch.attributes);
    }
    const int i = batch.p_count++;
    batch.p_position[i][0] = x;
    batch.p_position[i][1] = y;
    batch.p_position[i][2] = z;
    std::memcpy(batch.p_texcoord[i], batch.cur_texcoord, sizeof batch.cur_texcoord);
    std::memcpy(batch.p_lightcoord[i], batch.cur_lightcoord, sizeof batch.cur_lightcoord);
    std::memcpy(batch.p_colour[i], batch.cur_colour, sizeof batch.cur_colour);
}

void Batch_End() {
    if (!batch.open) return;
    batch.open = false;
    const int needed = OutputSize(batch.primitive, batch.p_count);
    if (needed == 0) return;
    // Making room before expanding keeps a primitive within one draw. An empty array fits any of
    // them: the largest case, a strip of 1020 vertices, expands to 1018 * 3 = 3054.
    if (batch.count + needed > kBatchVertices) Batch_Flush();
    EmitPrimitive();
}

void Batch_Flush() {
    // This also covers a batch whose polygons were all flat and left nothing in the array.
    if (batch.count == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, batch.position);
    if (batch.attributes & BATCH_TEXCOORD) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, batch.texcoord);
    }
    if (batch.attributes & BATCH_LIGHTCOORD) {
        // Coordinate array calls act on the selected client unit, so unit 1 is selected for the
        // lightmap and unit 0 put back at once for the code that follows.
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, batch.lightcoord);
        glClientActiveTexture(GL_TEXTURE0);
    }
    if (batch.attributes & BATCH_COLOUR) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, batch.colour);
    }
    const GLenum mode = batch.kind == DrawKind::Lines    ? GL_LINES
                        : batch.kind == DrawKind::Points ? GL_POINTS
                                                         : GL_TRIANGLES;
    glDrawArrays(mode, 0, batch.count);
    if (batch.attributes & BATCH_COLOUR) {
        glDisableClientState(GL_COLOR_ARRAY);
        // The array leaves the current colour undefined; put back the last one given.
        glColor4fv(batch.colour[batch.count - 1]);
    }
    // The arrays are switched off again under the same conditions that switched them on, so no
    // later draw reads from the batch by accident.
    if (batch.attributes & BATCH_LIGHTCOORD) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
    }
    if (batch.attributes & BATCH_TEXCOORD) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // glDrawArrays has finished reading client memory when it returns, so the array can be
    // refilled at once. The scratch area is left alone, so an open primitive survives a flush.
    batch.count = 0;
}
