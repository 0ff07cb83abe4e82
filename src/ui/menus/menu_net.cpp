// The network pages of the menus: multiplayer, setup, network type, the serial and modem pages
// (unreachable here), LAN settings, the server search and the server list.
#include "ui/menus/menu_net.h"

#include "client/client.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "core/token.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "sound/sound.h"
#include "ui/draw.h"
#include "ui/menus/menu.h"
#include "ui/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Draws and runs the network menu pages: choosing to join or start a game, editing the player,
// picking a transport, setting port and address, searching for servers and joining one. Key
// handlers move a page's cursor, edit the state held in netmenu and open the next page; the draw
// functions read that state back. Later pages also read the cursors of earlier ones, so the
// multiplayer and network-type cursors must stay where the player left them. Most settings take
// effect through text queued on the command buffer, while the search advances from its own page's
// draw. A failed connect returns through M_NetConnectFailed.
netmenu_state_t netmenu;

namespace {

constexpr int kMultiplayerEntries = 3;
constexpr int kSetupEntries = 5;
constexpr int kLanRows = 3;
// Five typed digits can reach 99999, so the length limit of the port text is not enough and
// M_LanKey also checks the value against this.
constexpr int kMaxPort = 65535;
// A command line built from typed text: the text is at most a few dozen characters.
constexpr int kCommandSize = 128;

// Rows of the setup page and of the game-options page (screen y of each cursor position).
constexpr int kSetupRowY[kSetupEntries] = {40, 56, 80, 104, 140};
// Indexed by LanRow. The middle row, y 92, is "OK" for a new game and "Search for local games..."
// when joining.
constexpr int kLanRowY[kLanRows] = {72, 92, 124};

// These values are cursor positions and also index kSetupRowY, so a new row needs its place in
// both, in the same order.
enum SetupEntry : int { kSetupHost = 0, kSetupName = 1, kSetupTop = 2, kSetupBottom = 3, kSetupAccept = 4 };
constexpr const char* kNetHelp[kNetTypeEntries][4] = {
    {"                        ", " Two computers connected", "   through two modems.  ",
     "                        "},
    {"                        ", " Two computers connected", " by a null-modem cable. ",
     "                        "},
    {" Novell network LANs    ", " or Windows 95 DOS-box. ", "                        ",
     "(LAN=Local Area Network)"},
    {" Commonly used to play  ", " over the Internet, but ", " also used on a Local   ",
     " Area Network.          "},
};

// ---- Small helpers ----

double Now() {
    return host_realclock;
}

picinfo_t* Pic(const char* path) {
    return Draw_CachePic(path);
}

// Glyphs are 8 wide: a 5-character text drawn at x 168 gets its cursor at 168 + 40 = 208.
void DrawTextCursorAfter(int x, int y, const char* text) {
    M_DrawGlyphAt(x + 8 * static_cast<int>(std::strlen(text)), y, M_TextCursorChar(Now()));
}

// Appends a typed character to a text of at most `limit` characters. Double quotes are refused:
// the texts are later queued inside quotes, where one would end the value early.
template <std::size_t N>
void AppendTyped(char (&text)[N], int key, int limit) {
    if (key < 32 || key > 127 || key == '"') return;
    const std::size_t length = std::strlen(text);
    // Two bounds apply: the caller's limit counts characters, and the array must still have room
    // for the terminator. With a limit of 15 in a 16-byte array, the 15th character is stored and
    // the 16th key is ignored.
    if (length >= static_cast<std::size_t>(limit) || length + 1 >= N) return;
    text[length] = static_cast<char>(key);
    text[length + 1] = '\0';
}

template <std::size_t N>
void RemoveLast(char (&text)[N]) {
    const std::size_t length = std::strlen(text);
    if (length > 0) text[length - 1] = '\0';
}

// Queues `command "<text>"` with any double quote of the text left out, so that text from
// outside (a server's name, an old variable) stays one quoted value.
void QueueQuoted(const char* command, const char* text) {
    std::string line = command;
    line += " \"";
    // Line breaks are dropped along with quotes because a newline ends a console command, and the
    // rest of the text would then run as a command of its own.
    for (const char* c = text; *c; ++c)
        if (*c != '"' && *c != '\n' && *c != '\r') line += *c;
    line += "\"\n";
    Cbuf_AddText(line.c_str());
}

bool SerialAvailable() {
    return false;  // no serial or modem driver on this system
}

bool AnyTransport() {
    // SerialAvailable is constantly false here, so the answer rests on the IPX and TCP/IP flags.
    return SerialAvailable() || net.ipx_available || net.tcpip_available;
}

bool NetEntryAvailable(int entry) {
    switch (entry) {
        case kNetModem:
        case kNetSerial:
            return SerialAvailable();
        case kNetIpx:
            return net.ipx_available;
        case kNetTcpip:
            return net.tcpip_available;
        default:
            return false;
    }
}

// The choice between joining and starting a game is not stored separately; it is the row on which
// the multiplayer page's cursor was left. Moving that cursor while a later page is open would
// change what the later page does.
bool JoiningGame() {
    return menu.cursor[kMenuMultiplayer] == kMultiJoin;
}

bool NewGame() {
    return menu.cursor[kMenuMultiplayer] == kMultiNewGame;
}

bool UsingTcpip() {
    return menu.cursor[kMenuNetType] == kNetTcpip;
}

// The LAN page as the network-type page opens it.
void OpenLanFromNetType() {
    // Also the way back from an empty search and from the server list, so everything set here must
    // suit a return as well as a first visit.
    M_EnterPage(kMenuLan);
    // The row is chosen on the first visit and kept afterwards: joining over TCP/IP starts on the
    // address (row 2), other cases on search or OK (row 1).
    if (netmenu.lan_cursor == kLanUnplaced)
        netmenu.lan_cursor = JoiningGame() && UsingTcpip() ? kLanJoinAddress : kLanSearchOrOk;
    // A row remembered from joining may be the address row, which a new game does not have.
    if (NewGame() && netmenu.lan_cursor == kLanJoinAddress) netmenu.lan_cursor = kLanSearchOrOk;
    // The port is reloaded from the one in use, so an edit that was not confirmed with Enter is
    // lost when the page is opened again.
    netmenu.lan_port = static_cast<unsigned>(net.hostport);
    std::snprintf(netmenu.lan_port_text, sizeof netmenu.lan_port_text, "%u", netmenu.lan_port);
    // Clears the message of an earlier failure, which the LAN page would otherwise go on drawing.
    dgram_return_reason[0] = '\0';
    netmenu.return_on_error = false;
}

// Closes the menu and connects, coming back to `page` when the connect fails.
void ConnectFrom(int page, const char* address) {
    // The return page is recorded before the connect is queued, so it is in place whenever the
    // command runs and fails.
    netmenu.return_page = page;
    netmenu.return_on_error = true;
    M_Close();
    QueueQuoted("connect", address);
}

// Byte-wise order of two listing names (each at most its field long).
bool ListingBefore(const server_listing& a, const server_listing& b) {
    // The comparison stops at the field's size, so a name that fills the field needs no
    // terminator. Equal names give false both ways, as the sort requires of its ordering.
    return std::strncmp(a.name, b.name, sizeof a.name) < 0;
}

}  // namespace

