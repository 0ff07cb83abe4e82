// The options page and the setting pages it leads to: controls, key bindings, sound, video and
// miscellaneous. The setting pages are tables of rows (menu_rows.h); the key-bindings page
// binds the commands of its own table to keys through the key layer.

#include "ui/menus/menu_options.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "sound/sound.h"
#include "ui/draw.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_rows.h"

#include <cstdio>
#include <cstring>

namespace {

// Upper end of both fog sliders. Their scale is 1 / 4096, so a distance of 2048 fills half the
// bar.
constexpr float kFogRange = 4096;
// Distance kept between fog start and fog end; each slider names the other as its partner with
// this gap. It is also the lowest fog end, which leaves room for a start of 0.
constexpr float kFogGap = 500;

// --- options page -------------------------------------------------------------------------

// Each row opens its page.
const menurow_t kOptionsRows[] = {
    {.caption = "              Controls", .action = [](int) { M_OpenControlsPage(); }},
    {.caption = "                 Sound", .action = [](int) { M_OpenSoundPage(); }},
    {.caption = "                 Video", .action = [](int) { M_OpenVideoPage(); }},
    {.caption = "                  Misc", .action = [](int) { M_OpenMiscPage(); }},
};
// Counted from the table, so adding a row needs no second change. The other row tables do the
// same.
constexpr int kOptionsCount = sizeof(kOptionsRows) / sizeof(kOptionsRows[0]);

// --- controls page ------------------------------------------------------------------------

constexpr float kRunSpeed = 400;
// Serves as the speed set when running is switched off and as the limit above which it counts as
// on.
constexpr float kWalkSpeed = 200;

// The setting is read from the forward speed alone: 200 is off, and anything above it is on, even
// a value such as 300 set elsewhere.
bool AlwaysRunOn() {
    return cl_forwardspeed.value > kWalkSpeed;
}

void ChangeAlwaysRun(int) {
    // The new speed is worked out before either variable is written, because the first write
    // already changes what AlwaysRunOn answers.
    const float speed = AlwaysRunOn() ? kWalkSpeed : kRunSpeed;
    Cvar_SetNumber("cl_forwardspeed", speed);
    Cvar_SetNumber("cl_backspeed", speed);
}

bool InvertMouseOn() {
    return m_pitch.value < 0;
}

// Flips the sign and keeps the size, so the player's own pitch speed survives: 0.022 becomes
// -0.022 and back again. A pitch of 0 has no sign to flip and stays "not inverted".
void ChangeInvertMouse(int) {
    Cvar_SetNumber("m_pitch", -m_pitch.value);
}

void OpenKeysRow(int) {
    M_OpenKeysPage();
}

// Always Run and Invert Mouse are toggles over variables that hold a speed, not 0 or 1, so they
// bring their own test and change functions. The mouse slider runs from 1 to 11, and bias and
// scale turn that into a bar from 0 to 1: a sensitivity of 6 gives (6 - 1) x 0.1 = 0.5.
const menurow_t kControlsRows[] = {
    {.caption = "             Bind Keys", .action = OpenKeysRow},
    {.caption = "           Mouse Speed",
     .kind = menurow_kind::slider,
     .name = "sensitivity",
     .step = 0.5f,
     .minimum = 1,
     .maximum = 11,
     .bias = 1,
     .scale = 0.1f},
    {.caption = "            Always Run",
     .kind = menurow_kind::toggle,
     .name = "cl_forwardspeed",
     .is_on = AlwaysRunOn,
     .action = ChangeAlwaysRun},
    {.caption = "          Invert Mouse",
     .kind = menurow_kind::toggle,
     .name = "m_pitch",
     .is_on = InvertMouseOn,
     .action = ChangeInvertMouse},
    {.caption = "            Lookspring", .kind = menurow_kind::toggle, .name = "lookspring"},
    {.caption = "            Lookstrafe", .kind = menurow_kind::toggle, .name = "lookstrafe"},
};
constexpr int kControlsCount = sizeof(kControlsRows) / sizeof(kControlsRows[0]);

// --- sound page ---------------------------------------------------------------------------

constexpr menurow_t UnitSlider(const char* caption, const char* name,
                               menurow_tint tint = menurow_tint::white) {
    // For variables that run from 0 to 1, so the value can serve as the bar's fill without a
    // scale. Steps of 0.05 make twenty from end to end. The tint is white unless a row asks for
    // another, as the fog colours do.
    return {.caption = caption,
            .kind = menurow_kind::slider,
            .name = name,
            .step = 0.05f,
            .minimum = 0,
            .maximum = 1,
            .tint = tint};
}

// A slider whose bar shows value x scale, stepped by `step` within 0..maximum.
constexpr menurow_t ScaledSlider(const char* caption, const char* name, float step, float maximum,
                                 float scale) {
    // The scale is normally 1 / maximum, so that the bar is full at the top: a crosshair value of
    // 4 out of 10 with scale 0.1 fills 0.4 of it.
    return {.caption = caption,
            .kind = menurow_kind::slider,
            .name = name,
            .step = step,
            .minimum = 0,
            .maximum = maximum,
            .scale = scale};
}

// Gives neither a test nor a change function, so it suits plain on/off variables; others need a
// row written out, as on the controls page.
constexpr menurow_t Toggle(const char* caption, const char* name) {
    return {.caption = caption, .kind = menurow_kind::toggle, .name = name};
}

const menurow_t kSoundRows[] = {
    UnitSlider("       CD Music Volume", "bgmvolume"),
    UnitSlider("          Sound Volume", "volume"),
};
constexpr int kSoundCount = sizeof(kSoundRows) / sizeof(kSoundRows[0]);

// --- video page ---------------------------------------------------------------------------

const menurow_t kVideoRows[] = {
    {.caption = "           Screen size",
     .kind = menurow_kind::slider,
     .name = "viewsize",
     .step = 10,
     .minimum = 30,
     .maximum = 120,
     .bias = 30,
     .scale = 1.0f / 90},
    // The bar fills as the picture brightens, which is as the number falls.
    {.caption = "            Brightness",
     .kind = menurow_kind::slider,
     .name = "brightness",
     .step = -0.05f,
     .minimum = 0.5f,
     .maximum = 1,
     .bias = 1,
     .scale = -2},
    Toggle("               Shadows", "r_shadows"),
    UnitSlider("           Water Alpha", "r_wateralpha"),
    UnitSlider("         Console Alpha", "con_alpha"),
    UnitSlider("      Status Bar Alpha", "sbar_alpha"),
    Toggle("                 Glows", "gl_glows"),
    Toggle("           Fullbrights", "gl_fbr"),
    Toggle("    Enviroment Mapping", "gl_envmap"),
    Toggle("   Underwater Caustics", "gl_caustics"),
    Toggle("   Fading CenterPrints", "centerfade"),
    Toggle("                   Fog", "gl_fogenable"),
    {.caption = "             Fog Start",
     .kind = menurow_kind::slider,
     .name = "gl_fogstart",
     .step = 50,
     .minimum = 0,
     .maximum = kFogRange,
     .scale = 1 / kFogRange,
     .partner = "gl_fogend",
     .gap = kFogGap,
     .gap_kind = menurow_gap::below},
    {.caption = "               Fog End",
     .kind = menurow_kind::slider,
     .name = "gl_fogend",
     .step = 50,
     .minimum = kFogGap,
     .maximum = kFogRange,
     .scale = 1 / kFogRange,
     .partner = "gl_fogstart",
     .gap = kFogGap,
     .gap_kind = menurow_gap::above},
    UnitSlider("               Red Fog", "gl_fogred", menurow_tint::red),
    UnitSlider("             Green Fog", "gl_foggreen", menurow_tint::green),
    UnitSlider("              Blue Fog", "gl_fogblue", menurow_tint::blue),
    ScaledSlider("             Crosshair", "crosshair", 1, 10, 0.1f),
    Toggle("            GeoCaustic", "gl_geocaustics"),
    Toggle("          AutoLavaFire", "r_autolava"),
    Toggle("          AutoTeleport", "r_autotele"),
    Toggle("          AutoFogwater", "r_autofogwater"),
    ScaledSlider("         ExtraFX Level", "extra_fx", 1, 10, 0.1f),
    ScaledSlider("   Particle Near Limit", "gl_particle_limiter", 0.5f, 20, 0.05f),
    // The bar shows these unscaled, so it is full from 1 up.
    ScaledSlider("   Weapon Bobing Style", "cl_bobk2", 0.5f, 4, 1),
    ScaledSlider("              Sky Flat", "sv_skyflattern", 0.5f, 64, 1),
    ScaledSlider("             Sky Speed", "sv_skyspeedscale", 0.5f, 64, 1),
    ScaledSlider("              Sky Size", "sv_skydim", 0.5f, 64, 1),
    ScaledSlider("              Sky Slow", "sv_skyvalue", 0.5f, 64, 1),
};
// Two sliders in this table use a bias. Screen size runs from 30 to 120, so 75 would fill (75 -
// 30) / 90 = 0.5 of the bar. Brightness runs backwards: its step and scale are both negative, so a
// step to the right lowers the number and fills the bar, and 0.75 gives (0.75 - 1) x -2 = 0.5.
constexpr int kVideoCount = sizeof(kVideoRows) / sizeof(kVideoRows[0]);

// --- miscellaneous page -------------------------------------------------------------------

const menurow_t kMiscRows[] = {
    Toggle("       Improved Aiming", "impaim"),
    Toggle("          Chase Camera", "chase_active"),
    Toggle("       Clear Clip Area", "gl_clear"),
    Toggle("           Show Weapon", "r_drawviewmodel"),
    Toggle("            Mouse Look", "in_mlook"),
    Toggle("           Fps Counter", "show_fps"),
    Toggle("         Boobing Items", "r_bobbing"),
    ScaledSlider("             Wave Size", "r_wave", 1, 20, 0.05f),
    Toggle("              MapShots", "mapshots"),
};
constexpr int kMiscCount = sizeof(kMiscRows) / sizeof(kMiscRows[0]);

// --- key-bindings page --------------------------------------------------------------------

struct bind_row_t {
    // Used both to find the keys that hold the command and as the text bound to a new key, so one
    // spelling serves both.
    const char* command;
    // Drawn as it stands; the leading blanks and asterisks of some labels are part of what the
    // player sees.
    const char* label;
};

// The row's index is the cursor position on the page and the argument of M_BindRowCommand, so
// reordering rows changes both.
const bind_row_t kBindRows[] = {
    {"+attack", "attack"},
    {"impulse 10", "change weapon"},
    {"+jump", "jump / swim up"},
    {"+forward", "walk forward"},
    {"+back", "backpedal"},
    {"+moveleft", "step left"},
    {"+moveright", "step right"},
    {"+left", " turn left"},
    {"+right", " turn right"},
    {"+speed", " run"},
    {"+strafe", " sidestep"},
    {"+lookup", " look up"},
    {"+lookdown", " look down"},
    {"centerview", " center view"},
    {"+mlook", " mouse look"},
    {"+klook", " keyboard look"},
    {"+moveup", "swim up"},
    {"+movedown", "swim down"},
    {"toggle mod_focus", " flashlight"},
    {"messagemode3", " fast command"},
    {"toggleviewmode", " toggleviewmodes"},
    {"i 100", "*add velkbot"},
    {"i 102", "*del velkbot"},
    {"menu main", "*main localmenu"},
    {"menu_up", "*menu up"},
    {"menu_down", "*menu down"},
    {"menu_exec", "*menu exec"},
    {"screenshot", " screenshot"},
};
// The cursor and the drawing loop rely on kBindRowCount, so the build stops if the table and that
// count part ways.
static_assert(sizeof(kBindRows) / sizeof(kBindRows[0]) == kBindRowCount);

constexpr int kBindTop = 48;
constexpr int kBindKeysX = 156;
// Sits 10 to the left of the key names, between them and the labels that start at x 16.
constexpr int kBindCursorX = 146;
constexpr int kGlyphWaiting = '=';

struct keys_page_t {
    bool waiting = false;  // the next key press is bound to the current row
};
// Shared by the page's draw, which changes its prompt and cursor, and by its key handler, which
// treats the next key differently.
keys_page_t keys_page;

// Compares as many characters as the command has, so a binding that goes on after the command
// still counts: "+jump;wait" matches "+jump". A key with no binding does not match. The key must
// be below kNumKeys, since it indexes the table directly.
bool BindingMatches(int key, const char* command) {
    const char* binding = key_bind_table[key];
    return binding && std::strncmp(binding, command, std::strlen(command)) == 0;
}

// Goes through the whole key table, so keys beyond the two shown on the page lose the command as
// well.
void UnbindCommand(const char* command) {
    for (int key = 0; key < kNumKeys; ++key)
        if (BindingMatches(key, command)) Key_Bind(key, "");
}

void BindWaitingKey(int key, const char* command) {
    const char* name = Key_NumberToName(key);
    // A name holding a double quote cannot be quoted on a console line; bind it directly.
    if (std::strchr(name, '"')) {
        Key_Bind(key, command);
        return;
    }
    char line[256];
    // The change is made by a console command such as bind "SPACE" "+jump", so the table holds it
    // once that line has run, not when this returns.
    std::snprintf(line, sizeof line, "bind \"%s\" \"%s\"\n", name, command);
    // Put at the front of the buffer, ahead of commands already waiting there.
    Cbuf_PrependText(line);
}

// Returns a reference, so callers and the row code move the stored cursor itself and each page
// keeps its own position.
int& Cursor(int page) {
    return menu.cursor[page];
}

void SettingsKey(int page, const menurow_t* rows, int count, int key) {
    // The row code handles movement and changes and reports Escape back; where Escape leads is
    // decided here, for all the setting pages alike.
    if (MenuRows_HandleKey(rows, count, &Cursor(page), key) == menurows_key::escape) M_OpenOptionsPage();
}

}  // namespace

