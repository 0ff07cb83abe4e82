/*
 * Turns window-system events into key, mouse, sound and display-mode calls. VID_PumpMessages
 * drains the queue and hands each event to VID_MainWndProc, which dispatches on its type. Focus
 * changes pass through Activation, which settles sound, mouse and display first and then lets
 * every key go. The handlers share their state through vid: where the client area lies, whether
 * the game is active or minimised, and the flags that tell a later activation what it has to undo.
 */
#include "platform/window_events.h"

#include "client/client.h"
#include "core/console.h"
#include "os/error.h"
#include "platform/input_devices.h"
#include "platform/vid.h"
#include "sound/sound.h"

namespace {

// Key numbers by scan code; 0 where a position has no key of its own. The keypad shares the
// numbers of the keys whose places it doubles.
constexpr unsigned char kScanTable[kScanTableSize] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7',  '8', '9', '0',  '-', '=', 127, 9,    // 0
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o',  'p', '[', ']',  13,  133, 'a', 's',  // 16
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 134, '\\', 'z', 'x', 'c', 'v',  // 32
    'b', 'n', 'm', ',', '.', '/', 134, '*', 132,  ' ', 0,   135,  136, 137, 138, 139,  // 48
    140, 141, 142, 143, 144, 255, 0,   151, 128,  150, '-', 130,  '5', 131, '+', 152,  // 64
    129, 149, 147, 148, 0,   0,   0,   145, 146,  0,   0,   0,    0,   0,   0,   0,    // 80
    0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    0,   0,   0,   0,    // 96
    0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    0,   0,   0,   0,    // 112
};

// Sends a release for every key number, held or not, so that a key let go while another window had
// the focus does not stay down here.
void ReleaseAllKeys() {
    for (int key = 0; key < kNumKeys; key++) Key_HandleEvent(key, false);
    Key_ResetStates();
    Input_ClearMouseStates();
}

// A code without a translation still reaches the key layer, as key 0.
void KeyEvent(int scan_code, bool down) {
    Key_HandleEvent(VID_TranslateScanCode(scan_code), down);
}

// The size comes from the current mode's entry, not from the event. With the window at (100, 50)
// and an 800 by 600 mode, the right and bottom edges are 900 and 650 and the centre is (500, 350).
void UpdateWindowRect() {
    const vidmoderec& entry = vid.modelist[vid.modenum];
    vid.rect_left = vid.window_x;
    vid.rect_top = vid.window_y;
    vid.rect_right = vid.window_x + entry.width;
    vid.rect_bottom = vid.window_y + entry.height;
    vid.center_x = (vid.rect_left + vid.rect_right) / 2;
    vid.center_y = (vid.rect_top + vid.rect_bottom) / 2;
}

void Activation(bool active, bool minimised) {
    VID_OnActivate(active, minimised);
    ReleaseAllKeys();
}

}  // namespace

int VID_TranslateScanCode(int scan_code) {
    // Codes outside the table return silently; only a position inside it that holds 0 is reported.
    // Code 30, for example, gives 'a'.
    if (scan_code < 0 || scan_code >= kScanTableSize) return 0;
    const int key = kScanTable[scan_code];
    if (key == 0) Con_DevWrite("key 0x%02x has no translation\n", scan_code);
    return key;
}

void VID_OnActivate(bool active, bool minimised) {
    vid.active = active;
    vid.minimised = minimised;
    if (!active) {
        // The flag keeps a Deactivate followed by a Minimise from muting twice.
        if (vid.sound_active) {
            S_MuteOutput();
            vid.sound_active = false;
        }
        if (vid.modestate == MS_FULLSCREEN) {
            Input_ReleaseMouse();
            Input_ShowCursor();
            if (vid.gl_active) {
                Win_RestoreDisplayMode();
                // Tells the next activation that the game's display mode has to be set again.
                vid.restore_mode = true;
            }
        } else if (vid.modestate == MS_WINDOWED && _windowed_mouse.value != 0) {
            Input_ReleaseMouse();
            Input_ShowCursor();
        }
        return;
    }
    if (!vid.sound_active) {
        S_UnmuteOutput();
        vid.sound_active = true;
    }
    if (vid.modestate == MS_FULLSCREEN) {
        Input_GrabMouse();
        Input_HideCursor();
        if (vid.gl_active && vid.restore_mode) {
            vid.restore_mode = false;
            // With desktop_res there is no mode of the game's own to set, but the window is still
            // restored and moved to the origin.
            if (!vid.desktop_res) Win_SetDisplayMode(vid.devmode);
            Win_RestoreWindow();
            Win_MoveWindow(0, 0);
        }
    } else if (vid.modestate == MS_WINDOWED && _windowed_mouse.value != 0 && key_dest == KeyDest::Game) {
        // A windowed game takes the mouse back only while keys go to the game itself.
        Input_GrabMouse();
        Input_HideCursor();
    }
}

void VID_ConfirmQuit() {
    if (Win_MessageBox(WinBoxKind::Question, "Confirm Exit", "Are you sure you want to quit?")) Sys_Exit();
}

void VID_MainWndProc(const WinEvent& event) {
    switch (event.type) {
        case WinEventType::Quit:
            Sys_Exit();
        case WinEventType::Close:
            VID_ConfirmQuit();
            break;
        case WinEventType::Move:
            vid.window_x = event.x;
            vid.window_y = event.y;
            // The rectangle must follow the new position before the cursor is clipped.
            UpdateWindowRect();
            Input_ClipCursor();
            break;
        case WinEventType::Activate:
            Activation(true, false);
            break;
        case WinEventType::Deactivate:
            // Passes the present minimised flag on, so that losing the focus does not clear it.
            Activation(false, vid.minimised);
            // A fullscreen game that loses the focus gets out of the way.
            if (vid.modestate == MS_FULLSCREEN) Win_MinimiseWindow();
            break;
        case WinEventType::Minimise:
            Activation(false, true);
            break;
        case WinEventType::Restore:
            // Only the flag changes here; sound, mouse and display mode wait for an Activate
            // event.
            vid.minimised = false;
            break;
        case WinEventType::KeyDown:
            KeyEvent(event.scan_code, true);
            break;
        case WinEventType::KeyUp:
            KeyEvent(event.scan_code, false);
            break;
        case WinEventType::MouseMotion:
        case WinEventType::MouseButton:
            Input_MouseEvent(event.buttons & (kWinButtonLeft | kWinButtonRight | kWinButtonMiddle));
            break;
        case WinEventType::MouseWheel: {
            const int key = event.wheel > 0 ? Key::MWheelUp : Key::MWheelDown;
            // The wheel has no release event of its own, so each step sends a press and a release
            // together.
            Key_HandleEvent(key, true);
            Key_HandleEvent(key, false);
            break;
        }
        case WinEventType::HotKey:
            // The hot key reports presses only: a release follows each, so the next press is
            // a new one and its binding runs again.
            Key_HandleEvent(Key::PrintScr, true);
            Key_HandleEvent(Key::PrintScr, false);
            break;
        case WinEventType::None:
            break;
    }
}

void VID_PumpMessages() {
    WinEvent event;
    while (Win_PollEvent(&event)) {
        // Cleared once per event, before its handler runs; an empty queue leaves the request
        // standing.
        vid.skip_swap = false;
        VID_MainWndProc(event);
    }
}

void VID_WaitForInput(int milliseconds) {
    Win_WaitForEvent(milliseconds);
}
