/*
 * Sets the fixed state that passes start from and implements the guard that changes it and undoes
 * the changes. A setter flushes the batch, asks Keep whether the item is new to this guard, reads
 * the current GL value into the fresh record if so, and only then applies the new value. The
 * destructor walks the records and writes those values back. Calls for unit 0 rely on unit 0 being
 * selected already, and the unit 1 calls select unit 0 again when done.
 */
#include "render/gl_state.h"

#include "os/error.h"
#include "render/batch.h"
#include "render/r_textures.h"

void GL_SetDefaultState() {
    Batch_Flush();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Kind has no entry for the colour, so a guard does not put it back.
    glColor4f(1, 1, 1, 1);
}

GlState::GlState() {
    Batch_Flush();
}

GlState::~GlState() {
    Batch_Flush();
    for (int i = count_ - 1; i >= 0; --i) {
        const Saved& s = saved_[i];
        if (s.unit) GL_SelectUnit(s.unit);
        switch (s.kind) {
            case Kind::Capability:
                if (s.first)
                    glEnable(s.name);
                else
                    glDisable(s.name);
                break;
            case Kind::DepthMask:
                glDepthMask(static_cast<GLboolean>(s.first));
                break;
            case Kind::Blend:
                glBlendFunc(static_cast<GLenum>(s.first), static_cast<GLenum>(s.second));
                break;
            case Kind::TexEnv:
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, s.first);
                break;
        }
        if (s.unit) GL_SelectUnit(0);
    }
}

// Claims the next record and returns true, leaving the caller to fill saved_[count_ - 1] at once.
// A second BlendFunc on the same guard finds its record and gets false, so the factors kept are
// those from before the first call.
bool GlState::Keep(Kind kind, int unit, GLenum name) {
    for (int i = 0; i < count_; ++i)
        if (saved_[i].kind == kind && saved_[i].unit == unit && saved_[i].name == name) return false;
    // A pass changes a handful of items; more is a fault in the pass, not in its input.
    if (count_ == kMaxSaved) Sys_Fatal("GlState: more than %d changes in one pass", kMaxSaved);
    saved_[count_++] = {kind, unit, name, 0, 0};
    return true;
}

GlState& GlState::SetCapability(int unit, GLenum capability, bool on) {
    Batch_Flush();
    if (unit) GL_SelectUnit(unit);
    // The query must come before the switch and after the unit is selected, since GL_TEXTURE_2D is
    // enabled per unit.
    if (Keep(Kind::Capability, unit, capability)) saved_[count_ - 1].first = glIsEnabled(capability);
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    if (unit) GL_SelectUnit(0);
    return *this;
}

GlState& GlState::Enable(GLenum capability) {
    return SetCapability(0, capability, true);
}

GlState& GlState::Disable(GLenum capability) {
    return SetCapability(0, capability, false);
}

GlState& GlState::EnableOnUnit1(GLenum capability) {
    return SetCapability(1, capability, true);
}

GlState& GlState::DepthWrite(bool on) {
    Batch_Flush();
    if (Keep(Kind::DepthMask, 0, 0)) {
        GLboolean mask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        saved_[count_ - 1].first = mask;
    }
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    return *this;
}

GlState& GlState::BlendFunc(GLenum source, GLenum destination) {
    Batch_Flush();
    if (Keep(Kind::Blend, 0, 0)) {
        glGetIntegerv(GL_BLEND_SRC, &saved_[count_ - 1].first);
        glGetIntegerv(GL_BLEND_DST, &saved_[count_ - 1].second);
    }
    glBlendFunc(source, destination);
    return *this;
}

GlState& GlState::TexEnv(GLint mode) {
    Batch_Flush();
    if (Keep(Kind::TexEnv, 0, 0))
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &saved_[count_ - 1].first);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    return *this;
}

GlState& GlState::TexEnvOnUnit1(GLint mode) {
    Batch_Flush();
    // The environment mode belongs to the selected unit, so unit 1 is selected before both the
    // query and the change.
    GL_SelectUnit(1);
    if (Keep(Kind::TexEnv, 1, 0))
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &saved_[count_ - 1].first);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    GL_SelectUnit(0);
    return *this;
}