void M_FindKeysForCommand(const char* command, int found[2]) {
    // Both places start at -1 and are filled in ascending key order, so found[1] is set only when
    // found[0] is. One matching key 32 gives {32, -1}.
    found[0] = found[1] = -1;
    int count = 0;
    // Stops at the second match, so a third key with the same command is not reported.
    for (int key = 0; key < kNumKeys && count < 2; ++key)
        if (BindingMatches(key, command)) found[count++] = key;
}

bool M_KeysPageWaiting() {
    // True from Enter on a row until the next key press has been handled or the page is opened
    // again.
    return keys_page.waiting;
}

const char* M_BindRowCommand(int row) {
    // A row outside the table gives an empty text, so the caller gets a valid string for any
    // number.
    return row >= 0 && row < kBindRowCount ? kBindRows[row].command : "";
}

// --- options page -------------------------------------------------------------------------

void M_OpenOptionsPage() {
    M_EnterPage(kMenuOptions);
}

void M_DrawOptionsPage() {
    M_DrawPicAt(16, 4, Draw_CachePic("gfx/kplaque.lmp"));
    M_DrawPicCentred(4, "gfx/p_option.lmp");
    MenuRows_Draw(kOptionsRows, kOptionsCount, Cursor(kMenuOptions));
}

void M_OptionsKey(int key) {
    int& cursor = Cursor(kMenuOptions);
    // The cursor picks a row to run below, so a value outside the table goes back to the first
    // row.
    if (cursor < 0 || cursor >= kOptionsCount) cursor = 0;
    switch (key) {
        case Key::Escape:
            M_OpenMainPage();
            break;
        case Key::UpArrow:
        case Key::DownArrow:
            M_StepCursor(key, cursor, kOptionsCount);
            break;
        case Key::Enter:
            menu.enter_sound = true;
            // Runs the row's action, which opens its page. The 0 stands where a direction would
            // go, and these actions ignore it.
            MenuRows_Change(kOptionsRows[cursor], 0);
            break;
        default:
            break;
    }
}

