/*
 * Wraps SDL to give the program one main window with an OpenGL context, display modes, input
 * events, a cursor, one joystick, clipboard text, message boxes and a splash picture. The
 * functions share one state record, which Win_Start makes usable and Win_Stop releases and resets.
 * A display mode can be chosen before the window exists; it is then applied when a fullscreen
 * window opens, and the GL context is made after that. Win_PollEvent turns SDL's queue into the
 * program's own events one at a time, and along the way keeps the tracked cursor and the relative
 * mouse sums up to date. Functions that fail for an SDL reason mostly leave a text for
 * Win_LastError.
 */
#include "os/window.h"

#include "os/signals.h"

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Tried from left to right by Win_OpenWindow, so the order must stay from deepest to shallowest.
constexpr int kFallbackDepthBits[] = {32, 24, 16};

// Everything the functions below remember between calls. The default values are the stopped state,
// and Win_Stop returns to them by assigning a fresh object, so a new field needs a default that is
// right before start-up.
struct WindowSystem {
    bool started = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // What the last created context really got, which may differ from the depth requested.
    int depth_bits = 0;
    bool fullscreen_mode = false;  // the display was switched for the window
    bool pending_mode = false;     // a display mode to apply once the window opens
    // Set before pending_mode, and used by ApplyDisplayMode to look the mode up again on the
    // window's display.
    WinDisplayMode mode;
    bool relative = false;
    // Motion summed by Win_PollEvent while relative mode is on, until Win_TakeRelativeMotion
    // collects it.
    int relative_dx = 0;
    int relative_dy = 0;
    // Keeps a signalled quit from being reported at every poll.
    bool quit_reported = false;
    // The cursor as the program last put or saw it, in screen coordinates. A warp takes effect
    // at once here, as callers expect, while the display server answers it later with a motion
    // event of its own; motion sent before the warp may still arrive after it.
    bool cursor_known = false;
    // Moved by TrackCursor and Win_WarpCursor; meaningful only while cursor_known is set.
    int cursor_x = 0;
    int cursor_y = 0;
    bool motion_seen = false;  // the window place of the last motion event
    int motion_x = 0;
    int motion_y = 0;
    bool warp_echo_due = false;  // the window place a warp's own motion event will report
    int warp_echo_x = 0;
    int warp_echo_y = 0;
    SDL_Joystick* joystick = nullptr;
    // Holds the device index that SDL_JoystickAttachVirtual returned; -1 means that none was
    // attached.
    SDL_JoystickID virtual_id = -1;
    SDL_Window* splash = nullptr;
    char error[256] = "";
};

// The single instance. Nothing here locks it.
WindowSystem ws;

void NoteError(const char* what) {
    // The text is copied at once because SDL's own error string can be replaced by the next SDL
    // call. Longer text is cut to fit the buffer.
    std::snprintf(ws.error, sizeof(ws.error), "%s: %s", what, SDL_GetError());
}

// Four bytes a pixel are 32-bit modes whatever part of them holds colour, as the display
// settings of other systems count them.
int ModeBits(Uint32 format) {
    // SDL counts only the bits in use: an XRGB8888 mode has 24 of them in 4 bytes, and would miss
    // a request for 32. A 565 mode takes 2 bytes and falls through to 16.
    if (SDL_BYTESPERPIXEL(format) == 4) return 32;
    return static_cast<int>(SDL_BITSPERPIXEL(format));
}

// Before a window exists, or when SDL cannot tell, the first display answers. Mode indices may
// therefore mean another display once the window has opened elsewhere.
int DisplayOfWindow() {
    if (ws.window) {
        const int index = SDL_GetWindowDisplayIndex(ws.window);
        if (index >= 0) return index;
    }
    return 0;
}

// The enumerated mode that matches, with its pixel format.
bool FindMode(const WinDisplayMode& wanted, SDL_DisplayMode* found) {
    // Needs SDL's video part running. The result is written only on success, so callers must check
    // the return value first.
    if (!ws.started) return false;
    const int display = DisplayOfWindow();
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        // The first match wins. The refresh rate is not compared, so modes that differ only in it
        // count as the same request.
        if (mode.w == wanted.width && mode.h == wanted.height && ModeBits(mode.format) == wanted.bits) {
            *found = mode;
            return true;
        }
    }
    return false;
}

// Needs an open window. The mode is looked up again here because the window may be on another
// display than the one Win_SetDisplayMode checked.
bool ApplyDisplayMode() {
    SDL_DisplayMode found;
    if (!FindMode(ws.mode, &found)) {
        std::snprintf(ws.error, sizeof(ws.error), "the display offers no %dx%dx%d mode", ws.mode.width,
                      ws.mode.height, ws.mode.bits);
        return false;
    }
    // The mode is stored on the window first, since SDL_WINDOW_FULLSCREEN switches the display to
    // the window's stored mode.
    if (SDL_SetWindowDisplayMode(ws.window, &found) != 0 ||
        SDL_SetWindowFullscreen(ws.window, SDL_WINDOW_FULLSCREEN) != 0) {
        NoteError("display mode");
        return false;
    }
    // Set only after both calls succeeded; closing the window or restoring the mode relies on it
    // to know that there is a switch to undo.
    ws.fullscreen_mode = true;
    return true;
}

