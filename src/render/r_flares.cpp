/*
 * Gathers flare requests in flare_slots to draw them together as additive billboards, and draws
 * entity glows directly. The two convenience calls end in Flare_Add, which converts the values and
 * fills a free slot. Flare_DrawAll walks the table, releases the slots that are not lasting, tests
 * visibility and passes the flares on to DrawFlare. Both drawing paths read the view origin and
 * vectors from r_frame, so the view must be set up before them.
 */
#include "render/r_flares.h"

#include "assets/model.h"
#include "client/client.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/particles/fx_pool.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"

#include <GL/gl.h>

#include <cmath>

flareslot_t flare_slots[kMaxFlares];

namespace {

// Game logic and messages may pass any number: out-of-range values become the nearest integer
// that fits, and a value that is not a number becomes 0.
int TruncateToInt(float value) {
    if (!(value == value)) return 0;
    // 2147483520 is 2^31 - 128, the largest float below 2^31. The next float up would not fit an
    // int, and casting it would be undefined.
    if (value >= 2147483520.0f) return 2147483520;
    if (value <= -2147483520.0f) return -2147483520;
    return static_cast<int>(value);
}

// Wraps instead of clamping: 300 becomes 44 and -1 becomes 255.
std::uint8_t LowByte(int value) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFF);
}

float ByteColour(int value) {
    return LowByte(value) / 255.0f;
}

// The fan's rim uses these rounded sines of the multiples of 22.5 degrees in one quadrant.
constexpr float kQuarterSines[5] = {0, 0.38268f, 0.707105f, 0.92388f, 1};

// sin(22.5 k degrees) from the rounded table, for any k >= 0.
float RimSine(int k) {
    // The quadrants mirror the table: k = 5 (112.5 degrees) reads entry 3, 0.92388, and k = 10
    // (225 degrees) reads entry 2 negated, -0.707105.
    k %= 16;
    if (k <= 4) return kQuarterSines[k];
    if (k <= 8) return kQuarterSines[8 - k];
    if (k <= 12) return -kQuarterSines[k - 8];
    return -kQuarterSines[16 - k];
}

float RimCosine(int k) {
    return RimSine(k + 4);
}

// The state that drawing one flare after another changes, so that flares sharing it go into
// one batch.
struct flare_pass_t {
    int texture = -1;
    // -1 matches neither value that DrawFlare computes, so the first flare of a pass sets the
    // depth test whatever its kind.
    int depth_test = -1;
    GlState gl;  // the pass's changes, given back when the flares are drawn
};

void DrawFlare(const flareslot_t& flare, flare_pass_t& pass) {
    const int depth_test = flare.kind == kFlareKindDepthTested ? 1 : 0;
    if (flare.texture != pass.texture || depth_test != pass.depth_test) {
        if (flare.texture != pass.texture) GL_Bind(flare.texture);
        if (depth_test)
            pass.gl.Enable(GL_DEPTH_TEST);
        else
            pass.gl.Disable(GL_DEPTH_TEST);
        pass.texture = flare.texture;
        pass.depth_test = depth_test;
    }
    const Vec3 up = r_frame.up * kFlareCorner;
    const Vec3 right = r_frame.right * kFlareCorner;
    const float size = static_cast<float>(flare.size);
    // a points to the upper right corner and b to the lower right; subtracting them gives the
    // opposite two. A size of 10 puts the corners 7.5 units out along each view vector.
    const Vec3 a = (up + right) * size;
    const Vec3 b = (right - up) * size;
    const Vec3 corners[4] = {flare.origin + a, flare.origin + b, flare.origin - a, flare.origin - b};
    constexpr float kCoords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    Batch_Colour(flare.red / 255.0f, flare.green / 255.0f, flare.blue / 255.0f, ByteColour(flare.alpha));
    for (int i = 0; i < 4; ++i) {
        Batch_TexCoord(kCoords[i][0], kCoords[i][1]);
        Batch_Vertex(corners[i].x, corners[i].y, corners[i].z);
    }
    Batch_End();
}

bool Visible(const Vec3& point) {
    return View_TraceAll(r_frame.origin, point, nullptr, nullptr) >= 1;
}

}  // namespace

void Flare_ClearAll() {
    for (flareslot_t& slot : flare_slots) slot = flareslot_t{};
}

