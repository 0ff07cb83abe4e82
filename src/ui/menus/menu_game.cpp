// The entry pages of the menus: main, single player, the load and save slot lists, the help
// pictures, the quit confirmation and the class-select page.
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "os/files.h"
#include "os/window.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/menus/menu.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Draws the entry pages and answers their keys. An open function makes its page current through
// M_EnterPage, the draw function reads the page's number in menu.cursor, and the key function
// moves that number or acts on it. Games are started, loaded and saved by queuing console text
// once the menu has closed. The slot table here is refilled whenever the load or save page opens,
// and loading relies on its loadable flags. The quit page remembers where it was opened from, so
// that it can draw that page beneath itself and return to it.
menu_save_slot_t menu_save_slots[kMenuSaveSlots];

namespace {

constexpr int kMainEntries = 5;
constexpr int kSinglePlayerEntries = 3;
constexpr int kHelpPages = 6;
constexpr int kClassCount = 8;
// Must stay a power of two, because M_OpenQuitPage uses kQuitMessages - 1 as a bit mask: 8 gives
// the mask 7 and the indices 0 to 7, while 6 would give the mask 5, which never yields 2 or 3.
constexpr int kQuitMessages = 8;
constexpr int kQuitLines = 4;
// The class at cursor 0 sends impulse 33 and the one at cursor 7 sends impulse 40, so the order of
// kClassPictures decides which picture stands for which impulse.
constexpr int kFirstClassImpulse = 33;
// Counts the terminator, so the "%79s" width in M_ScanSaveSlots has to stay one below it.
constexpr int kSaveCommentSize = 80;
constexpr const char* kUnusedSlot = "--- UNUSED SLOT ---";

// The values are cursor positions. The entries themselves are part of a picture, so the order here
// has to follow the order drawn in it.
enum MainEntry : int { kMainSinglePlayer, kMainMultiplayer, kMainOptions, kMainHelp, kMainQuit };
enum SinglePlayerEntry : int { kSpNewGame, kSpLoad, kSpSave };

// Lines are padded to 24 characters, the inner width of the box that M_DrawQuitPage puts around
// them.
const char* const kQuitMessage[kQuitMessages][kQuitLines] = {
    {"  I pity the fool who   ", "   tries to quit this   ", "         game.          ",
     "                        "},
    {"                        ", "    There is no lame    ", "     excuses allowed    ",
     "                        "},
    {"                        ", "    Don't quit......    ", "    I don't suck.       ",
     "                        "},
    {"                        ", "      If you leave,     ", "   you'll be branded a  ",
     "       QUITTER!         "},
    {"                        ", "      if (y)            ",
     "     self.netname =     ", "       'loser'          "},
    {"                        ", "       Not enough!      ", "   Go kill some more!   ",
     "                        "},
    {"                        ", " I am not through with  ", "        you yet.        ",
     "                        "},
    {"      Poll results:     ", "      0% say yes        ", "      100% say no       ",
     "                        "},
};

const char* const kClassPictures[kClassCount] = {
    "gfx/mech/mech3.lmp", "gfx/mech/spider3.lmp", "gfx/mech/fallen3.lmp", "gfx/mech/harv3.lmp",
    "gfx/mech/zepe3.lmp", "gfx/mech/herc3.lmp",   "gfx/mech/mamu3.lmp",   "gfx/mech/heav3.lmp",
};

// The quit page's memory of where it was opened from.
struct quit_state_t {
    int return_page = kMenuNone;
    // False when the quit page was opened from outside the menu; answering no then closes the menu
    // instead of going back to return_page.
    bool from_menu = false;
    int message = 0;
};
quit_state_t quit;

int& Cursor(int page) {
    return menu.cursor[page];
}

// Saving needs a local single-player game that is not between levels.
bool CanSave() {
    return sv.active && !cl.intermission && svs.maxclients == 1;
}

// Both slot pages use the cursor of kMenuLoad, so a slot picked on one page is still selected on
// the other.
void DrawSlots(const char* title) {
    M_DrawPicCentred(4, title);
    for (int i = 0; i < kMenuSaveSlots; ++i) M_DrawAltText(16, 32 + 8 * i, menu_save_slots[i].description);
    M_DrawGlyphAt(8, 32 + 8 * Cursor(kMenuLoad), M_CursorChar(host_realclock));
}

// Up and Left back, Down and Right forward over the slots with wrap; true when it moved.
bool MoveSlotCursor(int key) {
    int& cursor = Cursor(kMenuLoad);
    if (key == Key::UpArrow || key == Key::LeftArrow) {
        S_LocalSound("misc/menu1.wav");
        // The cursor wraps at both ends: Up on slot 0 goes to the last slot, and Down on the last
        // slot goes to slot 0.
        cursor = cursor - 1 < 0 ? kMenuSaveSlots - 1 : cursor - 1;
        return true;
    }
    if (key == Key::DownArrow || key == Key::RightArrow) {
        S_LocalSound("misc/menu1.wav");
        cursor = cursor + 1 >= kMenuSaveSlots ? 0 : cursor + 1;
        return true;
    }
    return false;
}

}  // namespace

