/*
 * Builds one shown frame out of the current state, from the 3-D view to the buffer swap.
 * SCR_RefreshScreen drives it: it refits the view rectangle, moves the console, renders the world,
 * picks one set of 2-D layers and ends with shots, capture and swap. The steps hand their results
 * on through the shared scr, so the view rectangle and console height must be worked out before
 * anything draws from them. SCR_RefreshScreen draws nothing until SCR_InitScreen has set
 * scr.initialized, nor while a load keeps drawing disabled.
 */
#include "ui/screen.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "os/clock.h"
#include "os/error.h"
#include "os/files.h"
#include "platform/vid.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/console_draw.h"
#include "ui/crosshair.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/hud_slots.h"
#include "ui/menus/menu.h"
#include "ui/quickmenu.h"
#include "ui/screenshot.h"
#include "ui/statusbar.h"
#include "ui/text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

screen_state_t scr;
screen_hooks_t screen_hooks;

cvar_rec viewsize("viewsize", "100", CVAR_ARCHIVE);
cvar_rec show_fps("show_fps", "0", CVAR_ARCHIVE);
cvar_rec fov("fov", "90");
cvar_rec scr_conspeed("scr_conspeed", "900");
cvar_rec showram("showram", "1");
cvar_rec showturtle("showturtle", "0");
cvar_rec showpause("showpause", "1");
cvar_rec gl_triplebuffer("gl_triplebuffer", "1", CVAR_ARCHIVE);
cvar_rec capture_dir("capture_dir", "/shots", CVAR_ARCHIVE);
cvar_rec brightness("brightness", "1.0", CVAR_ARCHIVE);
cvar_rec dbrightness("dbrightness", "0");

namespace {

constexpr float kMinViewSize = 30, kMaxViewSize = 120;
// Both fov limits lie inside the 1..179 degrees that SCR_ComputeFovY accepts, so a clamped fov
// cannot reach its fatal error.
constexpr float kMinFov = 10, kMaxFov = 170;
constexpr float kNetIconDelay = 0.3f;
constexpr double kSlowFrame = 0.1;
constexpr int kSlowFramesForTurtle = 3;
constexpr int kFpsWarmupFrames = 200;
constexpr double kFpsUpdateInterval = 0.1;
constexpr int kLoadingNameWidth = 128;  // half the map-shot name's width

void SCR_DrawMapShot() {
    if (mapshots.value == 0 || !draw_textures.mapshot) return;
    // Whatever is queued so far, such as the border tiles, has to go out before the clear, or it
    // would land on the cleared screen afterwards.
    Batch_Flush();
    glClear(GL_COLOR_BUFFER_BIT);
    const float cx = scr.width / 2.0f, cy = scr.height / 2.0f;
    auto quad = [](int texnum, float x0, float y0, float x1, float y1) {
        GL_Bind(texnum);
        Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD);
        Batch_TexCoord(0, 0);
        Batch_Vertex2(x0, y0);
        Batch_TexCoord(1, 0);
        Batch_Vertex2(x1, y0);
        Batch_TexCoord(1, 1);
        Batch_Vertex2(x1, y1);
        Batch_TexCoord(0, 1);
        Batch_Vertex2(x0, y1);
        Batch_End();
        Batch_Flush();
    };
    quad(draw_textures.mapshot_name, cx - kLoadingNameWidth, cy - 192, cx + kLoadingNameWidth, cy - 64);
    quad(draw_textures.mapshot, 0, 0, static_cast<float>(scr.width), static_cast<float>(scr.height));
}

// The side columns take the full height and the strips only the view's width, so nothing is tiled
// twice. A 400x300 view on 800x600 gets two 200x600 columns and two 400x150 strips.
void DrawBorderTiles() {
    const int w = static_cast<int>(scr.width), h = static_cast<int>(scr.height);
    if (scr.view_x > 0) {
        Draw_TileRect(0, 0, scr.view_x, h);
        Draw_TileRect(scr.view_x + scr.view_width, 0, w - scr.view_x - scr.view_width, h);
    }
    if (scr.view_y > 0) {
        Draw_TileRect(scr.view_x, 0, scr.view_width, scr.view_y);
        Draw_TileRect(scr.view_x, scr.view_y + scr.view_height, scr.view_width,
                      h - scr.view_y - scr.view_height);
    }
}

void DrawNetIcon() {
    if (host_realclock - cl.last_received_message < kNetIconDelay || cl_link.demoplayback) return;
    Draw_PicAt(scr.view_x + 64, scr.view_y, scr.net);
}

