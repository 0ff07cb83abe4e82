// One small batching helper over vertex arrays. Drawing code says what it would say vertex by
// vertex (a colour, texture coordinates, a vertex), grouped into primitives; the batch turns
// every primitive into plain triangles (or lines, or points) in one static array and draws the
// lot with one call. The picture is the same as drawing each primitive on its own, as long as
// the batch is flushed before any GL state changes: GL_Bind (render/r_textures.h) and the
// GlState guard (render/gl_state.h) do so themselves; code that sets anything else (the
// current colour, a matrix) calls Batch_Flush first. Polygons must be convex, as the world's are.
#pragma once

enum class BatchPrimitive {
    Polygon,    // a convex polygon (a fan around the first vertex)
    Quads,      // every four vertices one quad
    Triangles,  // every three vertices one triangle
    Strip,      // a triangle strip
    Lines,      // every two vertices one line
    LineLoop,   // a closed outline
    Points,
};

// What each vertex carries besides its position.
enum BatchAttribute : unsigned {
    BATCH_TEXCOORD = 1,    // texture unit 0
    BATCH_LIGHTCOORD = 2,  // texture unit 1 (the lightmap of multitextured surfaces)
    BATCH_COLOUR = 4,
};

// Starts a primitive. Flushes first when the attributes or the kind of drawing (triangles,
// lines, points) differ from what is batched, or when the array is nearly full.
void Batch_Begin(BatchPrimitive primitive, unsigned attributes);
void Batch_TexCoord(float s, float t);
void Batch_LightCoord(float s, float t);
void Batch_Colour(float r, float g, float b, float a);
// Adds a vertex with the current texture coordinates and colour.
void Batch_Vertex(float x, float y, float z);
inline void Batch_Vertex2(float x, float y) {
    Batch_Vertex(x, y, 0);
}
// Adds the four corners of a screen rectangle with its texture corners, in the order a quad
// takes them (inside a Quads primitive).
inline void Batch_Rect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
    Batch_TexCoord(s0, t0);
    Batch_Vertex2(x0, y0);
    Batch_TexCoord(s1, t0);
    Batch_Vertex2(x1, y0);
    Batch_TexCoord(s1, t1);
    Batch_Vertex2(x1, y1);
    Batch_TexCoord(s0, t1);
    Batch_Vertex2(x0, y1);
}
// Ends the primitive; an incomplete one (fewer vertices than it needs) is dropped.
void Batch_End();
// Draws everything batched and empties the array; nothing when the array is empty.
void Batch_Flush();