// PC scan codes (set 1) by USB keyboard usage; keys with an extended prefix give the code
// that follows it, and keys with no scan code of their own give 0.
constexpr int kUsageCount = 232;
// SDL's scancodes follow the USB usage numbers, so they index the table directly. The last one
// filled, SDL_SCANCODE_RGUI, is 231, which is why 232 entries are enough. The table is built at
// compile time, where an index outside it would be an error.
struct UsageTable {
    unsigned char code[kUsageCount] = {};
    constexpr UsageTable() {
        constexpr unsigned char letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        // The letters run from A to Z in SDL but follow the keyboard rows in set 1, so they need a
        // list: A gives 0x1E and B gives 0x30.
        for (int i = 0; i < 26; i++) code[SDL_SCANCODE_A + i] = letters[i];
        // Both numberings run 1 to 9 and then 0, so 1 gives 0x02 and 0, at i = 9, gives 0x0B.
        for (int i = 0; i < 10; i++) code[SDL_SCANCODE_1 + i] = static_cast<unsigned char>(0x02 + i);
        code[SDL_SCANCODE_RETURN] = 0x1C;
        code[SDL_SCANCODE_ESCAPE] = 0x01;
        code[SDL_SCANCODE_BACKSPACE] = 0x0E;
        code[SDL_SCANCODE_TAB] = 0x0F;
        code[SDL_SCANCODE_SPACE] = 0x39;
        code[SDL_SCANCODE_MINUS] = 0x0C;
        code[SDL_SCANCODE_EQUALS] = 0x0D;
        code[SDL_SCANCODE_LEFTBRACKET] = 0x1A;
        code[SDL_SCANCODE_RIGHTBRACKET] = 0x1B;
        code[SDL_SCANCODE_BACKSLASH] = 0x2B;
        // Shares its code with the backslash key, so the two cannot be told apart later.
        code[SDL_SCANCODE_NONUSHASH] = 0x2B;
        code[SDL_SCANCODE_SEMICOLON] = 0x27;
        code[SDL_SCANCODE_APOSTROPHE] = 0x28;
        code[SDL_SCANCODE_GRAVE] = 0x29;
        code[SDL_SCANCODE_COMMA] = 0x33;
        code[SDL_SCANCODE_PERIOD] = 0x34;
        code[SDL_SCANCODE_SLASH] = 0x35;
        code[SDL_SCANCODE_CAPSLOCK] = 0x3A;
        // F1 to F10 give 0x3B to 0x44. F11 and F12 do not continue that run and are set by hand.
        for (int i = 0; i < 10; i++) code[SDL_SCANCODE_F1 + i] = static_cast<unsigned char>(0x3B + i);
        code[SDL_SCANCODE_F11] = 0x57;
        code[SDL_SCANCODE_F12] = 0x58;
        code[SDL_SCANCODE_PRINTSCREEN] = 0x37;
        code[SDL_SCANCODE_SCROLLLOCK] = 0x46;
        // The same code as Num Lock below.
        code[SDL_SCANCODE_PAUSE] = 0x45;
        // From here to the up arrow the codes equal those of the keypad keys, because the extended
        // prefix is dropped: Home and keypad 7 both give 0x47.
        code[SDL_SCANCODE_INSERT] = 0x52;
        code[SDL_SCANCODE_HOME] = 0x47;
        code[SDL_SCANCODE_PAGEUP] = 0x49;
        code[SDL_SCANCODE_DELETE] = 0x53;
        code[SDL_SCANCODE_END] = 0x4F;
        code[SDL_SCANCODE_PAGEDOWN] = 0x51;
        code[SDL_SCANCODE_RIGHT] = 0x4D;
        code[SDL_SCANCODE_LEFT] = 0x4B;
        code[SDL_SCANCODE_DOWN] = 0x50;
        code[SDL_SCANCODE_UP] = 0x48;
        code[SDL_SCANCODE_NUMLOCKCLEAR] = 0x45;
        code[SDL_SCANCODE_KP_DIVIDE] = 0x35;
        code[SDL_SCANCODE_KP_MULTIPLY] = 0x37;
        code[SDL_SCANCODE_KP_MINUS] = 0x4A;
        code[SDL_SCANCODE_KP_PLUS] = 0x4E;
        code[SDL_SCANCODE_KP_ENTER] = 0x1C;
        // In SDL's order, keypad 1 to 9 and then 0.
        constexpr unsigned char keypad[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
        for (int i = 0; i < 10; i++) code[SDL_SCANCODE_KP_1 + i] = keypad[i];
        code[SDL_SCANCODE_KP_PERIOD] = 0x53;
        code[SDL_SCANCODE_NONUSBACKSLASH] = 0x56;
        code[SDL_SCANCODE_APPLICATION] = 0x5D;
        code[SDL_SCANCODE_POWER] = 0x5E;
        code[SDL_SCANCODE_KP_EQUALS] = 0x59;
        // F13 to F24. The last code breaks the run, so the values are listed and not computed.
        constexpr unsigned char high_f[12] = {0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
                                              0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};
        for (int i = 0; i < 12; i++) code[SDL_SCANCODE_F13 + i] = high_f[i];
        code[SDL_SCANCODE_KP_COMMA] = 0x7E;
        code[SDL_SCANCODE_INTERNATIONAL1] = 0x73;
        code[SDL_SCANCODE_INTERNATIONAL2] = 0x70;
        code[SDL_SCANCODE_INTERNATIONAL3] = 0x7D;
        code[SDL_SCANCODE_INTERNATIONAL4] = 0x79;
        code[SDL_SCANCODE_INTERNATIONAL5] = 0x7B;
        code[SDL_SCANCODE_LCTRL] = 0x1D;
        code[SDL_SCANCODE_LSHIFT] = 0x2A;
        code[SDL_SCANCODE_LALT] = 0x38;
        code[SDL_SCANCODE_LGUI] = 0x5B;
        code[SDL_SCANCODE_RCTRL] = 0x1D;
        code[SDL_SCANCODE_RSHIFT] = 0x36;
        code[SDL_SCANCODE_RALT] = 0x38;
        code[SDL_SCANCODE_RGUI] = 0x5C;
    }
};
constexpr UsageTable kUsageTable;

// The bits are translated one by one, so the program's button constants need not share SDL's
// order, which puts the middle button before the right one.
int ButtonBits(Uint32 state) {
    int bits = 0;
    if (state & SDL_BUTTON_LMASK) bits |= kWinButtonLeft;
    if (state & SDL_BUTTON_RMASK) bits |= kWinButtonRight;
    if (state & SDL_BUTTON_MMASK) bits |= kWinButtonMiddle;
    if (state & SDL_BUTTON_X1MASK) bits |= kWinButtonExtra1;
    if (state & SDL_BUTTON_X2MASK) bits |= kWinButtonExtra2;
    return bits;
}

// Angles are hundredths of a degree, clockwise from up: right is 90 degrees, so 9000. A centred
// hat gives -1, since 0 already means up.
int HatAngle(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return -1;
    }
}

