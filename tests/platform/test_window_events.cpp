/*
 * Sends hand-made window events through VID_MainWndProc and checks what reaches the key layer, the
 * command buffer and the exit path. Key events carry a hardware scan code, which
 * VID_TranslateScanCode turns into a key number, with 0 meaning no key. Wheel steps and the hot
 * key have no release event of their own, so the handler has to supply one.
 */
#include "platform/window_events.h"

#include "client/keys.h"
#include "os/error.h"
#include "platform/input_devices.h"
#include "platform/vid.h"
#include "support/core_env.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

TEST(WindowKeys, ScanTable) {
    struct Case {
        int scan;
        int key;
    };
    // The codes are the PC's set 1 numbers. The final rows cover codes without a key and both
    // sides of the table's range: 128 and -1 must give 0 rather than index outside it.
    const Case cases[] = {
        {1, Key::Escape},
        {2, '1'},
        {11, '0'},
        {12, '-'},
        {14, Key::Backspace},
        {16, 'q'},
        {28, Key::Enter},
        {29, Key::Ctrl},
        {30, 'a'},
        {41, '`'},
        {42, Key::Shift},
        {43, '\\'},
        {53, '/'},
        {54, Key::Shift},
        {55, '*'},
        {56, Key::Alt},
        {57, ' '},
        {59, Key::F1},
        {68, Key::F1 + 9},
        {69, Key::Pause},
        {71, Key::Home},
        {72, Key::UpArrow},
        {74, '-'},
        {76, '5'},
        {78, '+'},
        {83, Key::Del},
        {87, Key::F1 + 10},
        {88, Key::F12},
        {0, 0},
        {58, 0},
        {0x5A, 0},
        {127, 0},
        {128, 0},
        {-1, 0},
    };
    TestCore_Start();
    for (const Case& c : cases) EXPECT_EQ(VID_TranslateScanCode(c.scan), c.key) << "scan " << c.scan;
}

TEST(WindowKeys, EventsReachTheKeyLayer) {
    TestCore_Start();
    Key_Startup();
    WinEvent event;
    event.type = WinEventType::KeyDown;
    event.scan_code = 0x1E;  // where A is
    VID_MainWndProc(event);
    EXPECT_TRUE(Key_IsDown('a'));
    event.type = WinEventType::KeyUp;
    VID_MainWndProc(event);
    EXPECT_FALSE(Key_IsDown('a'));

    // A wheel step is a press and a release; no movement counts as down.
    for (int wheel : {1, 0, -2}) {
        // The key is already up again when the handler returns, so the press shows only in the
        // last key and in a higher key_count.
        const int before = key_count;
        WinEvent turn;
        turn.type = WinEventType::MouseWheel;
        turn.wheel = wheel;
        VID_MainWndProc(turn);
        EXPECT_EQ(Key_LastPressed(), wheel > 0 ? Key::MWheelUp : Key::MWheelDown);
        EXPECT_FALSE(Key_IsDown(Key_LastPressed()));
        EXPECT_GT(key_count, before);
    }

    // The print-screen key runs its binding on every press, not only the first.
    Cbuf_AddText("bind PRINTSCR \"echo shot taken\"\n");
    // The bind has to run before the events, or the presses would find no binding.
    Cbuf_Run();
    WinEvent hot;
    hot.type = WinEventType::HotKey;
    const std::string printed = Printed([&] {
        // Two presses arrive with no release event between them. If the key stayed down, the
        // second would count as a repeat and the command would run once.
        VID_MainWndProc(hot);
        VID_MainWndProc(hot);
        Cbuf_Run();
    });
    const auto first = printed.find("shot taken");
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_NE(printed.find("shot taken", first + 1), std::string::npos) << printed;

    // Losing the focus lets every key go.
    event.type = WinEventType::KeyDown;
    VID_MainWndProc(event);
    WinEvent away;
    away.type = WinEventType::Deactivate;
    VID_MainWndProc(away);
    EXPECT_FALSE(Key_IsDown('a'));
    EXPECT_FALSE(Key_IsDown(Key::PrintScr));
    EXPECT_FALSE(vid.active);
}

TEST(WindowKeys, QuitEndsWithoutAsking) {
    TestCore_Start();
    WinEvent quit;
    quit.type = WinEventType::Quit;
    // ExitRequest is how a program exit shows up in these tests, so the throw proves that the
    // event goes straight to quitting.
    EXPECT_THROW(VID_MainWndProc(quit), ExitRequest);
}