// ---- Multiplayer page ----

void M_OpenMultiplayerPage() {
    M_EnterPage(kMenuMultiplayer);
}

void M_DrawMultiplayerPage() {
    M_DrawPlaque(kNetMenuTitle);
    M_DrawPicAt(72, 32, Pic("gfx/mp_menu.lmp"));
    M_DrawSpinningDot(menu.cursor[kMenuMultiplayer]);
    if (!AnyTransport()) M_DrawText(52, 148, "No Communications Available");
}

void M_MultiplayerKey(int key) {
    // A reference into the shared cursor table, so the row chosen here is still there when the LAN
    // pages ask for it.
    int& cursor = menu.cursor[kMenuMultiplayer];
    switch (key) {
        case Key::Escape:
            M_OpenMainPage();
            break;
        case Key::DownArrow:
        case Key::UpArrow:
            M_StepCursor(key, cursor, kMultiplayerEntries);
            break;
        case Key::Enter:
            menu.enter_sound = true;
            // Setup needs no network and opens regardless. Join and new game both lead to the
            // network-type page, and without a transport Enter leaves the player on this page.
            if (cursor == kMultiSetup)
                M_OpenSetupPage();
            else if (AnyTransport())
                M_OpenNetTypePage();
            break;
        default:
            break;
    }
}

