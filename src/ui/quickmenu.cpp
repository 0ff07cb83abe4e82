/*
 * Keeps a menu of up to nine entries in console variables and draws it, steps through it, runs its
 * entries and saves it. One slot number ties a caption, menu_N, to its command text, xmenu_N, and
 * slot 0 is the title. Presets and additem fill these variables, while QuickMenu_Draw and
 * QuickMenu_ExecCmd read them afresh on each call. Two states are separate: menu_mode, which must
 * be nonzero for an entry to run, and key_dest, which says who gets the keys. A list preset sets
 * the first, qmodal switches the second and qclose resets both. QuickMenu_Init has to come first,
 * since it registers the variables and commands.
 */
#include "ui/quickmenu.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/strings.h"
#include "render/render.h"
#include "ui/draw.h"
#include "ui/hud_slots.h"
#include "ui/menus/menu_rows.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

// The index is the slot and must match the number in the name, because a saved menu is written by
// variable name. The same holds for the command table below.
cvar_rec quickmenu_caption[kQuickMenuEntries + 1] = {
    {"menu_0", ""}, {"menu_1", ""}, {"menu_2", ""}, {"menu_3", ""}, {"menu_4", ""},
    {"menu_5", ""}, {"menu_6", ""}, {"menu_7", ""}, {"menu_8", ""}, {"menu_9", ""},
};
cvar_rec quickmenu_command[kQuickMenuEntries + 1] = {
    {"xmenu_0", ""}, {"xmenu_1", ""}, {"xmenu_2", ""}, {"xmenu_3", ""}, {"xmenu_4", ""},
    {"xmenu_5", ""}, {"xmenu_6", ""}, {"xmenu_7", ""}, {"xmenu_8", ""}, {"xmenu_9", ""},
};
// Counts from 1. At 0 no entry is highlighted and menu_exec does nothing.
cvar_rec menu_select{"menu_select", "0"};
// The number of entries in use: the selection wraps at it, and menu_exec refuses a selection above
// it.
cvar_rec menu_items{"menu_items", "0"};
// Multiplies the layout constants below, except the title's y. At the default 2 the column is at x
// 65, rows are 12 apart, the text size is 8 and the pointer stands 8 to the left.
cvar_rec menu_scale{"menu_scale", "2"};
cvar_rec menu_image{"menu_image", "gfx/menu.tga"};
// Zero makes menu_exec ignore the selection, so an entry that begins with "menu_mode 0" shuts the
// menu before the rest of its line runs.
cvar_rec menu_mode_var{"menu_mode", "0"};
cvar_rec minimap{"minimap", "0"};