// The inverse of HatAngle. Only the eight exact angles count; any other value, such as -1 or 4501,
// centres the hat.
Uint8 HatFromAngle(int angle) {
    switch (angle) {
        case 0:
            return SDL_HAT_UP;
        case 4500:
            return SDL_HAT_RIGHTUP;
        case 9000:
            return SDL_HAT_RIGHT;
        case 13500:
            return SDL_HAT_RIGHTDOWN;
        case 18000:
            return SDL_HAT_DOWN;
        case 22500:
            return SDL_HAT_LEFTDOWN;
        case 27000:
            return SDL_HAT_LEFT;
        case 31500:
            return SDL_HAT_LEFTUP;
        default:
            return SDL_HAT_CENTERED;
    }
}

// A surface over caller pixels of R, G, B, A bytes (the caller keeps them alive).
SDL_Surface* SurfaceOver(const std::uint8_t* rgba, int width, int height) {
    // An absent or empty picture gives null, which the callers treat as nothing to show.
    if (!rgba || width <= 0 || height <= 0) return nullptr;
    // A row is width * 4 bytes with no padding. RGBA32 names the byte order in memory on any
    // processor. The const cast is needed by SDL's signature; the callers only read from the
    // surface. Freeing it leaves the caller's pixels alone.
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), width, height, 32, width * 4,
                                              SDL_PIXELFORMAT_RGBA32);
}

}  // namespace

// --- The window system itself ---

bool Win_Start() {
    // Repeated calls are harmless, which Win_BoxesAllowed relies on.
    if (ws.started) return true;
    // The engine's own handlers turn SIGINT and SIGTERM into a quit; the window's close
    // button asks first, so closing the last window must not quit by itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // This hint and the ones beside it are set before SDL_Init so that they already hold while SDL
    // starts.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Joystick changes keep arriving while the window does not have the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
        // The error is noted before SDL_Quit, so the text does not depend on what SDL keeps after
        // shutting down.
        NoteError("no display");
        SDL_Quit();
        return false;
    }
    // SDL can start and still have no display, which counts as a failed start as well.
    if (SDL_GetNumVideoDisplays() < 1) {
        NoteError("no display");
        SDL_Quit();
        return false;
    }
    ws.started = true;
    ws.quit_reported = false;
    return true;
}

