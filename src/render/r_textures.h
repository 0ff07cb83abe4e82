// The graphics side of the texture manager: the upload hooks that send its finished levels to
// the current GL context, and the choice of texture unit (the binding, GL_Bind, is in render.h).
#pragma once

#include "render/render.h"

// Points texture_hooks at the GL uploads. Called when the GL context exists.
void R_InstallTextureHooks();
// Selects texture unit 0 or 1 through the multitexture entry point the video start found.
void GL_SelectUnit(int unit);