namespace {

// Not scaled: the title keeps its y while the entries spread out below it.
constexpr float kTitleY = 20;
constexpr float kColumnPerScale = 32.5f;
constexpr float kRowPerScale = 6;
constexpr float kTextPerScale = 4;
constexpr float kPointerPerScale = 4;
constexpr float kTitleColour[3] = {0.5f, 1, 0.5f};
constexpr float kCaptionColour[3] = {0.4f, 1, 0.4f};

// The list presets: a title and the entries, each a caption and the command it runs.
struct list_preset_t {
    const char* name;
    const char* title;
    const menurow_t* rows;
    int count;
};

// Fills only the fields a command row needs and leaves the others at their defaults. It is
// constexpr so that the tables below can be built at compile time.
constexpr menurow_t Entry(const char* caption, const char* command) {
    menurow_t row;
    row.caption = caption;
    row.kind = menurow_kind::command;
    row.value = command;
    return row;
}

// The deathmatch arenas of the base game, by the titles they carry.
constexpr menurow_t kDeathmatchMaps[] = {
    Entry("Cinder Yard", "menu_mode 0;map dm1"),
    Entry("The Sunken Cistern", "menu_mode 0;map dm2"),
    Entry("Lanternfall Court", "menu_mode 0;map dm3"),
    Entry("Hollow Spire", "menu_mode 0;map dm6"),
};
constexpr menurow_t kBots[] = {
    Entry("Spawn a bot", "i 100"),
    Entry("Remove a bot", "i 102"),
    Entry("Chase cam", "toggle chase_active"),
};
// The effect entries leave menu_mode alone, so the list stays up and another preset can be tried
// straight away.
constexpr menurow_t kEyecandy[] = {
    Entry("All Off", "qmenu fxOff"),       Entry("Ultra Fast", "qmenu fxufast"),
    Entry("Fast", "qmenu fxfast"),         Entry("Normal", "qmenu fxnormal"),
    Entry("Eyecandy", "qmenu fxeyecandy"), Entry("Ultra Eye", "qmenu fxueye"),
    Entry("[Exit]", "menu_mode 0"),
};
constexpr menurow_t kMain[] = {
    Entry("Singleplayer", "menu_mode 0;menu_singleplayer"),
    Entry("Multiplayer", "menu_mode 0;menu_multiplayer"),
    Entry("Options", "menu_mode 0;menu_options"),
    Entry("Keys", "menu_mode 0;menu_keys"),
    Entry("Sound", "menu_mode 0;menu_sound"),
    Entry("Video", "menu_mode 0;menu_video"),
    Entry("Toggle", "menu_mode 0;qmodal"),
    Entry("Quit", "menu_mode 0;quit"),
};
constexpr menurow_t kSingle[] = {
    Entry("New Game", "maxplayers 1;menu_mode 0;map start"),
    Entry("Load", "menu_mode 0;menu_load"),
    Entry("Save", "menu_mode 0;menu_save"),
};
constexpr menurow_t kHard[] = {
    Entry("Lame Easy", "skill 0;mod_handicap 0;slowmo 0.95;mod_cityofangels 0;qclose;restart"),
    Entry("Very Easy", "skill 1;mod_handicap 0;qclose;slowmo 1;mod_cityofangels 0;restart"),
    Entry("Normal", "skill 2;mod_handicap 0;qclose;slowmo 1;mod_cityofangels 0;restart"),
    Entry("Normal Hard", "skill 3;mod_handicap 0;slowmo 1;qclose;mod_cityofangels 0;restart"),
    Entry("Nigthmare", "skill 3;mod_turbo 0.4;slowmo 1;mod_handicap 2;qclose;mod_cityofangels 0;restart"),
    Entry("Pain and Hell",
          "skill 3;mod_turbo 0.4;slowmo 1.2;mod_handicap 0;qclose;mod_cityofangels 0;restart"),
    Entry("Painfull Horror Alive",
          "skill 3;mod_turbo 0.4;slowmo 1.2;mod_handicap 0.5;qclose;mod_cityofangels 1;restart;"),
    Entry("Nosense Total Gibberist Battleground",
          "skill 3;mod_turbo 0.4;slowmo 1.5;mod_handicap 0.5;mod_cityofangels 666;qclose;restart"),
};
// The entries with + and - change a value by a fixed amount and do not close the menu, so Enter
// can be pressed repeatedly.
constexpr menurow_t kLux[] = {
    Entry("Normal Lux", "r_ambient 8; gl_geocaustics 0;r_baselight 0;brightness 0;"),
    Entry("Toggle Geo", "toggle gl_geocaustics"),
    Entry("+Baseligth", "add r_baselight 100"),
    Entry("-Baseligth", "add r_baselight -100"),
    Entry("+ModelLight", "add r_ambient 1"),
    Entry("-ModelLight", "add r_ambient -1"),
    Entry("High Lux", "r_ambient 16;gl_geocaustics 1;r_baselight 150;brightness 0.8;"),
    Entry("[close]", "qclose"),
};

// Takes the array by reference so that N comes from the table itself; adding a row to a table
// updates its count with no other edit.
template <int N>
constexpr list_preset_t List(const char* name, const char* title, const menurow_t (&rows)[N]) {
    return {name, title, rows, N};
}

// The first string is the argument qmenu looks for. A table should hold at most nine rows:
// LoadListPreset copies no more than that, but stores the whole count in menu_items.
constexpr list_preset_t kListPresets[] = {
    List("dmmaps", "Select DM Map", kDeathmatchMaps),
    List("velkbots", "Velkbots Menu", kBots),
    List("eyecandy", "Eyecandy Menu", kEyecandy),
    List("main", "Brimvale Main Menu", kMain),
    List("single", "Singleplayer", kSingle),
    List("hard", "Dificult Setup", kHard),
    List("lux", "Lux Settup", kLux),
};

// The effect presets, one column each; a null value leaves the variable alone.
constexpr const char* kEffectPresetNames[] = {"fxOff",    "fxufast",    "fxfast",
                                              "fxnormal", "fxeyecandy", "fxueye"};
// The length of the name list above and of each values array below. The position of a name is its
// column, so both must keep the same order.
constexpr int kEffectPresets = 6;

struct effect_setting_t {
    const char* name;
    // One text per preset, in column order. Column 2 is fxfast, so that preset sets gl_far to
    // "4000" and, finding null there, leaves r_autosnow as it is.
    const char* values[kEffectPresets];
};

constexpr effect_setting_t kEffectSettings[] = {
    {"r_autofluor", {"0", "0", "0", "2", "3", "3"}},
    {"mod_extendedparticle", {"0", "0", "0", "0", "0", "0"}},
    {"gl_geocaustics", {"0", "0", "0", "0", "1", "1"}},
    {"extra_fx", {"0", "0", "0", "1", "1", "1"}},
    {"gl_detail", {"0", "0", "0", "0", "1", "1"}},
    {"gl_xrayblast", {"0", "0", "1", "1", "1", "2"}},
    {"gl_sun", {"0", "0", "0", "0", "0", "1"}},
    {"r_staticfx", {"0", "0", "0", "0", "0", "0"}},
    {"gl_caustics", {"0", "0", "0", "1", "1", "1"}},
    {"r_drawflares", {"0", "0", "0", "1", "1", "1"}},
    {"r_dynamic", {"0", "0", "1", "1", "1", "1"}},
    {"r_autobubbles", {"0", "0", "0", "1", "1", "1"}},
    {"r_autofoot", {"0", "0", "0", "2", "2", "2"}},
    {"r_autograss", {"0", "0", "0", "0", "0", "0"}},
    {"r_autofogwater", {"0", "0", "0", "1", "1", "1"}},
    {"r_autotele", {"0", "0", "0", "1", "1", "2"}},
    {"r_autolava", {"0", "0", "0", "1", "1", "1"}},
    {"r_autobubbleglobal", {"0", "0", "0", "1", "1", "1"}},
    {"gl_rocketStyle", {"0", "0", "0", "1", "1", "1"}},
    {"gl_particles", {"0", "0", "1", "1", "1", "1"}},
    {"r_autolightday", {"0", "0", "0", "0", nullptr, nullptr}},
    {"r_autohell", {"0", "0", "0", nullptr, nullptr, nullptr}},
    {"r_autosnow", {"0", "0", nullptr, nullptr, nullptr, nullptr}},
    {"r_efflies", {"0", "0", "0", "2", nullptr, nullptr}},
    {"gl_bounceparticles", {"0", "0", "0", "1", nullptr, nullptr}},
    {"r_shadows", {"0", "0", "0", "1", "1", "1"}},
    {"r_dosky", {"0", "1", "1", "1", "1", "1"}},
    {"gl_fogenable", {"0", "0", "0", nullptr, nullptr, "1"}},
    {"sv_triggers", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_triggers", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_fxprog", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_parsesay", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_loadlocs", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"env_engine", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"crosshair", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_stepsound", {"0", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cl_bobk2", {"0", "0", "2", "2", nullptr, nullptr}},
    {"mod_smartroute", {"0", "0", "1", "1", nullptr, nullptr}},
    {"r_wave", {"0", "0", "8", "8", "8", "8"}},
    {"gl_far", {"2000", "2500", "4000", "7000", "8000", "9000"}},
};

// Goes through Cvar_Set by name instead of writing to the record, as a change typed at the console
// would.
void SetText(cvar_rec& variable, const char* text) {
    Cvar_Set(variable.name, text);
}

// Clears the twenty entry variables, then fills the title and entries and shows the menu.
void LoadListPreset(const list_preset_t& preset) {
    // Comes first, or a short list would keep the last entries of a longer one before it: "single"
    // fills slots 1 to 3, and 4 to 9 must be blank.
    QuickMenu_ClearCmd();
    SetText(quickmenu_caption[0], preset.title);
    // Slot 0 is not an entry, and menu_exec refuses it, so this text is not run from there.
    SetText(quickmenu_command[0], ".");
    // Shifted by one because slot 0 holds the title: row 0 of the table goes to menu_1 and
    // xmenu_1.
    for (int i = 0; i < preset.count && i < kQuickMenuEntries; ++i) {
        SetText(quickmenu_caption[i + 1], preset.rows[i].caption);
        SetText(quickmenu_command[i + 1], preset.rows[i].value);
    }
    // Shows the list with its first entry selected. key_dest is left alone, so plain qmenu does
    // not take the keys; qmenumode does that afterwards.
    Cvar_SetNumber(menu_mode_var.name, 1);
    Cvar_SetNumber(menu_items.name, static_cast<float>(preset.count));
    Cvar_SetNumber(menu_select.name, 1);
    SetText(menu_image, "");
}

// Column must be 0 to 5. Each setting goes through MenuRows_Change as a set row, which looks the
// variable up first, so a setting whose variable does not exist is passed over and the rest still
// apply.
void ApplyEffectPreset(int column) {
    for (const effect_setting_t& setting : kEffectSettings) {
        const char* value = setting.values[column];
        if (!value) continue;
        menurow_t row;
        row.caption = setting.name;
        row.kind = menurow_kind::set;
        row.name = setting.name;
        row.value = value;
        // A set row ignores the step, so the 1 has no effect on the value.
        MenuRows_Change(row, 1);
    }
}

// Resets both states together, so the keys go back to the game and the entries can no longer be
// run.
void CloseToGame() {
    key_dest = KeyDest::Game;
    SetText(menu_mode_var, "0");
}

// A null colour means white, which marks the selected entry. GL_MODULATE lets the colour tint the
// glyphs, and the batch is flushed before the colour is reset so the text is not left queued past
// its own tint.
void DrawCaption(int x, int y, const char* text, int size, const float* colour) {
    GlState state;
    state.TexEnv(GL_MODULATE);
    if (colour)
        glColor4f(colour[0], colour[1], colour[2], 1);
    else
        glColor4f(1, 1, 1, 1);
    Draw_TextStringScaled(x, y, text, kQuickMenuTextLimit, size);
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

// A value as the menu file can read it back: one quoted token on one line.
std::string FileValue(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // A quote inside the value would end the token early, so it is dropped: say "hi" is saved
        // as say hi. Line breaks become spaces, which keeps neighbouring words apart.
        if (*p == '"') continue;
        out += *p == '\n' || *p == '\r' ? ' ' : *p;
    }
    return out;
}

void AppendSetting(std::string& out, const char* name, const char* value) {
    out += name;
    out += "\t\t\"";
    out += FileValue(value);
    out += "\"\n";
}

}  // namespace