// Everything made through SDL is released while SDL still runs, and the context goes before its
// window inside Win_CloseWindow.
void Win_Stop() {
    if (!ws.started) return;
    Win_CloseSplash();
    Win_JoystickClose();
    if (ws.virtual_id >= 0) {
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        }
        ws.virtual_id = -1;
    }
    Win_CloseWindow();
    SDL_Quit();
    // Also forgets a pending display mode, the cursor tracking and the last error, so
    // Win_LastError must be read before stopping.
    ws = WindowSystem{};
}

bool Win_Started() {
    return ws.started;
}

// Points into the shared state: a later failure overwrites the text, and success does not clear
// it. It is useful only right after a call that failed.
const char* Win_LastError() {
    return ws.error;
}

// --- Display modes ---

bool Win_DisplayMode(int index, WinDisplayMode* mode) {
    // An index past the last mode makes SDL_GetDisplayMode fail, so a caller can list the modes by
    // counting up from 0 until this returns false. One size may appear several times with
    // different refresh rates, which are not reported.
    if (!ws.started || index < 0) return false;
    SDL_DisplayMode found;
    if (SDL_GetDisplayMode(DisplayOfWindow(), index, &found) != 0) return false;
    mode->width = found.w;
    mode->height = found.h;
    mode->bits = ModeBits(found.format);
    return true;
}

bool Win_TestDisplayMode(const WinDisplayMode& mode) {
    SDL_DisplayMode found;
    return FindMode(mode, &found);
}

// A mode the display lacks is refused without touching the one chosen earlier. Without a window
// the choice is only remembered, and true means that the mode exists, not that the display has
// switched.
bool Win_SetDisplayMode(const WinDisplayMode& mode) {
    SDL_DisplayMode found;
    if (!FindMode(mode, &found)) return false;
    ws.mode = mode;
    // Stays set after the mode is applied, so a fullscreen window opened again later gets the same
    // mode.
    ws.pending_mode = true;
    if (!ws.window) return true;
    return ApplyDisplayMode();
}

// Drops a remembered mode too: a fullscreen window opened after this is only borderless at the
// screen's corner, in the desktop's mode.
void Win_RestoreDisplayMode() {
    ws.pending_mode = false;
    if (ws.window && ws.fullscreen_mode) SDL_SetWindowFullscreen(ws.window, 0);
    ws.fullscreen_mode = false;
}

// --- The window ---

bool Win_OpenWindow(const WinWindowLayout& layout) {
    if (!ws.started) {
        std::snprintf(ws.error, sizeof(ws.error), "the window system is not started");
        return false;
    }
    // The old window goes first, so after a failure there is no window at all.
    Win_CloseWindow();
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (layout.hidden)
        flags |= SDL_WINDOW_HIDDEN;
    else
        flags |= SDL_WINDOW_SHOWN;
    // Borderless first; the real switch of the display comes at the end, and only when a mode is
    // pending.
    if (layout.fullscreen) flags |= SDL_WINDOW_BORDERLESS;
    int x = layout.fullscreen ? 0 : layout.x;
    int y = layout.fullscreen ? 0 : layout.y;
    // The fullscreen test keeps a layout that asks for both at position 0, 0.
    if (layout.centred && !layout.fullscreen) x = y = static_cast<int>(SDL_WINDOWPOS_CENTERED);

    // Clears what an earlier window asked for. The attributes must be set before SDL_CreateWindow,
    // because the window's pixel format can depend on them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    // Not every display offers the depth asked for; the next smaller one is taken.
    for (int depth : kFallbackDepthBits) {
        // A layout asking for 24 skips 32, then tries 24 and, if no window comes, 16. The layout
        // must ask for at least 16 for a window to be tried.
        if (depth > layout.depth_bits) continue;
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        ws.window =
            SDL_CreateWindow(layout.title ? layout.title : "", x, y, layout.width, layout.height, flags);
        if (ws.window) break;
    }
    if (!ws.window) {
        NoteError("window");
        return false;
    }
    // A failed switch fails the whole call. Closing the window does not touch the error text, so
    // the caller still reads why the mode was refused.
    if (layout.fullscreen && ws.pending_mode && !ApplyDisplayMode()) {
        Win_CloseWindow();
        return false;
    }
    return true;
}

// The context is deleted before the window it draws to. Relative mouse mode and the switched
// display are undone while the window still exists. A pending mode is kept for the next window.
void Win_CloseWindow() {
    Win_DeleteGLContext();
    if (!ws.window) return;
    if (ws.relative) SDL_SetRelativeMouseMode(SDL_FALSE);
    ws.relative = false;
    if (ws.fullscreen_mode) SDL_SetWindowFullscreen(ws.window, 0);
    ws.fullscreen_mode = false;
    SDL_DestroyWindow(ws.window);
    ws.window = nullptr;
}

bool Win_WindowOpen() {
    return ws.window != nullptr;
}

void Win_ShowWindow() {
    if (ws.window) SDL_ShowWindow(ws.window);
}