// Wants three frames of 0.1 s or longer in a row: one faster frame sets the count back to 0, so a
// single hitch shows nothing.
void DrawTurtle() {
    if (showturtle.value == 0) return;
    if (host_frameseconds < kSlowFrame) {
        scr.turtle_count = 0;
        return;
    }
    if (++scr.turtle_count < kSlowFramesForTurtle) return;
    Draw_PicAt(scr.view_x, scr.view_y, scr.turtle);
}

void DrawPause() {
    if (showpause.value == 0 || !cl.paused) return;
    const picinfo_t* pic = Draw_CachePic("gfx/pause.lmp");
    if (!pic) return;
    Draw_PicAt((static_cast<int>(scr.width) - pic->width) / 2,
               (static_cast<int>(scr.height) - 48 - pic->height) / 2, pic);
}

bool LocalServerActive() {
    return sv.active != 0;
}

// The game layers, drawn when no plaque, dialog, intermission or finale is up; false when the
// frame ends at once (a crosshair beyond the table resets the variable and that frame is not
// shown).
bool DrawGameLayers() {
    const float shape = crosshair.value;
    if (shape != 0) {
        if (static_cast<int>(shape) > kCrosshairCount) {
            Cvar_Set("crosshair", "0");
            return false;
        }
        // The variable counts shapes from 1, as 0 means no crosshair, while the drawer counts from
        // 0.
        Crosshair_Draw(static_cast<int>(shape) - 1);
    }
    DrawNetIcon();
    DrawTurtle();
    DrawPause();
    SCR_DrawCenterPrintIfDue();
    StatusBar_Draw();
    HUD_DrawSlots();
    if (scr.con_current != 0) {
        Con_DrawPanel(static_cast<int>(scr.con_current), true);
    } else if (key_dest == KeyDest::Game || key_dest == KeyDest::Message ||
               key_dest == KeyDest::ConsoleChat) {
        Con_DrawNotifyLines();
    }
    M_DrawActivePage();
    return true;
}

}  // namespace

// The tangent of half the horizontal angle gives x, twice the distance to the view plane, and the
// same distance then yields the vertical angle. For 90 degrees at 640x480, x is 640 and the result
// is 2 * atan(480 / 640), about 73.7 degrees.
float SCR_ComputeFovY(float fov_x, float width, float height) {
    if (fov_x < 1 || fov_x > 179) Sys_Fatal("Bad fov: %f", static_cast<double>(fov_x));
    const double x = width / std::tan(fov_x / 360.0 * kPi);
    return static_cast<float>(std::atan(height / x) * 360.0 / kPi);
}

void SCR_CalcViewRect() {
    scr.recalc = false;
    // The limits are written back to the variables themselves. SCR_RefreshScreen noted the value
    // from before the clamp, so the next frame sees a difference and computes once more, after
    // which it settles.
    if (viewsize.value < kMinViewSize) Cvar_Set("viewsize", "30");
    if (viewsize.value > kMaxViewSize) Cvar_Set("viewsize", "120");
    if (fov.value < kMinFov) Cvar_Set("fov", "10");
    if (fov.value > kMaxFov) Cvar_Set("fov", "170");

    const bool intermission = cl.intermission != INTERMISSION_NONE;
    // Sizes above 100 no longer enlarge the view but take lines from the bar: 100 keeps 48, 110
    // keeps 24 and 120 none.
    if (intermission || viewsize.value >= 120)
        scr.sb_lines = 0;
    else if (viewsize.value >= 110)
        scr.sb_lines = kStatusBarSmall;
    else
        scr.sb_lines = kStatusBarFull;

    float size = viewsize.value;
    bool full = false;
    if (size >= 100) {
        size = 100;
        full = true;
    }
    if (intermission) {
        size = 100;
        full = true;
        scr.sb_lines = 0;
    }
    // At viewsize 70 on 800x600 the view is 560x420 with its corner at (120, 90). The height is
    // capped at the screen's so that the unsigned subtraction below cannot wrap.
    const double fraction = size * 0.01;
    const unsigned view_width = static_cast<unsigned>(scr.width * fraction);
    const unsigned view_height = std::min(static_cast<unsigned>(scr.height * fraction), scr.height);
    r_refdef.width = static_cast<int>(view_width);
    r_refdef.height = static_cast<int>(view_height);
    r_refdef.x = static_cast<int>((scr.width - view_width) >> 1);
    r_refdef.y = full ? 0 : static_cast<int>((scr.height - view_height) >> 1);
    r_refdef.fov_x = fov.value;
    r_refdef.fov_y =
        SCR_ComputeFovY(fov.value, static_cast<float>(view_width), static_cast<float>(view_height));
    scr.view_x = r_refdef.x;
    scr.view_y = r_refdef.y;
    scr.view_width = r_refdef.width;
    scr.view_height = r_refdef.height;
}

