// The built-in menus: a state machine of 23 pages drawn over the game. One page number says
// which page is open; while it is non-zero and keys go to the menu (KeyDest::Menu), the screen
// draws that page every frame (M_DrawActivePage) and every key press goes to that page's key
// handler (M_HandleKey). Pages are laid out in a 320-pixel-wide area centred horizontally:
// every widget below adds (screen width - 320) >> 1 to its x; y is screen y from the top. Text
// rows are 8 pixels high. Each page file defines the open/draw/key entries of its pages.
// Main thread only.
#pragma once

#include <cstdint>

struct picinfo_t;

// Page numbers; 0 = no page open.
enum MenuPage : int {
    kMenuNone = 0,
    kMenuMain = 1,
    kMenuSinglePlayer = 2,
    kMenuLoad = 3,
    kMenuSave = 4,
    kMenuMultiplayer = 5,
    kMenuSetup = 6,
    kMenuNetType = 7,
    kMenuOptions = 8,
    kMenuControls = 9,
    kMenuKeys = 10,
    kMenuSound = 11,
    kMenuVideo = 12,
    kMenuMisc = 13,
    kMenuClassSelect = 14,
    kMenuEditor = 15,
    kMenuHelp = 16,
    kMenuQuit = 17,
    kMenuSerial = 18,
    kMenuModem = 19,
    kMenuLan = 20,
    kMenuGameOptions = 21,
    kMenuSearch = 22,
    kMenuServerList = 23,
    kMenuPageCount = 24,  // one past the last page
};

inline constexpr int kMenuWidth = 320;
inline constexpr int kSliderTextSize = 11;  // ten characters and the terminator
inline constexpr int kSliderCells = 10;

// Charset cells the widgets use.
inline constexpr int kGlyphSliderLeft = 128;
inline constexpr int kGlyphSliderMiddle = 129;
inline constexpr int kGlyphSliderRight = 130;
inline constexpr int kGlyphSliderKnob = 131;
inline constexpr int kGlyphCursor = 12;      // the blinking cursor: 12 or 13
inline constexpr int kGlyphTextCursor = 10;  // the blinking text-entry cursor: 10 or 11

// The one menu state record.
struct menu_state_t {
    int page = kMenuNone;
    bool enter_sound = false;                // the next draw plays the enter sound, then clears this
    bool skip_backdrop = false;              // the next draw skips the backdrop, then clears this
    int saved_demo_num = 0;                  // the client's demo-loop number when the menu opened
    int cursor[kMenuPageCount] = {};         // one cursor per page, indexed by page number
    std::uint8_t translation[256] = {};      // player colours (M_BuildPlayerTranslation)
    char slider_text[kSliderTextSize] = {};  // M_SliderText's result
};
extern menu_state_t menu;

// Registers the 17 menu commands ("togglemenu", "menu_main", ... "emenus"). Host start-up.
void M_RegisterCommands();
// "togglemenu", and Escape in the game: closes the main page, returns from any other page to
// the main page, toggles the console when it has the keys, else opens the main page.
void M_ToggleMenuCmd();
// Draws the open page with its backdrop (nothing unless a page is open and keys go to it).
void M_DrawActivePage();
// Hands a key (client/keys.h numbers) to the open page; no page ignores it.
void M_HandleKey(int key);
// Up and Down move `cursor` over `count` entries with wrap-around and the move sound; false
// (and nothing changed) for any other key.
bool M_StepCursor(int key, int& cursor, int count);
// Closes the menu: page 0, keys to the game.
void M_Close();
// Opens `page`: keys to the menu, the page number, the enter-sound flag. The page's own
// preparation is its opener's business (the M_Open*Page entries call this first).
void M_EnterPage(int page);

// The x offset of the 320-pixel menu area on the current screen.
int M_OffsetX();
// The blinking cursor's character (12 or 13) and the text-entry cursor's (10 or 11) at a real
// time in seconds: they change every quarter second.
int M_CursorChar(double realtime);
int M_TextCursorChar(double realtime);
// The spinning dot's picture number (1..6) at a real time in seconds.
int M_SpinningDotFrame(double realtime);
// The spinning dot of the picture menus at (54, 32 + 20 x cursor).
void M_DrawSpinningDot(int cursor);

