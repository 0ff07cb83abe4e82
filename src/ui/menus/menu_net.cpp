// The network pages of the menus: multiplayer, setup, network type, the serial and modem pages
// (unreachable here), LAN settings, game options, the server search and the server list.
#include "ui/menus/menu_net.h"

#include "client/keys.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "core/token.h"
#include "host/host.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "os/files.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/draw.h"
#include "ui/menus/menu.h"
#include "ui/screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

netmenu_state_t netmenu;

namespace {

constexpr const char* kPlaque = "gfx/kplaque.lmp";
constexpr const char* kMultiTitle = "gfx/p_multi.lmp";
constexpr int kMultiplayerEntries = 3;
constexpr int kSetupEntries = 5;
constexpr int kLanRows = 3;
constexpr int kGameOptionEntries = 9;
constexpr int kMaxPort = 65535;
constexpr int kMinPlayers = 2;
constexpr int kTopSkill = 3;
constexpr int kFragStep = 10, kMaxFrags = 100;
constexpr int kTimeStep = 5, kMaxMinutes = 60;
constexpr int kTeamplayTopAddon = 6, kTeamplayTop = 2;
// A command line built from typed text: the text is at most a few dozen characters.
constexpr int kCommandSize = 128;

// Rows of the setup page and of the game-options page (screen y of each cursor position).
constexpr int kSetupRowY[kSetupEntries] = {40, 56, 80, 104, 140};
constexpr int kGameOptionRowY[kGameOptionEntries] = {40, 56, 64, 72, 80, 88, 96, 112, 120};
constexpr int kLanRowY[kLanRows] = {72, 92, 124};

enum SetupEntry : int { kSetupHost = 0, kSetupName = 1, kSetupTop = 2, kSetupBottom = 3, kSetupAccept = 4 };
enum GameOption : int {
    kOptBegin = 0,
    kOptPlayers = 1,
    kOptGameType = 2,
    kOptTeamplay = 3,
    kOptSkill = 4,
    kOptFragLimit = 5,
    kOptTimeLimit = 6,
    kOptEpisode = 7,
    kOptLevel = 8,
};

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

constexpr const char* kPlayersWarning[4] = {
    "  More than 4 players   ",
    " requires using command ",
    "line parameters; please ",
    "   see techinfo.txt.    ",
};

// ---- Episode and level tables ----

struct level_row {
    const char* map;
    const char* title;
};
struct episode_row {
    const char* title;
    int first;
    int count;
};

// The base game: the sample's own maps open the first episode.
constexpr level_row kBaseLevels[] = {
    {"start", "Brimvale Gate"},        {"ashvault", "The Ash Vault"},

    {"marsh1", "Reedwater Landing"},   {"marsh2", "The Drowned Mill"},
    {"marsh3", "Heron Causeway"},      {"marsh4", "Peat Cutters' Hollow"},
    {"marsh5", "The Bog Lantern"},     {"marsh6", "Sinking Abbey"},
    {"marsh7", "Mire Gate"},

    {"deeps1", "Ironroot Shaft"},      {"deeps2", "The Ore Chapel"},
    {"deeps3", "Cinder Galleries"},    {"deeps4", "Root and Rivet"},
    {"deeps5", "The Bellows Hall"},    {"deeps6", "Slag Falls"},
    {"deeps7", "The Deep Anvil"},

    {"glass1", "Shard Dunes"},         {"glass2", "The Mirror Kiln"},
    {"glass3", "Sunburnt Cloister"},   {"glass4", "Prism Wells"},
    {"glass5", "The Fused Road"},      {"glass6", "Hall of Lenses"},
    {"glass7", "The Cracked Horizon"},

    {"korva1", "Korva Threshold"},     {"korva2", "The Counting House"},
    {"korva3", "Bone Orchard"},        {"korva4", "The Hanging Stair"},
    {"korva5", "Choir of Chains"},     {"korva6", "Warden's Rest"},
    {"korva7", "The Sealed Nave"},

    {"ember1", "Ember Steps"},         {"ember2", "The Ashen Court"},
    {"ember3", "Furnace Gardens"},     {"ember4", "Vault of Coals"},
    {"ember5", "The Smoke Tower"},     {"ember6", "The Ember Throne"},

    {"arena1", "Pit of Echoes"},       {"arena2", "The Twin Bridges"},
    {"arena3", "Lamplit Yard"},        {"arena4", "Stormcellar"},
};
constexpr episode_row kBaseEpisodes[] = {
    {"Welcome to Brimvale", 0, 2}, {"The Sunken Marches", 2, 7}, {"Ironroot Deeps", 9, 7},
    {"The Glass Wastes", 16, 7},   {"Halls of Korva", 23, 7},    {"The Ember Throne", 30, 6},
    {"Brimvale Arenas", 36, 4},
};

// The add-on pack of "-skarn".
constexpr level_row kSkarnLevels[] = {
    {"start", "Skarn Landing"},

    {"forge1", "Salt Forge Docks"},  {"forge2", "The Brine Furnace"}, {"forge3", "Crystal Cisterns"},
    {"forge4", "Evaporation Halls"}, {"forge5", "The Rendering Pit"}, {"forge6", "Foreman's Keep"},

    {"crown1", "Hollow Crown Gate"}, {"crown2", "Gallery of Husks"},  {"crown3", "The Moulted Spire"},
    {"crown4", "Carapace Vaults"},   {"crown5", "The Brood Choir"},   {"crown6", "Throne of Shells"},

    {"skdm1", "Saltflat Ring"},      {"skdm2", "Kiln Cross"},         {"skdm3", "The Gutter"},
    {"skdm4", "Husk Pit"},
};
constexpr episode_row kSkarnEpisodes[] = {
    {"Welcome to Skarn", 0, 1},
    {"The Salt Forges", 1, 6},
    {"The Hollow Crown", 7, 6},
    {"Skarn Arenas", 13, 4},
};

// The add-on pack of "-tavrenic".
constexpr level_row kTavrenicLevels[] = {
    {"start", "Tavrenic Shore"},

    {"chapel1", "Tidewrack Steps"},   {"chapel2", "The Flooded Choir"},
    {"chapel3", "Barnacle Crypt"},    {"chapel4", "Bell Under Water"},

    {"lantern1", "Lantern Fields"},   {"lantern2", "The Moth House"},
    {"lantern3", "Wick and Wax"},     {"lantern4", "The Last Lamp"},

    {"court1", "Veiled Antechamber"}, {"court2", "Hall of Masks"},
    {"court3", "The Silent Jury"},    {"court4", "Court of Veils"},

    {"tide1", "Ebbing Road"},         {"tide2", "The Salt Gate"},
    {"tide3", "Last Tide"},

    {"tvdm1", "Driftwood Arena"},     {"tvdm2", "The Reef"},
};
constexpr episode_row kTavrenicEpisodes[] = {
    {"Welcome to Tavrenic", 0, 1}, {"Drowned Chapels", 1, 4}, {"Lantern Fields", 5, 4},
    {"The Veiled Court", 9, 4},    {"The Last Tide", 13, 3},  {"Tavrenic Arenas", 16, 2},
};

constexpr const char* kExtraEpisodeTitle = "Extra Maps";
constexpr const char* kExtraLevelTitle = "Extra Map";

struct game_tables {
    const level_row* levels;
    const episode_row* episodes;
    int episode_count;  // rows of `episodes`
    bool extra;         // an extra-maps episode follows the rows
};

game_tables Tables() {
    if (com_addon2)
        return {kTavrenicLevels, kTavrenicEpisodes, static_cast<int>(std::size(kTavrenicEpisodes)), false};
    if (com_addon1) return {kSkarnLevels, kSkarnEpisodes, static_cast<int>(std::size(kSkarnEpisodes)), false};
    return {kBaseLevels, kBaseEpisodes, static_cast<int>(std::size(kBaseEpisodes)), true};
}

bool IsExtraEpisode(int episode) {
    const game_tables t = Tables();
    return t.extra && episode == t.episode_count;
}

// ---- Extra maps ----

char extra_maps[kMaxExtraMaps][kExtraMapNameSize];
int extra_map_count = 0;

bool SameNameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

void AddExtraMapsFrom(const std::string& folder) {
    for (const std::string& file : Sys_ListFiles((folder + "/maps").c_str(), "*.bsp")) {
        if (extra_map_count >= kMaxExtraMaps) return;
        const std::string name = file.substr(0, file.size() - 4);
        // A name that does not fit could not be hosted by the name shown; leave it out.
        if (name.empty() || name.size() >= static_cast<std::size_t>(kExtraMapNameSize)) continue;
        bool known = false;
        for (int i = 0; i < extra_map_count && !known; ++i)
            known = SameNameNoCase(extra_maps[i], name.c_str());
        if (!known) Com_StrCopyTo(extra_maps[extra_map_count++], name.c_str());
    }
}

// ---- Small helpers ----

double Now() {
    return host_realclock;
}

picinfo_t* Pic(const char* path) {
    return Draw_CachePic(path);
}

void DrawPlaqueAndTitle() {
    M_DrawPicAt(16, 4, Pic(kPlaque));
    M_DrawPicCentred(4, kMultiTitle);
}

void DrawCursorAt(int x, int y) {
    M_DrawGlyphAt(x, y, M_CursorChar(Now()));
}

void DrawTextCursorAfter(int x, int y, const char* text) {
    M_DrawGlyphAt(x + 8 * static_cast<int>(std::strlen(text)), y, M_TextCursorChar(Now()));
}

// Appends a typed character to a text of at most `limit` characters. Double quotes are refused:
// the texts are later queued inside quotes, where one would end the value early.
template <std::size_t N>
void AppendTyped(char (&text)[N], int key, int limit) {
    if (key < 32 || key > 127 || key == '"') return;
    const std::size_t length = std::strlen(text);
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
    for (const char* c = text; *c; ++c)
        if (*c != '"' && *c != '\n' && *c != '\r') line += *c;
    line += "\"\n";
    Cbuf_AddText(line.c_str());
}

bool SerialAvailable() {
    return false;  // no serial or modem driver on this system
}

bool AnyTransport() {
    return SerialAvailable() || net_ipx_available || net_tcpip_available;
}

bool NetEntryAvailable(int entry) {
    switch (entry) {
        case kNetModem:
        case kNetSerial:
            return SerialAvailable();
        case kNetIpx:
            return net_ipx_available;
        case kNetTcpip:
            return net_tcpip_available;
        default:
            return false;
    }
}

bool JoiningGame() {
    return menu.cursor[kMenuMultiplayer] == kMultiJoin;
}

bool NewGame() {
    return menu.cursor[kMenuMultiplayer] == kMultiNewGame;
}

bool UsingTcpip() {
    return menu.cursor[kMenuNetType] == kNetTcpip;
}

int Wrap(int value, int count) {
    if (count <= 0) return 0;
    value %= count;
    return value < 0 ? value + count : value;
}

// The LAN page as the network-type page opens it.
void OpenLanFromNetType() {
    M_EnterPage(kMenuLan);
    if (netmenu.lan_cursor == kLanUnplaced)
        netmenu.lan_cursor = JoiningGame() && UsingTcpip() ? kLanJoinAddress : kLanSearchOrOk;
    if (NewGame() && netmenu.lan_cursor == kLanJoinAddress) netmenu.lan_cursor = kLanSearchOrOk;
    netmenu.lan_port = static_cast<unsigned>(net_hostport);
    std::snprintf(netmenu.lan_port_text, sizeof netmenu.lan_port_text, "%u", netmenu.lan_port);
    dgram_return_reason[0] = '\0';
    netmenu.return_on_error = false;
}

// Closes the menu and connects, coming back to `page` when the connect fails.
void ConnectFrom(int page, const char* address) {
    netmenu.return_page = page;
    netmenu.return_on_error = true;
    M_Close();
    QueueQuoted("connect", address);
}

// ---- Game options ----

int SlotLimit() {
    return svs.maxclientslimit;
}

int TeamplayTop() {
    return com_addon1 ? kTeamplayTopAddon : kTeamplayTop;
}

const char* TeamplayText(int value) {
    if (com_addon1) {
        switch (value) {
            case 1:
                return "No Friendly Fire";
            case 2:
                return "Friendly Fire";
            case 3:
                return "Tag";
            case 4:
                return "Capture the Flag";
            case 5:
                return "One Flag CTF";
            case 6:
                return "Three Team CTF";
            default:
                return "Off";
        }
    }
    switch (value) {
        case 1:
            return "No Friendly Fire";
        case 2:
            return "Friendly Fire";
        default:
            return "Off";
    }
}

const char* SkillText(int value) {
    switch (value) {
        case 0:
            return "Easy difficulty";
        case 1:
            return "Normal difficulty";
        case 2:
            return "Hard difficulty";
        default:
            return "Nightmare difficulty";
    }
}

int VarInt(const char* name) {
    return static_cast<int>(Cvar_NumberOf(name));
}

void ChangeOption(int option, int d) {
    switch (option) {
        case kOptPlayers:
            netmenu.max_players += d;
            if (netmenu.max_players > SlotLimit()) {
                netmenu.max_players = SlotLimit();
                netmenu.players_warning = true;
                netmenu.players_warning_time = Now();
            }
            if (netmenu.max_players < kMinPlayers) netmenu.max_players = kMinPlayers;
            break;
        case kOptGameType:
            Cvar_SetNumber("coop", VarInt("coop") == 0 ? 1.0f : 0.0f);
            break;
        case kOptTeamplay: {
            int value = VarInt("teamplay") + d;
            if (value > TeamplayTop()) value = 0;
            if (value < 0) value = TeamplayTop();
            Cvar_SetNumber("teamplay", static_cast<float>(value));
            break;
        }
        case kOptSkill:
            Cvar_SetNumber("skill", static_cast<float>(std::clamp(VarInt("skill") + d, 0, kTopSkill)));
            break;
        case kOptFragLimit: {
            int value = VarInt("fraglimit") + kFragStep * d;
            if (value > kMaxFrags) value = 0;
            if (value < 0) value = kMaxFrags;
            Cvar_SetNumber("fraglimit", static_cast<float>(value));
            break;
        }
        case kOptTimeLimit: {
            int value = VarInt("timelimit") + kTimeStep * d;
            if (value > kMaxMinutes) value = 0;
            if (value < 0) value = kMaxMinutes;
            Cvar_SetNumber("timelimit", static_cast<float>(value));
            break;
        }
        case kOptEpisode:
            netmenu.episode = Wrap(netmenu.episode + d, M_EpisodeCount());
            netmenu.level = 0;
            break;
        case kOptLevel:
            // An episode without levels (no extra maps installed) keeps level 0.
            netmenu.level = Wrap(netmenu.level + d, M_EpisodeLevelCount(netmenu.episode));
            break;
        default:
            break;
    }
}

void BeginGame() {
    const char* map = M_LevelMapName(netmenu.episode, netmenu.level);
    // Nothing to host: leave the running game alone rather than end it for a map that is not there.
    if (!*map) return;
    if (sv.active) Cbuf_AddText("disconnect\n");
    Cbuf_AddText("listen 0\n");
    char line[kCommandSize];
    std::snprintf(line, sizeof line, "maxplayers %u\n", static_cast<unsigned>(netmenu.max_players));
    Cbuf_AddText(line);
    SCR_ShowLoadingPlaque();
    std::snprintf(line, sizeof line, "map %s\n", map);
    Cbuf_AddText(line);
    M_Close();
}

// Byte-wise order of two listing names (each at most its field long).
bool ListingBefore(const server_listing& a, const server_listing& b) {
    return std::strncmp(a.name, b.name, sizeof a.name) < 0;
}

}  // namespace