// Resets each slot before looking for its file, so a save deleted since the last scan does not
// keep its old description or stay loadable.
void M_ScanSaveSlots() {
    for (int i = 0; i < kMenuSaveSlots; ++i) {
        menu_save_slot_t& slot = menu_save_slots[i];
        Com_StrCopyTo(slot.description, kUnusedSlot);
        slot.loadable = false;
        char path[1024];
        // The name has to agree with the "s%i" that M_LoadKey and M_SaveKey put in their commands:
        // slot 3 is s3.sav here and "load s3" there.
        std::snprintf(path, sizeof(path), "%s/s%i.sav", com_gamedir, i);
        const FileHandle file = Sys_OpenStream(path, "r");
        if (!file) continue;
        int version = 0;
        char comment[kSaveCommentSize] = {};
        // A file too short to hold its header stays listed as unused rather than as a game.
        if (std::fscanf(file.get(), "%i\n", &version) == 1 &&
            std::fscanf(file.get(), "%79s\n", comment) == 1) {
            Com_StrCopyTo(slot.description, comment);
            // "%s" stops at white space, so the comment has underscores where spaces belong; they
            // are turned back for display.
            for (char* c = slot.description; *c; ++c)
                if (*c == '_') *c = ' ';
            slot.loadable = true;
        }
    }
}

// --- Main page ---

void M_OpenMainPage() {
    // The demo number is saved only on the way in from outside the menu. With next at 2, the first
    // call saves 2 and sets -1; coming back from the help page must not run this again, or the -1
    // would replace the saved 2.
    if (key_dest != KeyDest::Menu) {
        menu.saved_demo_num = host_demoloop.next;
        host_demoloop.next = -1;
    }
    M_EnterPage(kMenuMain);
}

void M_DrawMainPage() {
    M_DrawPlaque("gfx/ttl_main.lmp");
    M_DrawPicAt(72, 32, Draw_CachePic("gfx/mainmenu.lmp"));
    int mouse_x = 0, mouse_y = 0;
    Win_CursorPosition(&mouse_x, &mouse_y);
    Draw_PicAt(mouse_x, mouse_y, Draw_CachePic("gfx/menudot1.lmp"));
    M_DrawSpinningDot(Cursor(kMenuMain));
}

void M_MainKey(int key) {
    int& cursor = Cursor(kMenuMain);
    if (key == Key::Escape) {
        M_Close();
        host_demoloop.next = menu.saved_demo_num;
        // A number of -1 means that no demo is waiting. Otherwise the demo loop resumes, unless a
        // demo is already playing or the client is connected.
        if (host_demoloop.next != -1 && !cl_link.demoplayback && cl_link.state != ca_connected)
            CL_PlayNextDemo();
        return;
    }
    if (M_StepCursor(key, cursor, kMainEntries)) return;
    if (key != Key::Enter) return;
    menu.enter_sound = true;
    switch (cursor) {
        case kMainSinglePlayer:
            M_OpenSinglePlayerPage();
            break;
        case kMainMultiplayer:
            M_OpenMultiplayerPage();
            break;
        case kMainOptions:
            M_OpenOptionsPage();
            break;
        case kMainHelp:
            M_OpenHelpPage();
            break;
        case kMainQuit:
            M_OpenQuitPage();
            break;
        default:
            break;
    }
}

// --- Single-player page ---

void M_OpenSinglePlayerPage() {
    M_EnterPage(kMenuSinglePlayer);
}

void M_DrawSinglePlayerPage() {
    M_DrawPlaque("gfx/ttl_sgl.lmp");
    M_DrawPicAt(72, 32, Draw_CachePic("gfx/sp_menu.lmp"));
    M_DrawSpinningDot(Cursor(kMenuSinglePlayer));
}

void M_SinglePlayerKey(int key) {
    int& cursor = Cursor(kMenuSinglePlayer);
    if (key == Key::Escape) {
        M_OpenMainPage();
        return;
    }
    if (M_StepCursor(key, cursor, kSinglePlayerEntries)) return;
    if (key != Key::Enter) return;
    menu.enter_sound = true;
    switch (cursor) {
        case kSpNewGame:
            // Asked before M_Close, so that answering no leaves the player on this page with the
            // running game untouched.
            if (sv.active && !SCR_AskYesNo("Are you sure you want to\nstart a new game?\n")) return;
            M_Close();
            if (sv.active) Cbuf_AddText("disconnect\n");
            Cbuf_AddText("maxplayers 1\n");
            Cbuf_AddText("map start\n");
            break;
        case kSpLoad:
            M_OpenLoadPage();
            break;
        case kSpSave:
            M_OpenSavePage();
            break;
        default:
            break;
    }
}

// --- Load and save pages ---

void M_OpenLoadPage() {
    M_EnterPage(kMenuLoad);
    M_ScanSaveSlots();
}

void M_OpenSavePage() {
    // When saving is not possible the request is ignored and the current page stays open.
    if (!CanSave()) return;
    M_EnterPage(kMenuSave);
    M_ScanSaveSlots();
}

void M_DrawLoadPage() {
    DrawSlots("gfx/p_load.lmp");
}

