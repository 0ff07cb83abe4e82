// The quick-menu editor page: the title, the picture and the nine entries of the quick menu,
// one row per variable, shown live in the quick menu while the page is open, and saved as a
// menu file that the "menu" command reads back.
#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "render/render.h"
#include "sound/sound.h"
#include "ui/menus/menu.h"
#include "ui/quickmenu.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kEditorVariableRows = 20;
constexpr int kEditorContinueRow = 20;
constexpr int kEditorSaveRow = 21;
constexpr int kEditorRows = 22;
constexpr int kEditBufferSize = 40;  // characters, without the terminator

constexpr int kRowTop = 32;
constexpr int kRowHeight = 16;
constexpr int kLabelX = 0;
constexpr int kBoxX = 48;
constexpr int kBoxWidthCells = 40;
constexpr int kValueX = 64;
constexpr int kCursorX = -8;
constexpr int kTitleY = 4;
constexpr float kBrightBox = 0.6f;  // title and caption rows
constexpr float kDimBox = 0.2f;     // picture and command rows

constexpr int kFirstTypedKey = 32;
constexpr int kLastTypedKey = 131;  // the arrows Left and Right are characters of the charset

struct editor_state_t {
    char buffer[kEditBufferSize + 1] = {};
    int length = 0;
    bool editing = false;
    cvar_rec* target = nullptr;  // the variable being edited; none once the cursor moves
};
editor_state_t editor;

int& Cursor() {
    return menu.cursor[kMenuEditor];
}

cvar_rec& RowVariable(int row) {
    if (row == 0) return quickmenu_caption[0];
    if (row == 1) return menu_image;
    const int n = row / 2;
    return row % 2 == 0 ? quickmenu_caption[n] : quickmenu_command[n];
}

void RowLabel(int row, char (&label)[8]) {
    if (row == 0)
        std::snprintf(label, sizeof label, "Title");
    else if (row == 1)
        std::snprintf(label, sizeof label, "img");
    else if (row % 2 == 0)
        std::snprintf(label, sizeof label, "Menu%d", row / 2);
    else
        std::snprintf(label, sizeof label, " x%d", row / 2);
}

int RowY(int row) {
    return kRowTop + kRowHeight * row;
}

void SetBuffer(const char* text) {
    Com_StrCopyTo(editor.buffer, text);
    editor.length = static_cast<int>(std::strlen(editor.buffer));
}

void DrawBox(int y, float grey) {
    GlState state;
    state.TexEnv(GL_MODULATE);
    glColor4f(grey, grey, grey, 1);
    M_DrawFrameBox(kBoxX, y - 8, kBoxWidthCells, 1);
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

void CloseEditor() {
    M_Close();
    editor.buffer[0] = 0;
    editor.length = 0;
    editor.editing = false;
    editor.target = nullptr;
}

void Enter() {
    menu.enter_sound = true;
    editor.editing = !editor.editing;
    const int row = Cursor();
    const int n = row / 2;
    if (n > menu_items.value) {
        char text[16];
        std::snprintf(text, sizeof text, "%i", n);
        Cvar_Set(menu_items.name, text);
        if (menu_select.value == 0) Cvar_Set(menu_select.name, text);
    }
    if (row < kEditorVariableRows) {
        cvar_rec& variable = RowVariable(row);
        if (editor.editing) {
            SetBuffer(variable.string);
            editor.target = &variable;
        } else if (editor.target == &variable) {
            // An edit left by moving the cursor belongs to another row: it is dropped, not
            // written over this one.
            Cvar_Set(variable.name, editor.buffer);
        }
        return;
    }
    if (row == kEditorSaveRow) QuickMenu_SaveNewFile();
    CloseEditor();
}

}  // namespace

void M_OpenEditorPage() {
    M_EnterPage(kMenuEditor);
    Cvar_Set("menu_mode", "1");
}

void M_DrawEditorPage() {
    M_DrawPicCentred(kTitleY, "gfx/ttl_cstm.lmp");
    for (int row = 0; row < kEditorVariableRows; ++row) {
        const int y = RowY(row);
        char label[8];
        RowLabel(row, label);
        M_DrawAltText(kLabelX, y, label);
        const bool bright = row == 0 || (row >= 2 && row % 2 == 0);
        DrawBox(y, bright ? kBrightBox : kDimBox);
        const char* value = RowVariable(row).string;
        M_DrawAltText(kValueX, y, value ? value : "");
    }
    M_DrawAltText(kLabelX, RowY(kEditorContinueRow), "Continue Game");
    M_DrawAltText(kLabelX, RowY(kEditorSaveRow), "Save as 'new.menu.txt' and continue.");
    M_DrawGlyphAt(kCursorX, RowY(Cursor()), M_CursorChar(host_realclock));

    if (editor.editing && Cursor() < kEditorVariableRows) {
        const int y = RowY(Cursor());
        M_DrawAltText(kValueX, y, editor.buffer);
        M_DrawGlyphAt(kValueX + 8 * editor.length, y, M_TextCursorChar(host_realclock));
    }
}

void M_EditorKey(int key) {
    switch (key) {
        case Key::Escape:
            M_OpenMainPage();
            return;
        case Key::UpArrow:
        case Key::DownArrow:
            M_StepCursor(key, Cursor(), kEditorRows);
            editor.target = nullptr;
            return;
        case Key::Enter:
            Enter();
            return;
        case Key::Backspace:
            if (editor.length > 0) editor.buffer[--editor.length] = 0;
            if (editor.target) Cvar_Set(editor.target->name, editor.buffer);
            return;
        default:
            break;
    }
    // A double quote would end the quoted value of the menu file early.
    if (key < kFirstTypedKey || key > kLastTypedKey || key == '"') return;
    if (editor.length >= kEditBufferSize) return;
    editor.buffer[editor.length++] = static_cast<char>(key);
    editor.buffer[editor.length] = 0;
}
