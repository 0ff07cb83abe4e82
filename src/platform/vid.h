// Video: the game's one window and its GL context, the list of display modes and the choice
// of one from the command line and "scripts/startup.txt", the GL set-up with its processor
// and extension report, the multitexture entry points, and the end of each frame. Started by
// the host after the palette is loaded; a dedicated server never starts it. Main thread only.
#pragma once

#include "core/cvar.h"
#include "os/window.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr int kMaxVidModes = 64;
inline constexpr int kVidModeDescSize = 20;
inline constexpr int kDefaultVidWidth = 800;
inline constexpr int kLargestModeSide = 10000;  // enumerated modes above this are ignored
inline constexpr int kMinModeBits = 15;
inline constexpr int kMinConWidth = 320;
inline constexpr int kMinConHeight = 200;
inline constexpr int kCpuVendorSize = 13;  // 12 characters and the terminator

inline constexpr const char* kStartupFile = "scripts/startup.txt";
inline constexpr const char* kWindowTitle = "Brimvale";

// The type of a mode-list entry.
enum VidModeType : int { MODE_TYPE_WINDOWED = 0, MODE_TYPE_FULLSCREEN = 2 };
// What the display shows now.
enum VidModeState : int { MS_WINDOWED = 0, MS_FULLSCREEN = 2, MS_UNINIT = 3 };

// Multitexture units of the two extensions.
inline constexpr GLenum kArbTexUnit0 = 0x84C0;
inline constexpr GLenum kArbTexUnit1 = 0x84C1;
inline constexpr GLenum kSgisTexUnit0 = 0x835E;
inline constexpr GLenum kSgisTexUnit1 = 0x835F;

// One entry of the mode list. Entry 0 is the windowed mode, entries 1 onward fullscreen.
struct vidmoderec {
    int type = MODE_TYPE_WINDOWED;  // VidModeType; anything else is fatal when set
    int width = 0;                  // client size; halved for a half-width mode
    int height = 0;
    int modenum = 0;  // always 0
    int dib = 1;      // always 1
    int fullscreen = 0;
    int bpp = 0;         // 15, 16, 24 or 32 for fullscreen entries, 0 for entry 0
    int halfscreen = 0;  // the display is more than twice as wide as high: width was halved
    char modedesc[kVidModeDescSize] = {};
};

using GLTexUnitCoordFn = void (*)(GLenum unit, GLfloat s, GLfloat t);
using GLTexUnitSelectFn = void (*)(GLenum unit);
using GLBindTextureFn = void (*)(GLenum target, GLuint texture);

// The video state.
struct vid_state_t {
    vidmoderec modelist[kMaxVidModes];
    int nummodes = 0;
    int modenum = 0;  // the current mode (mirrored into vid_mode)
    int modestate = MS_UNINIT;
    bool windowed = false;           // the game runs in a window: only mode 0 is valid
    bool desktop_res = false;        // "-current": mode 1 is the desktop size, no display change
    WinDisplayMode devmode;          // the display mode last switched to
    bool restore_mode = false;       // the display mode must be set again on activation
    int window_x = 0, window_y = 0;  // the client area on the screen
    int rect_left = 0, rect_top = 0, rect_right = 0, rect_bottom = 0;
    int center_x = 0, center_y = 0;  // where the mouse is recentred
    bool started = false;
    bool gl_active = false;
    bool active = false;  // the application has the focus
    bool minimised = false;
    bool skip_swap = false;  // the main loop asks that this frame is not shown
    bool sound_active = true;
    bool startup_read = false;  // "scripts/startup.txt" was read
    int startup_width = 0;
    int startup_bpp = 0;
    int conwidth = 0, conheight = 0;
    float gamma = 1.0f;
    bool windowed_grab = false;  // a windowed game wants the mouse (GL_FinishFrame)
    // Multitexture and texture objects.
    bool mtexon = false;
    GLenum tex_unit0 = 0, tex_unit1 = 0;
    GLBindTextureFn bind_texture = nullptr;
    const char* gl_vendor = nullptr;
    const char* gl_renderer = nullptr;
    const char* gl_version = nullptr;
    const char* gl_extensions = nullptr;
    // The processor report.
    char cpu_vendor[kCpuVendorSize] = {};
    int cpu_family = 0;
    bool cpu_mmx = false, cpu_mmx_ext = false, cpu_3dnow = false, cpu_3dnow_ext = false;
    long long memory_kb = 0;
    int cpu_mhz = 0;
};
extern vid_state_t vid;

// The multitexture entry points (null while multitexture is off).
extern GLTexUnitCoordFn GL_TexUnitCoordProc;
extern GLTexUnitSelectFn GL_TexUnitSelectProc;

extern cvar_rec vid_mode, _windowed_mouse, vid_wait, vid_nopageflip, _vid_wait_override, _vid_default_mode,
    _vid_default_mode_win, vid_config_x, vid_config_y, vid_stretch_by_2;

// Where the display modes come from: the window system by default; tests put a list of
// their own here. `mode` enumerates from 0 and is false past the last; `test` says whether a
// fullscreen switch to the mode would succeed; `screen_size` gives the desktop's size.
struct vid_display_t {
    bool (*mode)(int index, WinDisplayMode* mode) = nullptr;
    bool (*test)(const WinDisplayMode& mode) = nullptr;
    void (*screen_size)(int* width, int* height) = nullptr;
};
extern vid_display_t vid_display;

// Start-up: variables, commands, the mode list, the choice of mode, console size, gamma (the
// 768-byte palette is changed in place), the window and the GL context with its set-up.
void VID_StartVideo(std::uint8_t* palette);
// Closes the context and the window and gives the display back; nothing before start-up.
void VID_StopVideo();
// Sets mode `mode` of the list; fatal "Bad video mode\n" for one the game cannot use.
void VID_SetMode(int mode, std::uint8_t* palette);
// Ends a frame: shows it (unless skipped) and keeps a windowed game's mouse grab in step.
void GL_FinishFrame();
// The drawing area: 0, 0 and the current mode's size.
void VID_GetViewRect(int& x, int& y, int& width, int& height);
// Lets the mouse go (before a message box).
void VID_ReleaseInput();
// The text that the mode-list commands print for mode `mode` ("" outside the list).
const char* VID_ModeDescription(int mode);

// The pieces of start-up, in their order (VID_StartVideo runs them all; tests run them one
// by one): the variables and commands; the windowed entry and the fullscreen list; the choice
// of mode from the switches and "scripts/startup.txt"; the console size and gamma.
void VID_RegisterVariables();
void VID_BuildModeList();
int VID_ChooseMode();
void VID_SetConsoleSize(int mode);
// The one-time GL set-up once the context is current: reports, entry points, default state.
void GL_Setup();

// The two numbers of the text of "scripts/startup.txt" (a missing number reads 0).
void VID_ParseStartupText(const char* text, int& width, int& bpp);
// The file's text for a width and depth.
std::string VID_StartupText(int width, int bpp);

// ---- Capture (the AVI recorder): the entries the screen and the demo player call ----

// Registers capture_codec, capture_fps and the commands (called by SCR_InitScreen).
void Capture_Init();
// Demo playback ended: a "capturedemo" run stops its capture, disconnects and quits.
void Capture_DemoFinished();
