#include "os/window.h"
#include "support/gl_env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

// Keys are reported by position: the USB usage of a key gives the scan code of the key in the
// same place on a PC keyboard.
TEST(Window, ScanCodesFollowKeyPositions) {
    struct Case {
        int usage;
        int scan;
    };
    const Case cases[] = {
        {4, 0x1E},    // A
        {20, 0x10},   // Q
        {29, 0x2C},   // Z
        {30, 0x02},   // 1
        {39, 0x0B},   // 0
        {40, 0x1C},   // Enter
        {41, 0x01},   // Escape
        {53, 0x29},   // back quote
        {58, 0x3B},   // F1
        {67, 0x44},   // F10
        {68, 0x57},   // F11
        {69, 0x58},   // F12
        {72, 0x45},   // Pause
        {82, 0x48},   // up arrow shares the keypad 8 position
        {96, 0x48},   // keypad 8
        {88, 0x1C},   // keypad Enter
        {224, 0x1D},  // left Ctrl
        {228, 0x1D},  // right Ctrl
        {229, 0x36},  // right Shift
        {0, 0},       // no key
        {-1, 0},      // out of range
        {1000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Win_ScanCodeFromUsage(c.usage), c.scan) << "usage " << c.usage;
}

TEST(Window, ClearsToAColourAndReadsItBack) {
    TESTGL_START_OR_SKIP(64, 48);
    EXPECT_GE(Win_GLDepthBits(), 16);
    EXPECT_NE(Win_GLProcAddress("glClear"), nullptr);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    std::uint8_t pixel[4];
    TestGL_ReadPixel(10, 40, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    TestGL_Stop();
}

TEST(Window, VirtualJoystickReportsAxesButtonsAndHat) {
    if (!Win_Start()) GTEST_SKIP() << "no display";
    const int index = Win_JoystickAttachVirtual(6, 8, 1);
    ASSERT_GE(index, 0) << Win_LastError();
    ASSERT_TRUE(Win_JoystickOpen(index));
    EXPECT_EQ(Win_JoystickButtonCount(), 8);
    EXPECT_TRUE(Win_JoystickHasPov());
    Win_JoystickSetVirtualAxis(0, 32767);
    Win_JoystickSetVirtualAxis(1, -32768);
    Win_JoystickSetVirtualButton(5, true);
    Win_JoystickSetVirtualHat(9000);
    WinJoystickState state;
    ASSERT_TRUE(Win_JoystickRead(&state));
    EXPECT_EQ(state.axes[0], 65535u);
    EXPECT_EQ(state.axes[1], 0u);
    EXPECT_EQ(state.axes[2], 32768u);
    EXPECT_EQ(state.buttons, 1u << 5);
    EXPECT_EQ(state.pov, 9000);
    Win_Stop();
}
