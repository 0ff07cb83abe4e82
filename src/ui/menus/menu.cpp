// The menu framework: the page state, the dispatch of drawing and keys, the commands that open
// pages and the widgets that the page files build on.
#include "ui/menus/menu.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host_clock.h"
#include "render/render.h"
#include "sound/sound.h"
#include "ui/draw.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

// Starts with no page open, so drawing and key handling do nothing until M_EnterPage sets a page.
menu_state_t menu;

namespace {

constexpr float kSliderDefaultMax = 10;
// Nine steps of 8 pixels: at full travel the knob covers the last of the ten middle cells.
constexpr int kSliderKnobTravel = 72;  // pixels the knob moves over the bar
constexpr int kCursorBlinkRate = 4;    // changes per second
constexpr int kDotFrameRate = 10;
constexpr int kDotFrames = 6;
constexpr int kDotX = 54;
constexpr int kDotY = 32;
constexpr int kDotSpacing = 20;
constexpr int kTopColoursStart = 16;
constexpr int kBottomColoursStart = 96;
constexpr int kColourRun = 16;
constexpr int kReversedRunsFrom = 128;

// The table built from this type must follow the order of MenuPage, since the page number is the
// index. Both pointers are called without a null check, so each page from 1 up needs both.
struct page_entry_t {
    void (*draw)();
    void (*key)(int key);
};

// Indexed by page number; page 0 has no entry.
const page_entry_t kPages[kMenuPageCount] = {
    {nullptr, nullptr},
    {M_DrawMainPage, M_MainKey},
    {M_DrawSinglePlayerPage, M_SinglePlayerKey},
    {M_DrawLoadPage, M_LoadKey},
    {M_DrawSavePage, M_SaveKey},
    {M_DrawMultiplayerPage, M_MultiplayerKey},
    {M_DrawSetupPage, M_SetupKey},
    {M_DrawNetTypePage, M_NetTypeKey},
    {M_DrawOptionsPage, M_OptionsKey},
    {M_DrawControlsPage, M_ControlsKey},
    {M_DrawKeysPage, M_KeysKey},
    {M_DrawSoundPage, M_SoundKey},
    {M_DrawVideoPage, M_VideoKey},
    {M_DrawMiscPage, M_MiscKey},
    {M_DrawClassSelectPage, M_ClassSelectKey},
    {M_DrawEditorPage, M_EditorKey},
    {M_DrawHelpPage, M_HelpKey},
    {M_DrawQuitPage, M_QuitKey},
    {M_DrawSerialPage, M_SerialKey},
    {M_DrawModemPage, M_ModemKey},
    {M_DrawLanPage, M_LanKey},
    {M_DrawGameOptionsPage, M_GameOptionsKey},
    {M_DrawSearchPage, M_SearchKey},
    {M_DrawServerListPage, M_ServerListKey},
};

// Truncation that stays defined for values far outside the integer range.
int TruncateClamped(float value, int low, int high) {
    // NaN fails every ordinary comparison and would reach the cast, which is undefined for it, so
    // it is tested by name. With limits 0 and 9, -3 gives 0, 4.7 gives 4 and infinity gives 9.
    if (std::isnan(value) || value < static_cast<float>(low)) return low;
    if (value > static_cast<float>(high)) return high;
    return static_cast<int>(value);
}

// "slider <dst> [<value> [<max>]]": dst = the slider text of value out of max.
void SliderCmd() {
    const int count = Cmd_ArgCount();
    if (count < 2) {
        Con_Write("usage: slider <cvar dst> <cvar value> <max>\n");
        Con_Write("       slider <cvar dst> <cvar value>\n");
        Con_Write("       slider <cvar dst>\n");
        Con_Write(" max default is 10, <cvar value> default is <cvar dst>\n");
        return;
    }
    const char* dst_name = Cmd_ArgAt(1);
    // With the destination alone, its own number is the input and is then overwritten by the
    // slider text.
    const char* value_name = count >= 3 ? Cmd_ArgAt(2) : dst_name;
    const cvar_rec* source = Cvar_Lookup(value_name);
    if (!source) {
        Con_Write("'%s' or not found\n", value_name);
        return;
    }
    float maximum = kSliderDefaultMax;
    // A maximum that is not a number becomes 0, a case that M_SliderText handles.
    if (count >= 4 && std::sscanf(Cmd_ArgAt(3), "%f", &maximum) != 1) maximum = 0;
    // The text is built in menu.slider_text before the destination is touched, so source and
    // destination may be the same variable.
    const char* text = M_SliderText(maximum, source->value);
    if (cvar_rec* dst = Cvar_Lookup(dst_name))
        Cvar_Replace(dst, text);
    else
        Cvar_Create(dst_name, text, 0);
}

}  // namespace