// Registers the variables before the commands, since the handlers read and set those variables.
// The automap and HUD commands are registered from here as well.
void QuickMenu_Init() {
    for (cvar_rec& variable : quickmenu_caption) Cvar_RegisterVariable(&variable);
    for (cvar_rec& variable : quickmenu_command) Cvar_RegisterVariable(&variable);
    for (cvar_rec* variable : {&menu_select, &menu_mode_var, &menu_items, &menu_scale, &menu_image, &minimap})
        Cvar_RegisterVariable(variable);

    Cmd_AddCommand("menu_up", QuickMenu_UpCmd);
    Cmd_AddCommand("menu_down", QuickMenu_DownCmd);
    Cmd_AddCommand("menu_big", QuickMenu_BiggerCmd);
    Cmd_AddCommand("menu_small", QuickMenu_SmallerCmd);
    Cmd_AddCommand("menu_exec", QuickMenu_ExecCmd);
    Cmd_AddCommand("menu_clear", QuickMenu_ClearCmd);
    Cmd_AddCommand("additem", QuickMenu_AddItemCmd);
    Cmd_AddCommand("qmodal", QuickMenu_ToggleModalCmd);
    Cmd_AddCommand("qmenumode", QuickMenu_PresetModalCmd);
    Cmd_AddCommand("qclose", QuickMenu_CloseCmd);
    Cmd_AddCommand("qmenu", QuickMenu_PresetCmd);

    R_AutomapAddCommands();
    Cmd_AddCommand("loadhud", HUD_LoadFileCmd);
    Cmd_AddCommand("unloadhud", HUD_UnloadCmd);
    Cmd_AddCommand("listhud", HUD_ListCmd);
}

