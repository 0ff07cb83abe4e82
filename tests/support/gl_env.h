// A hidden window with a current OpenGL context for drawing tests; it lasts until the next
// test opens its own. Tests that need GL skip where no display can be opened (no virtual
// display running, or no GL).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

// Closes any earlier test window, then opens a hidden window of `width` x `height` with a
// current GL context, the viewport over it and GL_BACK as the read and draw buffer; false
// when no display or context can be had.
bool TestGL_Start(int width, int height);
// Closes the window and its context (also done at process end).
void TestGL_Stop();
// The red, green, blue and alpha bytes of the pixel at (x, y) of the back buffer, with
// y counted from the bottom row as GL does.
void TestGL_ReadPixel(int x, int y, std::uint8_t rgba[4]);

// Opens the test window or skips the calling test.
#define TESTGL_START_OR_SKIP(width, height)                                    \
    do {                                                                       \
        if (!TestGL_Start((width), (height))) GTEST_SKIP() << "no GL display"; \
    } while (0)