// ---- Multiplayer page ----

void M_OpenMultiplayerPage() {
    M_EnterPage(kMenuMultiplayer);
}

void M_DrawMultiplayerPage() {
    DrawPlaqueAndTitle();
    M_DrawPicAt(72, 32, Pic("gfx/mp_menu.lmp"));
    M_DrawSpinningDot(menu.cursor[kMenuMultiplayer]);
    if (!AnyTransport()) M_DrawText(52, 148, "No Communications Available");
}

void M_MultiplayerKey(int key) {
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
    M_EnterPage(kMenuSetup);
    menu.cursor[kMenuSetup] = kSetupAccept;
    Com_StrCopyTo(netmenu.setup_name, Cvar_TextOf("_cl_name"));
    Com_StrCopyTo(netmenu.setup_hostname, Cvar_TextOf("hostname"));
    const int colour = VarInt("_cl_color");
    netmenu.setup_top = netmenu.setup_old_top = colour >> 4;
    netmenu.setup_bottom = netmenu.setup_old_bottom = colour & 15;
}

void M_DrawSetupPage() {
    DrawPlaqueAndTitle();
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
    M_BuildPlayerTranslation(netmenu.setup_top * 16, netmenu.setup_bottom * 16);
    M_DrawPlayerPic(172, 72, Pic("gfx/menuplyr.lmp"));

    const int cursor = std::clamp(menu.cursor[kMenuSetup], 0, kSetupEntries - 1);
    DrawCursorAt(56, kSetupRowY[cursor]);
    if (cursor == kSetupHost) DrawTextCursorAfter(168, 40, netmenu.setup_hostname);
    if (cursor == kSetupName) DrawTextCursorAfter(168, 56, netmenu.setup_name);
}