// --- setting pages ------------------------------------------------------------------------

void M_OpenControlsPage() {
    M_EnterPage(kMenuControls);
}

void M_DrawControlsPage() {
    MenuRows_Draw(kControlsRows, kControlsCount, Cursor(kMenuControls));
}

void M_ControlsKey(int key) {
    // Sound, video and miscellaneous work the same way: a table, its count and a page number go to
    // the shared handler, which needs all three to belong to the same page.
    SettingsKey(kMenuControls, kControlsRows, kControlsCount, key);
}

void M_OpenSoundPage() {
    M_EnterPage(kMenuSound);
}

void M_DrawSoundPage() {
    MenuRows_Draw(kSoundRows, kSoundCount, Cursor(kMenuSound));
}

void M_SoundKey(int key) {
    SettingsKey(kMenuSound, kSoundRows, kSoundCount, key);
}

void M_OpenVideoPage() {
    M_EnterPage(kMenuVideo);
}

void M_DrawVideoPage() {
    MenuRows_Draw(kVideoRows, kVideoCount, Cursor(kMenuVideo));
}

void M_VideoKey(int key) {
    SettingsKey(kMenuVideo, kVideoRows, kVideoCount, key);
}

void M_OpenMiscPage() {
    M_EnterPage(kMenuMisc);
}

