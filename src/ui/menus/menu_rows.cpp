/*
 * Draws and edits tables of setting rows. MenuRows_HandleKey turns a key into a cursor move or a
 * step of -1 or +1, and MenuRows_Change carries that step to the row's action, command or
 * variable. No setting is copied here: changes are written through the Cvar calls and
 * MenuRows_Draw reads the values again on every call, so the next draw shows the new value.
 */
#include "ui/menus/menu_rows.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host_clock.h"
#include "render/render.h"
#include "sound/sound.h"
#include "ui/menus/menu.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

namespace {

// A colour works only under GL_MODULATE, where it multiplies the bar's texture; white needs no
// state change and takes the short path.
void DrawTintedSlider(int x, int y, float fraction, menurow_tint tint) {
    if (tint == menurow_tint::white) {
        M_DrawSliderBar(x, y, fraction);
        return;
    }
    GlState state;
    state.TexEnv(GL_MODULATE);
    glColor3f(tint == menurow_tint::red ? 1.0f : 0.0f, tint == menurow_tint::green ? 1.0f : 0.0f,
              tint == menurow_tint::blue ? 1.0f : 0.0f);
    M_DrawSliderBar(x, y, fraction);
    // Flushed before the colour goes back to white, so that the bar is not left queued past its
    // tint.
    Batch_Flush();
    glColor3f(1, 1, 1);
}

// The gap is applied after the clamp and so has the last word. With kind below, partner 10 and gap
// 2, a step from 8 to 9 leaves a distance of 1, so the value returns to 8.
void ChangeSlider(const menurow_t& row, const cvar_rec& variable, int d) {
    float value = variable.value + row.step * static_cast<float>(d);
    value = std::clamp(value, row.minimum, row.maximum);
    if (row.partner && row.gap_kind != menurow_gap::none) {
        const float partner = Cvar_NumberOf(row.partner);
        if (row.gap_kind == menurow_gap::below && partner - value < row.gap) value = partner - row.gap;
        if (row.gap_kind == menurow_gap::above && value - partner < row.gap) value = partner + row.gap;
    }
    Cvar_SetNumber(row.name, value);
}

}  // namespace

float MenuRows_Fraction(const menurow_t& row) {
    return (Cvar_NumberOf(row.name) - row.bias) * row.scale;
}

bool MenuRows_IsOn(const menurow_t& row) {
    if (row.is_on) return row.is_on();
    return Cvar_NumberOf(row.name) != 0;
}

void MenuRows_Change(const menurow_t& row, int d) {
    // An action comes before the kind, so even a label row can react to Left, Right and Enter.
    if (row.action) {
        row.action(d);
        return;
    }
    switch (row.kind) {
        case menurow_kind::label:
            return;
        case menurow_kind::command:
            if (row.value) {
                std::string line = row.value;
                line += '\n';
                Cbuf_AddText(line.c_str());
            }
            return;
        default:
            break;
    }
    // A row without a name, or with an unknown one, stops here, so the cases below can rely on the
    // variable.
    const cvar_rec* variable = row.name ? Cvar_Lookup(row.name) : nullptr;
    if (!variable) return;
    switch (row.kind) {
        case menurow_kind::toggle:
            Cvar_SetNumber(row.name, variable->value == 0 ? 1.0f : 0.0f);
            break;
        case menurow_kind::slider:
            ChangeSlider(row, *variable, d);
            break;
        case menurow_kind::set:
            Cvar_Set(row.name, row.value ? row.value : "");
            break;
        default:
            break;
    }
}

void MenuRows_Draw(const menurow_t* rows, int count, int cursor, const menurows_layout_t& layout) {
    for (int i = 0; i < count; ++i) {
        const menurow_t& row = rows[i];
        const int y = layout.top + layout.row_height * i;
        M_DrawAltText(layout.label_x, y, row.caption);
        if (row.kind == menurow_kind::toggle)
            M_DrawOnOff(layout.widget_x, y, MenuRows_IsOn(row));
        else if (row.kind == menurow_kind::slider)
            DrawTintedSlider(layout.widget_x, y, MenuRows_Fraction(row), row.tint);
    }
    if (cursor >= 0 && cursor < count)
        M_DrawGlyphAt(layout.cursor_x, layout.top + layout.row_height * cursor, M_CursorChar(host_realclock));
}

menurows_key MenuRows_HandleKey(const menurow_t* rows, int count, int* cursor, int key) {
    // An empty table has no row to index, so only Escape means something.
    if (count <= 0) return key == Key::Escape ? menurows_key::escape : menurows_key::handled;
    int& at = *cursor;
    // A stale cursor is put back to row 0 in the caller's variable before it indexes the table.
    if (at < 0 || at >= count) at = 0;
    switch (key) {
        case Key::Escape:
            return menurows_key::escape;
        case Key::UpArrow:
        case Key::DownArrow:
            M_StepCursor(key, at, count);
            break;
        case Key::LeftArrow:
            S_LocalSound("misc/menu3.wav");
            MenuRows_Change(rows[at], -1);
            break;
        case Key::RightArrow:
            S_LocalSound("misc/menu3.wav");
            MenuRows_Change(rows[at], 1);
            break;
        case Key::Enter:
            menu.enter_sound = true;
            MenuRows_Change(rows[at], 1);
            break;
        default:
            break;
    }
    return menurows_key::handled;
}