void Flare_Add(const Vec3& origin, float size, int kind, float alpha, float red, float green, float blue,
               int texture) {
    for (int i = kMaxFlares - 1; i >= 1; --i) {
        flareslot_t& slot = flare_slots[i];
        if (slot.active) continue;
        slot.active = 1;
        slot.origin = origin;
        slot.size = TruncateToInt(size);
        slot.kind = kind;
        slot.alpha = TruncateToInt(alpha);
        slot.red = LowByte(TruncateToInt(red));
        slot.green = LowByte(TruncateToInt(green));
        slot.blue = LowByte(TruncateToInt(blue));
        slot.texture = texture;
        return;
    }
}

void Flare_AddColored(const Vec3& origin, float size, int kind, float alpha, float red, float green,
                      float blue) {
    Flare_Add(origin, size, kind, alpha, red, green, blue, fx_textures.flare);
}

void Flare_AddWhite(const Vec3& origin, float size, int kind, float alpha) {
    // Flare_DrawAll releases no slots while r_drawflares is 0, so white flares are turned away
    // here rather than left to fill the table.
    if (!r_drawflares.value) return;
    Flare_AddColored(origin, size, kind, alpha, 255, 255, 255);
}

void Flare_DrawAll() {
    if (!r_drawflares.value) return;
    bool started = false;
    flare_pass_t pass;
    for (int i = 1; i < kMaxFlares; ++i) {
        flareslot_t& flare = flare_slots[i];
        if (!flare.active) continue;
        // The slot is released before the visibility test, so a hidden flare does not linger. Only
        // `active` changes; the other fields are still there for DrawFlare below.
        if (flare.kind != kFlareKindLasting) flare.active = 0;
        if (flare.kind != kFlareKindAlways && !Visible(flare.origin)) continue;
        // The shared state is set at the first flare that is really drawn, so a pass without one
        // touches no GL state. The world matrix is loaded because the corners are world
        // coordinates.
        if (!started) {
            if (gl_fogenable.value) pass.gl.Disable(GL_FOG);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(r_frame.world_matrix);
            pass.gl.Enable(GL_TEXTURE_2D)
                .TexEnv(GL_MODULATE)
                .Enable(GL_BLEND)
                .BlendFunc(GL_SRC_ALPHA, GL_ONE);
            started = true;
        }
        DrawFlare(flare, pass);
    }
    if (!started) return;
    // The queued quads must be drawn while the additive state holds; `pass` gives it back when the
    // function returns.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

void R_DrawEntityGlow(clentity_t* entity) {
    if (!entity || !entity->model) return;
    const modelslot_t* model = entity->model;
    const float radius = model->glow_radius;
    const Vec3 offset = entity->origin - r_frame.origin;
    const float distance = std::sqrt(Dot(offset, offset));
    if (!(distance > radius)) return;  // the viewer stands inside the glow

    const bool tinted = model->effect == ModelEffect::TintedGlow;
    Vec3 base = entity->origin;
    Vec3 colour = model->glow_colour;
    if (tinted) {
        base.z += kGlowRaise;
        // This reduces to distance / 1024 x 0.75, so the tint grows with distance: 0.375 at 512
        // units and 0.75 at 1024.
        const float c = (1 - (kGlowTintRange - distance) / kGlowTintRange) * kGlowTintScale;
        colour = {c, 0.7f * c, 0.4f * c};
    }
    // The centre is pulled toward the viewer by the radius while the rim stays around the entity,
    // which makes the fan a cone with its tip to the view.
    const Vec3 centre = base - r_frame.forward * radius;

    GlState state;
    if (gl_fogenable.value) state.Disable(GL_FOG);
    state.DepthWrite(false).Disable(GL_TEXTURE_2D).Enable(GL_BLEND).BlendFunc(GL_ONE, GL_ONE);
    Batch_Begin(BatchPrimitive::Polygon, BATCH_COLOUR);
    Batch_Colour(colour.x, colour.y, colour.z, 1);
    Batch_Vertex(centre.x, centre.y, centre.z);
    // Black adds nothing under GL_ONE, GL_ONE blending, so the glow fades out evenly from the
    // centre to the rim.
    Batch_Colour(0, 0, 0, 1);
    // k = 16 and k = 0 give the same rim point, which closes the fan: 17 vertices for 16 segments.
    for (int k = 16; k >= 0; --k) {
        const Vec3 rim = base + (r_frame.up * RimSine(k) + r_frame.right * RimCosine(k)) * radius;
        Batch_Vertex(rim.x, rim.y, rim.z);
    }
    Batch_End();
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}
