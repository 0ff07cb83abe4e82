/*
 * Runs a fixed array of motes through a mark-and-place cycle. Dust_Reset marks them all, and
 * Dust_Move places a marked mote or measures and raises a placed one. Dust_Draw sizes its points
 * from the distance that Dust_Move stored, so the move has to come first in a frame.
 */
#include "render/particles/dust.h"

#include "client/client.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/render.h"

#include <GL/gl.h>

#include <cstdlib>

cvar_rec r_autodust("r_autodust", "0");
cvar_rec r_dustspeed("r_dustspeed", "1");

dustmote_t dust_motes[kMaxDustMotes];

namespace {

// Seconds between two rises of a mote.
constexpr float kDustRiseInterval = 0.01f;
// Point sizes are given for an 800-pixel-wide view.
constexpr int kDustReferenceWidth = 800;
constexpr float kDustGrey = 0.86f, kDustAlpha = 0.8f;

// A whole random number in -1024..1023.
float RandomAxis() {
    return static_cast<float>((std::rand() & 2047) - 1024);
}

}  // namespace

void Dust_RegisterVariables() {
    for (cvar_rec* v : {&r_autodust, &r_dustspeed}) Cvar_RegisterVariable(v);
}

void Dust_Reset() {
    for (dustmote_t& mote : dust_motes) {
        // If the clock has gone back, an old next_rise would hold the mote still until time caught
        // up.
        mote.next_rise = static_cast<float>(cl.time);
        mote.respawn = 1;
    }
}

void Dust_Move() {
    if (r_autodust.value == 0) return;
    const Vec3& eye = r_refdef.vieworg;
    const float now = static_cast<float>(cl.time);
    for (dustmote_t& mote : dust_motes) {
        if (mote.respawn) {
            Vec3 direction(RandomAxis(), RandomAxis(), RandomAxis());
            // Three zero draws give no direction, so straight up stands in.
            if (Math_MakeUnit(direction) == 0) direction = {0, 0, 1};
            // The halved sum runs from 2048 to 4095.5, inside kDustRange, so a new mote is not
            // marked again while the eye stays put.
            const float radius = static_cast<float>(4096 + (std::rand() & 4095)) / 2;
            mote.origin = eye + direction * radius;
            mote.distance = radius;
            mote.respawn = 0;
            continue;
        }
        mote.distance = Math_Length(mote.origin - eye);
        if (mote.distance > kDustRange) mote.respawn = 1;
        if (mote.next_rise < now) {
            mote.origin.z += r_dustspeed.value;
            mote.next_rise = now + kDustRiseInterval;
        }
    }
}

void Dust_Draw() {
    if (r_autodust.value == 0) return;
    const int scale = r_refdef.width > 0 ? kDustReferenceWidth / r_refdef.width : 0;
    GlState state;
    state.Enable(GL_BLEND).Enable(GL_POINT_SMOOTH).Disable(GL_TEXTURE_2D);
    for (const dustmote_t& mote : dust_motes) {
        if (mote.respawn) continue;
        const float size = (kDustRange - mote.distance) / kDustRange * static_cast<float>(scale) * 2;
        if (!(size > 0)) continue;  // a point of no size is an error to GL
        glPointSize(size);
        Batch_Begin(BatchPrimitive::Points, BATCH_COLOUR);
        Batch_Colour(kDustGrey, kDustGrey, kDustGrey, kDustAlpha);
        const Vec3 at = mote.origin - r_refdef.vieworg;
        Batch_Vertex(at.x, at.y, at.z);
        Batch_End();
        // Point size is GL state, not part of a vertex, so each mote is drawn before the next
        // glPointSize.
        Batch_Flush();
    }
}