// ---- Setup page ----

void M_OpenSetupPage() {
    // Opening the page copies the current settings into netmenu, so edits work on copies and
    // leaving with Escape discards them.
    M_EnterPage(kMenuSetup);
    menu.cursor[kMenuSetup] = kSetupAccept;
    Com_StrCopyTo(netmenu.setup_name, cl_name.string);
    Com_StrCopyTo(netmenu.setup_hostname, hostname.string);
    const int colour = static_cast<int>(cl_color.value);
    // One number holds both colours, shirt in the high bits and pants in the low four: 77 gives 77
    // >> 4 = 4 and 77 & 15 = 13. The old values are kept so that accepting can tell whether either
    // colour changed.
    netmenu.setup_top = netmenu.setup_old_top = colour >> 4;
    netmenu.setup_bottom = netmenu.setup_old_bottom = colour & 15;
}

void M_DrawSetupPage() {
    M_DrawPlaque(kNetMenuTitle);
    M_DrawAltText(64, 40, "Hostname");
    M_DrawFrameBox(160, 32, 16, 1);
    M_DrawAltText(168, 40, netmenu.setup_hostname);
    M_DrawAltText(64, 56, "Your name");
    M_DrawFrameBox(160, 48, 16, 1);
    M_DrawAltText(168, 56, netmenu.setup_name);
    M_DrawAltText(64, 80, "Shirt color");
    M_DrawAltText(64, 104, "Pants color");
    M_DrawFrameBox(64, 132, 14, 1);
    M_DrawAltText(72, 140, "Accept Changes");
    M_DrawPicAt(160, 64, Pic("gfx/bigbox.lmp"));
    // The preview uses the edited colours, not the accepted ones, so each step shows at once.
    // Colour 4 is passed as 64.
    M_BuildPlayerTranslation(netmenu.setup_top * 16, netmenu.setup_bottom * 16);
    M_DrawPlayerPic(172, 72, Pic("gfx/menuplyr.lmp"));

    // The clamp keeps the index inside kSetupRowY whatever the stored cursor holds.
    const int cursor = std::clamp(menu.cursor[kMenuSetup], 0, kSetupEntries - 1);
    M_DrawCursorAt(56, kSetupRowY[cursor]);
    if (cursor == kSetupHost) DrawTextCursorAfter(168, 40, netmenu.setup_hostname);
    if (cursor == kSetupName) DrawTextCursorAfter(168, 56, netmenu.setup_name);
}