// Nothing is drawn or played here; the flag makes the next M_DrawActivePage play the sound.
void M_EnterPage(int page) {
    key_dest = KeyDest::Menu;
    menu.page = page;
    menu.enter_sound = true;
}

void M_Close() {
    key_dest = KeyDest::Game;
    menu.page = kMenuNone;
}

// What happens depends on who has the keys. In the menu, a sub-page goes back to the main page and
// the main page closes; in the console, the console is toggled and no page opens; otherwise the
// main page opens.
void M_ToggleMenuCmd() {
    menu.enter_sound = true;
    if (key_dest == KeyDest::Menu) {
        if (menu.page != kMenuMain) {
            M_OpenMainPage();
            return;
        }
        M_Close();
        return;
    }
    if (key_dest == KeyDest::Console) {
        Cmd_RunLine("toggleconsole", CmdSource::Command);
        return;
    }
    M_OpenMainPage();
}

void M_RegisterCommands() {
    static const struct {
        const char* name;
        xcommand_t handler;
    } commands[] = {
        {"togglemenu", M_ToggleMenuCmd},
        {"menu_main", M_OpenMainPage},
        {"menu_singleplayer", M_OpenSinglePlayerPage},
        {"menu_load", M_OpenLoadPage},
        {"menu_save", M_OpenSavePage},
        {"menu_multiplayer", M_OpenMultiplayerPage},
        {"menu_setup", M_OpenSetupPage},
        {"menu_options", M_OpenOptionsPage},
        {"menu_controls", M_OpenControlsPage},
        {"menu_keys", M_OpenKeysPage},
        {"menu_sound", M_OpenSoundPage},
        {"menu_video", M_OpenVideoPage},
        {"menu_misc", M_OpenMiscPage},
        {"help", M_OpenHelpPage},
        {"menu_quit", M_OpenQuitPage},
        {"menu_misc2", M_OpenClassSelectPage},
        {"emenus", M_OpenEditorPage},
    };
    // The net type, serial, modem, LAN, game options, search and server list pages have no command
    // in this table.
    for (const auto& command : commands) Cmd_AddCommand(command.name, command.handler);
    Cmd_AddCommand("slider", SliderCmd);
}

void M_DrawActivePage() {
    // The page number alone is not enough: it can still be set while the keys go elsewhere, and
    // then nothing may be drawn.
    if (menu.page == kMenuNone || key_dest != KeyDest::Menu) return;
    if (menu.page < 0 || menu.page >= kMenuPageCount) return;
    // A one-shot request: it is cleared here, so the following frame has its backdrop again.
    // Otherwise any visible part of the console selects the full backdrop, and a hidden console
    // just dims the screen.
    if (menu.skip_backdrop) {
        menu.skip_backdrop = false;
    } else if (scr.con_current != 0) {
        Draw_ConsoleBackdrop(static_cast<int>(scr.height));
        S_MixExtra();  // the full-height backdrop is slow enough to starve the output
    } else {
        Draw_DimScreen();
    }
    kPages[menu.page].draw();
    // Comes after the page is drawn, so time spent fetching its pictures passes before the sound
    // starts. Clearing the flag keeps the sound from repeating every frame.
    if (menu.enter_sound) {
        S_LocalSound("misc/menu2.wav");
        menu.enter_sound = false;
    }
    S_MixExtra();
}

// Only the page number is checked, not key_dest, so the caller must pass keys here just while the
// menu has them. The handler may change menu.page, because the table entry has been picked before
// the call.
void M_HandleKey(int key) {
    if (menu.page <= kMenuNone || menu.page >= kMenuPageCount) return;
    kPages[menu.page].key(key);
}