void Win_RaiseWindow() {
    if (ws.window) SDL_RaiseWindow(ws.window);
}

void Win_MinimiseWindow() {
    if (ws.window) SDL_MinimizeWindow(ws.window);
}

void Win_RestoreWindow() {
    if (ws.window) SDL_RestoreWindow(ws.window);
}

void Win_MoveWindow(int x, int y) {
    if (ws.window) SDL_SetWindowPosition(ws.window, x, y);
}

// Each pointer may be null, and all values are 0 without a window.
void Win_WindowRect(int* x, int* y, int* width, int* height) {
    int px = 0, py = 0, w = 0, h = 0;
    if (ws.window) {
        SDL_GetWindowPosition(ws.window, &px, &py);
        SDL_GetWindowSize(ws.window, &w, &h);
    }
    if (x) *x = px;
    if (y) *y = py;
    if (width) *width = w;
    if (height) *height = h;
}

// The size of the display the window is on, or 0 by 0 before the start. Unlike in Win_WindowRect,
// both pointers are required.
void Win_ScreenSize(int* width, int* height) {
    SDL_Rect bounds = {0, 0, 0, 0};
    if (ws.started) SDL_GetDisplayBounds(DisplayOfWindow(), &bounds);
    *width = bounds.w;
    *height = bounds.h;
}

void Win_SetIcon(const std::uint8_t* rgba, int width, int height) {
    if (!ws.window) return;
    SDL_Surface* surface = SurfaceOver(rgba, width, height);
    if (!surface) return;
    SDL_SetWindowIcon(ws.window, surface);
    // SDL keeps its own copy of the icon, so neither the surface nor the caller's pixels are
    // needed afterwards.
    SDL_FreeSurface(surface);
}

// Clears the back buffer and shows it. The context must be current on the calling thread, since GL
// calls act on the current one.
void Win_FillBlack() {
    if (!ws.window || !ws.context) return;
    using ClearColourProc = void (*)(float, float, float, float);
    using ClearProc = void (*)(unsigned);
    // Looked up at run time, so this code needs no link to a GL library.
    auto clear_colour = reinterpret_cast<ClearColourProc>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearProc>(SDL_GL_GetProcAddress("glClear"));
    if (!clear_colour || !clear) return;
    constexpr unsigned kColourBufferBit = 0x00004000;
    clear_colour(0, 0, 0, 0);
    clear(kColourBufferBit);
    SDL_GL_SwapWindow(ws.window);
}

// --- OpenGL ---

bool Win_CreateGLContext() {
    if (!ws.window) {
        std::snprintf(ws.error, sizeof(ws.error), "no window for the GL context");
        return false;
    }
    // One context at a time: the old one goes before the new one is made.
    Win_DeleteGLContext();
    ws.context = SDL_GL_CreateContext(ws.window);
    if (!ws.context) {
        NoteError("GL context");
        return false;
    }
    if (SDL_GL_MakeCurrent(ws.window, ws.context) != 0) {
        NoteError("GL context");
        Win_DeleteGLContext();
        return false;
    }
    // Zeroed first, so a failed query reads as 0. The driver may grant another depth than the one
    // asked for.
    ws.depth_bits = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &ws.depth_bits);
    return true;
}

bool Win_MakeGLCurrent(bool current) {
    // Letting go detaches the context from the calling thread, which must happen before another
    // thread can make it current.
    if (!current) return SDL_GL_MakeCurrent(ws.window, nullptr) == 0;
    if (!ws.window || !ws.context) return false;
    return SDL_GL_MakeCurrent(ws.window, ws.context) == 0;
}

void Win_DeleteGLContext() {
    if (!ws.context) return;
    // Detached first, so that the context is not deleted while current here.
    SDL_GL_MakeCurrent(ws.window, nullptr);
    SDL_GL_DeleteContext(ws.context);
    ws.context = nullptr;
}

bool Win_GLContextReady() {
    return ws.context != nullptr;
}

int Win_GLDepthBits() {
    return ws.depth_bits;
}

int Win_GLStencilBitsRequested() {
    // Must agree with the SDL_GL_STENCIL_SIZE set in Win_OpenWindow.
    return 0;
}

