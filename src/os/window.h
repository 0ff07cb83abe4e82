// The window system: the program's one window and its OpenGL context, the display modes, the
// events that reach the program through the window (keys, mouse, focus, close), the cursor,
// joysticks, the clipboard, the start-up splash and message boxes. Main thread only.
#pragma once

#include <cstdint>

// A display mode: its size and colour depth in bits per pixel.
struct WinDisplayMode {
    int width = 0;
    int height = 0;
    int bits = 0;
};

// --- The window system itself ---

// Connects to the display; false (with the reason in Win_LastError) when none can be opened.
// Safe to call again once it succeeded.
bool Win_Start();
// Closes every window, joystick and the connection to the display.
void Win_Stop();
// True between a successful Win_Start and Win_Stop.
bool Win_Started();
// False when the window system draws off screen only (no display could be opened, and
// windows and their GL contexts exist in memory alone).
bool Win_DisplayVisible();
// The last failure reported by the window system (never null).
const char* Win_LastError();

// --- Display modes ---

// The modes of the main display one at a time from index 0; false past the last one.
bool Win_DisplayMode(int index, WinDisplayMode* mode);
// Whether the display offers exactly this mode, without switching to it.
bool Win_TestDisplayMode(const WinDisplayMode& mode);
// Switches the open window to fullscreen in `mode`; false when the display refuses.
bool Win_SetDisplayMode(const WinDisplayMode& mode);
// Leaves fullscreen: the display goes back to the desktop mode.
void Win_RestoreDisplayMode();

// --- The window ---

struct WinWindowLayout {
    const char* title = "";
    int width = 0;  // the client area
    int height = 0;
    int x = 0;  // the client area's position on the screen (ignored when centred)
    int y = 0;
    bool centred = false;
    bool fullscreen = false;  // covers the display at (0, 0), with no frame
    bool hidden = false;      // stays hidden until Win_ShowWindow (tests draw unseen)
    int depth_bits = 32;      // the depth buffer asked for; 24 is taken where 32 is not offered
};

// Opens the one window (closing an earlier one and its context); false when it cannot.
bool Win_OpenWindow(const WinWindowLayout& layout);
void Win_CloseWindow();
bool Win_WindowOpen();
void Win_ShowWindow();
void Win_RaiseWindow();     // to the foreground, with the input focus
void Win_MinimiseWindow();  // iconic, without taking the focus
void Win_RestoreWindow();   // shows a minimised window again at its size
void Win_MoveWindow(int x, int y);
// The client area's position on the screen and its size.
void Win_WindowRect(int* x, int* y, int* width, int* height);
// The size of the display that holds the window (or the first display).
void Win_ScreenSize(int* width, int* height);
// The icon of the window: `width` x `height` pixels of R, G, B, A.
void Win_SetIcon(const std::uint8_t* rgba, int width, int height);
// Paints the client area black at once (before the first frame is drawn).
void Win_FillBlack();

// --- OpenGL ---

// Creates the GL context of the open window and makes it current. The window was opened with
// double buffering, RGBA of 8 bits each, no alpha, no stencil and the depth that it asked for.
bool Win_CreateGLContext();
// Makes the context current again (true) or no context current (false). False on failure.
bool Win_MakeGLCurrent(bool current);
void Win_DeleteGLContext();
bool Win_GLContextReady();
// The depth-buffer bits that the context has, once created (for tests).
int Win_GLDepthBits();
// The stencil bits that the window asked for (none).
int Win_GLStencilBitsRequested();
// A GL entry point by name, or null when the library does not export it.
void* Win_GLProcAddress(const char* name);
// Shows the frame just drawn.
void Win_SwapBuffers();

// --- Events ---

enum class WinEventType : std::uint8_t {
    None,
    Quit,         // the program was asked to end without confirmation (a signal, the session)
    Close,        // the user asked to close the window; the program may ask first
    KeyDown,      // scan_code holds the key's position as a PC scan code (below 128, 0 = none)
    KeyUp,        //
    HotKey,       // the print-screen key
    MouseMotion,  // buttons holds the button bits
    MouseButton,  // pressed or released; buttons holds the bits after it
    MouseWheel,   // wheel > 0 away from the user, else towards (or no movement)
    Activate,     // the window gained the focus
    Deactivate,   // the window lost the focus
    Minimise,
    Restore,
    Move,  // x, y: the client area's new position on the screen
};

