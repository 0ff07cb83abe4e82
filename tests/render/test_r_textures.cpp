/*
 * Uploads one red 8 x 4 image twice, with and without mipmaps, into a 16 x 16 GL window and reads
 * the texture state back through GL. A change of texture mode then has to reach the mipmapped copy
 * and leave the flat one at linear. Last, the flat copy is drawn and a pixel read, so the upload
 * is also checked by what it shows.
 */
#include "render/r_textures.h"

#include "assets/texture_manager.h"
#include "core/cmd.h"
#include "support/core_env.h"
#include "support/gl_env.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

namespace {

// GL answers for the bound texture, so the helper binds texnum and leaves it bound for whatever
// follows.
GLint MinFilterOf(int texnum) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texnum));
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    return filter;
}

TEST(RenderTexturesGL, UploadsLevelsAndTheTextureModeReachesMipmappedOnesOnly) {
    TESTGL_START_OR_SKIP(16, 16);
    TestCore_Start();
    GL_TextureManagerInit();
    R_InstallTextureHooks();
    std::vector<std::uint8_t> red(8 * 4 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    char mipmapped[] = "red_mip";
    char flat[] = "red_flat";
    const int mip = GL_LoadTexture(mipmapped, 8, 4, red.data(), true, false, 4);
    const int plain = GL_LoadTexture(flat, 8, 4, red.data(), false, false, 4);

    // The mipmapped texture has every level down to 1 x 1.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mip));
    GLint width = 0;
    // Widths halve per level, 8, 4, 2, 1, so level 3 is the last.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(MinFilterOf(mip), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(MinFilterOf(plain), GL_LINEAR);

    Cmd_Tokenize("gl_texturemode gl_nearest");
    GL_SetTextureMode_f();
    EXPECT_EQ(MinFilterOf(mip), GL_NEAREST);
    EXPECT_EQ(MinFilterOf(plain), GL_LINEAR);

    // Drawn, the texture shows its pixels.
    glViewport(0, 0, 16, 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    GL_Bind(plain);
    // With both matrices at identity the quad from -1 to 1 fills the viewport, so pixel (8, 8)
    // lies inside it.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glFinish();
    std::uint8_t rgba[4];
    TestGL_ReadPixel(8, 8, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
}

}  // namespace