// Widgets; all take menu coordinates.
void M_DrawGlyphAt(int x, int y, int c);
void M_DrawAltText(int x, int y, const char* text);  // alternate charset half: labels, values
void M_DrawText(int x, int y, const char* text);     // normal half: notices
void M_DrawPicAt(int x, int y, const picinfo_t* pic);
// The player picture through menu.translation.
void M_DrawPlayerPic(int x, int y, const picinfo_t* pic);
// A framed box: `width` in 8-pixel cells, inner height in text lines.
void M_DrawFrameBox(int x, int y, int width, int lines);
// A slider with its knob at `fraction` (clamped to 0..1) of the way.
void M_DrawSliderBar(int x, int y, float fraction);
// "on" in green or "off" in red.
void M_DrawOnOff(int x, int y, bool on);
// The picture `path` centred in the menu area at y.
void M_DrawPicCentred(int y, const char* path);
inline constexpr const char* kMenuPlaque = "gfx/kplaque.lmp";
// The plaque at the left of a page and its title picture `title` centred above it.
void M_DrawPlaque(const char* title);
// The blinking cursor at (x, y).
void M_DrawCursorAt(int x, int y);
// `value` wrapped into 0..count-1 (0 when there are no entries).
int M_WrapIndex(int value, int count);

// Fills menu.translation: identity, with the top colours (entries 16..31) and the bottom
// colours (96..111) taken from `top` and `bottom` (colour numbers times 16); runs of colours
// 128 and above are reversed.
void M_BuildPlayerTranslation(int top, int bottom);
// The 10-character slider text for value out of maximum (the "slider" command); the knob is
// put at truncate(value / (maximum x 0.1)) cut to 0..9. Points into menu.slider_text.
const char* M_SliderText(float maximum, float value);

// The save-game slots that the load and save pages list (filled when either page opens).
inline constexpr int kMenuSaveSlots = 20;
inline constexpr int kSaveDescriptionSize = 40;  // 39 characters and the terminator
struct menu_save_slot_t {
    char description[kSaveDescriptionSize] = {};
    bool loadable = false;
};
extern menu_save_slot_t menu_save_slots[kMenuSaveSlots];
// Reads the description of every slot "<game folder>/s<i>.sav"; a missing or unreadable file
// is "--- UNUSED SLOT ---" and not loadable.
void M_ScanSaveSlots();

// Per page: the opener (the console command's handler, or what a parent page calls), the draw
// routine and the key handler. Each page file defines those of its pages.
void M_OpenMainPage();
void M_DrawMainPage();
void M_MainKey(int key);
void M_OpenSinglePlayerPage();
void M_DrawSinglePlayerPage();
void M_SinglePlayerKey(int key);
void M_OpenLoadPage();
void M_DrawLoadPage();
void M_LoadKey(int key);
void M_OpenSavePage();
void M_DrawSavePage();
void M_SaveKey(int key);
void M_OpenMultiplayerPage();
void M_DrawMultiplayerPage();
void M_MultiplayerKey(int key);
void M_OpenSetupPage();
void M_DrawSetupPage();
void M_SetupKey(int key);
void M_OpenNetTypePage();
void M_DrawNetTypePage();
void M_NetTypeKey(int key);
void M_OpenOptionsPage();
void M_DrawOptionsPage();
void M_OptionsKey(int key);
void M_OpenControlsPage();
void M_DrawControlsPage();
void M_ControlsKey(int key);
void M_OpenKeysPage();
void M_DrawKeysPage();
void M_KeysKey(int key);
void M_OpenSoundPage();
void M_DrawSoundPage();
void M_SoundKey(int key);
void M_OpenVideoPage();
void M_DrawVideoPage();
void M_VideoKey(int key);
void M_OpenMiscPage();
void M_DrawMiscPage();
void M_MiscKey(int key);
void M_OpenClassSelectPage();
void M_DrawClassSelectPage();
void M_ClassSelectKey(int key);
void M_OpenEditorPage();
void M_DrawEditorPage();
void M_EditorKey(int key);
void M_OpenHelpPage();
void M_DrawHelpPage();
void M_HelpKey(int key);
void M_OpenQuitPage();
void M_DrawQuitPage();
void M_QuitKey(int key);
void M_OpenSerialPage();
void M_DrawSerialPage();
void M_SerialKey(int key);
void M_DrawModemPage();
void M_ModemKey(int key);
void M_DrawLanPage();
void M_LanKey(int key);
void M_OpenGameOptionsPage();
void M_DrawGameOptionsPage();
void M_GameOptionsKey(int key);
void M_OpenSearchPage();
void M_DrawSearchPage();
void M_SearchKey(int key);
void M_OpenServerListPage();
void M_DrawServerListPage();
void M_ServerListKey(int key);