void M_DrawSavePage() {
    DrawSlots("gfx/p_save.lmp");
}

void M_LoadKey(int key) {
    if (key == Key::Escape) {
        M_OpenSinglePlayerPage();
        return;
    }
    if (MoveSlotCursor(key) || key != Key::Enter) return;
    S_LocalSound("misc/menu2.wav");
    const int slot = Cursor(kMenuLoad);
    // An unused slot makes the sound but does nothing else. M_SaveKey has no such test, since an
    // empty slot is a proper place to save.
    if (!menu_save_slots[slot].loadable) return;
    M_Close();
    SCR_ShowLoadingPlaque();
    char text[32];
    std::snprintf(text, sizeof(text), "load s%i\n", slot);
    Cbuf_AddText(text);
}

void M_SaveKey(int key) {
    if (key == Key::Escape) {
        M_OpenSinglePlayerPage();
        return;
    }
    if (MoveSlotCursor(key) || key != Key::Enter) return;
    M_Close();
    char text[32];
    std::snprintf(text, sizeof(text), "save s%i\n", Cursor(kMenuLoad));
    Cbuf_AddText(text);
}

// --- Help page ---

void M_OpenHelpPage() {
    M_EnterPage(kMenuHelp);
    Cursor(kMenuHelp) = 0;
}

void M_DrawHelpPage() {
    char path[32];
    std::snprintf(path, sizeof(path), "gfx/help%i.lmp", Cursor(kMenuHelp));
    M_DrawPicAt(0, 0, Draw_CachePic(path));
}

void M_HelpKey(int key) {
    int& page = Cursor(kMenuHelp);
    switch (key) {
        case Key::Escape:
            M_OpenMainPage();
            break;
        case Key::UpArrow:
        case Key::RightArrow:
            menu.enter_sound = true;
            // Up and Right turn forward here, the reverse of the slot lists for Up and Down. Page
            // 5 is followed by page 0, matching the pictures help0 to help5.
            page = page + 1 >= kHelpPages ? 0 : page + 1;
            break;
        case Key::DownArrow:
        case Key::LeftArrow:
            menu.enter_sound = true;
            page = page - 1 < 0 ? kHelpPages - 1 : page - 1;
            break;
        default:
            break;
    }
}

// --- Quit page ---

void M_OpenQuitPage() {
    // Opening the page a second time would record the quit page as its own return page and lose
    // the real one.
    if (menu.page == kMenuQuit && key_dest == KeyDest::Menu) return;
    quit.from_menu = key_dest == KeyDest::Menu;
    // Both fields have to be read before M_EnterPage, which makes the quit page the current one.
    quit.return_page = menu.page;
    M_EnterPage(kMenuQuit);
    quit.message = std::rand() & (kQuitMessages - 1);
}

void M_DrawQuitPage() {
    if (quit.from_menu && quit.return_page != kMenuNone && quit.return_page != kMenuQuit) {
        // The page it was opened from shows under the box, without a second backdrop.
        menu.page = quit.return_page;
        menu.skip_backdrop = true;
        M_DrawActivePage();
        // The swap lasts for the nested draw only. Left in place, menu.page would name the page
        // underneath while the quit box is on screen.
        menu.page = kMenuQuit;
    }
    M_DrawFrameBox(56, 76, 24, kQuitLines);
    for (int i = 0; i < kQuitLines; ++i) M_DrawText(64, 84 + 8 * i, kQuitMessage[quit.message][i]);
}

void M_QuitKey(int key) {
    switch (key) {
        case Key::Escape:
        case 'n':
        case 'N':
            if (quit.from_menu) {
                // Goes back by setting the state directly rather than through the page's open
                // function, so opening steps such as resetting the help page to 0 are not
                // repeated.
                key_dest = KeyDest::Menu;
                menu.page = quit.return_page;
                menu.enter_sound = true;
            } else {
                M_Close();
            }
            break;
        case 'y':
        case 'Y':
            key_dest = KeyDest::Console;
            Host_QuitCmd();
            break;
        default:
            break;
    }
}

// --- Class-select page ---

void M_OpenClassSelectPage() {
    M_EnterPage(kMenuClassSelect);
}

void M_DrawClassSelectPage() {
    M_DrawAltText(16, 22, ".:: Select your Class ::.");
    // The cursor indexes the table without a range check; it relies on M_StepCursor being given
    // kClassCount in M_ClassSelectKey.
    M_DrawPicCentred(60, kClassPictures[Cursor(kMenuClassSelect)]);
}

void M_ClassSelectKey(int key) {
    int& choice = Cursor(kMenuClassSelect);
    if (key == Key::Escape) {
        M_Close();
        return;
    }
    if (M_StepCursor(key, choice, kClassCount)) return;
    if (key == Key::LeftArrow || key == Key::RightArrow) {
        S_LocalSound("misc/menu3.wav");  // nothing to change here, but it answers like a setting
        return;
    }
    if (key != Key::Enter) return;
    menu.enter_sound = true;
    M_Close();
    char text[32];
    std::snprintf(text, sizeof(text), "impulse %i\n", kFirstClassImpulse + choice);
    Cbuf_AddText(text);
}