void M_SetupKey(int key) {
    int& cursor = menu.cursor[kMenuSetup];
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
                if (std::strcmp(Cvar_TextOf("_cl_name"), netmenu.setup_name) != 0)
                    QueueQuoted("name", netmenu.setup_name);
                if (std::strcmp(Cvar_TextOf("hostname"), netmenu.setup_hostname) != 0)
                    Cvar_Set("hostname", netmenu.setup_hostname);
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
            if (cursor == kSetupHost) AppendTyped(netmenu.setup_hostname, key, kSetupTextLength);
            if (cursor == kSetupName) AppendTyped(netmenu.setup_name, key, kSetupTextLength);
            break;
    }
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
    --cursor;
    // The Down step lands on the first available entry from the old cursor on.
    M_NetTypeKey(Key::DownArrow);
}

void M_DrawNetTypePage() {
    DrawPlaqueAndTitle();
    if (SerialAvailable()) {
        M_DrawPicAt(72, 32, Pic("gfx/netmen1.lmp"));
        M_DrawPicAt(72, 51, Pic("gfx/netmen2.lmp"));
    }
    M_DrawPicAt(72, 70, Pic(net_ipx_available ? "gfx/netmen3.lmp" : "gfx/dim_ipx.lmp"));
    M_DrawPicAt(72, 89, Pic(net_tcpip_available ? "gfx/netmen4.lmp" : "gfx/dim_tcp.lmp"));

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
                cursor = Wrap(cursor + 1, kNetTypeEntries);
                break;
            case Key::UpArrow:
                cursor = Wrap(cursor - 1, kNetTypeEntries);
                break;
            case Key::Enter:
                menu.enter_sound = true;
                if (cursor == kNetIpx || cursor == kNetTcpip) OpenLanFromNetType();
                break;
            default:
                break;
        }
        if (menu.page != kMenuNetType || cursor < 0 || cursor >= kNetTypeEntries || NetEntryAvailable(cursor))
            return;
        if (key != Key::UpArrow && key != Key::DownArrow) return;
    }
}