void M_DrawMiscPage() {
    MenuRows_Draw(kMiscRows, kMiscCount, Cursor(kMenuMisc));
}

void M_MiscKey(int key) {
    SettingsKey(kMenuMisc, kMiscRows, kMiscCount, key);
}

// --- key-bindings page --------------------------------------------------------------------

void M_OpenKeysPage() {
    M_EnterPage(kMenuKeys);
    // A wait cut short by leaving the menu some other way does not carry over.
    keys_page.waiting = false;
}

void M_DrawKeysPage() {
    M_DrawPicCentred(4, "gfx/ttl_cstm.lmp");
    if (keys_page.waiting)
        M_DrawText(12, 32, "Press a key or button for this action");
    else
        M_DrawText(18, 32, "Enter to change, backspace to clear");

    for (int row = 0; row < kBindRowCount; ++row) {
        const int y = kBindTop + 8 * row;
        M_DrawAltText(16, y, kBindRows[row].label);
        int found[2];
        // Looked up afresh on each draw, so a binding changed here or by a console command shows
        // without the page being told.
        M_FindKeysForCommand(kBindRows[row].command, found);
        // No first key means no second either, so the rest of the row is skipped.
        if (found[0] == -1) {
            M_DrawAltText(kBindKeysX, y, "???");
            continue;
        }
        const char* first = Key_NumberToName(found[0]);
        M_DrawAltText(kBindKeysX, y, first);
        if (found[1] != -1) {
            // The second name follows the first at a distance that depends on its length. For
            // "SPACE" the width is 40, so "or" goes to 156 + 8 + 40 = 204 and the second name to
            // 156 + 32 + 40 = 228, one glyph after "or".
            const int width = 8 * static_cast<int>(std::strlen(first));
            M_DrawText(kBindKeysX + 8 + width, y, "or");
            M_DrawAltText(kBindKeysX + 32 + width, y, Key_NumberToName(found[1]));
        }
    }

    // Uses the same spacing as the rows above: row 0 is at y 48 and row 27, the last, at 48 + 216
    // = 264.
    const int cursor_y = kBindTop + 8 * Cursor(kMenuKeys);
    M_DrawGlyphAt(kBindCursorX, cursor_y, keys_page.waiting ? kGlyphWaiting : M_CursorChar(host_realclock));
}