void SCR_SetConsoleHeight() {
    // SCR_ShowLoadingPlaque has set the height to 0 for its one frame; going on here could bring
    // the console back into it.
    if (scr.draw_loading) return;
    if (cl.worldmodel && cl_link.signon == Signon::Done) {
        scr.con_forced_up = false;
        scr.con_target = key_dest == KeyDest::Console ? static_cast<float>(scr.height / 2) : 0;
    } else {
        scr.con_forced_up = true;
        scr.con_target = scr.con_current = static_cast<float>(scr.height);
    }
    // The step is in pixels per call, not scaled by the frame time. With the default 900 on a
    // 600-line screen the console reaches its 300 in one frame; with 50 it takes six.
    const float step = scr_conspeed.value;
    if (scr.con_target < scr.con_current) {
        scr.con_current = std::max(scr.con_current - step, scr.con_target);
    } else if (scr.con_target > scr.con_current) {
        scr.con_current = std::min(scr.con_current + step, scr.con_target);
    }
}

bool SCR_ConsoleFullScreen() {
    return scr.con_forced_up;
}

void SCR_SetScreenSize(unsigned width, unsigned height) {
    scr.width = width;
    scr.height = height;
    scr.area_x = scr.area_y = 0;
    scr.area_width = static_cast<int>(width);
    scr.area_height = static_cast<int>(height);
    scr.recalc = true;
}

void SCR_RefreshScreen() {
    if (scr_disabled_for_loading) {
        if (host_realclock - scr.disabled_time > kLoadingTimeout) {
            scr_disabled_for_loading = false;
            Con_Write("load failed.\n");
        } else {
            return;
        }
    }
    if (!scr.initialized || !con.initialized) return;

    if (vid.started) VID_GetViewRect(scr.area_x, scr.area_y, scr.area_width, scr.area_height);

    if (fov.value != scr.old_fov || viewsize.value != scr.old_viewsize) {
        scr.old_fov = fov.value;
        scr.old_viewsize = viewsize.value;
        SCR_CalcViewRect();
    } else if (scr.recalc) {
        SCR_CalcViewRect();
    }

    Con_FitWidth(static_cast<int>(scr.width));
    SCR_SetConsoleHeight();

    View_RenderView();
    Draw_Begin2D();
    DrawBorderTiles();

    // The first case that holds wins. A forced console while a local server runs means a level is
    // on its way, so the map shot takes the console's place.
    if (scr.con_forced_up && LocalServerActive()) {
        SCR_DrawMapShot();
    } else if (scr.draw_dialog) {
        StatusBar_Draw();
        Draw_DimScreen();
        SCR_DrawPromptText();
    } else if (scr.draw_loading) {
        SCR_DrawMapShot();
    } else if (cl.intermission == INTERMISSION_SCORES && key_dest == KeyDest::Game) {
        StatusBar_DrawIntermission();
    } else if (cl.intermission == INTERMISSION_FINALE && key_dest == KeyDest::Game) {
        StatusBar_DrawFinale();
        SCR_DrawCenterPrintIfDue();
    } else if (!DrawGameLayers()) {
        // The queue is emptied so that nothing spills into the next frame. Shots asked for stay
        // pending until a frame gets through to the end.
        Batch_Flush();
        return;
    }

    if (menu_mode_var.value != 0) QuickMenu_Draw();
    if (show_fps.value != 0 || fpscroak.value != 0) SCR_DrawFrameRate();
    if (cl_fxprog.value != 0) CL_CallConsoleProgram("FrameSounds");

    // The order matters from here on: the flush completes the picture in the back buffer, shots
    // and capture take it from there, and the swap comes last because it leaves the back buffer
    // undefined.
    View_UpdatePalette();
    Batch_Flush();
    SCR_ServePendingShots();
    if (screen_hooks.capture_frame) screen_hooks.capture_frame();
    if (screen_hooks.finish_frame) screen_hooks.finish_frame();
}

