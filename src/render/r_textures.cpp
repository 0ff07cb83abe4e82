/*
 * Fills texture_hooks with functions that bind, upload and filter through OpenGL, and provides the
 * binding and unit selection that drawing code calls directly. Uploads and filters act on
 * whichever texture is bound, so the bind has to come first.
 */
#include "render/r_textures.h"

#include "assets/texture_manager.h"
#include "platform/vid.h"
#include "render/batch.h"

#include <GL/gl.h>

namespace {

constexpr int kTextureUnits = 2;

void HookBind(int texnum) {
    GL_Bind(texnum);
}

void HookUpload(int level, int width, int height, const std::uint8_t* rgba, bool alpha) {
    const int format = alpha ? textures.alpha_format : textures.solid_format;
    glTexImage2D(GL_TEXTURE_2D, level, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void HookFilters(int min, int mag) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<float>(min));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<float>(mag));
}

}  // namespace

void R_InstallTextureHooks() {
    texture_hooks.bind = HookBind;
    texture_hooks.upload = HookUpload;
    texture_hooks.set_filters = HookFilters;
}

void GL_Bind(int texnum) {
    Batch_Flush();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texnum));
}

// Numbers other than 0 and 1 are ignored. The looked-up entry point takes its unit constants from
// vid; glActiveTexture serves when it or tex_unit0 is missing.
void GL_SelectUnit(int unit) {
    if (unit < 0 || unit >= kTextureUnits) return;
    if (GL_TexUnitSelectProc && vid.tex_unit0)
        GL_TexUnitSelectProc(unit ? vid.tex_unit1 : vid.tex_unit0);
    else
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
}
