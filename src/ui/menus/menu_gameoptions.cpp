// The game-options page, where a listen server is started, with its tables of episodes and
// levels and the extra maps found on disk.
#include "ui/menus/menu_net.h"

#include "client/client.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "os/files.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/menus/menu.h"
#include "ui/screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Sets up and starts a listen server from one page of options. The choices live in two places:
// players, episode and level in netmenu, the rest in console variables that are read again at each
// draw. Episodes and levels come from fixed tables picked by the active add-on, and the base game
// gets one more episode made of map files found on disk. Opening the page scans those files first
// and then brings the stored episode and level back into range. Starting a game turns the choices
// into console commands, queued in the order they have to run.
constexpr int kGameOptionEntries = 9;
constexpr int kMinPlayers = 2;
// Has to agree with the last index of kSkillLevels, or the option could stop short of the hardest
// level or run past it.
constexpr int kTopSkill = 3;
constexpr int kFragStep = 10, kMaxFrags = 100;
constexpr int kTimeStep = 5, kMaxMinutes = 60;
constexpr int kTeamplayTopAddon = 6, kTeamplayTop = 2;
// Indexed by GameOption, so the two must keep the same order. The uneven steps leave blank lines
// after the begin button and before the episode, and the heights repeat those used in
// M_DrawGameOptionsPage.
constexpr int kGameOptionRowY[kGameOptionEntries] = {40, 56, 64, 72, 80, 88, 96, 112, 120};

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

// Four lines of 24 characters, to fit the 24 by 4 box drawn for the warning.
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
// An episode is a run of count rows in the matching level table, starting at index first. The
// Sunken Marches, with 2 and 7, covers rows 2 to 8, marsh1 to marsh7.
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
// The runs follow one another without gaps, so adding a level means raising its episode's count
// and the first of each later episode. The last run, 36 plus 4, ends at the 40 rows of the table.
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
// Indexes kSkarnLevels only; the last run, 13 plus 4, ends at its 17 rows.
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
// Indexes kTavrenicLevels only; the last run, 16 plus 2, ends at its 18 rows.
constexpr episode_row kTavrenicEpisodes[] = {
    {"Welcome to Tavrenic", 0, 1}, {"Drowned Chapels", 1, 4}, {"Lantern Fields", 5, 4},
    {"The Veiled Court", 9, 4},    {"The Last Tide", 13, 3},  {"Tavrenic Arenas", 16, 2},
};

constexpr const char* kExtraEpisodeTitle = "Extra Maps";
constexpr const char* kExtraLevelTitle = "Extra Map";

// Pairs a level table with the episode table that indexes it. The two must come from the same
// game, as first and count mean nothing in another table.
struct game_tables {
    const level_row* levels;
    const episode_row* episodes;
    int episode_count;  // rows of `episodes`
    bool extra;         // an extra-maps episode follows the rows
};

// The second add-on is tested first, so its tables win if both flags are set. Only the base game
// offers the extra maps.
game_tables Tables() {
    if (com_addon2)
        return {kTavrenicLevels, kTavrenicEpisodes, static_cast<int>(std::size(kTavrenicEpisodes)), false};
    if (com_addon1) return {kSkarnLevels, kSkarnEpisodes, static_cast<int>(std::size(kSkarnEpisodes)), false};
    return {kBaseLevels, kBaseEpisodes, static_cast<int>(std::size(kBaseEpisodes)), true};
}

bool IsExtraEpisode(int episode) {
    const game_tables t = Tables();
    // The extra episode has no row of its own; its number is the one just past the table, 7 for
    // the seven base episodes. It must be ruled out before episodes is indexed.
    return t.extra && episode == t.episode_count;
}

// ---- Extra maps ----

char extra_maps[kMaxExtraMaps][kExtraMapNameSize];
// Rows of extra_maps from this index on may hold names of an earlier scan and must not be read.
int extra_map_count = 0;

bool SameNameNoCase(const char* a, const char* b) {
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 can have.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop ends when either name does, so this is true only if both ended together: "dm1"
    // against "dm10" compares the terminator with '0' and fails.
    return *a == *b;
}