// Button bits of mouse events.
inline constexpr int kWinButtonLeft = 1;
inline constexpr int kWinButtonRight = 2;
inline constexpr int kWinButtonMiddle = 4;
inline constexpr int kWinButtonExtra1 = 8;
inline constexpr int kWinButtonExtra2 = 16;

struct WinEvent {
    WinEventType type = WinEventType::None;
    int scan_code = 0;
    bool repeat = false;  // a key held down, repeating
    int buttons = 0;
    int wheel = 0;
    int x = 0;
    int y = 0;
};

// Takes the next pending event; false when none waits. Relative mouse motion is summed for
// Win_TakeRelativeMotion as events pass. A quit signal arrives as a Quit event.
bool Win_PollEvent(WinEvent* event);
// Waits at most `milliseconds` for an event (or a quit signal) without taking it; true when
// one waits.
bool Win_WaitForEvent(int milliseconds);
// The PC scan code (set 1, extended prefix dropped) of a key given by its USB keyboard usage
// code; 0 for keys that have none. This is how key events get their scan_code.
int Win_ScanCodeFromUsage(int usage);

// --- Mouse ---

// The cursor's position on the screen and the buttons held.
void Win_CursorPosition(int* x, int* y);
int Win_MouseButtons();
// Puts the cursor at a place on the screen.
void Win_WarpCursor(int x, int y);
void Win_ShowCursor(bool shown);
// Keeps the cursor inside the window (or frees it).
void Win_ConfineCursor(bool confined);
// Relative mode: the cursor is hidden and fixed, and motion is reported as relative steps.
// False when the window system cannot give it.
bool Win_SetRelativeMouse(bool on);
// The relative motion summed since the last call (relative mode), then cleared.
void Win_TakeRelativeMotion(int* dx, int* dy);

// --- Joysticks ---

inline constexpr int kWinJoystickAxes = 6;

struct WinJoystickState {
    // Axis positions from 0 to 65535 with 32768 the centre, in the order X, Y, Z, R, U, V;
    // axes the device lacks stay at the centre.
    unsigned axes[kWinJoystickAxes] = {32768, 32768, 32768, 32768, 32768, 32768};
    std::uint32_t buttons = 0;  // bit i = button i held
    // The first hat as an angle in hundredths of a degree clockwise from ahead (0, 4500, ...
    // 31500), or -1 when centred or absent.
    int pov = -1;
};

int Win_JoystickCount();
// Opens device `index` (closing an earlier one); false when it cannot be opened.
bool Win_JoystickOpen(int index);
void Win_JoystickClose();
// False when the open device cannot tell how many buttons and hats it has.
bool Win_JoystickCapabilitiesKnown();
int Win_JoystickButtonCount();
bool Win_JoystickHasPov();
// Reads the open device's position; false when none is open or it went away.
bool Win_JoystickRead(WinJoystickState* state);
// Adds a software joystick (for tests); its index, or -1. Win_JoystickSetVirtual* move it.
int Win_JoystickAttachVirtual(int axes, int buttons, int hats);
void Win_JoystickSetVirtualAxis(int axis, int value);  // -32768..32767 on the open device
void Win_JoystickSetVirtualButton(int button, bool down);
void Win_JoystickSetVirtualHat(int angle);  // as WinJoystickState::pov

// --- Clipboard ---

// The clipboard's text cut to `size` - 1 bytes and terminated; false (empty text) when none.
bool Win_ClipboardText(char* out, int size);

// --- Boxes and the splash ---

enum class WinBoxKind : std::uint8_t { Error, Question };

// Whether a box could be shown and closed by someone: a display opens, and standard error is
// a terminal or the environment variable CI is not set.
bool Win_BoxesAllowed();
// A modal box over the window (or alone). For a question, true when the answer is yes; for
// an error, true once it was shown. Returns false at once where boxes are not allowed.
bool Win_MessageBox(WinBoxKind kind, const char* title, const char* text);
// The box of a fatal error: "title: text" goes to standard error as well, and the box is shown
// only where it is allowed. Safe to call without Win_Start and from the fatal path.
void Win_FatalBox(const char* title, const char* text);

// A frameless window centred on the screen showing `width` x `height` pixels of R, G, B, A
// while the program starts; false when it cannot be shown (start-up goes on without it).
bool Win_OpenSplash(const std::uint8_t* rgba, int width, int height);
void Win_CloseSplash();
