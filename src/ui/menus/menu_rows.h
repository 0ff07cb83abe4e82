// Tables of setting rows: a page of settings (or a preset) is a table, each row naming its
// caption, the variable or command it changes and how (on/off, a stepped slider, a fixed
// value, a command). One routine draws a table, one changes a row and one handles a setting
// page's keys, so every setting page looks and behaves the same. Main thread only.
#pragma once

enum class menurow_kind : int {
    label,    // caption only; changing it runs `action` (when given) or does nothing
    toggle,   // on/off of `name`: changing sets 1 when the value is 0, else 0
    slider,   // `name` + step x d, clamped to minimum..maximum, drawn as a slider bar
    set,      // changing sets `name` to the text `value` (whatever d)
    command,  // changing appends `value` and a line feed to the command buffer
};

// The colour a slider bar is drawn in; white draws as usual.
enum class menurow_tint : int { white, red, green, blue };

// How a slider keeps its distance from a partner variable after its own clamp.
enum class menurow_gap : int {
    none,
    below,  // value <= partner - gap
    above,  // value >= partner + gap
};

struct menurow_t {
    const char* caption = "";
    menurow_kind kind = menurow_kind::label;
    const char* name = nullptr;  // the variable a toggle, slider or set row changes
    float step = 0;              // slider: change per unit of d
    float minimum = 0;           // slider: limits applied after the step
    float maximum = 0;
    // Slider bar fraction = (value - bias) x scale (the bar clamps it to 0..1).
    float bias = 0;
    float scale = 1;
    menurow_tint tint = menurow_tint::white;
    const char* partner = nullptr;  // slider: the variable kept at a distance, with `gap_kind`
    float gap = 0;
    menurow_gap gap_kind = menurow_gap::none;
    const char* value = nullptr;  // set: the text; command: the command text
    // Rows whose state or change is not a single variable: `is_on` replaces a toggle's test
    // of `name`, `action` replaces the row's change (called with d).
    bool (*is_on)() = nullptr;
    void (*action)(int d) = nullptr;
};

// Where a table is drawn, in menu coordinates (the menu x offset is added by the widgets).
struct menurows_layout_t {
    int top = 32;  // y of row 0
    int row_height = 8;
    int label_x = 16;    // caption in the alternate charset
    int widget_x = 220;  // slider bar or on/off mark
    int cursor_x = 200;  // the blinking cursor on the current row
};

// What a setting page's key handler must do after MenuRows_HandleKey.
enum class menurows_key : int {
    handled,  // cursor moved, a row changed, or the key meant nothing
    escape,   // Escape: the caller opens the parent page
};

// The slider bar fraction of a slider row for the variable's current value (not clamped).
float MenuRows_Fraction(const menurow_t& row);
// Whether a toggle row shows "on".
bool MenuRows_IsOn(const menurow_t& row);
// Changes one row by d (-1 Left, +1 Right or Enter), writing its variable at once
// (Cvar_SetNumber, or Cvar_Set for a set row). A row whose variable does not exist changes
// nothing.
void MenuRows_Change(const menurow_t& row, int d);
// Draws `count` rows: each caption, its widget, and the blinking cursor at row `cursor`.
void MenuRows_Draw(const menurow_t* rows, int count, int cursor,
                   const menurows_layout_t& layout = menurows_layout_t{});
// The setting pages' keys: Up and Down move `*cursor` with wrap over `count`, Left changes the
// current row by -1 and Right by +1, Enter sets the menu's enter-sound flag and changes it by
// +1; Escape is handed back. Other keys are ignored.
menurows_key MenuRows_HandleKey(const menurow_t* rows, int count, int* cursor, int key);