// Sounds stop even when no plaque is shown. draw_loading makes SCR_RefreshScreen choose the map
// shot and leaves the console at height 0. Drawing is disabled only after that frame, because
// SCR_RefreshScreen returns at once while it is off.
void SCR_ShowLoadingPlaque() {
    S_HaltAllSounds(true);
    if (cl_link.state != ca_connected || cl_link.signon != Signon::Done) return;
    Con_ClearNotifyTimes();
    scr_center.time_left = 0;
    scr.con_current = 0;
    scr.draw_loading = true;
    SCR_RefreshScreen();
    scr.draw_loading = false;
    scr_disabled_for_loading = true;
    scr.disabled_time = host_realclock;
}

void SCR_HideLoadingPlaque() {
    scr_disabled_for_loading = false;
    Con_ClearNotifyTimes();
}

void SCR_SizeUpCmd() {
    Cvar_SetNumber("viewsize", viewsize.value + 10);
    scr.recalc = true;
}

void SCR_SizeDownCmd() {
    Cvar_SetNumber("viewsize", viewsize.value - 10);
    scr.recalc = true;
}

void SCR_InitScreen() {
    for (cvar_rec* variable : {&viewsize, &fov, &scr_conspeed, &showram, &showturtle, &showpause,
                               &gl_triplebuffer, &capture_dir, &brightness, &dbrightness})
        Cvar_RegisterVariable(variable);
    SCR_RegisterShotCommands();
    Cmd_AddCommand("sizeup", SCR_SizeUpCmd);
    Cmd_AddCommand("sizedown", SCR_SizeDownCmd);
    scr.ram = Draw_WadPic("ram");
    scr.net = Draw_WadPic("net");
    scr.turtle = Draw_WadPic("turtle");
    Capture_Init();
    scr.initialized = true;
}

void SCR_DrawFrameRate() {
    const double now_client = cl.time;
    // When cl.time jumps back, the next update can lie far ahead and the text would freeze; more
    // than 1 s ahead counts as stale.
    if (scr.fps_next_update - now_client > 1) scr.fps_next_update = now_client + kFpsUpdateInterval;
    const double now = Sys_Seconds();
    const double elapsed = now - scr.fps_previous;
    const float rate = elapsed > 0 ? static_cast<float>(static_cast<int>(1 / elapsed + 0.5)) : 0;
    scr.fps_previous = now;
    scr.fps_last = rate;

    if (scr.fps_next_update < now_client) {
        std::snprintf(scr.fps_text, sizeof scr.fps_text, "%3i FPS", static_cast<int>(rate));
        scr.fps_next_update = now_client + kFpsUpdateInterval;
        if (rate < fpscroak.value) Con_Write(" %d FPS, %.0f Croak\n", static_cast<int>(rate), fpscroak.value);
    }
    scr.fps_frames += 1;
    if (scr.fps_average == 0) scr.fps_average = rate;
    // A running mean over the frames counted: with fps_frames 4, an average of 60 and a rate of 50
    // it becomes (50 + 240) / 5 = 58. Later frames therefore move it less and less.
    scr.fps_average = (rate + scr.fps_frames * scr.fps_average) / (scr.fps_frames + 1);
    // Start-up frames would spoil the extremes, so both are held at their start values until the
    // count reaches 200. A lowest of 1000 also tells the drawing below that there is nothing to
    // show yet.
    if (scr.fps_frames < kFpsWarmupFrames) {
        scr.fps_lowest = 1000;
        scr.fps_highest = 0;
    } else {
        if (rate > scr.fps_highest) scr.fps_highest = rate;
        if (rate != 0 && rate < scr.fps_lowest) scr.fps_lowest = rate;
    }

    if (show_fps.value == 0) return;
    const int w = static_cast<int>(scr.width);
    char line[kFpsTextSize];
    Draw_TextString(w - 104, 0, scr.fps_text, 0);
    std::snprintf(line, sizeof line, "%d MFPS", static_cast<int>(scr.fps_average));
    Draw_TextString(w - 96, 8, line, 0);
    if (scr.fps_lowest != 1000) {
        std::snprintf(line, sizeof line, "%d LFPS", static_cast<int>(scr.fps_lowest));
        Draw_TextString(w - 96, 16, line, 0);
        std::snprintf(line, sizeof line, "%d HFPS", static_cast<int>(scr.fps_highest));
        Draw_TextString(w - 96, 24, line, 0);
    }
}