// A number outside 1 to 9 gives the title's command variable, so the result is never null and the
// index stays inside the table.
cvar_rec* QuickMenu_ItemCommandVar(int n) {
    return &quickmenu_command[n >= 1 && n <= kQuickMenuEntries ? n : 0];
}

void QuickMenu_UpCmd() {
    float select = menu_select.value - 1;
    // Wraps from the first entry to the last; a selection of 0 also goes to the last. With no
    // entries it settles at 0.
    if (select < 1) select = menu_items.value;
    Cvar_SetNumber(menu_select.name, select);
}

void QuickMenu_DownCmd() {
    float select = menu_select.value + 1;
    // Wraps to 1 even when menu_items is 0; menu_exec then refuses it, because 1 is above the
    // count.
    if (select > menu_items.value) select = 1;
    Cvar_SetNumber(menu_select.name, select);
}

void QuickMenu_BiggerCmd() {
    Cvar_SetNumber(menu_scale.name, menu_scale.value + 1);
}

void QuickMenu_SmallerCmd() {
    // Stops at 1, where another step would give 0 and shrink the text and row spacing to nothing.
    if (menu_scale.value > 1) Cvar_SetNumber(menu_scale.name, menu_scale.value - 1);
}

void QuickMenu_ExecCmd() {
    // Compared as floats before the cut to int: with 3 entries a selection of 3.5 is refused here
    // and does not run entry 3.
    if (menu_mode_var.value == 0 || menu_select.value > menu_items.value) return;
    const int select = static_cast<int>(menu_select.value);
    // menu_items can be set to more than nine from the console, so the index needs its own check
    // against the table.
    if (select < 1 || select > kQuickMenuEntries) return;
    Cbuf_AddText(quickmenu_command[select].string);
    // The line feed ends the command, so text added to the buffer later does not join it.
    Cbuf_AddText("\n");
}