// ---- Serial and modem pages ----
// No serial or modem driver exists here, so the network-type page never offers them; opened
// by hand they say so and lead back.

namespace {

// The page of a kind of connection that this system has no driver for.
void DrawUnavailablePage(const char* first_line) {
    DrawPlaqueAndTitle();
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

void M_OpenModemPage() {
    M_EnterPage(kMenuModem);
}

void M_DrawModemPage() {
    DrawUnavailablePage("Modem connections are not");
}

void M_ModemKey(int key) {
    if (key == Key::Escape || key == Key::Enter) M_OpenSerialPage();
}

// ---- LAN page ----

void M_OpenLanPage() {
    OpenLanFromNetType();
}

void M_DrawLanPage() {
    M_DrawPicAt(16, 4, Pic(kPlaque));
    const picinfo_t* title = Pic(kMultiTitle);
    const int width = title ? std::clamp(title->width, 0, kMenuWidth) : kMenuWidth;
    const int x0 = (kMenuWidth - width) / 2;
    M_DrawPicAt(x0, 4, title);

    const bool ipx = !UsingTcpip();
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s - %s", NewGame() ? "New Game" : "Join Game",
                  ipx ? "IPX" : "TCP/IP");
    M_DrawAltText(x0, 32, heading);
    M_DrawAltText(x0 + 8, 52, "Address:");
    M_DrawAltText(x0 + 80, 52, ipx ? net_ipx_address : net_tcpip_address);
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
    const int cursor = std::clamp(netmenu.lan_cursor, 0, kLanRows - 1);
    DrawCursorAt(x0, kLanRowY[cursor]);
    if (cursor == kLanPort) DrawTextCursorAfter(x0 + 80, 72, netmenu.lan_port_text);
    if (cursor == kLanJoinAddress) DrawTextCursorAfter(x0 + 24, 124, netmenu.join_address);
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
            if (cursor == kLanPort) break;
            menu.enter_sound = true;
            Cbuf_AddText("stopdemo\n");
            net_hostport = static_cast<int>(netmenu.lan_port);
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
    const int port = Com_ParseInt(netmenu.lan_port_text);
    if (port >= 0 && port <= kMaxPort) netmenu.lan_port = static_cast<unsigned>(port);
    std::snprintf(netmenu.lan_port_text, sizeof netmenu.lan_port_text, "%u", netmenu.lan_port);
}

// ---- Game-options page ----

void M_OpenGameOptionsPage() {
    M_EnterPage(kMenuGameOptions);
    if (netmenu.max_players == 0) netmenu.max_players = svs.maxclients;
    if (netmenu.max_players < kMinPlayers) netmenu.max_players = SlotLimit();
    M_ScanExtraMaps();
    netmenu.episode = Wrap(netmenu.episode, M_EpisodeCount());
    netmenu.level = Wrap(netmenu.level, M_EpisodeLevelCount(netmenu.episode));
}

void M_DrawGameOptionsPage() {
    DrawPlaqueAndTitle();
    M_DrawFrameBox(152, 32, 10, 1);
    M_DrawAltText(160, 40, "begin game");

    char value[64];
    M_DrawAltText(0, 56, "      Max players");
    std::snprintf(value, sizeof value, "%i", netmenu.max_players);
    M_DrawAltText(160, 56, value);

    M_DrawAltText(0, 64, "        Game Type");
    M_DrawAltText(160, 64, VarInt("coop") == 0 ? "Deathmatch" : "Cooperative");

    M_DrawAltText(0, 72, "        Teamplay");
    M_DrawAltText(160, 72, TeamplayText(VarInt("teamplay")));

    M_DrawAltText(0, 80, "            Skill");
    M_DrawAltText(160, 80, SkillText(VarInt("skill")));

    M_DrawAltText(0, 88, "       Frag Limit");
    const int frags = VarInt("fraglimit");
    if (frags == 0)
        Com_StrCopyTo(value, "none");
    else
        std::snprintf(value, sizeof value, "%i frags", frags);
    M_DrawAltText(160, 88, value);

    M_DrawAltText(0, 96, "       Time Limit");
    const int minutes = VarInt("timelimit");
    if (minutes == 0)
        Com_StrCopyTo(value, "none");
    else
        std::snprintf(value, sizeof value, "%i minutes", minutes);
    M_DrawAltText(160, 96, value);

    M_DrawAltText(0, 112, "         Episode");
    M_DrawAltText(160, 112, M_EpisodeTitle(netmenu.episode));
    M_DrawAltText(0, 120, "           Level");
    M_DrawAltText(160, 120, M_LevelTitle(netmenu.episode, netmenu.level));
    M_DrawAltText(160, 128, M_LevelMapName(netmenu.episode, netmenu.level));

    const int cursor = std::clamp(menu.cursor[kMenuGameOptions], 0, kGameOptionEntries - 1);
    DrawCursorAt(144, kGameOptionRowY[cursor]);

    if (netmenu.players_warning) {
        if (Now() - netmenu.players_warning_time < kPlayersWarningSeconds) {
            M_DrawFrameBox(56, 138, 24, 4);
            for (int i = 0; i < 4; ++i) M_DrawAltText(64, 146 + 8 * i, kPlayersWarning[i]);
        } else {
            netmenu.players_warning = false;
        }
    }
}

void M_GameOptionsKey(int key) {
    int& cursor = menu.cursor[kMenuGameOptions];
    switch (key) {
        case Key::Escape:
            M_OpenNetTypePage();
            break;
        case Key::UpArrow:
        case Key::DownArrow:
            M_StepCursor(key, cursor, kGameOptionEntries);
            break;
        case Key::LeftArrow:
            if (cursor == kOptBegin) break;
            S_LocalSound("misc/menu3.wav");
            ChangeOption(cursor, -1);
            break;
        case Key::RightArrow:
            if (cursor == kOptBegin) break;
            S_LocalSound("misc/menu3.wav");
            ChangeOption(cursor, +1);
            break;
        case Key::Enter:
            S_LocalSound("misc/menu2.wav");
            if (cursor == kOptBegin)
                BeginGame();
            else
                ChangeOption(cursor, +1);
            break;
        default:
            break;
    }
}

// ---- Server search ----

void M_OpenSearchPage() {
    M_EnterPage(kMenuSearch);
    menu.enter_sound = false;
    net_slist_silent = true;
    net_slist_local = false;
    netmenu.search_complete = false;
    NET_ServerListCmd();
}

void M_SearchStep() {
    if (net_slist_in_progress) {
        NET_RunPolls();
        return;
    }
    if (!netmenu.search_complete) {
        netmenu.search_complete = true;
        netmenu.search_complete_time = Now();
    }
    if (net_listing_count > 0) {
        M_OpenServerListPage();
        return;
    }
    if (Now() - netmenu.search_complete_time >= kSearchResultSeconds) OpenLanFromNetType();
}

void M_DrawSearchPage() {
    M_DrawPicCentred(4, kMultiTitle);
    M_DrawFrameBox(108, 32, 12, 1);
    M_DrawAltText(116, 40, "Searching...");
    M_SearchStep();
    if (menu.page == kMenuSearch && !net_slist_in_progress && net_listing_count == 0)
        M_DrawText(72, 64, "No Korva servers found");
}

void M_SearchKey(int) {}

// ---- Server list ----

void M_OpenServerListPage() {
    M_EnterPage(kMenuServerList);
    menu.cursor[kMenuServerList] = 0;
    netmenu.list_sorted = false;
    dgram_return_reason[0] = '\0';
}

void M_SortServerList() {
    if (netmenu.list_sorted) return;
    const int count = std::clamp(net_listing_count, 0, kMaxServerListings);
    std::stable_sort(net_listings, net_listings + count, ListingBefore);
    netmenu.list_sorted = true;
}

void M_DrawServerListPage() {
    M_SortServerList();
    M_DrawPicCentred(4, kMultiTitle);
    const int count = std::clamp(net_listing_count, 0, kMaxServerListings);
    char line[64];
    for (int i = 0; i < count; ++i) {
        const server_listing& s = net_listings[i];
        if (s.max_users)
            std::snprintf(line, sizeof line, "%-15.15s %-15.15s %2u/%2u", s.name, s.map,
                          static_cast<unsigned>(s.users), static_cast<unsigned>(s.max_users));
        else
            std::snprintf(line, sizeof line, "%-15.15s %-15.15s", s.name, s.map);
        M_DrawAltText(16, 32 + 8 * i, line);
    }
    if (count > 0) DrawCursorAt(0, 32 + 8 * std::clamp(menu.cursor[kMenuServerList], 0, count - 1));
    if (dgram_return_reason[0]) M_DrawText(16, 148, dgram_return_reason);
}

void M_ServerListKey(int key) {
    int& cursor = menu.cursor[kMenuServerList];
    const int count = std::clamp(net_listing_count, 0, kMaxServerListings);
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
            cursor = Wrap(cursor - 1, count);
            break;
        case Key::DownArrow:
        case Key::RightArrow:
            S_LocalSound("misc/menu1.wav");
            cursor = Wrap(cursor + 1, count);
            break;
        case Key::Enter:
            S_LocalSound("misc/menu2.wav");
            // An emptied list has nothing to join.
            if (cursor < 0 || cursor >= count) break;
            netmenu.list_sorted = false;
            ConnectFrom(kMenuServerList, net_listings[cursor].connect_name);
            break;
        default:
            break;
    }
}