// Adds to the list rather than replacing it, so M_ScanExtraMaps can call it once per folder. Files
// past kMaxExtraMaps are left out.
void AddExtraMapsFrom(const std::string& folder) {
    for (const std::string& file : Sys_ListFiles((folder + "/maps").c_str(), "*.bsp")) {
        if (extra_map_count >= kMaxExtraMaps) return;
        // Drops the four characters of ".bsp", which the search pattern guarantees: "dm3.bsp"
        // becomes "dm3".
        const std::string name = file.substr(0, file.size() - 4);
        // A name that does not fit could not be hosted by the name shown; leave it out.
        if (name.empty() || name.size() >= static_cast<std::size_t>(kExtraMapNameSize)) continue;
        // A map may be in both folders, or differ only in case; the first one found keeps its
        // place and later ones are skipped.
        bool known = false;
        for (int i = 0; i < extra_map_count && !known; ++i)
            known = SameNameNoCase(extra_maps[i], name.c_str());
        if (!known) Com_StrCopyTo(extra_maps[extra_map_count++], name.c_str());
    }
}

// ---- Game options ----

int SlotLimit() {
    return svs.maxclientslimit;
}

int TeamplayTop() {
    // These tops are the last indices that TeamplayText accepts, 6 with the first add-on and 2
    // without, so a new mode means changing both.
    return com_addon1 ? kTeamplayTopAddon : kTeamplayTop;
}

// Teamplay modes by value; only the add-on game knows those past the first kBaseTeamplayModes.
constexpr const char* kTeamplayModes[] = {
    "Off", "No Friendly Fire", "Friendly Fire", "Tag", "Capture the Flag", "One Flag CTF", "Three Team CTF"};
constexpr int kBaseTeamplayModes = 3;

// A value the current game has no name for reads as "Off". The variable itself is not changed: 4
// without the first add-on shows "Off" but stays 4 until the option is stepped.
const char* TeamplayText(int value) {
    const int count = com_addon1 ? static_cast<int>(std::size(kTeamplayModes)) : kBaseTeamplayModes;
    return value >= 0 && value < count ? kTeamplayModes[value] : kTeamplayModes[0];
}

// Skill levels by value; every value past the table, and below it, is the hardest.
constexpr const char* kSkillLevels[] = {"Easy difficulty", "Normal difficulty", "Hard difficulty",
                                        "Nightmare difficulty"};
constexpr int kHardestSkill = static_cast<int>(std::size(kSkillLevels)) - 1;

// The hardest level is reached through the fallback: 3 is not below kHardestSkill, so it takes the
// same path as 7 or -1.
const char* SkillText(int value) {
    return value >= 0 && value < kHardestSkill ? kSkillLevels[value] : kSkillLevels[kHardestSkill];
}

int VarInt(const cvar_rec& variable) {
    // The cast drops the fraction, so a frag limit of 0.5 counts as 0 and is shown as "none".
    return static_cast<int>(variable.value);
}