bool M_StepCursor(int key, int& cursor, int count) {
    if (key != Key::UpArrow && key != Key::DownArrow) return false;
    S_LocalSound("misc/menu1.wav");
    // An empty list still counts as handled: the sound has played and the cursor rests on 0.
    if (count <= 0) {
        cursor = 0;
        return true;
    }
    cursor += key == Key::UpArrow ? -1 : 1;
    // With 5 entries, Down from 4 reaches 5 and wraps to 0, and Up from 0 reaches -1 and wraps to
    // 4. A cursor left beyond a list that has shrunk is brought back into range the same way.
    if (cursor < 0 || cursor >= count) cursor = key == Key::UpArrow ? count - 1 : 0;
    return true;
}

// A 640-wide screen gives 160. The widgets add this themselves, so callers must not add it to the
// x they pass.
int M_OffsetX() {
    return (static_cast<int>(scr.width) - kMenuWidth) >> 1;
}

void M_DrawPlaque(const char* title) {
    M_DrawPicAt(16, 4, Draw_CachePic(kMenuPlaque));
    M_DrawPicCentred(4, title);
}

void M_DrawCursorAt(int x, int y) {
    M_DrawGlyphAt(x, y, M_CursorChar(host_realclock));
}

int M_WrapIndex(int value, int count) {
    if (count <= 0) return 0;
    value %= count;
    // The remainder keeps the sign of the value: -1 with 5 entries leaves -1, which becomes 4.
    return value < 0 ? value + count : value;
}

// The lowest bit of the count of quarter seconds picks the glyph: at 0.30 s the product is 1.2,
// cut to 1, giving 13.
int M_CursorChar(double realtime) {
    return kGlyphCursor + (static_cast<int>(realtime * kCursorBlinkRate) & 1);
}

int M_TextCursorChar(double realtime) {
    return kGlyphTextCursor + (static_cast<int>(realtime * kCursorBlinkRate) & 1);
}

// At 0.35 s the product 3.5 is cut to 3 and gives picture 4; a full turn takes 0.6 s.
int M_SpinningDotFrame(double realtime) {
    return static_cast<int>(realtime * kDotFrameRate) % kDotFrames + 1;
}

void M_DrawSpinningDot(int cursor) {
    char path[32];
    std::snprintf(path, sizeof(path), "gfx/menudot%i.lmp", M_SpinningDotFrame(host_realclock));
    M_DrawPicAt(kDotX, kDotY + kDotSpacing * cursor, Draw_CachePic(path));
}

void M_DrawGlyphAt(int x, int y, int c) {
    Draw_Glyph(x + M_OffsetX(), y, c);
}

void M_DrawAltText(int x, int y, const char* text) {
    Draw_AltTextString(x + M_OffsetX(), y, text, 0);
}

void M_DrawText(int x, int y, const char* text) {
    Draw_TextString(x + M_OffsetX(), y, text, 0);
}

void M_DrawPicAt(int x, int y, const picinfo_t* pic) {
    Draw_PicAt(x + M_OffsetX(), y, pic);
}

void M_DrawPlayerPic(int x, int y, const picinfo_t* pic) {
    Draw_PlayerPicTranslated(x + M_OffsetX(), y, pic, menu.translation);
}

void M_DrawPicCentred(int y, const char* path) {
    const picinfo_t* pic = Draw_CachePic(path);
    // The width is needed for centring, so a missing picture is skipped here. A 100-wide one gets
    // x = (320 - 100) / 2 = 110 before the menu offset.
    if (!pic) return;
    M_DrawPicAt((kMenuWidth - pic->width) / 2, y, pic);
}

