// The graphics side of the texture manager: the upload hooks that send its finished levels to
// the current GL context, and the binding of texture numbers.
#pragma once

// Points texture_hooks at the GL uploads. Called when the GL context exists.
void R_InstallTextureHooks();
// Binds a texture number on the current unit, after drawing what is batched (which was meant
// for the texture bound before). The one way of binding a texture.
void GL_Bind(int texnum);
// Selects texture unit 0 or 1 through the multitexture entry point the video start found.
void GL_SelectUnit(int unit);
