// The drawing that texture scripts drive outside the world: a 2-D picture drawn through its
// chain of script stages (the console background).
#include "render/render.h"

#include "assets/scripts_texture.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/r_alias.h"
#include "render/r_textures.h"
#include "ui/screen.h"

#include <GL/gl.h>

void R_RscriptDrawPic(int x, int y, const picinfo_t* picture) {
    if (!picture) return;
    const int first = static_cast<int>(picture->s0);
    if (first <= 0 || first >= kMaxRscripts) return;
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = x0 + static_cast<float>(picture->width), y1 = y0 + static_cast<float>(picture->height);
    GlState state;
    state.TexEnv(GL_MODULATE);
    // A chain that comes back to a stage already drawn ends there.
    bool seen[kMaxRscripts] = {};
    for (int stage = first; stage > 0 && stage < kMaxRscripts && !seen[stage];
         stage = rscripts[stage].next_stage) {
        seen[stage] = true;
        const rscript_t& script = rscripts[stage];
        int texture = picture->texnum;
        if (script.useanim) {
            texture = R_RscriptFrameTexture(stage);
        } else if (script.texture) {
            texture = script.texture;
        }
        GL_Bind(texture);
        const float alpha = script.blendfunc ? script.alpha : 1;
        const float s0 = R_RscriptTexS(0, stage), s1 = R_RscriptTexS(picture->s1, stage);
        const float t0 = R_RscriptTexT(picture->t0, stage), t1 = R_RscriptTexT(picture->t1, stage);
        Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
        Batch_Colour(1, 1, 1, alpha);
        Batch_Rect(x0, y0, x1, y1, s0, t0, s1, t1);
        Batch_End();
    }
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}
