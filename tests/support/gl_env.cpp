/*
 * Opens a hidden window for drawing tests and points draws and reads at its back buffer, so pixels
 * are read without a swap.
 */
#include "support/gl_env.h"

#include "os/window.h"

#include <GL/gl.h>

bool TestGL_Start(int width, int height) {
    TestGL_Stop();  // an earlier test's window, when tests share a process
    if (!Win_Start()) return false;
    WinWindowLayout layout;
    layout.title = "test";
    layout.width = width;
    layout.height = height;
    layout.hidden = true;
    layout.depth_bits = 24;
    if (!Win_OpenWindow(layout) || !Win_CreateGLContext()) {
        // The window may already be open when the context fails, so both failures are undone here.
        Win_Stop();
        return false;
    }
    glViewport(0, 0, width, height);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    return true;
}

void TestGL_Stop() {
    Win_Stop();
}

void TestGL_ReadPixel(int x, int y, std::uint8_t rgba[4]) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
