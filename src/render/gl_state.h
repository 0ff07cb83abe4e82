// The GL state every drawing pass starts from and gives back, and the one guard that passes
// change it through.
//
// The default state between passes:
//   GL_TEXTURE_2D on (unit 0; unit 1 off),  GL_BLEND on with (GL_SRC_ALPHA,
//   GL_ONE_MINUS_SRC_ALPHA),  GL_ALPHA_TEST off,  texture environment GL_REPLACE,
//   colour opaque white,  depth writes on.
// Depth test, face culling and fog are set by the 3-D view for the whole view (and switched
// off by the 2-D layers), so a pass that needs them otherwise changes them through a guard too.
//
// A pass never calls glEnable/glDisable/glDepthMask/glBlendFunc/glTexEnv for these by hand: it
// holds a GlState, which flushes the batch before each change (the batched vertices were meant
// for the state before) and, when it goes out of scope, flushes again and puts back every value
// it changed, as it found it. A pass that leaves by an error leaves the state as it found it.
#pragma once

#include <GL/gl.h>

// Puts the default state above in place (the view does at its start, the 2-D layers at theirs).
void GL_SetDefaultState();

class GlState {
public:
    GlState();
    ~GlState();
    GlState(const GlState&) = delete;
    GlState& operator=(const GlState&) = delete;

    // Switches a capability (GL_BLEND, GL_FOG, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_TEXTURE_2D ...)
    // on the texture unit selected at the time of the call.
    GlState& Enable(GLenum capability);
    GlState& Disable(GLenum capability);
    GlState& DepthWrite(bool on);
    GlState& BlendFunc(GLenum source, GLenum destination);
    // The texture environment mode (GL_MODULATE, GL_REPLACE ...) of the selected unit.
    GlState& TexEnv(GLint mode);
    // Switches a capability or sets the environment mode of texture unit 1 (the lightmap unit
    // of multitextured surfaces), leaving unit 0 selected.
    GlState& EnableOnUnit1(GLenum capability);
    GlState& TexEnvOnUnit1(GLint mode);

private:
    enum class Kind : unsigned char { Capability, DepthMask, Blend, TexEnv };
    struct Saved {
        Kind kind;
        int unit;
        GLenum name;   // the capability
        GLint first;   // on/off, the mask, the source factor or the mode
        GLint second;  // the destination factor
    };
    static constexpr int kMaxSaved = 12;

    // True the first time an item is changed, when its old value must be kept.
    bool Keep(Kind kind, int unit, GLenum name);
    GlState& SetCapability(int unit, GLenum capability, bool on);

    Saved saved_[kMaxSaved];
    int count_ = 0;
};