void M_KeysKey(int key) {
    int& cursor = Cursor(kMenuKeys);
    // Done before the table is indexed, so any stored cursor leads to a valid row.
    if (cursor < 0 || cursor >= kBindRowCount) cursor = 0;
    const char* command = kBindRows[cursor].command;

    // Comes before the normal handling, so that arrows, Enter and Backspace can be bound too
    // instead of moving the cursor or clearing the row.
    if (keys_page.waiting) {
        S_LocalSound("misc/menu1.wav");
        // Escape and the backquote end the wait without binding anything, so this page cannot
        // assign them.
        if (key != Key::Escape && key != '`') BindWaitingKey(key, command);
        keys_page.waiting = false;
        return;
    }

    switch (key) {
        case Key::Escape:
            M_OpenOptionsPage();
            break;
        case Key::UpArrow:
        case Key::LeftArrow:
            S_LocalSound("misc/menu1.wav");
            // Wraps at both ends: up from row 0 goes to row 27, and down from row 27 goes to row
            // 0.
            cursor = cursor > 0 ? cursor - 1 : kBindRowCount - 1;
            break;
        case Key::DownArrow:
        case Key::RightArrow:
            S_LocalSound("misc/menu1.wav");
            cursor = cursor + 1 < kBindRowCount ? cursor + 1 : 0;
            break;
        case Key::Enter: {
            S_LocalSound("misc/menu2.wav");
            int found[2];
            M_FindKeysForCommand(command, found);
            // The page shows two keys for a command. With one bound, the next key joins it; with
            // two, all are cleared first and the new key starts over. They are cleared already at
            // this point, so cancelling the wait does not bring them back.
            if (found[1] != -1) UnbindCommand(command);
            // The key itself arrives with the next call, which takes the waiting branch above.
            keys_page.waiting = true;
            break;
        }
        case Key::Backspace:
        case Key::Del:
            S_LocalSound("misc/menu2.wav");
            // Clears every key of the command at once; a single one of them cannot be picked out
            // here.
            UnbindCommand(command);
            break;
        default:
            break;
    }
}