// ---- Connect failures, tables, extra maps ----

void M_NetConnectFailed() {
    if (!netmenu.return_on_error || netmenu.return_page == kMenuNone) return;
    netmenu.return_on_error = false;
    M_EnterPage(netmenu.return_page);
}

int M_NetMenuMaxPlayers() {
    return netmenu.max_players;
}

int M_EpisodeCount() {
    const game_tables t = Tables();
    return t.episode_count + (t.extra ? 1 : 0);
}

const char* M_EpisodeTitle(int episode) {
    const game_tables t = Tables();
    if (IsExtraEpisode(episode)) return kExtraEpisodeTitle;
    return episode >= 0 && episode < t.episode_count ? t.episodes[episode].title : "";
}

int M_EpisodeLevelCount(int episode) {
    const game_tables t = Tables();
    if (IsExtraEpisode(episode)) return extra_map_count;
    return episode >= 0 && episode < t.episode_count ? t.episodes[episode].count : 0;
}

const char* M_LevelMapName(int episode, int level) {
    const game_tables t = Tables();
    if (level < 0 || level >= M_EpisodeLevelCount(episode)) return "";
    if (IsExtraEpisode(episode)) return extra_maps[level];
    return t.levels[t.episodes[episode].first + level].map;
}

const char* M_LevelTitle(int episode, int level) {
    const game_tables t = Tables();
    if (IsExtraEpisode(episode)) return kExtraLevelTitle;
    if (level < 0 || level >= M_EpisodeLevelCount(episode)) return "";
    return t.levels[t.episodes[episode].first + level].title;
}

void M_ScanExtraMaps() {
    extra_map_count = 0;
    const std::string base = std::string(com_basedir) + "/ov1";
    AddExtraMapsFrom(base);
    if (com_gamedir[0] && !SameNameNoCase(com_gamedir, base.c_str())) AddExtraMapsFrom(com_gamedir);
}

int M_ExtraMapCount() {
    return extra_map_count;
}

const char* M_ExtraMapName(int index) {
    return index >= 0 && index < extra_map_count ? extra_maps[index] : "";
}