void M_SetupKey(int key) {
    int& cursor = menu.cursor[kMenuSetup];
    // Acts on the colour rows and is silent elsewhere, so Left and Right do nothing on the text
    // rows.
    auto colour_step = [&](int d) {
        if (cursor == kSetupTop || cursor == kSetupBottom) S_LocalSound("misc/menu3.wav");
        if (cursor == kSetupTop) netmenu.setup_top += d;
        if (cursor == kSetupBottom) netmenu.setup_bottom += d;
    };
    switch (key) {
        case Key::Escape:
            M_OpenMultiplayerPage();
            break;
        case Key::UpArrow:
        case Key::DownArrow:
            M_StepCursor(key, cursor, kSetupEntries);
            break;
        case Key::LeftArrow:
            colour_step(-1);
            break;
        case Key::RightArrow:
            colour_step(+1);
            break;
        case Key::Enter:
            if (cursor == kSetupTop || cursor == kSetupBottom) {
                colour_step(+1);
            } else if (cursor == kSetupAccept) {
                // Unchanged values are not sent again. The name goes through the command buffer
                // and so changes when that text is run, while the host name is set directly.
                if (std::strcmp(cl_name.string, netmenu.setup_name) != 0)
                    QueueQuoted("name", netmenu.setup_name);
                if (std::strcmp(hostname.string, netmenu.setup_hostname) != 0)
                    Cvar_Set("hostname", netmenu.setup_hostname);
                // Both colours are sent when either differs, because the command takes the pair.
                if (netmenu.setup_top != netmenu.setup_old_top ||
                    netmenu.setup_bottom != netmenu.setup_old_bottom) {
                    char line[kCommandSize];
                    std::snprintf(line, sizeof line, "color %i %i\n", netmenu.setup_top,
                                  netmenu.setup_bottom);
                    Cbuf_AddText(line);
                }
                menu.enter_sound = true;
                M_OpenMultiplayerPage();
            }
            break;
        case Key::Backspace:
            if (cursor == kSetupHost) RemoveLast(netmenu.setup_hostname);
            if (cursor == kSetupName) RemoveLast(netmenu.setup_name);
            break;
        default:
            // Keys without a case of their own count as typing, and AppendTyped discards those
            // that are not accepted characters.
            if (cursor == kSetupHost) AppendTyped(netmenu.setup_hostname, key, kSetupTextLength);
            if (cursor == kSetupName) AppendTyped(netmenu.setup_name, key, kSetupTextLength);
            break;
    }
    // Runs after each key and wraps the colours round: a step up from 13 gives 14 and becomes 0, a
    // step down from 0 gives -1 and becomes 13.
    if (netmenu.setup_top >= kPlayerColours) netmenu.setup_top = 0;
    if (netmenu.setup_top < 0) netmenu.setup_top = kPlayerColours - 1;
    if (netmenu.setup_bottom >= kPlayerColours) netmenu.setup_bottom = 0;
    if (netmenu.setup_bottom < 0) netmenu.setup_bottom = kPlayerColours - 1;
}

// ---- Network-type page ----

void M_OpenNetTypePage() {
    M_EnterPage(kMenuNetType);
    int& cursor = menu.cursor[kMenuNetType];
    if (cursor >= kNetTypeEntries) cursor = 0;
    // Stepping back first lets the Down step test the old entry before any other. From 0 it goes
    // to -1, then Down tries 0 and 1, finds modem and serial unavailable, and stops on 2 if IPX is
    // there. Going through the key handler also plays its move sound.
    --cursor;
    // The Down step lands on the first available entry from the old cursor on.
    M_NetTypeKey(Key::DownArrow);
}

void M_DrawNetTypePage() {
    M_DrawPlaque(kNetMenuTitle);
    if (SerialAvailable()) {
        M_DrawPicAt(72, 32, Pic("gfx/netmen1.lmp"));
        M_DrawPicAt(72, 51, Pic("gfx/netmen2.lmp"));
    }
    // An unavailable transport is still drawn, with its dimmed picture, so the entries keep their
    // places under the spinning dot.
    M_DrawPicAt(72, 70, Pic(net.ipx_available ? "gfx/netmen3.lmp" : "gfx/dim_ipx.lmp"));
    M_DrawPicAt(72, 89, Pic(net.tcpip_available ? "gfx/netmen4.lmp" : "gfx/dim_tcp.lmp"));

    // The cursor picks the help text, so it is clamped to the table's range first.
    const int cursor = std::clamp(menu.cursor[kMenuNetType], 0, kNetTypeEntries - 1);
    M_DrawFrameBox(56, 134, 24, 4);
    for (int i = 0; i < 4; ++i) M_DrawAltText(64, 142 + 8 * i, kNetHelp[cursor][i]);
    M_DrawSpinningDot(cursor);
}