// Moves one setting by d, which is -1 or +1. Limits and teamplay wrap around, skill and players
// stop at their ends, and the game type ignores d because it has just two states.
void ChangeOption(int option, int d) {
    switch (option) {
        case kOptPlayers:
            netmenu.max_players += d;
            // Going over the limit stops at it and starts the timed warning that
            // M_DrawGameOptionsPage shows and later clears.
            if (netmenu.max_players > SlotLimit()) {
                netmenu.max_players = SlotLimit();
                netmenu.players_warning = true;
                netmenu.players_warning_time = host_realclock;
            }
            if (netmenu.max_players < kMinPlayers) netmenu.max_players = kMinPlayers;
            break;
        case kOptGameType:
            Cvar_SetNumber("coop", VarInt(coop) == 0 ? 1.0f : 0.0f);
            break;
        case kOptTeamplay: {
            int value = VarInt(teamplay) + d;
            // Wraps by hand to the opposite end: without the first add-on, 2 plus 1 is 3 and
            // becomes 0, and 0 minus 1 becomes 2.
            if (value > TeamplayTop()) value = 0;
            if (value < 0) value = TeamplayTop();
            Cvar_SetNumber("teamplay", static_cast<float>(value));
            break;
        }
        case kOptSkill:
            Cvar_SetNumber("skill", static_cast<float>(std::clamp(VarInt(skill) + d, 0, kTopSkill)));
            break;
        case kOptFragLimit: {
            int value = VarInt(fraglimit) + kFragStep * d;
            // Any value over the top goes to 0, which means no limit, so both 100 and an odd 95
            // step up to 0. Stepping down from 0 gives 100.
            if (value > kMaxFrags) value = 0;
            if (value < 0) value = kMaxFrags;
            Cvar_SetNumber("fraglimit", static_cast<float>(value));
            break;
        }
        case kOptTimeLimit: {
            int value = VarInt(timelimit) + kTimeStep * d;
            // Works like the frag limit in steps of 5: 60 goes up to 0, and 0 goes down to 60.
            if (value > kMaxMinutes) value = 0;
            if (value < 0) value = kMaxMinutes;
            Cvar_SetNumber("timelimit", static_cast<float>(value));
            break;
        }
        case kOptEpisode:
            netmenu.episode = M_WrapIndex(netmenu.episode + d, M_EpisodeCount());
            // The level counts within its episode, so the old one may not exist in the new
            // episode: level 6 of a seven-level episode has no match in the four arenas.
            netmenu.level = 0;
            break;
        case kOptLevel:
            // An episode without levels (no extra maps installed) keeps level 0.
            netmenu.level = M_WrapIndex(netmenu.level + d, M_EpisodeLevelCount(netmenu.episode));
            break;
        default:
            break;
    }
}

void BeginGame() {
    // Empty when the chosen episode has no such level, as with the extra episode when no maps were
    // found.
    const char* map = M_LevelMapName(netmenu.episode, netmenu.level);
    // Nothing to host: leave the running game alone rather than end it for a map that is not there.
    if (!*map) return;
    if (sv.active) Cbuf_AddText("disconnect\n");
    Cbuf_AddText("listen 0\n");
    // Queued ahead of the map command, so the player count is set before the new server starts.
    Cbuf_AddText(Com_Format("maxplayers %u\n", static_cast<unsigned>(netmenu.max_players)));
    SCR_ShowLoadingPlaque();
    Cbuf_AddText(Com_Format("map %s\n", map));
    M_Close();
}

}  // namespace

// ---- Game-options page ----

void M_OpenGameOptionsPage() {
    M_EnterPage(kMenuGameOptions);
    // Zero means that no count has been chosen yet. The server's current count is taken, and if
    // that is a single-player 1, the next line raises it to the slot limit.
    if (netmenu.max_players == 0) netmenu.max_players = svs.maxclients;
    if (netmenu.max_players < kMinPlayers) netmenu.max_players = SlotLimit();
    // The scan has to come before the wrapping below, since the length of the extra episode
    // depends on it. Maps may have gone since the last visit, leaving the stored level past the
    // end.
    M_ScanExtraMaps();
    netmenu.episode = M_WrapIndex(netmenu.episode, M_EpisodeCount());
    netmenu.level = M_WrapIndex(netmenu.level, M_EpisodeLevelCount(netmenu.episode));
}

