// The screen layer: composes every frame (the 3-D view, then the 2-D layers in a fixed order,
// then palette, capture and the buffer swap), keeps the view's size (viewsize, fov), slides
// the console, owns the loading screen, the FPS counter, the pause, turtle and net icons and
// the screenshot commands. Main thread only; SCR_RefreshScreen is also entered from the
// loading plaque and the yes/no prompt.
#pragma once

#include "core/cvar.h"

#include <cstdint>
#include <string>

struct Vec3;

// A drawable picture: its size in screen pixels, its texture (0 = none) and the part of the
// texture to draw.
struct picinfo_t {
    std::int32_t width;
    std::int32_t height;
    std::int32_t texnum;
    float s0, t0, s1, t1;
};

inline constexpr int kStatusBarFull = 48;  // status-bar heights in lines
inline constexpr int kStatusBarSmall = 24;
inline constexpr double kLoadingTimeout = 60.0;  // seconds before a stuck load gives up
inline constexpr int kFpsTextSize = 32;

struct screen_state_t {
    unsigned width = 0, height = 0;  // the screen in pixels (set by the video layer)
    int area_x = 0, area_y = 0, area_width = 0, area_height = 0;  // the drawing area
    int view_x = 0, view_y = 0, view_width = 0, view_height = 0;  // the 3-D view
    float old_fov = 0, old_viewsize = 0;
    bool recalc = true;
    int sb_lines = 0;  // status-bar height: 0, 24 or 48
    float con_target = 0, con_current = 0;
    bool con_forced_up = false;  // no playable level: the console covers the screen
    bool draw_loading = false;
    double disabled_time = 0;  // real time at which drawing was disabled for loading
    bool draw_dialog = false;
    const char* prompt = nullptr;  // the yes/no prompt's text
    int notify_height = 0;         // pixels the notify lines took last frame
    bool initialized = false;
    picinfo_t* ram = nullptr;
    picinfo_t* net = nullptr;
    picinfo_t* turtle = nullptr;
    // FPS counter.
    double fps_next_update = 0;
    char fps_text[kFpsTextSize] = {};
    double fps_previous = 0;
    float fps_last = 0, fps_average = 0, fps_lowest = 1000, fps_highest = 0;
    float fps_frames = 1;
    int turtle_count = 0;
};
extern screen_state_t scr;

extern cvar_rec viewsize, fov, scr_conspeed, showram, showturtle, showpause, gl_triplebuffer, capture_dir,
    brightness, dbrightness;
// The frame-rate counter's switch; the host registers it among its own variables.
extern cvar_rec show_fps;

// The calls the screen makes that stay replaceable; host/ fills them. An empty hook is
// skipped. Hooks because the video layer above ui/ ends the frame and captures it, and the
// tests put their own heartbeat sound and window messages in.
struct screen_hooks_t {
    void (*finish_frame)() = nullptr;   // buffer swap
    void (*capture_frame)() = nullptr;  // video capture
    // The heartbeat: whether the sound is there, and playing it at a place with a volume and
    // an attenuation.
    bool (*sound_exists)(const char* name) = nullptr;
    void (*play_sound)(const char* name, const Vec3& origin, float volume, float attenuation) = nullptr;
    // Window messages while the prompt waits (which it cannot do without them).
    void (*pump_messages)() = nullptr;
};
extern screen_hooks_t screen_hooks;

// Registers the variables and commands, loads "ram", "net" and "turtle"; sets scr.initialized.
void SCR_InitScreen();
// Sets the screen's size in pixels (the video layer, at start-up and on a mode change).
void SCR_SetScreenSize(unsigned width, unsigned height);
// Composes and shows one frame.
void SCR_RefreshScreen();
// Draws one frame of the loading screen and then disables drawing until SCR_HideLoadingPlaque
// (or 60 s). Only while connected and signed on.
void SCR_ShowLoadingPlaque();
void SCR_HideLoadingPlaque();
// The vertical field of view for a horizontal one (degrees) and a view size; fatal
// "Bad fov: %f" outside 1..179.
float SCR_ComputeFovY(float fov_x, float width, float height);
// Recomputes the view rectangle and status-bar lines from viewsize and fov (clamping both).
void SCR_CalcViewRect();
// The console's target and current height for this frame.
void SCR_SetConsoleHeight();

// "sizeup" and "sizedown": viewsize by 10 either way (clamped when the view is recomputed).
void SCR_SizeUpCmd();
void SCR_SizeDownCmd();
// True while the console covers the whole screen (no playable level).
bool SCR_ConsoleFullScreen();
// The FPS counter (show_fps, fpscroak).
void SCR_DrawFrameRate();

// What the renderer and the client use of the 2-D layer.
//
// The renderer's texture size limit and particle limiter, registered with the 2-D start-up.
extern cvar_rec gl_max_size, gl_particle_limiter;

// The textures that other drawers read: the map shot and its name (loading screen) and
// "textures/shiny" (the renderer). 0 when none.
struct draw_textures_t {
    int mapshot = 0;
    int mapshot_name = 0;
    int shiny = 0;
};
extern draw_textures_t draw_textures;

// A one-frame HUD text at (x, y) placed by anchor `code` (the view code); `value` goes to the
// alpha field.
void HUD_AddTextSlot(float x, float y, float code, float value, const char* text);

// ---- Console variables other parts of the program read ----

// The quick menu's switch (keys go to it while it is on) and the automap's size.
extern cvar_rec menu_mode_var, minimap;