void M_NetTypeKey(int key) {
    int& cursor = menu.cursor[kMenuNetType];
    // One sound per key, however many unavailable entries the step skips.
    if (key == Key::UpArrow || key == Key::DownArrow) S_LocalSound("misc/menu1.wav");
    // The key is handled again while the cursor rests on an unavailable entry, so Up and Down
    // skip those; with every entry unavailable one round of the entries ends it.
    for (int round = 0; round <= kNetTypeEntries; ++round) {
        switch (key) {
            case Key::Escape:
                M_OpenMultiplayerPage();
                break;
            case Key::DownArrow:
                cursor = M_WrapIndex(cursor + 1, kNetTypeEntries);
                break;
            case Key::UpArrow:
                cursor = M_WrapIndex(cursor - 1, kNetTypeEntries);
                break;
            case Key::Enter:
                menu.enter_sound = true;
                // The LAN page serves both transports and finds out which one was chosen from this
                // page's cursor.
                if (cursor == kNetIpx || cursor == kNetTcpip) OpenLanFromNetType();
                break;
            default:
                break;
        }
        // Ends the loop once Enter or Escape has opened another page, or the cursor has reached a
        // usable entry. The range test comes before NetEntryAvailable looks at the entry.
        if (menu.page != kMenuNetType || cursor < 0 || cursor >= kNetTypeEntries || NetEntryAvailable(cursor))
            return;
        // Repeating is for movement. Without this, Enter or Escape on an unavailable entry would
        // be handled several times for one press.
        if (key != Key::UpArrow && key != Key::DownArrow) return;
    }
}

// ---- Serial and modem pages ----
// No serial or modem driver exists here, so the network-type page never offers them; opened
// by hand they say so and lead back.

namespace {

// The page of a kind of connection that this system has no driver for.
void DrawUnavailablePage(const char* first_line) {
    // The second line is fixed, so the caller's first line must read on into "available on this
    // system."
    M_DrawPlaque(kNetMenuTitle);
    M_DrawFrameBox(32, 56, 30, 2);
    M_DrawAltText(40, 64, first_line);
    M_DrawAltText(40, 72, "available on this system.");
}

}  // namespace

void M_OpenSerialPage() {
    M_EnterPage(kMenuSerial);
}

void M_DrawSerialPage() {
    DrawUnavailablePage("Serial connections are not");
}

void M_SerialKey(int key) {
    if (key == Key::Escape || key == Key::Enter) M_OpenNetTypePage();
}

void M_DrawModemPage() {
    DrawUnavailablePage("Modem connections are not");
}

void M_ModemKey(int key) {
    // Goes back one page at a time: modem to serial, and from there to the network-type page.
    if (key == Key::Escape || key == Key::Enter) M_OpenSerialPage();
}

// ---- LAN page ----

void M_DrawLanPage() {
    M_DrawPicAt(16, 4, Pic(kMenuPlaque));
    const picinfo_t* title = Pic(kNetMenuTitle);
    // The page's contents line up with the left edge of the centred title. A missing title counts
    // as full width, which puts that edge at 0.
    const int width = title ? std::clamp(title->width, 0, kMenuWidth) : kMenuWidth;
    const int x0 = (kMenuWidth - width) / 2;
    M_DrawPicAt(x0, 4, title);

    // Whatever is not TCP/IP is shown as IPX, in the heading and in the address below it.
    const bool ipx = !UsingTcpip();
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s - %s", NewGame() ? "New Game" : "Join Game",
                  ipx ? "IPX" : "TCP/IP");
    M_DrawAltText(x0, 32, heading);
    M_DrawAltText(x0 + 8, 52, "Address:");
    M_DrawAltText(x0 + 80, 52, ipx ? net.ipx_address : net.tcpip_address);
    M_DrawAltText(x0 + 8, 72, "Port");
    M_DrawFrameBox(x0 + 72, 64, 6, 1);
    M_DrawAltText(x0 + 80, 72, netmenu.lan_port_text);
    if (NewGame()) {
        M_DrawFrameBox(x0 + 8, 84, 2, 1);
        M_DrawAltText(x0 + 16, 92, "OK");
    } else {
        M_DrawAltText(x0 + 8, 92, "Search for local games...");
        M_DrawAltText(x0 + 8, 108, "Join game at:");
        M_DrawFrameBox(x0 + 16, 116, 22, 1);
        M_DrawAltText(x0 + 24, 124, netmenu.join_address);
    }
    // The row is -1 until the page has been placed once, so it is clamped before it indexes
    // kLanRowY.
    const int cursor = std::clamp(netmenu.lan_cursor, 0, kLanRows - 1);
    M_DrawCursorAt(x0, kLanRowY[cursor]);
    if (cursor == kLanPort) DrawTextCursorAfter(x0 + 80, 72, netmenu.lan_port_text);
    if (cursor == kLanJoinAddress) DrawTextCursorAfter(x0 + 24, 124, netmenu.join_address);
    // Holds the reason of a failed connect. It can still be shown because M_NetConnectFailed
    // enters the page without OpenLanFromNetType, which would clear it.
    if (dgram_return_reason[0]) M_DrawText(x0 + 8, 148, dgram_return_reason);
}