// Blanks the title and all nine entries but leaves menu_items, menu_select and menu_mode alone, so
// a caller that builds a new list has to set those itself.
void QuickMenu_ClearCmd() {
    for (cvar_rec& variable : quickmenu_caption) SetText(variable, "");
    for (cvar_rec& variable : quickmenu_command) SetText(variable, "");
}

// Takes the caption as argument 1 and the command as argument 2, so either needs quotes if it
// holds spaces. With menu_items at 3 the count becomes 4 and the texts go to menu_4 and xmenu_4.
void QuickMenu_AddItemCmd() {
    const int count = static_cast<int>(menu_items.value) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%d", count);
    SetText(menu_items, text);
    // A count outside 1 to 9 selects slot 0, which keeps the index inside both tables.
    const int slot = count >= 1 && count <= kQuickMenuEntries ? count : 0;
    SetText(quickmenu_caption[slot], Cmd_ArgAt(1));
    SetText(quickmenu_command[slot], Cmd_ArgAt(2));
}

// Moves only the key focus and leaves menu_mode as it is. From any destination other than the
// quick menu, the keys go to the quick menu.
void QuickMenu_ToggleModalCmd() {
    key_dest = key_dest == KeyDest::QuickMenu ? KeyDest::Game : KeyDest::QuickMenu;
}

void QuickMenu_PresetModalCmd() {
    // Called directly, so it reads the same argument 1 that was given to qmenumode.
    QuickMenu_PresetCmd();
    key_dest = KeyDest::QuickMenu;
}

void QuickMenu_CloseCmd() {
    CloseToGame();
}

// Looks for a list preset first, then for an effect preset; the first match ends the search. A
// name that matches neither, or none at all, prints the help below.
void QuickMenu_PresetCmd() {
    const char* name = Cmd_ArgAt(1);
    // An overlong name ends the command silently, without the help text.
    if (std::strlen(name) > kQuickMenuPresetNameMax) return;
    for (const list_preset_t& preset : kListPresets) {
        if (Com_StrCompare(name, preset.name) == 0) {
            LoadListPreset(preset);
            return;
        }
    }
    for (int column = 0; column < kEffectPresets; ++column) {
        if (Com_StrCompare(name, kEffectPresetNames[column]) == 0) {
            ApplyEffectPreset(column);
            return;
        }
    }
    Con_Write("Available QuickMenus:\n");
    Con_Write(" dmmaps\n");
    Con_Write(" velkbots\n");
    Con_Write(" eyecandy\n");
    Con_Write(" hard\n");
    Con_Write(" lux\n");
}