void M_DrawGameOptionsPage() {
    M_DrawPlaque(kNetMenuTitle);
    M_DrawFrameBox(152, 32, 10, 1);
    M_DrawAltText(160, 40, "begin game");

    char value[64];
    M_DrawAltText(0, 56, "      Max players");
    std::snprintf(value, sizeof value, "%i", netmenu.max_players);
    M_DrawAltText(160, 56, value);

    M_DrawAltText(0, 64, "        Game Type");
    M_DrawAltText(160, 64, VarInt(coop) == 0 ? "Deathmatch" : "Cooperative");

    M_DrawAltText(0, 72, "        Teamplay");
    M_DrawAltText(160, 72, TeamplayText(VarInt(teamplay)));

    M_DrawAltText(0, 80, "            Skill");
    M_DrawAltText(160, 80, SkillText(VarInt(skill)));

    M_DrawAltText(0, 88, "       Frag Limit");
    const int frags = VarInt(fraglimit);
    if (frags == 0)
        Com_StrCopyTo(value, "none");
    else
        std::snprintf(value, sizeof value, "%i frags", frags);
    M_DrawAltText(160, 88, value);

    M_DrawAltText(0, 96, "       Time Limit");
    const int minutes = VarInt(timelimit);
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

    // Keeps a cursor outside the rows from reading beyond kGameOptionRowY.
    const int cursor = std::clamp(menu.cursor[kMenuGameOptions], 0, kGameOptionEntries - 1);
    M_DrawCursorAt(144, kGameOptionRowY[cursor]);

    if (netmenu.players_warning) {
        // The warning is timed by the real clock and has no timer of its own; the first draw after
        // kPlayersWarningSeconds switches it off.
        if (host_realclock - netmenu.players_warning_time < kPlayersWarningSeconds) {
            M_DrawFrameBox(56, 138, 24, 4);
            for (int i = 0; i < 4; ++i) M_DrawAltText(64, 146 + 8 * i, kPlayersWarning[i]);
        } else {
            netmenu.players_warning = false;
        }
    }
}

// Enter on a setting does the same as Right, and on the first row it starts the game. Left and
// Right on that first row do nothing and stay silent.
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

int M_EpisodeCount() {
    const game_tables t = Tables();
    // The base game gives 7 plus 1, counting the extra episode even when no extra maps were found;
    // its level count is then 0.
    return t.episode_count + (t.extra ? 1 : 0);
}

const char* M_EpisodeTitle(int episode) {
    const game_tables t = Tables();
    if (IsExtraEpisode(episode)) return kExtraEpisodeTitle;
    return episode >= 0 && episode < t.episode_count ? t.episodes[episode].title : "";
}

// Returns 0 for an episode that does not exist, which lets M_LevelMapName and M_LevelTitle reject
// a bad episode with their level check alone.
int M_EpisodeLevelCount(int episode) {
    const game_tables t = Tables();
    if (IsExtraEpisode(episode)) return extra_map_count;
    return episode >= 0 && episode < t.episode_count ? t.episodes[episode].count : 0;
}

// Turns a level within an episode into a row: episode 2, level 3 is 9 plus 3, row 12, "deeps4". A
// name from the extra maps points into extra_maps, so it changes with the next scan and should not
// be kept.
const char* M_LevelMapName(int episode, int level) {
    const game_tables t = Tables();
    if (level < 0 || level >= M_EpisodeLevelCount(episode)) return "";
    if (IsExtraEpisode(episode)) return extra_maps[level];
    return t.levels[t.episodes[episode].first + level].map;
}

const char* M_LevelTitle(int episode, int level) {
    const game_tables t = Tables();
    // Tested before the level range, so the extra episode reads "Extra Map" even when it is empty;
    // the map name drawn below it is what tells its maps apart.
    if (IsExtraEpisode(episode)) return kExtraLevelTitle;
    if (level < 0 || level >= M_EpisodeLevelCount(episode)) return "";
    return t.levels[t.episodes[episode].first + level].title;
}

void M_ScanExtraMaps() {
    extra_map_count = 0;
    const std::string base = std::string(com_basedir) + "/ov1";
    AddExtraMapsFrom(base);
    // When the game folder is the base folder itself, or is not set, there is no second folder to
    // list. Base maps come first in the list either way.
    if (com_gamedir[0] && !SameNameNoCase(com_gamedir, base.c_str())) AddExtraMapsFrom(com_gamedir);
}

int M_ExtraMapCount() {
    return extra_map_count;
}

const char* M_ExtraMapName(int index) {
    return index >= 0 && index < extra_map_count ? extra_maps[index] : "";
}