void M_LanKey(int key) {
    int& cursor = netmenu.lan_cursor;
    switch (key) {
        case Key::Escape:
            M_OpenNetTypePage();
            break;
        case Key::UpArrow:
        case Key::DownArrow:
            M_StepCursor(key, cursor, kLanRows);
            break;
        case Key::Enter:
            // Enter has nothing to do on the port row; the port is taken over when a row that acts
            // is chosen.
            if (cursor == kLanPort) break;
            menu.enter_sound = true;
            Cbuf_AddText("stopdemo\n");
            // The typed port becomes the one in use here, before the next page opens or the
            // connect is queued.
            net.hostport = static_cast<int>(netmenu.lan_port);
            if (cursor == kLanSearchOrOk) {
                if (NewGame())
                    M_OpenGameOptionsPage();
                else
                    M_OpenSearchPage();
            } else if (cursor == kLanJoinAddress) {
                ConnectFrom(kMenuLan, netmenu.join_address);
            }
            break;
        case Key::Backspace:
            if (cursor == kLanPort) RemoveLast(netmenu.lan_port_text);
            if (cursor == kLanJoinAddress) RemoveLast(netmenu.join_address);
            break;
        default:
            if (cursor == kLanJoinAddress) {
                AppendTyped(netmenu.join_address, key, kJoinAddressLength);
            } else if (cursor == kLanPort && key >= '0' && key <= '9') {
                AppendTyped(netmenu.lan_port_text, key, kPortTextLength);
            }
            break;
    }
    // A new game has no join address: Down from OK goes round to the port, Up from the port to OK.
    if (NewGame() && cursor == kLanJoinAddress) cursor = key == Key::UpArrow ? kLanSearchOrOk : kLanPort;
    // After each key the text is read back and rewritten from the last accepted port. With 7000
    // entered, another 0 makes 70000, which is over 65535, so the port stays 7000 and the text
    // returns to "7000". A leading zero goes the same way: "05" becomes "5".
    const int port = Com_ParseInt(netmenu.lan_port_text);
    if (port >= 0 && port <= kMaxPort) netmenu.lan_port = static_cast<unsigned>(port);
    std::snprintf(netmenu.lan_port_text, sizeof netmenu.lan_port_text, "%u", netmenu.lan_port);
}

// ---- Server search ----

void M_OpenSearchPage() {
    M_EnterPage(kMenuSearch);
    menu.enter_sound = false;
    // The search flags and the completion mark are set before the search starts, so nothing from
    // an earlier search is taken for this one.
    net.slist_silent = true;
    net.slist_local = false;
    netmenu.search_complete = false;
    NET_ServerListCmd();
}

void M_SearchStep() {
    // While the search runs, each call lets the network polls do their work and leaves the rest
    // for a later frame.
    if (net.slist_in_progress) {
        NET_RunPolls();
        return;
    }
    // Notes the time on the first call that finds the search over; later calls keep it, so the
    // wait below is measured from one moment.
    if (!netmenu.search_complete) {
        netmenu.search_complete = true;
        netmenu.search_complete_time = Now();
    }
    // Any server found opens the list at once; the wait is for an empty result.
    if (net.listing_count > 0) {
        M_OpenServerListPage();
        return;
    }
    // Leaves the empty result on screen for 3 seconds: a search that ends at 10.0 goes back to the
    // LAN page at 13.0.
    if (Now() - netmenu.search_complete_time >= kSearchResultSeconds) OpenLanFromNetType();
}

