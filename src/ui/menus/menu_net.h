// The network pages of the menus: multiplayer, player setup, network type, LAN settings, game
// options (starting a listen server, with its episode and level tables), the server search
// and the list of servers found. Their
// open/draw/key entries are declared in menu.h; this header holds their page-local state and
// what the host wires to the network, the server and the host commands. Main thread only.
#pragma once

inline constexpr int kSetupTextLength = 15;    // host name and player name, characters
inline constexpr int kPortTextLength = 5;      // digits of the LAN page's port
inline constexpr int kJoinAddressLength = 21;  // characters of the join address
inline constexpr int kNetTypeEntries = 4;      // modem, serial, IPX, TCP/IP
inline constexpr int kMaxExtraMaps = 255;
inline constexpr int kExtraMapNameSize = 32;  // 31 characters and the terminator
inline constexpr int kPlayerColours = 14;     // shirt and pants colours 0..13
inline constexpr double kPlayersWarningSeconds = 5.0;
inline constexpr double kSearchResultSeconds = 3.0;
inline constexpr const char* kNetMenuTitle = "gfx/p_multi.lmp";  // every network page's title

// The network-type page's entries.
enum NetTypeEntry : int { kNetModem = 0, kNetSerial = 1, kNetIpx = 2, kNetTcpip = 3 };
// The multiplayer page's entries (the LAN pages read it: join or new game).
enum MultiplayerEntry : int { kMultiJoin = 0, kMultiNewGame = 1, kMultiSetup = 2 };
// The LAN page's rows.
enum LanRow : int { kLanUnplaced = -1, kLanPort = 0, kLanSearchOrOk = 1, kLanJoinAddress = 2 };

struct netmenu_state_t {
    // Setup page: the edited texts and colours, and the colours when the page opened.
    char setup_hostname[kSetupTextLength + 1] = {};
    char setup_name[kSetupTextLength + 1] = {};
    int setup_top = 0, setup_bottom = 0;
    int setup_old_top = 0, setup_old_bottom = 0;
    // LAN page: its row (kLanUnplaced until first opened), the port and its text, the address.
    int lan_cursor = kLanUnplaced;
    unsigned lan_port = 0;
    char lan_port_text[kPortTextLength + 1] = {};
    char join_address[kJoinAddressLength + 1] = {};
    // Game-options page: players, episode and level, and the too-many-players warning.
    int max_players = 0;
    int episode = 0;
    int level = 0;
    bool players_warning = false;
    double players_warning_time = 0;
    // Server search and list.
    bool search_complete = false;
    double search_complete_time = 0;
    bool list_sorted = false;
    // Where a connect that fails sends the keys back (the reason is dgram_return_reason).
    int return_page = 0;
    bool return_on_error = false;
};
extern netmenu_state_t netmenu;

// A connect started from these pages failed: the menu comes back on the page it left from.
void M_NetConnectFailed();
// The max-players value of the game-options page (0 until the page first opens).
int M_NetMenuMaxPlayers();

// The game-options page's tables: the episodes of the running game (base or add-on pack) and
// their levels. The base game's last episode is the extra maps found on disk.
int M_EpisodeCount();
const char* M_EpisodeTitle(int episode);
int M_EpisodeLevelCount(int episode);
// The level's map file name (without "maps/" and ".bsp") and title; "" when out of range.
const char* M_LevelMapName(int episode, int level);
const char* M_LevelTitle(int episode, int level);

// The extra maps: the names (without extension) of "maps/*.bsp" in the base game folder and
// then in the game folder (unless that is the base folder), each once, at most 255, each at
// most 31 characters. M_ScanExtraMaps reads the folders again; the game-options page does so
// whenever it opens (the "maps" command's hook scans before it counts).
void M_ScanExtraMaps();
int M_ExtraMapCount();
const char* M_ExtraMapName(int index);  // "" when out of range

// One frame of the search page without its drawing: polls while the search runs, then opens
// the server list or, 3 s after a search that found nothing, the LAN page. The draw calls it.
void M_SearchStep();
// Sorts the found servers by name once per listing (the server list's draw calls it).
void M_SortServerList();