// Right acts as Up and Left as Down, so all four arrows step through the single column. Enter
// leaves the menu open unless the entry's own command closes it.
void QuickMenu_HandleKey(int key) {
    switch (key) {
        case Key::Enter:
            QuickMenu_ExecCmd();
            return;
        case Key::Escape:
        case Key::Space:
            CloseToGame();
            return;
        case Key::UpArrow:
        case Key::RightArrow:
            QuickMenu_UpCmd();
            return;
        case Key::DownArrow:
        case Key::LeftArrow:
            QuickMenu_DownCmd();
            return;
        default:
            return;
    }
}

void QuickMenu_Draw() {
    const float s = menu_scale.value;
    const int x = static_cast<int>(kColumnPerScale * s);
    const int size = static_cast<int>(kTextPerScale * s);
    const float row = kRowPerScale * s;

    // The screen is dimmed only while the menu holds the keys, and not during demo playback.
    if (key_dest == KeyDest::QuickMenu && !cl_link.demoplayback) Draw_DimScreen();
    DrawCaption(x, static_cast<int>(kTitleY), quickmenu_caption[0].string, size, kTitleColour);

    // Entry 1 sits two rows below the title: at scale 2 a row is 12, so y goes from 20 to 32 and
    // then to 44.
    int y = static_cast<int>(static_cast<int>(kTitleY + row) + row);
    for (int i = 1; i <= kQuickMenuEntries; ++i) {
        DrawCaption(x, y, quickmenu_caption[i].string, size, kCaptionColour);
        y = static_cast<int>(static_cast<float>(y) + row);
    }

    if (menu_select.value == 0) return;
    const int select = static_cast<int>(menu_select.value);
    // The same place reached from the selection: entry 1 at scale 2 gives (1 + 1) * 12 + 20 = 44.
    // A change to the spacing above has to be made here too.
    const int select_y = static_cast<int>((menu_select.value + 1) * row + kTitleY);
    // menu_select can hold any number, so the table is indexed only within 1 to 9.
    const char* text = select >= 1 && select <= kQuickMenuEntries ? quickmenu_caption[select].string : "";
    // Drawn in white over the green copy from the loop, so the selection has to come after it.
    DrawCaption(x, select_y, text, size, nullptr);
    const char pointer[2] = {static_cast<char>(kQuickMenuPointerGlyph), 0};
    DrawCaption(static_cast<int>(static_cast<float>(x) - kPointerPerScale * s), select_y, pointer, size,
                nullptr);
}

// Writes the current menu as a script of console commands, with each value passed through
// FileValue. It returns false, after a console message, when the file cannot be written.
bool QuickMenu_SaveNewFile() {
    const std::string path = std::string(com_gamedir) + "/new.menu.txt";
    Con_Write("%s--\n", path.c_str());

    // menu_clear has to stand before the settings; after them it would blank the captions and
    // commands just loaded.
    std::string text = "// Autogenerated Menu\n\nmenu_mode 1;menu_clear\n";
    // Only the title's caption is saved, not its command; the loop below starts at 1 and writes
    // both for each entry.
    AppendSetting(text, "menu_0", quickmenu_caption[0].string);
    AppendSetting(text, "menu_image", menu_image.string);
    for (int n = 1; n <= kQuickMenuEntries; ++n) {
        AppendSetting(text, quickmenu_caption[n].name, quickmenu_caption[n].string);
        AppendSetting(text, quickmenu_command[n].name, quickmenu_command[n].string);
    }
    AppendSetting(text, "menu_items", menu_items.string);
    // Selecting 0 means the loaded menu starts with no entry highlighted, and the first Down goes
    // to entry 1.
    text += "bindefault menu; menu_select 0 \n";

    if (!Com_ReplaceFile(path.c_str(), text.data(), text.size())) {
        Con_Write("\nCouldn't save edit settings.\n");
        return false;
    }
    Con_Write("\nSaved edit settings.\n");
    return true;
}