void M_DrawSearchPage() {
    M_DrawPicCentred(4, kNetMenuTitle);
    M_DrawFrameBox(108, 32, 12, 1);
    M_DrawAltText(116, 40, "Searching...");
    // Drawing the page drives the search, so it advances once for each frame drawn.
    M_SearchStep();
    // The step may just have opened another page, so the page is checked before the message is
    // drawn over it.
    if (menu.page == kMenuSearch && !net.slist_in_progress && net.listing_count == 0)
        M_DrawText(72, 64, "No Korva servers found");
}

// Keys are ignored, Escape included; the page is left when M_SearchStep moves on.
void M_SearchKey(int) {}

// ---- Server list ----

void M_OpenServerListPage() {
    M_EnterPage(kMenuServerList);
    menu.cursor[kMenuServerList] = 0;
    // Marks the listing as unsorted, so the first draw puts the new results in order.
    netmenu.list_sorted = false;
    dgram_return_reason[0] = '\0';
}

void M_SortServerList() {
    // Sorting once keeps the rows still between frames, which matters because the cursor is an
    // index into this array.
    if (netmenu.list_sorted) return;
    const int count = std::clamp(net.listing_count, 0, kMaxServerListings);
    // Servers with the same name keep the order in which they stood in the listing.
    std::stable_sort(net.listings, net.listings + count, ListingBefore);
    netmenu.list_sorted = true;
}

void M_DrawServerListPage() {
    M_SortServerList();
    M_DrawPicCentred(4, kNetMenuTitle);
    const int count = std::clamp(net.listing_count, 0, kMaxServerListings);
    char line[64];
    for (int i = 0; i < count; ++i) {
        const server_listing& s = net.listings[i];
        // Both texts are padded and cut to 15 characters, so the columns line up. A server with a
        // maximum of 0 users is listed without the user count.
        if (s.max_users)
            std::snprintf(line, sizeof line, "%-15.15s %-15.15s %2u/%2u", s.name, s.map,
                          static_cast<unsigned>(s.users), static_cast<unsigned>(s.max_users));
        else
            std::snprintf(line, sizeof line, "%-15.15s %-15.15s", s.name, s.map);
        M_DrawAltText(16, 32 + 8 * i, line);
    }
    // Skipped for an empty list, where the clamp's upper bound of -1 would lie below its lower
    // bound.
    if (count > 0) M_DrawCursorAt(0, 32 + 8 * std::clamp(menu.cursor[kMenuServerList], 0, count - 1));
    if (dgram_return_reason[0]) M_DrawText(16, 148, dgram_return_reason);
}

void M_ServerListKey(int key) {
    int& cursor = menu.cursor[kMenuServerList];
    const int count = std::clamp(net.listing_count, 0, kMaxServerListings);
    switch (key) {
        case Key::Escape:
            OpenLanFromNetType();
            break;
        case Key::Space:
            M_OpenSearchPage();
            break;
        case Key::UpArrow:
        case Key::LeftArrow:
            S_LocalSound("misc/menu1.wav");
            cursor = M_WrapIndex(cursor - 1, count);
            break;
        case Key::DownArrow:
        case Key::RightArrow:
            S_LocalSound("misc/menu1.wav");
            cursor = M_WrapIndex(cursor + 1, count);
            break;
        case Key::Enter:
            S_LocalSound("misc/menu2.wav");
            // An emptied list has nothing to join.
            if (cursor < 0 || cursor >= count) break;
            // Asks for a fresh sort at the next draw, should a failed connect bring the player
            // back to this list.
            netmenu.list_sorted = false;
            // Connects with the listing's connect name, not the name shown in the row.
            ConnectFrom(kMenuServerList, net.listings[cursor].connect_name);
            break;
        default:
            break;
    }
}

// ---- Connect failures, tables, extra maps ----

void M_NetConnectFailed() {
    // Does nothing unless ConnectFrom armed the return, so a failed connect started elsewhere does
    // not open a menu page.
    if (!netmenu.return_on_error || netmenu.return_page == kMenuNone) return;
    // Disarmed before the page opens, so one connect brings the menu back once.
    netmenu.return_on_error = false;
    // Enters the page directly instead of through its open function, which would reset the server
    // list's cursor and clear the failure reason the page is about to show.
    M_EnterPage(netmenu.return_page);
}

int M_NetMenuMaxPlayers() {
    return netmenu.max_players;
}