// A non-null answer does not prove that the driver has the function, as some systems return an
// address for unknown names. The extension or version has to be checked separately.
void* Win_GLProcAddress(const char* name) {
    if (!ws.started || !name) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

void Win_SwapBuffers() {
    if (ws.window && ws.context) SDL_GL_SwapWindow(ws.window);
}

// --- Events ---

int Win_ScanCodeFromUsage(int usage) {
    // Usages past the table, such as SDL's media keys, give 0, like keys without a code.
    if (usage < 0 || usage >= kUsageCount) return 0;
    return kUsageTable.code[usage];
}

namespace {

// Follows the pointer from the motion events over the window: each event moves the cursor by
// its distance from the one before, except the event that only reports a warp's landing.
void TrackCursor(const SDL_MouseMotionEvent& motion) {
    // Say the window is at 100, 50 and the cursor is warped to 500, 400: the echo is due at 400,
    // 350. A late motion from 200, 200 to 203, 200 moves the cursor to 503, 400. The echo then
    // leaves it there, and a following motion to 402, 350 makes it 505, 400.
    if (ws.warp_echo_due && motion.x == ws.warp_echo_x && motion.y == ws.warp_echo_y) {
        ws.warp_echo_due = false;
    } else if (ws.cursor_known && ws.motion_seen) {
        ws.cursor_x += motion.x - ws.motion_x;
        ws.cursor_y += motion.y - ws.motion_y;
    } else {
        // With no earlier event to measure from, the cursor is placed outright: the window's
        // corner plus the place inside it.
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(ws.window, &wx, &wy);
        ws.cursor_x = wx + motion.x;
        ws.cursor_y = wy + motion.y;
        ws.cursor_known = true;
    }
    // Done for the echo as well; otherwise the next event would add the whole jump of the warp to
    // the cursor.
    ws.motion_x = motion.x;
    ws.motion_y = motion.y;
    ws.motion_seen = true;
}

// A key press or release; false for the events that give none (a print-screen release or
// repeat).
bool TranslateKey(const SDL_KeyboardEvent& key, WinEvent* event) {
    if (key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
        // The print-screen key acts as a hot key: one event when pressed.
        if (key.type == SDL_KEYUP || key.repeat) return false;
        event->type = WinEventType::HotKey;
        return true;
    }
    event->type = key.type == SDL_KEYDOWN ? WinEventType::KeyDown : WinEventType::KeyUp;
    // May be 0 for a key without a scan code; the event is reported all the same.
    event->scan_code = Win_ScanCodeFromUsage(key.keysym.scancode);
    event->repeat = key.repeat != 0;
    return true;
}

// A change to our window's state; false for other windows and the changes we do not report.
bool TranslateWindowEvent(const SDL_WindowEvent& window, WinEvent* event) {
    // The splash is a window too, and its events must not look like changes to the main one.
    if (!ws.window || window.windowID != SDL_GetWindowID(ws.window)) return false;
    switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            event->type = WinEventType::Activate;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event->type = WinEventType::Deactivate;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            event->type = WinEventType::Minimise;
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            event->type = WinEventType::Restore;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            event->type = WinEventType::Close;
            return true;
        case SDL_WINDOWEVENT_MOVED:
            event->type = WinEventType::Move;
            event->x = window.data1;
            event->y = window.data2;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Gives at most one event per call, so callers repeat it until it returns false.
bool Win_PollEvent(WinEvent* event) {
    *event = WinEvent{};
    // Checked before the started test, so a signal is reported even when no window system runs.
    if (Sys_QuitSignalled() && !ws.quit_reported) {
        ws.quit_reported = true;
        event->type = WinEventType::Quit;
        return true;
    }
    if (!ws.started) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                event->type = WinEventType::Quit;
                return true;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (TranslateKey(e.key, event)) return true;
                // Inside the switch this continues the while loop: an event of no interest is
                // skipped and the next one is read, so false means that the queue is empty.
                continue;
            case SDL_MOUSEMOTION:
                // Motion over another window is still reported below but must not move the tracked
                // cursor, as its coordinates belong to that window.
                if (ws.window && e.motion.windowID == SDL_GetWindowID(ws.window)) TrackCursor(e.motion);
                if (ws.relative) {
                    ws.relative_dx += e.motion.xrel;
                    ws.relative_dy += e.motion.yrel;
                }
                event->type = WinEventType::MouseMotion;
                event->buttons = ButtonBits(e.motion.state);
                event->x = e.motion.x;
                event->y = e.motion.y;
                return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                event->type = WinEventType::MouseButton;
                // The SDL event names only the button that changed, so the state of all of them is
                // asked for.
                event->buttons = ButtonBits(SDL_GetMouseState(nullptr, nullptr));
                event->x = e.button.x;
                event->y = e.button.y;
                return true;
            case SDL_MOUSEWHEEL: {
                int steps = e.wheel.y;
                // With reversed scrolling SDL gives the opposite sign, and this undoes it: -1
                // marked as flipped becomes 1.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
                event->type = WinEventType::MouseWheel;
                event->wheel = steps;
                return true;
            }
            case SDL_WINDOWEVENT:
                if (TranslateWindowEvent(e.window, event)) return true;
                continue;
            default:
                continue;
        }
    }
    return false;
}

// The null leaves the event in the queue for Win_PollEvent. Before the start it returns false
// without sleeping, so it cannot pace a loop then.
bool Win_WaitForEvent(int milliseconds) {
    if (Sys_QuitSignalled()) return true;
    if (!ws.started) return false;
    return SDL_WaitEventTimeout(nullptr, milliseconds) != 0;
}

// --- Mouse ---

void Win_CursorPosition(int* x, int* y) {
    int px = 0, py = 0;
    // While the pointer is over the window the tracked place is used, so a warp shows in the very
    // next call.
    if (ws.window && ws.cursor_known && SDL_GetMouseFocus() == ws.window) {
        px = ws.cursor_x;
        py = ws.cursor_y;
    } else if (ws.started) {
        // Away from the window no motion events come: the screen's own answer, which may lag
        // behind a warp.
        SDL_GetGlobalMouseState(&px, &py);
        // Makes the next motion event place the cursor outright, because the distance from the
        // last event seen would miss the path travelled outside.
        ws.cursor_known = false;
    }
    *x = px;
    *y = py;
}

int Win_MouseButtons() {
    if (!ws.started) return 0;
    return ButtonBits(SDL_GetMouseState(nullptr, nullptr));
}

void Win_WarpCursor(int x, int y) {
    if (!ws.started) return;
    SDL_WarpMouseGlobal(x, y);
    if (!ws.window) return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(ws.window, &wx, &wy);
    ws.cursor_x = x;
    ws.cursor_y = y;
    ws.cursor_known = true;
    ws.warp_echo_due = true;
    // Motion events count from the window's corner while the warp is in screen coordinates, hence
    // the subtraction.
    ws.warp_echo_x = x - wx;
    ws.warp_echo_y = y - wy;
}

void Win_ShowCursor(bool shown) {
    if (ws.started) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Win_ConfineCursor(bool confined) {
    if (ws.window) SDL_SetWindowMouseGrab(ws.window, confined ? SDL_TRUE : SDL_FALSE);
}

bool Win_SetRelativeMouse(bool on) {
    if (!ws.window) return false;
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) {
        NoteError("relative mouse");
        return false;
    }
    ws.relative = on;
    // Cleared on every successful switch, so motion from before it does not turn up in the next
    // reading.
    ws.relative_dx = ws.relative_dy = 0;
    return true;
}

// Reading empties the sums, so each movement is handed out once.
void Win_TakeRelativeMotion(int* dx, int* dy) {
    *dx = ws.relative_dx;
    *dy = ws.relative_dy;
    ws.relative_dx = ws.relative_dy = 0;
}

// --- Joysticks ---

int Win_JoystickCount() {
    if (!ws.started) return 0;
    const int count = SDL_NumJoysticks();
    return count < 0 ? 0 : count;
}

// Takes a device index from 0 up to Win_JoystickCount() - 1. The stick open before is closed even
// when the new one cannot be opened.
bool Win_JoystickOpen(int index) {
    Win_JoystickClose();
    if (!ws.started) return false;
    ws.joystick = SDL_JoystickOpen(index);
    if (!ws.joystick) NoteError("joystick");
    return ws.joystick != nullptr;
}

void Win_JoystickClose() {
    if (ws.joystick) SDL_JoystickClose(ws.joystick);
    ws.joystick = nullptr;
}

bool Win_JoystickCapabilitiesKnown() {
    // SDL answers with a negative number when it cannot tell. Win_JoystickButtonCount turns that
    // into 0, so only this function shows the difference.
    return ws.joystick && SDL_JoystickNumButtons(ws.joystick) >= 0 && SDL_JoystickNumHats(ws.joystick) >= 0;
}

int Win_JoystickButtonCount() {
    if (!ws.joystick) return 0;
    const int count = SDL_JoystickNumButtons(ws.joystick);
    return count < 0 ? 0 : count;
}

bool Win_JoystickHasPov() {
    return ws.joystick && SDL_JoystickNumHats(ws.joystick) > 0;
}

bool Win_JoystickRead(WinJoystickState* state) {
    *state = WinJoystickState{};
    // After an unplugged stick the caller gets the default state along with false.
    if (!ws.joystick || !SDL_JoystickGetAttached(ws.joystick)) return false;
    // Refreshes the values here, so a reading does not depend on the event queue having been
    // polled.
    SDL_JoystickUpdate();
    const int axes = SDL_JoystickNumAxes(ws.joystick);
    for (int i = 0; i < kWinJoystickAxes && i < axes; i++) {
        // Shifts SDL's -32768..32767 to 0..65535, so a centred axis reads 32768. Axes the stick
        // lacks keep their default.
        state->axes[i] = static_cast<unsigned>(SDL_JoystickGetAxis(ws.joystick, i) + 32768);
    }
    const int buttons = Win_JoystickButtonCount();
    // The mask has 32 bits, so further buttons are left out. Button 5 sets 0x20.
    for (int i = 0; i < buttons && i < 32; i++) {
        if (SDL_JoystickGetButton(ws.joystick, i)) state->buttons |= 1u << i;
    }
    // Only the first hat is read; without one, pov keeps its default.
    if (Win_JoystickHasPov()) state->pov = HatAngle(SDL_JoystickGetHat(ws.joystick, 0));
    return true;
}

// Returns an index for Win_JoystickOpen. The setters below act on the open joystick, so the
// virtual one must be opened before they have an effect.
int Win_JoystickAttachVirtual(int axes, int buttons, int hats) {
    if (!ws.started) return -1;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
    if (index < 0) {
        NoteError("virtual joystick");
        return -1;
    }
    ws.virtual_id = index;
    return index;
}

void Win_JoystickSetVirtualAxis(int axis, int value) {
    // The value must fit 16 bits with a sign. It shows after the next joystick update, which
    // Win_JoystickRead does itself: -32768 is then read as 0.
    if (ws.joystick) SDL_JoystickSetVirtualAxis(ws.joystick, axis, static_cast<Sint16>(value));
}

void Win_JoystickSetVirtualButton(int button, bool down) {
    if (ws.joystick) SDL_JoystickSetVirtualButton(ws.joystick, button, down ? 1 : 0);
}

void Win_JoystickSetVirtualHat(int angle) {
    if (ws.joystick) SDL_JoystickSetVirtualHat(ws.joystick, 0, HatFromAngle(angle));
}

// --- Clipboard ---

bool Win_ClipboardText(char* out, int size) {
    if (size <= 0) return false;
    // Emptied before anything can fail, so the buffer holds a valid string whenever size is
    // positive.
    out[0] = 0;
    if (!ws.started || !SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    // Text that is too long is cut: with a size of 8, at most 7 bytes and the end mark are kept.
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
    SDL_free(text);
    return out[0] != 0;
}

// --- Boxes and the splash ---

bool Win_DisplayVisible() {
    if (!ws.started) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The offscreen and dummy drivers start normally but put nothing on a screen, so a box there
    // would wait for an answer nobody can give.
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool Win_BoxesAllowed() {
    // An automated run has nobody to press a button. Tested before Win_Start, so such a run does
    // not start the window system just to ask.
    if (!isatty(STDERR_FILENO) && std::getenv("CI")) return false;
    // May start the window system as a side effect, and leaves it running. This lets an error box
    // appear before the program has opened a window.
    return Win_Start() && Win_DisplayVisible();
}

// For a question, true means that Yes was chosen; No, Escape and a box that could not be shown all
// give false. For an error, true only means that the box was shown.
bool Win_MessageBox(WinBoxKind kind, const char* title, const char* text) {
    if (!Win_BoxesAllowed()) return false;
    SDL_MessageBoxData data = {};
    // May be null, in which case the box has no parent window.
    data.window = ws.window;
    data.title = title ? title : "";
    data.message = text ? text : "";
    if (kind == WinBoxKind::Question) {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        };
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        data.numbuttons = 2;
        data.buttons = buttons;
        int chosen = 0;
        if (SDL_ShowMessageBox(&data, &chosen) != 0) return false;
        return chosen == 1;
    }
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"},
    };
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.numbuttons = 1;
    data.buttons = ok;
    int chosen = 0;
    return SDL_ShowMessageBox(&data, &chosen) == 0;
}

void Win_FatalBox(const char* title, const char* text) {
    // Written first, so the message gets out even when no box is allowed or the box fails.
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    // A fullscreen display would hide the box.
    if (ws.window) Win_RestoreDisplayMode();
    // Relative mode hides and holds the pointer, which is needed to click the box.
    if (ws.window && ws.relative) Win_SetRelativeMouse(false);
    Win_MessageBox(WinBoxKind::Error, title, text);
}

namespace {
// Together with the delay below, opening the splash blocks for about 30 ms.
constexpr int kSplashPresents = 3;
constexpr int kSplashPresentMs = 10;
}  // namespace

bool Win_OpenSplash(const std::uint8_t* rgba, int width, int height) {
    Win_CloseSplash();
    if (!ws.started) return false;
    SDL_Surface* picture = SurfaceOver(rgba, width, height);
    if (!picture) return false;
    ws.splash = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    // One test then covers both failures, no window and no surface; Win_CloseSplash copes with
    // either.
    SDL_Surface* surface = ws.splash ? SDL_GetWindowSurface(ws.splash) : nullptr;
    if (!surface) {
        SDL_FreeSurface(picture);
        Win_CloseSplash();
        return false;
    }
    SDL_BlitSurface(picture, nullptr, surface, nullptr);
    SDL_FreeSurface(picture);
    // The window system maps a new window a little later; a picture shown before that is lost,
    // so it is shown again once the events of the mapping have passed.
    for (int i = 0; i < kSplashPresents; ++i) {
        // Pumping takes in the window system's messages without removing events from SDL's queue,
        // so they are left for Win_PollEvent.
        SDL_PumpEvents();
        SDL_UpdateWindowSurface(ws.splash);
        SDL_Delay(kSplashPresentMs);
    }
    return true;
}

void Win_CloseSplash() {
    // The window's surface belongs to SDL and goes with the window, so it is not freed separately.
    if (ws.splash) SDL_DestroyWindow(ws.splash);
    ws.splash = nullptr;
}