// The side columns lie outside `width`, and the top and bottom rows outside `lines`, so the box is
// two cells larger each way and its inside starts at (x + 8, y + 8).
void M_DrawFrameBox(int x, int y, int width, int lines) {
    constexpr int kCell = 8;
    auto column = [&](int at, const char* top, const char* first, const char* middle, const char* bottom) {
        int cy = y;
        M_DrawPicAt(at, cy, Draw_CachePic(top));
        for (int i = 0; i < lines; ++i) {
            cy += kCell;
            M_DrawPicAt(at, cy, Draw_CachePic(i == 0 ? first : middle));
        }
        M_DrawPicAt(at, cy + kCell, Draw_CachePic(bottom));
    };
    column(x, "gfx/box_tl.lmp", "gfx/box_ml.lmp", "gfx/box_ml.lmp", "gfx/box_bl.lmp");
    x += kCell;
    // A middle column covers two cells, so an odd width is rounded up: 5 takes three columns, 48
    // pixels.
    while (width > 0) {
        column(x, "gfx/box_tm.lmp", "gfx/box_mm.lmp", "gfx/box_mm2.lmp", "gfx/box_bm.lmp");
        width -= 2;
        x += 2 * kCell;
    }
    column(x, "gfx/box_tr.lmp", "gfx/box_mr.lmp", "gfx/box_mr.lmp", "gfx/box_br.lmp");
}

// The end caps lie outside the bar, at x - 8 and x + 80. The knob is drawn last, on top of the
// cells; a fraction of 0.5 puts it at x + 36.
void M_DrawSliderBar(int x, int y, float fraction) {
    if (std::isnan(fraction) || fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    M_DrawGlyphAt(x - 8, y, kGlyphSliderLeft);
    for (int i = 0; i < kSliderCells; ++i) M_DrawGlyphAt(x + 8 * i, y, kGlyphSliderMiddle);
    M_DrawGlyphAt(x + 8 * kSliderCells, y, kGlyphSliderRight);
    M_DrawGlyphAt(x + static_cast<int>(fraction * kSliderKnobTravel), y, kGlyphSliderKnob);
}

void M_DrawOnOff(int x, int y, bool on) {
    GlState state;
    // Modulate multiplies the glyph texture by the current colour, which is what tints the word
    // green or red.
    state.TexEnv(GL_MODULATE);
    if (on) {
        glColor3f(0, 1, 0);
        M_DrawAltText(x, y, "on");
    } else {
        glColor3f(1, 0, 0);
        M_DrawAltText(x, y, "off");
    }
    // The current colour persists in OpenGL, so it goes back to white before anything else is
    // drawn.
    glColor3f(1, 1, 1);
}

void M_BuildPlayerTranslation(int top, int bottom) {
    // Starts from the identity so that colours outside the two filled runs pass through unchanged,
    // and nothing remains of an earlier call.
    for (int i = 0; i < 256; ++i) menu.translation[i] = static_cast<std::uint8_t>(i);
    auto fill = [](int start, int colour) {
        for (int j = 0; j < kColourRun; ++j) {
            // A `top` of 32 maps entries 16..31 to 32..47. A `top` of 128 runs backwards, mapping
            // 16 to 143 and 31 to 128.
            const int value = colour < kReversedRunsFrom ? colour + j : colour + kColourRun - 1 - j;
            menu.translation[start + j] = static_cast<std::uint8_t>(value);
        }
    };
    fill(kTopColoursStart, top);
    fill(kBottomColoursStart, bottom);
}

// The result lives in one shared buffer, so the next call overwrites it; a caller that needs it
// longer must copy it. Both ends are among the ten characters, and the knob replaces one of them
// at either extreme.
const char* M_SliderText(float maximum, float value) {
    char* text = menu.slider_text;
    text[0] = static_cast<char>(kGlyphSliderLeft);
    for (int i = 1; i < kSliderCells - 1; ++i) text[i] = static_cast<char>(kGlyphSliderMiddle);
    text[kSliderCells - 1] = static_cast<char>(kGlyphSliderRight);
    text[kSliderCells] = 0;
    const float step = maximum * 0.1f;
    // A zero maximum divides to an infinity or NaN: the knob goes to the matching end.
    const float position = step != 0 ? value / step : (value > 0 ? kSliderCells : 0);
    // For 5 out of 10 the step is 1 and the knob lands on index 5. For 10 out of 10 the position
    // is 10, cut to 9 so that the terminator at index 10 is not overwritten.
    text[TruncateClamped(position, 0, kSliderCells - 1)] = static_cast<char>(kGlyphSliderKnob);
    return text;
}
